// A controller that hangs without closing the connection (the simulator
// frozen: it neither reads nor writes, the socket stays open and the kernel
// still acknowledges everything) must not keep a blocking move or a
// move-control wait forever: both end with their connection-lost results a
// few seconds after the controller went silent.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "../facade/FacadeTestSupport.h"
#include "WaitUntil.h"
#include "FacadeSimFixture.h"

using namespace kavi_robot_namespace;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class FrozenController : public FacadeSimFixture {
 protected:
  // Slow enough that the move is still under way when the test ends.
  double jointSpeed() const override { return 0.1; }
  void TearDown() override {
    faults().setFrozen(false);
    FacadeSimFixture::TearDown();
  }
};

TEST_F(FrozenController, BlockingMoveAndPauseWaitEndWithConnectionLost) {
  double far[6] = {1.5, -0.2, 1.2, 0.3, 1.0, 1.0};
  auto move = std::async(std::launch::async, [&] {
    const int ret = robot.robotServiceJointMove(far, true);
    return std::make_pair(ret, Clock::now());
  });
  // The pause is answered "wait for the done event"; then the simulator
  // freezes, so that event never comes.
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return arm().busy(); }, 3000ms));
  kavisim::CommandFault freeze;
  freeze.freezeAfter = true;
  freeze.remaining = 1;
  faults().set(CommunicationType_RobotMoveControlType_Pause, freeze);
  const auto frozenAt = Clock::now();
  auto pause = std::async(std::launch::async, [&] {
    const int ret = robot.rootServiceRobotMoveControl(RobotMovePause);
    return std::make_pair(ret, Clock::now());
  });
  ASSERT_TRUE(rskavi_test::waitUntil([&] { return faults().frozen(); }, 3000ms));

  // A plain request meanwhile ends at its own deadline.
  RobotState state;
  const auto requestStart = Clock::now();
  EXPECT_EQ(ErrCode_RequestTimeout, robot.robotServiceGetRobotCurrentState(state));
  EXPECT_LE(Clock::now() - requestStart, 850ms);

  const bool moveEnded = move.wait_for(12s) == std::future_status::ready;
  const bool pauseEnded = pause.wait_for(1s) == std::future_status::ready;
  EXPECT_TRUE(moveEnded);
  EXPECT_TRUE(pauseEnded);
  if (!moveEnded || !pauseEnded)
    robot.robotServiceLogout();  // unblocks them, so the test can end
  const auto moveResult = move.get();
  const auto pauseResult = pause.get();
  if (moveEnded && pauseEnded) {
    EXPECT_EQ(ErrCode_MotionInterruptedByEvent, moveResult.first);
    EXPECT_EQ(ErrCode_SocketDisconnect, pauseResult.first);
    EXPECT_LT(moveResult.second - frozenAt, 9s);
    EXPECT_LT(pauseResult.second - frozenAt, 9s);
  }
  bool connected = true;
  robot.robotServiceGetConnectStatus(connected);
  EXPECT_FALSE(connected);

  // Once the controller answers again, a new connection works.
  faults().setFrozen(false);
  robot.robotServiceLogout();
  ASSERT_EQ(robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"), ErrnoSucc);
  EXPECT_EQ(ErrnoSucc, robot.robotServiceGetRobotCurrentState(state));
}

}  // namespace
