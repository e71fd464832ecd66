// Every function that takes a handle answers 1002 for a handle that was never
// created, writes the WARN line once, and reaches no facade (so it can not
// touch the out-arguments). One table over all of them.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RsapiTestSupport.h"
#include "rsapi.h"

namespace {

using rsapi_test::TraceLogFile;
using namespace kavi_robot_namespace;

// Never created in this process: the tests here create no context at all.
constexpr RSHD kUnknown = 54321;

// Valid storage for every pointer argument; filled with a pattern so that a
// write through an out-argument would show.
struct Storage {
  // Every byte, padding included, is set to 0x5a, so the test's memcmp can show any write. This
  // needs every member to stay a plain type that can be filled byte by byte.
  Storage() { std::memset(this, 0x5a, sizeof(*this)); }
  // Six doubles serve as the joint array of the calls that take one.
  double joints[6];
  // Four rows of six match the count of 4 passed to rs_set_waypoints_to_canbus.
  double rows[4][6];
  JointParam jointParams[4];
  JointVelcAccParam velcAcc;
  double value;
  double three[3];
  double four[4];
  bool flag;
  float speed;
  int ints[4];
  MoveRelative relative;
  CoordCalibrate coord;
  Move_Rotate_Axis axis;
  Pos pos;
  Ori ori;
  Rpy rpy;
  wayPoint_S waypoint;
  ToolInEndDesc tool;
  ToolDynamicsParam dynamics;
  ROBOT_SERVICE_STATE state;
  RobotState robotState;
  RobotWorkMode workMode;
  RobotGravityComponent gravity;
  RobotDevInfo dev;
  JointStatus jointStatus[6];
  RobotDiagnosis diagnosis;
  ToolPowerType powerType;
  // Two entries match the count of 2 passed to rs_get_board_io_config_array.
  RobotIoDesc ioDesc[2];
  RobotLinkStats linkStats;
};

// One entry of the table. Some functions appear twice with different arguments.
struct Call {
  const char* name;
  // Returns the function's result; bool results are reported as 1002 / 0.
  std::function<int(RSHD, Storage&)> call;
};

// gtest finds PrintTo through argument-dependent lookup and prints a failing parameter by its
// function name instead of its raw bytes.
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.name;
}

// #fn turns the function into its name. The lambda captures nothing and passes the handle first,
// then the other arguments, which may refer to s. ##__VA_ARGS__ drops the comma when there are
// none, so CALL(rs_move_stop) calls rs_move_stop(h). (void)s avoids an unused-parameter warning in
// that case.
#define CALL(fn, ...)                                                 \
  Call {                                                              \
#fn, [](RSHD h, Storage& s) { (void)s; return fn(h, ##__VA_ARGS__); } \
  }

// The table is a static built once. INSTANTIATE_TEST_SUITE_P takes its entries through ValuesIn,
// one test per entry.
const std::vector<Call>& calls() {
  static const std::vector<Call> table = {
      CALL(rs_logout),
      CALL(rs_get_login_status, &s.flag),
      CALL(rs_set_auto_reconnect, true, 1000),
      CALL(rs_get_link_stats, &s.linkStats),
      CALL(rs_start_wire_recording, "unused.pcapng"),
      CALL(rs_stop_wire_recording),
      CALL(rs_init_global_move_profile),
      CALL(rs_set_global_joint_maxacc, &s.velcAcc),
      CALL(rs_set_global_joint_maxvelc, &s.velcAcc),
      CALL(rs_get_global_joint_maxacc, &s.velcAcc),
      CALL(rs_get_global_joint_maxvelc, &s.velcAcc),
      CALL(rs_set_global_end_max_line_acc, 1.0),
      CALL(rs_set_global_end_max_line_velc, 1.0),
      CALL(rs_get_global_end_max_line_acc, &s.value),
      CALL(rs_get_global_end_max_line_velc, &s.value),
      CALL(rs_set_global_end_max_angle_acc, 1.0),
      CALL(rs_set_global_end_max_angle_velc, 1.0),
      CALL(rs_get_global_end_max_angle_acc, &s.value),
      CALL(rs_get_global_end_max_angle_velc, &s.value),
      CALL(rs_remove_all_waypoint),
      CALL(rs_add_waypoint, s.joints),
      CALL(rs_set_blend_radius, 0.01),
      CALL(rs_set_blend_radius, 1.0),  // out of range too: the handle comes first
      CALL(rs_set_circular_loop_times, 5),
      CALL(rs_set_relative_offset_on_base, &s.relative),
      CALL(rs_set_relative_offset_on_user, &s.relative, &s.coord),
      CALL(rs_set_no_arrival_ahead),
      CALL(rs_set_arrival_ahead_distance, 0.01),
      CALL(rs_set_arrival_ahead_time, 0.1),
      CALL(rs_set_arrival_ahead_blend, 0.01),
      CALL(rs_set_teach_coord, &s.coord),
      CALL(rs_move_joint, s.joints, true),
      CALL(rs_move_line, s.joints, true),
      CALL(rs_move_rotate, &s.coord, &s.axis, 0.1, true),
      CALL(rs_move_track, ARC_CIR, true),
      CALL(rs_teach_move_start, JOINT1, true),
      CALL(rs_teach_move_stop),
      CALL(rs_move_stop),
      CALL(rs_move_pause),
      CALL(rs_move_continue),
      CALL(rs_move_fast_stop),
      CALL(rs_collision_recover),
      Call{"rs_get_dynidentify_results",
           [](RSHD h, Storage&) {
             // This vector lies outside Storage, so it is filled with 7 and checked by hand to
             // detect a write.
             std::vector<int> values{7};
             const bool failed = rs_get_dynidentify_results(h, values);
             // The call gives 1002 only when it reports failure and leaves the vector unchanged.
             // Any other outcome gives 0, which the test's EXPECT_EQ rejects.
             return failed && values == std::vector<int>{7} ? RS_ERR_NO_CONTEXT : 0;
           }},
      CALL(rs_get_dynidentify_results_array, s.ints, 4, &s.ints[3]),
      CALL(rs_forward_kin, s.joints, &s.waypoint),
      CALL(rs_inverse_kin, s.joints, &s.pos, &s.ori, &s.waypoint),
      CALL(rs_base_to_user, &s.pos, &s.ori, &s.coord, &s.tool, &s.pos, &s.ori),
      CALL(rs_user_to_base, &s.pos, &s.ori, &s.coord, &s.tool, &s.pos, &s.ori),
      CALL(rs_base_to_base_additional_tool, &s.pos, &s.ori, &s.tool, &s.pos, &s.ori),
      CALL(rs_rpy_to_quaternion, &s.rpy, &s.ori),
      CALL(rs_quaternion_to_rpy, &s.ori, &s.rpy),
      CALL(rs_check_user_coord, &s.coord),
      CALL(rs_user_coord_calibrate, &s.coord, s.three, s.four, s.three),
      CALL(rs_set_user_coord, &s.coord),
      CALL(rs_set_base_coord),
      CALL(rs_set_tool_end_param, &s.tool),
      CALL(rs_set_none_tool_dynamics_param),
      CALL(rs_set_tool_dynamics_param, &s.dynamics),
      CALL(rs_get_tool_dynamics_param, &s.dynamics),
      CALL(rs_set_none_tool_kinematics_param),
      CALL(rs_set_tool_kinematics_param, &s.tool),
      CALL(rs_get_tool_kinematics_param, &s.tool),
      CALL(rs_robot_startup, &s.dynamics, 6, true, true, 1000, &s.state),
      CALL(rs_robot_shutdown),
      CALL(rs_robot_control, RobotRelease),
      CALL(rs_get_robot_state, &s.robotState),
      CALL(rs_set_work_mode, RobotModeReal),
      CALL(rs_get_work_mode, &s.workMode),
      CALL(rs_get_gravity_component, &s.gravity),
      CALL(rs_set_collision_class, 6),
      CALL(rs_get_device_info, &s.dev),
      CALL(rs_is_have_real_robot, &s.flag),
      CALL(rs_get_joint_status, s.jointStatus),
      CALL(rs_get_current_waypoint, &s.waypoint),
      CALL(rs_get_diagnosis_info, &s.diagnosis),
      CALL(rs_get_socket_status, &s.flag),
      CALL(rs_get_robot_end_speed, &s.speed),
      CALL(rs_set_client_status_pause, 1),
      CALL(rs_set_client_status_stop, 1),
      CALL(rs_setcallback_realtime_roadpoint, nullptr, nullptr),
      CALL(rs_setcallback_realtime_joint_status, nullptr, nullptr),
      CALL(rs_setcallback_realtime_end_speed, nullptr, nullptr),
      CALL(rs_setcallback_robot_event, nullptr, nullptr),
      CALL(rs_enable_push_realtime_roadpoint, true),
      CALL(rs_enable_push_realtime_joint_status, true),
      CALL(rs_enable_push_realtime_end_speed, true),
      Call{"rs_get_board_io_config",
           [](RSHD h, Storage&) {
             std::vector<RobotIoDesc> config(1);
             // The vector lies outside Storage, so its size stands in for the memcmp check. A
             // resized vector gives -1, which fails the comparison with 1002.
             const int r = rs_get_board_io_config(h, RobotBoardUserDI, &config);
             return config.size() == 1 ? r : -1;
           }},
      CALL(rs_get_board_io_config_array, RobotBoardUserDI, s.ioDesc, 2, &s.ints[0]),
      CALL(rs_set_board_io_status_by_name, RobotBoardUserDO, "U_DO_00", 1.0),
      CALL(rs_set_board_io_status_by_addr, RobotBoardUserDO, 32, 1.0),
      CALL(rs_get_board_io_status_by_name, RobotBoardUserDI, "U_DI_00", &s.value),
      CALL(rs_get_board_io_status_by_addr, RobotBoardUserDI, 0, &s.value),
      CALL(rs_set_tool_power_type, OUT_12V),
      CALL(rs_get_tool_power_type, &s.powerType),
      CALL(rs_set_tool_io_type, TOOL_DIGITAL_IO_0, IO_OUT),
      CALL(rs_get_tool_power_voltage, &s.value),
      CALL(rs_get_tool_io_status, "T_DI/O_00", &s.value),
      CALL(rs_set_tool_do_status, "T_DI/O_00", IO_STATUS_VALID),
      CALL(rs_clear_offline_track),
      CALL(rs_append_offline_track_waypoint, s.jointParams, 4),
      CALL(rs_append_offline_track_waypoint, s.jointParams, 3001),
      CALL(rs_startup_offline_track),
      CALL(rs_stop_offline_track),
      CALL(rs_startup_excit_traj_track, "track", 1, 0),
      CALL(rs_enter_tcp2canbus_mode),
      CALL(rs_leave_tcp2canbus_mode),
      CALL(rs_set_waypoints_to_canbus, s.rows, 4),
      CALL(rs_move_line_to, &s.pos, &s.tool, true),
      CALL(rs_move_joint_to, &s.pos, &s.tool, true),
      CALL(rs_is_online_mode, &s.flag),
      CALL(rs_is_online_master_mode, &s.flag),
      CALL(rs_append_offline_track_file, "/nonexistent/track.txt"),
      CALL(rs_set_waypoint_to_canbus, s.joints),
  };
  return table;
}

class UnknownHandle : public ::testing::TestWithParam<Call> {};

// One test per table entry. The entry gets the never-created handle and a pattern-filled Storage.
TEST_P(UnknownHandle, Answers1002WithOneWarnLineAndTouchesNothing) {
  TraceLogFile& log = TraceLogFile::instance();
  Storage storage;
  // The copy is taken after the constructor's fill, so it holds the pattern to compare against.
  const Storage before = storage;
  // The mark is taken just before the call, so only the lines this call writes are counted.
  const size_t mark = log.mark();
  EXPECT_EQ(GetParam().call(kUnknown, storage), RS_ERR_NO_CONTEXT);
  EXPECT_EQ(std::memcmp(&storage, &before, sizeof(Storage)), 0) << "an out-argument was written";
  // The line must appear exactly once. On failure, everything written since the mark is printed.
  EXPECT_EQ(log.countLines(mark, "WARN robot service instance no found! by RSHD 54321."), 1u)
      << log.since(mark);
}

INSTANTIATE_TEST_SUITE_P(Rsapi,
                         UnknownHandle,
                         ::testing::ValuesIn(calls()),
                         [](const ::testing::TestParamInfo<Call>& info) {
                           // The index is appended because rs_set_blend_radius and
                           // rs_append_offline_track_waypoint each appear twice. Without it those
                           // entries would share a test name.
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// rs_login writes its INFO line before the handle check, so it also appears
// for an unknown handle; rs_destory_context has a WARN line of its own.
TEST(UnknownHandleOwnLines, LoginLogsItsInfoLineThenAnswers1002) {
  TraceLogFile& log = TraceLogFile::instance();
  const size_t mark = log.mark();
  EXPECT_EQ(rs_login(kUnknown, "127.0.0.1", 8899), RS_ERR_NO_CONTEXT);
  // The comparison covers everything since the mark, so both lines must appear in this order and
  // nothing else may be written.
  EXPECT_EQ(log.since(mark),
            "INFO rshd:54321---addr:127.0.0.1---port:8899\n"
            "WARN robot service instance no found! by RSHD 54321.\n");
}

TEST(UnknownHandleOwnLines, DestroyLogsItsWarnLine) {
  TraceLogFile& log = TraceLogFile::instance();
  const size_t mark = log.mark();
  EXPECT_EQ(rs_destory_context(kUnknown), RS_ERR_NO_CONTEXT);
  // Only this WARN line may be written. The "instance no found" line of the other calls must not
  // appear.
  EXPECT_EQ(log.since(mark), "WARN RSHD 54321 no found!\n");
}

}  // namespace
