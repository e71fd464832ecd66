// The library's dynamic symbol table: every rs_* function of the flat
// interface under its plain name (rs_str_error under its C++ name), and
// nothing else of the flat layer.
#include <stdio.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// "name" -> type letter of every defined dynamic symbol of the library.
std::vector<std::pair<std::string, char>> dynamicSymbols() {
  std::vector<std::pair<std::string, char>> out;
  // The build must define RSKAVI_LIBRARY_FILE as the library's path. -D lists only the dynamic
  // table that a loader sees, and --defined-only drops the symbols the library merely references,
  // so every listed name is one the library provides.
  const std::string command = std::string("nm -D --defined-only ") + RSKAVI_LIBRARY_FILE;
  FILE* pipe = popen(command.c_str(), "r");
  // If nm cannot be started, the list stays empty, and the first test's ASSERT_FALSE turns that
  // into a failure.
  if (pipe == nullptr)
    return out;
  char line[4096];
  // Each nm line reads "address type name". For example, "0000000000012340 T rs_login" becomes the
  // pair ("rs_login", 'T').
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    std::istringstream in(line);
    std::string address, type, name;
    // A line with fewer than three fields fails the extraction and is skipped. An undefined symbol
    // has no address, but --defined-only already keeps those out.
    if (in >> address >> type >> name)
      out.emplace_back(name, type[0]);
  }
  // pclose waits for nm to exit. Its exit status is not checked, so only the lines already parsed
  // count.
  pclose(pipe);
  return out;
}

// The first test needs each of these names exported unmangled as a text symbol. The second uses
// them as the allow-list for dynamic symbols that begin with "rs_". The print_* names lack that
// prefix, so only the first test checks them. rs_str_error is left out because it is checked under
// its mangled name.
const std::vector<std::string>& describedFunctions() {
  static const std::vector<std::string> names = {
      "rs_initialize",
      "rs_uninitialize",
      "rs_create_context",
      "rs_destory_context",
      "rs_login",
      "rs_logout",
      "rs_get_login_status",
      "rs_set_auto_reconnect",
      "rs_get_link_stats",
      "rs_start_wire_recording",
      "rs_stop_wire_recording",
      "rs_init_global_move_profile",
      "rs_set_global_joint_maxacc",
      "rs_set_global_joint_maxvelc",
      "rs_get_global_joint_maxacc",
      "rs_get_global_joint_maxvelc",
      "rs_set_global_end_max_line_acc",
      "rs_set_global_end_max_line_velc",
      "rs_get_global_end_max_line_acc",
      "rs_get_global_end_max_line_velc",
      "rs_set_global_end_max_angle_acc",
      "rs_set_global_end_max_angle_velc",
      "rs_get_global_end_max_angle_acc",
      "rs_get_global_end_max_angle_velc",
      "rs_remove_all_waypoint",
      "rs_add_waypoint",
      "rs_set_blend_radius",
      "rs_set_circular_loop_times",
      "rs_set_relative_offset_on_base",
      "rs_set_relative_offset_on_user",
      "rs_set_no_arrival_ahead",
      "rs_set_arrival_ahead_distance",
      "rs_set_arrival_ahead_time",
      "rs_set_arrival_ahead_blend",
      "rs_set_teach_coord",
      "rs_move_joint",
      "rs_move_line",
      "rs_move_rotate",
      "rs_move_track",
      "rs_teach_move_start",
      "rs_teach_move_stop",
      "rs_move_stop",
      "rs_move_pause",
      "rs_move_continue",
      "rs_move_fast_stop",
      "rs_collision_recover",
      "rs_get_dynidentify_results",
      "rs_forward_kin",
      "rs_inverse_kin",
      "rs_base_to_user",
      "rs_user_to_base",
      "rs_base_to_base_additional_tool",
      "rs_rpy_to_quaternion",
      "rs_quaternion_to_rpy",
      "rs_check_user_coord",
      "rs_user_coord_calibrate",
      "rs_set_user_coord",
      "rs_set_base_coord",
      "rs_set_tool_end_param",
      "rs_set_none_tool_dynamics_param",
      "rs_set_tool_dynamics_param",
      "rs_get_tool_dynamics_param",
      "rs_set_none_tool_kinematics_param",
      "rs_set_tool_kinematics_param",
      "rs_get_tool_kinematics_param",
      "rs_robot_startup",
      "rs_robot_shutdown",
      "rs_robot_control",
      "rs_get_robot_state",
      "rs_set_work_mode",
      "rs_get_work_mode",
      "rs_get_gravity_component",
      "rs_set_collision_class",
      "rs_get_device_info",
      "rs_is_have_real_robot",
      "rs_get_joint_status",
      "rs_get_current_waypoint",
      "rs_get_diagnosis_info",
      "rs_get_socket_status",
      "rs_get_robot_end_speed",
      "rs_set_client_status_pause",
      "rs_set_client_status_stop",
      "rs_setcallback_realtime_roadpoint",
      "rs_setcallback_realtime_joint_status",
      "rs_setcallback_realtime_end_speed",
      "rs_setcallback_robot_event",
      "rs_enable_push_realtime_roadpoint",
      "rs_enable_push_realtime_joint_status",
      "rs_enable_push_realtime_end_speed",
      "print_plan",
      "print_move_relative_offset",
      "print_waypoint",
      "print_tool_dynamics",
      "rs_get_board_io_config",
      "rs_set_board_io_status_by_name",
      "rs_set_board_io_status_by_addr",
      "rs_get_board_io_status_by_name",
      "rs_get_board_io_status_by_addr",
      "rs_set_tool_power_type",
      "rs_get_tool_power_type",
      "rs_set_tool_io_type",
      "rs_get_tool_power_voltage",
      "rs_get_tool_io_status",
      "rs_set_tool_do_status",
      "rs_clear_offline_track",
      "rs_append_offline_track_waypoint",
      "rs_startup_offline_track",
      "rs_stop_offline_track",
      "rs_startup_excit_traj_track",
      "rs_enter_tcp2canbus_mode",
      "rs_leave_tcp2canbus_mode",
      "rs_set_waypoints_to_canbus",
      "rs_move_line_to",
      "rs_move_joint_to",
      "rs_is_online_mode",
      "rs_is_online_master_mode",
      "rs_append_offline_track_file",
      "rs_set_waypoint_to_canbus",
  };
  // A function-local static is built on the first call, and both tests share it.
  return names;
}

// The C forms of the two functions that take C++ containers.
const std::set<std::string> kCArrayForms = {"rs_get_dynidentify_results_array",
                                            "rs_get_board_io_config_array"};

TEST(RsapiSymbols, EveryDescribedFunctionIsExportedUnmangled) {
  const auto symbols = dynamicSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm -D gave nothing for " << RSKAVI_LIBRARY_FILE;
  std::set<std::string> functions;
  for (const auto& s : symbols) {
    // Only 'T' counts: a global symbol defined in the text section. A local 't' function or a data
    // symbol of the same name does not satisfy the checks below.
    if (s.second == 'T')
      functions.insert(s.first);
  }
  for (const std::string& name : describedFunctions()) {
    // A plain name appears in the table only for a function with C linkage, because a C++ function
    // would show up mangled. count is 0 when it is missing.
    EXPECT_EQ(functions.count(name), 1u) << name << " is not exported as a plain function";
  }
  for (const std::string& name : kCArrayForms)
    EXPECT_EQ(functions.count(name), 1u) << name;
  // rs_str_error keeps its C++ name.
  EXPECT_EQ(functions.count("_Z12rs_str_errori"), 1u);
  // The plain name must be absent, so an extern "C" duplicate of rs_str_error fails here.
  EXPECT_EQ(functions.count("rs_str_error"), 0u);
}

TEST(RsapiSymbols, NothingElseOfTheFlatLayerIsExported) {
  // The list is copied into a set once, before the loop, so each symbol is a single lookup.
  const std::set<std::string> described(describedFunctions().begin(), describedFunctions().end());
  for (const auto& s : dynamicSymbols()) {
    const std::string& name = s.first;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    // "_Z12rs_str_errori" starts with "_Z" and is not checked here.
    if (name.rfind("rs_", 0) == 0) {
      EXPECT_TRUE(described.count(name) == 1 || kCArrayForms.count(name) == 1)
          << name << " is exported but not part of the interface";
    }
    // No type filter applies here. Every dynamic symbol, data or function, mangled or plain, is
    // searched for each substring. A mangled C++ name that contains TableLock therefore fails as
    // well.
    for (const char* internal :
         {"rsapi_internal", "ROBOT_SERVICE_INSTANCE", "g_rs_instance", "get_robot_service",
          "get_robot_user_plan", "TableLock", "buildDescriptions"}) {
      EXPECT_EQ(name.find(internal), std::string::npos) << name << " leaks " << internal;
    }
  }
}

}  // namespace
