// Decoder outcomes: missing required fields, where the controller's code is
// taken from, responses that report success without their data, and the
// one-value decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "CodecTestSupport.h"
#include "ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;
using codec_test::serialize;
using codec_test::zero;

namespace {

// A message whose errorMsg is never set must be refused, and the refusal must not touch the
// caller's result; once the field is set, the same message object decodes and both fields are
// overwritten.
TEST(CodecDecoder, MissingRequiredFieldFailsAndLeavesTheOutput) {
  pm::ProtoRobotCommonResponse noMessage;
  noMessage.set_errorcode(3);  // errorMsg missing
  const std::string w = serialize(noMessage);
  CommunicationCommonResultResponse result;
  // Sentinels 11 and "before" differ from the 3 and "busy" the message carries, so any partial
  // write by a failed decode would show up.
  result.m_errorCode = 11;
  result.m_errorMsg = "before";
  EXPECT_FALSE(ProtoEncodeDecode::resolveResponse_commonFormat(w.data(), int(w.size()), result));
  EXPECT_EQ(result.m_errorCode, 11);
  EXPECT_EQ(result.m_errorMsg, "before");

  // Only errormsg changes between the two texts, so the second decode isolates that one field as
  // the cause of the first failure.
  noMessage.set_errormsg("busy");
  const std::string complete = serialize(noMessage);
  EXPECT_TRUE(ProtoEncodeDecode::resolveResponse_commonFormat(complete.data(), int(complete.size()),
                                                              result));
  EXPECT_EQ(result.m_errorCode, 3);
  EXPECT_EQ(result.m_errorMsg, "busy");

  // A DH response without dhParam.
  pc::ProtoResponseRobotDhParam dh;
  // The response has robottype and a complete errorInfo with code 0 but no dhParam, so the decoder
  // has a success code and no data to take.
  dh.set_robottype(2);
  dh.mutable_errorinfo()->set_errorcode(0);
  dh.mutable_errorinfo()->set_errormsg("");
  const std::string noDh = serialize(dh);
  // ROBOT_RAIL and the code 77 are sentinels; the decode must fail and leave both as they are.
  kr::RobotType type = kr::ROBOT_RAIL;
  kr::RobotDhPara para{1, 2, 3, 4, 5, 6};
  int code = 77;
  EXPECT_FALSE(
      ProtoEncodeDecode::resolveResponse_DhParam(noDh.data(), int(noDh.size()), type, para, code));
  EXPECT_EQ(type, kr::ROBOT_RAIL);
  EXPECT_EQ(code, 77);
}

// Code 0 must fill both the robot type and the six DH values; a nonzero code must still decode and
// report the code, while type and parameters keep the caller's values.
TEST(CodecDecoder, DhParamIsTakenOnlyWithCodeZero) {
  pc::ProtoResponseRobotDhParam m;
  m.set_robottype(1);
  pc::DhParam* dh = m.mutable_dhparam();
  dh->set_a3(0.408);
  dh->set_a4(0.376);
  dh->set_d1(0.0985);
  dh->set_d2(0.1215);
  dh->set_d5(0.1025);
  dh->set_d6(0.094);
  m.mutable_errorinfo()->set_errormsg("");
  // The same message is serialized twice, once per controller code, so only errorcode differs
  // between the runs.
  for (int controllerCode : {0, 2}) {
    SCOPED_TRACE("controller code " + std::to_string(controllerCode));
    m.mutable_errorinfo()->set_errorcode(controllerCode);
    const std::string w = serialize(m);
    kr::RobotType type = kr::ROBOT_HERON;
    // ROBOT_HERON and the nines are sentinels, so the nonzero-code branch can check that nothing
    // was written.
    kr::RobotDhPara para{9, 9, 9, 9, 9, 9};
    int code = -1;
    ASSERT_TRUE(
        ProtoEncodeDecode::resolveResponse_DhParam(w.data(), int(w.size()), type, para, code));
    EXPECT_EQ(code, controllerCode);
    if (controllerCode == 0) {
      // The wire robottype 1 is expected to come out as ROBOT_EGRET.
      EXPECT_EQ(type, kr::ROBOT_EGRET);
      EXPECT_EQ(para.A3, 0.408);
      EXPECT_EQ(para.A4, 0.376);
      EXPECT_EQ(para.D1, 0.0985);
      EXPECT_EQ(para.D2, 0.1215);
      EXPECT_EQ(para.D5, 0.1025);
      EXPECT_EQ(para.D6, 0.094);
    } else {
      EXPECT_EQ(type, kr::ROBOT_HERON);
      EXPECT_EQ(para.A3, 9);
      EXPECT_EQ(para.D6, 9);
    }
  }
}

// Messages with a repeated errorInfo: the first entry's code, or the
// caller's value when there is none.
TEST(CodecDecoder, RepeatedErrorInfoGivesTheFirstCodeOrKeepsTheCallers) {
  // codes lists the errorInfo entries to add in order; expected is the code the decoder must
  // report for them.
  struct Case {
    std::vector<int> codes;
    int expected;
  };
  // None gives the caller's 42 back, one entry 7 gives 7, and entries 9 then 3 give 9, so only the
  // first entry counts.
  for (const Case& c : {Case{{}, 42}, Case{{7}, 7}, Case{{9, 3}, 9}}) {
    SCOPED_TRACE("errorInfo entries: " + std::to_string(c.codes.size()));
    pm::ProtoCommunicationRobotDiagnosisIOData m;
    m.set_type(0);
    // Five IO descriptors with addresses 0 to 4 and values alternating 0 and 1, built before any
    // errorInfo so entry order follows the case.
    for (int i = 0; i < 5; ++i) {
      auto* d = m.add_iodesc();
      d->set_addr(i);
      d->set_type(0);
      d->set_value(i % 2);
    }
    for (int code : c.codes) {
      auto* e = m.add_errorinfo();
      e->set_errorcode(code);
      e->set_errormsg("x");
    }
    const std::string w = serialize(m);
    // The list starts with two elements and must end with five, so the decoder replaces its
    // contents instead of appending (which would give seven).
    std::vector<kr::RobotDiagnosisIODesc> out(2);
    // Starting at 42 makes the empty case pass only if the decoder leaves the code alone when no
    // errorInfo entry exists.
    int code = 42;
    ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(w.data(), int(w.size()),
                                                                        out, code));
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(code, c.expected);

    // The same rule for general data and the joint-status list.
    pm::ProtoCommunicationGeneralData g;
    // General data carrying one int 5 and one bool; the state decoder is expected to take that int
    // as the state.
    ProtoEncodeDecode::makeProtoCommunicationGeneralData(g, {5}, {true});
    for (int code2 : c.codes) {
      auto* e = g.add_errorinfo();
      e->set_errorcode(code2);
      e->set_errormsg("");
    }
    const std::string gw = serialize(g);
    // RobotPaused is only a starting value; the decoded state must be the raw 5 from the message.
    kr::RobotState state = kr::RobotPaused;
    int generalCode = 42;
    ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_robotState(gw.data(), int(gw.size()), state,
                                                              generalCode));
    EXPECT_EQ(state, 5);
    EXPECT_EQ(generalCode, c.expected);
  }
}

// Pairs a label with a type-erased closure, so cases with different wrapper and record types fit
// in one vector.
struct MissingEntryCase {
  const char* name;
  // Builds the wrapper without its data entry and with the given code, and
  // decodes it into a sentinel-filled record; returns the decoder's result
  // and whether the record stayed as it was.
  std::function<bool(int code, int& codeOut, bool& untouched)> run;
};

// Wrapper is the protobuf response, Record the caller's output type, and Decoder any callable
// taking the buffer, its size, the record and the code by reference.
template <typename Wrapper, typename Record, typename Decoder>
MissingEntryCase missingEntry(const char* name, Decoder decoder) {
  return {name, [decoder](int code, int& codeOut, bool& untouched) {
            Wrapper w;
            w.mutable_errorinfo()->set_errorcode(code);
            w.mutable_errorinfo()->set_errormsg("");
            const std::string text = serialize(w);
            Record record;
            // Filling every byte with 0x3C makes any write by the decoder change the bytes, which
            // the memcmp below detects.
            std::memset(static_cast<void*>(&record), 0x3C, sizeof(record));
            Record before = record;
            const bool ok = decoder(text.data(), int(text.size()), record, codeOut);
            untouched = std::memcmp(&before, &record, sizeof(record)) == 0;
            return ok;
          }};
}

// For each response with a single data entry, code 0 with the entry absent must fail and leave the
// record alone; a nonzero code with the entry absent must succeed and report that code.
TEST(CodecDecoder, SuccessWithoutItsDataIsADecodingFailure) {
  const std::vector<MissingEntryCase> cases = {
      missingEntry<pc::ProtoResponseRobotTcpParam, RobotTcpParam>(
          "tcp param", ProtoEncodeDecode::resolveResponse_tcpParam),
      missingEntry<pc::ToolParam, kr::ToolDynamicsParam>(
          "tool dynamics", ProtoEncodeDecode::resolveResponse_getToolDynamicsParam),
      missingEntry<pc::ProtoResponseRobotGravityComponent, kr::RobotGravityComponent>(
          "gravity", ProtoEncodeDecode::resolveResponse_gravityComponent),
      missingEntry<pc::ProtoResponseRobotCollisionCurrent, RobotCollisionCurrent>(
          "collision current", ProtoEncodeDecode::resolveResponse_collisionCurrent),
      missingEntry<pc::ProtoResponseRobotSafetyConfig, kr::RobotSafetyConfig>(
          "safety config", ProtoEncodeDecode::resolveResponse_safetyConfig),
      missingEntry<pc::ProtoResponseOrpeSafetyStatus, kr::OrpeSafetyStatus>(
          "safety status", ProtoEncodeDecode::resolveResponse_safetyStatus),
      missingEntry<pc::ProtoResponseRobotDevInfo, kr::RobotDevInfo>(
          "device info", ProtoEncodeDecode::resolveResponse_devInfo),
  };
  for (const MissingEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    bool untouched = false;
    // Success code without data: the decode must fail, and the record must keep its 0x3C bytes.
    EXPECT_FALSE(c.run(0, code, untouched));
    EXPECT_TRUE(untouched);
    // With a failure code the missing entry is expected: the code is reported.
    code = -1;
    // Code 2 explains the missing data, so the decode succeeds, reports 2 and still writes
    // nothing.
    EXPECT_TRUE(c.run(2, code, untouched));
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(untouched);
  }

  // The diagnosis response carries its code in a repeated errorInfo.
  pm::ProtoCommunicationRobotDiagnosisInfo diagnosis;
  diagnosis.set_num(0);
  const std::string empty = serialize(diagnosis);
  kr::RobotDiagnosis record;
  zero(record);
  int code = 7;
  EXPECT_FALSE(ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(
      empty.data(), int(empty.size()), record, code));
  // Adding an errorInfo entry with code 4 makes the same empty diagnosis decode, reporting 4.
  auto* e = diagnosis.add_errorinfo();
  e->set_errorcode(4);
  e->set_errormsg("no arm");
  const std::string failed = serialize(diagnosis);
  EXPECT_TRUE(ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(
      failed.data(), int(failed.size()), record, code));
  EXPECT_EQ(code, 4);
}

// Twenty-four joint currents of 1000 to 1023 are sent, yet only CollisionClass may change; every
// element of the joint array must keep its fill pattern.
TEST(CodecDecoder, CollisionCurrentSetsOnlyTheClass) {
  pc::ProtoResponseRobotCollisionCurrent m;
  m.mutable_errorinfo()->set_errorcode(0);
  m.mutable_errorinfo()->set_errormsg("");
  auto* c = m.add_collisioncurrent();
  c->set_collisionclass(6);
  for (int i = 0; i < 24; ++i) {
    c->add_jointcollisioncurrent(1000 + i);
  }
  const std::string w = serialize(m);
  RobotCollisionCurrent out;
  // Each uint16_t made of two 0x11 bytes reads as 0x1111 (4369), which no sent value 1000 to 1023
  // can match.
  std::memset(&out, 0x11, sizeof(out));
  int code = -1;
  ASSERT_TRUE(
      ProtoEncodeDecode::resolveResponse_collisionCurrent(w.data(), int(w.size()), out, code));
  EXPECT_EQ(out.CollisionClass, 6);
  for (const auto& joint : out.JointCollisionCurrent) {
    for (uint16_t v : joint) {
      EXPECT_EQ(v, 0x1111);
    }
  }
}

// Without an errorInfo entry the decode fails, yet the angles are already written and the code
// keeps 13; adding an entry with code 0 makes it succeed.
TEST(CodecDecoder, JointAngleNeedsAnErrorInfoEntry) {
  pc::ProtoJointAngleResponse m;
  kr::JointParam angles{{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};
  ProtoEncodeDecode::jointAngleTypeConversion(angles, *m.mutable_jointangle());
  const std::string without = serialize(m);
  kr::JointParam out{};
  int code = 13;
  EXPECT_FALSE(ProtoEncodeDecode::resolveResponse_jointAngle(without.data(), int(without.size()),
                                                             out, code));
  EXPECT_EQ(out.jointPos[5], 0.6);  // written all the same
  EXPECT_EQ(code, 13);

  // Only the errorInfo entry is added, so the angle data in both texts is identical.
  auto* e = m.add_errorinfo();
  e->set_errorcode(0);
  e->set_errormsg("");
  const std::string with = serialize(m);
  EXPECT_TRUE(
      ProtoEncodeDecode::resolveResponse_jointAngle(with.data(), int(with.size()), out, code));
  EXPECT_EQ(code, 0);
}

// The decoder writes min(entries, len) statuses into the caller's six-slot array and leaves the
// remaining slots alone.
TEST(CodecDecoder, JointStatusFillsAtMostTheCallersArray) {
  struct Case {
    int entries;
    int len;
    int filled;
  };
  // Eight entries into len 6 fill 6, three entries into len 6 fill 3, and four entries into len 0
  // fill none.
  for (const Case c : {Case{8, 6, 6}, Case{3, 6, 3}, Case{4, 0, 0}}) {
    SCOPED_TRACE("entries " + std::to_string(c.entries) + ", len " + std::to_string(c.len));
    pc::ProtoRobotAllJointStatusResponse m;
    m.set_jointcount(c.entries);
    for (int i = 0; i < c.entries; ++i) {
      kr::JointStatus s;
      zero(s);
      // jointCurrentI of 100 + i marks each entry's position so the check can tell which slot
      // received which entry.
      s.jointCurrentI = 100 + i;
      ProtoEncodeDecode::jointStatusTypeConversion(s, *m.add_jointstatus());
    }
    const std::string w = serialize(m);
    kr::JointStatus out[6];
    for (auto& s : out) {
      zero(s);
      s.jointCurrentI = -5;
    }
    // The message carries no errorInfo, so the decoder must leave the code at 8.
    int code = 8;
    ASSERT_TRUE(
        ProtoEncodeDecode::resolveResponse_jointStatus(w.data(), int(w.size()), out, c.len, code));
    EXPECT_EQ(code, 8);
    for (int i = 0; i < 6; ++i) {
      // Slots below filled must hold 100 + i; all later slots must keep the -5 marker.
      EXPECT_EQ(codec_test::value(out[i].jointCurrentI), i < c.filled ? 100 + i : -5) << i;
    }
  }
}

// Each of these decoders reads a single value from general data and fails when that value is
// absent.
TEST(CodecDecoder, OneValueGeneralData) {
  // Builds and serializes a general-data message from the given ints and bools.
  auto general = [](std::vector<int> ints, std::vector<bool> bools) {
    pm::ProtoCommunicationGeneralData m;
    ProtoEncodeDecode::makeProtoCommunicationGeneralData(m, ints, bools);
    return serialize(m);
  };
  double speed = -1.0;
  const std::string s250 = general({250}, {});
  EXPECT_TRUE(
      ProtoEncodeDecode::resolveResponse_robotEndSpeed(s250.data(), int(s250.size()), speed));
  // The first int is read in thousandths: 250 gives 0.25.
  EXPECT_DOUBLE_EQ(speed, 0.25);
  // Only the first int counts: 1500 gives 1.5 and the trailing 3 is ignored.
  const std::string s1500 = general({1500, 3}, {});
  EXPECT_TRUE(
      ProtoEncodeDecode::resolveResponse_robotEndSpeed(s1500.data(), int(s1500.size()), speed));
  EXPECT_DOUBLE_EQ(speed, 1.5);
  // A bool but no ints, so the speed decoder has nothing to read and must leave speed at -1.0.
  const std::string none = general({}, {true});
  speed = -1.0;
  EXPECT_FALSE(
      ProtoEncodeDecode::resolveResponse_robotEndSpeed(none.data(), int(none.size()), speed));
  EXPECT_EQ(speed, -1.0);

  // isRealRobotExist reads the first bool: {true} sets the flag.
  bool flag = false;
  int code = 0;
  EXPECT_TRUE(ProtoEncodeDecode::resolveResponse_isRealRobotExist(none.data(), int(none.size()),
                                                                  flag, code));
  EXPECT_TRUE(flag);
  // s250 carries no bools, so the existence check fails.
  EXPECT_FALSE(ProtoEncodeDecode::resolveResponse_isRealRobotExist(s250.data(), int(s250.size()),
                                                                   flag, code));

  kr::RobotWorkMode mode = kr::RobotModeSimulator;
  // A first int of 1 is expected to map to RobotModeReal.
  const std::string real = general({1}, {});
  EXPECT_TRUE(
      ProtoEncodeDecode::resolveResponse_robotWorkMode(real.data(), int(real.size()), mode, code));
  EXPECT_EQ(mode, kr::RobotModeReal);
  EXPECT_FALSE(
      ProtoEncodeDecode::resolveResponse_robotWorkMode(none.data(), int(none.size()), mode, code));
}

TEST(CodecDecoder, NumberListsAndNamedResults) {
  pm::ProtoCommunicationIntVectorResponse ints;
  ints.set_num(99);  // not consulted
  ints.add_value(12345);
  ints.add_value(-1);
  ints.mutable_errorinfo()->set_errorcode(0);
  ints.mutable_errorinfo()->set_errormsg("");
  const std::string iw = serialize(ints);
  // Three sevens replaced by two values show that the output length follows the repeated value
  // field, not num.
  std::vector<int> values = {7, 7, 7};
  int code = -1;
  ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_intTypeValueVector(iw.data(), int(iw.size()),
                                                                    values, code));
  EXPECT_EQ(values, (std::vector<int>{12345, -1}));
  EXPECT_EQ(code, 0);

  pc::ProtoRobotMoveFuncResult result;
  // Wire ret 1 is expected to map to call_robot_motion_func_succ_wait_done.
  result.set_ret(1);
  result.mutable_errorinfo()->set_errorcode(0);
  result.mutable_errorinfo()->set_errormsg("");
  const std::string rw = serialize(result);
  kr::call_robot_motion_func_result ret = kr::call_robot_motion_func_failed;
  ASSERT_TRUE(
      ProtoEncodeDecode::resolveResponse_moveControlResule(rw.data(), int(rw.size()), ret, code));
  EXPECT_EQ(ret, kr::call_robot_motion_func_succ_wait_done);

  // This message sets no errorInfo; the decode still succeeds and replaces the single-element list
  // with the four params.
  pm::ProtoCommunicationDynIdentifyResults dyn;
  dyn.set_temp(1);
  for (int i = 0; i < 4; ++i) {
    dyn.add_param(i * 10);
  }
  const std::string dw = serialize(dyn);
  std::vector<int> params = {1};
  code = 0;
  ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(dw.data(), int(dw.size()),
                                                                       params, code));
  EXPECT_EQ(params, (std::vector<int>{0, 10, 20, 30}));

  // Events keep an event type outside the known list.
  pm::ProtoCommunicationRobotEvent event;
  // 123456 is outside the known event types, yet it must come through the cast unchanged instead
  // of becoming robot_event_unknown.
  event.set_eventtype(123456);
  event.set_eventcode(-3);
  event.set_eventcontent("custom");
  const std::string ew = serialize(event);
  // Starting from unknown, 0 and an empty string makes each checked field a visible change.
  kr::RobotEventInfo info{kr::robot_event_unknown, 0, ""};
  ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_robotEvent(ew.data(), int(ew.size()), info));
  EXPECT_EQ(static_cast<int>(info.eventType), 123456);
  EXPECT_EQ(info.eventCode, -3);
  EXPECT_EQ(info.eventContent, "custom");
}

}  // namespace
