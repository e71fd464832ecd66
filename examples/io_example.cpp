// io_example: lists the interface board's IO catalogue with the current
// values, then toggles one user output and reads it back after each switch.
// Usage: io_example <host> <port> [output name, default U_DO_00].
// Exits 0 when every call succeeded and the output followed each write.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;

namespace {

const char* typeName(RobotIoType type) {
  switch (type) {
    case RobotBoardControllerDI:
      return "controller DI";
    case RobotBoardControllerDO:
      return "controller DO";
    case RobotBoardControllerAI:
      return "controller AI";
    case RobotBoardControllerAO:
      return "controller AO";
    case RobotBoardUserDI:
      return "user DI";
    case RobotBoardUserDO:
      return "user DO";
    case RobotBoardUserAI:
      return "user AI";
    case RobotBoardUserAO:
      return "user AO";
    default:
      return "tool";
  }
}

int fail(ServiceInterface& robot, const char* what, int ret) {
  std::fprintf(stderr, "io_example: %s failed: %d %s\n", what, ret,
               robot.getErrDescByCode(static_cast<RobotErrorCode>(ret)).c_str());
  robot.robotServiceLogout();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: io_example <host> <port> [output name]\n");
    return 2;
  }
  const char* host = argv[1];
  const int port = std::atoi(argv[2]);
  const std::string output = argc > 3 ? argv[3] : "U_DO_00";

  ServiceInterface robot;
  int ret = robot.robotServiceLogin(host, port, "kavi", "123456");
  if (ret != ErrnoSucc)
    return fail(robot, "login", ret);

  // The whole board with current values: one read per IO kind.
  const std::vector<RobotIoType> board = {RobotBoardControllerDI, RobotBoardControllerDO,
                                          RobotBoardControllerAI, RobotBoardControllerAO,
                                          RobotBoardUserDI,       RobotBoardUserDO,
                                          RobotBoardUserAI,       RobotBoardUserAO};
  std::vector<RobotIoDesc> status;
  ret = robot.robotServiceGetBoardIOStatus(board, status);
  if (ret != ErrnoSucc)
    return fail(robot, "board status", ret);
  std::printf("%-14s %-8s %5s %8s\n", "type", "name", "addr", "value");
  for (const RobotIoDesc& io : status) {
    std::printf("%-14s %-8s %5d %8.3g\n", typeName(io.ioType), io.ioName, io.ioAddr, io.ioValue);
  }
  std::printf("%zu IO on the board\n", status.size());

  // Toggle the output twice: on, off (or the other way round).
  double value = 0;
  ret = robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, output, value);
  if (ret != ErrnoSucc)
    return fail(robot, "read output", ret);
  for (int i = 0; i < 2; ++i) {
    const double wanted = value > 0.5 ? 0.0 : 1.0;
    ret = robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, output, wanted);
    std::printf("\n");  // the library traces the write without a line end
    if (ret != ErrnoSucc)
      return fail(robot, "write output", ret);
    ret = robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, output, value);
    if (ret != ErrnoSucc)
      return fail(robot, "read output back", ret);
    std::printf("%s set to %.0f, reads %.0f\n", output.c_str(), wanted, value);
    if (value != wanted) {
      std::fprintf(stderr, "io_example: %s did not follow the write\n", output.c_str());
      robot.robotServiceLogout();
      return 1;
    }
  }
  robot.robotServiceLogout();
  return 0;
}
