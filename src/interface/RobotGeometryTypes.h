/// @file RobotGeometryTypes.h
/// Public geometric records of the SDK: positions, orientations, waypoints,
/// joint sets, tools, user frames and the arm model reported by the controller.
/// Units: metres, radians; quaternions are (w, x, y, z), Hamilton convention.
#ifndef RSKAVI_ROBOT_GEOMETRY_TYPES_H
#define RSKAVI_ROBOT_GEOMETRY_TYPES_H

namespace kavi_robot_namespace {

/// A position [m].
struct Pos {
  double x;  ///< [m]
  double y;  ///< [m]
  double z;  ///< [m]
};

/// A position [m], as a record or as an array.
union cartesianPos_U {
  Pos position;              ///< [m]
  double positionVector[3];  ///< x, y, z [m]
};

/// Unit quaternion (w, x, y, z); (1, 0, 0, 0) is the identity.
struct Ori {
  double w;  ///< scalar part
  double x;  ///< vector part, x
  double y;  ///< vector part, y
  double z;  ///< vector part, z
};

/// A flange pose in the base frame together with the six SDK joint angles
/// [rad] that reach it.
struct wayPoint_S {
  cartesianPos_U cartPos;  ///< flange position in the base frame [m]
  Ori orientation;         ///< flange orientation in the base frame, unit quaternion
  double jointpos[6];      ///< SDK joint angles [rad]
};

/// Six SDK joint angles [rad].
struct JointParam {
  double jointPos[6];  ///< joints 1 to 6 [rad]
};

/// Per-joint speed [rad/s] or acceleration [rad/s^2] limits.
struct JointVelcAccParam {
  double jointPara[6];  ///< joints 1 to 6 [rad/s] or [rad/s^2]
};

/// Tool-centre point and tool orientation in the flange frame.
struct ToolInEndDesc {
  Pos toolInEndPosition;     ///< [m], flange frame
  Ori toolInEndOrientation;  ///< unit quaternion, flange frame
};

/// Roll about base x, pitch about base y, yaw about base z:
/// R = Rz(rz) * Ry(ry) * Rx(rx).
struct Rpy {
  double rx;  ///< roll [rad]
  double ry;  ///< pitch [rad]
  double rz;  ///< yaw [rad]
};

/// Frame in which a target, an offset or a teach move is given.
enum coordinate_refer {
  BaseCoordinate = 0,  ///< the arm's base frame
  EndCoordinate = 1,   ///< the flange frame, with or without a tool
  WorldCoordinate = 2  ///< a user frame taught by three points
};

/// What the three taught points P0, P1, P2 mean; P0 is always the origin.
enum CoordCalibrateMathod {
  /// P1 on +x, P2 on +y.
  Origin_AnyPointOnPositiveXAxis_AnyPointOnPositiveYAxis = 0,
  /// P1 on +y, P2 on +z.
  Origin_AnyPointOnPositiveYAxis_AnyPointOnPositiveZAxis = 1,
  /// P1 on +z, P2 on +x.
  Origin_AnyPointOnPositiveZAxis_AnyPointOnPositiveXAxis = 2,
  /// P1 on +x, P2 in the first quadrant of the xy plane.
  Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOYPlane = 3,
  /// P1 on +x, P2 in the first quadrant of the xz plane.
  Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOZPlane = 4,
  /// P1 on +y, P2 in the first quadrant of the yz plane.
  Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOZPlane = 5,
  /// P1 on +y, P2 in the first quadrant of the yx plane.
  Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOXPlane = 6,
  /// P1 on +z, P2 in the first quadrant of the zx plane.
  Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOXPlane = 7,
  /// P1 on +z, P2 in the first quadrant of the zy plane.
  Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOYPlane = 8,
  CoordTypeCount = 9  ///< number of methods; not a method
};

/// A user coordinate system as taught: three joint sets of the teaching poses
/// and the tool whose tip touched the points.
struct CoordCalibrateByJointAngleAndTool {
  coordinate_refer coordType;    ///< the frame this record stands for
  CoordCalibrateMathod methods;  ///< meaning of the three points (user frame only)
  JointParam wayPointArray[3];   ///< joint angles of the poses at P0, P1, P2 [rad]
  ToolInEndDesc toolDesc;        ///< tool whose tip touched the points
};
/// Short name of CoordCalibrateByJointAngleAndTool.
typedef CoordCalibrateByJointAngleAndTool CoordCalibrate;

/// How a tool's orientation is taught (ServiceInterface::robotServiceToolCalibration):
/// which orientation poses are given and what each one means.
enum ToolKinematicsOriCalibrateMathod {
  ToolKinematicsOriCalibrateMathod_Invalid = -1,  ///< position only, no orientation poses
  /// Three poses: tool-centre point at the tool origin, on +x, in the x-y plane.
  ToolKinematicsOriCalibrateMathod_xOxy = 0,
  /// Three poses: origin, on +y, in the y-z plane.
  ToolKinematicsOriCalibrateMathod_yOyz = 1,
  /// Three poses: origin, on +z, in the z-x plane.
  ToolKinematicsOriCalibrateMathod_zOzx = 2,
  /// Two poses: tool x along base -z; tool y along base -z.
  ToolKinematicsOriCalibrateMathod_TxRBz_TxyPBzAndTyABnz = 3,
  /// Two poses: tool y along base -z; tool z along base -z.
  ToolKinematicsOriCalibrateMathod_TyRBz_TyzPBzAndTzABnz = 4,
  /// Two poses: tool z along base -z; tool x along base -z.
  ToolKinematicsOriCalibrateMathod_TzRBz_TzxPBzAndTxABnz = 5,
  ToolKinematicsOriCalibrateMathodCount = 6  ///< number of methods; not a method
};

/// Arm model as the controller reports it at login.
enum RobotType {
  ROBOT_HERON = 0,   ///< model 0
  ROBOT_EGRET = 1,   ///< model 1
  ROBOT_STORK = 2,   ///< model 2
  ROBOT_PLOVER = 3,  ///< model 3
  ROBOT_WREN = 4,    ///< model 4
  ROBOT_IBIS = 5,    ///< model 5
  ROBOT_RAIL = 6     ///< model 6
};

/// DH lengths [m] as the controller reports them at login.
struct RobotDhPara {
  double A3;  ///< upper-arm length [m]
  double A4;  ///< forearm length [m]
  double D1;  ///< shoulder axis height above the base origin [m]
  double D2;  ///< total lateral offset of the link plane from the base axis [m]
  double D5;  ///< fourth to sixth joint axis, along the fifth [m]
  double D6;  ///< fifth joint axis to the flange centre, along the sixth [m]
};

}  // namespace kavi_robot_namespace

#endif
