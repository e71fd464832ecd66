// Flat functions over the move profile, the global waypoint list and the
// moves that exist without the composite operations.
#include "rsapi_internal.h"

using namespace kavi_robot_namespace;

// Returns RS_SUCC once the handle is found; nothing from the facade call is passed back.
int rs_init_global_move_profile(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  prs->robotServiceInitGlobalMoveProfile();
  return RS_SUCC;
}

// The setters return the facade's own code, while the matching getters below return RS_SUCC once
// the handle and pointer pass their checks.
int rs_set_global_joint_maxacc(RSHD rshd, const JointVelcAccParam* max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_acc);
  return prs->robotServiceSetGlobalMoveJointMaxAcc(*max_acc);
}

int rs_set_global_joint_maxvelc(RSHD rshd, const JointVelcAccParam* max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_velc);
  return prs->robotServiceSetGlobalMoveJointMaxVelc(*max_velc);
}

// The facade writes straight into the caller's struct; RS_SUCC does not depend on what the facade
// did.
int rs_get_global_joint_maxacc(RSHD rshd, JointVelcAccParam* max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_acc);
  prs->robotServiceGetGlobalMoveJointMaxAcc(*max_acc);
  return RS_SUCC;
}

int rs_get_global_joint_maxvelc(RSHD rshd, JointVelcAccParam* max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_velc);
  prs->robotServiceGetGlobalMoveJointMaxVelc(*max_velc);
  return RS_SUCC;
}

// The limit is not range-checked here; any double, including zero or negative values, reaches the
// facade.
int rs_set_global_end_max_line_acc(RSHD rshd, double max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetGlobalMoveEndMaxLineAcc(max_acc);
}

int rs_set_global_end_max_line_velc(RSHD rshd, double max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetGlobalMoveEndMaxLineVelc(max_velc);
}

int rs_get_global_end_max_line_acc(RSHD rshd, double* max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_acc);
  prs->robotServiceGetGlobalMoveEndMaxLineAcc(*max_acc);
  return RS_SUCC;
}

int rs_get_global_end_max_line_velc(RSHD rshd, double* max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_velc);
  prs->robotServiceGetGlobalMoveEndMaxLineVelc(*max_velc);
  return RS_SUCC;
}

int rs_set_global_end_max_angle_acc(RSHD rshd, double max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetGlobalMoveEndMaxAngleAcc(max_acc);
}

int rs_set_global_end_max_angle_velc(RSHD rshd, double max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetGlobalMoveEndMaxAngleVelc(max_velc);
}

int rs_get_global_end_max_angle_acc(RSHD rshd, double* max_acc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_acc);
  prs->robotServiceGetGlobalMoveEndMaxAngleAcc(*max_acc);
  return RS_SUCC;
}

int rs_get_global_end_max_angle_velc(RSHD rshd, double* max_velc) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, max_velc);
  prs->robotServiceGetGlobalMoveEndMaxAngleVelc(*max_velc);
  return RS_SUCC;
}

int rs_remove_all_waypoint(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  prs->robotServiceClearGlobalWayPointVector();
  return RS_SUCC;
}

// The cast selects the facade overload that takes a const pointer; the number of angles read from
// it is not checked here.
int rs_add_waypoint(RSHD rshd, double* joint_radian) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian);
  prs->robotServiceAddGlobalWayPoint(static_cast<const double*>(joint_radian));
  return RS_SUCC;
}

int rs_set_blend_radius(RSHD rshd, double radius) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Accepts only 0 < radius <= RS_MAX_BLEND_RADIUS. The test is written as a negation, so NaN also
  // fails, because both comparisons are false for NaN. Zero is rejected and RS_MAX_BLEND_RADIUS
  // itself is accepted.
  if (!(radius > 0.0 && radius <= RS_MAX_BLEND_RADIUS))
    return RS_ERR_OUT_OF_RANGE;
  // The radius is narrowed to float for the facade, so digits beyond float precision are dropped.
  prs->robotServiceSetGlobalBlendRadius(static_cast<float>(radius));
  return RS_SUCC;
}

int rs_set_circular_loop_times(RSHD rshd, int times) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Both bounds are inclusive; a value just outside either one returns RS_ERR_OUT_OF_RANGE and
  // leaves the facade untouched.
  if (times < RS_MIN_CIRCULAR_LOOP_TIMES || times > RS_MAX_CIRCULAR_LOOP_TIMES) {
    return RS_ERR_OUT_OF_RANGE;
  }
  prs->robotServiceSetGlobalCircularLoopTimes(times);
  return RS_SUCC;
}

// This is the base-frame overload; rs_set_relative_offset_on_user below passes a user frame to the
// second overload.
int rs_set_relative_offset_on_base(RSHD rshd, const MoveRelative* relative) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, relative);
  return prs->robotServiceSetMoveRelativeParam(*relative);
}

int rs_set_relative_offset_on_user(RSHD rshd,
                                   const MoveRelative* relative,
                                   const CoordCalibrate* user_coord) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, relative, user_coord);
  // Checking the frame dereferences `user_coord`, so it must come after the pointer check.
  RS_REQUIRE_FRAME(user_coord);
  return prs->robotServiceSetMoveRelativeParam(*relative, *user_coord);
}

int rs_set_no_arrival_ahead(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetNoArrivalAhead();
}

// The distance, time and blend values of these arrival-ahead modes are passed on without any range
// check here.
int rs_set_arrival_ahead_distance(RSHD rshd, double distance) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetArrivalAheadDistanceMode(distance);
}

int rs_set_arrival_ahead_time(RSHD rshd, double sec) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetArrivalAheadTimeMode(sec);
}

int rs_set_arrival_ahead_blend(RSHD rshd, double radius) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetArrivalAheadBlendDistanceMode(radius);
}

int rs_set_teach_coord(RSHD rshd, const CoordCalibrate* teach_coord) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, teach_coord);
  // An out-of-range coordType or methods in the frame returns 10002 before the facade sees it.
  RS_REQUIRE_FRAME(teach_coord);
  return prs->robotServiceSetTeachCoordinateSystem(*teach_coord);
}

int rs_move_joint(RSHD rshd, double* joint_radian, bool isblock) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian);
  return prs->robotServiceJointMove(joint_radian, isblock);
}

int rs_move_line(RSHD rshd, double* joint_radian, bool isblock) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian);
  return prs->robotServiceLineMove(joint_radian, isblock);
}

int rs_move_rotate(RSHD rshd,
                   const CoordCalibrate* user_coord,
                   const Move_Rotate_Axis* rotate_axis,
                   double rotate_angle,
                   bool isblock) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, user_coord, rotate_axis);
  RS_REQUIRE_FRAME(user_coord);
  // Only the `rotateAxis` member of the axis struct is passed to the facade.
  return prs->robotServiceRotateMove(*user_coord, rotate_axis->rotateAxis, rotate_angle, isblock);
}

int rs_move_track(RSHD rshd, move_track sub_move_mode, bool isblock) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // 0..13, and 101 on its own.
  if (rsapi_internal::rawEnum(sub_move_mode) != ORI_POSITION_ROTATE_CIRCUMFERENCE)
    RS_REQUIRE_ENUM(sub_move_mode, NO_TRACK, CIRCLE_ORI_ROTATED);
  return prs->robotServiceTrackMove(sub_move_mode, isblock);
}

int rs_teach_move_start(RSHD rshd, teach_mode mode, bool dir) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // The mode is accepted from NO_TEACH through ROT_Z inclusive.
  RS_REQUIRE_ENUM(mode, NO_TEACH, ROT_Z);
  return prs->robotServiceTeachStart(mode, dir);
}

int rs_teach_move_stop(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceTeachStop();
}

int rs_move_stop(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Stop, pause and continue share this one facade call and differ only in the command passed;
  // fast stop below has its own call.
  return prs->rootServiceRobotMoveControl(RobotMoveStop);
}

int rs_move_pause(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->rootServiceRobotMoveControl(RobotMovePause);
}

int rs_move_continue(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->rootServiceRobotMoveControl(RobotMoveContinue);
}

int rs_move_fast_stop(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotMoveFastStop();
}

int rs_collision_recover(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceCollisionRecover();
}
