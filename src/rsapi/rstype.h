/** @file rstype.h
 * Types of the flat interface: fixed-width integers, the context handle RSHD,
 * the per-context user-coordinate plan and the rotate-move axis, and the
 * public records the rs_* functions take. A C program gets the C view of the
 * records (rsctype.h); a C++ program gets the C++ records of src/interface
 * under the same names. Both views have the same layout. */
#ifndef RSKAVI_RSTYPE_H
#define RSKAVI_RSTYPE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "RobotMetaType.h"

/* The names the flat declarations use, without the namespace. */
using kavi_robot_namespace::CoordCalibrate;
using kavi_robot_namespace::CoordCalibrateByJointAngleAndTool;
using kavi_robot_namespace::IO_STATUS;
using kavi_robot_namespace::JointParam;
using kavi_robot_namespace::JointStatus;
using kavi_robot_namespace::JointVelcAccParam;
using kavi_robot_namespace::move_track;
using kavi_robot_namespace::MoveRelative;
using kavi_robot_namespace::Ori;
using kavi_robot_namespace::Pos;
using kavi_robot_namespace::RealTimeEndSpeedCallback;
using kavi_robot_namespace::RealTimeJointStatusCallback;
using kavi_robot_namespace::RealTimeRoadPointCallback;
using kavi_robot_namespace::Robot_Dyn_identify_traj;
using kavi_robot_namespace::ROBOT_SERVICE_STATE;
using kavi_robot_namespace::RobotControlCommand;
using kavi_robot_namespace::RobotDevInfo;
using kavi_robot_namespace::RobotDiagnosis;
using kavi_robot_namespace::RobotEventCallback;
using kavi_robot_namespace::RobotEventInfo;
using kavi_robot_namespace::RobotGravityComponent;
using kavi_robot_namespace::RobotIoDesc;
using kavi_robot_namespace::RobotIoType;
using kavi_robot_namespace::RobotLinkState;
using kavi_robot_namespace::RobotLinkStats;
using kavi_robot_namespace::RobotState;
using kavi_robot_namespace::RobotWorkMode;
using kavi_robot_namespace::Rpy;
using kavi_robot_namespace::teach_mode;
using kavi_robot_namespace::ToolDigitalIOAddr;
using kavi_robot_namespace::ToolDynamicsParam;
using kavi_robot_namespace::ToolInEndDesc;
using kavi_robot_namespace::ToolIOType;
using kavi_robot_namespace::ToolKinematicsParam;
using kavi_robot_namespace::ToolPowerType;
using kavi_robot_namespace::wayPoint_S;
#else
#include <stdbool.h>

#include "rsctype.h"
#endif

typedef uint8_t uint8;   /**< unsigned 8-bit integer */
typedef uint16_t uint16; /**< unsigned 16-bit integer */
typedef uint32_t uint32; /**< unsigned 32-bit integer */

/** Context handle; 0 is a valid handle (the first one created). */
typedef uint16_t RSHD;

/** Per-context user-coordinate plan of the target-position moves. */
typedef struct CustomUserCoord {
  CoordCalibrate user_coord; /**< the user frame of rs_move_line_to / rs_move_joint_to */
  char used;                 /**< 1 after rs_set_user_coord, 0 for the base frame */
} CustomUserCoord;

/** Rotation axis in the user frame (rs_move_rotate). */
typedef struct Move_Rotate_Axis {
  double rotateAxis[3]; /**< x, y, z of the axis in the user frame */
} Move_Rotate_Axis;

#endif
