/* The flat interface of librskavi: plain functions over small integer context
 * handles (RSHD), for C programs and foreign-function bindings. Each context
 * owns one connection to a robot controller.
 *
 * Results: 0 on success; 1001 when 32 contexts are live; 1002 for an unknown
 * handle or a missing pointer argument; 1003 for an argument out of range;
 * otherwise the facade's RobotErrorCode (10001..10028) unchanged.
 *
 * Threads: any thread may call any function. Do not destroy a context while
 * another thread is inside a call on it, nor from one of its own callbacks.
 * Callbacks run on the context's receive thread.
 *
 * Usable from C (C11) and C++. Two functions take C++ containers and exist
 * for C++ callers only (rs_get_dynidentify_results, rs_get_board_io_config);
 * rs_get_dynidentify_results_array and rs_get_board_io_config_array give C
 * callers the same results in caller-provided arrays. */
#ifndef RSKAVI_RSAPI_H
#define RSKAVI_RSAPI_H

#include "rsdef.h"
#include "rstype.h"

#ifdef __cplusplus
#include <vector>
#endif

RS_EXTERN_C_BEGIN

/* ---- Contexts, login ---- */

/* Always 0; nothing to prepare. */
RSAPI_EXPORT int rs_initialize(void);
/* Destroys every context (closing their connections); always 0. Handles are
 * not reused: the count continues. */
RSAPI_EXPORT int rs_uninitialize(void);
/* 0 and the new handle in *rshd, or 1001 (32 contexts live; *rshd untouched). */
RSAPI_EXPORT int rs_create_context(RSHD* rshd);
/* 0, or 1002 for an unknown handle. Closes the context's connection. */
RSAPI_EXPORT int rs_destory_context(RSHD rshd);
RSAPI_EXPORT int rs_login(RSHD rshd, const char* addr, int port);
RSAPI_EXPORT int rs_logout(RSHD rshd);
RSAPI_EXPORT int rs_get_login_status(RSHD rshd, bool* status);

/* ---- Link: reconnection, figures, wire recording ---- */

/* Automatic reconnection of the context's link (off by default): after a lost
 * or silent link the library connects again with back-off (first attempt
 * within 100 ms, then doubling up to max_backoff_ms [ms]), logs in again,
 * switches the pushes that were on on again and keeps the callbacks; a motion
 * under way ends with its connection-lost result and is not resumed. The
 * event callback gets RobotEvent_socketDisconnected, then
 * RobotEvent_linkRestored (900). 0; 10002 (nothing changed) when enabling with
 * max_backoff_ms outside 100..3600000. Does not block. */
RSAPI_EXPORT int rs_set_auto_reconnect(RSHD rshd, bool enable, int max_backoff_ms);
/* The link figures into *stats (state, requests, round trips, pushes and
 * gaps, resynchronisation, reconnects). 0, or 1002. Does not block. */
RSAPI_EXPORT int rs_get_link_stats(RSHD rshd, RobotLinkStats* stats);
/* Records every frame of the context's connections to path as pcapng. 0;
 * 1002 for a missing path; 10002 for an empty one; 10001 when the file cannot
 * be created. */
RSAPI_EXPORT int rs_start_wire_recording(RSHD rshd, const char* path);
/* Stops the context's recording; 0 or 1002. */
RSAPI_EXPORT int rs_stop_wire_recording(RSHD rshd);

/* ---- Move profile and waypoint list (process-wide) ---- */

RSAPI_EXPORT int rs_init_global_move_profile(RSHD rshd);
RSAPI_EXPORT int rs_set_global_joint_maxacc(RSHD rshd, const JointVelcAccParam* max_acc);
RSAPI_EXPORT int rs_set_global_joint_maxvelc(RSHD rshd, const JointVelcAccParam* max_velc);
RSAPI_EXPORT int rs_get_global_joint_maxacc(RSHD rshd, JointVelcAccParam* max_acc);
RSAPI_EXPORT int rs_get_global_joint_maxvelc(RSHD rshd, JointVelcAccParam* max_velc);
RSAPI_EXPORT int rs_set_global_end_max_line_acc(RSHD rshd, double max_acc);
RSAPI_EXPORT int rs_set_global_end_max_line_velc(RSHD rshd, double max_velc);
RSAPI_EXPORT int rs_get_global_end_max_line_acc(RSHD rshd, double* max_acc);
RSAPI_EXPORT int rs_get_global_end_max_line_velc(RSHD rshd, double* max_velc);
RSAPI_EXPORT int rs_set_global_end_max_angle_acc(RSHD rshd, double max_acc);
RSAPI_EXPORT int rs_set_global_end_max_angle_velc(RSHD rshd, double max_velc);
RSAPI_EXPORT int rs_get_global_end_max_angle_acc(RSHD rshd, double* max_acc);
RSAPI_EXPORT int rs_get_global_end_max_angle_velc(RSHD rshd, double* max_velc);
RSAPI_EXPORT int rs_remove_all_waypoint(RSHD rshd);
/* joint_radian: six joint angles [rad]. */
RSAPI_EXPORT int rs_add_waypoint(RSHD rshd, double* joint_radian);
/* radius [m] in (0, 0.05], else 1003. */
RSAPI_EXPORT int rs_set_blend_radius(RSHD rshd, double radius);
/* times in 1..1000, else 1003. */
RSAPI_EXPORT int rs_set_circular_loop_times(RSHD rshd, int times);
RSAPI_EXPORT int rs_set_relative_offset_on_base(RSHD rshd, const MoveRelative* relative);
RSAPI_EXPORT int rs_set_relative_offset_on_user(RSHD rshd,
                                                const MoveRelative* relative,
                                                const CoordCalibrate* user_coord);
RSAPI_EXPORT int rs_set_no_arrival_ahead(RSHD rshd);
RSAPI_EXPORT int rs_set_arrival_ahead_distance(RSHD rshd, double distance);
RSAPI_EXPORT int rs_set_arrival_ahead_time(RSHD rshd, double sec);
RSAPI_EXPORT int rs_set_arrival_ahead_blend(RSHD rshd, double radius);
RSAPI_EXPORT int rs_set_teach_coord(RSHD rshd, const CoordCalibrate* teach_coord);

/* ---- Motion ---- */

RSAPI_EXPORT int rs_move_joint(RSHD rshd, double* joint_radian, bool isblock);
RSAPI_EXPORT int rs_move_line(RSHD rshd, double* joint_radian, bool isblock);
RSAPI_EXPORT int rs_move_rotate(RSHD rshd,
                                const CoordCalibrate* user_coord,
                                const Move_Rotate_Axis* rotate_axis,
                                double rotate_angle,
                                bool isblock);
RSAPI_EXPORT int rs_move_track(RSHD rshd, move_track sub_move_mode, bool isblock);
/* Tool-end target in the context's user frame (base frame until rs_set_user_coord). */
RSAPI_EXPORT int rs_move_line_to(RSHD rshd,
                                 const Pos* target,
                                 const ToolInEndDesc* tool,
                                 bool isblock);
RSAPI_EXPORT int rs_move_joint_to(RSHD rshd,
                                  const Pos* target,
                                  const ToolInEndDesc* tool,
                                  bool isblock);
RSAPI_EXPORT int rs_teach_move_start(RSHD rshd, teach_mode mode, bool dir);
RSAPI_EXPORT int rs_teach_move_stop(RSHD rshd);
RSAPI_EXPORT int rs_move_stop(RSHD rshd);
RSAPI_EXPORT int rs_move_pause(RSHD rshd);
RSAPI_EXPORT int rs_move_continue(RSHD rshd);
RSAPI_EXPORT int rs_move_fast_stop(RSHD rshd);
RSAPI_EXPORT int rs_collision_recover(RSHD rshd);

/* ---- Offline tracks, CAN-bus streaming, excitation trajectories ---- */

RSAPI_EXPORT int rs_clear_offline_track(RSHD rshd);
/* waypoint_count in 0..3000, else 1003. */
RSAPI_EXPORT int rs_append_offline_track_waypoint(RSHD rshd,
                                                  const JointParam* waypoints,
                                                  int waypoint_count);
RSAPI_EXPORT int rs_append_offline_track_file(RSHD rshd, const char* filename);
RSAPI_EXPORT int rs_startup_offline_track(RSHD rshd);
RSAPI_EXPORT int rs_stop_offline_track(RSHD rshd);
RSAPI_EXPORT int rs_startup_excit_traj_track(RSHD rshd,
                                             const char* trackfile,
                                             char type,
                                             char subtype);
#ifdef __cplusplus
/* True when the fetch failed (or the handle is unknown), false on success. */
RSAPI_EXPORT bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>& paramVector);
#endif
/* The same for C: up to `capacity` values into params, their number in *count
 * (all of them, even beyond capacity). 0 or the facade's code; 1002 for a
 * null count, or a null params with a positive capacity. */
RSAPI_EXPORT int rs_get_dynidentify_results_array(RSHD rshd, int* params, int capacity, int* count);
RSAPI_EXPORT int rs_enter_tcp2canbus_mode(RSHD rshd);
RSAPI_EXPORT int rs_leave_tcp2canbus_mode(RSHD rshd);
RSAPI_EXPORT int rs_set_waypoint_to_canbus(RSHD rshd, double* joint_radian);
RSAPI_EXPORT int rs_set_waypoints_to_canbus(RSHD rshd,
                                            double (*joint_radian)[6],
                                            int waypint_count);

/* ---- Kinematics and coordinate systems (local computation) ---- */

RSAPI_EXPORT int rs_forward_kin(RSHD rshd, const double* joint_radian, wayPoint_S* waypoint);
RSAPI_EXPORT int rs_inverse_kin(RSHD rshd,
                                double* joint_radian,
                                const Pos* pos,
                                const Ori* ori,
                                wayPoint_S* waypoint);
RSAPI_EXPORT int rs_base_to_user(RSHD rshd,
                                 const Pos* pos_onbase,
                                 const Ori* ori_onbase,
                                 const CoordCalibrate* user_coord,
                                 const ToolInEndDesc* tool_pos,
                                 Pos* pos_onuser,
                                 Ori* ori_onuser);
RSAPI_EXPORT int rs_user_to_base(RSHD rshd,
                                 const Pos* pos_onuser,
                                 const Ori* ori_onuser,
                                 const CoordCalibrate* user_coord,
                                 const ToolInEndDesc* tool_pos,
                                 Pos* pos_onbase,
                                 Ori* ori_onbase);
RSAPI_EXPORT int rs_base_to_base_additional_tool(RSHD rshd,
                                                 const Pos* flange_center_pos_onbase,
                                                 const Ori* flange_center_ori_onbase,
                                                 const ToolInEndDesc* tool,
                                                 Pos* tool_end_pos_onbase,
                                                 Ori* tool_end_ori_onbase);
RSAPI_EXPORT int rs_rpy_to_quaternion(RSHD rshd, const Rpy* rpy, Ori* ori);
RSAPI_EXPORT int rs_quaternion_to_rpy(RSHD rshd, const Ori* ori, Rpy* rpy);
RSAPI_EXPORT int rs_check_user_coord(RSHD rshd, const CoordCalibrate* user_coord);
RSAPI_EXPORT int rs_user_coord_calibrate(RSHD rshd,
                                         const CoordCalibrate* user_coord,
                                         double* bInWPos,
                                         double* bInWOri,
                                         double* wInBPos);
/* Sets the context's user frame for rs_move_line_to / rs_move_joint_to. */
RSAPI_EXPORT int rs_set_user_coord(RSHD rshd, const CoordCalibrate* user_coord);
/* Back to the base frame. */
RSAPI_EXPORT int rs_set_base_coord(RSHD rshd);

/* ---- Tool parameters ---- */

RSAPI_EXPORT int rs_set_tool_end_param(RSHD rshd, const ToolInEndDesc* tool);
RSAPI_EXPORT int rs_set_none_tool_dynamics_param(RSHD rshd);
RSAPI_EXPORT int rs_set_tool_dynamics_param(RSHD rshd, const ToolDynamicsParam* tool);
RSAPI_EXPORT int rs_get_tool_dynamics_param(RSHD rshd, ToolDynamicsParam* tool);
RSAPI_EXPORT int rs_set_none_tool_kinematics_param(RSHD rshd);
RSAPI_EXPORT int rs_set_tool_kinematics_param(RSHD rshd, const ToolKinematicsParam* tool);
RSAPI_EXPORT int rs_get_tool_kinematics_param(RSHD rshd, ToolKinematicsParam* tool);

/* ---- Arm lifecycle, state and status ---- */

/* Blocking: returns once the controller reports the start-up result. */
RSAPI_EXPORT int rs_robot_startup(RSHD rshd,
                                  const ToolDynamicsParam* tool_dynamics,
                                  uint8 colli_class,
                                  bool read_pos,
                                  bool static_colli_detect,
                                  int board_maxacc,
                                  ROBOT_SERVICE_STATE* state);
RSAPI_EXPORT int rs_robot_shutdown(RSHD rshd);
RSAPI_EXPORT int rs_robot_control(RSHD rshd, RobotControlCommand cmd);
RSAPI_EXPORT int rs_get_robot_state(RSHD rshd, RobotState* state);
RSAPI_EXPORT int rs_set_work_mode(RSHD rshd, RobotWorkMode mode);
RSAPI_EXPORT int rs_get_work_mode(RSHD rshd, RobotWorkMode* mode);
RSAPI_EXPORT int rs_get_gravity_component(RSHD rshd, RobotGravityComponent* gravity);
RSAPI_EXPORT int rs_set_collision_class(RSHD rshd, int grade);
RSAPI_EXPORT int rs_get_device_info(RSHD rshd, RobotDevInfo* dev);
RSAPI_EXPORT int rs_is_have_real_robot(RSHD rshd, bool* exist);
RSAPI_EXPORT int rs_is_online_mode(RSHD rshd, bool* isonline);
RSAPI_EXPORT int rs_is_online_master_mode(RSHD rshd, bool* ismaster);
/* jointStatus: six records. */
RSAPI_EXPORT int rs_get_joint_status(RSHD rshd, JointStatus* jointStatus);
RSAPI_EXPORT int rs_get_current_waypoint(RSHD rshd, wayPoint_S* waypoint);
RSAPI_EXPORT int rs_get_diagnosis_info(RSHD rshd, RobotDiagnosis* info);
RSAPI_EXPORT int rs_get_socket_status(RSHD rshd, bool* connected);
/* The diagnosis record's end speed [m/s]; untouched when the read fails. */
RSAPI_EXPORT int rs_get_robot_end_speed(RSHD rshd, float* endspeed);
RSAPI_EXPORT int rs_set_client_status_pause(RSHD rshd, uint8 data);
RSAPI_EXPORT int rs_set_client_status_stop(RSHD rshd, uint8 data);

/* ---- IO ---- */

#ifdef __cplusplus
RSAPI_EXPORT int rs_get_board_io_config(RSHD rshd,
                                        RobotIoType type,
                                        std::vector<RobotIoDesc>* config);
#endif
/* The same for C: up to `capacity` records into config, their number in
 * *count (all of them, even beyond capacity). */
RSAPI_EXPORT int rs_get_board_io_config_array(RSHD rshd,
                                              RobotIoType type,
                                              RobotIoDesc* config,
                                              int capacity,
                                              int* count);
RSAPI_EXPORT int rs_set_board_io_status_by_name(RSHD rshd,
                                                RobotIoType type,
                                                const char* name,
                                                double val);
RSAPI_EXPORT int rs_set_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double val);
RSAPI_EXPORT int rs_get_board_io_status_by_name(RSHD rshd,
                                                RobotIoType type,
                                                const char* name,
                                                double* val);
RSAPI_EXPORT int rs_get_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double* val);
RSAPI_EXPORT int rs_set_tool_power_type(RSHD rshd, ToolPowerType type);
RSAPI_EXPORT int rs_get_tool_power_type(RSHD rshd, ToolPowerType* type);
RSAPI_EXPORT int rs_set_tool_io_type(RSHD rshd, ToolDigitalIOAddr addr, ToolIOType type);
RSAPI_EXPORT int rs_get_tool_power_voltage(RSHD rshd, double* voltage);
RSAPI_EXPORT int rs_get_tool_io_status(RSHD rshd, const char* name, double* val);
RSAPI_EXPORT int rs_set_tool_do_status(RSHD rshd, const char* name, IO_STATUS status);

/* ---- Callbacks and push switches ---- */

/* A callback switches the controller's push of its kind on; null switches it off. */
RSAPI_EXPORT int rs_setcallback_realtime_roadpoint(RSHD rshd,
                                                   RealTimeRoadPointCallback ptr,
                                                   void* arg);
RSAPI_EXPORT int rs_setcallback_realtime_joint_status(RSHD rshd,
                                                      RealTimeJointStatusCallback ptr,
                                                      void* arg);
RSAPI_EXPORT int rs_setcallback_realtime_end_speed(RSHD rshd,
                                                   RealTimeEndSpeedCallback ptr,
                                                   void* arg);
RSAPI_EXPORT int rs_setcallback_robot_event(RSHD rshd, RobotEventCallback ptr, void* arg);
RSAPI_EXPORT int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable);
RSAPI_EXPORT int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable);
RSAPI_EXPORT int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable);

/* ---- Without a handle ---- */

RSAPI_EXPORT void print_plan(const CoordCalibrate* user_coord);
RSAPI_EXPORT void print_move_relative_offset(const MoveRelative* relative);
RSAPI_EXPORT void print_waypoint(wayPoint_S* waypoint);
RSAPI_EXPORT void print_tool_dynamics(ToolDynamicsParam* tool_dynamics);

RS_EXTERN_C_END

/* The description of a result code: "succ" for 0, the RobotErrorCode texts,
 * the interface's own codes 1001..1003, and "Unknown error code." for any other
 * value. The text is static. Exported under its C++ (mangled) name; C callers
 * reach the same symbol through the assembler name below. */
#ifdef __cplusplus
RSAPI_EXPORT const char* rs_str_error(int err);
#else
RSAPI_EXPORT const char* rs_str_error(int err) __asm__("_Z12rs_str_errori");
#endif

#endif
