// Each fault switch of the simulator does what it says.
#include <gtest/gtest.h>

#include <functional>

#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "SimFixture.h"
#include "SimMessages.h"
#include "SimTestClient.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

namespace {

// A case's name becomes the test name; its check drives the server's fault switches and verifies
// what the client sees.
struct FaultCase {
  const char* name;
  std::function<void(kavisim::SimServer&, SimTestClient&)> check;
};

// Parameterized over kCases, each run on a fresh fixture with the arm ready.
class SimFaultTest : public SimFixture, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }
};

TEST_P(SimFaultTest, DoesWhatItSays) {
  SimTestClient client(port());
  ASSERT_TRUE(client.connected());
  // One exchange first: the simulator knows the connection from then on.
  ASSERT_GE(client.request(CommunicationType_GetRobotCurrentState, ""), 0);
  // The check gets the server to set faults on and a client that has already exchanged one frame.
  GetParam().check(sim(), client);
}

// Starts from a default fault and lets the lambda set only the fields the case needs.
kavisim::CommandFault fault(std::function<void(kavisim::CommandFault&)> set) {
  kavisim::CommandFault f;
  set(f);
  return f;
}

// Any later request still gets its answer: the connection survived.
void expectAlive(SimTestClient& c) {
  // request returns the answer's frame index, or -1 when none came within its timeout.
  EXPECT_GE(c.request(CommunicationType_GetRobotCurrentState, ""), 0)
      << "connection unusable afterwards";
}

const FaultCase kCases[] = {
    {"DelayedResponse",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // A 300 ms delay with a 1000 ms timeout: the answer must arrive, at least 0.29 s after the
       // send.
       s.faults().set(CommunicationType_GetRobotCurrentState,
                      fault([](kavisim::CommandFault& f) { f.delayMs = 300; }));
       auto sent = SimTestClient::Clock::now();
       int i = c.request(CommunicationType_GetRobotCurrentState, "", 1000ms);
       ASSERT_GE(i, 0);
       EXPECT_GE(std::chrono::duration<double>(c.frame(i).at - sent).count(), 0.29);
     }},
    {"DroppedResponseOnce",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // remaining = 1 drops only the next answer: the 500 ms request times out with -1, and the
       // following request is answered.
       s.faults().set(CommunicationType_GetRobotCurrentState, fault([](kavisim::CommandFault& f) {
                        f.drop = true;
                        f.remaining = 1;
                      }));
       EXPECT_EQ(c.request(CommunicationType_GetRobotCurrentState, "", 500ms), -1);
       expectAlive(c);
     }},
    {"GarbledResponse",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // The answer frame still arrives, but its payload must not parse as general data.
       s.faults().set(CommunicationType_GetRobotCurrentState,
                      fault([](kavisim::CommandFault& f) { f.garble = true; }));
       int i = c.request(CommunicationType_GetRobotCurrentState, "");
       ASSERT_GE(i, 0);
       pbm::ProtoCommunicationGeneralData g;
       EXPECT_FALSE(g.ParseFromString(c.frame(i).text));
     }},
    {"ControllerErrorCodeOnContentResponse",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // An error code on a query still sends a complete joint-angle answer, with one error entry
       // carrying code 4.
       s.faults().set(CommunicationType_GetRobotJointAngle,
                      fault([](kavisim::CommandFault& f) { f.errorCode = 4; }));
       int i = c.request(CommunicationType_GetRobotJointAngle, "");
       pbc::ProtoJointAngleResponse r;
       ASSERT_TRUE(r.ParseFromString(c.frame(i).text)) << "an error answer must still be complete";
       ASSERT_EQ(r.errorinfo_size(), 1);
       EXPECT_EQ(r.errorinfo(0).errorcode(), 4);
     }},
    {"ControllerErrorCodeRefusesTheCommand",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // An error code on a setter refuses it with code 3, and output 33 is left at 0.
       s.faults().set(CommunicationType_SetInterfaceBoardOneDOStatus,
                      fault([](kavisim::CommandFault& f) { f.errorCode = 3; }));
       pbm::ProtoCommunicationRobotDiagnosisIOData set;
       set.set_type(0);
       auto* d = set.add_iodesc();
       d->set_addr(33);
       d->set_value(1);
       d->set_type(0);
       EXPECT_EQ(c.commonCode(c.request(CommunicationType_SetInterfaceBoardOneDOStatus, set)), 3);
       EXPECT_EQ(s.ioBoard().value(kavisim::IoKind::DO, 33), 0);
     }},
    {"CompletionEventBeforeResponse",
     [](kavisim::SimServer& s, SimTestClient& c) {
       s.faults().set(CommunicationType_RobotMoveControlType_Pause,
                      fault([](kavisim::CommandFault& f) { f.eventBeforeResponse = true; }));
       // The completion event must come before the answer: its frame index is lower than the
       // response's; 0 ms suffices since request has already read both.
       size_t from = c.count();
       int r = c.request(CommunicationType_RobotMoveControlType_Pause, "");
       ASSERT_GE(r, 0);
       int e = c.waitEvent(krn::RobotEvent_RobotMoveControlPauseDone, 0ms, from);
       ASSERT_GE(e, 0);
       EXPECT_LT(e, r);
     }},
    {"GarbageBytes",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // Unframed bytes are counted as stray by the client, which still parses later frames.
       s.sendGarbage(64);
       expectAlive(c);
       EXPECT_GE(c.strayBytes(), 64u);
     }},
    {"BadLengthBlock",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // The client skips the malformed block, at least 8 of its bytes counted as stray, and stays
       // usable.
       s.sendBadLengthFrame(5);
       expectAlive(c);
       EXPECT_GE(c.strayBytes(), 8u);
     }},
    {"PushErrorInfoEvent",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // The event content carries the given text unchanged.
       s.pushErrorInfo("{\"code\":1001}");
       int e = c.waitEvent(krn::RobotEvent_RobotErrorInfoNotify, 500ms);
       ASSERT_GE(e, 0);
       pbm::ProtoCommunicationRobotEvent ev;
       ASSERT_TRUE(ev.ParseFromString(c.frame(e).text));
       EXPECT_EQ(ev.eventcontent(), "{\"code\":1001}");
     }},
    {"PushJoint6FlagEvent",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // The event's code is positive, and the flag query must report the same true value.
       s.pushJoint6Flag(true);
       int e = c.waitEvent(krn::RobotEvent_UpdateJoint6Rot360Flag, 500ms);
       ASSERT_GE(e, 0);
       EXPECT_GT(c.frame(e).eventCode, 0);
       pbm::ProtoCommunicationGeneralData g;
       ASSERT_TRUE(g.ParseFromString(
           c.frame(c.request(CommunicationType_getEnableJoint6Rot360Flag, "")).text));
       ASSERT_EQ(g.property2_size(), 1);
       EXPECT_TRUE(g.property2(0)) << "the query must agree with the event";
     }},
    {"ControllerErrorHaltsTheArm",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // Starts a 0.5 rad joint-1 move; controller error 9 must then stop the arm.
       double goal[6];
       kavisim::ArmSnapshot a = s.arm().snapshot();
       for (int j = 0; j < 6; ++j)
         goal[j] = a.joints[j] + (j == 0 ? 0.5 : 0);
       EXPECT_EQ(
           c.commonCode(c.request(CommunicationType_RobotMove, simtest::jointMove(goal, 1.0, 4.0))),
           0);
       s.pushControllerError(9, "joint fault");
       EXPECT_GE(c.waitEvent(krn::RobotEvent_robotControllerError, 500ms), 0);
       EXPECT_FALSE(s.arm().snapshot().moving);
     }},
    {"SoftEmergency",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // After a soft emergency even a move to the current joints is refused.
       s.pushSoftEmergency();
       EXPECT_GE(c.waitEvent(krn::RobotEvent_softEmergency, 500ms), 0);
       double goal[6];
       kavisim::ArmSnapshot a = s.arm().snapshot();
       for (int j = 0; j < 6; ++j)
         goal[j] = a.joints[j];
       EXPECT_NE(
           c.commonCode(c.request(CommunicationType_RobotMove, simtest::jointMove(goal, 1.0, 4.0))),
           0)
           << "no move during a soft emergency";
     }},
    {"StartupFaultCode",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // Start-up result 5 is reported in the start-up-done event, not in the request's code.
       s.faults().setStartupResult(5);
       pbm::ProtoCommunicationRobotStartupProfile p;
       p.mutable_tcpparam();
       p.set_readpose(false);
       p.set_staticcollisiondetect(false);
       p.set_collisionclass(6);
       p.set_maxacc(0);
       size_t from = c.count();
       // The profile has an empty TCP message with required fields unset; sent in partial form it
       // is refused with code 1.
       EXPECT_EQ(
           c.commonCode(c.request(CommunicationType_RobotStartup, p.SerializePartialAsString())), 1)
           << "an incomplete start-up profile is a format error";
       // Filling both TCP parameter sets completes the profile, which is then accepted with 0.
       for (auto* t : {p.mutable_tcpparam()->mutable_paramautorun(),
                       p.mutable_tcpparam()->mutable_parammanual()}) {
         t->set_positionx(0);
         t->set_positiony(0);
         t->set_positionz(0);
         t->set_payload(0);
       }
       EXPECT_EQ(c.commonCode(c.request(CommunicationType_RobotStartup, p)), 0);
       int e = c.waitEvent(krn::RobotEvent_robotStartupDoneResult, 1000ms, from);
       ASSERT_GE(e, 0);
       EXPECT_EQ(c.frame(e).eventCode, 5);
     }},
    {"CloseNow",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // One live exchange first, then the server closes and the client must see the close within
       // 1 s.
       expectAlive(c);
       s.closeConnectionsNow();
       EXPECT_TRUE(c.waitClosed(1000ms));
     }},
    {"CloseMidMove",
     [](kavisim::SimServer& s, SimTestClient& c) {
       // Armed before the move: 0.4 rad at 1 rad/s and 4 rad/s² takes 0.25 s accelerating, 0.15 s
       // cruising and 0.25 s braking, 0.65 s in all.
       s.closeConnectionsMidMove();
       double goal[6];
       kavisim::ArmSnapshot a = s.arm().snapshot();
       for (int j = 0; j < 6; ++j)
         goal[j] = a.joints[j] + (j == 0 ? 0.4 : 0);
       int r =
           c.request(CommunicationType_RobotMove, simtest::jointMove(goal, 1.0, 4.0));  // 0.65 s
       ASSERT_GE(r, 0);
       auto sent = c.frame(r).at;
       ASSERT_TRUE(c.waitClosed(2000ms));
       double at = std::chrono::duration<double>(SimTestClient::Clock::now() - sent).count();
       // The close must come 0.2 to 0.6 s after the move was answered, before the arm arrives,
       // with no arrival event received.
       EXPECT_GT(at, 0.2);
       EXPECT_LT(at, 0.6);
       EXPECT_EQ(c.waitEvent(krn::RobotEvent_atTrackTargetPos, 0ms), -1)
           << "closed only after arrival";
     }},
};

// Test names come from the case names, so each must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(Switches,
                         SimFaultTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
