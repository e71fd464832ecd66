/*
 * SetUp starts the simulator through SimFixture, resets the move profile, logs in and starts the
 * arm up, then sets every joint's acceleration and speed limit to jointSpeed(). An ASSERT failure
 * returns from SetUp early, so the limits are set only after a successful start-up. TearDown logs
 * out and restores the profile before the simulator stops.
 */
#include "FacadeSimFixture.h"

#include "../facade/FacadeTestSupport.h"

using namespace kavi_robot_namespace;

void FacadeSimFixture::SetUp() {
  SimFixture::SetUp();
  rskavi_test::restoreDefaultProfile(robot);
  ASSERT_EQ(loginAndStart(), ErrnoSucc);
  JointVelcAccParam limits;
  for (double& v : limits.jointPara)
    v = jointSpeed();
  ASSERT_EQ(robot.robotServiceSetGlobalMoveJointMaxAcc(limits), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetGlobalMoveJointMaxVelc(limits), ErrnoSucc);
}

void FacadeSimFixture::TearDown() {
  // The result is ignored, so TearDown goes on even when the login in SetUp failed.
  robot.robotServiceLogout();
  rskavi_test::restoreDefaultProfile(robot);
  SimFixture::TearDown();
}

int FacadeSimFixture::loginAndStart() {
  const int ret = robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456");
  if (ret != ErrnoSucc)
    return ret;
  ToolDynamicsParam tool;
  ServiceInterface::initToolDynamicsParamDataType(tool);
  // startState is set to READY before each start-up call, which is given it.
  startState = ROBOT_SERVICE_READY;
  return robot.rootServiceRobotStartup(tool, 6, true, true, 1000, startState, true);
}
