// Captures the frames the simulated controller (kavisim, embedded) sends to
// a real client session and writes them as seed inputs of the fuzz targets:
//   fuzz_seed_capture <corpus folder>   (normally fuzz/corpus)
// A recording relay sits between a ServiceInterface and the simulator; the
// session logs in, powers up, switches the pushes on, reads every status,
// moves, and the simulator pushes the events the library reacts to. The
// recorded byte stream is cut into frames; per command type a few distinct
// frames are kept:
//   fuzz_receive_loop/  a picker byte 0 (no request) and the frame, plus the
//                       first frames of the session as one stream;
//   fuzz_decoders/      the decoder selector for the type and the text;
//   fuzz_error_info/    the JSON text of the error-info events.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CommunicationMateType.h"
#include "RobotErrorCode.h"
#include "ServiceInterface.h"
#include "SimServer.h"

using namespace kavi_robot_namespace;

namespace {

// Forwards one client connection to the simulator and records every byte
// the simulator sends.
class RecordingRelay {
 public:
  // Binding with port 0 lets the system pick a free loopback port, and getsockname reads it back,
  // so port() is valid once the constructor returns, before the relay thread accepts anything.
  explicit RecordingRelay(int simPort) : m_simPort(simPort) {
    m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length);
    listen(m_listenFd, 1);
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
  }

  // run's polls time out every 100 ms, so the thread sees m_stop within about that time and join
  // returns.
  ~RecordingRelay() {
    m_stop = true;
    m_thread.join();
    close(m_listenFd);
  }

  int port() const { return m_port; }

  // Returns a copy under the lock because the relay thread may still be appending.
  std::vector<uint8_t> recorded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorded;
  }

 private:
  // Serves exactly one client connection, then opens a connection of its own to the simulator and
  // pipes bytes both ways until either side closes or a send is short.
  void run() {
    pollfd listening = {m_listenFd, POLLIN, 0};
    // The 100 ms timeout lets the destructor stop the thread even if no client ever connects.
    while (!m_stop && poll(&listening, 1, 100) != 1) {
    }
    if (m_stop)
      return;
    const int client = accept(m_listenFd, nullptr, nullptr);
    const int sim = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_simPort));
    if (connect(sim, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      std::perror("relay: connect to the simulator");
      close(client);
      return;
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {sim, POLLIN, 0}};
    char buffer[65536];
    while (!m_stop) {
      if (poll(fds, 2, 100) <= 0)
        continue;
      // Any revents, including hang-up or error, leads to a recv that returns 0 or less, and the
      // loop ends.
      if (fds[0].revents != 0) {
        const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0 || send(sim, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
          break;
      }
      if (fds[1].revents != 0) {
        const ssize_t n = recv(sim, buffer, sizeof(buffer), 0);
        if (n <= 0)
          break;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          // Only simulator-to-client bytes are recorded, and they are stored before forwarding, so
          // the recording holds at least everything the client received.
          m_recorded.insert(m_recorded.end(), buffer, buffer + n);
        }
        if (send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
          break;
      }
    }
    close(client);
    close(sim);
  }

  int m_simPort;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<uint8_t> m_recorded;
  std::thread m_thread;
};

// One frame as cut from the stream: the 4-byte marker, a 4-byte length, a 4-byte type, the text
// and an 8-byte tail; the length counts the type, text and tail.
struct Frame {
  int32_t type;
  std::vector<uint8_t> bytes;  // the whole frame
  std::vector<uint8_t> text;
};

// Scans for the start marker one byte at a time. Unlike a receiver that skips bad markers, it
// stops at the first frame with an impossible length or one cut off by the end of the recording.
// For example, a length of 20 gives a 28-byte frame whose text is bytes 12 to 19, eight bytes.
std::vector<Frame> cutFrames(const std::vector<uint8_t>& stream) {
  static const uint8_t kSof[4] = {0xEE, 0xCC, 0xFF, 0xFF};
  std::vector<Frame> frames;
  size_t pos = 0;
  while (pos + 12 <= stream.size()) {
    if (std::memcmp(stream.data() + pos, kSof, 4) != 0) {
      ++pos;
      continue;
    }
    int32_t length = 0;
    int32_t type = 0;
    std::memcpy(&length, stream.data() + pos + 4, 4);
    std::memcpy(&type, stream.data() + pos + 8, 4);
    // A length under 12 would leave the text with a negative size.
    if (length < 12 || pos + 8 + static_cast<size_t>(length) > stream.size())
      break;
    const auto* begin = stream.data() + pos;
    frames.push_back({type, std::vector<uint8_t>(begin, begin + 8 + length),
                      std::vector<uint8_t>(begin + 12, begin + 8 + length - 8)});
    pos += 8 + static_cast<size_t>(length);
  }
  return frames;
}

// Selector byte of fuzz_decoders for the decoder of a command type's text.
int decoderSelector(int type) {
  // The value becomes the first byte of a fuzz_decoders seed. Types that share a value share a
  // decoder, and types missing from the map get 0.
  static const std::map<int, int> kSelector = {
      {CommunicationType_Login, 1},
      {CommunicationType_RobotMoveControl, 2},
      {CommunicationType_RealTimeRobotEndSpeed, 3},
      {CommunicationType_GetRobotMode, 4},
      {CommunicationType_GetRobotCurrentState, 5},
      {CommunicationType_GetIsRealRobotExist, 6},
      {CommunicationType_getEnableJoint6Rot360Flag, 6},
      {CommunicationType_FirmwareUpdateResult, 6},
      {CommunicationType_GetToolPowerVoltageType, 7},
      {CommunicationType_GetToolPowerVoltage, 8},
      {CommunicationType_Event, 9},
      // Joint status with a count of six: 10 + 27 * 6.
      {CommunicationType_RealTimeJointStatus, 172},
      {CommunicationType_GetRobotJointStatus, 172},
      {CommunicationType_RealTimeRobotJointAngle, 11},
      {CommunicationType_GetRobotJointAngle, 11},
      {CommunicationType_RealTimeRobotDiagnosis, 12},
      {CommunicationType_GetRobotDiagnosis, 12},
      {CommunicationType_GetDeviceInfo, 13},
      {CommunicationType_GetRobotTcpParam, 14},
      {CommunicationType_GetToolDynamicsParam, 15},
      {CommunicationType_GetRobotGravityComponent, 16},
      {CommunicationType_GetRobotCollisionCurrent, 17},
      {CommunicationType_GetRobotSafetyConfig, 18},
      {CommunicationType_GetOrpeSafetyStatus, 19},
      {CommunicationType_GetDynIdentifyResults, 20},
      {CommunicationType_GetRobotEthernetDeviceName, 21},
      {CommunicationType_GetInterfaceBoardAllDIData, 22},
      {CommunicationType_GetInterfaceBoardAllDOData, 22},
      {CommunicationType_GetInterfaceBoardOneDIStatus, 22},
      {CommunicationType_GetInterfaceBoardOneDOStatus, 22},
      {CommunicationType_GetToolAllDigitalIOStatus, 22},
      {CommunicationType_GetInterfaceBoardAllAIData, 23},
      {CommunicationType_GetInterfaceBoardAllAOData, 23},
      {CommunicationType_GetInterfaceBoardOneAIStatus, 23},
      {CommunicationType_GetInterfaceBoardOneAOStatus, 23},
      {CommunicationType_GetToolAllAIStatus, 23},
      {CommunicationType_GetToolAllIoStatus, 24},
  };
  const auto it = kSelector.find(type);
  return it == kSelector.end() ? 0 : it->second;  // 0: the common response
}

// Only the last folder level is created, and errors are not reported; an existing seed of the same
// name is overwritten.
void writeSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  mkdir(dir.c_str(), 0755);
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Only reports a failed call; the session goes on, so the frames of later calls are still
// captured.
void check(int ret, const char* what) {
  if (ret != ErrnoSucc)
    std::fprintf(stderr, "capture: %s returned %d\n", what, ret);
}

// One session that makes the simulator send every kind of frame the library
// decodes.
void runSession(kavisim::SimServer& sim, int port) {
  // The getters' results are ignored: only the response frames the simulator sends matter, and the
  // relay records them.
  ServiceInterface robot;
  check(robot.robotServiceLogin("127.0.0.1", port, "fuzz", "seed"), "login");
  ToolDynamicsParam tool{};
  ROBOT_SERVICE_STATE state{};
  // The startup's return code is reported, but the session continues even if it fails.
  check(robot.rootServiceRobotStartup(tool, 6, true, true, 1000, state, true), "startup");
  check(robot.robotServiceSetRealTimeJointStatusPush(true), "joint status push");
  check(robot.robotServiceSetRealTimeRoadPointPush(true), "joint angle push");
  check(robot.robotServiceSetRealTimeEndSpeedPush(true), "end speed push");

  RobotWorkMode mode{};
  robot.robotServiceGetRobotWorkMode(mode);
  RobotGravityComponent gravity{};
  robot.robotServiceGetRobotGravityComponent(gravity);
  RobotDevInfo devInfo{};
  robot.robotServiceGetRobotDevInfoService(devInfo);
  RobotState robotState{};
  robot.robotServiceGetRobotCurrentState(robotState);
  bool flag = false;
  robot.robotServiceGetIsRealRobotExist(flag);
  robot.robotServiceGetJoint6Rotate360EnableFlag(flag);
  JointStatus jointStatus[6];
  robot.robotServiceGetRobotJointStatus(jointStatus, 6);
  RobotDiagnosis diagnosis{};
  robot.robotServiceGetRobotDiagnosisInfo(diagnosis);
  JointParam joints{};
  robot.robotServiceGetJointAngleInfo(joints);
  RobotSafetyConfig safety{};
  robot.robotServiceGetRobotSafetyConfig(safety);
  OrpeSafetyStatus orpe{};
  robot.robotServiceGetOrpeSafetyStatus(orpe);
  robot.robotServiceGetBoardFirmwareUpdateResultService(flag);
  std::string deviceName;
  robot.robotServiceGetRobotEthernetDeviceName(deviceName);
  robot.robotServiceGetToolDynamicsParam(tool);
  int collisionGrade = 0;
  robot.robotServiceGetRobotCollisionCurrentService(collisionGrade);
  ToolPowerType powerType{};
  robot.robotServiceGetToolPowerVoltageType(powerType);
  double voltage = 0;
  robot.robotServiceGetToolPowerVoltageStatus(voltage);
  std::vector<RobotIoDesc> ioList;
  robot.robotServiceGetAllToolDigitalIOStatus(ioList);
  robot.robotServiceGetAllToolAIStatus(ioList);
  // Each board I/O type is requested on its own, so the simulator answers with one response frame
  // per type.
  for (RobotIoType type :
       {RobotBoardUserDI, RobotBoardUserDO, RobotBoardUserAI, RobotBoardUserAO}) {
    std::vector<RobotIoDesc> board;
    robot.robotServiceGetBoardIOStatus(std::vector<RobotIoType>{type}, board);
  }

  double target[6] = {0.1, -0.1, 0.2, 0.0, 0.1, 0.0};
  check(robot.robotServiceJointMove(target, true), "joint move");

  // These simulator pushes produce the event frames the library reacts to. The two error-info
  // texts differ in every field, so both survive the de-duplication of texts.
  sim.pushErrorInfo(
      R"({"src":1,"stop_model":2,"err_type":1,"err_class":3,"err_code":4,"err_node":1})");
  sim.pushErrorInfo(
      R"({"src":0,"stop_model":0,"err_type":0,"err_class":0,"err_code":0,"err_node":0})");
  sim.pushJoint6Flag(true);
  sim.pushJoint6Flag(false);
  sim.pushControllerError(3, "controller error");
  sim.pushSoftEmergency();
  // Gives the pushed events and real-time pushes time to arrive before shutdown; at the configured
  // 50 Hz that is about 15 push cycles.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  check(robot.robotServiceRobotShutdown(true), "shutdown");
  robot.robotServiceLogout();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  // Port 0 lets the simulator choose its port, which sim.port() reports; the short startup and
  // shutdown times keep the session quick.
  kavisim::SimConfig config;
  config.port = 0;
  config.pushHz = 50;
  config.startupSeconds = 0.05;
  config.shutdownSeconds = 0.05;
  kavisim::SimServer sim(config);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "capture: the simulator did not start: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> stream;
  {
    // The relay lives in this block: runSession logs out, recorded() copies the bytes, then the
    // destructor stops the relay thread, all before sim.stop.
    RecordingRelay relay(sim.port());
    runSession(sim, relay.port());
    stream = relay.recorded();
  }
  sim.stop();

  const std::vector<Frame> frames = cutFrames(stream);
  std::map<int, std::set<std::vector<uint8_t>>> kept;
  std::set<std::vector<uint8_t>> errorInfoTexts;
  for (const Frame& frame : frames) {
    // Distinct texts are kept per command type, so frames that differ only in their text each give
    // a seed, up to the limit.
    auto& texts = kept[frame.type];
    // Events differ by type and drive different reactions: keep more of them.
    const size_t limit = frame.type == CommunicationType_Event ? 16 : 2;
    // A full set or a text already kept skips the frame; the name uses the count after insertion,
    // so the first seed of type 5 is "type5-1".
    if (texts.size() >= limit || !texts.insert(frame.text).second)
      continue;
    const std::string name =
        "type" + std::to_string(frame.type) + "-" + std::to_string(texts.size());
    // A leading 0 picks no request in fuzz_receive_loop, since 0 modulo any table size plus one is
    // 0.
    std::vector<uint8_t> loop{0};
    loop.insert(loop.end(), frame.bytes.begin(), frame.bytes.end());
    writeSeed(corpus + "/fuzz_receive_loop", name, loop);
    // The decoder seed is the selector byte followed by the bare text, without the frame header or
    // tail.
    std::vector<uint8_t> decoder{static_cast<uint8_t>(decoderSelector(frame.type))};
    decoder.insert(decoder.end(), frame.text.begin(), frame.text.end());
    writeSeed(corpus + "/fuzz_decoders", name, decoder);
  }
  // Error-info events: the JSON is field 3 of the event message; the texts
  // are short, so its length is one byte.
  for (const Frame& frame : frames) {
    if (frame.type != CommunicationType_Event)
      continue;
    const auto& t = frame.text;
    for (size_t i = 0; i + 2 <= t.size(); ++i) {
      // The texts must match 0x1A, then a one-byte length below 0x80, then '{'. For example, 0x1A
      // 0x05 '{' takes the five bytes that start at the brace. Only the first match in each frame
      // is taken.
      if (t[i] == 0x1A && i + 2 + t[i + 1] <= t.size() && t[i + 1] < 0x80 && t[i + 2] == '{') {
        errorInfoTexts.insert(
            std::vector<uint8_t>(t.begin() + i + 2, t.begin() + i + 2 + t[i + 1]));
        break;
      }
    }
  }
  // Seeds are numbered from 1 in the set's byte-wise order of texts.
  int index = 0;
  for (const auto& text : errorInfoTexts)
    writeSeed(corpus + "/fuzz_error_info", "event-" + std::to_string(++index), text);

  // One longer seed: a picker byte of 0 and up to the first 40 frames of the recording, back to
  // back, so the receive loop sees a realistic run of frames.
  std::vector<uint8_t> session{0};
  for (size_t i = 0; i < frames.size() && i < 40; ++i)
    session.insert(session.end(), frames[i].bytes.begin(), frames[i].bytes.end());
  writeSeed(corpus + "/fuzz_receive_loop", "session-start", session);

  std::printf("capture: %zu bytes, %zu frames of %zu types, %zu error-info texts\n", stream.size(),
              frames.size(), kept.size(), errorInfoTexts.size());
  // An empty cut, with no frames recorded, makes the tool exit with status 1.
  return frames.empty() ? 1 : 0;
}
