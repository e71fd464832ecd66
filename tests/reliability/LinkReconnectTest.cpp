// Automatic reconnection against the simulator: a controller that goes away
// (stopped, frozen, or refusing the login) while the application runs. The
// move under way ends with its connection-lost result, the application sees
// "link lost" then "link restored", the pushes come again without being
// registered again, and without the switch nothing reconnects.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "FacadeSimFixture.h"
#include "LogCapture.h"
#include "WaitUntil.h"

using namespace kavi_robot_namespace;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// With RSKAVI_RELIABILITY_OUT set, each case leaves its row in link.json
// there (docs/reliability.md). Cases run in processes of their own, maybe at
// once: the rows are kept in link.rows under a file lock, and link.json is
// written anew from them each time.
void reportRow(const std::string& name, const std::vector<std::string>& cells) {
  // Without the variable, or with it set empty, nothing is written. Every failure path below just
  // returns, so reporting never fails a case.
  const char* dir = std::getenv("RSKAVI_RELIABILITY_OUT");
  if (dir == nullptr || *dir == '\0')
    return;
  const std::string rowsPath = std::string(dir) + "/link.rows";
  // The rows file also serves as the lock. It is opened, and created with mode 0644 if absent,
  // only to hold an exclusive flock across the whole read, merge and rewrite, so two case
  // processes running at once cannot lose each other's row.
  const int lockFd = ::open(rowsPath.c_str(), O_RDWR | O_CREAT, 0644);
  if (lockFd < 0)
    return;
  ::flock(lockFd, LOCK_EX);
  // The map is keyed by case name and kept sorted. link.json therefore lists cases in a stable
  // order, and a case that runs again replaces its own row instead of adding a second one.
  std::map<std::string, std::string> rows;
  {
    std::ifstream in(rowsPath);
    std::string line;
    while (std::getline(in, line)) {
      // Each stored line is "name<TAB>row" and is split at its first tab. A line without a tab is
      // skipped.
      const size_t tab = line.find('\t');
      if (tab != std::string::npos)
        rows[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  // The row is the body of a JSON array: each cell is put between quotes as it stands. For
  // example, name X with cells {"0", "none"} gives "X", "0", "none".
  std::string row = "\"" + name + "\"";
  for (const std::string& c : cells)
    row += ", \"" + c + "\"";
  rows[name] = row;
  {
    // The merged rows are rewritten whole while the lock is still held, so the next process reads
    // every row written so far.
    std::ofstream out(rowsPath, std::ios::trunc);
    for (const auto& r : rows)
      out << r.first << '\t' << r.second << '\n';
  }
  // This is the generated time in UTC, ISO form. Its 20 characters fit the 32-byte buffer.
  char generated[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(generated, sizeof(generated), "%Y-%m-%dT%H:%M:%SZ", &utc);
  // link.json is built again from all rows on every call, so the last case to finish leaves a file
  // with every case seen so far.
  std::ofstream json(std::string(dir) + "/link.json", std::ios::trunc);
  json << "{\"section\": \"Link: reconnection\", \"generated\": \"" << generated << "\",\n"
       << " \"columns\": [\"case\", \"move under way\", \"link events\", "
          "\"lost to restored (ms)\", \"attempts\", \"next move\"],\n \"rows\": [";
  // The flag only keeps a comma from going before the first row.
  bool first = true;
  for (const auto& r : rows) {
    json << (first ? "\n  [" : ",\n  [") << r.second << "]";
    first = false;
  }
  json << "],\n \"notes\": [\"Against the embedded simulator (tests/reliability/"
          "LinkReconnectTest.cpp), maximum back-off 400 ms. Stopped: the simulator is stopped "
          "and started again on the same port as soon as the loss is seen; frozen: it stops "
          "reading and writing without closing, and thaws once the loss is seen (the library "
          "finds the silence after 4 s); refused: it refuses the login for 2.5 s.\", "
          "\"Codes: 0 success, 10021 move interrupted (connection lost). Events: 27 link "
          "lost, 900 link restored.\"]}\n";
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
}

// Holds what the callbacks see, shared between the library's callback threads and the test thread.
// Every member function and both callbacks go through the mutex. events and times run in parallel:
// times[i] is when events[i] arrived.
struct Seen {
  std::mutex mutex;
  std::vector<RobotEventInfo> events;
  std::vector<Clock::time_point> times;
  // Only joint-status pushes are counted here; their content is not kept.
  long statusPushes = 0;

  bool has(int type) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(events.begin(), events.end(),
                       [type](const RobotEventInfo& e) { return e.eventType == type; });
  }
  // Types of the link events (lost, restored) in the order they came.
  std::vector<int> linkEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> out;
    for (const RobotEventInfo& e : events) {
      if (e.eventType == RobotEvent_socketDisconnected || e.eventType == RobotEvent_linkRestored)
        out.push_back(e.eventType);
    }
    return out;
  }
  long pushes() {
    std::lock_guard<std::mutex> lock(mutex);
    return statusPushes;
  }
  // Milliseconds from the first event of type `from` to the first of `to`; -1 without both.
  long long between(int from, int to) {
    std::lock_guard<std::mutex> lock(mutex);
    // A default time_point means "not found yet", so only the first event of each type is taken.
    // For example, lost at 1.0 s and restored at 3.2 s gives 2200.
    Clock::time_point a{}, b{};
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].eventType == from && a == Clock::time_point{})
        a = times[i];
      if (events[i].eventType == to && b == Clock::time_point{})
        b = times[i];
    }
    if (a == Clock::time_point{} || b == Clock::time_point{})
      return -1;
    // If the first `to` came before the first `from`, the result is negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  }
  std::string linkEventText() {
    std::string out;
    // linkEvents takes the lock itself, so this function does not.
    for (int t : linkEvents())
      out += (out.empty() ? "" : " then ") + std::to_string(t);
    return out.empty() ? "none" : out;
  }
};

// The event is copied and stamped with its arrival time under one lock, so events and times always
// grow together.
void onEvent(const RobotEventInfo* info, void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->events.push_back(*info);
  seen->times.push_back(Clock::now());
}

// The joint data is ignored; the push only raises the count.
void onStatus(const JointStatus*, int, void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  std::lock_guard<std::mutex> lock(seen->mutex);
  ++seen->statusPushes;
}

// How the controller goes away.
enum class Outage { Stopped, Frozen };

// name serves as both the gtest parameter name and the key of the report row.
struct ReconnectCase {
  const char* name;
  Outage outage;
  bool reconnect;
};

class LinkReconnect : public FacadeSimFixture, public ::testing::WithParamInterface<ReconnectCase> {
 protected:
  // Slow enough that the move is still under way when the controller goes.
  double jointSpeed() const override { return 0.2; }
  // A controller that comes back is ready to move at once.
  void configure(kavisim::SimConfig& config) override { config.armReady = true; }
  // The test waits for the first push, so the later "pushes came again" check starts from a stream
  // that is known to have been flowing.
  void SetUp() override {
    FacadeSimFixture::SetUp();
    ASSERT_EQ(ErrnoSucc, robot.robotServiceRegisterRobotEventInfoCallback(onEvent, &seen));
    ASSERT_EQ(ErrnoSucc, robot.robotServiceRegisterRealTimeJointStatusCallback(onStatus, &seen));
    ASSERT_TRUE(rskavi_test::waitUntil([&] { return seen.pushes() > 0; }, 3000ms));
  }
  // Faults are thawed and cleared before the base teardown, so its cleanup talks to a controller
  // that answers. The callbacks are unregistered because they were given &seen, a member that goes
  // away with the fixture.
  void TearDown() override {
    faults().setFrozen(false);
    faults().clearAll();
    robot.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
    robot.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
    FacadeSimFixture::TearDown();
  }
  // The getters' return codes are ignored here; the checks rest on the values they fill in.
  RobotLinkStats stats() {
    RobotLinkStats s;
    robot.robotServiceGetLinkStats(s);
    return s;
  }
  bool connected() {
    bool c = false;
    robot.robotServiceGetConnectStatus(c);
    return c;
  }

  Seen seen;
};

TEST_P(LinkReconnect, MoveEndsLostThenRestoredAndPushesFlowAgain) {
  const ReconnectCase c = GetParam();
  // 400 ms is the back-off bound stated in the report notes. Without this call the case checks
  // that nothing reconnects.
  if (c.reconnect) {
    ASSERT_EQ(ErrnoSucc, robot.robotServiceSetAutoReconnect(true, 400));
  }
  double far[6] = {1.5, -0.2, 1.2, 0.3, 1.0, 1.0};
  auto move =
      std::async(std::launch::async, [&] { return robot.robotServiceJointMove(far, true); });
  // The outage starts only once the arm is busy, so that a move is under way when the link goes.
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return arm().busy(); }, 3000ms));

  if (c.outage == Outage::Stopped) {
    stopSimulator();
  } else {
    faults().setFrozen(true);
  }
  // A frozen controller is found silent after 4 s.
  ASSERT_EQ(std::future_status::ready, move.wait_for(10s));
  const int moveResult = move.get();
  EXPECT_EQ(ErrCode_MotionInterruptedByEvent, moveResult);
  ASSERT_TRUE(
      rskavi_test::waitUntil([&] { return seen.has(RobotEvent_socketDisconnected); }, 3000ms));
  // The state starts as Connected, a value neither expected outcome allows, so an unchanged state
  // fails the check.
  RobotLinkState state = RobotLink_Connected;
  robot.robotServiceGetLinkState(state);
  EXPECT_EQ(c.reconnect ? RobotLink_Reconnecting : RobotLink_Disconnected, state);

  // The controller comes back on the same port.
  if (c.outage == Outage::Stopped) {
    restartOnSamePort();
  } else {
    faults().setFrozen(false);
  }

  if (!c.reconnect) {
    // Nothing reconnects: still disconnected once a reconnection would have
    // long been done.
    EXPECT_FALSE(rskavi_test::waitUntil([&] { return connected(); }, 1500ms));
    // Zero attempts shows the library made no try at all, not just a failed one.
    EXPECT_EQ(0u, stats().reconnectAttempts);
    EXPECT_EQ(std::vector<int>{RobotEvent_socketDisconnected}, seen.linkEvents());
    reportRow(c.name, {std::to_string(moveResult), seen.linkEventText(), "not restored",
                       std::to_string(stats().reconnectAttempts), "-"});
    return;
  }

  // The 8 s wait leaves room for the frozen case, where the loss is only found after the silence
  // and the reconnection follows the back-off.
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return seen.has(RobotEvent_linkRestored); }, 8000ms));
  // Lost once, restored once, in that order (failed attempts are not reported).
  EXPECT_EQ((std::vector<int>{RobotEvent_socketDisconnected, RobotEvent_linkRestored}),
            seen.linkEvents());
  // The count is taken after the link is restored, with no new registration in between. More than
  // ten new pushes therefore show that the old registration carried over.
  const long before = seen.pushes();
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return seen.pushes() > before + 10; }, 3000ms))
      << "pushes did not come again";
  const RobotLinkStats s = stats();
  EXPECT_EQ(RobotLink_Connected, s.state);
  EXPECT_EQ(1u, s.reconnects);
  EXPECT_GE(s.reconnectAttempts, 1u);
  // The generation is at least 2: the first connection plus the one reconnection counted above.
  EXPECT_GE(s.connectionGeneration, 2u);

  // The library never resumes the motion. A controller that only hung still
  // runs it: the application stops it, then the next one runs.
  if (arm().busy()) {
    // A stop is sent only while the arm still runs, which is the case of a controller that only
    // hung.
    EXPECT_EQ(ErrnoSucc, robot.rootServiceRobotMoveControl(RobotMoveStop));
  }
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return !arm().busy(); }, 3000ms));
  // The next target is the current pose plus 0.05 on the first joint, a short move that ends
  // quickly.
  double near[6] = {0.05, 0.0, 0.0, 0.0, 0.0, 0.0};
  double current[6] = {};
  JointParam joints;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetJointAngleInfo(joints));
  for (int i = 0; i < 6; ++i)
    current[i] = joints.jointPos[i] + near[i];
  const int next = robot.robotServiceJointMove(current, true);
  EXPECT_EQ(ErrnoSucc, next);
  reportRow(c.name,
            {std::to_string(moveResult), seen.linkEventText(),
             std::to_string(seen.between(RobotEvent_socketDisconnected, RobotEvent_linkRestored)),
             std::to_string(s.reconnectAttempts), std::to_string(next)});
}

// The last argument names each instantiation after its case, and that name is the one reportRow
// uses.
INSTANTIATE_TEST_SUITE_P(
    Outages,
    LinkReconnect,
    ::testing::Values(ReconnectCase{"StoppedReconnectOn", Outage::Stopped, true},
                      ReconnectCase{"StoppedReconnectOff", Outage::Stopped, false},
                      ReconnectCase{"FrozenReconnectOn", Outage::Frozen, true}),
    [](const ::testing::TestParamInfo<ReconnectCase>& info) { return info.param.name; });

class LinkReconnectRefused : public FacadeSimFixture {};

TEST_F(LinkReconnectRefused, BacksOffWithinTheBoundOneLinePerAttemptUntilLoginIsAccepted) {
  Seen seen;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceRegisterRobotEventInfoCallback(onEvent, &seen));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetAutoReconnect(true, 400));
  rskavi_test::LogCapture log;
  kavisim::CommandFault refuse;
  // Every login is answered with this error until the fault is cleared. closeConnectionsNow drops
  // the live session, so the library starts reconnecting into refusals.
  refuse.errorCode = 1;
  faults().set(CommunicationType_Login, refuse);
  sim().closeConnectionsNow();

  // Attempts at 0.1, 0.3, 0.7, 1.1, 1.5 ... s: never more than 400 ms apart.
  const auto start = Clock::now();
  std::vector<Clock::time_point> attempts;
  size_t lines = 0;
  // The log is polled every 5 ms for 2.5 s. Each rise in the count of attempt lines is stamped as
  // one attempt, so several lines within one poll count only once.
  while (Clock::now() - start < 2500ms) {
    const size_t now = log.count("Reconnect attempt");
    if (now > lines) {
      attempts.push_back(Clock::now());
      lines = now;
    }
    std::this_thread::sleep_for(5ms);
  }
  // The schedule above fits about seven attempts in 2.5 s. The bounds of 4 and 9 leave room for
  // timing on a loaded machine.
  ASSERT_GE(attempts.size(), 4u);
  EXPECT_LE(attempts.size(), 9u) << "more attempts than the back-off allows";
  for (size_t i = 1; i < attempts.size(); ++i)
    EXPECT_LT(attempts[i] - attempts[i - 1], 400ms + 300ms) << "attempt " << i;
  RobotLinkStats s;
  robot.robotServiceGetLinkStats(s);
  EXPECT_GE(s.reconnectAttempts, attempts.size());
  // The stats may include one attempt begun after the last poll saw its line.
  EXPECT_LE(s.reconnectAttempts, attempts.size() + 1);
  EXPECT_EQ(RobotLink_Reconnecting, s.state);

  // Once the fault is cleared, the next attempt's login is accepted, which ends the reconnection.
  faults().clear(CommunicationType_Login);
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return seen.has(RobotEvent_linkRestored); }, 3000ms));
  EXPECT_EQ((std::vector<int>{RobotEvent_socketDisconnected, RobotEvent_linkRestored}),
            seen.linkEvents());
  RobotLinkStats after;
  robot.robotServiceGetLinkStats(after);
  reportRow("RefusedLoginReconnectOn",
            {"-", seen.linkEventText(),
             std::to_string(seen.between(RobotEvent_socketDisconnected, RobotEvent_linkRestored)),
             std::to_string(after.reconnectAttempts), "-"});
  robot.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
}

TEST_F(LinkReconnectRefused, LogoutDuringBackOffEndsTheReconnection) {
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetAutoReconnect(true, 200));
  // 200 is accepted while 50 is refused as a parameter error, so the bound has a lower limit above
  // 50.
  EXPECT_EQ(ErrCode_ParamError, robot.robotServiceSetAutoReconnect(true, 50));
  kavisim::CommandFault refuse;
  refuse.errorCode = 1;
  faults().set(CommunicationType_Login, refuse);
  sim().closeConnectionsNow();
  RobotLinkState state = RobotLink_Connected;
  ASSERT_TRUE(rskavi_test::waitUntil([&] {
    robot.robotServiceGetLinkState(state);
    return state == RobotLink_Reconnecting;
  }));
  // The logout comes during back-off, while logins are still refused. The fault is cleared only
  // afterwards, so a later connection could come only from an attempt the logout failed to end.
  EXPECT_EQ(ErrnoSucc, robot.robotServiceLogout());
  faults().clear(CommunicationType_Login);
  robot.robotServiceGetLinkState(state);
  EXPECT_EQ(RobotLink_Disconnected, state);
  // No attempt connects after the logout.
  EXPECT_FALSE(rskavi_test::waitUntil([&] { return sim().sessionCount() > 0; }, 1000ms));
}

}  // namespace
