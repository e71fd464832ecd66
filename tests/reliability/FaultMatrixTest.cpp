// The fault matrix: one table of hostile-controller cases, each run against
// the simulator's fault switches (or, where the simulator cannot do it, the
// scripted peer). For every case the test checks the result code of each
// call that was pending, how long it took (requests end within 0.85 s,
// blocking moves end when the connection does), and that the next request on
// a healthy connection succeeds. With RSKAVI_RELIABILITY_OUT set it also
// writes the outcomes to fault_matrix.json in that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../control/ControlTestSupport.h"
#include "../facade/FacadeTestSupport.h"
#include "FacadeSimFixture.h"

using namespace kavi_robot_namespace;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// One call that was pending while the fault happened.
struct Pending {
  std::string call;
  int code;
  std::chrono::milliseconds took;
};

struct Outcome {
  std::vector<Pending> pending;
  int nextRequest = -1;
};

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The request every row makes: a common-result command without side effects
// on the arm.
constexpr int kRequestType = CommunicationType_CollisionRecover;
constexpr char kRequestName[] = "collision recover";

class Simulated;

struct Row {
  const char* name;
  // Sim rows: the fault put on the row's request; none: the simulator is
  // frozen while the request runs.
  std::function<void(kavisim::CommandFault&)> fault;
  // Whether a long blocking move is pending while the request runs.
  bool withMove;
  int expectRequest;
  // Expected code of the pending blocking move (withMove only).
  int expectMove;
  // Scripted-peer rows run this instead (fault and withMove unused).
  std::function<Outcome()> scripted;
  // Expected codes of the scripted row's pending calls, in order.
  std::vector<int> expectScripted;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// Results of every row, written out once the suite ends.
struct Report {
  std::mutex mutex;
  std::vector<std::vector<std::string>> rows;
  static Report& instance() {
    static Report r;
    return r;
  }
};

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

void record(const Row& row, const Outcome& outcome) {
  std::string calls;
  std::string times;
  for (const Pending& p : outcome.pending) {
    if (!calls.empty()) {
      calls += "; ";
      times += "; ";
    }
    calls += p.call + ": " + std::to_string(p.code);
    times += std::to_string(p.took.count());
  }
  std::lock_guard<std::mutex> lock(Report::instance().mutex);
  Report::instance().rows.push_back(
      {row.name, calls, times,
       outcome.nextRequest == 0 ? "0 (succeeds)" : std::to_string(outcome.nextRequest)});
}

class FaultMatrixReport : public ::testing::Environment {
 public:
  void TearDown() override {
    const char* dir = std::getenv("RSKAVI_RELIABILITY_OUT");
    if (dir == nullptr || *dir == '\0')
      return;
    char generated[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(generated, sizeof(generated), "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::ofstream out(std::string(dir) + "/fault_matrix.json");
    out << "{\"section\": \"Fault matrix\", \"generated\": \"" << generated << "\",\n"
        << " \"columns\": [\"case\", \"pending calls: result code\", \"time (ms)\", "
           "\"next request on a healthy connection\"],\n \"rows\": [";
    std::lock_guard<std::mutex> lock(Report::instance().mutex);
    bool first = true;
    for (const auto& row : Report::instance().rows) {
      out << (first ? "\n  [" : ",\n  [");
      first = false;
      for (size_t i = 0; i < row.size(); ++i)
        out << (i ? ", " : "") << jsonString(row[i]);
      out << "]";
    }
    out << "],\n \"notes\": [\"Requests must end within 850 ms (0.8-s deadline); blocking moves "
           "end with 10021 when the connection ends.\", \"Codes: 0 success, 10004 connection "
           "lost, 10007 no answer in time, 10009 empty answer, 10010 answer does not decode, "
           "10021 move interrupted, 10023 controller refused.\", \"The late-answer row shows a "
           "limit of the protocol (no request numbers): an answer that comes after its "
           "request's deadline and after the next request of its type went out is taken as "
           "that request's answer.\"]}\n";
  }
};

const auto* const kReportEnvironment = ::testing::AddGlobalTestEnvironment(new FaultMatrixReport);

// ---------------------------------------------------------------------------
// Simulator rows
// ---------------------------------------------------------------------------

class FaultMatrix : public FacadeSimFixture, public ::testing::WithParamInterface<Row> {
 protected:
  // A move that takes a few seconds, so it is still pending when a fault
  // ends the connection.
  double jointSpeed() const override { return 1.0; }
  void TearDown() override {
    faults().clearAll();
    FacadeSimFixture::TearDown();
  }

  Outcome runSimRow(const Row& row) {
    Outcome outcome;
    kavisim::CommandFault fault;
    fault.remaining = 1;
    if (row.fault)
      row.fault(fault);
    std::future<std::pair<int, Clock::time_point>> move;
    if (row.withMove) {
      ctl_test::LogCapture log;
      move = std::async(std::launch::async, [this] {
        double far[6] = {1.5, -0.2, 1.2, 0.3, 1.0, 1.0};
        const int code = robot.robotServiceJointMove(far, true);
        return std::make_pair(code, Clock::now());
      });
      // The move is answered and now waits for its arrival.
      EXPECT_TRUE(
          log.waitFor("sdk log: Successfully waited for a robotMove response from the server."));
    }
    if (row.fault)
      faults().set(kRequestType, fault);
    else
      faults().setFrozen(true);  // a stalled controller: reads and writes nothing
    const auto start = Clock::now();
    const int code = robot.robotServiceCollisionRecover();
    outcome.pending.push_back({kRequestName, code, since(start)});
    // Thawed, it reads the request and answers late: the answer is dropped.
    faults().setFrozen(false);
    if (row.withMove) {
      // A move ends when the connection does, not at a deadline of its own:
      // bounded here only so that a fault cannot hang the suite.
      if (move.wait_for(5s) != std::future_status::ready)
        robot.robotServiceLogout();
      const auto ended = move.get();
      // Counted from the fault (the request that met it).
      outcome.pending.push_back(
          {"blocking move", ended.first,
           std::chrono::duration_cast<std::chrono::milliseconds>(ended.second - start)});
    }
    return outcome;
  }

  // The next request on a healthy connection: on the same one if it
  // survived, else after logging in again.
  int nextRequest() {
    faults().clearAll();
    bool connected = false;
    robot.robotServiceGetConnectStatus(connected);
    if (!connected) {
      robot.robotServiceLogout();
      const int ret = loginAndStart();
      if (ret != ErrnoSucc)
        return ret;
    }
    return robot.robotServiceCollisionRecover();
  }
};

// ---------------------------------------------------------------------------
// Scripted-peer rows
// ---------------------------------------------------------------------------

// A control service logged in at a rule-driven scripted peer.
struct PeerSession {
  ctl_test::RulePeer peer;
  RobotControlServices svc;
  PeerSession() {
    peer.answerLogin(ctl_test::kDh);
    EXPECT_EQ(ErrnoSucc, ctl_test::loginAt(svc, peer));
  }
  ~PeerSession() { svc.logoutService(); }
  Pending request(const char* name) {
    const auto start = Clock::now();
    const int code = svc.setRobotAtOriginPoseService();
    return {name, code, since(start)};
  }
};

constexpr int kPeerRequestType = CommunicationType_SetRobotAtOriginPose;

// The protocol has no request numbers: an answer that misses its deadline and
// arrives after the next request of its type went out is taken as the answer
// of that next request. The row shows it as it is.
Outcome lateAnswerTakenByNextRequest() {
  PeerSession s;
  Outcome outcome;
  s.peer.answer(kPeerRequestType, ctl_test::commonResponse(2), 900ms);
  outcome.pending.push_back(s.request("first request (answer at 0.9 s, code 2)"));
  EXPECT_TRUE(s.peer.waitForArrivals(kPeerRequestType, 1));
  s.peer.answer(kPeerRequestType, ctl_test::commonResponse(0), 300ms);
  outcome.pending.push_back(s.request("second request, sent at 0.8 s (its own answer at 0.3 s)"));
  // The second request's own answer comes later still and is dropped.
  EXPECT_TRUE(s.peer.waitForAnswers(kPeerRequestType, 2));
  s.peer.answer(kPeerRequestType, ctl_test::commonResponse(0));
  outcome.nextRequest = s.request("next").code;
  return outcome;
}

// Joint-status pushes at 10 kHz while requests run: every request is
// answered in time and every push reaches the callback.
Outcome pushesAt10kHz() {
  PeerSession s;
  Outcome outcome;
  std::atomic<int> received{0};
  s.svc.robotServiceRegisterRealTimeJointStatusCallbackService(
      [](const JointStatus*, int, void* arg) { ++*static_cast<std::atomic<int>*>(arg); },
      &received);
  std::atomic<bool> stop{false};
  std::atomic<int> pushed{0};
  const std::string push = ctl_test::jointStatusText(6);
  const std::string burst = [&] {
    std::string b;
    for (int i = 0; i < 10; ++i)
      b += ctl_test::ScriptedPeer::buildFrame(CommunicationType_RealTimeJointStatus, push);
    return b;
  }();
  std::thread pusher([&] {
    auto due = Clock::now();
    while (!stop) {
      // Ten frames every millisecond.
      s.peer.peer().sendRaw(burst);
      pushed += 10;
      due += 1ms;
      std::this_thread::sleep_until(due);
    }
  });
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return pushed >= 1000; }, 3000ms));
  // Requests for the next 3000 pushes (0.3 s at the full rate).
  const int until = pushed + 3000;
  int requests = 0;
  int worstCode = ErrnoSucc;
  std::chrono::milliseconds longest{0};
  while (pushed < until) {
    const Pending p = s.request("request");
    ++requests;
    if (p.code != ErrnoSucc)
      worstCode = p.code;
    longest = std::max(longest, p.took);
  }
  stop = true;
  pusher.join();
  outcome.pending.push_back({std::to_string(requests) + " requests during " +
                                 std::to_string(pushed.load()) + " pushes (longest time)",
                             worstCode, longest});
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return received == pushed; }, 3000ms))
      << received << " of " << pushed << " pushes reached the callback";
  outcome.nextRequest = s.request("next").code;
  return outcome;
}

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

auto simFault(std::function<void(kavisim::CommandFault&)> f) {
  return f;
}

const Row kRows[] = {
    {"drop_connection_before_response",
     simFault([](auto& f) { f.closeInstead = true; }),
     true,
     ErrCode_SocketDisconnect,
     ErrCode_MotionInterruptedByEvent,
     nullptr,
     {}},
    {"drop_connection_mid_header",
     simFault([](auto& f) { f.cutAfterBytes = 6; }),
     true,
     ErrCode_SocketDisconnect,
     ErrCode_MotionInterruptedByEvent,
     nullptr,
     {}},
    {"drop_connection_mid_body",
     simFault([](auto& f) { f.cutAfterBytes = 14; }),
     true,
     ErrCode_SocketDisconnect,
     ErrCode_MotionInterruptedByEvent,
     nullptr,
     {}},
    {"no_response",
     simFault([](auto& f) { f.drop = true; }),
     false,
     ErrCode_RequestTimeout,
     0,
     nullptr,
     {}},
    {"stall_controller_frozen", nullptr, false, ErrCode_RequestTimeout, 0, nullptr, {}},
    {"response_at_0_79_s",
     simFault([](auto& f) { f.delayMs = 790; }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"response_at_0_81_s_late_and_dropped",
     simFault([](auto& f) { f.delayMs = 810; }),
     false,
     ErrCode_RequestTimeout,
     0,
     nullptr,
     {}},
    {"garbage_before_frame",
     simFault([](auto& f) { f.garbageBefore = 300; }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"garbage_inside_frame",
     simFault([](auto& f) { f.garbageInside = 7; }),
     false,
     ErrCode_ResolveResponseFailed,
     0,
     nullptr,
     {}},
    {"length_block_0",
     simFault([](auto& f) {
       f.lengthBlockBefore = true;
       f.badLengthBlock = 0;
     }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"length_block_11",
     simFault([](auto& f) {
       f.lengthBlockBefore = true;
       f.badLengthBlock = 11;
     }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    // 12 is a whole frame with an empty text: it is the first answer.
    {"length_block_12_empty_answer_first",
     simFault([](auto& f) {
       f.lengthBlockBefore = true;
       f.badLengthBlock = 12;
     }),
     false,
     ErrCode_ResponseInfoIsNULL,
     0,
     nullptr,
     {}},
    {"length_block_2pow31_minus_1",
     simFault([](auto& f) {
       f.lengthBlockBefore = true;
       f.badLengthBlock = INT32_MAX;
     }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"length_block_0xFFFFFFFF",
     simFault([](auto& f) {
       f.lengthBlockBefore = true;
       f.badLengthBlock = -1;
     }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"response_of_wrong_type",
     simFault([](auto& f) { f.answerAsType = CommunicationType_SetRobotAtOriginPose; }),
     false,
     ErrCode_RequestTimeout,
     0,
     nullptr,
     {}},
    {"duplicate_response_with_error",
     simFault([](auto& f) {
       f.duplicate = true;
       f.duplicateCode = 1;
     }),
     false,
     ErrnoSucc,
     0,
     nullptr,
     {}},
    {"late_response_taken_by_next_request_protocol_limit",
     nullptr,
     false,
     0,
     0,
     lateAnswerTakenByNextRequest,
     {ErrCode_RequestTimeout, ErrCode_ResponseReturnError}},
    {"pushes_at_10_kHz", nullptr, false, 0, 0, pushesAt10kHz, {ErrnoSucc}},
};

// The answer delay of a row whose answer comes within 50 ms of the 0.8-s
// deadline, else 0.
std::chrono::milliseconds answerDelayNearDeadline(const Row& row) {
  if (!row.fault)
    return 0ms;
  kavisim::CommandFault f;
  row.fault(f);
  return f.delayMs >= 750 && f.delayMs <= 850 ? std::chrono::milliseconds(f.delayMs) : 0ms;
}

TEST_P(FaultMatrix, PendingCallsEndAsExpectedAndTheNextRequestSucceeds) {
  const Row& row = GetParam();
  Outcome outcome;
  std::vector<int> expected;
  if (row.scripted) {
    outcome = row.scripted();
    expected = row.expectScripted;
  } else {
    outcome = runSimRow(row);
    outcome.nextRequest = nextRequest();
    expected.push_back(row.expectRequest);
    if (row.withMove)
      expected.push_back(row.expectMove);
  }
  record(row, outcome);
  ASSERT_EQ(expected.size(), outcome.pending.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Pending& p = outcome.pending[i];
    SCOPED_TRACE(p.call);
    if (i == 0 && answerDelayNearDeadline(row) > 0ms) {
      // The answer's own side of the deadline is expected; on a loaded
      // machine the other is accepted when the time shows why: a requester
      // that woke after the deadline takes an answer already there, and a
      // receive thread held up past the deadline leaves the request timed out.
      const bool taken = p.code == ErrnoSucc && p.took >= answerDelayNearDeadline(row);
      const bool missed = p.code == ErrCode_RequestTimeout && p.took >= 800ms;
      EXPECT_TRUE(p.code == expected[i] || taken || missed) << p.code;
    } else {
      EXPECT_EQ(expected[i], p.code);
    }
    if (p.call != "blocking move") {
      // The request deadline is the contract.
      EXPECT_LE(p.took, 850ms);
    } else {
      // Ends with the connection, long before the move itself would have.
      EXPECT_LE(p.took, 2500ms);
    }
  }
  EXPECT_EQ(ErrnoSucc, outcome.nextRequest);
}

INSTANTIATE_TEST_SUITE_P(Reliability,
                         FaultMatrix,
                         ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// An event that overtakes the answer to its blocking move: the move returns
// at once with success (the arrival is not lost).
TEST_F(FaultMatrix, EventBeforeResponse) {
  wayPoint_S here;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetCurrentWaypointInfo(here));
  kavisim::CommandFault fault;
  fault.eventBeforeResponse = true;
  fault.remaining = 1;
  faults().set(CommunicationType_RobotMove, fault);
  const auto start = Clock::now();
  Outcome outcome;
  outcome.pending.push_back({"blocking move to where the arm is",
                             robot.robotServiceJointMove(here.jointpos, true), since(start)});
  outcome.nextRequest = nextRequest();
  record(Row{"event_before_response", nullptr, false, 0, 0, nullptr, {}}, outcome);
  EXPECT_EQ(ErrnoSucc, outcome.pending[0].code);
  EXPECT_LE(outcome.pending[0].took, 850ms);
  EXPECT_EQ(ErrnoSucc, outcome.nextRequest);
}

}  // namespace
