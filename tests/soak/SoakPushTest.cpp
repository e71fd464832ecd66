// Real-time joint-status pushes at 1 kHz for a long time (10 s in the short
// run, 10 minutes in the full one): the simulator numbers every push it puts
// on the wire, and the callback must see every number, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ServiceInterface.h"
#include "SimFixture.h"
#include "SoakSupport.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

// Written by the receive thread only; read by the test while it runs.
struct Sequence {
  std::atomic<long long> first{-1}, last{-1}, received{0}, gaps{0}, outOfOrder{0};
  std::atomic<long long> longestPauseUs{0};
  Clock::time_point previous;

  static void onStatus(const JointStatus* status, int size, void* arg) {
    auto* self = static_cast<Sequence*>(arg);
    if (size < 1)
      return;
    const long long n = status[0].jointTagCurrentI;
    const auto now = Clock::now();
    if (self->last >= 0) {
      if (n > self->last + 1)
        self->gaps += n - self->last - 1;
      else if (n <= self->last)
        ++self->outOfOrder;
      const long long us =
          std::chrono::duration_cast<std::chrono::microseconds>(now - self->previous).count();
      if (us > self->longestPauseUs)
        self->longestPauseUs = us;
    } else {
      self->first = n;
    }
    self->previous = now;
    self->last = n;
    ++self->received;
  }
};

class SoakPush : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& config) override {
    config.pushHz = 1000;
    config.numberPushes = true;
  }
};

TEST_F(SoakPush, OneKilohertzPushesArriveWithoutAGap) {
  const int seconds = soak::scaled(10, 600);
  soak::Figures figures("1-kHz joint-status pushes", std::to_string(seconds) + " s");
  ServiceInterface robot;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogin("127.0.0.1", port(), "soak", "soak"));
  Sequence seq;
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceRegisterRealTimeJointStatusCallback(&Sequence::onStatus, &seq));
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  // A soak: the test only watches the counters until the time is up.
  while (Clock::now() < end && seq.gaps == 0 && seq.outOfOrder == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogout());

  figures.add("pushes received", static_cast<double>(seq.received));
  figures.add("per second", seq.received / elapsed);
  figures.add("gaps", static_cast<double>(seq.gaps));
  figures.add("out of order", static_cast<double>(seq.outOfOrder));
  figures.add("longest pause ms", seq.longestPauseUs / 1000.0);
  figures.add("dropped by the simulator (client not reading)",
              static_cast<double>(sim().droppedPushes()));
  EXPECT_GT(seq.received, 0);
  EXPECT_EQ(0, seq.gaps);
  EXPECT_EQ(0, seq.outOfOrder);
  EXPECT_EQ(seq.last - seq.first + 1, seq.received);
  EXPECT_EQ(0u, sim().droppedPushes());
}

}  // namespace
