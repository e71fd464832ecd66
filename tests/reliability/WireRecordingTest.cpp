// Wire recording against the simulator: every frame of a session lands in
// the pcapng file whole and in order (our own reader and Debian's tshark
// agree with the simulator's count), a write that fails (file-size limit)
// stops the recording and leaves the connection working, and bad paths are
// refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FacadeSimFixture.h"
#include "FreshProcess.h"
#include "LogCapture.h"
#include "SimReplay.h"
#include "TempWorkDir.h"
#include "WaitUntil.h"

using namespace kavi_robot_namespace;
using namespace std::chrono_literals;

namespace {

// Output of a shell command (its standard output), or "" when it failed to run.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

size_t lineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

class WireRecording : public FacadeSimFixture {};

TEST_F(WireRecording, EveryFrameOfASessionIsRecordedWholeAndInOrder) {
  rskavi_test::TempWorkDir dir;
  const std::string file = dir.path() + "/session.pcapng";
  // A fresh connection, recorded from its first frame.
  robot.robotServiceLogout();
  ASSERT_EQ(ErrnoSucc, robot.robotServiceStartWireRecording(file.c_str()));
  const uint64_t inBefore = sim().framesIn();
  const uint64_t outBefore = sim().framesOut();
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"));
  RobotState state;
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetRobotCurrentState(state));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetRealTimeJointStatusPush(true));
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return sim().framesOut() - outBefore > 40; }));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetRealTimeJointStatusPush(false));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogout());
  const uint64_t frames = (sim().framesIn() - inBefore) + (sim().framesOut() - outBefore);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceStopWireRecording());

  std::vector<kavisim::ReplayConnection> connections;
  std::string error;
  ASSERT_TRUE(kavisim::loadRecording(file, connections, &error)) << error;
  ASSERT_EQ(1u, connections.size());
  const auto& recorded = connections[0].frames;
  EXPECT_EQ(frames, recorded.size());
  // Login goes out first and its answer comes back before anything else.
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_FALSE(recorded[0].fromController);
  EXPECT_EQ(CommunicationType_Login, recorded[0].type);
  EXPECT_TRUE(recorded[1].fromController);
  EXPECT_EQ(CommunicationType_Login, recorded[1].type);
  int64_t last = 0;
  for (const auto& f : recorded) {
    EXPECT_GE(f.atNs, last);
    last = f.atNs;
  }

  if (run("command -v tshark").empty())
    GTEST_SKIP() << "tshark is not installed (./dev test installs it)";
  // Debian's tshark reads the file as it is: one packet per frame, TCP
  // between the real ports, with our comment.
  const std::string listed =
      run("tshark -r " + file + " -T fields -e tcp.srcport -e frame.comment 2>/dev/null");
  EXPECT_EQ(frames, lineCount(listed)) << listed.substr(0, 2000);
  EXPECT_NE(std::string::npos, listed.find(std::to_string(port()))) << listed.substr(0, 500);
  EXPECT_NE(std::string::npos, listed.find("gen=")) << listed.substr(0, 500);
}

TEST_F(WireRecording, BadPathsAreRefusedAndTheLinkGoesOn) {
  EXPECT_EQ(ErrCode_ParamError, robot.robotServiceStartWireRecording(nullptr));
  EXPECT_EQ(ErrCode_ParamError, robot.robotServiceStartWireRecording(""));
  EXPECT_EQ(ErrCode_Failed, robot.robotServiceStartWireRecording("/nonexistent-dir/x.pcapng"));
  RobotState state;
  EXPECT_EQ(ErrnoSucc, robot.robotServiceGetRobotCurrentState(state));
}

// The trace log to standard error only: the file-size limit below is meant
// for the recording, not for the log.
const char kConsoleLog[] =
    "log4cplus.rootLogger=INFO, CONSOLE\n"
    "log4cplus.logger.daxrobottrace=INFO\n"
    "log4cplus.appender.CONSOLE=log4cplus::ConsoleAppender\n"
    "log4cplus.appender.CONSOLE.logToStdErr=true\n"
    "log4cplus.appender.CONSOLE.Threshold=ERROR\n";

TEST(WireRecordingLimit, AFileSizeLimitStopsTheRecordingNotTheProgram) {
  // In a fresh process: the limit is process-wide, and SIGXFSZ keeps its
  // default action (ending the process), which the recorder must not trigger.
  rskavi_test::expectInFreshProcess(
      {{"config/tracelog.properties", kConsoleLog}}, []() -> std::string {
        kavisim::SimConfig config;
        config.port = 0;
        kavisim::SimServer sim(config);
        if (!sim.start())
          return "simulator did not start";
        rskavi_test::LogCapture log;
        ServiceInterface robot;
        if (robot.robotServiceLogin("127.0.0.1", sim.port(), "kavi", "123456") != ErrnoSucc)
          return "login failed";
        constexpr rlim_t kLimit = 16384;
        struct rlimit limit = {kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
          return "setrlimit failed";
        if (robot.robotServiceStartWireRecording("full.pcapng") != ErrnoSucc)
          return "recording did not start";
        RobotState state;
        // About 100 bytes a frame: the limit is passed well before the end.
        for (int i = 0; i < 300; ++i) {
          if (robot.robotServiceGetRobotCurrentState(state) != ErrnoSucc)
            return "request " + std::to_string(i) + " failed";
        }
        if (!log.contains("Wire recording to full.pcapng stopped"))
          return "no log line for the stopped recording";
        struct stat st;
        if (stat("full.pcapng", &st) != 0 || st.st_size > static_cast<off_t>(kLimit) ||
            st.st_size < 1000)
          return "unexpected file size " + std::to_string(st.st_size);
        // What is in the file is whole: our reader finds only complete frames
        // and the file ends on a block boundary.
        std::vector<kavisim::ReplayConnection> connections;
        std::string error;
        if (!kavisim::loadRecording("full.pcapng", connections, &error))
          return error;
        if (connections[0].frames.size() < 20)
          return "too few frames recorded";
        robot.robotServiceLogout();
        sim.stop();
        return "";
      });
}

}  // namespace
