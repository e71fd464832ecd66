// Destroying a facade while another thread is inside one of its calls: the
// call ends at once with a connection-lost result, the destructor returns,
// and nothing touches the freed object (these tests also run under
// AddressSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "CommunicationMateType.h"
#include "FacadeTestSupport.h"

using namespace kavi_robot_namespace;
using rskavi_test::FakeController;
using Reply = FakeController::MoveReply;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kPose[6] = {0.2, -0.3, 1.4, 0.3, 1.5, 0.1};

int jointMove(ServiceInterface& robot, bool block) {
  double joints[6];
  std::copy(kPose, kPose + 6, joints);
  return robot.robotServiceJointMove(joints, block);
}

int blockingStartup(ServiceInterface& robot) {
  ToolDynamicsParam tool;
  ServiceInterface::initToolDynamicsParamDataType(tool);
  ROBOT_SERVICE_STATE result = ROBOT_SERVICE_READY;
  return robot.rootServiceRobotStartup(tool, 6, true, true, 1000, result, true);
}

TEST(FacadeLifetime, DestroyingWhileACallIsInsideEndsTheCallPromptly) {
  struct Case {
    const char* name;
    Reply moveReply;
    std::function<int(ServiceInterface&)> call;
    // The call is inside the facade once a frame of this type has arrived.
    int sentType;
    std::set<int> results;
  };
  const Case cases[] = {
      {"blocking move waiting for arrival",
       Reply::ResponseOnly,
       [](ServiceInterface& r) { return jointMove(r, true); },
       CommunicationType_RobotMove,
       {ErrCode_MotionInterruptedByEvent, ErrCode_SocketDisconnect}},
      {"blocking start-up waiting for its event",
       Reply::ResponseOnly,
       blockingStartup,
       CommunicationType_RobotStartup,
       {ErrCode_SocketDisconnect}},
      {"request waiting for its response",
       Reply::NoResponse,
       [](ServiceInterface& r) { return jointMove(r, false); },
       CommunicationType_RobotMove,
       {ErrCode_SocketDisconnect}},
      {"collision-class read waiting for its response",
       Reply::NoResponse,
       [](ServiceInterface& r) {
         int grade = 0;
         return r.robotServiceGetRobotCollisionCurrentService(grade);
       },
       CommunicationType_GetRobotCollisionCurrent,
       {ErrCode_SocketDisconnect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeController controller;
    controller.setMoveReply(c.moveReply);
    controller.rules().silence(CommunicationType_GetRobotCollisionCurrent);
    auto* robot = new ServiceInterface();
    ASSERT_EQ(ErrnoSucc, rskavi_test::loginTo(*robot, controller));

    std::promise<int> callResult;
    std::future<int> callDone = callResult.get_future();
    std::thread caller([&] { callResult.set_value(c.call(*robot)); });
    ASSERT_TRUE(rskavi_test::waitUntil([&] { return controller.count(c.sentType) == 1; }));
    // Inside the wait, well before a request's 0.8-s time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto start = Clock::now();
    std::promise<void> destroyed;
    std::future<void> destroyDone = destroyed.get_future();
    std::thread destroyer([&] {
      delete robot;
      destroyed.set_value();
    });
    const bool ended = destroyDone.wait_for(std::chrono::seconds(3)) == std::future_status::ready &&
                       callDone.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!ended) {
      // Stuck threads cannot be joined; leave them and fail.
      destroyer.detach();
      caller.detach();
      FAIL() << "destructor and call still wait for each other";
    }
    destroyer.join();
    caller.join();
    // Far below the start-up's 60 s; a request that waited out its 0.8-s
    // time-out instead of being woken shows in its result.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    const int result = callDone.get();
    EXPECT_TRUE(c.results.count(result) == 1) << result;
  }
}

}  // namespace
