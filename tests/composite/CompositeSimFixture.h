// A facade logged in to the embedded simulator with the arm ready and parked
// at a pose away from singularities, fast joint and line limits, and helpers
// to read the simulator's own arm (its kinematics, not the library's).
#ifndef RSKAVI_TEST_COMPOSITE_SIM_FIXTURE_H
#define RSKAVI_TEST_COMPOSITE_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "CommunicationMateType.h"
#include "FacadeTestSupport.h"
#include "SimFixture.h"
#include "SimKinematics.h"

namespace rskavi_test {

// Joint angles [rad] of the parking pose (model 0).
constexpr double kParkJoints[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};

class CompositeSim : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }

  void SetUp() override {
    SimFixture::SetUp();
    restoreDefaultProfile(robot);
    ASSERT_EQ(robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"), 0);
    kavi_robot_namespace::JointVelcAccParam fast;
    for (double& v : fast.jointPara)
      v = 3.0;
    ASSERT_EQ(robot.robotServiceSetGlobalMoveJointMaxAcc(fast), 0);
    ASSERT_EQ(robot.robotServiceSetGlobalMoveJointMaxVelc(fast), 0);
    ASSERT_EQ(robot.robotServiceSetGlobalMoveEndMaxLineVelc(0.5), 0);
    ASSERT_EQ(robot.robotServiceSetGlobalMoveEndMaxLineAcc(2.0), 0);
    double park[6];
    for (int i = 0; i < 6; ++i)
      park[i] = kParkJoints[i];
    ASSERT_EQ(robot.robotServiceJointMove(park, true), 0);
  }
  void TearDown() override {
    robot.robotServiceLogout();
    restoreDefaultProfile(robot);
    SimFixture::TearDown();
  }

  // Flange pose of the simulator's arm as it stands.
  kavisim::SimPose armPose() {
    kavisim::ArmSnapshot s = arm().snapshot();
    return kavisim::SimKinematics::fk(s.joints);
  }
  uint64_t received(CommunicationCommandType type) { return sim().receivedCount(type); }

  ServiceInterface robot;
};

}  // namespace rskavi_test

#endif
