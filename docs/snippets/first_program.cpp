// First program (C++): log in, power the arm up, one joint move, read the pose, log out.
// Usage: first_program HOST PORT
#include <cstdio>
#include <cstdlib>

#include <rskavi/ServiceInterface.h>

using namespace kavi_robot_namespace;

int main(int argc, char** argv) {
  const char* host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = argc > 2 ? std::atoi(argv[2]) : 8899;

  ServiceInterface robot;
  int ret = robot.robotServiceLogin(host, port, "kavi", "123456");
  if (ret != ErrnoSucc) {
    std::printf("login failed: %d %s\n", ret, robot.getErrDescByCode(RobotErrorCode(ret)).c_str());
    return 1;
  }

  // Power on and release the brakes; blocks until the controller reports start-up done.
  ToolDynamicsParam tool;
  ServiceInterface::initToolDynamicsParamDataType(tool);
  ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
  ret = robot.rootServiceRobotStartup(tool, 6 /*collision class*/, true /*read pose*/,
                                      true /*static collision detect*/, 1000 /*max acc*/, state,
                                      true /*block*/);
  if (ret != ErrnoSucc)
    return 1;

  // A blocking joint move: returns when the arm has arrived.
  robot.robotServiceInitGlobalMoveProfile();
  JointVelcAccParam velc, acc;
  for (int i = 0; i < 6; ++i) {
    velc.jointPara[i] = 1.0;  // [rad/s]
    acc.jointPara[i] = 1.0;   // [rad/s^2]
  }
  robot.robotServiceSetGlobalMoveJointMaxVelc(velc);
  robot.robotServiceSetGlobalMoveJointMaxAcc(acc);
  double target[6] = {0.0, -0.2, 1.2, 0.3, 1.5708, 0.0};  // [rad]
  ret = robot.robotServiceJointMove(target, true);
  if (ret != ErrnoSucc)
    return 1;

  wayPoint_S now;
  robot.robotServiceGetCurrentWaypointInfo(now);
  std::printf("flange at x=%.3f y=%.3f z=%.3f m\n", now.cartPos.position.x, now.cartPos.position.y,
              now.cartPos.position.z);

  robot.robotServiceRobotShutdown(true);
  robot.robotServiceLogout();
  return 0;
}
