// Login, logout and the arm lifecycle of the control service (handshake,
// start-up, shutdown, move control) against a scripted loopback peer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>

#include "ControlTestSupport.h"
#include "FreshProcess.h"
#include "RobotUtilService.h"

using namespace ctl_test;
using namespace kavi_robot_namespace;

namespace {

// A zero bound polls without blocking. A positive bound lets a test assert that a call is still
// blocked after, for example, 200 ms, or has finished within 3000 ms.
bool ready(std::future<int>& f, std::chrono::milliseconds within = 0ms) {
  return f.wait_for(within) == std::future_status::ready;
}

TEST(ControlLogin, SecondLoginIsRefusedAndKeepsTheFirstConnection) {
  RulePeer peer;
  peer.answerLogin(kDh);
  RobotControlServices svc;
  ASSERT_EQ(ErrnoSucc, loginAt(svc, peer));
  RobotType type;
  RobotDhPara dh;
  // The second login goes to port+1 and must fail to connect without reaching this peer. The
  // checks below confirm this: no pending client within 100 ms and a single login arrival.
  EXPECT_EQ(ErrCode_ConnectSocketFailed,
            svc.loginService("127.0.0.1", peer.port() + 1, "u", "p", type, dh));
  EXPECT_FALSE(peer.peer().hasPendingClient(100ms));
  EXPECT_EQ(1u, peer.arrivals(CommunicationType_Login).size());
  // A command after the failed second login still succeeds, which shows the first connection was
  // kept.
  EXPECT_EQ(ErrnoSucc, svc.setRobotAtOriginPoseService());
  svc.logoutService();
  EXPECT_FALSE(svc.getCurrentConnectStatus());
}

TEST(ControlLogin, SilentJointSixQueryStillLogsInWithAFatalLine) {
  LogCapture log;
  RulePeer peer;
  peer.answerLogin(kDh);
  // Only the joint-6 flag query goes unanswered. Login must still succeed and leave exactly this
  // text at FATAL level in the log.
  peer.silence(CommunicationType_getEnableJoint6Rot360Flag);
  RobotControlServices svc;
  EXPECT_EQ(ErrnoSucc, loginAt(svc, peer));
  EXPECT_TRUE(log.containsAt(log4cplus::FATAL_LOG_LEVEL,
                             "sdk log: login completed, get joint6 retate 360 falg failed."));
  EXPECT_TRUE(svc.getCurrentConnectStatus());
  svc.logoutService();
}

TEST(ControlLogin, JointSixFlagOfTheControllerIsInstalled) {
  // Both flag values are tried, each with a fresh peer and service, so a default that never
  // changes cannot pass.
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    LogCapture log;
    RulePeer peer;
    peer.answerLogin(kDh, 0, flag);
    RobotControlServices svc;
    ASSERT_EQ(ErrnoSucc, loginAt(svc, peer));
    EXPECT_EQ(flag, RobotUtilService::getJoint6Rot360());
    // The login log line prints the installed flag as 1 or 0.
    EXPECT_TRUE(log.contains(std::string("joint6Rot360Enable=") + (flag ? "1" : "0")));
    svc.logoutService();
  }
}

// A login that does not succeed leaves the connection open for the logout
// and never asks for the joint-6 flag.
TEST(ControlLogin, FailedLoginsReportTheirCauseAndLeaveTheConnectionOpen) {
  const struct {
    const char* name;
    bool answer;
    std::string text;
    int expected;
  } cases[] = {
      {"refused", true, dhResponse(0, kDh, 2), ErrCode_ResponseReturnError},
      {"no real arm", true, dhResponse(0, kDh, 4), ErrCode_RealRobotNoExist},
      {"garbled", true, "\x0a\x03xyz", ErrCode_ResolveResponseFailed},
      {"empty", true, "", ErrCode_ResponseInfoIsNULL},
      {"silent", false, "", ErrCode_RequestTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulePeer peer;
    // When answer is false the login request is left unanswered, so that case ends at the request
    // time-out instead of with a decoded reply.
    if (c.answer) {
      peer.answer(CommunicationType_Login, c.text);
    } else {
      peer.silence(CommunicationType_Login);
    }
    RobotControlServices svc;
    EXPECT_EQ(c.expected, loginAt(svc, peer));
    // Even after a failed login the service reports itself connected. Logout is what closes the
    // socket, which the peer then observes as a client close.
    EXPECT_TRUE(svc.getCurrentConnectStatus());
    EXPECT_TRUE(peer.arrivals(CommunicationType_getEnableJoint6Rot360Flag).empty());
    EXPECT_EQ(ErrnoSucc, svc.logoutService());
    EXPECT_FALSE(svc.getCurrentConnectStatus());
    EXPECT_TRUE(peer.peer().waitForClientClose());
  }
}

TEST(ControlLogin, BadAddressesFailCleanly) {
  RobotControlServices svc;
  RobotType type;
  RobotDhPara dh;
  // A null address is rejected as a parameter error. An unresolvable name fails as a connect
  // error. Neither attempt leaves the service connected.
  EXPECT_EQ(ErrCode_ParamError, svc.loginService(nullptr, 1, "u", "p", type, dh));
  EXPECT_EQ(ErrCode_ConnectSocketFailed, svc.loginService("no.such.host", 1, "u", "p", type, dh));
  EXPECT_FALSE(svc.getCurrentConnectStatus());
}

// A host name is resolved; one that does not resolve fails within the
// lookup's bound with a log line naming it.
TEST(ControlLogin, HostNamesAreResolved) {
  RulePeer peer;
  peer.answerLogin(kDh);
  RobotControlServices svc;
  RobotType type;
  RobotDhPara dh;
  // Login runs on its own thread so this thread can wait for the peer to accept while login waits
  // for its answer.
  auto login = std::async(std::launch::async, [&] {
    return svc.loginService("localhost", peer.port(), "user", "pw", type, dh);
  });
  EXPECT_TRUE(peer.peer().waitForClient());
  EXPECT_EQ(ErrnoSucc, login.get());
  svc.logoutService();

  // The capture starts only after the first logout, so the host-name check looks at lines from the
  // failing attempt.
  LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(ErrCode_ConnectSocketFailed,
            svc.loginService("unknown-host.invalid", peer.port(), "u", "p", type, dh));
  // The failed lookup must return within 3 s.
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_TRUE(log.contains("unknown-host.invalid"));
  EXPECT_FALSE(svc.getCurrentConnectStatus());
}

// The arm model is one per process: only the first successful login installs
// its DH lengths; later logins hand the controller's values back only.
TEST(ControlLogin, DhLengthsAreInstalledOncePerProcess) {
  // Runs in a fresh process because the DH lengths install once per process, and any earlier login
  // in this test binary would already have set them. An empty returned string is a pass; any other
  // string is the failure reason.
  rskavi_test::expectInFreshProcess({}, []() -> std::string {
    // Forward kinematics of these fixed joint angles depends on the installed DH lengths.
    // Comparing positions therefore shows whether, and when, the lengths changed.
    const double q[6] = {0.3, -0.7, 1.1, 0.4, -0.9, 0.2};
    auto fkPosition = [&] {
      wayPoint_S w{};
      RobotUtilService::robotFk(q, 6, w);
      return w.cartPos.position;
    };
    auto same = [](const Pos& a, const Pos& b) {
      // Positions count as equal when every coordinate agrees within 1e-9.
      return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 &&
             std::fabs(a.z - b.z) < 1e-9;
    };
    const Pos before = fkPosition();
    if (RobotControlServices::isDhParamInstalled())
      return "installed before any login";

    // The second set differs from the first in every length, so any replacement by the second
    // login would move the forward-kinematics position.
    const RobotDhPara first{0.52, 0.47, 0.13, 0.14, 0.115, 0.097};
    const RobotDhPara second{0.30, 0.25, 0.09, 0.10, 0.08, 0.07};
    Pos afterFirst{};
    const RobotDhPara* logins[] = {&first, &second};
    for (const RobotDhPara* login : logins) {
      const RobotDhPara& dh = *login;
      RulePeer peer;
      peer.answerLogin(dh, 0);
      RobotControlServices svc;
      RobotType type = ROBOT_EGRET;
      RobotDhPara got{};
      if (loginAt(svc, peer, &type, &got) != ErrnoSucc)
        return "login failed";
      // Only A3 and D6 are compared to confirm the controller's lengths were handed back.
      if (got.A3 != dh.A3 || got.D6 != dh.D6)
        return "login did not hand back the controller's lengths";
      if (type != ROBOT_HERON)
        return "login did not hand back the controller's model";
      svc.logoutService();
      // The first login's position becomes the reference. It must differ from the start-up
      // position, and the second login must leave it unchanged.
      if (login == &first) {
        afterFirst = fkPosition();
        if (same(afterFirst, before))
          return "first login did not install the lengths";
      } else if (!same(fkPosition(), afterFirst)) {
        return "second login replaced the installed lengths";
      }
    }
    return RobotControlServices::isDhParamInstalled() ? "" : "flag not set";
  });
}

class ControlLifecycle : public LoggedInControl {};

using BlockingCall = std::function<int(RobotControlServices&, ROBOT_SERVICE_STATE&)>;

// The unused state argument only makes the signature fit BlockingCall. Passing true asks the call
// to wait for its completion event.
int blockingHandShake(RobotControlServices& s, ROBOT_SERVICE_STATE&) {
  return s.robotHandShakeService(true);
}
int blockingStartup(RobotControlServices& s, ROBOT_SERVICE_STATE& r) {
  RobotTcpParam tcp{};
  // The last argument true makes startup wait for its done event, which fills r. The non-blocking
  // call at the end of the refused-commands test leaves r untouched.
  return s.robotStartupService(tcp, 6, true, true, 1000, r, true);
}
int blockingShutdown(RobotControlServices& s, ROBOT_SERVICE_STATE&) {
  return s.robotShutdownService(true);
}

// Each blocking command waits past its response for its completion event.
TEST_F(ControlLifecycle, BlockingCommandsCompleteOnTheirEvent) {
  const struct {
    const char* name;
    BlockingCall call;
    int requestType;
    int eventType;
    int eventCode;
    bool eventBeforeResponse;
    int expected;
    // The expected state comes from the event code. For example, startup done with code 5 must
    // yield ROBOT_SETVICE_FAULT_POWER, and with code 2 must yield ROBOT_SERVICE_WORKING. A
    // handshake-failed event turns a successful response into ErrCode_ResponseReturnError.
    ROBOT_SERVICE_STATE result;
  } cases[] = {
      {"handshake ok", blockingHandShake, CommunicationType_RobotHandShake,
       RobotEvent_RobotHandShakeSucc, 0, false, ErrnoSucc, ROBOT_SERVICE_READY},
      {"handshake failed", blockingHandShake, CommunicationType_RobotHandShake,
       RobotEvent_RobotHandShakeFailed, 0, false, ErrCode_ResponseReturnError, ROBOT_SERVICE_READY},
      {"startup power fault", blockingStartup, CommunicationType_RobotStartup,
       RobotEvent_robotStartupDoneResult, 5, false, ErrnoSucc, ROBOT_SETVICE_FAULT_POWER},
      {"startup event first", blockingStartup, CommunicationType_RobotStartup,
       RobotEvent_robotStartupDoneResult, 2, true, ErrnoSucc, ROBOT_SERVICE_WORKING},
      {"shutdown", blockingShutdown, CommunicationType_RobotShutdown, RobotEvent_robotShutdownDone,
       0, false, ErrnoSucc, ROBOT_SERVICE_READY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the event-first case the request is left unanswered. The test then pushes the event and
    // only afterwards the response, so a call that ignored an event arriving before its answer
    // would hang.
    if (c.eventBeforeResponse) {
      peer.silence(c.requestType);
    } else {
      peer.answer(c.requestType, commonResponse(0));
    }
    ROBOT_SERVICE_STATE result = ROBOT_SERVICE_READY;
    // The fixture peer is shared by all cases and its arrivals accumulate, so each case waits for
    // one more arrival than it saw before.
    const size_t before = peer.arrivals(c.requestType).size();
    auto call = std::async(std::launch::async, [&] { return c.call(svc, result); });
    ASSERT_TRUE(peer.waitForArrivals(c.requestType, before + 1));
    if (c.eventBeforeResponse) {
      peer.push(CommunicationType_Event, eventText(c.eventType, c.eventCode));
      peer.push(c.requestType, commonResponse(0));
    } else {
      // Answered, but still waiting for the event.
      EXPECT_FALSE(ready(call, 200ms));
      peer.push(CommunicationType_Event, eventText(c.eventType, c.eventCode));
    }
    ASSERT_TRUE(ready(call, 3000ms));
    EXPECT_EQ(c.expected, call.get());
    EXPECT_EQ(c.result, result);
  }
}

TEST_F(ControlLifecycle, RefusedOrUnsentBlockingCommandsDoNotWait) {
  peer.answer(CommunicationType_RobotStartup, commonResponse(2));
  peer.answer(CommunicationType_RobotShutdown, commonResponse(4));
  ROBOT_SERVICE_STATE result = ROBOT_SERVICE_CLOSED;
  const auto start = Clock::now();
  // Refusal codes 2 and 4 map to the same errors as at login. Neither call may wait for an event,
  // as the 500 ms bound and the unchanged CLOSED state show.
  EXPECT_EQ(ErrCode_ResponseReturnError, blockingStartup(svc, result));
  EXPECT_EQ(ErrCode_RealRobotNoExist, blockingShutdown(svc, result));
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(ROBOT_SERVICE_CLOSED, result);
  // Not blocking: only the response counts.
  peer.answer(CommunicationType_RobotStartup, commonResponse(0));
  RobotTcpParam tcp{};
  // With blocking off, startup returns at its response and does not write the state.
  EXPECT_EQ(ErrnoSucc, svc.robotStartupService(tcp, 6, true, true, 1000, result, false));
  EXPECT_EQ(ROBOT_SERVICE_CLOSED, result);
}

TEST_F(ControlLifecycle, MoveControlWaitsOnlyWhenTheControllerSaysSo) {
  const int pause = CommunicationType_RobotMoveControlType_Pause;
  const int slow = CommunicationType_RobotMoveControlType_SlowStop;
  const int fast = CommunicationType_RobotMoveControlType_FastStop;
  const int cont = CommunicationType_RobotMoveControlType_Continue;
  // Cases that do not push an event, or do not push a wrong event, use -1.
  const int none = -1;
  const struct {
    int type;
    std::string answer;
    int wrongEvent;  // must not end the wait
    int event;       // ends the wait
    // Per the cases, result 1 makes the call wait for a done event and 2 returns success at once.
    // Result 0, and the (1, 2) answer, fail with the error for the command's type. A continue
    // answered with 7 is reported as ErrCode_moveControlSlowStopFailed.
    int expected;
  } cases[] = {
      {pause, moveFuncResult(2), none, none, ErrnoSucc},
      {pause, moveFuncResult(1), RobotEvent_RobotMoveControlContinueDone,
       RobotEvent_RobotMoveControlPauseDone, ErrnoSucc},
      {pause, moveFuncResult(1), none, RobotEvent_RobotMoveControlStopDone, ErrnoSucc},
      {pause, moveFuncResult(1), none, RobotEvent_softEmergency, ErrnoSucc},
      {slow, moveFuncResult(1), RobotEvent_RobotMoveControlPauseDone,
       RobotEvent_RobotMoveControlStopDone, ErrnoSucc},
      {fast, moveFuncResult(1), none, RobotEvent_softEmergency, ErrnoSucc},
      {cont, moveFuncResult(1), RobotEvent_RobotMoveControlPauseDone,
       RobotEvent_RobotMoveControlContinueDone, ErrnoSucc},
      {pause, moveFuncResult(0), none, none, ErrCode_moveControlPauseFailed},
      {pause, moveFuncResult(1, 2), none, none, ErrCode_moveControlPauseFailed},
      {slow, moveFuncResult(0), none, none, ErrCode_moveControlSlowStopFailed},
      {fast, moveFuncResult(0), none, none, ErrCode_moveControlFastStopFailed},
      {cont, moveFuncResult(0), none, none, ErrCode_moveControlContinueFailed},
      {cont, moveFuncResult(7), none, none, ErrCode_moveControlSlowStopFailed},
      {pause, "\xff", none, none, ErrCode_ResolveResponseFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " event " << c.event);
    peer.answer(c.type, c.answer);
    const size_t before = peer.answers(c.type).size();
    auto call = std::async(std::launch::async, [&] {
      return svc.robotMoveControlService(static_cast<CommunicationCommandType>(c.type));
    });
    if (c.event != none) {
      // Waiting for the peer's answer first ensures both events arrive while the call is already
      // in its event wait.
      ASSERT_TRUE(peer.waitForAnswers(c.type, before + 1));
      if (c.wrongEvent != none)
        peer.push(CommunicationType_Event, eventText(c.wrongEvent, 0));
      EXPECT_FALSE(ready(call, 200ms));
      // The count taken before the push lets the wait below match this case's callback rather than
      // one from an earlier case.
      const size_t seen = events.ofType(c.event).size();
      peer.push(CommunicationType_Event, eventText(c.event, 0));
      // The callback comes after every reaction: the next case starts clean.
      ASSERT_TRUE(events.waitForType(c.event, seen + 1));
    }
    ASSERT_TRUE(ready(call, 3000ms));
    EXPECT_EQ(c.expected, call.get());
  }
}

// A pause or continue whose done event never comes must not hold back a stop:
// both stops go out and end at once while the other call still waits, and
// their stop-done event ends that wait too.
TEST_F(ControlLifecycle, StopsGoOutAtOnceWhileAnotherMoveControlWaits) {
  const int pause = CommunicationType_RobotMoveControlType_Pause;
  const int cont = CommunicationType_RobotMoveControlType_Continue;
  // All four pairs run on one fixture, so counts are again taken relative to what was already
  // seen.
  for (int waiting : {pause, cont}) {
    for (int stop : {CommunicationType_RobotMoveControlType_FastStop,
                     CommunicationType_RobotMoveControlType_SlowStop}) {
      SCOPED_TRACE(testing::Message() << "waiting " << waiting << " stop " << stop);
      peer.answer(waiting, moveFuncResult(1));
      peer.answer(stop, moveFuncResult(1));
      const size_t waitingBefore = peer.answers(waiting).size();
      auto blocked = std::async(std::launch::async, [&] {
        return svc.robotMoveControlService(static_cast<CommunicationCommandType>(waiting));
      });
      ASSERT_TRUE(peer.waitForAnswers(waiting, waitingBefore + 1));
      // The pause or continue has been answered with 1 and must now be blocked in its event wait.
      EXPECT_FALSE(ready(blocked, 100ms));

      const size_t stopBefore = peer.arrivals(stop).size();
      const auto start = Clock::now();
      auto stopping = std::async(std::launch::async, [&] {
        return svc.robotMoveControlService(static_cast<CommunicationCommandType>(stop));
      });
      // On a failure below, logout ends both waits before the futures are
      // destroyed (a stop queued behind the pause would wait forever).
      struct EndWaitsOnFailure {
        RobotControlServices& svc;
        ~EndWaitsOnFailure() {
          if (::testing::Test::HasFailure())
            svc.logoutService();
        }
      } endWaits{svc};
      ASSERT_TRUE(peer.waitForArrivals(stop, stopBefore + 1, 500ms));
      EXPECT_LT(Clock::now() - start, 500ms);
      // A single stop-done event must end both the stop and the pause or continue that was still
      // waiting.
      peer.push(CommunicationType_Event, eventText(RobotEvent_RobotMoveControlStopDone, 0));
      ASSERT_TRUE(ready(stopping, 500ms));
      EXPECT_EQ(ErrnoSucc, stopping.get());
      ASSERT_TRUE(ready(blocked, 500ms));
      EXPECT_EQ(ErrnoSucc, blocked.get());
    }
  }
}

// Losing the connection ends every wait that needs an event from it, and
// never as a success; the disconnect event still reaches the callback.
TEST_F(ControlLifecycle, LostConnectionEndsEveryWaitAsAFailure) {
  peer.answer(CommunicationType_RobotMoveControlType_Pause, moveFuncResult(1));
  ROBOT_SERVICE_STATE r1 = ROBOT_SERVICE_CLOSED, r2 = ROBOT_SERVICE_CLOSED,
                      r3 = ROBOT_SERVICE_CLOSED;
  auto handShake = std::async(std::launch::async, [&] { return blockingHandShake(svc, r1); });
  auto startup = std::async(std::launch::async, [&] { return blockingStartup(svc, r2); });
  auto shutdown = std::async(std::launch::async, [&] { return blockingShutdown(svc, r3); });
  auto pause = std::async(std::launch::async, [&] {
    return svc.robotMoveControlService(CommunicationType_RobotMoveControlType_Pause);
  });
  // The move wait is prepared before the disconnect, so it must end as Disconnected and not keep
  // waiting for a target.
  const auto token = svc.prepareRobotMoveWait();
  auto move =
      std::async(std::launch::async, [&] { return svc.waitRobotMoveAtTrackTargetPos(token); });
  for (int type : {CommunicationType_RobotHandShake, CommunicationType_RobotStartup,
                   CommunicationType_RobotShutdown, CommunicationType_RobotMoveControlType_Pause}) {
    // All four requests are answered before the close, so each call is in its event wait rather
    // than its response wait when the link drops.
    ASSERT_TRUE(peer.waitForAnswers(type, 1)) << type;
  }
  EXPECT_FALSE(ready(startup, 100ms));
  peer.peer().closeClient();

  std::future<int>* waits[] = {&handShake, &startup, &shutdown, &pause};
  for (auto* w : waits) {
    ASSERT_TRUE(ready(*w, 3000ms));
    EXPECT_EQ(ErrCode_SocketDisconnect, w->get());
  }
  ASSERT_EQ(std::future_status::ready, move.wait_for(3000ms));
  EXPECT_EQ(RobotMoveWaitResult::Disconnected, move.get());
  // Startup leaves its state at CLOSED when the wait ends by disconnect.
  EXPECT_EQ(ROBOT_SERVICE_CLOSED, r2);
  ASSERT_TRUE(events.waitForType(RobotEvent_socketDisconnected));
}

TEST_F(ControlLifecycle, LogoutEndsAWaitingStartup) {
  ROBOT_SERVICE_STATE result = ROBOT_SERVICE_CLOSED;
  auto startup = std::async(std::launch::async, [&] { return blockingStartup(svc, result); });
  ASSERT_TRUE(peer.waitForAnswers(CommunicationType_RobotStartup, 1));
  EXPECT_FALSE(ready(startup, 100ms));
  // Logout succeeds while startup is blocked in its event wait, and it ends that wait with
  // ErrCode_SocketDisconnect.
  EXPECT_EQ(ErrnoSucc, svc.logoutService());
  ASSERT_TRUE(ready(startup, 3000ms));
  EXPECT_EQ(ErrCode_SocketDisconnect, startup.get());
  EXPECT_EQ(ROBOT_SERVICE_CLOSED, result);
}

TEST_F(ControlLifecycle, SimpleCommandsSendTheirValue) {
  EXPECT_EQ(ErrnoSucc, svc.robotControlService(ClearRobotCurrentAlarm));
  EXPECT_EQ(ErrnoSucc, svc.armPowerControlService(true));
  EXPECT_EQ(ErrnoSucc, svc.rootReleaseBrake());
  EXPECT_EQ(ErrnoSucc, svc.collisionRecover());
  // Each push switch is sent both on and off.
  for (bool on : {true, false}) {
    EXPECT_EQ(ErrnoSucc, svc.setRealTimeJointStatusPush(on));
    EXPECT_EQ(ErrnoSucc, svc.setRealTimeJointAnglePush(on));
    EXPECT_EQ(ErrnoSucc, svc.setRealTimeEndSpeedPush(on));
  }
  comm::ProtoCommunicationGeneralData control, power;
  ASSERT_EQ(1u, peer.texts(CommunicationType_RobotControl).size());
  ASSERT_TRUE(control.ParseFromString(peer.texts(CommunicationType_RobotControl)[0]));
  // The control request carries its command as the single property1 entry. The power request
  // carries true as its single property2 entry.
  ASSERT_EQ(1, control.property1_size());
  EXPECT_EQ(ClearRobotCurrentAlarm, control.property1(0));
  ASSERT_TRUE(power.ParseFromString(peer.texts(CommunicationType_SetRobotPowerStatus)[0]));
  ASSERT_EQ(1, power.property2_size());
  EXPECT_TRUE(power.property2(0));
  EXPECT_EQ("", peer.texts(CommunicationType_SetRobotReleaseBrake)[0]);
  // Each of these six request types must have arrived exactly once.
  for (int type : {4, 5, 8, 9, 12, 13})
    EXPECT_EQ(1u, peer.arrivals(type).size()) << type;
}

}  // namespace
