// ServiceInterface: operations that chain several steps — moves to targets
// computed from the current pose, the online-mode checks, the safety
// configuration write with read-back, the collision class, the waypoint file
// and one position to the CAN-bus stream.
#include <sys/select.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "RobotControlServices.h"
#include "RobotIoService.h"
#include "RobotMoveService.h"
#include "LibraryStdout.h"
#include "RobotTraceLog.h"
#include "RobotUtilService.h"
#include "ServiceInterface.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;

namespace {

// Waypoints per append request while a file is sent.
constexpr size_t kWaypointFileBatch = 2000;
// Read-backs of a safety configuration before the write counts as failed.
constexpr int kSafetyConfigReadBacks = 6;

// Blanks are skipped around numbers and separators. '\r' is one of them, so a line ending in CRLF
// parses like one ending in LF; getline has already removed the '\n'.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A character that may separate two joint angles: punctuation that cannot
// begin or continue a number.
bool isSeparator(char c) {
  return c == ',' || c == ';' || c == ':' || c == '|' || c == '/';
}

// The result of parsing one line. The caller skips Blank lines, and a Malformed line stops the
// whole file before anything is sent.
enum class LineKind { Blank, Joints, Malformed };

// One line of a waypoint file: exactly six finite numbers [rad], each pair
// separated by one separator character, blanks allowed around the numbers,
// and at most one separator after the sixth (exports often end every line with
// one). Anything else is Malformed, so that a typo never turns into a joint
// angle and a seventh number (a shifted column) never moves the arm.
LineKind parseJointLine(const std::string& line, double joints[6]) {
  // p walks the line and never passes end. from_chars gets the same bounds, so nothing beyond the
  // line's characters is read.
  const char* p = line.data();
  const char* end = p + line.size();
  auto skipBlanks = [&]() {
    while (p < end && isBlank(*p))
      ++p;
  };
  skipBlanks();
  if (p == end)
    return LineKind::Blank;
  // Example: "0.1, -0.2 ;0.3|0.4/0.5:0.6," gives six angles and one trailing separator, so it is
  // Joints. "0.1,,0.2,..." fails at the second comma because a number, not a separator, has to
  // follow there.
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      skipBlanks();
      if (p == end || !isSeparator(*p))
        return LineKind::Malformed;
      ++p;
      skipBlanks();
    }
    // One plus sign is stepped over because from_chars refuses it. A sign right after it is
    // Malformed, so "+-1" is never read as -1 and "++1" is refused here.
    if (p < end && *p == '+') {  // from_chars takes no plus sign
      ++p;
      if (p < end && (*p == '-' || *p == '+'))
        return LineKind::Malformed;
    }
    double v = 0.0;
    // The general format takes forms such as "1.5" or "-2e-1". It also reads "inf" and "nan",
    // which the finiteness test then refuses.
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v))
      return LineKind::Malformed;
    joints[i] = v;
    p = r.ptr;
  }
  // After the sixth number only blanks and at most one separator may follow. A seventh number, as
  // in "...,0.6,0.7", leaves p short of end and makes the line Malformed.
  skipBlanks();
  if (p < end && isSeparator(*p)) {
    ++p;
    skipBlanks();
  }
  return p == end ? LineKind::Joints : LineKind::Malformed;
}

// Prints one comma-separated line: the label, the operational mode and safeguard reset as
// characters, and the four reduced limits as unsigned numbers.
void printSafetyConfigLine(const char* label, const RobotSafetyConfig& c) {
  LibraryStdout::print("%s%c,%u,%u,%u,%u,%c\n", label,
                       static_cast<char>(c.robotOperationalModeConfig),
                       static_cast<unsigned>(c.robotReducedConfigMomentum),
                       static_cast<unsigned>(c.robotReducedConfigPower),
                       static_cast<unsigned>(c.robotReducedConfigTcpForce),
                       static_cast<unsigned>(c.robotReducedConfigTcpSpeed),
                       static_cast<char>(c.robotSafeguradResetConfig));
}

}  // namespace

// Both records are printed before they are compared: six joint-speed lines each, then the summary
// line. As a result, every read-back attempt in robotServiceSetRobotSafetyConfig leaves both
// values on standard output.
bool robotSafetyConfigIsEqual(const RobotSafetyConfig& safetyConfig1,
                              const RobotSafetyConfig& safetyConfig2) {
  for (int i = 0; i < 6; ++i) {
    LibraryStdout::print("safetyConfig1:%u\n",
                         static_cast<unsigned>(safetyConfig1.robotReducedConfigJointSpeed[i]));
    LibraryStdout::print("safetyConfig2:%u\n",
                         static_cast<unsigned>(safetyConfig2.robotReducedConfigJointSpeed[i]));
  }
  printSafetyConfigLine("safetyConfig1:", safetyConfig1);
  printSafetyConfigLine("safetyConfig2:", safetyConfig2);
  // Flushed so that the printed pair appears at once and does not wait in stdout's buffer.
  std::fflush(stdout);

  // The first differing joint speed returns false. The six scalar fields are compared only when
  // all joint speeds match.
  for (int i = 0; i < 6; ++i) {
    if (safetyConfig1.robotReducedConfigJointSpeed[i] !=
        safetyConfig2.robotReducedConfigJointSpeed[i])
      return false;
  }
  return safetyConfig1.robotOperationalModeConfig == safetyConfig2.robotOperationalModeConfig &&
         safetyConfig1.robotReducedConfigMomentum == safetyConfig2.robotReducedConfigMomentum &&
         safetyConfig1.robotReducedConfigPower == safetyConfig2.robotReducedConfigPower &&
         safetyConfig1.robotReducedConfigTcpForce == safetyConfig2.robotReducedConfigTcpForce &&
         safetyConfig1.robotReducedConfigTcpSpeed == safetyConfig2.robotReducedConfigTcpSpeed &&
         safetyConfig1.robotSafeguradResetConfig == safetyConfig2.robotSafeguradResetConfig;
}

// Waits seconds * 1000 + mSeconds milliseconds, with each negative argument counted as 0. select
// with no descriptors only waits. Example: setTimer(0, 100) waits about 100 ms, and setTimer(-1,
// 50) waits 50 ms.
void setTimer(int seconds, int mSeconds) {
  const long long total =
      static_cast<long long>(seconds > 0 ? seconds : 0) * 1000LL + (mSeconds > 0 ? mSeconds : 0);
  // steady_clock keeps the deadline independent of wall-clock changes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
  // A signal ends select early; wait again for what is left.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return;
    struct timeval tv;
    // Splits the remaining microseconds, e.g. 1250000 us becomes tv_sec 1 and tv_usec 250000.
    tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    // 0 means the timeout ran out. Any other result loops back and waits only for what remains of
    // the deadline.
    if (select(0, nullptr, nullptr, nullptr, &tv) == 0)
      return;
  }
}

// ---- Target moves ----

int ServiceInterface::robotMoveLineToTargetPositionByRelative(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    const MoveRelative& relativeMoveOnUserCoord,
    bool IsBolck) {
  const ServiceAccess services(*this);
  // The tool is built by initToolInEndDescDataType, not taken from the caller. Both relative moves
  // plan with it; this one passes MODEL and the joint version below passes MODEJ to the same
  // service call.
  ToolInEndDesc tool;
  initToolInEndDescDataType(tool);
  return services.move().robotMoveToTargetPositionByRelative(MODEL, coordSystem, tool,
                                                             relativeMoveOnUserCoord, IsBolck);
}

int ServiceInterface::robotMoveJointToTargetPositionByRelative(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    const MoveRelative& relativeMoveOnUserCoord,
    bool IsBolck) {
  const ServiceAccess services(*this);
  ToolInEndDesc tool;
  initToolInEndDescDataType(tool);
  return services.move().robotMoveToTargetPositionByRelative(MODEJ, coordSystem, tool,
                                                             relativeMoveOnUserCoord, IsBolck);
}

int ServiceInterface::getJointAngleByTargetPositionKeepCurrentOri(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
    const ToolInEndDesc& toolInEndDesc,
    double* jointAngle) {
  const ServiceAccess services(*this);
  // The pointer is checked before any service call. On any failure jointAngle is left unchanged;
  // on success exactly six values are copied from the solved waypoint.
  if (jointAngle == nullptr) {
    W_ERROR("sdk log: getJointAngleByTargetPositionKeepCurrentOri called without an output array.");
    return ErrCode_ParamError;
  }
  kavi_robot_namespace::wayPoint_S target;
  std::memset(&target, 0, sizeof(target));
  int ret = services.move().getJointAngleByTargetPositionKeepCurrentOri(
      coordSystem, toolEndPositionOnUserCoord, toolInEndDesc, target);
  if (ret != ErrnoSucc)
    return ret;
  for (int i = 0; i < 6; ++i)
    jointAngle[i] = target.jointpos[i];
  return ErrnoSucc;
}

// Solves the target joints with the current orientation kept, then starts a linear move to that
// waypoint. A failed solve returns its code and starts no move.
int ServiceInterface::robotMoveLineToTargetPosition(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
    const ToolInEndDesc& toolInEndDesc,
    bool IsBolck) {
  const ServiceAccess services(*this);
  kavi_robot_namespace::wayPoint_S target;
  std::memset(&target, 0, sizeof(target));
  int ret = services.move().getJointAngleByTargetPositionKeepCurrentOri(
      coordSystem, toolEndPositionOnUserCoord, toolInEndDesc, target);
  if (ret != ErrnoSucc)
    return ret;
  return services.move().robotLineMove(target, IsBolck);
}

// Same solve as robotMoveLineToTargetPosition, followed by a joint move instead of a linear one.
int ServiceInterface::robotMoveJointToTargetPosition(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
    const ToolInEndDesc& toolInEndDesc,
    bool IsBolck) {
  const ServiceAccess services(*this);
  kavi_robot_namespace::wayPoint_S target;
  std::memset(&target, 0, sizeof(target));
  int ret = services.move().getJointAngleByTargetPositionKeepCurrentOri(
      coordSystem, toolEndPositionOnUserCoord, toolInEndDesc, target);
  if (ret != ErrnoSucc)
    return ret;
  return services.move().robotJointMove(target, IsBolck);
}

int ServiceInterface::getTargetWaypointByPosition(
    const kavi_robot_namespace::wayPoint_S& sourceWayPointOnBaseCoord,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const kavi_robot_namespace::Pos& toolEndPosition,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord) {
  // Static delegation: no ServiceAccess is built because
  // RobotMoveService::getTargetWaypointByPosition is called without an instance.
  return RobotMoveService::getTargetWaypointByPosition(sourceWayPointOnBaseCoord, userCoordSystem,
                                                       toolEndPosition, toolInEndDesc,
                                                       targetWayPointOnBaseCoord);
}

// ---- Online mode ----

int ServiceInterface::robotServiceIsOnlineMode(bool& isOnlineMode) {
  const ServiceAccess services(*this);
  double value = 0.0;
  // Online mode is board controller digital input "CI00". The double value counts as set above
  // 0.5.
  int ret = services.io().getBoardIOStatus(RobotBoardControllerDI, "CI00", value);
  if (ret != ErrnoSucc) {
    // A failed read reports false together with the error code.
    isOnlineMode = false;
    return ret;
  }
  isOnlineMode = value > 0.5;
  return ErrnoSucc;
}

int ServiceInterface::robotServiceIsOnlineMasterMode(bool& isOnlineMasterMode) {
  const ServiceAccess services(*this);
  double value = 0.0;
  // Master mode is input "CI01". Unlike robotServiceIsOnlineMode, a failed read reports true
  // alongside the error code.
  int ret = services.io().getBoardIOStatus(RobotBoardControllerDI, "CI01", value);
  if (ret != ErrnoSucc) {
    isOnlineMasterMode = true;
    return ret;
  }
  isOnlineMasterMode = value > 0.5;
  return ErrnoSucc;
}

// ---- Safety configuration ----

int ServiceInterface::robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& safetyConfig) {
  const ServiceAccess services(*this);
  RobotDevInfo devInfo;
  std::memset(&devInfo, 0, sizeof(devInfo));
  // A failed read leaves the record zero, which reads as a board without the
  // safety configuration.
  robotServiceGetRobotDevInfoService(devInfo);
  // Support is decided from two characters of the revision field, read as signed char: index 1
  // equal to '3' with index 3 above '0', or index 1 above '3'. Example: '3' and '1' sends, '3' and
  // '0' does not, and '4' sends whatever index 3 holds.
  const signed char generation = static_cast<signed char>(devInfo.revision[1]);
  const signed char minor = static_cast<signed char>(devInfo.revision[3]);
  const bool supported = (generation == '3' && minor > '0') || generation > '3';
  if (!supported) {
    W_INFO("sdk log: interface board revision has no safety configuration; nothing sent.");
    // An unsupported board returns ErrnoSucc with nothing written. Only the info log tells this
    // case apart from a confirmed write.
    return ErrnoSucc;
  }

  int ret = services.control().setRobotSafetyConfig(safetyConfig);
  if (ret != ErrnoSucc)
    return ret;

  // The write counts as applied only once a read-back equals it. There are up to six reads, each
  // failed one followed by a 100 ms pause, so at most six pauses are added. A failed read simply
  // uses up an attempt.
  for (int attempt = 0; attempt < kSafetyConfigReadBacks; ++attempt) {
    RobotSafetyConfig readBack;
    std::memset(&readBack, 0, sizeof(readBack));
    if (robotServiceGetRobotSafetyConfig(readBack) == ErrnoSucc &&
        robotSafetyConfigIsEqual(readBack, safetyConfig)) {
      return ErrnoSucc;
    }
    setTimer(0, 100);
  }
  W_ERROR("sdk log: safety configuration not confirmed by the controller after %d reads.",
          kSafetyConfigReadBacks);
  return ErrCode_Failed;
}

// ---- Collision class ----

int ServiceInterface::robotServiceGetRobotCollisionCurrentService(int& collisionGrade) {
  const ServiceAccess services(*this);
  RobotCollisionCurrent current;
  std::memset(&current, 0, sizeof(current));
  int ret = services.control().getRobotCollisionCurrentService(current);
  // collisionGrade is assigned even when the call fails. The record was zeroed first, so it then
  // holds whatever the service left, or 0 if nothing was written.
  collisionGrade = current.CollisionClass;
  return ret;
}

// ---- Waypoint file and CAN bus ----

int ServiceInterface::robotServiceOfflineTrackWaypointAppend(const char* fileName) {
  if (fileName == nullptr) {
    W_ERROR("sdk log: file not exist.");
    return ErrCode_ParamError;
  }
  std::ifstream file(fileName);
  if (!file.is_open()) {
    W_ERROR("sdk log: file not exist.");
    return ErrCode_ParamError;
  }

  // The whole file is checked before anything is sent: a bad line must not
  // leave half a file on the track.
  std::vector<kavi_robot_namespace::wayPoint_S> wayPoints;
  std::string line;
  // Lines are counted from 1, blank ones included, so the logged number matches the line as shown
  // in an editor.
  long lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    double joints[6] = {0, 0, 0, 0, 0, 0};
    switch (parseJointLine(line, joints)) {
      case LineKind::Blank:
        continue;
      case LineKind::Malformed:
        W_ERROR("sdk log: waypoint file %s line %ld does not hold six joint angles; nothing sent.",
                fileName, lineNumber);
        return ErrCode_ParamError;
      case LineKind::Joints:
        break;
    }
    kavi_robot_namespace::wayPoint_S wayPoint;
    // Each accepted line becomes one waypoint: the record is initialised, then
    // RobotUtilService::robotFk fills it from the six parsed angles.
    initWayPointDataType(wayPoint);
    RobotUtilService::robotFk(joints, 6, wayPoint);
    wayPoints.push_back(wayPoint);
  }
  // bad() marks a read error; normal end of file sets only eof and fail. After a partial read
  // nothing is sent.
  if (file.bad()) {
    W_ERROR("sdk log: waypoint file %s could not be read to its end; nothing sent.", fileName);
    return ErrCode_ParamError;
  }
  // A file with only blank lines is refused with ErrCode_Failed, not with the parameter error used
  // for unopenable or malformed files.
  if (wayPoints.empty()) {
    W_ERROR("sdk log: waypoint file %s holds no waypoints.", fileName);
    return ErrCode_Failed;
  }

  // Sends slices of kWaypointFileBatch through the vector overload. Example: 4500 waypoints go as
  // 1..2000, 2001..4000 and 4001..4500. If the third slice is refused, the log reports 4000
  // appended and the call returns that slice's code.
  for (size_t first = 0; first < wayPoints.size(); first += kWaypointFileBatch) {
    const size_t last = std::min(first + kWaypointFileBatch, wayPoints.size());
    const std::vector<kavi_robot_namespace::wayPoint_S> batch(
        wayPoints.begin() + static_cast<long>(first), wayPoints.begin() + static_cast<long>(last));
    int ret = robotServiceOfflineTrackWaypointAppend(batch);
    if (ret != ErrnoSucc) {
      // Not sent again: after a time-out the controller may hold it already.
      W_ERROR(
          "sdk log: waypoint file %s: batch of waypoints %zu..%zu refused, ret=%d; %zu waypoints "
          "were appended.",
          fileName, first + 1, last, ret, first);
      return ret;
    }
  }
  return ErrnoSucc;
}

int ServiceInterface::robotServiceSetRobotPosData2Canbus(double* jointAngle) {
  const ServiceAccess services(*this);
  // jointAngle must hold six angles. robotServiceRobotFk turns them into one waypoint, which is
  // sent alone as a one-element vector.
  if (jointAngle == nullptr) {
    W_ERROR("sdk log: robotServiceSetRobotPosData2Canbus called without joint angles.");
    return ErrCode_ParamError;
  }
  kavi_robot_namespace::wayPoint_S wayPoint;
  initWayPointDataType(wayPoint);
  robotServiceRobotFk(jointAngle, 6, wayPoint);
  return services.move().setRobotPosData2Canbus(
      std::vector<kavi_robot_namespace::wayPoint_S>{wayPoint});
}
