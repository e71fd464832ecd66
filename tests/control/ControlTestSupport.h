// Helpers for the control-service tests on top of the test kit (rule-driven
// peer, canned answers, bounded wait): a capture of the trace log, logging a
// service in at a peer, an event recorder and a logged-in fixture.
#ifndef RSKAVI_TEST_CONTROL_TEST_SUPPORT_H
#define RSKAVI_TEST_CONTROL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CannedAnswers.h"
#include "LogCapture.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"
#include "RulePeer.h"
#include "WaitUntil.h"

namespace ctl_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace comm = kavi::robot::communication;
namespace common = kavi::robot::common;

// The kit's rule-driven peer, canned answers and wait, under this
// namespace's names.
using namespace rskavi_test;

// Logs svc in at the peer (which must answer login); the peer accepts the
// connection while login waits for its answer.
inline int loginAt(RobotControlServices& svc,
                   RulePeer& peer,
                   kavi_robot_namespace::RobotType* typeOut = nullptr,
                   kavi_robot_namespace::RobotDhPara* dhOut = nullptr) {
  kavi_robot_namespace::RobotType type = kavi_robot_namespace::ROBOT_HERON;
  kavi_robot_namespace::RobotDhPara dh{};
  auto login = std::async(std::launch::async, [&] {
    return svc.loginService("127.0.0.1", peer.port(), "user", "pw", type, dh);
  });
  EXPECT_TRUE(peer.peer().waitForClient());
  const int ret = login.get();
  if (typeOut != nullptr)
    *typeOut = type;
  if (dhOut != nullptr)
    *dhOut = dh;
  return ret;
}

// Event callback recorder.
struct EventLog {
  struct Entry {
    int type;
    int code;
    std::string content;
    bool atTargetFlag;
    bool abnormalFlag;
  };
  RobotControlServices* service = nullptr;
  mutable std::mutex mutex;
  std::vector<Entry> entries;

  static void callback(const kavi_robot_namespace::RobotEventInfo* event, void* arg) {
    auto* self = static_cast<EventLog*>(arg);
    Entry e{static_cast<int>(event->eventType), event->eventCode, event->eventContent,
            self->service != nullptr && self->service->getRobotMoveAtTrackTargetSignalFlag(),
            self->service != nullptr && self->service->getRobotMoveAbnormalStopFlag()};
    std::lock_guard<std::mutex> lock(self->mutex);
    self->entries.push_back(e);
  }
  void attach(RobotControlServices& svc) {
    service = &svc;
    svc.robotServiceRegisterRobotEventInfoCallbackService(&EventLog::callback, this);
  }
  std::vector<Entry> ofType(int type) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Entry> out;
    for (const auto& e : entries) {
      if (e.type == type)
        out.push_back(e);
    }
    return out;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
  }
  bool waitForType(int type, size_t count = 1, std::chrono::milliseconds timeout = 3000ms) const {
    return waitUntil([&] { return ofType(type).size() >= count; }, timeout);
  }
};

// Model-0 DH lengths, the ones the library starts with.
inline const kavi_robot_namespace::RobotDhPara& kDh = kModel0Dh;

// A control service logged in to a scripted peer, with its events recorded.
class LoggedInControl : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.answerLogin(kDh);
    events.attach(svc);
    ASSERT_EQ(kavi_robot_namespace::ErrnoSucc, loginAt(svc, peer));
  }
  void TearDown() override { svc.logoutService(); }

  RulePeer peer;
  RobotControlServices svc;
  EventLog events;
};

}  // namespace ctl_test

#endif
