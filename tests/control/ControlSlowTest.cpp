// Lifecycle waits that end only at their full time-out.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"

using namespace ctl_test;
using namespace kavi_robot_namespace;

namespace {

TEST(ControlSlow, BlockingShutdownWithoutItsEventFailsAfterThirtySeconds) {
  RulePeer peer;
  peer.answerLogin(kDh);
  RobotControlServices svc;
  ASSERT_EQ(ErrnoSucc, loginAt(svc, peer));
  LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(ErrCode_Failed, svc.robotShutdownService(true));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, 30s);
  EXPECT_LT(elapsed, 32s);
  EXPECT_TRUE(log.contains("sdk log: Wait shutDown Done signal timeout."));
  // The connection is still usable afterwards.
  EXPECT_EQ(ErrnoSucc, svc.collisionRecover());
  svc.logoutService();
}

// A done event that never comes ends the move-control wait at its bound with
// a time-out result and a log line; the connection stays usable.
TEST(ControlSlow, MoveControlWithoutItsDoneEventEndsAtItsBound) {
  RulePeer peer;
  peer.answerLogin(kDh);
  peer.answer(CommunicationType_RobotMoveControlType_Pause, moveFuncResult(1));
  RobotControlServices svc;
  ASSERT_EQ(ErrnoSucc, loginAt(svc, peer));
  LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(ErrCode_RequestTimeout,
            svc.robotMoveControlService(CommunicationType_RobotMoveControlType_Pause));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, RobotControlServices::kMoveControlDoneTimeout);
  EXPECT_LT(elapsed, RobotControlServices::kMoveControlDoneTimeout + 2s);
  EXPECT_TRUE(log.contains("sdk log: Wait move control done signal timeout"));
  EXPECT_EQ(ErrnoSucc, svc.collisionRecover());
  svc.logoutService();
}

}  // namespace
