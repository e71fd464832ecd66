// Flat functions over offline tracks, CAN-bus streaming and excitation
// trajectories. Joint-angle records become waypoints by forward kinematics.
#include <vector>

#include "rsapi_internal.h"

using namespace kavi_robot_namespace;

int rs_clear_offline_track(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceOfflineTrackWaypointClear();
}

int rs_append_offline_track_waypoint(RSHD rshd, const JointParam* waypoints, int waypoint_count) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // The count is checked before the pointer, so a negative count with a null array returns
  // RS_ERR_OUT_OF_RANGE. A count of zero appends an empty track, and in that case `waypoints` may
  // be null.
  if (waypoint_count < 0 || waypoint_count > RS_MAX_OFFLINE_TRACK_WAYPOINTS) {
    return RS_ERR_OUT_OF_RANGE;
  }
  if (waypoint_count > 0)
    RS_REQUIRE_POINTERS(rshd, waypoints);
  std::vector<wayPoint_S> track;
  // The vector is sized once for every waypoint, so push_back does not reallocate.
  track.reserve(static_cast<size_t>(waypoint_count));
  for (int i = 0; i < waypoint_count; ++i) {
    wayPoint_S waypoint{};
    // The conversion goes through the public rs_forward_kin with the same handle, so it looks the
    // context up in the table again for each waypoint.
    rs_forward_kin(rshd, waypoints[i].jointPos, &waypoint);  // result not checked
    track.push_back(waypoint);
  }
  return prs->robotServiceOfflineTrackWaypointAppend(track);
}

int rs_startup_offline_track(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceOfflineTrackMoveStartup(true);
}

int rs_stop_offline_track(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceOfflineTrackMoveStop();
}

int rs_startup_excit_traj_track(RSHD rshd, const char* trackfile, char type, char subtype) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, trackfile);
  // `char` may be signed or unsigned depending on the platform. Going through signed char gives
  // the same int everywhere, so a byte 0xFF reads as -1 and fails the range check instead of
  // becoming 255.
  const int kind = static_cast<signed char>(type);
  if (!rsapi_internal::argumentInRange(__func__, "type", kind, Dyn_identify_traj_none,
                                       Dyn_identify_traj_tool_abort))
    return ErrCode_ParamError;
  // The type is converted to the enum only after the range check; the subtype is passed as a
  // sign-extended int with no check.
  return prs->startupOfflineExcitTrajService(trackfile, static_cast<Robot_Dyn_identify_traj>(kind),
                                             static_cast<int>(static_cast<signed char>(subtype)),
                                             true);
}

int rs_enter_tcp2canbus_mode(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceEnterTcp2CanbusMode();
}

int rs_leave_tcp2canbus_mode(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceLeaveTcp2CanbusMode();
}

int rs_set_waypoints_to_canbus(RSHD rshd, double (*joint_radian)[6], int waypint_count) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // No upper bound is placed on the count here. A zero or negative count sends an empty list, and
  // then `joint_radian` may be null.
  if (waypint_count > 0)
    RS_REQUIRE_POINTERS(rshd, joint_radian);
  std::vector<wayPoint_S> points;
  for (int i = 0; i < waypint_count; ++i) {
    wayPoint_S waypoint{};
    // Each row of six angles goes straight to the facade's forward kinematics with the joint count
    // fixed at 6.
    prs->robotServiceRobotFk(joint_radian[i], 6, waypoint);  // result not checked
    points.push_back(waypoint);
  }
  return prs->robotServiceSetRobotPosData2Canbus(points);
}
