// Calls every kind of library code that writes to standard output (debug
// trace text, the facade's described lines, one without a line end, the
// safety-configuration dump, a path routine's diagnostic) between two lines
// of its own. Run by LibraryStdoutTest with and without RSKAVI_STDOUT=off.
#include <cstdio>
#include <string>
#include <vector>

#include "RobotTraceLog.h"
#include "ServiceInterface.h"
#include "dax_alg_bspline_interp.h"

using namespace kavi_robot_namespace;

int main() {
  std::printf("probe: start\n");
  std::fflush(stdout);
  kavi_robot_logtrace::W_DEBUG("probe debug line");
  {
    ServiceInterface robot;
    robot.rootServiceRobotMoveControl(RobotMoveStop);
    robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_00"), 1.0);
    RobotSafetyConfig a{}, b{};
    robotSafetyConfigIsEqual(a, b);
  }
  gnuBSpline5InterpCartesianLib(std::vector<::wayPoint_S>(), nullptr, nullptr, nullptr, nullptr, 0,
                                1, nullptr, nullptr, 0, 0, 0, 0);
  std::printf("probe: end\n");
  return 0;
}
