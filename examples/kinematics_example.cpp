// kinematics_example: the local kinematics after a login (the login installs
// the arm's DH lengths): forward kinematics of a joint pose, inverse kinematics
// back to the same joints, roll-pitch-yaw and quaternion conversions, and the
// tool-end pose of a 0.1 m tool in the base frame.
// Usage: kinematics_example <host> <port>. Exits 0 when every result checks out.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;

namespace {

int g_failures = 0;

void check(const char* what, bool ok) {
  std::printf("%-4s %s\n", ok ? "ok" : "FAIL", what);
  if (!ok)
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

  const double joints[6] = {0.3, -0.4, 1.1, 0.2, 1.2, -0.5};  // [rad]
  wayPoint_S fk;
  check("forward kinematics", robot.robotServiceRobotFk(joints, 6, fk) == ErrnoSucc);
  std::printf("     flange (%.4f %.4f %.4f) m, q = (%.4f %.4f %.4f %.4f)\n", fk.cartPos.position.x,
              fk.cartPos.position.y, fk.cartPos.position.z, fk.orientation.w, fk.orientation.x,
              fk.orientation.y, fk.orientation.z);

  // Inverse kinematics with a nearby reference picks the same solution.
  double reference[6];
  for (int i = 0; i < 6; ++i)
    reference[i] = joints[i] + 0.05;
  wayPoint_S ik;
  const bool ikOk =
      robot.robotServiceRobotIk(reference, fk.cartPos.position, fk.orientation, ik) == ErrnoSucc;
  double worst = 0.0;
  for (int i = 0; ikOk && i < 6; ++i)
    worst = std::fmax(worst, std::fabs(ik.jointpos[i] - joints[i]));
  check("inverse kinematics returns the joints", ikOk && worst < 1e-6);

  Rpy rpy{};
  Ori back{};
  const bool rpyOk = robot.quaternionToRPY(fk.orientation, rpy) == ErrnoSucc &&
                     robot.RPYToQuaternion(rpy, back) == ErrnoSucc;
  const double dot = back.w * fk.orientation.w + back.x * fk.orientation.x +
                     back.y * fk.orientation.y + back.z * fk.orientation.z;
  check("quaternion -> rpy -> quaternion", rpyOk && std::fabs(std::fabs(dot) - 1.0) < 1e-9);
  std::printf("     rpy (%.4f %.4f %.4f) rad\n", rpy.rx, rpy.ry, rpy.rz);

  // A tool 0.1 m along the flange's z axis: its end is 0.1 m from the flange.
  ToolInEndDesc tool;
  ServiceInterface::initToolInEndDescDataType(tool);
  tool.toolInEndPosition.z = 0.1;
  Pos toolPos{};
  Ori toolOri{};
  const bool toolOk = ServiceInterface::baseToBaseAdditionalTool(
                          fk.cartPos.position, fk.orientation, tool, toolPos, toolOri) == ErrnoSucc;
  const double dx = toolPos.x - fk.cartPos.position.x, dy = toolPos.y - fk.cartPos.position.y,
               dz = toolPos.z - fk.cartPos.position.z;
  check("tool end 0.1 m from the flange",
        toolOk && std::fabs(std::sqrt(dx * dx + dy * dy + dz * dz) - 0.1) < 1e-9);

  robot.robotServiceLogout();
  return g_failures == 0 ? 0 : 1;
}
