// A requester reads its own answer off the socket while the receive thread
// is idle. What must not change: frames that are not its answer reach their
// owners in stream order, every callback still runs on the receive thread,
// and a lost connection ends the request at once.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "ControlTestSupport.h"

using namespace ctl_test;
using namespace kavi_robot_namespace;

namespace {

class CallerRead : public LoggedInControl {};

// The threads callbacks ran on, and what they saw.
struct CallbackThreads {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<int> eventTypes;
  int jointStatusCalls = 0;

  static void onEvent(const RobotEventInfo* event, void* arg) {
    auto* self = static_cast<CallbackThreads*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->threads.insert(std::this_thread::get_id());
    self->eventTypes.push_back(static_cast<int>(event->eventType));
  }
  static void onJointStatus(const JointStatus*, int, void* arg) {
    auto* self = static_cast<CallbackThreads*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->threads.insert(std::this_thread::get_id());
    ++self->jointStatusCalls;
  }
  void attach(RobotControlServices& svc) {
    svc.robotServiceRegisterRobotEventInfoCallbackService(&onEvent, this);
    svc.robotServiceRegisterRealTimeJointStatusCallbackService(&onJointStatus, this);
  }
  size_t events(int type) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(std::count(eventTypes.begin(), eventTypes.end(), type));
  }
  int jointStatus() {
    std::lock_guard<std::mutex> lock(mutex);
    return jointStatusCalls;
  }
};

// An event and a push just before the answer and an event right after it:
// the request gets its answer, the frames before it have been handled when
// it returns, and all of them ran on one thread that is not the requester.
TEST_F(CallerRead, FramesAroundTheAnswerAreHandledInOrderOnTheReceiveThread) {
  CallbackThreads seen;
  seen.attach(svc);
  RulePeer::Rule rule;
  rule.text = commonResponse(0);
  rule.before = {{CommunicationType_Event, eventText(RobotEvent_collision, 1)},
                 {CommunicationType_RealTimeJointStatus, jointStatusText(6)}};
  rule.after = {{CommunicationType_Event, eventText(RobotEvent_powerChanged, 2)}};
  peer.setRule(CommunicationType_SetRobotAtOriginPose, rule);

  constexpr int kRequests = 20;
  for (int i = 1; i <= kRequests; ++i) {
    ASSERT_EQ(ErrnoSucc, svc.setRobotAtOriginPoseService()) << "request " << i;
    EXPECT_EQ(static_cast<size_t>(i), seen.events(RobotEvent_collision)) << "request " << i;
    EXPECT_EQ(i, seen.jointStatus()) << "request " << i;
  }
  ASSERT_TRUE(waitUntil([&] { return seen.events(RobotEvent_powerChanged) == kRequests; }));
  std::lock_guard<std::mutex> lock(seen.mutex);
  for (size_t i = 0; i < seen.eventTypes.size(); ++i) {
    EXPECT_EQ(i % 2 == 0 ? RobotEvent_collision : RobotEvent_powerChanged, seen.eventTypes[i])
        << "event " << i;
  }
  ASSERT_EQ(1u, seen.threads.size());
  EXPECT_NE(std::this_thread::get_id(), *seen.threads.begin());
}

// While one requester reads, the answer to another type comes first: the
// reader stores it for its owner, who returns with its own answer (not the
// reader's) before the reader's answer has even been sent.
TEST_F(CallerRead, AnswerOfAnotherTypeReachesItsRequester) {
  const int typeA = CommunicationType_SetRobotAtOriginPose;
  const int typeB = CommunicationType_CollisionRecover;
  peer.answer(typeA, commonResponse(0), 400ms);
  peer.answer(typeB, commonResponse(4), 50ms);

  auto a = std::async(std::launch::async, [&] { return svc.setRobotAtOriginPoseService(); });
  ASSERT_TRUE(peer.waitForArrivals(typeA, 1));
  EXPECT_EQ(ErrCode_RealRobotNoExist, svc.collisionRecover());
  const auto bReturned = Clock::now();
  EXPECT_EQ(ErrnoSucc, a.get());
  ASSERT_EQ(1u, peer.answers(typeA).size());
  EXPECT_LT(bReturned, peer.answers(typeA).front().at);
}

// Pushes sent back to back while requests run: every request is answered,
// every push reaches its callback, and only ever on the receive thread.
TEST_F(CallerRead, PushesDuringRequestsAllReachTheReceiveThread) {
  CallbackThreads seen;
  seen.attach(svc);
  constexpr int kPushes = 400;
  std::atomic<bool> pushed{true};
  std::thread pusher([&] {
    for (int i = 0; i < kPushes; ++i) {
      if (!peer.push(CommunicationType_RealTimeJointStatus, jointStatusText(6)))
        pushed = false;
    }
  });
  int answered = 0;
  while (seen.jointStatus() < kPushes / 2 || answered < 50) {
    ASSERT_EQ(ErrnoSucc, svc.setRobotAtOriginPoseService());
    ++answered;
    if (answered > 5000)
      break;
  }
  pusher.join();
  ASSERT_TRUE(pushed.load());
  ASSERT_TRUE(waitUntil([&] { return seen.jointStatus() == kPushes; }))
      << seen.jointStatus() << " of " << kPushes;
  std::lock_guard<std::mutex> lock(seen.mutex);
  ASSERT_EQ(1u, seen.threads.size());
  EXPECT_NE(std::this_thread::get_id(), *seen.threads.begin());
  EXPECT_NE(pusher.get_id(), *seen.threads.begin());
}

// A request whose answer will never come ends with ErrCode_SocketDisconnect
// as soon as the connection goes, not at its time-out; a peer's close still
// makes exactly one disconnect event, a logout none.
TEST(CallerReadConnection, LostConnectionEndsTheRequestAtOnce) {
  const struct {
    const char* name;
    bool peerCloses;
  } cases[] = {{"peer closes", true}, {"logout", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulePeer peer;
    peer.answerLogin(kDh);
    peer.silence(CommunicationType_SetRobotAtOriginPose);
    RobotControlServices svc;
    EventLog events;
    events.attach(svc);
    ASSERT_EQ(ErrnoSucc, loginAt(svc, peer));

    auto request =
        std::async(std::launch::async, [&] { return svc.setRobotAtOriginPoseService(); });
    ASSERT_TRUE(peer.waitForArrivals(CommunicationType_SetRobotAtOriginPose, 1));
    if (c.peerCloses) {
      peer.peer().closeClient();
    } else {
      svc.logoutService();
    }
    // At its time-out it would end with ErrCode_RequestTimeout.
    EXPECT_EQ(ErrCode_SocketDisconnect, request.get());
    if (c.peerCloses) {
      ASSERT_TRUE(events.waitForType(RobotEvent_socketDisconnected));
    }
    svc.logoutService();
    EXPECT_EQ(c.peerCloses ? 1u : 0u, events.ofType(RobotEvent_socketDisconnected).size());
  }
}

}  // namespace
