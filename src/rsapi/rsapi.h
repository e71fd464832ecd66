/** @file rsapi.h
 * The flat interface of librskavi: plain functions over small integer context
 * handles (RSHD), for C programs and foreign-function bindings. Each context
 * owns one connection to a robot controller and one ServiceInterface; each
 * function reaches the facade method of the same meaning, whose comment says
 * more.
 *
 * Results: 0 on success; 1001 when 32 contexts are live; 1002 for an unknown
 * handle or a missing pointer argument; 1003 for an argument out of range;
 * otherwise the facade's RobotErrorCode (10001..10028) unchanged. A function
 * that asks the controller ("at most 0.8 s") waits that long for the answer,
 * then gives 10007; 10004 when not connected, 10023 when the controller
 * refuses. "Local" functions compute or store without the controller.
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

/** Prepares nothing; always 0. */
RSAPI_EXPORT int rs_initialize(void);
/** Destroys every context, closing their connections; always 0. Handles are
 * not reused afterwards: the count continues. */
RSAPI_EXPORT int rs_uninitialize(void);
/** Creates a context (a facade, not connected).
 * @param[out] rshd the new handle
 * @return 0, or 1001 when 32 contexts are live (*rshd untouched). */
RSAPI_EXPORT int rs_create_context(RSHD* rshd);
/** Destroys a context and closes its connection; a call still running on it
 * on another thread returns first (a blocking move with 10021). Not from
 * one of the context's own callbacks. 0, or 1002 for an unknown handle. */
RSAPI_EXPORT int rs_destory_context(RSHD rshd);
/** Connects to the controller at addr:port and logs in (see
 * ServiceInterface::robotServiceLogin). Blocks up to about 7 s: a host name
 * is looked up within 2 s, the TCP connect takes up to 3 s, then two requests
 * of up to 0.8 s each. 10003 when the host cannot be reached or a connection
 * is already open. */
RSAPI_EXPORT int rs_login(RSHD rshd, const char* addr, int port);
/** Closes the connection; every wait on it ends at once. Always 0 for a known
 * handle. */
RSAPI_EXPORT int rs_logout(RSHD rshd);
/** Whether the context is connected; asks nothing of the controller. */
RSAPI_EXPORT int rs_get_login_status(RSHD rshd, bool* status);

/* ---- Link: reconnection, figures, wire recording ---- */

/** Automatic reconnection of the context's link (off by default): after a lost
 * or silent link the library connects again with back-off (first attempt
 * within 100 ms, then doubling up to max_backoff_ms [ms]), logs in again,
 * switches the pushes that were on on again and keeps the callbacks; a motion
 * under way ends with its connection-lost result and is not resumed. The
 * event callback gets RobotEvent_socketDisconnected, then
 * RobotEvent_linkRestored (900). 0; 10002 (nothing changed) when enabling with
 * max_backoff_ms outside 100..3600000. Does not block. */
RSAPI_EXPORT int rs_set_auto_reconnect(RSHD rshd, bool enable, int max_backoff_ms);
/** The link figures into *stats (state, requests, round trips, pushes and
 * gaps, resynchronisation, reconnects). 0, or 1002. Does not block. */
RSAPI_EXPORT int rs_get_link_stats(RSHD rshd, RobotLinkStats* stats);
/** Records every frame of the context's connections to path as pcapng. 0;
 * 1002 for a missing path; 10002 for an empty one; 10001 when the file cannot
 * be created. */
RSAPI_EXPORT int rs_start_wire_recording(RSHD rshd, const char* path);
/** Stops the context's recording; 0 or 1002. */
RSAPI_EXPORT int rs_stop_wire_recording(RSHD rshd);

/* ---- Move profile and waypoint list (process-wide) ---- */

/** Restores the process-wide move profile's defaults (the tool stays) and
 * empties the waypoint list; returns 0. Local. */
RSAPI_EXPORT int rs_init_global_move_profile(RSHD rshd);
/** Joint acceleration limits of joint moves [rad/s^2], each in
 * (0, 83.776]; 10002 and nothing stored otherwise. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_joint_maxacc(RSHD rshd, const JointVelcAccParam* max_acc);
/** Joint speed limits of joint moves [rad/s], each in (0, 8.7268];
 * 10002 and nothing stored otherwise. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_joint_maxvelc(RSHD rshd, const JointVelcAccParam* max_velc);
/** The joint acceleration limits [rad/s^2]; 0. */
RSAPI_EXPORT int rs_get_global_joint_maxacc(RSHD rshd, JointVelcAccParam* max_acc);
/** The joint speed limits [rad/s]; 0. */
RSAPI_EXPORT int rs_get_global_joint_maxvelc(RSHD rshd, JointVelcAccParam* max_velc);
/** End-point linear acceleration limit of line moves [m/s^2], in
 * (0, 80.01]; else 10002. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_end_max_line_acc(RSHD rshd, double max_acc);
/** End-point linear speed limit of line moves [m/s], in (0, 5.01];
 * else 10002. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_end_max_line_velc(RSHD rshd, double max_velc);
/** The end-point linear acceleration limit [m/s^2]; 0. */
RSAPI_EXPORT int rs_get_global_end_max_line_acc(RSHD rshd, double* max_acc);
/** The end-point linear speed limit [m/s]; 0. */
RSAPI_EXPORT int rs_get_global_end_max_line_velc(RSHD rshd, double* max_velc);
/** End-point angular acceleration limit [rad/s^2], in (0, 3.1418];
 * else 10002. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_end_max_angle_acc(RSHD rshd, double max_acc);
/** End-point angular speed limit [rad/s], in (0, 3.1418]; else
 * 10002. Local, process-wide. */
RSAPI_EXPORT int rs_set_global_end_max_angle_velc(RSHD rshd, double max_velc);
/** The end-point angular acceleration limit [rad/s^2]; 0. */
RSAPI_EXPORT int rs_get_global_end_max_angle_acc(RSHD rshd, double* max_acc);
/** The end-point angular speed limit [rad/s]; 0. */
RSAPI_EXPORT int rs_get_global_end_max_angle_velc(RSHD rshd, double* max_velc);
/** Empties the process-wide waypoint list of track moves; 0. */
RSAPI_EXPORT int rs_remove_all_waypoint(RSHD rshd);
/** Appends the waypoint of six joint angles [rad] (flange pose by forward
 * kinematics) to the process-wide list; 0 (a full list of 5000 keeps it
 * unchanged). */
RSAPI_EXPORT int rs_add_waypoint(RSHD rshd, double* joint_radian);
/** Blend radius of track moves [m], in (0, 0.05]; else 1003. Local,
 * process-wide. */
RSAPI_EXPORT int rs_set_blend_radius(RSHD rshd, double radius);
/** Loops of a circle track move, 1..1000; else 1003. Local,
 * process-wide. */
RSAPI_EXPORT int rs_set_circular_loop_times(RSHD rshd, int times);
/** Offset applied to every following move, in the base frame
 * (ServiceInterface::robotServiceSetMoveRelativeParam); 0. Local. */
RSAPI_EXPORT int rs_set_relative_offset_on_base(RSHD rshd, const MoveRelative* relative);
/** Offset applied to every following move, in a user frame; 0. Local. */
RSAPI_EXPORT int rs_set_relative_offset_on_user(RSHD rshd,
                                                const MoveRelative* relative,
                                                const CoordCalibrate* user_coord);
/** Moves are reported arrived at their end; 0. Local. */
RSAPI_EXPORT int rs_set_no_arrival_ahead(RSHD rshd);
/** Moves are reported arrived `distance` [m] before their end; 0.
 * Local. */
RSAPI_EXPORT int rs_set_arrival_ahead_distance(RSHD rshd, double distance);
/** Moves are reported arrived `sec` [s] before their end; 0. Local. */
RSAPI_EXPORT int rs_set_arrival_ahead_time(RSHD rshd, double sec);
/** Arrival ahead by blend distance `radius` [m]; 0. Local. */
RSAPI_EXPORT int rs_set_arrival_ahead_blend(RSHD rshd, double radius);
/** Frame of the Cartesian teach moves; 0. Local. */
RSAPI_EXPORT int rs_set_teach_coord(RSHD rshd, const CoordCalibrate* teach_coord);

/* ---- Motion ---- */

/** Joint move to six joint angles [rad] with the global profile. Blocking:
 * returns at arrival (0), an abnormal stop or a lost connection (10021);
 * non-blocking: once the controller accepted it (at most 0.8 s). */
RSAPI_EXPORT int rs_move_joint(RSHD rshd, double* joint_radian, bool isblock);
/** Straight-line move of the flange to the pose of six joint angles [rad];
 * blocking as rs_move_joint. */
RSAPI_EXPORT int rs_move_line(RSHD rshd, double* joint_radian, bool isblock);
/** Rotates the tool by rotate_angle [rad] about an axis given in a user frame;
 * blocking as rs_move_joint. */
RSAPI_EXPORT int rs_move_rotate(RSHD rshd,
                                const CoordCalibrate* user_coord,
                                const Move_Rotate_Axis* rotate_axis,
                                double rotate_angle,
                                bool isblock);
/** Track move through the process-wide waypoint list (at least 3, else
 * 10022); blocking as rs_move_joint. */
RSAPI_EXPORT int rs_move_track(RSHD rshd, move_track sub_move_mode, bool isblock);
/** Line move that brings the tool tip to `target` [m], given in the
 * context's user frame (base frame until rs_set_user_coord), keeping the
 * current orientation; blocking as rs_move_joint. 10012 when no joint
 * solution reaches it (nothing sent). */
RSAPI_EXPORT int rs_move_line_to(RSHD rshd,
                                 const Pos* target,
                                 const ToolInEndDesc* tool,
                                 bool isblock);
/** Joint move to the same target as rs_move_line_to. */
RSAPI_EXPORT int rs_move_joint_to(RSHD rshd,
                                  const Pos* target,
                                  const ToolInEndDesc* tool,
                                  bool isblock);
/** Starts a teach move along or about `mode` (dir true: positive); returns
 * once the controller answered (at most 0.8 s). */
RSAPI_EXPORT int rs_teach_move_start(RSHD rshd, teach_mode mode, bool dir);
/** Stops the teach move; at most 0.8 s. */
RSAPI_EXPORT int rs_teach_move_stop(RSHD rshd);
/** Stops the move (decelerating): sent at once, never queued behind a pause
 * or continue. Returns when the controller reports it done, 10004 when the
 * connection is lost, or 10007 after 5 s. */
RSAPI_EXPORT int rs_move_stop(RSHD rshd);
/** Pauses the move; waits for the done event as rs_move_stop (5 s at most). */
RSAPI_EXPORT int rs_move_pause(RSHD rshd);
/** Continues a paused move; waits for the done event as rs_move_stop. */
RSAPI_EXPORT int rs_move_continue(RSHD rshd);
/** Stops the move at once (fast stop); waits as rs_move_stop. */
RSAPI_EXPORT int rs_move_fast_stop(RSHD rshd);
/** Clears the collision state; at most 0.8 s. */
RSAPI_EXPORT int rs_collision_recover(RSHD rshd);

/* ---- Offline tracks, CAN-bus streaming, excitation trajectories ---- */

/** Clears the controller's offline track; at most 0.8 s. */
RSAPI_EXPORT int rs_clear_offline_track(RSHD rshd);
/** Appends waypoint_count joint-angle records [rad] (0..3000, else 1003)
 * to the controller's offline track; at most 0.8 s. */
RSAPI_EXPORT int rs_append_offline_track_waypoint(RSHD rshd,
                                                  const JointParam* waypoints,
                                                  int waypoint_count);
/** Appends a file of waypoints (six joint angles [rad] per line, commas
 * between) to the offline track; see
 * ServiceInterface::robotServiceOfflineTrackWaypointAppend(const char*). */
RSAPI_EXPORT int rs_append_offline_track_file(RSHD rshd, const char* filename);
/** Plays the offline track, blocking like rs_move_joint. */
RSAPI_EXPORT int rs_startup_offline_track(RSHD rshd);
/** Stops the offline track's playback; at most 0.8 s. */
RSAPI_EXPORT int rs_stop_offline_track(RSHD rshd);
/** Runs the controller's excitation trajectory `trackfile` (type: a
 * Robot_Dyn_identify_traj), blocking like rs_move_joint. */
RSAPI_EXPORT int rs_startup_excit_traj_track(RSHD rshd,
                                             const char* trackfile,
                                             char type,
                                             char subtype);
#ifdef __cplusplus
/** The identification results of the last excitation trajectory (C++ only).
 * @return true when the fetch failed (or the handle is unknown), false on success. */
RSAPI_EXPORT bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>& paramVector);
#endif
/** The same for C: up to `capacity` values into params, their number in
 * *count (all of them, even beyond capacity). 0 or the facade's code; 1002
 * for a null count, or a null params with a positive capacity. */
RSAPI_EXPORT int rs_get_dynidentify_results_array(RSHD rshd, int* params, int capacity, int* count);
/** Switches the controller into streaming positions to the joints' CAN bus;
 * at most 0.8 s. */
RSAPI_EXPORT int rs_enter_tcp2canbus_mode(RSHD rshd);
/** Ends the CAN-bus streaming mode; at most 0.8 s. */
RSAPI_EXPORT int rs_leave_tcp2canbus_mode(RSHD rshd);
/** Streams one position (six joint angles [rad]); returns once the
 * controller answered (at most 0.8 s). The caller sets the pace. */
RSAPI_EXPORT int rs_set_waypoint_to_canbus(RSHD rshd, double* joint_radian);
/** Streams waypint_count positions (rows of six joint angles [rad]) in one
 * request; at most 0.8 s. */
RSAPI_EXPORT int rs_set_waypoints_to_canbus(RSHD rshd,
                                            double (*joint_radian)[6],
                                            int waypint_count);

/* ---- Kinematics and coordinate systems (local computation) ---- */

/** Flange pose in the base frame of six joint angles [rad]. Local. */
RSAPI_EXPORT int rs_forward_kin(RSHD rshd, const double* joint_radian, wayPoint_S* waypoint);
/** Joint angles that reach pos [m] / ori (flange, base frame), the solution
 * nearest joint_radian [rad]; 10012 when there is none. Local. */
RSAPI_EXPORT int rs_inverse_kin(RSHD rshd,
                                double* joint_radian,
                                const Pos* pos,
                                const Ori* ori,
                                wayPoint_S* waypoint);
/** Tool-end pose in a user frame of a flange pose in the base frame. Local. */
RSAPI_EXPORT int rs_base_to_user(RSHD rshd,
                                 const Pos* pos_onbase,
                                 const Ori* ori_onbase,
                                 const CoordCalibrate* user_coord,
                                 const ToolInEndDesc* tool_pos,
                                 Pos* pos_onuser,
                                 Ori* ori_onuser);
/** Flange pose in the base frame of a tool-end pose in a user frame. Local. */
RSAPI_EXPORT int rs_user_to_base(RSHD rshd,
                                 const Pos* pos_onuser,
                                 const Ori* ori_onuser,
                                 const CoordCalibrate* user_coord,
                                 const ToolInEndDesc* tool_pos,
                                 Pos* pos_onbase,
                                 Ori* ori_onbase);
/** Tool-end pose in the base frame of a flange pose and a tool. Local. */
RSAPI_EXPORT int rs_base_to_base_additional_tool(RSHD rshd,
                                                 const Pos* flange_center_pos_onbase,
                                                 const Ori* flange_center_ori_onbase,
                                                 const ToolInEndDesc* tool,
                                                 Pos* tool_end_pos_onbase,
                                                 Ori* tool_end_ori_onbase);
/** Quaternion of roll, pitch, yaw [rad]; 0. Local. */
RSAPI_EXPORT int rs_rpy_to_quaternion(RSHD rshd, const Rpy* rpy, Ori* ori);
/** Roll, pitch, yaw [rad] of a quaternion; 0. Local. */
RSAPI_EXPORT int rs_quaternion_to_rpy(RSHD rshd, const Ori* ori, Rpy* rpy);
/** 0 when the three taught points give a frame, else 10015. Local. */
RSAPI_EXPORT int rs_check_user_coord(RSHD rshd, const CoordCalibrate* user_coord);
/** Calibrates a user frame from its three taught points: bInWPos[3] the
 * base origin in user coordinates [m], bInWOri[9] the row-major rotation from
 * base to user coordinates, wInBPos[3] the user origin in base coordinates
 * [m]. Local. */
RSAPI_EXPORT int rs_user_coord_calibrate(RSHD rshd,
                                         const CoordCalibrate* user_coord,
                                         double* bInWPos,
                                         double* bInWOri,
                                         double* wInBPos);
/** Sets the context's user frame for rs_move_line_to / rs_move_joint_to;
 * nothing is checked or sent (rs_check_user_coord checks it). */
RSAPI_EXPORT int rs_set_user_coord(RSHD rshd, const CoordCalibrate* user_coord);
/** Back to the base frame for rs_move_line_to / rs_move_joint_to. */
RSAPI_EXPORT int rs_set_base_coord(RSHD rshd);

/* ---- Tool parameters ---- */

/** The tool of the move profile (moves plan for its tip); 0. Local. */
RSAPI_EXPORT int rs_set_tool_end_param(RSHD rshd, const ToolInEndDesc* tool);
/** Tells the controller there is no payload; at most 0.8 s. */
RSAPI_EXPORT int rs_set_none_tool_dynamics_param(RSHD rshd);
/** Sends the tool's centre of mass [m] and payload [kg] (the inertia is not
 * sent); at most 0.8 s. */
RSAPI_EXPORT int rs_set_tool_dynamics_param(RSHD rshd, const ToolDynamicsParam* tool);
/** The controller's tool centre of mass [m] and payload [kg]; inertia 0; at
 * most 0.8 s. */
RSAPI_EXPORT int rs_get_tool_dynamics_param(RSHD rshd, ToolDynamicsParam* tool);
/** No tool in the move profile (moves plan for the flange); 0. Local. */
RSAPI_EXPORT int rs_set_none_tool_kinematics_param(RSHD rshd);
/** The same as rs_set_tool_end_param. */
RSAPI_EXPORT int rs_set_tool_kinematics_param(RSHD rshd, const ToolKinematicsParam* tool);
/** The tool of the move profile; 0. Local. */
RSAPI_EXPORT int rs_get_tool_kinematics_param(RSHD rshd, ToolKinematicsParam* tool);

/* ---- Arm lifecycle, state and status ---- */

/** Powers the arm up and releases the brakes with the given payload, collision
 * class (0..10) and board acceleration; blocks until the start-up result
 * event (its code in *state), at most 60 s (10006), 10004 when the
 * connection is lost. */
RSAPI_EXPORT int rs_robot_startup(RSHD rshd,
                                  const ToolDynamicsParam* tool_dynamics,
                                  uint8 colli_class,
                                  bool read_pos,
                                  bool static_colli_detect,
                                  int board_maxacc,
                                  ROBOT_SERVICE_STATE* state);
/** Shuts the arm down; blocks until done, at most 30 s (10001), 10004 when
 * the connection is lost. */
RSAPI_EXPORT int rs_robot_shutdown(RSHD rshd);
/** Sends one robot control command (brake, force control, alarms); at most
 * 0.8 s. */
RSAPI_EXPORT int rs_robot_control(RSHD rshd, RobotControlCommand cmd);
/** The arm's motion state; at most 0.8 s. */
RSAPI_EXPORT int rs_get_robot_state(RSHD rshd, RobotState* state);
/** Real arm or simulation in the controller; at most 0.8 s. */
RSAPI_EXPORT int rs_set_work_mode(RSHD rshd, RobotWorkMode mode);
/** The controller's work mode; at most 0.8 s. */
RSAPI_EXPORT int rs_get_work_mode(RSHD rshd, RobotWorkMode* mode);
/** The gravity component the controller measures; at most 0.8 s. */
RSAPI_EXPORT int rs_get_gravity_component(RSHD rshd, RobotGravityComponent* gravity);
/** Collision sensitivity class (0..10, passed on unchanged); at most 0.8 s. */
RSAPI_EXPORT int rs_set_collision_class(RSHD rshd, int grade);
/** Device information (board revision, joint versions); at most 0.8 s. */
RSAPI_EXPORT int rs_get_device_info(RSHD rshd, RobotDevInfo* dev);
/** Whether a real arm is attached to the controller; at most 0.8 s. */
RSAPI_EXPORT int rs_is_have_real_robot(RSHD rshd, bool* exist);
/** Whether controller input "CI00" is on; a failed read reports false. */
RSAPI_EXPORT int rs_is_online_mode(RSHD rshd, bool* isonline);
/** Whether controller input "CI01" is on; a failed read reports true. */
RSAPI_EXPORT int rs_is_online_master_mode(RSHD rshd, bool* ismaster);
/** Status of the six joints; at most 0.8 s. */
RSAPI_EXPORT int rs_get_joint_status(RSHD rshd, JointStatus* jointStatus);
/** Current joint angles [rad] and their flange pose; untouched on failure;
 * at most 0.8 s. */
RSAPI_EXPORT int rs_get_current_waypoint(RSHD rshd, wayPoint_S* waypoint);
/** The diagnosis record; at most 0.8 s. */
RSAPI_EXPORT int rs_get_diagnosis_info(RSHD rshd, RobotDiagnosis* info);
/** Always reports true and returns 0 for a known handle; asks nothing (use
 * rs_get_login_status for the connection). */
RSAPI_EXPORT int rs_get_socket_status(RSHD rshd, bool* connected);
/** The diagnosis record's end speed [m/s]; untouched when the read fails. */
RSAPI_EXPORT int rs_get_robot_end_speed(RSHD rshd, float* endspeed);
/** Sets the safety pause input to `data`; at most 0.8 s. */
RSAPI_EXPORT int rs_set_client_status_pause(RSHD rshd, uint8 data);
/** Sets the safety stop input to `data`; at most 0.8 s. */
RSAPI_EXPORT int rs_set_client_status_stop(RSHD rshd, uint8 data);

/* ---- IO ---- */

#ifdef __cplusplus
/** The board IO catalogue of one type (C++ only): names, addresses, value -1;
 * asks nothing. 10002 for a type outside 0..7. */
RSAPI_EXPORT int rs_get_board_io_config(RSHD rshd,
                                        RobotIoType type,
                                        std::vector<RobotIoDesc>* config);
#endif
/** The same for C: up to `capacity` records into config, their number in
 * *count (all of them, even beyond capacity). */
RSAPI_EXPORT int rs_get_board_io_config_array(RSHD rshd,
                                              RobotIoType type,
                                              RobotIoDesc* config,
                                              int capacity,
                                              int* count);
/** Sets a board output by name (a digital output is on when val > 0.5);
 * 10002 for an input or an unknown name (nothing sent); at most 0.8 s. */
RSAPI_EXPORT int rs_set_board_io_status_by_name(RSHD rshd,
                                                RobotIoType type,
                                                const char* name,
                                                double val);
/** Sets a board output by address, as rs_set_board_io_status_by_name. */
RSAPI_EXPORT int rs_set_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double val);
/** Reads a board IO by name (digital: 0 or 1); 10002 for a name not of the
 * type; at most 0.8 s. */
RSAPI_EXPORT int rs_get_board_io_status_by_name(RSHD rshd,
                                                RobotIoType type,
                                                const char* name,
                                                double* val);
/** Reads a board IO by address, as rs_get_board_io_status_by_name. */
RSAPI_EXPORT int rs_get_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double* val);
/** Tool supply voltage (0, 12 or 24 V); at most 0.8 s. */
RSAPI_EXPORT int rs_set_tool_power_type(RSHD rshd, ToolPowerType type);
/** The tool supply voltage setting; at most 0.8 s. */
RSAPI_EXPORT int rs_get_tool_power_type(RSHD rshd, ToolPowerType* type);
/** Direction of one tool digital line; at most 0.8 s. */
RSAPI_EXPORT int rs_set_tool_io_type(RSHD rshd, ToolDigitalIOAddr addr, ToolIOType type);
/** Measured tool supply voltage [V]; at most 0.8 s. */
RSAPI_EXPORT int rs_get_tool_power_voltage(RSHD rshd, double* voltage);
/** A tool line ("T_DI/O_0n") or analog input ("T_AI_0n") by name; at most
 * 0.8 s. */
RSAPI_EXPORT int rs_get_tool_io_status(RSHD rshd, const char* name, double* val);
/** Sets a tool digital output by name ("T_DI/O_00".."T_DI/O_03"); at most
 * 0.8 s. */
RSAPI_EXPORT int rs_set_tool_do_status(RSHD rshd, const char* name, IO_STATUS status);

/* ---- Callbacks and push switches ---- */

/** Sets the waypoint callback (null clears it) and switches the
 * controller's waypoint push on or off; 0 even when that switch fails.
 * The callback runs on the receive thread. */
RSAPI_EXPORT int rs_setcallback_realtime_roadpoint(RSHD rshd,
                                                   RealTimeRoadPointCallback ptr,
                                                   void* arg);
/** Sets the joint-status callback, as rs_setcallback_realtime_roadpoint. */
RSAPI_EXPORT int rs_setcallback_realtime_joint_status(RSHD rshd,
                                                      RealTimeJointStatusCallback ptr,
                                                      void* arg);
/** Sets the end-speed callback [m/s], as rs_setcallback_realtime_roadpoint. */
RSAPI_EXPORT int rs_setcallback_realtime_end_speed(RSHD rshd,
                                                   RealTimeEndSpeedCallback ptr,
                                                   void* arg);
/** Sets the event callback (null clears it); events are always pushed, so
 * nothing is sent; 0. The callback runs on the receive thread. */
RSAPI_EXPORT int rs_setcallback_robot_event(RSHD rshd, RobotEventCallback ptr, void* arg);
/** Switches the controller's waypoint push; at most 0.8 s. */
RSAPI_EXPORT int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable);
/** Switches the controller's joint-status push; at most 0.8 s. */
RSAPI_EXPORT int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable);
/** Switches the controller's end-speed push; at most 0.8 s. */
RSAPI_EXPORT int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable);

/* ---- Without a handle ---- */

/** Does nothing; kept for existing programs. */
RSAPI_EXPORT void print_plan(const CoordCalibrate* user_coord);
/** Does nothing; kept for existing programs. */
RSAPI_EXPORT void print_move_relative_offset(const MoveRelative* relative);
/** Does nothing; kept for existing programs. */
RSAPI_EXPORT void print_waypoint(wayPoint_S* waypoint);
/** Does nothing; kept for existing programs. */
RSAPI_EXPORT void print_tool_dynamics(ToolDynamicsParam* tool_dynamics);

RS_EXTERN_C_END

/** The description of a result code: "succ" for 0, the RobotErrorCode texts, the interface's
 * own codes 1001..1003, and "Unknown error code." for any other value. The
 * text is static; any thread. Exported under its C++ (mangled) name; C callers
 * reach the same symbol through the assembler name below. */
#ifdef __cplusplus
RSAPI_EXPORT const char* rs_str_error(int err);
#else
RSAPI_EXPORT const char* rs_str_error(int err) __asm__("_Z12rs_str_errori");
#endif

#endif
