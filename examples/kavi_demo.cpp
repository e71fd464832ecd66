// kavi_demo: drives a controller (normally kavi-sim) through a short session
// with the public facade only: login, start-up, limits, joint, line, track and
// relative moves, pause and continue, status reads, a user output written
// and read back, shutdown and logout.
// Usage: kavi_demo <host> <port>. Exits 0 only when every step succeeded.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

// What the callbacks saw; they run on the library's receive thread.
struct Observed {
  // Held by both callbacks on the receive thread and by main, for every field below.
  std::mutex mutex;
  // Notified only by onEvent, so waits on it wake for events, never for streamed waypoints.
  std::condition_variable changed;
  std::vector<RobotEventInfo> events;
  // onWaypoint also stops adding after 8 entries, so at most the waypoints numbered 0, 50, ...,
  // 350 are kept.
  std::vector<wayPoint_S> samples;  // every 50th streamed waypoint
  // Counts every streamed waypoint, sampled or not; zero at the end fails the run.
  long waypointCount = 0;
  // Counts only RobotEvent_atTrackTargetPos events, which the pause-and-continue step compares
  // with the count of successful blocking moves.
  int arrivals = 0;
};

// Keeps a copy of every event and wakes any waiter; arg must be the Observed passed at
// registration.
void onEvent(const RobotEventInfo* info, void* arg) {
  auto* seen = static_cast<Observed*>(arg);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->events.push_back(*info);
  if (info->eventType == RobotEvent_atTrackTargetPos)
    ++seen->arrivals;
  seen->changed.notify_all();
}

void onWaypoint(const wayPoint_S* wayPoint, void* arg) {
  auto* seen = static_cast<Observed*>(arg);
  std::lock_guard<std::mutex> lock(seen->mutex);
  // The check runs before the increment, so the first waypoint (count 0) is sampled; with 400
  // waypoints the samples are counts 0 to 350 and the rest are only counted.
  if (seen->waypointCount % 50 == 0 && seen->samples.size() < 8)
    seen->samples.push_back(*wayPoint);
  ++seen->waypointCount;
}

// Runs the demo's steps one after another and keeps the failure count that decides the exit code.
class Transcript {
 public:
  explicit Transcript(ServiceInterface& robot) : m_robot(robot) {}

  // Runs one step, prints its result text and duration, remembers failures.
  bool step(const char* name, const std::function<int()>& body) {
    const auto start = Clock::now();
    const int ret = body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The description is looked up for every code, success included, so each line of output has a
    // text.
    const std::string text = m_robot.getErrDescByCode(static_cast<RobotErrorCode>(ret));
    std::printf("%-4s %-44s %6.2f s  %d %s\n", ret == ErrnoSucc ? "ok" : "FAIL", name, seconds, ret,
                text.c_str());
    std::fflush(stdout);
    // A failure is only counted; main checks the result of login alone, so later steps still run
    // after any other failure.
    if (ret != ErrnoSucc)
      ++m_failures;
    return ret == ErrnoSucc;
  }

  int failures() const { return m_failures; }

 private:
  ServiceInterface& m_robot;
  int m_failures = 0;
};

void printWaypoint(const char* label, const wayPoint_S& w) {
  std::printf("     %s joints [%.3f %.3f %.3f %.3f %.3f %.3f] pos (%.3f %.3f %.3f)\n", label,
              w.jointpos[0], w.jointpos[1], w.jointpos[2], w.jointpos[3], w.jointpos[4],
              w.jointpos[5], w.cartPos.position.x, w.cartPos.position.y, w.cartPos.position.z);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <host> <port>\n", argv[0]);
    return 2;
  }
  const char* host = argv[1];
  const int port = std::atoi(argv[2]);

  Observed seen;
  ServiceInterface robot;
  Transcript t(robot);
  std::printf("kavi_demo: controller %s:%d\n", host, port);

  // Without a connection nothing else can work.
  RobotType robotType = ROBOT_HERON;
  RobotDhPara dh{};
  // Besides connecting, login fills robotType and dh, which are printed next.
  if (!t.step("login", [&] {
        return robot.robotServiceLogin(host, port, "kavi", "123456", robotType, dh);
      })) {
    return 1;
  }
  std::printf("     arm model %d, DH A3=%.4f A4=%.4f D1=%.4f\n", static_cast<int>(robotType), dh.A3,
              dh.A4, dh.D1);

  t.step("register event callback",
         [&] { return robot.robotServiceRegisterRobotEventInfoCallback(onEvent, &seen); });
  t.step("register real-time waypoint callback",
         [&] { return robot.robotServiceRegisterRealTimeRoadPointCallback(onWaypoint, &seen); });

  ToolDynamicsParam tool;
  ServiceInterface::initToolDynamicsParamDataType(tool);
  ROBOT_SERVICE_STATE startup = ROBOT_SERVICE_READY;
  t.step("start-up (blocking)", [&] {
    int ret = robot.rootServiceRobotStartup(tool, 6, true, true, 1000, startup, true);
    // A start-up call that succeeds but leaves the arm in any state other than working is reported
    // as failed.
    if (ret == ErrnoSucc && startup != ROBOT_SERVICE_WORKING) {
      std::printf("     start-up result %d\n", static_cast<int>(startup));
      return static_cast<int>(ErrCode_Failed);
    }
    return ret;
  });

  JointVelcAccParam jointAcc, jointVelc;
  for (int i = 0; i < 6; ++i) {
    jointAcc.jointPara[i] = 1.5;
    jointVelc.jointPara[i] = 1.2;
  }
  t.step("set joint limits", [&] {
    int ret = robot.robotServiceSetGlobalMoveJointMaxAcc(jointAcc);
    // The velocity limit is set only when the acceleration limit was accepted; otherwise that
    // first error code is returned.
    return ret != ErrnoSucc ? ret : robot.robotServiceSetGlobalMoveJointMaxVelc(jointVelc);
  });
  t.step("set end limits", [&] {
    int ret = robot.robotServiceSetGlobalMoveEndMaxLineAcc(0.5);
    if (ret == ErrnoSucc)
      ret = robot.robotServiceSetGlobalMoveEndMaxLineVelc(0.3);
    if (ret == ErrnoSucc)
      ret = robot.robotServiceSetGlobalMoveEndMaxAngleAcc(1.5);
    if (ret == ErrnoSucc)
      ret = robot.robotServiceSetGlobalMoveEndMaxAngleVelc(1.0);
    return ret;
  });

  double poses[3][6] = {{0.0, -0.26, 1.74, 0.44, 1.57, 0.0},
                        {0.5, -0.10, 1.50, 0.05, 1.57, 0.3},
                        {-0.3, -0.30, 1.60, 0.30, 1.40, -0.2}};
  // Each blocking move that succeeds brings one arrival event. It reaches the
  // callback on the receive thread and may do so just after the move has
  // returned, so arrivals are counted against the moves, not read back.
  int blockingMoves = 0;
  // Passes ret through unchanged and counts only the moves that succeeded, so failed moves expect
  // no arrival.
  auto counted = [&blockingMoves](int ret) {
    if (ret == ErrnoSucc)
      ++blockingMoves;
    return ret;
  };
  for (int i = 0; i < 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "joint move to pose %d (blocking)", i + 1);
    // step calls the body before returning, so the lambda's reference to i still sees this
    // iteration's value.
    t.step(name, [&] { return counted(robot.robotServiceJointMove(poses[i], true)); });
  }

  // A short straight line: the target's joints come from inverse kinematics
  // of the current pose moved 5 cm along base x.
  t.step("line move 5 cm along x (blocking)", [&] {
    wayPoint_S here, target;
    int ret = robot.robotServiceGetCurrentWaypointInfo(here);
    if (ret != ErrnoSucc)
      return ret;
    Pos goal = here.cartPos.position;
    goal.x += 0.05;
    // The solver starts from the current joints and keeps the current orientation, so only the
    // position changes.
    ret = robot.robotServiceRobotIk(here.jointpos, goal, here.orientation, target);
    return ret != ErrnoSucc ? ret : counted(robot.robotServiceLineMove(target, true));
  });

  t.step("track move through 3 waypoints (blocking)", [&] {
    // Emptied first so waypoints left from any earlier track do not join this one.
    robot.robotServiceClearGlobalWayPointVector();
    for (int i = 0; i < 3; ++i) {
      int ret = robot.robotServiceAddGlobalWayPoint(poses[i]);
      if (ret != ErrnoSucc)
        return ret;
    }
    // One blocking cubic-spline joint track through the three poses, counted as a single arrival.
    return counted(robot.robotServiceTrackMove(JIONT_CUBICSPLINE, true));
  });

  // The global relative offset shifts the next move's target by 3 cm up.
  t.step("relative move +3 cm z (blocking)", [&] {
    MoveRelative offset;
    ServiceInterface::initMoveRelativeDataType(offset);
    offset.ena = true;
    // Index 2 is z; the value is in metres, so 0.03 is 3 cm.
    offset.relativePosition[2] = 0.03f;
    robot.robotServiceSetMoveRelativeParam(offset);
    int ret = counted(robot.robotServiceJointMove(poses[0], true));
    // Reset to defaults and sent again so later moves are not shifted; this runs even when the
    // move failed.
    ServiceInterface::initMoveRelativeDataType(offset);
    robot.robotServiceSetMoveRelativeParam(offset);
    return ret;
  });

  t.step("non-blocking move, pause, continue", [&] {
    // The arrival of this move is the one after all blocking moves: with 6 successful blocking
    // moves the wait below needs a 7th arrival.
    const int arrivalsBefore = blockingMoves;
    int ret = robot.robotServiceJointMove(poses[1], false);
    if (ret != ErrnoSucc)
      return ret;
    // The first sleep lets the move get under way before the pause; the second keeps the arm
    // paused for a while before it continues.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ret = robot.rootServiceRobotMoveControl(RobotMovePause);
    if (ret != ErrnoSucc)
      return ret;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ret = robot.rootServiceRobotMoveControl(RobotMoveContinue);
    if (ret != ErrnoSucc)
      return ret;
    std::unique_lock<std::mutex> lock(seen.mutex);
    // The predicate is checked on each event notification and at the 20 s limit, and again against
    // late arrivals from blocking moves already counted.
    if (!seen.changed.wait_for(lock, std::chrono::seconds(20),
                               [&] { return seen.arrivals > arrivalsBefore; })) {
      std::printf("     no arrival event within 20 s\n");
      return static_cast<int>(ErrCode_Failed);
    }
    return ret;
  });

  t.step("read joint status", [&] {
    JointStatus status[6];
    // The array holds 6 entries, one per joint; only the first is printed.
    int ret = robot.robotServiceGetRobotJointStatus(status, 6);
    if (ret == ErrnoSucc) {
      std::printf("     joint 1: current %d, position %.3f, temperature %.1f\n",
                  status[0].jointCurrentI, status[0].jointPosJ, status[0].jointCurTemp);
    }
    return ret;
  });
  t.step("read diagnosis", [&] {
    RobotDiagnosis diagnosis;
    int ret = robot.robotServiceGetRobotDiagnosisInfo(diagnosis);
    if (ret == ErrnoSucc) {
      std::printf("     power %s, %.1f V, %.2f A, brakes %s\n",
                  diagnosis.armPowerStatus ? "on" : "off", diagnosis.armPowerVoltage,
                  diagnosis.armPowerCurrent, diagnosis.brakeStuats ? "engaged" : "released");
    }
    return ret;
  });
  t.step("read current waypoint", [&] {
    wayPoint_S here;
    int ret = robot.robotServiceGetCurrentWaypointInfo(here);
    if (ret == ErrnoSucc)
      printWaypoint("now   ", here);
    return ret;
  });

  t.step("IO: user output U_DO_03 on by name, read back", [&] {
    // The name is passed as std::string to pick the by-name overload of the board IO calls.
    int ret = robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_03"), 1.0);
    std::printf("\n");  // the library's own trace of the write has no line end
    if (ret != ErrnoSucc)
      return ret;
    double value = -1;
    ret = robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_03"), value);
    if (ret != ErrnoSucc)
      return ret;
    std::printf("     U_DO_03 reads %.0f\n", value);
    // The read-back must equal exactly 1.0; any other value fails the step even though both calls
    // succeeded.
    return value == 1.0 ? static_cast<int>(ErrnoSucc) : static_cast<int>(ErrCode_Failed);
  });

  t.step("shutdown (blocking)", [&] { return robot.robotServiceRobotShutdown(true); });
  // Clear the callbacks before the connection goes, so that nothing runs
  // while the transcript below is printed.
  robot.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);
  t.step("logout", [&] { return robot.robotServiceLogout(); });
  robot.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);

  {
    // Taken in case a callback is still running on the receive thread while the results are read.
    std::lock_guard<std::mutex> lock(seen.mutex);
    std::printf("streamed waypoints: %ld, samples:\n", seen.waypointCount);
    for (const wayPoint_S& w : seen.samples)
      printWaypoint("sample", w);
    std::printf("events received: %zu\n", seen.events.size());
    for (const RobotEventInfo& e : seen.events) {
      std::printf("     type %d code %d %s\n", static_cast<int>(e.eventType), e.eventCode,
                  e.eventContent.c_str());
    }
    // No streamed waypoint fails the run even when every step succeeded.
    if (seen.waypointCount == 0) {
      std::printf("FAIL no real-time waypoint was streamed\n");
      return 1;
    }
  }
  std::printf("kavi_demo: %s (%d failed steps)\n",
              t.failures() == 0 ? "all steps succeeded" : "FAILED", t.failures());
  return t.failures() == 0 ? 0 : 1;
}
