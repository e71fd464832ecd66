// Offline tracks, CAN-bus streaming and excitation starts through the facade
// against a scripted controller: what each call sends, and how the starts end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "FacadeTestSupport.h"
#include "RobotMoveService.h"
#include "ScriptedAnswers.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace kavi_robot_namespace;
using rskavi_test::ScriptedAnswers;
using StartReply = ScriptedAnswers::StartReply;
using Clock = std::chrono::steady_clock;

namespace {

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;

// Command type numbers under which the scripted controller records what the facade sends; movesOf
// and texts look payloads up by them. The wire-order check below treats kEnterCan to kCanData (75
// to 77) as one range, so leave, enter and data must stay next to each other.
constexpr int kAppend = 71;
constexpr int kClear = 72;
constexpr int kStartup = 73;
constexpr int kStop = 74;
constexpr int kEnterCan = 75;
constexpr int kLeaveCan = 76;
constexpr int kCanData = 77;
constexpr int kExcitation = 78;

// Joint 1 and cartesian x both follow j1, so each waypoint in a batch can be told apart and
// checked by position; j1 = 0.5 gives x = 0.6. The init call runs first so every other field holds
// the facade's defaults.
wayPoint_S waypoint(double j1) {
  wayPoint_S w;
  ServiceInterface::initWayPointDataType(w);
  w.jointpos[0] = j1;
  w.cartPos.position.x = 0.1 + j1;
  return w;
}

// Waypoint i has joint 1 at 1e-4 * i, so in a batch of 5000 the last one is at 0.4999.
std::vector<wayPoint_S> waypoints(size_t n) {
  std::vector<wayPoint_S> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(waypoint(1e-4 * static_cast<double>(i)));
  return out;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waypoint batches travel with a profile of zeros, not the default profile.
void expectZeroProfile(const pc::RobotMoveProfile& p) {
  EXPECT_EQ(p.movemode(), 0);
  EXPECT_EQ(p.submovemode(), 0);
  // A w of 0 sets this apart from an orientation filled by initOriDataType, which sets w to 1.
  EXPECT_EQ(p.toolinendorientation().w(), 0.0);
  EXPECT_EQ(p.blendradius(), 0.0f);
  for (double v : p.maxvelc().jointpara())
    EXPECT_EQ(v, 0.0);
  for (double v : p.maxacc().jointpara())
    EXPECT_EQ(v, 0.0);
}

class OfflineTrack : public rskavi_test::FacadeWithController {
 protected:
  void SetUp() override { FacadeWithController::SetUp(); }

  // Parses every payload recorded for the type as a RobotMove. A parse failure is only a non-fatal
  // expectation and the message is still added, so the result keeps one entry per frame sent.
  std::vector<pc::RobotMove> movesOf(int type) {
    std::vector<pc::RobotMove> out;
    for (const std::string& text : controller.texts(type)) {
      pc::RobotMove m;
      EXPECT_TRUE(m.ParseFromString(text));
      out.push_back(m);
    }
    return out;
  }

  // Built with the fixture, its constructor sets the start rules at once, so every test begins
  // with both starts answered with success followed by the arrival event.
  ScriptedAnswers answers{controller};
};

// 5000 waypoints is the largest batch that is accepted and sent as a single request. The 5001
// batch fails with ParamError before anything is sent, which is why only two batches are recorded.
TEST_F(OfflineTrack, BatchOfAtMost5000IsOneRequestLargerSendsNothing) {
  ASSERT_EQ(robot.robotServiceOfflineTrackWaypointAppend(waypoints(5000)), ErrnoSucc);
  EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(waypoints(5001)), ErrCode_ParamError);
  ASSERT_EQ(robot.robotServiceOfflineTrackWaypointAppend(waypoints(2)), ErrnoSucc);

  auto batches = movesOf(kAppend);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].roadpointvector_size(), 5000);
  EXPECT_EQ(batches[1].roadpointvector_size(), 2);
  expectZeroProfile(batches[0].move_profile());
  EXPECT_DOUBLE_EQ(batches[0].roadpointvector(4999).jointpos(0), 1e-4 * 4999);
  EXPECT_EQ(controller.count(22), 0u);
}

// Each command sends one frame with an empty text. Controller code 2 comes back as
// ResponseReturnError and code 4 as RealRobotNoExist. setCode stays in force for its type, but
// every case uses a different type, so one case's refusal does not affect the next.
TEST_F(OfflineTrack, CommandsWithoutTextAndControllerRefusals) {
  struct Case {
    const char* name;
    int type;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"clear", kClear, [&] { return robot.robotServiceOfflineTrackWaypointClear(); }},
      {"stop", kStop, [&] { return robot.robotServiceOfflineTrackMoveStop(); }},
      {"enter", kEnterCan, [&] { return robot.robotServiceEnterTcp2CanbusMode(); }},
      {"leave", kLeaveCan, [&] { return robot.robotServiceLeaveTcp2CanbusMode(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), ErrnoSucc);
    auto texts = controller.texts(c.type);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].empty());
    answers.setCode(c.type, 2);
    EXPECT_EQ(c.call(), ErrCode_ResponseReturnError);
    answers.setCode(c.type, 4);
    EXPECT_EQ(c.call(), ErrCode_RealRobotNoExist);
  }
  // A refused batch reports the controller's code.
  answers.setCode(kAppend, 2);
  EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(waypoints(3)),
            ErrCode_ResponseReturnError);
}

// Both starts share one reply setting. An arrival gives success, a controller error event gives
// MotionInterruptedByEvent, and a refusal (code 2) gives ResponseReturnError at once, because a
// refused start is answered without any event. The 2-second bound covers both calls, so a blocking
// start must return on the event and not on a timeout.
TEST_F(OfflineTrack, StartsEndByHowTheControllerReplies) {
  struct Case {
    StartReply reply;
    int refuseCode;
    int expected;
  };
  const Case cases[] = {
      {StartReply::ArriveAfterResponse, 0, ErrnoSucc},
      {StartReply::ErrorAfterResponse, 0, ErrCode_MotionInterruptedByEvent},
      {StartReply::ArriveAfterResponse, 2, ErrCode_ResponseReturnError},
  };
  for (const Case& c : cases) {
    // The reply is traced as its enum index.
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.reply) << " code " << c.refuseCode);
    answers.setStartReply(c.reply);
    answers.setCode(kStartup, c.refuseCode);
    answers.setCode(kExcitation, c.refuseCode);
    const auto start = Clock::now();
    EXPECT_EQ(robot.robotServiceOfflineTrackMoveStartup(true), c.expected);
    EXPECT_EQ(robot.startupOfflineExcitTrajService("excit.traj", Dyn_identify_traj_robot, 0, true),
              c.expected);
    EXPECT_LT(secondsSince(start), 2.0);
  }
  for (const std::string& text : controller.texts(kStartup))
    EXPECT_TRUE(text.empty());
}

TEST_F(OfflineTrack, NonBlockingStartReturnsWhenTheControllerAnswered) {
  // The answer comes late and no arrival ever follows: the call takes the
  // answer's delay and no longer.
  const auto delay = std::chrono::milliseconds(300);
  answers.setStartReply(StartReply::ResponseOnly);
  answers.setDelay(kStartup, delay);
  const auto start = Clock::now();
  // The call runs on its own thread so a start that hangs can be detected and does not stall the
  // test.
  auto call = std::async(std::launch::async,
                         [&] { return robot.robotServiceOfflineTrackMoveStartup(false); });
  // The future from std::async blocks in its destructor until the call finishes. The event is sent
  // so that a hung start returns and the test can fail instead of hanging.
  if (call.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    controller.sendEvent(22, 0, "");  // release a start that waits for arrival
    FAIL() << "non-blocking start waited for arrival";
  }
  EXPECT_EQ(call.get(), ErrnoSucc);
  // The lower bound is 0.29 s, not 0.3 s, to allow for clock rounding against the 300 ms delay.
  // The upper bound of 0.8 s shows that the call did not go on to wait for an arrival.
  EXPECT_GE(secondsSince(start), 0.29);
  EXPECT_LT(secondsSince(start), 0.8);
  EXPECT_EQ(controller.count(kStartup), 1u);
}

TEST_F(OfflineTrack, CanBusStreamSendsEachWaypointInCallOrder) {
  ASSERT_EQ(robot.robotServiceEnterTcp2CanbusMode(), ErrnoSucc);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(robot.robotServiceSetRobotPosData2Canbus({waypoint(0.01 * i)}), ErrnoSucc);
  }
  ASSERT_EQ(robot.robotServiceLeaveTcp2CanbusMode(), ErrnoSucc);

  auto sent = movesOf(kCanData);
  ASSERT_EQ(sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sent[i].roadpointvector_size(), 1);
    EXPECT_DOUBLE_EQ(sent[i].roadpointvector(0).jointpos(0), 0.01 * i);
    expectZeroProfile(sent[i].move_profile());
  }
  // Order on the wire: enter, three waypoints, leave.
  std::vector<int> order;
  // Only frames of the three CAN-bus types are kept, so the order across the different types can
  // be compared as one sequence.
  for (const auto& f : controller.peer().frames()) {
    if (f.commandType >= kEnterCan && f.commandType <= kCanData)
      order.push_back(f.commandType);
  }
  EXPECT_EQ(order, (std::vector<int>{kEnterCan, kCanData, kCanData, kCanData, kLeaveCan}));
}

// The tool kind goes on the wire as type 2 and the robot kind as type 1; the subtype is passed
// through unchanged. The stored record holds the last start that was accepted, so it shows the
// second start, and the refused nullptr call does not overwrite it.
TEST_F(OfflineTrack, ExcitationStartSendsAndStoresTheRequest) {
  ASSERT_EQ(
      robot.startupOfflineExcitTrajService("tool_excit.traj", Dyn_identify_traj_tool, 2, false),
      ErrnoSucc);
  ASSERT_EQ(
      robot.startupOfflineExcitTrajService("robot_excit.traj", Dyn_identify_traj_robot, 5, false),
      ErrnoSucc);
  // A missing name is refused before anything is stored or sent.
  EXPECT_EQ(robot.startupOfflineExcitTrajService(nullptr, Dyn_identify_traj_tool, 1, false),
            ErrCode_ParamError);

  auto texts = controller.texts(kExcitation);
  ASSERT_EQ(texts.size(), 2u);
  pm::ProtoCommunicationOfflineExcitTraj first, second;
  ASSERT_TRUE(first.ParseFromString(texts[0]));
  ASSERT_TRUE(second.ParseFromString(texts[1]));
  EXPECT_EQ(first.trackfile(), "tool_excit.traj");
  EXPECT_EQ(first.type(), 2);
  EXPECT_EQ(first.subtype(), 2);
  EXPECT_EQ(second.trackfile(), "robot_excit.traj");
  EXPECT_EQ(second.type(), 1);
  EXPECT_EQ(second.subtype(), 5);

  const auto record = RobotMoveService::getOfflineTrackRecognition();
  EXPECT_EQ(record.trackName, "robot_excit.traj");
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.subType, 5);
}

}  // namespace
