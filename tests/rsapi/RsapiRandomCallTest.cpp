// Eight threads, two on each of four contexts of the one simulated arm, make
// seeded random calls of the flat interface: moves, pause, continue, status
// reads and IO, and now and then a stop or fast stop. The controller is free
// to leave a pause without its done event (another context continued the arm
// during the pause ramp); no call may then hang, a stop must never wait behind
// another call of its context, and a fast stop must still stop the arm at
// once. A call is taken as hung when it outlasts the longest bound of the
// library's waits by a margin.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RobotControlServices.h"
#include "RsapiTestSupport.h"
#include "SimFixture.h"
#include "WaitUntil.h"
#include "rsapi.h"

namespace {

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

// Longest wait of any call in the mix (a move-control wait for its done
// event) plus a request's time-out and a margin for a loaded machine.
constexpr auto kHungAfter = RobotControlServices::kMoveControlDoneTimeout + std::chrono::seconds(3);

class RsapiRandomCalls : public SimFixture {};

TEST_F(RsapiRandomCalls, EightThreadsOfRandomCallsNeverHangAndAFastStopStillStops) {
  constexpr int kThreads = 8;
  constexpr int kContexts = 4;
  constexpr auto kRunFor = std::chrono::seconds(15);
  // A stop is sent at once and ends at the arm's stop-done event: well within
  // this on any machine, unless it queued behind another call.
  constexpr auto kStopWithin = std::chrono::milliseconds(2000);
  std::vector<RSHD> handles(kContexts, 0);
  for (RSHD& h : handles) {
    ASSERT_EQ(rs_create_context(&h), RS_SUCC);
    ASSERT_EQ(rs_login(h, "127.0.0.1", port()), RS_SUCC);
  }
  ToolDynamicsParam tool{};
  ROBOT_SERVICE_STATE started = ROBOT_SERVICE_READY;
  ASSERT_EQ(rs_robot_startup(handles[0], &tool, 6, true, true, 1000, &started), RS_SUCC);
  rs_init_global_move_profile(handles[0]);
  JointVelcAccParam limits;
  for (double& v : limits.jointPara)
    v = 1.0;
  rs_set_global_joint_maxacc(handles[0], &limits);
  rs_set_global_joint_maxvelc(handles[0], &limits);

  std::atomic<bool> hung{false};
  std::vector<std::atomic<int64_t>> inCallSinceMs(kThreads);
  std::vector<std::string> hungCall(kThreads);
  std::vector<int> calls(kThreads, 0);
  std::vector<int64_t> slowestStopMs(kThreads, 0);
  const auto start = Clock::now();
  const auto msNow = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    inCallSinceMs[t] = -1;
    threads.emplace_back([&, t] {
      std::mt19937 random(1000u + static_cast<unsigned>(t));
      std::uniform_real_distribution<double> joint(-0.4, 0.4);
      const RSHD h = handles[t % kContexts];
      while (Clock::now() - start < kRunFor) {
        // Stops are rare, so that a pause left without its done event is not
        // at once released by another context's stop.
        const int draw = static_cast<int>(random() % 256);
        const int op = draw < 2 ? 4 + draw : 6 + draw % 8;
        double q[6] = {joint(random), -0.26 + joint(random), 1.74, 0.44, 1.57, joint(random)};
        RobotState state;
        JointStatus status[6];
        wayPoint_S here;
        double value = 0;
        inCallSinceMs[t] = msNow();
        const auto callStart = Clock::now();
        switch (op) {
          case 4:
            rs_move_stop(h);
            break;
          case 5:
            rs_move_fast_stop(h);
            break;
          case 6:
          case 7:
          case 8:
            rs_move_joint(h, q, false);
            break;
          case 9:
            rs_move_pause(h);
            break;
          case 10:
            rs_move_continue(h);
            break;
          case 11:
            rs_get_robot_state(h, &state);
            break;
          case 12:
            rs_get_joint_status(h, status);
            rs_get_current_waypoint(h, &here);
            break;
          default:
            rs_set_board_io_status_by_name(h, RobotBoardUserDO, "U_DO_00", op % 2);
            rs_get_board_io_status_by_name(h, RobotBoardUserDO, "U_DO_00", &value);
            break;
        }
        if (op == 4 || op == 5) {
          slowestStopMs[t] = std::max<int64_t>(
              slowestStopMs[t],
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - callStart)
                  .count());
        }
        inCallSinceMs[t] = -1;
        ++calls[t];
      }
    });
  }
  // Watchdog: a call that outlasts every bound of the library has hung.
  const auto deadline = start + kRunFor + kHungAfter + std::chrono::seconds(5);
  bool allDone = false;
  while (!allDone && !hung && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    allDone = true;
    for (int t = 0; t < kThreads; ++t) {
      const int64_t since = inCallSinceMs[t];
      if (since >= 0 &&
          msNow() - since >
              std::chrono::duration_cast<std::chrono::milliseconds>(kHungAfter).count())
        hung = true;
      if (since >= 0 || Clock::now() - start < kRunFor)
        allDone = false;
    }
  }
  if (hung || !allDone) {
    // Threads stuck in a call cannot be joined: fast stop and destroy end
    // their waits, then they are joined.
    const auto stopStart = Clock::now();
    const int stopResult = rs_move_fast_stop(handles[0]);
    ADD_FAILURE()
        << "a call hung; fast stop returned " << stopResult << " after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopStart).count()
        << " ms";
    for (RSHD h : handles)
      rs_destory_context(h);
    for (std::thread& th : threads)
      th.join();
    return;
  }
  for (std::thread& th : threads)
    th.join();

  // Whatever state the random calls left, a fast stop goes out at once and
  // the arm comes to rest.
  double far[6] = {0.4, -0.2, 1.6, 0.4, 1.5, 0.4};
  rs_move_continue(handles[1]);
  rs_move_joint(handles[1], far, false);
  const auto stopStart = Clock::now();
  EXPECT_EQ(rs_move_fast_stop(handles[0]), RS_SUCC);
  EXPECT_LT(Clock::now() - stopStart, std::chrono::milliseconds(1500));
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return !arm().snapshot().moving; },
                                     std::chrono::milliseconds(3000)));
  int total = 0;
  int64_t slowestStop = 0;
  for (int t = 0; t < kThreads; ++t) {
    total += calls[t];
    slowestStop = std::max(slowestStop, slowestStopMs[t]);
  }
  std::printf("%d random calls on %d threads, none hung; slowest stop %lld ms\n", total, kThreads,
              static_cast<long long>(slowestStop));
  RecordProperty("calls", total);
  RecordProperty("slowest_stop_ms", static_cast<int>(slowestStop));
  EXPECT_LT(slowestStop,
            std::chrono::duration_cast<std::chrono::milliseconds>(kStopWithin).count());
  for (RSHD h : handles) {
    rs_logout(h);
    rs_destory_context(h);
  }
}

}  // namespace
