// One program driving a cell: flat contexts against the arms of one embedded
// simulator cell, each arm its own controller on its own port, all stepped by
// one manual clock.
#include <array>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FreshProcess.h"
#include "ManualClock.h"
#include "RsapiTestSupport.h"
#include "ServiceInterface.h"
#include "SimCell.h"
#include "rsapi.h"

// The kinematics library's active model (its header clashes with the
// public records this test uses through rsapi.h).
int getRobotType();

namespace {

using namespace kavi_robot_namespace;

// An embedded cell of `models.size()` arms on free ports, ready to move (no
// start-up), on a manual clock.
struct Cell {
  explicit Cell(const std::vector<int>& models) {
    kavisim::SimConfig base;
    base.port = 0;
    base.armReady = true;
    std::string error;
    std::vector<kavisim::SimConfig> configs =
        kavisim::cellConfigs(base, models.size(), models, &error);
    EXPECT_EQ(configs.size(), models.size()) << error;
    sim = std::make_unique<kavisim::SimCell>(configs, clock);
    started = sim->start(&error);
    EXPECT_TRUE(started) << error;
  }
  int port(size_t k) { return sim->server(k).port(); }

  std::shared_ptr<kavisim::ManualClock> clock = std::make_shared<kavisim::ManualClock>();
  std::unique_ptr<kavisim::SimCell> sim;
  bool started = false;
};

// The real-time waypoints one context received.
struct Received {
  std::mutex mutex;
  std::vector<std::array<double, 6>> joints;
  static void record(const wayPoint_S* w, void* arg) {
    auto* self = static_cast<Received*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->joints.push_back({w->jointpos[0], w->jointpos[1], w->jointpos[2], w->jointpos[3],
                            w->jointpos[4], w->jointpos[5]});
  }
};

// Four contexts move the four arms of one cell to four different poses at
// once. Arm k holds joint 6 at its own angle, so a waypoint that reached
// the wrong context shows it; every arm ends at its own target.
TEST(RsapiCell, FourContextsMoveFourArmsToFourPosesAtOnce) {
  constexpr size_t kArms = 4;
  Cell cell(std::vector<int>(kArms, 0));
  ASSERT_TRUE(cell.started);

  double start[kArms][6], target[kArms][6];
  for (size_t k = 0; k < kArms; ++k) {
    const double j6 = 0.2 * static_cast<double>(k + 1);
    const double from[6] = {0.1 * k, -0.3, 1.5, 0.2, 1.4, j6};
    const double to[6] = {-0.4 + 0.3 * k, -0.1 - 0.05 * k, 1.2 + 0.1 * k, 0.5, 1.6 - 0.1 * k, j6};
    for (int j = 0; j < 6; ++j) {
      start[k][j] = from[j];
      target[k][j] = to[j];
    }
    cell.sim->server(k).arm().setJoints(start[k]);
  }

  RSHD handles[kArms];
  Received received[kArms];
  for (size_t k = 0; k < kArms; ++k) {
    ASSERT_EQ(rs_create_context(&handles[k]), RS_SUCC);
    ASSERT_EQ(rs_login(handles[k], "127.0.0.1", cell.port(k)), RS_SUCC) << "arm " << k;
    ASSERT_EQ(rs_setcallback_realtime_roadpoint(handles[k], &Received::record, &received[k]),
              RS_SUCC);
  }
  JointVelcAccParam fast;
  for (double& v : fast.jointPara)
    v = 2.0;
  ASSERT_EQ(rs_init_global_move_profile(handles[0]), RS_SUCC);
  ASSERT_EQ(rs_set_global_joint_maxacc(handles[0], &fast), RS_SUCC);
  ASSERT_EQ(rs_set_global_joint_maxvelc(handles[0], &fast), RS_SUCC);

  std::vector<std::future<int>> moves;
  for (size_t k = 0; k < kArms; ++k)
    moves.push_back(std::async(std::launch::async,
                               [&, k] { return rs_move_joint(handles[k], target[k], true); }));
  // The clock stands still until every arm has its move; then it moves them
  // all until the four blocking moves return.
  ASSERT_TRUE(rsapi_test::eventually([&] {
    for (size_t k = 0; k < kArms; ++k)
      if (!cell.sim->server(k).arm().busy())
        return false;
    return true;
  })) << "the four moves did not reach their arms";
  auto allDone = [&] {
    for (auto& m : moves)
      if (m.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        return false;
    return true;
  };
  const double took = cell.clock->advanceUntil(
      [&] {
        if (allDone())
          return true;
        std::this_thread::yield();
        return false;
      },
      30.0);
  EXPECT_GE(took, 0) << "the moves did not end within 30 simulated seconds";
  for (size_t k = 0; k < kArms; ++k) {
    ASSERT_EQ(moves[k].wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(moves[k].get(), RS_SUCC) << "arm " << k;
  }
  // Pushes sent after the arrival still reach their own context.
  cell.clock->advance(0.05);

  for (size_t k = 0; k < kArms; ++k) {
    SCOPED_TRACE("arm " + std::to_string(k));
    const kavisim::ArmSnapshot s = cell.sim->server(k).arm().snapshot();
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(s.joints[j], target[k][j], 1e-6) << "joint " << j + 1;
    wayPoint_S here;
    ASSERT_EQ(rs_get_current_waypoint(handles[k], &here), RS_SUCC);
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(here.jointpos[j], target[k][j], 1e-3) << "joint " << j + 1;

    ASSERT_TRUE(rsapi_test::eventually([&] {
      std::lock_guard<std::mutex> lock(received[k].mutex);
      return !received[k].joints.empty() &&
             std::fabs(received[k].joints.back()[0] - target[k][0]) < 1e-3;
    })) << "no waypoint of the arrived arm";
    std::lock_guard<std::mutex> lock(received[k].mutex);
    size_t foreign = 0;
    for (const auto& q : received[k].joints)
      if (std::fabs(q[5] - target[k][5]) > 1e-6)
        ++foreign;
    EXPECT_EQ(foreign, 0u) << "of " << received[k].joints.size() << " waypoints";
  }
  for (RSHD h : handles) {
    rs_logout(h);
    EXPECT_EQ(rs_destory_context(h), RS_SUCC);
  }
}

// The kinematics of a process is set up for the first arm model it logs in
// to. A login to an arm of another model succeeds as before, but says in a
// WARN line which two models meet, so that a mixed cell is not silently
// computed with the wrong model; a login to the same model says nothing.
TEST(RsapiCell, ALoginToAnotherArmModelWarnsNamingBothModels) {
  rskavi_test::expectInFreshProcess({}, []() -> std::string {
    rsapi_test::TraceLogFile& log = rsapi_test::TraceLogFile::instance();
    Cell cell({0, 0, 3});
    if (!cell.started)
      return "the cell did not start";
    const std::string warning =
        "WARN sdk log: login to an arm of model 3 (ROBOT_PLOVER), but this process's "
        "kinematics is set up for model 0 (ROBOT_HERON) since its first login; kinematics "
        "computed in this process (forward and inverse solutions, real-time waypoints) keeps "
        "using model 0";
    RSHD h[3];
    std::string said[3];  // what each login wrote to the log
    for (size_t k = 0; k < 3; ++k) {
      if (rs_create_context(&h[k]) != RS_SUCC)
        return "no context";
      const size_t before = log.mark();
      if (rs_login(h[k], "127.0.0.1", cell.port(k)) != RS_SUCC)
        return "login to arm " + std::to_string(k) + " failed";
      said[k] = log.since(before).substr(0, log.mark() - before);
    }
    std::string problem;
    for (size_t k = 0; k < 2 && problem.empty(); ++k)
      if (said[k].find("WARN") != std::string::npos)
        problem = "a login to the installed model warned:\n" + said[k];
    if (problem.empty() && said[2].find(warning + "\n") == std::string::npos)
      problem = "no WARN line naming both models; the login wrote:\n" + said[2];
    // The installed model stays.
    if (problem.empty() && getRobotType() != ROBOT_HERON)
      problem = "the installed model changed to " + std::to_string(getRobotType());
    for (RSHD handle : h) {
      rs_logout(handle);
      rs_destory_context(handle);
    }
    return problem;
  });
}

}  // namespace
