// Eight threads create, log in, use, log out and destroy contexts against the
// simulator for ten seconds. Every call succeeds, and afterwards the process
// holds no more descriptors or threads than before. Run it under the thread
// sanitizer build as well.
#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ConcurrencySupport.h"
#include "RsapiTestSupport.h"
#include "SimFixture.h"
#include "rsapi.h"

namespace {

using rsapi_test::eventually;
using rskavi_test::openDescriptors;
using rskavi_test::threadCount;
using namespace kavi_robot_namespace;

void onEvent(const RobotEventInfo*, void* arg) {
  ++*static_cast<std::atomic<int>*>(arg);
}

class RsapiConcurrency : public SimFixture {};

TEST_F(RsapiConcurrency, EightThreadsCreateUseAndDestroyContextsForTenSeconds) {
  // The first login of the process installs the arm model; do it before the
  // threads so that they all compute with the same lengths from the start.
  {
    RSHD first = 0;
    ASSERT_EQ(rs_create_context(&first), RS_SUCC);
    ASSERT_EQ(rs_login(first, "127.0.0.1", port()), RS_SUCC);
    ASSERT_EQ(rs_logout(first), RS_SUCC);
    ASSERT_EQ(rs_destory_context(first), RS_SUCC);
  }
  ASSERT_TRUE(eventually([&] { return sim().sessionCount() == 0; }));
  const size_t fdsBefore = openDescriptors();
  const size_t threadsBefore = threadCount();

  constexpr int kThreads = 8;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::atomic<int> failures{0}, events{0};
  std::vector<int> rounds(kThreads, 0);
  std::vector<std::string> firstFailure(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      rskavi_test::CallCheck check(firstFailure[t], failures);
      while (std::chrono::steady_clock::now() < end) {
        RSHD h = 0;
        if (!check("rs_create_context", rs_create_context(&h)))
          continue;
        if (check("rs_setcallback_robot_event", rs_setcallback_robot_event(h, onEvent, &events)) &&
            check("rs_login", rs_login(h, "127.0.0.1", port()))) {
          double q[6] = {0.1 * t, -0.2, 1.5, 0.3, 1.5, 0.0};
          wayPoint_S fk;
          JointStatus status[6];
          RobotDiagnosis diagnosis;
          wayPoint_S here;
          float speed = 0;
          bool connected = false;
          wayPoint_S ik;
          check("rs_forward_kin", rs_forward_kin(h, q, &fk));
          check("rs_inverse_kin", rs_inverse_kin(h, q, &fk.cartPos.position, &fk.orientation, &ik));
          check("rs_get_joint_status", rs_get_joint_status(h, status));
          check("rs_get_diagnosis_info", rs_get_diagnosis_info(h, &diagnosis));
          check("rs_get_current_waypoint", rs_get_current_waypoint(h, &here));
          check("rs_get_robot_end_speed", rs_get_robot_end_speed(h, &speed));
          check("rs_get_login_status", rs_get_login_status(h, &connected));
          if (!connected)
            check("connected", -1);
          check("rs_logout", rs_logout(h));
        }
        check("rs_destory_context", rs_destory_context(h));
        ++rounds[t];
      }
    });
  }
  for (std::thread& th : threads)
    th.join();

  int total = 0;
  for (int r : rounds)
    total += r;
  RecordProperty("rounds", total);
  std::printf("%d create-login-use-destroy rounds in 10 s\n", total);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_GT(rounds[t], 0) << "thread " << t;
    EXPECT_TRUE(firstFailure[t].empty()) << "thread " << t << ": " << firstFailure[t];
  }
  EXPECT_EQ(failures, 0);
  // Sessions on the simulator side end shortly after the client closes.
  EXPECT_TRUE(eventually([&] { return sim().sessionCount() == 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(eventually([&] { return openDescriptors() <= fdsBefore; }, std::chrono::seconds(10)))
      << openDescriptors() << " descriptors, " << fdsBefore << " before";
  EXPECT_TRUE(eventually([&] { return threadCount() <= threadsBefore; }, std::chrono::seconds(10)))
      << threadCount() << " threads, " << threadsBefore << " before";
}

}  // namespace
