// The flat interface against the embedded simulator: a whole session through
// handles (login, start-up with its event delivered to the callback, moves,
// status, kinematics, logout), real-time callbacks, the dynamics results and
// the end speed read from the diagnosis record.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <cmath>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "CommunicationMateType.h"
#include "RsapiTestSupport.h"
#include "ServiceInterface.h"
#include "SimFixture.h"
#include "rsapi.h"

namespace {

using rsapi_test::eventually;
using namespace kavi_robot_namespace;

// Events delivered to the callback, copied.
struct EventLog {
  // Guards events, because record runs on the library's thread that delivers events while has runs
  // on the test thread.
  std::mutex mutex;
  std::vector<std::pair<int, int>> events;  // type, code
  // Matches the C callback signature, and arg is the EventLog passed at registration. Only the
  // type and code are copied; the event's text is not kept.
  static void record(const RobotEventInfo* info, void* arg) {
    auto* self = static_cast<EventLog*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->events.emplace_back(info->eventType, info->eventCode);
  }
  // Linear search over every recorded event. Duplicates are harmless, since one match is enough.
  bool has(int type, int code) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& e : events) {
      if (e.first == type && e.second == code)
        return true;
    }
    return false;
  }
};

class RsapiSim : public SimFixture {
 protected:
  // The base SetUp runs first so the simulator listens before login. The move profile is reset
  // before any motion so each test starts from the same global limits.
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(rs_create_context(&rshd), RS_SUCC);
    ASSERT_EQ(rs_init_global_move_profile(rshd), RS_SUCC);
    ASSERT_EQ(rs_login(rshd, "127.0.0.1", port()), RS_SUCC);
  }
  // Undoes the process-wide settings a test may have changed, the move profile and the tool
  // kinematics, so later tests and contexts do not inherit them. The logout result is not checked,
  // since a test may already have logged out.
  void TearDown() override {
    rs_logout(rshd);
    rs_init_global_move_profile(rshd);
    rs_set_none_tool_kinematics_param(rshd);
    EXPECT_EQ(rs_destory_context(rshd), RS_SUCC);
    SimFixture::TearDown();
  }
  // Start-up must report ROBOT_SERVICE_WORKING, and the joint limits of 3.0 then keep the tests'
  // moves short. A failed ASSERT here only leaves this helper, so the calling test goes on.
  void startup() {
    ToolDynamicsParam tool{};
    ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
    ASSERT_EQ(rs_robot_startup(rshd, &tool, 6, true, true, 1000, &state), RS_SUCC);
    ASSERT_EQ(state, ROBOT_SERVICE_WORKING);
    JointVelcAccParam fast;
    for (double& v : fast.jointPara)
      v = 3.0;
    ASSERT_EQ(rs_set_global_joint_maxacc(rshd, &fast), RS_SUCC);
    ASSERT_EQ(rs_set_global_joint_maxvelc(rshd, &fast), RS_SUCC);
  }

  RSHD rshd = 0;
};

TEST_F(RsapiSim, SessionThroughHandles) {
  EventLog events;
  // Registered before start-up so that start-up's done event is captured.
  ASSERT_EQ(rs_setcallback_robot_event(rshd, &EventLog::record, &events), RS_SUCC);
  bool connected = false;
  ASSERT_EQ(rs_get_login_status(rshd, &connected), RS_SUCC);
  EXPECT_TRUE(connected);

  startup();
  // Events reach the callback asynchronously, so the test polls instead of checking once.
  EXPECT_TRUE(eventually([&] {
    return events.has(kavi_robot_namespace::RobotEvent_robotStartupDoneResult,
                      ROBOT_SERVICE_WORKING);
  }));

  // Reads back the limit that startup set, through the process-wide profile.
  JointVelcAccParam back;
  ASSERT_EQ(rs_get_global_joint_maxvelc(rshd, &back), RS_SUCC);
  EXPECT_EQ(back.jointPara[5], 3.0);

  double a[6] = {0.0, -0.26, 1.74, 0.44, 1.57, 0.0};
  double b[6] = {0.3, -0.2, 1.6, 0.3, 1.5, 0.2};
  // Blocking moves return once the arm has arrived, so the pose read below is that of b.
  ASSERT_EQ(rs_move_joint(rshd, a, true), RS_SUCC);
  ASSERT_EQ(rs_move_joint(rshd, b, true), RS_SUCC);
  EXPECT_TRUE(
      eventually([&] { return events.has(kavi_robot_namespace::RobotEvent_atTrackTargetPos, 0); }));

  wayPoint_S here, fk;
  ASSERT_EQ(rs_get_current_waypoint(rshd, &here), RS_SUCC);
  // Forward kinematics of the target joints must match the reported pose. Only z is compared, with
  // the joint check covering the rest.
  ASSERT_EQ(rs_forward_kin(rshd, b, &fk), RS_SUCC);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(here.jointpos[i], b[i], 1e-3) << i;
  EXPECT_NEAR(here.cartPos.position.z, fk.cartPos.position.z, 1e-3);

  // Inverse kinematics of that pose, started from a, comes back to b.
  wayPoint_S ik;
  // The tolerance is tighter than for the read pose, because no motion error enters, only the
  // solver's.
  ASSERT_EQ(rs_inverse_kin(rshd, a, &fk.cartPos.position, &fk.orientation, &ik), RS_SUCC);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(ik.jointpos[i], b[i], 1e-6) << i;

  // The list is cleared first, so only these three points are followed: a to b and back to a.
  ASSERT_EQ(rs_remove_all_waypoint(rshd), RS_SUCC);
  ASSERT_EQ(rs_add_waypoint(rshd, a), RS_SUCC);
  ASSERT_EQ(rs_add_waypoint(rshd, b), RS_SUCC);
  ASSERT_EQ(rs_add_waypoint(rshd, a), RS_SUCC);
  EXPECT_EQ(rs_move_track(rshd, JIONT_CUBICSPLINE, true), RS_SUCC);

  JointStatus status[6];
  EXPECT_EQ(rs_get_joint_status(rshd, status), RS_SUCC);
  RobotDevInfo dev;
  EXPECT_EQ(rs_get_device_info(rshd, &dev), RS_SUCC);
  RobotState state = RobotRunning;
  EXPECT_EQ(rs_get_robot_state(rshd, &state), RS_SUCC);

  ToolDynamicsParam tool{0.01, 0.02, 0.03, 1.5, {1, 2, 3, 4, 5, 6}};
  ASSERT_EQ(rs_set_tool_dynamics_param(rshd, &tool), RS_SUCC);
  ToolDynamicsParam toolBack;
  ASSERT_EQ(rs_get_tool_dynamics_param(rshd, &toolBack), RS_SUCC);
  // Comparing with 1.5 rounded to float lets the payload pass through a float on its way. 1.5 is
  // exact in float, so the value equals 1.5 either way.
  EXPECT_DOUBLE_EQ(toolBack.payload, static_cast<double>(1.5f));

  EXPECT_EQ(rs_robot_shutdown(rshd), RS_SUCC);
  EXPECT_EQ(rs_logout(rshd), RS_SUCC);
  // Login status goes false after logout, while the socket report below stays true.
  ASSERT_EQ(rs_get_login_status(rshd, &connected), RS_SUCC);
  EXPECT_FALSE(connected);
  // The interface's own connection report asks nothing of the controller.
  bool socket = false;
  EXPECT_EQ(rs_get_socket_status(rshd, &socket), RS_SUCC);
  EXPECT_TRUE(socket);
}

TEST_F(RsapiSim, RealTimeCallbacksSwitchTheirPushOnAndOff) {
  std::atomic<int> waypoints{0}, statuses{0};
  // Capture-less lambdas convert to the plain function pointers the C interface takes. Each one
  // counts into the atomic passed as arg.
  auto onWaypoint = [](const wayPoint_S*, void* arg) { ++*static_cast<std::atomic<int>*>(arg); };
  // Counts only the calls that carry all six joints.
  auto onStatus = [](const JointStatus*, int size, void* arg) {
    if (size == 6)
      ++*static_cast<std::atomic<int>*>(arg);
  };
  ASSERT_EQ(rs_setcallback_realtime_roadpoint(rshd, onWaypoint, &waypoints), RS_SUCC);
  ASSERT_EQ(rs_setcallback_realtime_joint_status(rshd, onStatus, &statuses), RS_SUCC);
  EXPECT_TRUE(eventually([&] { return waypoints > 2 && statuses > 2; }));

  // Counts are taken first because the simulator keeps totals from earlier tests. Passing null
  // callbacks must then send exactly one disable command for each push.
  const uint64_t angleOff = sim().receivedCount(CommunicationType_DisableRealTimeJointAnglePush);
  const uint64_t statusOff = sim().receivedCount(CommunicationType_DisableRealTimeJointStatusPush);
  ASSERT_EQ(rs_setcallback_realtime_roadpoint(rshd, nullptr, nullptr), RS_SUCC);
  ASSERT_EQ(rs_setcallback_realtime_joint_status(rshd, nullptr, nullptr), RS_SUCC);
  EXPECT_EQ(sim().receivedCount(CommunicationType_DisableRealTimeJointAnglePush), angleOff + 1);
  EXPECT_EQ(sim().receivedCount(CommunicationType_DisableRealTimeJointStatusPush), statusOff + 1);
}

// Destroying a context joins its receive thread. A callback running on that
// thread may call into the interface, so the table lock must not be held
// while the facade is destroyed: here the callback keeps looking up another
// handle while the destruction waits for it.
struct BusyCallback {
  RSHD other = 0;
  std::atomic<bool> armed{false};
  std::atomic<bool> inside{false};
  std::atomic<int> lookups{0};
  static void onStatus(const JointStatus*, int, void* arg) {
    auto* self = static_cast<BusyCallback*>(arg);
    // The exchange makes only the first callback after arming spin; later pushes return at once,
    // so the receive thread is held just this once.
    if (!self->armed.exchange(false))
      return;
    self->inside = true;
    // For 300 ms the callback keeps looking up another handle in the table, long enough for the
    // destroy started by the test to be waiting on this thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
      bool connected = false;
      if (rs_get_login_status(self->other, &connected) == RS_SUCC)
        ++self->lookups;
    }
  }
};

TEST_F(RsapiSim, DestroyingAContextWhileItsCallbackUsesTheTableDoesNotDeadlock) {
  BusyCallback busy;
  // This context never logs in, yet its login-status lookup still succeeds, which is what lookups
  // counts.
  ASSERT_EQ(rs_create_context(&busy.other), RS_SUCC);
  RSHD victim = 0;
  ASSERT_EQ(rs_create_context(&victim), RS_SUCC);
  ASSERT_EQ(rs_login(victim, "127.0.0.1", port()), RS_SUCC);
  ASSERT_EQ(rs_setcallback_realtime_joint_status(victim, &BusyCallback::onStatus, &busy), RS_SUCC);
  busy.armed = true;
  // The destroy starts only once the callback is spinning, so it must wait for the callback.
  ASSERT_TRUE(eventually([&] { return busy.inside.load(); }));

  // Run asynchronously so the test can give up on a deadlock instead of hanging.
  auto destroyed = std::async(std::launch::async, [victim] { return rs_destory_context(victim); });
  if (destroyed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // The destruction can never finish: report and leave, the thread is stuck.
    ADD_FAILURE() << "rs_destory_context deadlocked with its context's callback";
    std::fflush(nullptr);
    // A future from std::async blocks in its destructor until its task ends, so leaving the test
    // normally would hang as well. Output is flushed first, and the process ends at once.
    std::_Exit(1);
  }
  EXPECT_EQ(destroyed.get(), RS_SUCC);
  // Lookups succeeded while the destroy was under way, so the table was not held for the whole
  // destruction.
  EXPECT_GT(busy.lookups, 0);
  EXPECT_EQ(rs_destory_context(busy.other), RS_SUCC);
}

// Each push switch reaches the controller as its own command.
TEST_F(RsapiSim, PushSwitchesSendTheirOwnCommands) {
  struct Case {
    const char* name;
    int (*call)(RSHD, bool);
    int onType;
    int offType;
  };
  const Case cases[] = {
      {"roadpoint", rs_enable_push_realtime_roadpoint,
       CommunicationType_EnableRealTimeJointAnglePush,
       CommunicationType_DisableRealTimeJointAnglePush},
      {"joint status", rs_enable_push_realtime_joint_status,
       CommunicationType_EnableRealTimeJointStatusPush,
       CommunicationType_DisableRealTimeJointStatusPush},
      {"end speed", rs_enable_push_realtime_end_speed, CommunicationType_EnableRealTimeEndSpeedPush,
       CommunicationType_DisableRealTimeEndSpeedPush},
  };
  for (const Case& c : cases) {
    // Counts are taken before each pair, so each switch must add exactly one command of its own
    // type.
    const uint64_t on = sim().receivedCount(c.onType), off = sim().receivedCount(c.offType);
    EXPECT_EQ(c.call(rshd, true), RS_SUCC) << c.name;
    EXPECT_EQ(c.call(rshd, false), RS_SUCC) << c.name;
    EXPECT_EQ(sim().receivedCount(c.onType), on + 1) << c.name;
    EXPECT_EQ(sim().receivedCount(c.offType), off + 1) << c.name;
  }
  std::atomic<int> speeds{0};
  auto onSpeed = [](double, void* arg) { ++*static_cast<std::atomic<int>*>(arg); };
  // Registering must make speeds arrive; the null callback then unregisters it.
  ASSERT_EQ(rs_setcallback_realtime_end_speed(rshd, onSpeed, &speeds), RS_SUCC);
  EXPECT_TRUE(eventually([&] { return speeds > 2; }));
  ASSERT_EQ(rs_setcallback_realtime_end_speed(rshd, nullptr, nullptr), RS_SUCC);
}

// Settings written through the flat functions read back through them (or
// from the simulator's store where there is no read).
TEST_F(RsapiSim, SettingsReachTheController) {
  ASSERT_EQ(rs_set_work_mode(rshd, RobotModeReal), RS_SUCC);
  RobotWorkMode mode = RobotModeSimulator;
  ASSERT_EQ(rs_get_work_mode(rshd, &mode), RS_SUCC);
  EXPECT_EQ(mode, RobotModeReal);

  ASSERT_EQ(rs_set_collision_class(rshd, 8), RS_SUCC);
  // The value is taken from the simulator's stored state.
  EXPECT_EQ(state().read([](const kavisim::SimStateData& d) { return d.collisionClass; }), 8);

  ASSERT_EQ(rs_robot_control(rshd, EnableForceControl), RS_SUCC);
  EXPECT_TRUE(state().read([](const kavisim::SimStateData& d) { return d.forceControl; }));

  ToolInEndDesc tool{{0.01, 0.02, 0.15}, {1, 0, 0, 0}};
  ASSERT_EQ(rs_set_tool_kinematics_param(rshd, &tool), RS_SUCC);
  ToolInEndDesc back{};
  ASSERT_EQ(rs_get_tool_kinematics_param(rshd, &back), RS_SUCC);
  EXPECT_DOUBLE_EQ(back.toolInEndPosition.z, 0.15);
  // Clearing the tool must bring the offset back to zero.
  ASSERT_EQ(rs_set_none_tool_kinematics_param(rshd), RS_SUCC);
  ASSERT_EQ(rs_get_tool_kinematics_param(rshd, &back), RS_SUCC);
  EXPECT_DOUBLE_EQ(back.toolInEndPosition.z, 0.0);

  // The global profile is process-wide: a second context reads what the first wrote.
  RSHD other = 0;
  ASSERT_EQ(rs_create_context(&other), RS_SUCC);
  // Written through one context and read through the other. The reads succeed even though the
  // other context never logged in.
  ASSERT_EQ(rs_set_global_end_max_line_velc(rshd, 0.42), RS_SUCC);
  ASSERT_EQ(rs_set_global_end_max_angle_acc(rshd, 1.25), RS_SUCC);
  double velc = 0, acc = 0;
  ASSERT_EQ(rs_get_global_end_max_line_velc(other, &velc), RS_SUCC);
  ASSERT_EQ(rs_get_global_end_max_angle_acc(other, &acc), RS_SUCC);
  EXPECT_DOUBLE_EQ(velc, 0.42);
  EXPECT_DOUBLE_EQ(acc, 1.25);
  EXPECT_EQ(rs_destory_context(other), RS_SUCC);
}

TEST_F(RsapiSim, DynamicsResultsReportFalseOnSuccess) {
  std::vector<int> values;
  // No identification has run: the controller refuses, the answer is true.
  EXPECT_TRUE(rs_get_dynidentify_results(rshd, values));
  int count = -1;
  // The array form returns the controller's refusal as ErrCode_ResponseReturnError and leaves
  // count untouched at -1.
  EXPECT_EQ(rs_get_dynidentify_results_array(rshd, nullptr, 0, &count),
            ErrCode_ResponseReturnError);
  EXPECT_EQ(count, -1);

  // Results are written into the simulator's store and marked done, so the controller now answers.
  state().write([](kavisim::SimStateData& d) {
    d.dynIdentifyResults = {3, 1, 4, 1, 5};
    d.excitationDone = true;
  });
  EXPECT_FALSE(rs_get_dynidentify_results(rshd, values));
  EXPECT_EQ(values, (std::vector<int>{3, 1, 4, 1, 5}));

  int few[2] = {0, 0};
  // A buffer of two gets the first two results while count reports all five, so a caller can tell
  // the buffer was too small.
  ASSERT_EQ(rs_get_dynidentify_results_array(rshd, few, 2, &count), RS_SUCC);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(few[0], 3);
  EXPECT_EQ(few[1], 1);
  // A null buffer of size zero only asks for the count.
  ASSERT_EQ(rs_get_dynidentify_results_array(rshd, nullptr, 0, &count), RS_SUCC);
  EXPECT_EQ(count, 5);

  // Without a connection, the boolean form reports failure again.
  rs_logout(rshd);
  EXPECT_TRUE(rs_get_dynidentify_results(rshd, values));
}

}  // namespace
