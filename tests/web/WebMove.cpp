// web_move HOST PORT J1..J6: logs in to the controller through the library,
// starts the arm, makes one blocking joint move to J1..J6 [rad] and prints
// the joints the controller reports afterwards ("joints a b c d e f").
// Exit 0 on success, 1 with the failing step on standard error.
#include <cstdio>
#include <cstdlib>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;

namespace {

int fail(const char* step, int code) {
  std::fprintf(stderr, "web_move: %s failed with %d\n", step, code);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: web_move HOST PORT J1 J2 J3 J4 J5 J6\n");
    return 2;
  }
  double target[6];
  for (int i = 0; i < 6; ++i)
    target[i] = std::atof(argv[3 + i]);

  ServiceInterface robot;
  RobotType type = ROBOT_HERON;
  RobotDhPara dh{};
  int ret = robot.robotServiceLogin(argv[1], std::atoi(argv[2]), "kavi", "123456", type, dh);
  if (ret != ErrnoSucc)
    return fail("login", ret);

  ToolDynamicsParam tool;
  ServiceInterface::initToolDynamicsParamDataType(tool);
  ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
  ret = robot.rootServiceRobotStartup(tool, 6, true, true, 1000, state, true);
  if (ret != ErrnoSucc)
    return fail("start-up", ret);

  JointVelcAccParam acc, velc;
  for (int i = 0; i < 6; ++i) {
    acc.jointPara[i] = 2.0;
    velc.jointPara[i] = 1.5;
  }
  if ((ret = robot.robotServiceSetGlobalMoveJointMaxAcc(acc)) != ErrnoSucc)
    return fail("joint acceleration", ret);
  if ((ret = robot.robotServiceSetGlobalMoveJointMaxVelc(velc)) != ErrnoSucc)
    return fail("joint speed", ret);
  if ((ret = robot.robotServiceJointMove(target, true)) != ErrnoSucc)
    return fail("joint move", ret);

  wayPoint_S now;
  if ((ret = robot.robotServiceGetCurrentWaypointInfo(now)) != ErrnoSucc)
    return fail("current waypoint", ret);
  std::printf("joints");
  for (double q : now.jointpos)
    std::printf(" %.6f", q);
  std::printf("\n");
  robot.robotServiceLogout();
  return 0;
}
