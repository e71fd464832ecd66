// 32 contexts of the flat interface live at once, each on its own thread and
// its own simulated controller (one arm moves one move at a time), each
// moving and reading status. A 33rd context is refused while they live.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrencySupport.h"
#include "SimServer.h"
#include "SoakSupport.h"
#include "rsapi.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

TEST(SoakContexts, ThirtyTwoContextsMoveAndReadStatusAtOnce) {
  constexpr int kContexts = RS_MAX_CONTEXTS;
  const int moves = soak::scaled(4, 100);
  soak::Figures figures("32 flat contexts at once",
                        std::to_string(kContexts) + " x " + std::to_string(moves) + " moves");

  std::vector<std::unique_ptr<kavisim::SimServer>> sims;
  for (int i = 0; i < kContexts; ++i) {
    kavisim::SimConfig config;
    config.port = 0;
    config.armReady = true;
    sims.push_back(std::make_unique<kavisim::SimServer>(config));
    std::string error;
    ASSERT_TRUE(sims.back()->start(&error)) << error;
  }
  // The move profile is process-wide: set it once, before the threads.
  RSHD first = 0;
  ASSERT_EQ(RS_SUCC, rs_create_context(&first));
  ASSERT_EQ(RS_SUCC, rs_login(first, "127.0.0.1", sims[0]->port()));
  ASSERT_EQ(RS_SUCC, rs_init_global_move_profile(first));
  JointVelcAccParam fast;
  for (double& v : fast.jointPara)
    v = 3.0;
  ASSERT_EQ(RS_SUCC, rs_set_global_joint_maxacc(first, &fast));
  ASSERT_EQ(RS_SUCC, rs_set_global_joint_maxvelc(first, &fast));
  ASSERT_EQ(RS_SUCC, rs_logout(first));
  ASSERT_EQ(RS_SUCC, rs_destory_context(first));

  std::vector<RSHD> handles(kContexts);
  for (int i = 0; i < kContexts; ++i)
    ASSERT_EQ(RS_SUCC, rs_create_context(&handles[i])) << "context " << i;
  RSHD extra = 0xFFFF;
  EXPECT_EQ(RS_ERR_NO_FREE_CONTEXT, rs_create_context(&extra));
  EXPECT_EQ(0xFFFF, extra);

  std::atomic<int> movesDone{0}, reads{0};
  std::vector<std::string> firstFailure(kContexts);
  std::atomic<int> failures{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kContexts; ++t) {
    threads.emplace_back([&, t] {
      const RSHD h = handles[t];
      rskavi_test::CallCheck check(firstFailure[t], failures);
      if (!check("rs_login", rs_login(h, "127.0.0.1", sims[t]->port())))
        return;
      for (int m = 0; m < moves; ++m) {
        // Back and forth by a small step, a different one per context.
        double q[6] = {0, 0, 0, 0, 0, 0};
        q[t % 6] = (m % 2 == 0 ? 0.05 : 0.0) + 0.001 * t;
        const bool moved = check("rs_move_joint", rs_move_joint(h, q, true));
        if (moved)
          ++movesDone;
        JointStatus status[6];
        wayPoint_S here{};
        RobotDiagnosis diagnosis;
        const bool read = check("rs_get_joint_status", rs_get_joint_status(h, status)) &&
                          check("rs_get_current_waypoint", rs_get_current_waypoint(h, &here)) &&
                          check("rs_get_diagnosis_info", rs_get_diagnosis_info(h, &diagnosis));
        if (read)
          ++reads;
        // Each context's arm is where its own last move put it.
        if (moved && read && std::fabs(here.jointpos[t % 6] - q[t % 6]) > 1e-3 &&
            firstFailure[t].empty()) {
          firstFailure[t] = "arrived at " + std::to_string(here.jointpos[t % 6]) + " instead of " +
                            std::to_string(q[t % 6]);
          ++failures;
        }
      }
      check("rs_logout", rs_logout(h));
    });
  }
  for (std::thread& th : threads)
    th.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int t = 0; t < kContexts; ++t) {
    EXPECT_TRUE(firstFailure[t].empty()) << "context " << t << ": " << firstFailure[t];
    EXPECT_EQ(RS_SUCC, rs_destory_context(handles[t]));
  }
  figures.add("moves", movesDone.load());
  figures.add("status rounds", reads.load());
  figures.add("failures", failures.load());
  figures.add("seconds", seconds);
  EXPECT_EQ(kContexts * moves, movesDone.load());
}

}  // namespace
