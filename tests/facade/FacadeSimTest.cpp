// The facade against the embedded simulator: a session through every group
// (lifecycle, profile and moves, status, kinematics), an arrival that
// overtakes the move's response, and a connection closed in mid-move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "FacadeTestSupport.h"
#include "FacadeSimFixture.h"
#include "WaitUntil.h"

using namespace kavi_robot_namespace;

namespace {

constexpr int kRobotMove = 22;

class FacadeSim : public FacadeSimFixture {
 protected:
  void SetUp() override {
    FacadeSimFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(startState, ROBOT_SERVICE_WORKING);
  }
};

TEST_F(FacadeSim, SessionThroughEveryGroup) {
  double a[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};
  double b[6] = {0.3, -0.2, 1.6, 0.3, 1.5, 0.2};
  ASSERT_EQ(robot.robotServiceJointMove(a, true), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceJointMove(b, true), ErrnoSucc);

  wayPoint_S here;
  ASSERT_EQ(robot.robotServiceGetCurrentWaypointInfo(here), ErrnoSucc);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(here.jointpos[i], b[i], 1e-3) << i;

  // A short line from the current pose, its target by inverse kinematics.
  Pos goal = here.cartPos.position;
  goal.z += 0.03;
  wayPoint_S target;
  ASSERT_EQ(robot.robotServiceRobotIk(here.jointpos, goal, here.orientation, target), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetGlobalMoveEndMaxLineVelc(0.5), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetGlobalMoveEndMaxLineAcc(1.0), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceLineMove(target, true), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceGetCurrentWaypointInfo(here), ErrnoSucc);
  EXPECT_NEAR(here.cartPos.position.z, goal.z, 1e-3);

  robot.robotServiceClearGlobalWayPointVector();
  ASSERT_EQ(robot.robotServiceAddGlobalWayPoint(a), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceAddGlobalWayPoint(b), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceAddGlobalWayPoint(a), ErrnoSucc);
  EXPECT_EQ(robot.robotServiceTrackMove(JIONT_CUBICSPLINE, true), ErrnoSucc);

  JointStatus status[6];
  EXPECT_EQ(robot.robotServiceGetRobotJointStatus(status, 6), ErrnoSucc);
  RobotDiagnosis diagnosis;
  EXPECT_EQ(robot.robotServiceGetRobotDiagnosisInfo(diagnosis), ErrnoSucc);
  EXPECT_FALSE(diagnosis.brakeStuats) << "started up: the brakes are released (true = engaged)";
  ToolDynamicsParam tool{0.01, 0.02, 0.03, 1.5, {1, 2, 3, 4, 5, 6}};
  ASSERT_EQ(robot.robotServiceSetToolDynamicsParam(tool), ErrnoSucc);
  ToolDynamicsParam back;
  ASSERT_EQ(robot.robotServiceGetToolDynamicsParam(back), ErrnoSucc);
  EXPECT_DOUBLE_EQ(back.payload, static_cast<double>(1.5f));
  EXPECT_DOUBLE_EQ(back.positionX, static_cast<double>(0.01f));
  EXPECT_EQ(back.toolInertia.xx, 0.0);

  EXPECT_EQ(robot.robotServiceRobotShutdown(true), ErrnoSucc);
}

TEST_F(FacadeSim, ArrivalBeforeResponseReturnsAtOnce) {
  kavisim::CommandFault fault;
  fault.eventBeforeResponse = true;
  faults().set(kRobotMove, fault);
  double a[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};
  // Already there: the simulator reports arrival at once, before the response.
  ASSERT_EQ(robot.robotServiceJointMove(a, true), ErrnoSucc);
  EXPECT_EQ(robot.robotServiceJointMove(a, true), ErrnoSucc);
  faults().clear(kRobotMove);
}

TEST_F(FacadeSim, RefusedMoveReturnsTheControllerCodeWithoutWaiting) {
  kavisim::CommandFault fault;
  fault.errorCode = 2;
  faults().set(kRobotMove, fault);
  double a[6] = {0.3, -0.2, 1.6, 0.3, 1.5, 0.2};
  EXPECT_EQ(robot.robotServiceJointMove(a, true), ErrCode_ResponseReturnError);
  faults().clear(kRobotMove);
}

TEST_F(FacadeSim, ConnectionClosedMidMoveEndsTheBlockingMove) {
  double a[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};
  ASSERT_EQ(robot.robotServiceJointMove(a, true), ErrnoSucc);
  faults().armCloseMidMove(true);
  double far[6] = {1.5, -0.2, 1.2, 0.3, 1.0, 1.0};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(robot.robotServiceJointMove(far, true), ErrCode_MotionInterruptedByEvent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  bool connected = true;
  robot.robotServiceGetConnectStatus(connected);
  EXPECT_FALSE(connected);
}

// Slow joints, so that a pause ramp lasts long enough to be overtaken.
class FacadeSimSlowJoints : public FacadeSim {
 protected:
  double jointSpeed() const override { return 1.0; }

  double peakJointSpeed() {
    const kavisim::ArmSnapshot s = arm().snapshot();
    double peak = 0;
    for (double v : s.velocity)
      peak = std::max(peak, std::fabs(v));
    return peak;
  }
};

// A pause whose done event never comes (a continue from a second connection
// overtook its ramp) must not hold back a fast stop: the fast stop goes out at
// once, the arm stops, and its stop-done event ends the pause's wait too.
TEST_F(FacadeSimSlowJoints, FastStopIsNotHeldBackByAPauseWhoseDoneEventNeverComes) {
  using namespace std::chrono_literals;
  ServiceInterface other;
  ASSERT_EQ(other.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"), ErrnoSucc);
  double a[6] = {-1.4, -0.26, 1.74, 0.44, 1.57, 0.0};
  ASSERT_EQ(robot.robotServiceJointMove(a, true), ErrnoSucc);
  double far[6] = {1.4, -0.26, 1.74, 0.44, 1.57, 0.0};
  ASSERT_EQ(robot.robotServiceJointMove(far, false), ErrnoSucc);
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return peakJointSpeed() > 0.95; }, 5000ms));

  auto pause = std::async(std::launch::async,
                          [&] { return robot.rootServiceRobotMoveControl(RobotMovePause); });
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return peakJointSpeed() < 0.8; }, 3000ms));
  ASSERT_EQ(other.rootServiceRobotMoveControl(RobotMoveContinue), ErrnoSucc);
  // The arm runs again and the pause's done event is gone for good.
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return peakJointSpeed() > 0.9; }, 3000ms));
  EXPECT_NE(pause.wait_for(100ms), std::future_status::ready);

  const auto start = std::chrono::steady_clock::now();
  auto stop = std::async(std::launch::async, [&] { return robot.robotMoveFastStop(); });
  const bool stopped = stop.wait_for(500ms) == std::future_status::ready;
  const auto took = std::chrono::steady_clock::now() - start;
  if (!stopped) {
    // Old behaviour: the stop queues behind the pause. Logout ends both.
    robot.robotServiceLogout();
    FAIL() << "fast stop still waiting after 0.5 s";
  }
  EXPECT_EQ(stop.get(), ErrnoSucc);
  EXPECT_FALSE(arm().snapshot().moving);
  ASSERT_EQ(pause.wait_for(1000ms), std::future_status::ready);
  EXPECT_EQ(pause.get(), ErrnoSucc);
  RecordProperty(
      "fast_stop_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  other.robotServiceLogout();
}

}  // namespace
