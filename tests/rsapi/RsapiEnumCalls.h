/* Flat calls with an enumeration argument given as a plain int (written in C,
 * where any int may stand for an enum), for the range-check tests. */
#ifndef RSKAVI_TESTS_RSAPI_ENUM_CALLS_H
#define RSKAVI_TESTS_RSAPI_ENUM_CALLS_H

#include "rsapi.h"

#ifdef __cplusplus
extern "C" {
#endif

int enum_move_track(RSHD h, int v);
int enum_teach_move_start(RSHD h, int v);
int enum_startup_excit_traj_track(RSHD h, int v);
int enum_robot_control(RSHD h, int v);
int enum_set_work_mode(RSHD h, int v);
int enum_get_board_io_config_array(RSHD h, int v);
int enum_set_board_io_status_by_name(RSHD h, int v);
int enum_set_board_io_status_by_addr(RSHD h, int v);
int enum_get_board_io_status_by_name(RSHD h, int v);
int enum_get_board_io_status_by_addr(RSHD h, int v);
int enum_set_tool_power_type(RSHD h, int v);
int enum_set_tool_io_type_addr(RSHD h, int v);
int enum_set_tool_io_type_type(RSHD h, int v);
int enum_set_tool_do_status(RSHD h, int v);

/* which: 0 rs_check_user_coord, 1 rs_user_coord_calibrate, 2 rs_set_user_coord,
 * 3 rs_set_teach_coord, 4 rs_set_relative_offset_on_user, 5 rs_move_rotate,
 * 6 rs_base_to_user, 7 rs_user_to_base. */
#define ENUM_FRAME_CALLS 8
/* The frame type out of range (method 0). */
int enum_frame_type(RSHD h, int which, int v);
/* A world frame with the calibration method out of range. */
int enum_frame_method(RSHD h, int which, int v);

#ifdef __cplusplus
}
#endif

#endif
