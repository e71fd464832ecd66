// Frame-level tests of the simulator's protocol side: login per model, push
// rate and switches, IO read-back, one answer per request, and the ordering
// of responses and their completion events.
#include <gtest/gtest.h>

#include <cmath>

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

// Login request with fixed credentials, shared by the per-model login tests.
pbm::ProtoRequestLogin loginRequest() {
  pbm::ProtoRequestLogin req;
  req.set_username("user");
  req.set_passwd("pass");
  return req;
}

// Model table the controller must report: A3, A4, D1, D2, D5, D6 [m].
struct ModelCase {
  int model;
  double dh[6];
};

class SimLoginTest : public SimFixture, public ::testing::WithParamInterface<ModelCase> {
 protected:
  // The model under test is taken from the test parameter.
  void configure(kavisim::SimConfig& c) override { c.model = GetParam().model; }
};

TEST_P(SimLoginTest, AnswersTheModelAndItsDhLengths) {
  SimTestClient client(port());
  ASSERT_TRUE(client.connected());
  int i = client.request(CommunicationType_Login, loginRequest());
  ASSERT_GE(i, 0) << "no login answer within 0.8 s";
  pbc::ProtoResponseRobotDhParam answer;
  ASSERT_TRUE(answer.ParseFromString(client.frame(i).text));
  EXPECT_EQ(answer.errorinfo().errorcode(), 0);
  EXPECT_EQ(answer.robottype(), GetParam().model);
  const auto& d = answer.dhparam();
  // Lengths gathered in the same order as ModelCase::dh, so entry k is compared with entry k.
  const double got[6] = {d.a3(), d.a4(), d.d1(), d.d2(), d.d5(), d.d6()};
  // A tolerance of 1e-12 means the reported lengths must equal the table, not merely come close.
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(got[k], GetParam().dh[k], 1e-12) << "length " << k;
}

// One login test for each model number 0 to 6.
INSTANTIATE_TEST_SUITE_P(
    Models,
    SimLoginTest,
    ::testing::Values(ModelCase{0, {0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094}},
                      ModelCase{1, {0.552, 0.495, 0.1632, 0.178, 0.1025, 0.094}},
                      ModelCase{2, {0.632, 0.6005, 0.1632, 0.2013, 0.1025, 0.094}},
                      ModelCase{3, {0.229, 0.2015, 0.1395, 0.11055, 0.08955, 0.09055}},
                      ModelCase{4, {0.266, 0.2565, 0.157, 0.119, 0.1025, 0.094}},
                      ModelCase{5, {0.245, 0.215, 0.1215, 0.1215, 0.1025, 0.094}},
                      ModelCase{6, {0.608, 0.6395, 0.1215, 0.1215, 0.1025, 0.094}}));

class SimPushTest : public SimFixture {
 protected:
  // 100 Hz pushing on the manual clock, so the push count depends only on the simulated time
  // advanced.
  void configure(kavisim::SimConfig& c) override { c.pushHz = 100; }
  bool useManualClock() const override { return true; }
};

TEST_F(SimPushTest, PushRateFollowsTheConfigurationAndSwitchesArePerConnection) {
  SimTestClient pushed(port());
  SimTestClient quiet(port());
  ASSERT_GE(pushed.request(CommunicationType_EnableRealTimeJointAnglePush, ""), 0);
  ASSERT_GE(pushed.request(CommunicationType_EnableRealTimeJointStatusPush, ""), 0);
  // Counting starts after both enable answers, so only pushes produced by the clock advance are
  // counted.
  size_t from = pushed.count();
  const double seconds = 1.0;
  // One simulated second at 100 Hz should give about 100 pushes of each enabled kind; the
  // tolerance is 10.
  advance(seconds);
  // Flushing waits for an answer sent after everything the advance produced, so every push is
  // received before counting.
  ASSERT_TRUE(pushed.flush());
  ASSERT_TRUE(quiet.flush());
  double rate = pushed.countType(CommunicationType_RealTimeRobotJointAngle, from) / seconds;
  EXPECT_NEAR(rate, 100.0, 10.0);
  EXPECT_NEAR(pushed.countType(CommunicationType_RealTimeJointStatus, from) / seconds, 100.0, 10.0);
  EXPECT_EQ(pushed.countType(CommunicationType_RealTimeRobotEndSpeed, from), 0u)
      << "end speed was not switched on";
  // The quiet connection never enabled anything, so it is counted from its first frame.
  EXPECT_EQ(quiet.countType(CommunicationType_RealTimeRobotJointAngle), 0u)
      << "another connection's switch leaked";

  // Joint angle pushes parse and carry the error entry clients rely on.
  int i = pushed.waitFor(
      [](const ReceivedFrame& f) { return f.type == CommunicationType_RealTimeRobotJointAngle; },
      500ms, from);
  pbc::ProtoJointAngleResponse angles;
  ASSERT_TRUE(angles.ParseFromString(pushed.frame(i).text));
  EXPECT_EQ(angles.errorinfo_size(), 1);

  ASSERT_GE(pushed.request(CommunicationType_DisableRealTimeJointAnglePush, ""), 0);
  // Only frames after the disable answer count, so a push already queued before it is not held
  // against the test.
  size_t after = pushed.count();
  advance(0.3);
  ASSERT_TRUE(pushed.flush());
  EXPECT_EQ(pushed.countType(CommunicationType_RealTimeRobotJointAngle, after), 0u)
      << "pushes went on after the disable request";
}

class SimReadyTest : public SimFixture {
 protected:
  // The arm starts ready, so board IO and configuration requests work without a start-up first.
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }
};

TEST_F(SimReadyTest, BoardOutputsStaySetRaiseEventsAndReadBack) {
  SimTestClient client(port());
  pbm::ProtoCommunicationRobotDiagnosisIOData set;
  set.set_type(0);
  auto* d = set.add_iodesc();
  d->set_addr(40);
  d->set_value(1);
  d->set_type(0);
  size_t from = client.count();
  int i = client.request(CommunicationType_SetInterfaceBoardOneDOStatus, set);
  ASSERT_GE(i, 0);
  EXPECT_EQ(client.commonCode(i), 0);
  // Waiting from before the request lets the test check that the event index comes after the
  // response index.
  int e = client.waitEvent(krn::RobotEvent_InterfacBoardDOChanged, 500ms, from);
  ASSERT_GE(e, 0) << "no DO-changed event";
  EXPECT_GT(e, i) << "the event overtook the response";

  // The query carries value 0, so a read-back of 1 shows the stored output and not an echo of the
  // request.
  d->set_value(0);
  i = client.request(CommunicationType_GetInterfaceBoardOneDOStatus, set);
  pbm::ProtoCommunicationRobotDiagnosisIOData one;
  ASSERT_TRUE(one.ParseFromString(client.frame(i).text));
  ASSERT_EQ(one.iodesc_size(), 1);
  EXPECT_EQ(one.iodesc(0).value(), 1u);

  i = client.request(CommunicationType_GetInterfaceBoardAllDOData, "");
  pbm::ProtoCommunicationRobotDiagnosisIOData all;
  ASSERT_TRUE(all.ParseFromString(client.frame(i).text));
  // 48 digital outputs; only address 40, set above, must read 1.
  ASSERT_EQ(all.iodesc_size(), 48);
  for (int k = 0; k < 48; ++k)
    EXPECT_EQ(all.iodesc(k).value(), k == 40 ? 1u : 0u) << "address " << k;

  i = client.request(CommunicationType_GetInterfaceBoardAllDIData, "");
  ASSERT_TRUE(all.ParseFromString(client.frame(i).text));
  // The same board reports 52 digital inputs.
  EXPECT_EQ(all.iodesc_size(), 52);

  // Out of range: refused, nothing stored.
  d->set_addr(48);
  i = client.request(CommunicationType_SetInterfaceBoardOneDOStatus, set);
  EXPECT_NE(client.commonCode(i), 0);

  pbm::ProtoCommunicationRobotAnalogIOData ao;
  ao.set_type(0);
  auto* a = ao.add_iodesc();
  a->set_addr(2);
  a->set_type(0);
  a->set_value(2.5f);
  // Analog output 2 is set to 2.5 and must read back as exactly that float.
  EXPECT_EQ(client.commonCode(client.request(CommunicationType_SetInterfaceBoardOneAOStatus, ao)),
            0);
  i = client.request(CommunicationType_GetInterfaceBoardOneAOStatus, ao);
  pbm::ProtoCommunicationRobotAnalogIOData back;
  ASSERT_TRUE(back.ParseFromString(client.frame(i).text));
  ASSERT_EQ(back.iodesc_size(), 1);
  EXPECT_FLOAT_EQ(back.iodesc(0).value(), 2.5f);
}

TEST_F(SimReadyTest, ConfigurationStoresReadBackExactly) {
  SimTestClient client(port());
  pbc::ProtoResponseRobotSafetyConfig set;
  auto* c = set.add_safetyconfig();
  for (int j = 0; j < 6; ++j)
    c->add_robotreducedconfigjointspeed(100 + j);
  c->set_robotreducedconfigtcpspeed(1234);
  c->set_robotreducedconfigtcpforce(77);
  c->set_robotreducedconfigmomentum(12);
  c->set_robotreducedconfigpower(250);
  c->set_robotsafeguradresetconfig(1);
  c->set_robotoperationalmodeconfig(2);
  set.mutable_errorinfo()->set_errorcode(0);
  set.mutable_errorinfo()->set_errormsg("");
  EXPECT_EQ(client.commonCode(client.request(CommunicationType_SetRobotSafetyConfig, set)), 0);
  pbc::ProtoResponseRobotSafetyConfig got;
  ASSERT_TRUE(got.ParseFromString(
      client.frame(client.request(CommunicationType_GetRobotSafetyConfig, "")).text));
  ASSERT_EQ(got.safetyconfig_size(), 1);
  // Serialized bytes are compared, so every field must come back unchanged, none dropped or added.
  EXPECT_EQ(got.safetyconfig(0).SerializeAsString(), c->SerializeAsString());

  // Tool dynamics arrive without the errorInfo the schema requires.
  pbc::ToolParam tool;
  auto* t = tool.add_tooldynamicsparam();
  t->set_positionx(0.01);
  t->set_positiony(0.02);
  t->set_positionz(0.03);
  t->set_payload(1.5);
  auto* in = t->mutable_toolinertia();
  in->set_xx(1);
  in->set_xy(2);
  in->set_xz(3);
  in->set_yy(4);
  in->set_yz(5);
  in->set_zz(6);
  // SerializePartialAsString is used because the message lacks its required errorInfo, which a
  // full serialize would not allow.
  EXPECT_EQ(client.commonCode(client.request(CommunicationType_SetToolDynamicsParam,
                                             tool.SerializePartialAsString())),
            0);
  pbc::ToolParam back;
  ASSERT_TRUE(back.ParseFromString(
      client.frame(client.request(CommunicationType_GetToolDynamicsParam, "")).text));
  ASSERT_EQ(back.tooldynamicsparam_size(), 1);
  EXPECT_EQ(back.tooldynamicsparam(0).SerializeAsString(), t->SerializeAsString());

  pbm::ProtoCommunicationGeneralData real;
  ASSERT_TRUE(real.ParseFromString(
      client.frame(client.request(CommunicationType_GetIsRealRobotExist, "")).text));
  // The answer holds one flag in property2, and it must be false.
  ASSERT_EQ(real.property2_size(), 1);
  EXPECT_FALSE(real.property2(0)) << "a simulator is not a real arm";
}

TEST_F(SimFixture, EveryRequestGetsExactlyOneAnswerOfItsType) {
  SimTestClient client(port());
  // A known command, one never sent by the library, one out of range (the
  // empty-record marker), a garbled text.
  const int kinds[] = {CommunicationType_GetRobotCurrentState, CommunicationType_SystemHalt,
                       CommunicationType_RobotMoveControlType, CommunicationType_Unknown};
  for (int type : kinds) {
    int i = client.request(type, "");
    ASSERT_GE(i, 0) << "type " << type << " left unanswered";
  }
  // Three 0xFF bytes do not parse as a request, so the answer must carry common code 1.
  int i = client.request(CommunicationType_SetRobotTcpParam, std::string("\xFF\xFF\xFF", 3));
  ASSERT_GE(i, 0);
  EXPECT_EQ(client.commonCode(i), 1) << "a request that does not parse is a format error";
  // A second answer to any of them would arrive before this one.
  ASSERT_TRUE(client.flush());
  for (int type : kinds)
    EXPECT_EQ(client.countType(type), 1u) << "type " << type;
  EXPECT_EQ(client.countType(CommunicationType_SetRobotTcpParam), 1u)
      << "type " << CommunicationType_SetRobotTcpParam;
}

TEST_F(SimFixture, ResponsesLeaveBeforeTheEventsThatCompleteThem) {
  SimTestClient client(port());
  struct Step {
    int type;
    std::string text;
    int event;
  };
  // Each command paired with the event that reports its completion; slow and fast stop share the
  // stop-done event.
  const Step steps[] = {
      {CommunicationType_RobotHandShake, "", krn::RobotEvent_RobotHandShakeSucc},
      {CommunicationType_RobotStartup, simtest::startupProfile().SerializeAsString(),
       krn::RobotEvent_robotStartupDoneResult},
      {CommunicationType_RobotMoveControlType_Pause, "", krn::RobotEvent_RobotMoveControlPauseDone},
      {CommunicationType_RobotMoveControlType_Continue, "",
       krn::RobotEvent_RobotMoveControlContinueDone},
      {CommunicationType_RobotMoveControlType_SlowStop, "",
       krn::RobotEvent_RobotMoveControlStopDone},
      {CommunicationType_RobotMoveControlType_FastStop, "",
       krn::RobotEvent_RobotMoveControlStopDone},
      {CommunicationType_RobotShutdown, "", krn::RobotEvent_robotShutdownDone}};
  for (const Step& s : steps) {
    size_t from = client.count();
    // Sent without waiting, so the response has not been taken yet and its index can be compared
    // with the event's.
    client.send(s.type, s.text);
    int e = client.waitEvent(s.event, 2000ms, from);
    ASSERT_GE(e, 0) << "no completion event for " << s.type;
    // By the time the event is in, the response should already be there, so a short wait is
    // enough.
    int r = client.waitFor([&](const ReceivedFrame& f) { return f.type == s.type; }, 100ms, from);
    ASSERT_GE(r, 0);
    EXPECT_LT(r, e) << "event " << s.event << " overtook the response to " << s.type;
    if (s.event == krn::RobotEvent_robotStartupDoneResult) {
      // Event code 2 is what the start-up done event must carry.
      EXPECT_EQ(client.frame(e).eventCode, 2) << "start-up should end working";
    }
  }
}

class SimManualClockTest : public SimFixture {
 protected:
  bool useManualClock() const override { return true; }
};

TEST_F(SimManualClockTest, StartUpStepsFollowTheSimulatorsClock) {
  // Start-up takes 50 ms of the simulator's time, however long the test
  // takes in between.
  SimTestClient client(port());
  size_t from = client.count();
  ASSERT_GE(client.request(CommunicationType_RobotStartup, simtest::startupProfile()), 0);
  ASSERT_TRUE(client.flush());
  // A zero timeout checks only frames already received, and the flush before it ensures all that
  // was sent has arrived.
  EXPECT_EQ(client.waitEvent(krn::RobotEvent_robotStartupDoneResult, 0ms, from), -1)
      << "start-up ended before the clock moved";
  // 45 ms is short of the 50 ms start-up, so no done event yet, but a phase event must already
  // have been sent.
  advance(0.045);
  ASSERT_TRUE(client.flush());
  EXPECT_EQ(client.waitEvent(krn::RobotEvent_robotStartupDoneResult, 0ms, from), -1)
      << "start-up ended early";
  EXPECT_GE(client.waitEvent(krn::RobotEvent_robotStartupPhase, 0ms, from), 0)
      << "no start-up phase event on the way";
  // Another 10 ms brings the clock to 55 ms, past the 50 ms start-up, so the done event must
  // follow.
  advance(0.01);
  int e = client.waitEvent(krn::RobotEvent_robotStartupDoneResult, 2000ms, from);
  ASSERT_GE(e, 0) << "start-up never ended";
  EXPECT_EQ(client.frame(e).eventCode, 2) << "start-up should end working";
  // After start-up the arm must accept motion.
  EXPECT_TRUE(arm().canMove(nullptr));
}

}  // namespace
