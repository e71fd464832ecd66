// The simulator on the wall clock, as the kavi-sim program runs it: one test
// per behaviour that real time drives (motion timing, push rate). The same
// behaviours are covered in detail on the manual clock; these are labelled
// "slow" and measure real time, so they give a loaded machine some room only
// where the assertions always did.
#include <gtest/gtest.h>

#include "CommunicationMateType.h"
#include "SimFixture.h"
#include "SimMessages.h"
#include "SimTestClient.h"
#include "WaitUntil.h"
#include "robotcommon.pb.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;

namespace {

class SimRealTimeTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override {
    c.armReady = true;
    c.pushHz = 100;
  }
};

TEST_F(SimRealTimeTest, JointMoveArrivesOnTheTrapezoidalProfile) {
  SimTestClient client(port());
  // 0.6 rad at 1 rad/s, 4 rad/s^2: cruise reached, T = d/v + v/a.
  const double expected = 0.6 / 1.0 + 1.0 / 4.0;
  kavisim::ArmSnapshot s = arm().snapshot();
  double goal[6];
  for (int j = 0; j < 6; ++j)
    goal[j] = s.joints[j] + (j == 0 ? 0.6 : 0.0);
  size_t from = client.count();
  int i = client.request(CommunicationType_RobotMove, simtest::jointMove(goal, 1.0, 4.0));
  ASSERT_GE(i, 0);
  ASSERT_EQ(client.commonCode(i), 0);
  int e = client.waitEvent(22, std::chrono::milliseconds(static_cast<int>(expected * 2000 + 500)),
                           from);
  ASSERT_GE(e, 0) << "no arrival";
  double took = std::chrono::duration<double>(client.frame(e).at - client.frame(i).at).count();
  EXPECT_NEAR(took, expected, 0.1 * expected);
  s = arm().snapshot();
  for (int j = 0; j < 6; ++j)
    EXPECT_NEAR(s.joints[j], goal[j], 1e-9) << "joint " << j;
  EXPECT_FALSE(s.moving);
}

TEST_F(SimRealTimeTest, PushRateFollowsTheConfiguration) {
  SimTestClient client(port());
  ASSERT_GE(client.request(CommunicationType_EnableRealTimeJointAnglePush, ""), 0);
  // Measured from the first push to the 101st: 100 periods.
  size_t from = client.count();
  int first = client.waitFor(
      [](const ReceivedFrame& f) { return f.type == CommunicationType_RealTimeRobotJointAngle; },
      1000ms, from);
  ASSERT_GE(first, 0) << "no push";
  ASSERT_TRUE(rskavi_test::waitUntil(
      [&] {
        return client.countType(CommunicationType_RealTimeRobotJointAngle,
                                static_cast<size_t>(first)) >= 101;
      },
      5000ms))
      << "pushes stopped";
  int last = first;
  for (int n = 0; n < 100; ++n)
    last = client.waitFor(
        [](const ReceivedFrame& f) { return f.type == CommunicationType_RealTimeRobotJointAngle; },
        0ms, static_cast<size_t>(last) + 1);
  ASSERT_GE(last, 0);
  double seconds =
      std::chrono::duration<double>(client.frame(last).at - client.frame(first).at).count();
  EXPECT_NEAR(100 / seconds, 100.0, 10.0);
}

}  // namespace
