// Pushes in the steady state allocate nothing on the receive thread: the
// frame is cut out of the receive buffer, decoded in place into reused
// messages and handed to the callback. Its own program, because it replaces
// the global allocation functions to count what the receive thread asks for.
#include <gtest/gtest.h>

#include <atomic>

#include "AllocationCounter.h"
#include "ControlTestSupport.h"

namespace {

using namespace ctl_test;
using namespace kavi_robot_namespace;

std::atomic<int> g_pushes{0};

// Called from the callbacks, so only the receive thread's allocations count.
void markAndCount() {
  rskavi_test::countAllocationsOnThisThread();
  ++g_pushes;
}

class PushAllocation : public LoggedInControl {};

TEST_F(PushAllocation, SteadyStatePushesAllocateNothing) {
  svc.robotServiceRegisterRealTimeJointStatusCallbackService(
      [](const JointStatus*, int, void*) { markAndCount(); }, nullptr);
  svc.robotServiceRegisterRealTimeRoadPointCallbackService(
      [](const wayPoint_S*, void*) { markAndCount(); }, nullptr);
  svc.robotServiceRegisterRealTimeEndSpeedCallbackService([](double, void*) { markAndCount(); },
                                                          nullptr);
  const double q[6] = {0.1, -0.2, 0.3, -0.4, 0.5, -0.6};
  struct Push {
    CommunicationCommandType type;
    std::string text;
  };
  const Push pushes[] = {
      {CommunicationType_RealTimeJointStatus, jointStatusText(6)},
      {CommunicationType_RealTimeRobotJointAngle, jointAngleText(q)},
      {CommunicationType_RealTimeRobotEndSpeed, generalData({1500}, {})},
  };
  constexpr int kRounds = 50;
  auto sendRounds = [&](int rounds) {
    const int target = g_pushes.load() + rounds * static_cast<int>(std::size(pushes));
    for (int r = 0; r < rounds; ++r) {
      for (const Push& p : pushes)
        ASSERT_TRUE(peer.push(p.type, p.text));
    }
    ASSERT_TRUE(waitUntil([&] { return g_pushes.load() >= target; }, 5000ms));
  };
  // The first pushes of each kind may grow the reused messages.
  sendRounds(5);
  const size_t before = rskavi_test::countedAllocations();
  sendRounds(kRounds);
  EXPECT_EQ(0u, rskavi_test::countedAllocations() - before)
      << "allocations on the receive thread for " << kRounds * std::size(pushes) << " pushes";
}

}  // namespace
