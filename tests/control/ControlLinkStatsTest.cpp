// The link figures against what a scripted controller actually did: answers
// delayed by a known time, an answer dropped (and sent late), a duplicate,
// stray bytes ahead of a frame, pushes with a gap, a controller error event.
#include <thread>

#include "ControlTestSupport.h"

namespace {

using namespace ctl_test;
using namespace kavi_robot_namespace;

class ControlLinkStats : public LoggedInControl {
 protected:
  RobotLinkStats stats() const {
    RobotLinkStats s;
    svc.getLinkStats(s);
    return s;
  }
};

TEST_F(ControlLinkStats, RoundTripsMatchTheControllersDelay) {
  const RobotLinkStats before = stats();
  EXPECT_EQ(RobotLink_Connected, before.state);
  EXPECT_EQ(1u, before.connectionGeneration);
  // Login and the joint-6 query.
  EXPECT_EQ(2u, before.requestsAnswered);

  peer.answer(CommunicationType_CollisionRecover, commonResponse(0), 40ms);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(ErrnoSucc, svc.collisionRecover());
  const RobotLinkStats s = stats();
  EXPECT_EQ(before.requestsSent + 5, s.requestsSent);
  EXPECT_EQ(before.requestsAnswered + 5, s.requestsAnswered);
  EXPECT_EQ(0u, s.requestsTimedOut);
  EXPECT_EQ(7u, s.roundTripSinceConnect.count);
  EXPECT_EQ(7u, s.roundTripLastMinute.count);
  // Five of seven took 40 ms and a little: the median and the top are there.
  for (const RobotLinkRoundTrip& rt : {s.roundTripSinceConnect, s.roundTripLastMinute}) {
    EXPECT_GE(rt.p50Ms, 40.0 * 0.94);
    EXPECT_LT(rt.p50Ms, 120.0);
    EXPECT_GE(rt.p99Ms, rt.p50Ms);
    EXPECT_GE(rt.maxMs, rt.p99Ms);
    EXPECT_LT(rt.maxMs, 800.0);
  }
  EXPECT_GE(s.uptimeS, 0.0);
  EXPECT_GE(s.msSinceLastByte, 0.0);
  EXPECT_LT(s.msSinceLastByte, 1000.0);
}

TEST_F(ControlLinkStats, DroppedAnswerCountsATimeOutThenALateFrameAndDuplicatesCountApart) {
  peer.silence(CommunicationType_CollisionRecover);
  EXPECT_EQ(ErrCode_RequestTimeout, svc.collisionRecover());
  // The answer comes after all: late.
  ASSERT_TRUE(peer.push(CommunicationType_CollisionRecover, commonResponse(0)));
  ASSERT_TRUE(waitUntil([&] { return stats().framesDroppedLate == 1; }));
  // Answered twice in one write: the second is a duplicate.
  RulePeer::Rule twice;
  twice.text = commonResponse(0);
  twice.glued = {{CommunicationType_RobotControl, commonResponse(0)}};
  peer.setRule(CommunicationType_RobotControl, twice);
  EXPECT_EQ(ErrnoSucc, svc.robotControlService(RobotRelease));
  ASSERT_TRUE(waitUntil([&] { return stats().framesDroppedDuplicate == 1; }));
  const RobotLinkStats s = stats();
  EXPECT_EQ(1u, s.requestsTimedOut);
  EXPECT_EQ(1u, s.framesDroppedLate);
  EXPECT_EQ(s.requestsSent, s.requestsAnswered + s.requestsTimedOut);
}

TEST_F(ControlLinkStats, StrayBytesCountAsOneResyncWithTheirLength) {
  const std::string junk = "0123456789abcdefghijklmnopq";  // 27 bytes, no start marker
  ASSERT_TRUE(peer.peer().sendRaw(
      junk + ScriptedPeer::buildFrame(CommunicationType_Event, eventText(26, 7, "fault"))));
  ASSERT_TRUE(events.waitForType(26));
  const RobotLinkStats s = stats();
  EXPECT_EQ(junk.size(), s.resyncBytesSkipped);
  EXPECT_EQ(1u, s.resyncs);
  // The controller error event is remembered.
  EXPECT_EQ(26, s.lastErrorEventType);
  EXPECT_EQ(7, s.lastErrorEventCode);
  EXPECT_GE(s.lastErrorEventAgeMs, 0.0);
  EXPECT_LT(s.lastErrorEventAgeMs, 3000.0);
  EXPECT_EQ(1u, s.events.frames);
}

TEST_F(ControlLinkStats, PushesCountPerKindAndAPauseOfManyPeriodsIsOneGap) {
  using Clock = std::chrono::steady_clock;
  // 12 joint-status pushes 20 ms apart, 200 ms of silence, 6 more.
  const std::string text = jointStatusText(6);
  auto next = Clock::now();
  for (int i = 0; i < 18; ++i) {
    std::this_thread::sleep_until(next);
    ASSERT_TRUE(peer.push(CommunicationType_RealTimeJointStatus, text));
    next += (i == 11) ? 200ms : 20ms;
  }
  ASSERT_TRUE(peer.push(CommunicationType_RealTimeRobotEndSpeed, generalData({1500}, {})));
  ASSERT_TRUE(waitUntil([&] { return stats().endSpeedPushes.frames == 1; }));
  const RobotLinkStats s = stats();
  EXPECT_EQ(18u, s.jointStatusPushes.frames);
  EXPECT_EQ(1u, s.jointStatusPushes.gaps);
  EXPECT_NEAR(20.0, s.jointStatusPushes.periodMs, 8.0);
  EXPECT_EQ(0u, s.jointAnglePushes.frames);
  EXPECT_EQ(0u, s.endSpeedPushes.gaps);
}

}  // namespace
