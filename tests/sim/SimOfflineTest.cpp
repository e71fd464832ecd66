// Offline-track playback, CAN-bus streaming and excitation runs of the
// simulated controller, frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "SimFixture.h"
#include "SimKinematics.h"
#include "SimMessages.h"
#include "SimTestClient.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

// Short names for the request types and the events these tests send and await.
constexpr int kMove = CommunicationType_RobotMove;
constexpr int kAppend = CommunicationType_OfflineTrackWaypointAppend;
constexpr int kClear = CommunicationType_OfflineTrackWaypointClear;
constexpr int kStartup = CommunicationType_OfflineTrackMoveStartup;
constexpr int kStop = CommunicationType_OfflineTrackMoveStop;
constexpr int kEnterCan = CommunicationType_EnterTcp2CanbusMode;
constexpr int kLeaveCan = CommunicationType_LeaveTcp2CanbusMode;
constexpr int kCanData = CommunicationType_SetRobotPosData2Canbus;
constexpr int kExcitation = CommunicationType_StartupOfflineExcitTraj;
constexpr int kResults = CommunicationType_GetDynIdentifyResults;
constexpr int kArrival = kavi_robot_namespace::RobotEvent_atTrackTargetPos;
constexpr int kTrackInterrupted = kavi_robot_namespace::RobotEvent_trackPlayInterrupte;

class SimOfflineTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }

  // `home` is taken after the base SetUp, once the arm is up, and every track is built relative to
  // it.
  void SetUp() override {
    SimFixture::SetUp();
    home = arm().snapshot();
  }

  // Waypoint k of a track: joint 1 turns 2 mrad per waypoint from home.
  void trackJoints(int k, double q[6]) const {
    // Waypoint k differs from home only in joint 1, by 0.002 * k rad; k = 100 gives +0.2 rad.
    for (int j = 0; j < 6; ++j)
      q[j] = home.joints[j];
    q[0] += 0.002 * k;
  }

  // Each waypoint carries its joints and the matching forward-kinematics pose; the profile is
  // built with mode 0 and zero limits.
  pbc::RobotMove batch(int first, int count) const {
    pbc::RobotMove m;
    *m.mutable_move_profile() = simtest::profile(0, 0, 0);
    for (int k = first; k < first + count; ++k) {
      double q[6];
      trackJoints(k, q);
      kavisim::SimPose p = kavisim::SimKinematics::fk(q);
      *m.add_roadpointvector() = simtest::waypoint(q, p.p, p.q);
    }
    return m;
  }

  // Uses EXPECT rather than ASSERT so a missing answer fails the check but lets the test go on; -1
  // then stands for no answer.
  int code(SimTestClient& client, int type, const std::string& text = std::string()) {
    int i = client.request(type, text);
    EXPECT_GE(i, 0) << "no answer to " << type;
    return i < 0 ? -1 : client.commonCode(i);
  }

  kavisim::ArmSnapshot home;
};

TEST_F(SimOfflineTest, PlaybackVisitsEveryWaypointAtTenMillisecondsEach) {
  SimTestClient client(port());
  // 101 waypoints in two batches: the track is their concatenation.
  ASSERT_EQ(code(client, kAppend, batch(0, 60).SerializeAsString()), 0);
  ASSERT_EQ(code(client, kAppend, batch(60, 41).SerializeAsString()), 0);
  ASSERT_EQ(arm().snapshot().joints[0], home.joints[0]) << "appending must not move the arm";

  size_t from = client.count();
  int r = client.request(kStartup, "");
  ASSERT_GE(r, 0);
  ASSERT_EQ(client.commonCode(r), 0);
  // The arrival of the startup answer serves as the start time of playback.
  const auto started = client.frame(r).at;

  // Mid-way the arm is on the track, between its first and last waypoints.
  std::this_thread::sleep_for(400ms);
  kavisim::ArmSnapshot mid = arm().snapshot();
  EXPECT_TRUE(mid.moving);
  EXPECT_GT(mid.joints[0], home.joints[0] + 0.02);
  EXPECT_LT(mid.joints[0], home.joints[0] + 0.19);
  for (int j = 1; j < 6; ++j)
    EXPECT_NEAR(mid.joints[j], home.joints[j], 1e-12) << j;

  int e = client.waitEvent(kArrival, 5000ms, from);
  ASSERT_GE(e, 0) << "no arrival";
  // Measured between the time stamps of two received frames, not against the local clock.
  const double took = std::chrono::duration<double>(client.frame(e).at - started).count();
  // 100 intervals of 10 ms. Early arrival stays tight; a loaded machine may
  // stall the simulator's step, so late arrival gets room.
  EXPECT_GT(took, 0.95);
  EXPECT_LT(took, 1.25);
  double last[6];
  trackJoints(100, last);
  kavisim::ArmSnapshot end = arm().snapshot();
  for (int j = 0; j < 6; ++j)
    EXPECT_NEAR(end.joints[j], last[j], 1e-12) << j;
  EXPECT_FALSE(end.moving);

  // Cleared, there is nothing to play.
  ASSERT_EQ(code(client, kClear), 0);
  // With the track cleared, startup must be refused.
  EXPECT_NE(code(client, kStartup), 0);
}

TEST_F(SimOfflineTest, StopInterruptsPlaybackWithoutArrival) {
  SimTestClient client(port());
  // 301 waypoints make 300 intervals of 10 ms, which is 3 s.
  ASSERT_EQ(code(client, kAppend, batch(0, 301).SerializeAsString()), 0);  // 3 s
  size_t from = client.count();
  ASSERT_EQ(code(client, kStartup), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(code(client, kStop), 0);
  ASSERT_GE(client.waitEvent(kTrackInterrupted, 1000ms, from), 0);
  // Polls for up to 200 × 10 ms = 2 s for the arm to come to rest.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200 && arm().snapshot().moving; ++i)
      std::this_thread::sleep_for(10ms);
    return !arm().snapshot().moving;
  }()) << "the arm did not come to rest";
  // Stopped after about 0.3 s, joint 1 must be far short of halfway along its +0.6 rad track.
  EXPECT_LT(arm().snapshot().joints[0], home.joints[0] + 0.3);
  EXPECT_EQ(client.waitEvent(kArrival, 200ms, from), -1);
}

TEST_F(SimOfflineTest, CanBusModeAppliesStreamedJointsAndRefusesMoves) {
  SimTestClient client(port());
  pbc::RobotMove one = batch(5, 1);
  // Streaming before entering the mode must be refused.
  EXPECT_NE(code(client, kCanData, one.SerializeAsString()), 0) << "streaming outside the mode";

  ASSERT_EQ(code(client, kEnterCan), 0);
  for (int k = 1; k <= 3; ++k) {
    // Each streamed waypoint must already be applied when its answer arrives; the joints are
    // checked immediately, without waiting.
    ASSERT_EQ(code(client, kCanData, batch(k, 1).SerializeAsString()), 0);
    double q[6];
    trackJoints(k, q);
    kavisim::ArmSnapshot s = arm().snapshot();
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(s.joints[j], q[j], 1e-12) << "k " << k << " joint " << j;
  }
  double goal[6];
  trackJoints(50, goal);
  // While in the mode, moves and playback are refused, but appending a track is still accepted.
  EXPECT_NE(code(client, kMove, simtest::jointMove(goal, 1, 4).SerializeAsString()), 0)
      << "a move while the joints follow the CAN bus";
  ASSERT_EQ(code(client, kAppend, batch(0, 10).SerializeAsString()), 0);
  EXPECT_NE(code(client, kStartup), 0) << "playback while the joints follow the CAN bus";

  ASSERT_EQ(code(client, kLeaveCan), 0);
  // After leaving the mode, streaming is refused again and an ordinary move runs to arrival.
  EXPECT_NE(code(client, kCanData, one.SerializeAsString()), 0);
  size_t from = client.count();
  EXPECT_EQ(code(client, kMove, simtest::jointMove(goal, 1, 4).SerializeAsString()), 0);
  EXPECT_GE(client.waitEvent(kArrival, 3000ms, from), 0);
}

TEST_F(SimOfflineTest, ExcitationMovesTheArmThenOffersResults) {
  SimTestClient client(port());
  // Before any run, the results request answers with a nonzero error code in its first errorinfo.
  int before = client.request(kResults, "");
  ASSERT_GE(before, 0);
  pbm::ProtoCommunicationDynIdentifyResults none;
  ASSERT_TRUE(none.ParseFromString(client.frame(before).text));
  ASSERT_GT(none.errorinfo_size(), 0);
  EXPECT_NE(none.errorinfo(0).errorcode(), 0) << "results before any run";

  pbm::ProtoCommunicationOfflineExcitTraj req;
  // The request names a trajectory file, and the simulator must store that name in its state.
  req.set_trackfile("tool_excit.traj");
  req.set_type(2);
  req.set_subtype(2);
  size_t from = client.count();
  ASSERT_EQ(code(client, kExcitation, req.SerializeAsString()), 0);
  // The arm swings while the run lasts (about 1 s) and comes back.
  double swing = 0;
  // Samples the largest joint deviation from home every 20 ms for up to 0.8 s, or until the arm
  // stops.
  for (int i = 0; i < 40 && arm().snapshot().moving; ++i) {
    kavisim::ArmSnapshot s = arm().snapshot();
    for (int j = 0; j < 6; ++j)
      swing = std::max(swing, std::fabs(s.joints[j] - home.joints[j]));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(swing, 0.01);
  ASSERT_GE(client.waitEvent(kArrival, 3000ms, from), 0);
  // state().read hands the simulator's state data to the lambda and returns its result.
  EXPECT_EQ(state().read([](const kavisim::SimStateData& d) { return d.excitation.trackfile(); }),
            "tool_excit.traj");

  pbm::ProtoCommunicationDynIdentifyResults results;
  // Polls up to 50 × 20 ms = 1 s until the first errorinfo reports code 0.
  ASSERT_TRUE([&] {
    // The results are ready once the run has ended; poll briefly.
    for (int i = 0; i < 50; ++i) {
      int r = client.request(kResults, "");
      if (r >= 0 && results.ParseFromString(client.frame(r).text) && results.errorinfo_size() > 0 &&
          results.errorinfo(0).errorcode() == 0)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }());
  EXPECT_GT(results.param_size(), 0);
}

}  // namespace
