/* Calls of the flat interface with an enumeration argument given as a plain
 * int, the way a C program can pass any int where an enum is due. Each takes
 * the context and the raw value and returns the function's result. */
#include "RsapiEnumCalls.h"

#include <string.h>

#include "rsapi.h"

static CoordCalibrate frameWith(int coordType, int method) {
  CoordCalibrate c;
  memset(&c, 0, sizeof c);
  c.coordType = (coordinate_refer)coordType;
  c.methods = (CoordCalibrateMathod)method;
  c.toolDesc.toolInEndOrientation.w = 1.0;
  return c;
}

int enum_move_track(RSHD h, int v) {
  return rs_move_track(h, (move_track)v, false);
}

int enum_teach_move_start(RSHD h, int v) {
  return rs_teach_move_start(h, (teach_mode)v, true);
}

int enum_startup_excit_traj_track(RSHD h, int v) {
  return rs_startup_excit_traj_track(h, "excit.txt", (char)v, 0);
}

int enum_robot_control(RSHD h, int v) {
  return rs_robot_control(h, (RobotControlCommand)v);
}

int enum_set_work_mode(RSHD h, int v) {
  return rs_set_work_mode(h, (RobotWorkMode)v);
}

int enum_get_board_io_config_array(RSHD h, int v) {
  RobotIoDesc desc[1];
  int count = 0;
  return rs_get_board_io_config_array(h, (RobotIoType)v, desc, 1, &count);
}

int enum_set_board_io_status_by_name(RSHD h, int v) {
  return rs_set_board_io_status_by_name(h, (RobotIoType)v, "U_DO_00", 1.0);
}

int enum_set_board_io_status_by_addr(RSHD h, int v) {
  return rs_set_board_io_status_by_addr(h, (RobotIoType)v, 0, 1.0);
}

int enum_get_board_io_status_by_name(RSHD h, int v) {
  double value = 0.0;
  return rs_get_board_io_status_by_name(h, (RobotIoType)v, "U_DI_00", &value);
}

int enum_get_board_io_status_by_addr(RSHD h, int v) {
  double value = 0.0;
  return rs_get_board_io_status_by_addr(h, (RobotIoType)v, 0, &value);
}

int enum_set_tool_power_type(RSHD h, int v) {
  return rs_set_tool_power_type(h, (ToolPowerType)v);
}

int enum_set_tool_io_type_addr(RSHD h, int v) {
  return rs_set_tool_io_type(h, (ToolDigitalIOAddr)v, IO_IN);
}

int enum_set_tool_io_type_type(RSHD h, int v) {
  return rs_set_tool_io_type(h, TOOL_DIGITAL_IO_0, (ToolIOType)v);
}

int enum_set_tool_do_status(RSHD h, int v) {
  return rs_set_tool_do_status(h, "T_DI/O_00", (IO_STATUS)v);
}

/* The calls that take a user frame, with the frame type or the calibration
 * method out of range (the other field valid). */
static int frameCall(RSHD h, int which, CoordCalibrate c) {
  MoveRelative relative;
  Move_Rotate_Axis axis;
  ToolInEndDesc tool;
  Pos pos = {0.1, 0.2, 0.3};
  Ori ori = {1, 0, 0, 0};
  double three[3], nine[9], three2[3];
  memset(&relative, 0, sizeof relative);
  relative.relativeOri.w = 1.0;
  memset(&axis, 0, sizeof axis);
  axis.rotateAxis[2] = 1.0;
  memset(&tool, 0, sizeof tool);
  tool.toolInEndOrientation.w = 1.0;
  switch (which) {
    case 0:
      return rs_check_user_coord(h, &c);
    case 1:
      return rs_user_coord_calibrate(h, &c, three, nine, three2);
    case 2:
      return rs_set_user_coord(h, &c);
    case 3:
      return rs_set_teach_coord(h, &c);
    case 4:
      return rs_set_relative_offset_on_user(h, &relative, &c);
    case 5:
      return rs_move_rotate(h, &c, &axis, 0.1, false);
    case 6:
      return rs_base_to_user(h, &pos, &ori, &c, &tool, &pos, &ori);
    default:
      return rs_user_to_base(h, &pos, &ori, &c, &tool, &pos, &ori);
  }
}

int enum_frame_type(RSHD h, int which, int v) {
  return frameCall(h, which, frameWith(v, 0));
}

int enum_frame_method(RSHD h, int which, int v) {
  return frameCall(h, which, frameWith(WorldCoordinate, v));
}
