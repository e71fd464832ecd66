/// @file RobotMoveTypes.h
/// Motion records and enums: move modes, track kinds, teach directions,
/// relative offsets, arrival-ahead settings and the move profile that travels
/// with every motion command.
#ifndef RSKAVI_ROBOT_MOVE_TYPES_H
#define RSKAVI_ROBOT_MOVE_TYPES_H

#include "RobotGeometryTypes.h"

namespace kavi_robot_namespace {

/// Kind of move a profile describes.
enum move_mode : int {
  NO_MOVEMODE = 0,  ///< none
  MODEJ = 1,        ///< joint-space move
  MODEL = 2,        ///< straight-line move
  MODEP = 3         ///< track move through several waypoints
};

/// Track kind of a track move (ServiceInterface::robotServiceTrackMove). 10..13
/// and 101 are accepted from the application only and are rewritten to ARC_CIR
/// before a profile goes on the wire.
enum move_track : int {
  NO_TRACK = 0,                  ///< none
  TRACKING = 1,                  ///< follow mode; also set for arrival ahead by distance or time
  ARC_CIR = 2,                   ///< arc or circle as sent (see ARC..CIRCLE_ORI_ROTATED)
  CARTESIAN_MOVEP = 3,           ///< Cartesian track; end-point limits
  CARTESIAN_CUBICSPLINE = 4,     ///< Cartesian cubic spline; end-point limits
  CARTESIAN_UBSPLINEINTP = 5,    ///< Cartesian B-spline; end-point limits
  CARTESIAN_GNUBSPLINEINTP = 6,  ///< Cartesian B-spline; joint limits
  JIONT_CUBICSPLINE = 7,         ///< joint-space cubic spline; joint limits
  JOINT_UBSPLINEINTP = 8,        ///< joint-space B-spline; playback cycle in blendRadius
  JOINT_GNUBSPLINEINTP = 9,      ///< joint-space B-spline; joint limits
  ARC = 10,                      ///< arc through the waypoints (sent as ARC_CIR, +1)
  CIRCLE = 11,                   ///< circle, global loop count (ARC_CIR, +1)
  ARC_ORI_ROTATED = 12,          ///< arc, orientation turning along (ARC_CIR, -1)
  CIRCLE_ORI_ROTATED = 13,       ///< circle, orientation turning along (ARC_CIR, -1, 1 loop)
  ORI_POSITION_ROTATE_CIRCUMFERENCE = 101  ///< as CIRCLE_ORI_ROTATED
};

/// Axis or direction of a teach move (ServiceInterface::robotServiceTeachStart).
enum teach_mode : int {
  NO_TEACH = 0,  ///< none
  JOINT1 = 1,    ///< joint 1
  JOINT2 = 2,    ///< joint 2
  JOINT3 = 3,    ///< joint 3
  JOINT4 = 4,    ///< joint 4
  JOINT5 = 5,    ///< joint 5
  JOINT6 = 6,    ///< joint 6
  MOV_X = 7,     ///< along x of the teach frame
  MOV_Y = 8,     ///< along y of the teach frame
  MOV_Z = 9,     ///< along z of the teach frame
  ROT_X = 10,    ///< about x of the teach frame
  ROT_Y = 11,    ///< about y of the teach frame
  ROT_Z = 12     ///< about z of the teach frame
};

/// When the controller reports a move as arrived before it ends.
enum arrival_ahead_state : int {
  arrival_ahead_none = 0,            ///< at the end of the move
  arrival_ahead_distance = 1,        ///< threshold in metres
  arrival_ahead_time = 2,            ///< threshold in seconds
  arrival_ahead_blend_distance = 3,  ///< threshold in metres
  arrival_ahead_blend_time = 4,      ///< threshold in seconds (never set by this library)
  arrival_ahead_done = 5             ///< never set by this library
};

/// Command of ServiceInterface::rootServiceRobotMoveControl.
enum RobotMoveControlCommand : int {
  RobotMoveStop = 0,     ///< stop the move (decelerating)
  RobotMovePause = 1,    ///< pause the move
  RobotMoveContinue = 2  ///< continue a paused move
};

/// The controller's answer to a move-control request.
enum call_robot_motion_func_result : int {
  call_robot_motion_func_failed = 0,          ///< refused
  call_robot_motion_func_succ_wait_done = 1,  ///< accepted; a done event follows
  call_robot_motion_func_succ_nowait = 2      ///< accepted and done
};

/// Kind of excitation trajectory (ServiceInterface::startupOfflineExcitTrajService).
enum Robot_Dyn_identify_traj : int {
  Dyn_identify_traj_none = 0,       ///< none
  Dyn_identify_traj_robot = 1,      ///< identify the arm
  Dyn_identify_traj_tool = 2,       ///< identify the tool
  Dyn_identify_traj_tool_abort = 3  ///< abort the tool identification
};

/// The tool of the motion profile: tool-centre point and orientation in the
/// flange frame (ServiceInterface::robotServiceSetToolKinematicsParam).
typedef ToolInEndDesc ToolKinematicsParam;
/// The camera's pose in the base frame for conveyor tracking
/// (ServiceInterface::robotServiceSetRobotCameraCalib).
typedef ToolInEndDesc RobotCameraCalib;

/// Relative offset applied to moves: position [m] and rotation; the identity
/// quaternion (1, 0, 0, 0) means no rotation.
struct MoveRelative {
  bool ena;                   ///< offset on or off
  float relativePosition[3];  ///< x, y, z [m]
  Ori relativeOri;            ///< unit quaternion (w, x, y, z)
};

}  // namespace kavi_robot_namespace

/// Two views of one unit quaternion (w, x, y, z).
union cartesian_Ori_U {
  kavi_robot_namespace::Ori orientation;  ///< as a record
  double quaternionVector[4];             ///< w, x, y, z
};

/// Speed or acceleration limits: six joint values, or a Cartesian pair
/// (linear, angular) sharing the storage of the first two joint values.
union joint_cart_U {
  double cartPara[2];   ///< linear [m/s or m/s^2], angular [rad/s or rad/s^2]
  double jointPara[6];  ///< per joint [rad/s or rad/s^2]
};

/// Relative offset as it travels in a move profile, in the base frame.
struct RobotMoveRelative_t {
  bool ena;                             ///< offset on or off
  float relativePosition[3];            ///< [m]
  cartesian_Ori_U relativeOrientation;  ///< unit quaternion (w, x, y, z)
};

/// Arrival-ahead setting as it travels in a move profile.
struct RobotMoveArrivalAhead_t {
  kavi_robot_namespace::arrival_ahead_state arrivalAheadStat;  ///< mode
  /// [m] for the distance and blend-distance modes, [s] for the time mode;
  /// 0 without arrival ahead.
  double arrivalAheadThr;
};

/// Everything one motion command carries besides its waypoints; built by the
/// library from the global move profile for each move.
struct RobotMoveProfile {
  kavi_robot_namespace::move_mode moveMode;      ///< kind of move
  kavi_robot_namespace::move_track subMoveMode;  ///< track kind
  kavi_robot_namespace::teach_mode teachMode;    ///< teach axis or direction
  bool enableIterIk;                             ///< iterative inverse kinematics in the controller
  bool toolTrack;  ///< plan for the tool end point instead of the flange
  kavi_robot_namespace::cartesianPos_U toolInEndPosition;  ///< [m], flange frame
  kavi_robot_namespace::Ori toolInEndOrientation;          ///< unit quaternion, flange frame
  RobotMoveRelative_t relativeMove;                        ///< offset in the base frame
  /// Speed limits: jointPara [rad/s] for joint moves and joint tracks;
  /// cartPara [m/s, rad/s] (end point linear, angular) for line moves and
  /// Cartesian tracks.
  joint_cart_U maxVelc;
  /// Acceleration limits, as maxVelc: [rad/s^2] or [m/s^2, rad/s^2].
  joint_cart_U maxAcc;
  RobotMoveArrivalAhead_t arrivalAhead;  ///< arrival-ahead mode and threshold
  /// [m]; carries +1/-1 for arcs and the playback cycle [s] for joint B-splines
  float blendRadius;
  /// Loops of a circle move (a count); a teach move carries its direction
  /// here (1 for the teach call's direction true, else 0).
  int circularLoopTimes;
};

static_assert(sizeof(joint_cart_U) == 6 * sizeof(double), "joint_cart_U layout");
static_assert(sizeof(cartesian_Ori_U) == 4 * sizeof(double), "cartesian_Ori_U layout");

#endif
