// The kavi-sim program: its help text and its life cycle as a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "CommunicationMateType.h"
#include "SimTestClient.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace {

// Handle on a spawned kavi-sim process: its pid and the pipe end the test reads its standard
// output from; pid stays -1 when the pipe could not be made.
struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the child's standard output
};

// Runs KAVI_SIM_PATH with `args` after argv[0], its stdout going into a pipe and its stderr to
// /dev/null; the caller must close `out` and reap `pid`.
Child spawn(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  pid_t pid = fork();
  // Child side: after the redirections only execv follows, and _exit(127) when execv fails, so the
  // test process is never duplicated past this point.
  if (pid == 0) {
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(fds[0]);
    std::vector<char*> argv;
    std::string path = KAVI_SIM_PATH;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops the write end, so read() sees EOF once the child exits and nothing else holds
  // the pipe.
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads until `needle` appears, EOF, or the deadline.
std::string readUntil(int fd, const std::string& needle, int timeoutMs) {
  // Text gathered so far; the needle is searched for in the whole of it, so a needle split across
  // two reads is still found.
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (text.find(needle) == std::string::npos) {
    // Remaining time is worked out again on each pass, so the total wait never passes `timeoutMs`
    // however many reads it takes.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or error ends the read with whatever text has arrived.
    if (poll(&p, 1, left) <= 0)
      break;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof(buf));
    // Zero means EOF, the child closed its output; negative is a read error.
    if (n <= 0)
      break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Waits for the child to exit; -1 when it is still running at the deadline (then killed).
int waitExit(pid_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // Polls every 10 ms without blocking; an exit code comes back as is, and a death by signal reads
  // as 128.
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(10000);
  }
  // Past the deadline the child is killed and reaped, so no zombie outlives the test.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(SimProgram, HelpDocumentsEveryOptionAndUnknownOptionsAreRejected) {
  Child r = spawn({"--help"});
  ASSERT_GE(r.pid, 0);
  // readUntil stops at the needle, EOF or 3 s, so this gathers all the help text printed before
  // the program exits.
  std::string help = readUntil(r.out, "\x01", 3000);
  close(r.out);
  // --help must end with exit code 0 after printing.
  EXPECT_EQ(waitExit(r.pid, 3000), 0);
  for (const char* opt : {"--host",
                          "--port",
                          "--model",
                          "--push-hz",
                          "--trace",
                          "--startup-time",
                          "--startup-result",
                          "--arm-ready",
                          "--joint6-flag",
                          "--joint6-silent",
                          "--fault-delay",
                          "--fault-drop",
                          "--fault-garble",
                          "--fault-error",
                          "--fault-event-first",
                          "--close-mid-move",
                          "--on-login",
                          "--set-input",
                          "--io-list",
                          "--board-revision",
                          "--fault-freeze-after",
                          "--fault-duplicate",
                          "--max-clients",
                          "--login-timeout",
                          "--joint-range",
                          "--floor",
                          "--arms",
                          "--stamp-pushes",
                          "--help"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt << " is not documented";

  // Unknown options, and IO switches that name no input of the board.
  const std::vector<std::vector<std::string>> refused = {
      {"--no-such-option"},
      {"--set-input", "U_DO_00=1"},
      {"--set-input", "U_DI_00"},
      {"--io-list", "DI=32", "--set-input", "U_DI_00=1"},
      {"--io-list", "DX=4"},
      {"--board-revision", ""},
      {"--max-clients", "0"},
      {"--joint-range", "0:-10:10"},
      {"--joint-range", "2:10:-10"},
      {"--floor", "low"},
      {"--arms", "0"},
      {"--model", "7"},
      {"--model", "1,"},
      {"--arms", "2", "--model", "1,2,3"},
      {"--arms", "3", "--port", "65534"}};
  // Each refused argument list must make the program exit with code 2; the trace names the last
  // argument so a failure shows which case it was.
  for (const auto& args : refused) {
    SCOPED_TRACE(args.back());
    Child bad = spawn(args);
    // Nothing is read from a refused run, so its pipe end is closed at once.
    close(bad.out);
    EXPECT_EQ(waitExit(bad.pid, 3000), 2);
  }
}

TEST(SimProgram, SetInputAndIoListShapeTheBoardBeforeAnyClient) {
  // With --port 0 the listening port is read back from the ready line; the IO switches and board
  // revision must show up to the first client that connects.
  Child r = spawn({"--port", "0", "--io-list", "DI=40", "--set-input", "U_DI_00=1", "--set-input",
                   "VI2=1.5", "--board-revision", "V2.5.0"});
  ASSERT_GE(r.pid, 0);
  std::string line = readUntil(r.out, "\n", 5000);
  // rfind with position 0 is a starts-with test on the first output line.
  ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << "got: " << line;
  // stoi reads the digits after the prefix and stops at the first character that is not a digit.
  int port = std::stoi(line.substr(std::string("listening on 127.0.0.1:").size()));
  {
    namespace pbm = kavi::robot::communication;
    // The client lives in its own block, so its connection is closed before SIGTERM is sent.
    SimTestClient client(port);
    ASSERT_TRUE(client.connected());
    pbm::ProtoCommunicationRobotDiagnosisIOData di;
    int i = client.request(CommunicationType_GetInterfaceBoardAllDIData, "");
    ASSERT_GE(i, 0);
    ASSERT_TRUE(di.ParseFromString(client.frame(i).text));
    ASSERT_EQ(40, di.iodesc_size());
    for (int k = 0; k < 40; ++k)
      EXPECT_EQ(k == 36 ? 1u : 0u, di.iodesc(k).value()) << "address " << k;
    pbm::ProtoCommunicationRobotAnalogIOData ai;
    i = client.request(CommunicationType_GetInterfaceBoardAllAIData, "");
    ASSERT_GE(i, 0);
    ASSERT_TRUE(ai.ParseFromString(client.frame(i).text));
    ASSERT_EQ(4, ai.iodesc_size());
    // The VI2=1.5 switch must appear as analog input 2 of the 4 reported.
    EXPECT_FLOAT_EQ(1.5f, ai.iodesc(2).value());
    kavi::robot::common::ProtoResponseRobotDevInfo dev;
    i = client.request(CommunicationType_GetDeviceInfo, "");
    ASSERT_GE(i, 0);
    ASSERT_TRUE(dev.ParseFromString(client.frame(i).text));
    ASSERT_EQ(1, dev.devinfo_size());
    EXPECT_EQ("V2.5.0", dev.devinfo(0).revision());
  }
  // SIGTERM must end the program with exit code 0.
  kill(r.pid, SIGTERM);
  EXPECT_EQ(waitExit(r.pid, 5000), 0);
  close(r.out);
}

// A cell: one ready line per arm with its own port, each arm its own model.
TEST(SimProgram, ArmsServeACellWithOneReadyLineAndPortPerArm) {
  // Three arms on port 0, one model each in order: arm 0 model 0, arm 1 model 3, arm 2 model 5.
  Child r = spawn({"--arms", "3", "--port", "0", "--model", "0,3,5"});
  ASSERT_GE(r.pid, 0);
  // Reading stops once arm 2's ready line is complete, so all three ready lines are in `text`.
  const std::string text = readUntil(r.out, "arm 2\n", 5000);
  std::vector<int> ports;
  for (int k = 0; k < 3; ++k) {
    const std::string head = "listening on 127.0.0.1:";
    // For arm k above 0 the search starts at "arm k-1", so it finds the next ready line after the
    // previous arm's; e.g. k = 1 skips arm 0's line.
    const size_t at = text.find(head, k == 0 ? 0 : text.find("arm " + std::to_string(k - 1)));
    ASSERT_NE(at, std::string::npos) << "got: " << text;
    const size_t end = text.find('\n', at);
    int port = 0, arm = -1;
    // Parses the rest of the line, "PORT arm N", into port and arm number; both fields must match.
    ASSERT_EQ(2, std::sscanf(text.substr(at + head.size(), end - at - head.size()).c_str(),
                             "%d arm %d", &port, &arm))
        << "got: " << text;
    EXPECT_EQ(k, arm);
    ports.push_back(port);
  }
  const int models[] = {0, 3, 5};
  for (int k = 0; k < 3; ++k) {
    // No automatic login here: the test sends its own and reads the DH answer to learn each arm's
    // model.
    SimTestClient client(ports[k], false);
    ASSERT_TRUE(client.connected()) << "arm " << k;
    kavi::robot::communication::ProtoRequestLogin login;
    login.set_username("a");
    login.set_passwd("b");
    const int i = client.request(CommunicationType_Login, login);
    ASSERT_GE(i, 0);
    kavi::robot::common::ProtoResponseRobotDhParam dh;
    ASSERT_TRUE(dh.ParseFromString(client.frame(i).text));
    EXPECT_EQ(models[k], dh.robottype()) << "arm " << k;
  }
  kill(r.pid, SIGTERM);
  EXPECT_EQ(waitExit(r.pid, 5000), 0);
  close(r.out);
}

TEST(SimProgram, PrintsListeningAndStopsOnSigterm) {
  // Several switches together must still give the ready line and a login answer.
  Child r = spawn({"--port", "0", "--model", "3", "--push-hz", "50", "--trace", "--arm-ready",
                   "--fault-delay", "26:10"});
  ASSERT_GE(r.pid, 0);
  std::string line = readUntil(r.out, "\n", 5000);
  ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << "got: " << line;
  int port = std::stoi(line.substr(std::string("listening on 127.0.0.1:").size()));
  {
    SimTestClient client(port);
    ASSERT_TRUE(client.connected());
    kavi::robot::communication::ProtoRequestLogin login;
    login.set_username("a");
    login.set_passwd("b");
    EXPECT_GE(client.request(CommunicationType_Login, login), 0);
  }
  kill(r.pid, SIGTERM);
  EXPECT_EQ(waitExit(r.pid, 5000), 0) << "did not stop cleanly on SIGTERM";
  close(r.out);
}

}  // namespace
