// Flat functions over the facade's composite operations: moves to a target
// in the context's user frame, the online-mode checks, the waypoint file and
// one CAN-bus position from joint angles.
#include "rsapi_internal.h"

using namespace kavi_robot_namespace;
using namespace rsapi_internal;

// Takes the context directly instead of through RS_SERVICE_OR_RETURN because it needs the
// context's user plan as well as its facade; holding the reference keeps both alive if another
// thread destroys the handle during a blocking move.
int rs_move_line_to(RSHD rshd, const Pos* target, const ToolInEndDesc* tool, bool isblock) {
  const ContextRef context = checkedContext(rshd);
  if (!context)
    return RS_ERR_NO_CONTEXT;
  // This runs after the handle check, so an unknown handle given with a null pointer logs the
  // handle's WARN line; both failures return 1002.
  RS_REQUIRE_POINTERS(rshd, target, tool);
  // The target is read in the frame held in the context's user plan, which is zeroed at creation
  // and so starts as the base frame.
  return context->service.robotMoveLineToTargetPosition(context->userPlan.user_coord, *target,
                                                        *tool, isblock);
}

int rs_move_joint_to(RSHD rshd, const Pos* target, const ToolInEndDesc* tool, bool isblock) {
  const ContextRef context = checkedContext(rshd);
  if (!context)
    return RS_ERR_NO_CONTEXT;
  RS_REQUIRE_POINTERS(rshd, target, tool);
  return context->service.robotMoveJointToTargetPosition(context->userPlan.user_coord, *target,
                                                         *tool, isblock);
}

int rs_is_online_mode(RSHD rshd, bool* isonline) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, isonline);
  return prs->robotServiceIsOnlineMode(*isonline);
}

int rs_is_online_master_mode(RSHD rshd, bool* ismaster) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, ismaster);
  return prs->robotServiceIsOnlineMasterMode(*ismaster);
}

// The file name is handed over as a C string; the facade overload that takes a list of waypoints
// is the one used by rs_append_offline_track_waypoint.
int rs_append_offline_track_file(RSHD rshd, const char* filename) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, filename);
  return prs->robotServiceOfflineTrackWaypointAppend(filename);
}

int rs_set_waypoint_to_canbus(RSHD rshd, double* joint_radian) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian);
  // Only the pointer is checked here; how many angles are read from it is left to the facade.
  return prs->robotServiceSetRobotPosData2Canbus(joint_radian);
}
