// Flat functions over kinematics and coordinate systems, the per-context
// user-coordinate plan, tool parameters, the arm's lifecycle and status, the
// callbacks and push switches, and the functions without a handle.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rsapi_internal.h"

using namespace kavi_robot_namespace;
using namespace rsapi_internal;

// The C view of RobotEventInfo reads the event text through the library's
// std::string: its first member points to the NUL-terminated characters and
// its second holds the length (libstdc++'s C++11 string).
#if defined(__GLIBCXX__)
static_assert(_GLIBCXX_USE_CXX11_ABI, "the C view of the event text needs the C++11 string");
#endif
// RobotEventText in rsctype.h is a pointer, a size_t and a 16-byte union, 8 + 8 + 16 = 32 bytes on
// a 64-bit target. If std::string had any other size or alignment, the fields of
// RobotEventInfo::eventContent would shift, so the build stops here instead.
static_assert(sizeof(std::string) == 32 && alignof(std::string) == alignof(void*),
              "the C view of the event text needs a 32-byte string");

// ---- Kinematics and coordinate systems ----

int rs_forward_kin(RSHD rshd, const double* joint_radian, wayPoint_S* waypoint) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian, waypoint);
  // The 6 is the joint count the service reads from joint_radian, so the caller's array must hold
  // six angles, matching wayPoint_S::jointpos[6].
  return prs->robotServiceRobotFk(joint_radian, 6, *waypoint);
}

int rs_inverse_kin(RSHD rshd,
                   double* joint_radian,
                   const Pos* pos,
                   const Ori* ori,
                   wayPoint_S* waypoint) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, joint_radian, pos, ori, waypoint);
  // Position and orientation arrive as separate records. joint_radian is passed on without a
  // length, so it needs room for the six joints of wayPoint_S::jointpos.
  return prs->robotServiceRobotIk(joint_radian, *pos, *ori, *waypoint);
}

int rs_base_to_user(RSHD rshd,
                    const Pos* pos_onbase,
                    const Ori* ori_onbase,
                    const CoordCalibrate* user_coord,
                    const ToolInEndDesc* tool_pos,
                    Pos* pos_onuser,
                    Ori* ori_onuser) {
  // The conversion below is a static member and needs no service. The lookup stays so that an
  // unknown handle fails the same way as in every other handle function; prs is then discarded.
  RS_SERVICE_OR_RETURN(prs, rshd);
  (void)prs;
  RS_REQUIRE_POINTERS(rshd, pos_onbase, ori_onbase, user_coord, tool_pos, pos_onuser, ori_onuser);
  // The frame is vetted before converting, with the same check that rs_check_user_coord and
  // rs_user_coord_calibrate apply.
  RS_REQUIRE_FRAME(user_coord);
  return ServiceInterface::baseToUserCoordinate(*pos_onbase, *ori_onbase, *user_coord, *tool_pos,
                                                *pos_onuser, *ori_onuser);
}

int rs_user_to_base(RSHD rshd,
                    const Pos* pos_onuser,
                    const Ori* ori_onuser,
                    const CoordCalibrate* user_coord,
                    const ToolInEndDesc* tool_pos,
                    Pos* pos_onbase,
                    Ori* ori_onbase) {
  // As in rs_base_to_user, the service is used only for the handle check.
  RS_SERVICE_OR_RETURN(prs, rshd);
  (void)prs;
  RS_REQUIRE_POINTERS(rshd, pos_onuser, ori_onuser, user_coord, tool_pos, pos_onbase, ori_onbase);
  RS_REQUIRE_FRAME(user_coord);
  return ServiceInterface::userToBaseCoordinate(*pos_onuser, *ori_onuser, *user_coord, *tool_pos,
                                                *pos_onbase, *ori_onbase);
}

int rs_base_to_base_additional_tool(RSHD rshd,
                                    const Pos* flange_center_pos_onbase,
                                    const Ori* flange_center_ori_onbase,
                                    const ToolInEndDesc* tool,
                                    Pos* tool_end_pos_onbase,
                                    Ori* tool_end_ori_onbase) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  (void)prs;
  RS_REQUIRE_POINTERS(rshd, flange_center_pos_onbase, flange_center_ori_onbase, tool,
                      tool_end_pos_onbase, tool_end_ori_onbase);
  // Takes the flange pose on the base plus the tool record and writes the tool-end pose on the
  // base. No user frame is involved, so no frame check runs.
  return ServiceInterface::baseToBaseAdditionalTool(*flange_center_pos_onbase,
                                                    *flange_center_ori_onbase, *tool,
                                                    *tool_end_pos_onbase, *tool_end_ori_onbase);
}

int rs_rpy_to_quaternion(RSHD rshd, const Rpy* rpy, Ori* ori) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, rpy, ori);
  return prs->RPYToQuaternion(*rpy, *ori);
}

int rs_quaternion_to_rpy(RSHD rshd, const Ori* ori, Rpy* rpy) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, ori, rpy);
  // Unlike the coordinate conversions above, both rotation conversions go through the context's
  // service object.
  return prs->quaternionToRPY(*ori, *rpy);
}

int rs_check_user_coord(RSHD rshd, const CoordCalibrate* user_coord) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, user_coord);
  RS_REQUIRE_FRAME(user_coord);
  return prs->robotServiceCheckUserCoordinate(*user_coord);
}

int rs_user_coord_calibrate(RSHD rshd,
                            const CoordCalibrate* user_coord,
                            double* bInWPos,
                            double* bInWOri,
                            double* wInBPos) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, user_coord, bInWPos, bInWOri, wInBPos);
  RS_REQUIRE_FRAME(user_coord);
  return prs->robotServiceUserCoordinateCalibration(*user_coord, bInWPos, bInWOri, wInBPos);
}

int rs_set_user_coord(RSHD rshd, const CoordCalibrate* user_coord) {
  // Uses findContext rather than checkedContext. A null user_coord is folded into the same
  // RS_ERR_NO_CONTEXT, which rs_str_error describes as an unknown handle or a null pointer.
  const ContextRef context = findContext(rshd);
  if (!context || user_coord == nullptr) {
    warnNoContext(rshd);
    return RS_ERR_NO_CONTEXT;
  }
  RS_REQUIRE_FRAME(user_coord);
  CustomUserCoord& plan = context->userPlan;
  // Only the context's own copy changes; nothing is sent to the controller here. The
  // target-position moves read the plan later. A failed frame check above returns before this
  // point, leaving the previous plan untouched.
  plan.user_coord = *user_coord;
  plan.used = 1;
  return RS_SUCC;
}

int rs_set_base_coord(RSHD rshd) {
  const ContextRef context = checkedContext(rshd);
  if (!context)
    return RS_ERR_NO_CONTEXT;
  CustomUserCoord& plan = context->userPlan;
  // The calibration method and the tool stay as they were.
  plan.user_coord.coordType = BaseCoordinate;
  // Clears all three postures: sizeof on the array gives 3 × 6 doubles = 144 bytes. The methods
  // and toolDesc fields are left as they were.
  std::memset(plan.user_coord.wayPointArray, 0, sizeof(plan.user_coord.wayPointArray));
  // 0 is the base-frame flag; rs_set_user_coord sets it back to 1.
  plan.used = 0;
  return RS_SUCC;
}

// ---- Tool parameters ----

int rs_set_tool_end_param(RSHD rshd, const ToolInEndDesc* tool) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool);
  // ToolKinematicsParam is a typedef of ToolInEndDesc, so this function and
  // rs_set_tool_kinematics_param reach the same service call with the same record.
  return prs->robotServiceSetToolKinematicsParam(*tool);
}

int rs_set_none_tool_dynamics_param(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetNoneToolDynamicsParam();
}

int rs_set_tool_dynamics_param(RSHD rshd, const ToolDynamicsParam* tool) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool);
  return prs->robotServiceSetToolDynamicsParam(*tool);
}

int rs_get_tool_dynamics_param(RSHD rshd, ToolDynamicsParam* tool) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool);
  return prs->robotServiceGetToolDynamicsParam(*tool);
}

int rs_set_none_tool_kinematics_param(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetNoneToolKinematicsParam();
}

int rs_set_tool_kinematics_param(RSHD rshd, const ToolKinematicsParam* tool) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool);
  return prs->robotServiceSetToolKinematicsParam(*tool);
}

int rs_get_tool_kinematics_param(RSHD rshd, ToolKinematicsParam* tool) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool);
  return prs->robotServiceGetToolKinematicsParam(*tool);
}

// ---- Arm lifecycle, state and status ----

int rs_robot_startup(RSHD rshd,
                     const ToolDynamicsParam* tool_dynamics,
                     uint8 colli_class,
                     bool read_pos,
                     bool static_colli_detect,
                     int board_maxacc,
                     ROBOT_SERVICE_STATE* state) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, tool_dynamics, state);
  // The tool record is only read; state receives the service state that the startup reports.
  return prs->rootServiceRobotStartup(*tool_dynamics, colli_class, read_pos, static_colli_detect,
                                      board_maxacc, *state, true);
}

int rs_robot_shutdown(RSHD rshd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceRobotShutdown(true);
}

int rs_robot_control(RSHD rshd, RobotControlCommand cmd) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Only commands 0 (RobotRelease) through 15 (ClearRobotCurrentAlarm) pass. A value such as 16 is
  // refused before the service sees it.
  RS_REQUIRE_ENUM(cmd, RobotRelease, ClearRobotCurrentAlarm);
  return prs->rootServiceRobotControl(cmd);
}

int rs_get_robot_state(RSHD rshd, RobotState* state) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, state);
  return prs->robotServiceGetRobotCurrentState(*state);
}

int rs_set_work_mode(RSHD rshd, RobotWorkMode mode) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Only 0 (simulator) and 1 (real) pass the check.
  RS_REQUIRE_ENUM(mode, RobotModeSimulator, RobotModeReal);
  return prs->robotServiceSetRobotWorkMode(mode);
}

int rs_get_work_mode(RSHD rshd, RobotWorkMode* mode) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, mode);
  return prs->robotServiceGetRobotWorkMode(*mode);
}

int rs_get_gravity_component(RSHD rshd, RobotGravityComponent* gravity) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, gravity);
  return prs->robotServiceGetRobotGravityComponent(*gravity);
}

int rs_set_collision_class(RSHD rshd, int grade) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // grade goes to the service with no range check at this level.
  return prs->robotServiceSetRobotCollisionClass(grade);
}

int rs_get_device_info(RSHD rshd, RobotDevInfo* dev) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, dev);
  return prs->robotServiceGetRobotDevInfoService(*dev);
}

int rs_is_have_real_robot(RSHD rshd, bool* exist) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, exist);
  return prs->robotServiceGetIsRealRobotExist(*exist);
}

int rs_get_joint_status(RSHD rshd, JointStatus* jointStatus) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, jointStatus);
  // jointStatus must point to six records; the 6 is the count the service fills.
  return prs->robotServiceGetRobotJointStatus(jointStatus, 6);
}

int rs_get_current_waypoint(RSHD rshd, wayPoint_S* waypoint) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, waypoint);
  return prs->robotServiceGetCurrentWaypointInfo(*waypoint);
}

int rs_get_diagnosis_info(RSHD rshd, RobotDiagnosis* info) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, info);
  return prs->robotServiceGetRobotDiagnosisInfo(*info);
}

int rs_get_socket_status(RSHD rshd, bool* connected) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, connected);
  return prs->robotServiceGetMacCommunicationStatus(*connected);
}

int rs_get_robot_end_speed(RSHD rshd, float* endspeed) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, endspeed);
  RobotDiagnosis diagnosis;
  // Zeroed so the record is defined even in fields the service leaves unset. Only robotEndSpeed is
  // copied out.
  std::memset(&diagnosis, 0, sizeof(diagnosis));
  const int result = prs->robotServiceGetRobotDiagnosisInfo(diagnosis);
  // On failure, *endspeed keeps whatever the caller had there, and the service's code is returned
  // unchanged.
  if (result == ErrnoSucc)
    *endspeed = diagnosis.robotEndSpeed;
  return result;
}

int rs_set_client_status_pause(RSHD rshd, uint8 data) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetRobotOrpePause(data);
}

int rs_set_client_status_stop(RSHD rshd, uint8 data) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetRobotOrpeStop(data);
}

// ---- Dynamics identification results ----

bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>& paramVector) {
  // C++ only, since it takes a std::vector reference. The result is inverted: true means failure,
  // from either an unknown handle or a service error, and false means success.
  const ContextRef context = checkedContext(rshd);
  if (!context)
    return true;
  return context->service.getDynIdentifyResultsService(paramVector) != ErrnoSucc;
}

int rs_get_dynidentify_results_array(RSHD rshd, int* params, int capacity, int* count) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, count);
  // params may be null only when capacity is 0 or less, which lets a caller ask for the count
  // alone.
  if (capacity > 0)
    RS_REQUIRE_POINTERS(rshd, params);
  std::vector<int> values;
  const int result = prs->getDynIdentifyResultsService(values);
  if (result != ErrnoSucc)
    return result;
  // Copies at most capacity values, with a negative capacity counting as 0. For example, capacity
  // 4 with 10 results copies params[0..3] and still sets *count to 10, so count > capacity signals
  // that the output was cut short.
  for (size_t i = 0; i < values.size() && i < static_cast<size_t>(capacity > 0 ? capacity : 0);
       ++i) {
    params[i] = values[i];
  }
  *count = static_cast<int>(values.size());
  return RS_SUCC;
}

// ---- Callbacks and push switches ----

int rs_setcallback_realtime_roadpoint(RSHD rshd, RealTimeRoadPointCallback ptr, void* arg) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // ptr and arg are passed on unchanged; rsctype.h states that the callbacks run on the
  // connection's receive thread.
  return prs->robotServiceRegisterRealTimeRoadPointCallback(ptr, arg);
}

int rs_setcallback_realtime_joint_status(RSHD rshd, RealTimeJointStatusCallback ptr, void* arg) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceRegisterRealTimeJointStatusCallback(ptr, arg);
}

int rs_setcallback_realtime_end_speed(RSHD rshd, RealTimeEndSpeedCallback ptr, void* arg) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceRegisterRealTimeEndSpeedCallback(ptr, arg);
}

int rs_setcallback_robot_event(RSHD rshd, RobotEventCallback ptr, void* arg) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceRegisterRobotEventInfoCallback(ptr, arg);
}

// Registering a callback and switching its push on are separate calls; this one only changes the
// push switch.
int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetRealTimeRoadPointPush(enable);
}

int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetRealTimeJointStatusPush(enable);
}

int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  return prs->robotServiceSetRealTimeEndSpeedPush(enable);
}

// ---- Without a handle ----

void print_plan(const CoordCalibrate*) {}
// Like print_plan, this takes its argument and does nothing.
void print_move_relative_offset(const MoveRelative*) {}
void print_waypoint(wayPoint_S*) {}
void print_tool_dynamics(ToolDynamicsParam*) {}

namespace {

// Descriptions of every code the interface can return, built once.
std::map<int, std::string> buildDescriptions() {
  std::map<int, std::string> table;
  // Asks for ErrnoSucc first, then jumps to ErrCode_Base and counts up by one through
  // ErrCode_moveControlContinueFailed inclusive. Codes between ErrnoSucc and ErrCode_Base are
  // never requested. A code whose description is empty gets no entry.
  for (int code = ErrnoSucc; code <= ErrCode_moveControlContinueFailed;
       code = code == ErrnoSucc ? ErrCode_Base : code + 1) {
    std::string text = ServiceInterface::getErrDescByCode(static_cast<RobotErrorCode>(code));
    if (!text.empty())
      table[code] = text;
  }
  // C callers compare the success text with "succ".
  table[ErrnoSucc] = "succ";
  // These four are assigned after the loop, so they override any text the facade gave the same
  // codes. The 32 in this text must be kept equal to RS_MAX_CONTEXTS.
  table[RS_ERR_NO_FREE_CONTEXT] = "No free context: 32 contexts are live.";
  table[RS_ERR_NO_CONTEXT] = "No context with this handle, or a required pointer is null.";
  table[RS_ERR_OUT_OF_RANGE] = "Argument out of range.";
  return table;
}

}  // namespace

const char* rs_str_error(int err) {
  // The table is built on the first call, and C++11 runs that initialisation once even when first
  // calls happen concurrently. The returned pointers point into this map and stay valid for the
  // whole program; callers must not free them.
  static const std::map<int, std::string> descriptions = buildDescriptions();
  auto it = descriptions.find(err);
  // Any code not in the table, including facade codes whose description was empty, gets this fixed
  // text.
  return it != descriptions.end() ? it->second.c_str() : "Unknown error code.";
}
