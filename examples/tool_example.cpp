// tool_example: the tool's description and its IO: tool kinematics (TCP) and
// dynamics written and read back, tool power set to 12 V, one tool digital
// line made an output, switched on and read back.
// Usage: tool_example <host> <port>. Exits 0 when every step succeeded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;

namespace {

int g_failures = 0;

void check(ServiceInterface& robot, const char* what, int ret, bool ok = true) {
  const bool good = ret == ErrnoSucc && ok;
  std::printf("%-4s %-40s %d %s\n", good ? "ok" : "FAIL", what, ret,
              robot.getErrDescByCode(RobotErrorCode(ret)).c_str());
  if (!good)
    ++g_failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <host> <port>\n", argv[0]);
    return 2;
  }
  ServiceInterface robot;
  if (robot.robotServiceLogin(argv[1], std::atoi(argv[2]), "kavi", "123456") != ErrnoSucc) {
    std::fprintf(stderr, "login failed\n");
    return 1;
  }

  // Tool centre point 0.12 m along the flange's z axis, no rotation.
  ToolKinematicsParam tcp;
  ServiceInterface::initToolInEndDescDataType(tcp);
  tcp.toolInEndPosition.z = 0.12;
  check(robot, "set tool kinematics", robot.robotServiceSetToolKinematicsParam(tcp));
  ToolKinematicsParam tcpBack;
  int ret = robot.robotServiceGetToolKinematicsParam(tcpBack);
  check(robot, "tool kinematics read back", ret,
        std::fabs(tcpBack.toolInEndPosition.z - 0.12) < 1e-9);

  // A 1.5 kg payload whose centre of mass is 0.05 m out on z.
  ToolDynamicsParam dyn;
  ServiceInterface::initToolDynamicsParamDataType(dyn);
  dyn.payload = 1.5;
  dyn.positionZ = 0.05;
  check(robot, "set tool dynamics", robot.robotServiceSetToolDynamicsParam(dyn));
  ToolDynamicsParam dynBack;
  ret = robot.robotServiceGetToolDynamicsParam(dynBack);
  check(robot, "tool dynamics read back", ret, std::fabs(dynBack.payload - 1.5) < 1e-9);

  check(robot, "tool power 12 V", robot.robotServiceSetToolPowerVoltageType(OUT_12V));
  ToolPowerType power = OUT_0V;
  ret = robot.robotServiceGetToolPowerVoltageType(power);
  check(robot, "tool power type read back", ret, power == OUT_12V);

  check(robot, "tool line 0 as output",
        robot.robotServiceSetToolDigitalIOType(TOOL_DIGITAL_IO_0, IO_OUT));
  check(robot, "tool line 0 on",
        robot.robotServiceSetToolDOStatus(TOOL_DIGITAL_IO_0, IO_STATUS_VALID));
  double value = 0.0;
  ret = robot.robotServiceGetToolIoStatus("T_DI/O_00", value);
  check(robot, "tool line 0 reads 1", ret, value == 1.0);

  robot.robotServiceLogout();
  return g_failures == 0 ? 0 : 1;
}
