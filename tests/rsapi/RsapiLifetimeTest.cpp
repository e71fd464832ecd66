// Destroying a context while another thread is inside a blocking move on it:
// the move ends with an interrupted or connection-lost result, the destroy
// returns, and nothing hangs or touches the freed facade (run under the
// sanitizers too). The facade's own variant is in the facade tests.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "RsapiTestSupport.h"
#include "SimFixture.h"
#include "rsapi.h"

namespace {

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

class RsapiLifetime : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& config) override { config.armReady = true; }
};

void setJointLimits(RSHD h, double value) {
  JointVelcAccParam limits;
  for (double& v : limits.jointPara)
    v = value;
  ASSERT_EQ(RS_SUCC, rs_set_global_joint_maxacc(h, &limits));
  ASSERT_EQ(RS_SUCC, rs_set_global_joint_maxvelc(h, &limits));
}

TEST_F(RsapiLifetime, DestroyingAContextDuringABlockingMoveEndsTheMove) {
  RSHD h = 0;
  ASSERT_EQ(RS_SUCC, rs_create_context(&h));
  ASSERT_EQ(RS_SUCC, rs_login(h, "127.0.0.1", port()));
  ASSERT_EQ(RS_SUCC, rs_init_global_move_profile(h));
  // About five seconds of motion, so the destroy lands while the move runs.
  setJointLimits(h, 0.2);

  std::promise<int> moveResult;
  std::future<int> moveDone = moveResult.get_future();
  std::thread mover([&] {
    double target[6] = {1.0, 0, 0, 0, 0, 0};
    moveResult.set_value(rs_move_joint(h, target, true));
  });
  ASSERT_TRUE(rsapi_test::eventually([&] { return arm().busy(); }));

  const auto start = Clock::now();
  std::promise<int> destroyResult;
  std::future<int> destroyDone = destroyResult.get_future();
  std::thread destroyer([&] { destroyResult.set_value(rs_destory_context(h)); });
  const bool ended = destroyDone.wait_for(std::chrono::seconds(3)) == std::future_status::ready &&
                     moveDone.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!ended) {
    // Stuck threads cannot be joined; leave them and fail.
    destroyer.detach();
    mover.detach();
    FAIL() << "the destroy and the move still wait for each other";
  }
  destroyer.join();
  mover.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(RS_SUCC, destroyDone.get());
  const int move = moveDone.get();
  EXPECT_TRUE(move == ErrCode_MotionInterruptedByEvent || move == ErrCode_SocketDisconnect) << move;
  bool connected = true;
  EXPECT_EQ(RS_ERR_NO_CONTEXT, rs_get_login_status(h, &connected));

  // The move profile is process-wide: leave it as the other tests expect it.
  RSHD reset = 0;
  ASSERT_EQ(RS_SUCC, rs_create_context(&reset));
  EXPECT_EQ(RS_SUCC, rs_init_global_move_profile(reset));
  EXPECT_EQ(RS_SUCC, rs_destory_context(reset));
}

// Calls racing the destroy of their context, on a context without a
// connection: each returns success or 1002 (no context), and none touches the
// context after the destroy freed it (the sanitized runs report that). The
// window is between a call's lookup of the handle and its use of the context,
// so many short rounds are run.
TEST(RsapiLifetimeRace, CallsRacingTheDestroyOfTheirContextEndCleanly) {
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    RSHD h = 0;
    ASSERT_EQ(RS_SUCC, rs_create_context(&h));
    std::atomic<bool> go{false};
    std::atomic<int> unexpected{0};
    auto caller = [&](int kind) {
      while (!go) {
      }
      for (;;) {
        bool connected = false;
        const int result = kind == 0 ? rs_get_login_status(h, &connected) : rs_set_base_coord(h);
        if (result == RS_ERR_NO_CONTEXT)
          return;
        if (result != RS_SUCC)
          ++unexpected;
      }
    };
    std::thread first(caller, 0);
    std::thread second(caller, 1);
    go = true;
    EXPECT_EQ(RS_SUCC, rs_destory_context(h));
    first.join();
    second.join();
    ASSERT_EQ(0, unexpected.load()) << "round " << round;
  }
}

}  // namespace
