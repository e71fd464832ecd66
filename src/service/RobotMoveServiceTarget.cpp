// Motion service: targets computed from the current pose (an offset in the
// base, flange or a user frame; a tool-tip position in a user frame keeping
// the current orientation) and the joint or line moves to them.
#include <cmath>
#include <cstring>

#include "RobotMoveService.h"
#include "RobotTraceLog.h"
#include "RobotUtilService.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;

namespace {

// True only when none of the three coordinates is NaN or infinite. Every target function below
// calls it before any frame conversion, so a bad offset or position is refused with
// ErrCode_ParamError and the target waypoint is left untouched.
bool finitePos(const kavi_robot_namespace::Pos& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// Moves the source position by an offset, then solves the joints with inverse kinematics. The
// offset is read in one of three ways: as base axes (added as is), as the flange axes of the
// source pose, or as the axes of a taught user frame. Any failure returns early and leaves the
// target waypoint as it was. For example, in base mode a source of (0.5, 0, 0.3) and an offset of
// (0, 0.1, 0) give a target of (0.5, 0.1, 0.3).
int RobotMoveService::getTargetWaypointByRelative(
    const kavi_robot_namespace::wayPoint_S& sourceWayPointOnBaseCoord,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const ToolInEndDesc& /*toolInEndDesc*/,
    const MoveRelative& relativeOnUser,
    kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord) {
  // Only the position offset counts: the target keeps the source orientation.
  const kavi_robot_namespace::Pos offset{static_cast<double>(relativeOnUser.relativePosition[0]),
                                         static_cast<double>(relativeOnUser.relativePosition[1]),
                                         static_cast<double>(relativeOnUser.relativePosition[2])};
  // The offset arrives as floats and is widened to double. A NaN or infinite component is refused
  // here, so none of the frame conversions below ever sees one.
  if (!finitePos(offset)) {
    W_ERROR("sdk log: getTargetWaypointByRelative offset is not finite.");
    return ErrCode_ParamError;
  }
  const kavi_robot_namespace::Pos& source = sourceWayPointOnBaseCoord.cartPos.position;
  kavi_robot_namespace::Pos target{0.0, 0.0, 0.0};
  int ret = ErrnoSucc;
  switch (userCoordSystem.coordType) {
    case BaseCoordinate:
      target =
          kavi_robot_namespace::Pos{source.x + offset.x, source.y + offset.y, source.z + offset.z};
      break;
    case EndCoordinate:
      // The offset is given in the flange axes of the source pose. A failed
      // conversion leaves no usable target, so its code is returned.
      ret = RobotUtilService::endPosition2BasePosition(sourceWayPointOnBaseCoord, offset, target);
      if (ret != ErrnoSucc)
        return ret;
      break;
    case WorldCoordinate: {
      // The user frame is calibrated first, so taught points that cannot form a frame are reported
      // before any conversion. This check also rejects any frame type other than WorldCoordinate.
      ret = RobotUtilService::checkCoordinateSystemCalibration(userCoordSystem);
      if (ret != ErrnoSucc) {
        W_ERROR("sdk log: robotMoveToTargetPosition PlaneCalibrate return false.");
        return ret;
      }
      const double onUser[3] = {offset.x, offset.y, offset.z};
      double onBase[3] = {0.0, 0.0, 0.0};
      // This converts a direction, not a point. The user origin and the offset tip are both mapped
      // to base and then subtracted, so the frame's translation cancels out and only its rotation
      // changes the offset.
      ret = RobotUtilService::offsetVectorUserCoord2Base(onUser, userCoordSystem, onBase);
      if (ret != ErrnoSucc)
        return ret;
      target = kavi_robot_namespace::Pos{source.x + onBase[0], source.y + onBase[1],
                                         source.z + onBase[2]};
      break;
    }
    // An unknown coordinate type leaves no way to read the offset, so the call is refused as a
    // parameter error.
    default:
      return ErrCode_ParamError;
  }
  // The solver starts from the source joint angles and keeps the source orientation. On IK failure
  // robotIk returns ErrCode_IkFailed and does not write the target.
  return RobotUtilService::robotIk(sourceWayPointOnBaseCoord.jointpos, target,
                                   sourceWayPointOnBaseCoord.orientation,
                                   targetWayPointOnBaseCoord);
}

// Reads the arm's current waypoint, builds the relative target from it, and then runs a joint move
// or a line move. IsBolck is passed through unchanged to the move call.
int RobotMoveService::robotMoveToTargetPositionByRelative(
    move_mode moveMode,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const ToolInEndDesc& toolInEndDesc,
    const MoveRelative& relativeOnUser,
    bool IsBolck) {
  // Only the joint mode and the line mode are accepted. The check runs before the robot state is
  // read, so a bad mode costs no query.
  if (moveMode != MODEJ && moveMode != MODEL)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S current;
  // The waypoint starts as all-zero bytes, so any field that getCurrnetRoadPoint does not fill
  // holds zero.
  std::memset(&current, 0, sizeof(current));
  int ret = getCurrnetRoadPoint(current);
  if (ret != ErrnoSucc)
    return ret;
  kavi_robot_namespace::wayPoint_S target;
  std::memset(&target, 0, sizeof(target));
  ret =
      getTargetWaypointByRelative(current, userCoordSystem, toolInEndDesc, relativeOnUser, target);
  if (ret != ErrnoSucc)
    return ret;
  // MODEJ runs robotJointMove and MODEL runs robotLineMove. No other mode can reach this point.
  return moveMode == MODEJ ? robotJointMove(target, IsBolck) : robotLineMove(target, IsBolck);
}

// Places the tool tip at a given position in the base frame or a user frame, while keeping the
// tool-end orientation the arm has now as seen in that frame. The tool-tip pose is then turned
// back into a flange position on base and solved by IK. EndCoordinate, like any other type, falls
// to the default case and is refused.
int RobotMoveService::getTargetWaypointByPosition(
    const kavi_robot_namespace::wayPoint_S& sourceWayPointOnBaseCoord,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const kavi_robot_namespace::Pos& toolEndPosition,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord) {
  if (!finitePos(toolEndPosition)) {
    W_ERROR("sdk log: getTargetWaypointByPosition position is not finite.");
    return ErrCode_ParamError;
  }
  // The tool-end orientation the arm has now, in the frame of the target.
  kavi_robot_namespace::Ori toolEndOriOnUser{1.0, 0.0, 0.0, 0.0};
  int ret = ErrnoSucc;
  switch (userCoordSystem.coordType) {
    case BaseCoordinate:
      // In base mode the source waypoint's orientation is taken as is.
      toolEndOriOnUser = sourceWayPointOnBaseCoord.orientation;
      break;
    case WorldCoordinate: {
      // base2UserCoordinate also gives the current position in the user frame. That value is
      // discarded, because the new position comes from the caller.
      kavi_robot_namespace::Pos unusedPos{0.0, 0.0, 0.0};
      ret = RobotUtilService::base2UserCoordinate(
          sourceWayPointOnBaseCoord.cartPos.position, sourceWayPointOnBaseCoord.orientation,
          userCoordSystem, toolInEndDesc, unusedPos, toolEndOriOnUser);
      if (ret != ErrnoSucc)
        return ret;
      break;
    }
    default:
      return ErrCode_ParamError;
  }
  kavi_robot_namespace::Pos flangePosOnBase{0.0, 0.0, 0.0};
  kavi_robot_namespace::Ori flangeOriOnBase{1.0, 0.0, 0.0, 0.0};
  // Removes the tool and the frame, which turns the tool-tip pose into a flange pose on base. For
  // BaseCoordinate the frame has no taught points, and only the tool is taken off.
  ret = RobotUtilService::user2BaseCoordinate(toolEndPosition, toolEndOriOnUser, userCoordSystem,
                                              toolInEndDesc, flangePosOnBase, flangeOriOnBase);
  if (ret != ErrnoSucc)
    return ret;
  // The solver is seeded with the source joint angles and given the source orientation. It writes
  // the target only on success.
  return RobotUtilService::robotIk(sourceWayPointOnBaseCoord.jointpos, flangePosOnBase,
                                   sourceWayPointOnBaseCoord.orientation,
                                   targetWayPointOnBaseCoord);
}

// Reads the current waypoint and delegates to getTargetWaypointByPosition. Any read failure is
// returned unchanged, and the target is not written.
int RobotMoveService::getJointAngleByTargetPositionKeepCurrentOri(
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const kavi_robot_namespace::Pos& position,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord) {
  kavi_robot_namespace::wayPoint_S current;
  std::memset(&current, 0, sizeof(current));
  int ret = getCurrnetRoadPoint(current);
  if (ret != ErrnoSucc)
    return ret;
  return getTargetWaypointByPosition(current, userCoordSystem, position, toolInEndDesc,
                                     targetWayPointOnBaseCoord);
}

int RobotMoveService::robotMoveToTargetPositionByPosition(
    move_mode moveMode,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    const kavi_robot_namespace::Pos& position,
    const ToolInEndDesc& toolInEndDesc,
    bool IsBolck) {
  // As in the relative move, an unsupported mode is refused before the current pose is read.
  if (moveMode != MODEJ && moveMode != MODEL)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S target;
  std::memset(&target, 0, sizeof(target));
  int ret =
      getJointAngleByTargetPositionKeepCurrentOri(userCoordSystem, position, toolInEndDesc, target);
  if (ret != ErrnoSucc)
    return ret;
  return moveMode == MODEJ ? robotJointMove(target, IsBolck) : robotLineMove(target, IsBolck);
}
