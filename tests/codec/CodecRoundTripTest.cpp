// Round trips record -> wire text -> record for every record the system
// carries, through the encoders and decoders the services use, and the
// narrowing the decoders apply to wire values wider than the record fields.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "CodecTestSupport.h"
#include "ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;
using codec_test::encode;
using codec_test::hexOf;
using codec_test::serialize;
using codec_test::zero;

namespace {

// A response wrapper around one data entry, with errorInfo code 0.
template <typename Wrapper>
void setOk(Wrapper& wrapper) {
  // Sets both the code and an empty message, so the singular errorInfo submessage is present on
  // the wire. The round-trip test then expects the decoder to report this 0 as its code.
  wrapper.mutable_errorinfo()->set_errorcode(0);
  wrapper.mutable_errorinfo()->set_errormsg("");
}

// Each pair: a sample record whose every field holds a distinct value that
// the record's width can carry, the wire text the system produces for it,
// and the decoder that reads it back.
struct JointStatusPair {
  using Record = kr::JointStatus;
  // Every listed value differs from the others, so a decoder that swapped two fields, or dropped
  // one, would change the bytes that the round-trip test compares.
  static Record sample() {
    Record r;
    zero(r);
    r = {-1200, 3000, 1.25f, 48.5f, 36.75f, -900, 2999.5f, 1.5f, 0xBEEF};
    return r;
  }
  // Wraps the one converted status in an all-joint response whose jointcount of 1 matches the
  // record count of 1 handed to the decoder below.
  static std::string wire(const Record& r) {
    pc::ProtoRobotAllJointStatusResponse m;
    m.set_jointcount(1);
    ProtoEncodeDecode::jointStatusTypeConversion(r, *m.add_jointstatus());
    return serialize(m);
  }
  // Passes a pointer to a single record and 1 as the number of records to fill, the same count the
  // wire message declares.
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_jointStatus(w.data(), int(w.size()), &r, 1, code);
  }
};

struct JointAnglePair {
  using Record = kr::JointParam;
  // Six distinct angles with alternating signs, so a shifted, reversed or sign-flipped joint list
  // fails the comparison.
  static Record sample() { return {{0.1, -0.2, 0.3, -0.4, 0.5, -3.1}}; }
  static std::string wire(const Record& r) {
    pc::ProtoJointAngleResponse m;
    ProtoEncodeDecode::jointAngleTypeConversion(r, *m.mutable_jointangle());
    // Unlike the pairs that use setOk, this response's errorinfo is a repeated field, so one entry
    // is added and its message is then set through index 0.
    m.add_errorinfo()->set_errorcode(0);
    m.mutable_errorinfo(0)->set_errormsg("");
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_jointAngle(w.data(), int(w.size()), r, code);
  }
};

struct DiagnosisPair {
  using Record = kr::RobotDiagnosis;
  // The record is zeroed first and then only the named fields are set. Any field not listed here
  // stays zero on both sides of the comparison.
  static Record sample() {
    Record r;
    zero(r);
    r.armCanbusStatus = 0xA5;
    r.armPowerCurrent = 1.5f;
    r.armPowerVoltage = 48.25f;
    r.armPowerStatus = true;
    // contorllerTemp is negative and robotMaxAcc needs more than 16 bits, so sign and width are
    // both exercised. macTargetPosBufferSize 65000 stays within the 16 bits that the narrowing
    // test below shows for that field.
    r.contorllerTemp = -12;
    r.contorllerHumidity = 77;
    r.softEmergency = true;
    r.robotCollision = true;
    r.brakeStuats = true;
    r.robotEndSpeed = 0.125f;
    r.robotMaxAcc = 123456;
    r.enableReadPose = true;
    r.staticCollisionDetect = true;
    r.jointCollisionDetect = 0x3F;
    r.jointErrorStatus = true;
    r.robotCurrentAlarm = true;
    r.toolIoError = 9;
    r.robotMountingPoseWarning = true;
    r.macTargetPosBufferSize = 65000;
    r.macTargetPosDataSize = 4321;
    r.macDataInterruptWarning = 200;
    return r;
  }
  static std::string wire(const Record& r) {
    pm::ProtoCommunicationRobotDiagnosisInfo m;
    // The diagnosis message carries its own entry count, set to 1 for the single converted entry.
    m.set_num(1);
    ProtoEncodeDecode::robotDiagnosisTypeConversion(r, *m.add_robotdiagnosis());
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(w.data(), int(w.size()), r, code);
  }
};

struct DevInfoPair {
  using Record = kr::RobotDevInfo;
  static Record sample() {
    Record r;
    zero(r);
    r.type = 3;
    // The revision string fills the 15 characters that the narrowing test shows the decoder keeps
    // for revision, so a round trip that dropped its last character would fail.
    std::strcpy(r.revision, "rev-123456789AB");  // exactly 15 characters
    std::strcpy(r.manu_id, "kavi");
    std::strcpy(r.joint_type, "J6-large");
    for (int i = 0; i < 8; ++i) {
      // The widths 8 and 16 bound each string to its buffer. The narrowing test shows the decoder
      // keeps 7 characters of hw_version and 15 each of sw_version and productID, and every string
      // here is shorter.
      std::snprintf(r.joint_ver[i].hw_version, 8, "hw%d", i);
      std::snprintf(r.joint_ver[i].sw_version, 16, "sw-1.%d.7", i);
      std::snprintf(r.jointProductID[i].productID, 16, "PID-000%d", i);
    }
    // desc, slave_version and extio_version are 11, 9 and 9 characters long. That is within the
    // 11, 15 and 11 characters the narrowing test shows the decoder keeps for them.
    std::strcpy(r.desc, "arm-desc-11");
    std::strcpy(r.slave_version, "slave-2.0");
    std::strcpy(r.extio_version, "extio-3.1");
    return r;
  }
  static std::string wire(const Record& r) {
    pc::ProtoResponseRobotDevInfo m;
    ProtoEncodeDecode::robotDevInfoTypeConversion(r, *m.add_devinfo());
    setOk(m);
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_devInfo(w.data(), int(w.size()), r, code);
  }
};

// The set request and the read response carry the same parameters.
struct TcpParamPair {
  using Record = RobotTcpParam;
  // Two groups of four floats with opposite signs, so a swap between the groups, or within one
  // group, changes the compared bytes.
  static Record sample() { return {{0.01f, 0.02f, 0.03f, 1.5f}, {-0.01f, -0.02f, -0.03f, 2.5f}}; }
  static std::string wire(const Record& r) {
    // Builds the response out of the request: the set request's bytes are parsed into the
    // response's tcpparam entry, which relies on both carrying the same parameter message.
    const auto request =
        encode([&](char** p, int* s) { return ProtoEncodeDecode::getRequest_tcpParam(p, s, r); });
    pc::ProtoResponseRobotTcpParam m;
    // A failed encode or parse returns an empty string, which the round-trip test rejects before
    // it tries to decode.
    if (!request.ok || !m.add_tcpparam()->ParseFromString(request.bytes)) {
      return std::string();
    }
    setOk(m);
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_tcpParam(w.data(), int(w.size()), r, code);
  }
};

// The set request is the same message as the read response.
struct ToolDynamicsPair {
  using Record = kr::ToolDynamicsParam;
  static Record sample() { return {0.1, 0.2, 0.3, 4.5, {1, 2, 3, 4, 5, 6}}; }
  static std::string wire(const Record& r) {
    // The encoded set request is used directly as the wire text of the read response, because both
    // are the same message.
    return encode([&](char** p, int* s) {
             return ProtoEncodeDecode::getRequest_setToolDynamicsParam(p, s, r);
           })
        .bytes;
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(w.data(), int(w.size()), r,
                                                                   code);
  }
};

struct SafetyConfigPair {
  using Record = kr::RobotSafetyConfig;
  static Record sample() {
    Record r;
    zero(r);
    // 65535 is the largest value a uint16_t joint speed can hold, so the round trip also covers
    // the top of that range.
    const uint16_t speeds[6] = {100, 200, 300, 400, 500, 65535};
    std::memcpy(r.robotReducedConfigJointSpeed, speeds, sizeof(speeds));
    r.robotReducedConfigTcpSpeed = 4000000000u;  // above INT32_MAX: travels in an int32 field
    r.robotReducedConfigTcpForce = 150;
    r.robotReducedConfigMomentum = 25;
    r.robotReducedConfigPower = 300;
    r.robotSafeguradResetConfig = 1;
    r.robotOperationalModeConfig = 2;
    return r;
  }
  // The set request's bytes are decoded as the read response. For the round trip to hold,
  // 4000000000 must come back with the same bit pattern after passing through the int32 field.
  static std::string wire(const Record& r) {
    return encode([&](char** p, int* s) {
             return ProtoEncodeDecode::getRequest_setSafetyConfig(p, s, r);
           })
        .bytes;
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_safetyConfig(w.data(), int(w.size()), r, code);
  }
};

struct SafetyStatusPair {
  using Record = kr::OrpeSafetyStatus;
  static Record sample() {
    Record r;
    zero(r);
    r.orpePause = 1;
    r.orpeStop = 2;
    // orpeError gets the values 10 to 25, one distinct value for each of its 16 entries, so an
    // entry written to the wrong index shows up.
    for (int i = 0; i < 16; ++i) {
      r.orpeError[i] = static_cast<uint8_t>(10 + i);
    }
    // Distinct small values for the remaining status fields, so a mix-up between any two of them
    // is detected.
    r.systemEmergencyStop = 3;
    r.reducedModeError = 4;
    r.safetyguardResetSucc = 5;
    return r;
  }
  static std::string wire(const Record& r) {
    pc::ProtoResponseOrpeSafetyStatus m;
    ProtoEncodeDecode::orpeSafetyStatusTypeConversion(r, *m.add_safetystatus());
    setOk(m);
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_safetyStatus(w.data(), int(w.size()), r, code);
  }
};

struct GravityPair {
  using Record = kr::RobotGravityComponent;
  // Three distinct values with mixed signs, so an axis swap or a lost sign fails the comparison.
  static Record sample() { return {0.5f, -9.75f, 1.25f}; }
  static std::string wire(const Record& r) {
    pc::ProtoResponseRobotGravityComponent m;
    ProtoEncodeDecode::gravityComponentTypeConversion(r, *m.add_gravitycomponent());
    setOk(m);
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_gravityComponent(w.data(), int(w.size()), r, code);
  }
};

struct ToolIoStatusPair {
  using Record = kr::RobotToolAllIOStatus;
  static Record sample() {
    Record r;
    zero(r);
    r.powerType = kr::OUT_24V;
    r.systemVoltage = 24.5f;
    for (int i = 0; i < 4; ++i) {
      // Entries alternate between input and output types, and only the last entry carries ioData
      // 1, so a shifted or reversed list changes the result.
      r.digitalIoStatus[i].ioType = (i % 2) ? kr::IO_OUT : kr::IO_IN;
      r.digitalIoStatus[i].ioData = static_cast<uint8_t>(i == 3);
    }
    // aiData entries 0 and 1 get distinct values, so swapping them is detected.
    r.aiData[0] = 1.25f;
    r.aiData[1] = 9.5f;
    r.systemTemperature = 41.0f;
    r.errorStatus = 7;
    return r;
  }
  static std::string wire(const Record& r) {
    pm::ProtoCommunicationToolAllIOStatusInfoResponse m;
    // The tool IO status is a singular submessage in this response, so it is filled in place with
    // mutable_ rather than added.
    ProtoEncodeDecode::robotToolAllIOStatusTypeConversion(r, *m.mutable_tooliostatus());
    setOk(m);
    return serialize(m);
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_robotToolIoStatus(w.data(), int(w.size()), r, code);
  }
};

// The IO set requests and the IO read responses share their messages.
struct DigitalIoPair {
  using Record = std::vector<kr::RobotDiagnosisIODesc>;
  // Three descriptions with distinct values. The narrowing test shows each of the three values
  // keeps only its low byte, so 255 is the largest that survives the round trip.
  static Record sample() { return {{0, 1, 0}, {37, 0, 4}, {255, 1, 14}}; }
  static std::string wire(const Record& r) {
    return encode([&](char** p, int* s) {
             return ProtoEncodeDecode::getRequest_robotDiagnosisIOData(p, s, r);
           })
        .bytes;
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(w.data(), int(w.size()), r,
                                                                   code);
  }
};

struct AnalogIoPair {
  using Record = std::vector<kr::RobotAnalogIODesc>;
  static Record sample() {
    // Each element is zeroed before its fields are set. The comparison goes through the field-wise
    // bytesOf overload, which reads only addr, type and value.
    Record r(2);
    for (auto& d : r) {
      zero(d);
    }
    r[0].addr = 3;
    r[0].value = 2.5f;
    r[0].type = 0;
    // The second entry uses different addr, value and type than the first, including a negative
    // value, so an entry mixed with its neighbour is detected.
    r[1].addr = 200;
    r[1].value = -0.75f;
    r[1].type = 12;
    return r;
  }
  static std::string wire(const Record& r) {
    return encode([&](char** p, int* s) {
             return ProtoEncodeDecode::getRequest_robotAnalogIOData(p, s, r);
           })
        .bytes;
  }
  static bool decode(const std::string& w, Record& r, int& code) {
    return ProtoEncodeDecode::resolveResponse_robotAnalogIOData(w.data(), int(w.size()), r, code);
  }
};

template <typename T>
std::string bytesOf(const T& value) {
  // Turns a record into text with hexOf, so the comparison covers the record's stored bytes as
  // hexOf renders them. The analog overload below avoids this because that type has padding.
  return hexOf(value);
}
// Analog descriptions have padding; compare their fields.
std::string bytesOf(const kr::RobotAnalogIODesc& d) {
  // Field-wise text: for example addr 3, type 0, value 2.5 give "3/0/" followed by hexOf of the
  // float, so padding bytes play no part.
  return std::to_string(d.addr) + "/" + std::to_string(d.type) + "/" + hexOf(d.value);
}
template <typename T>
std::string bytesOf(const std::vector<T>& values) {
  // Appends each element's text followed by a space. Lists of different lengths, or the same
  // entries in another order, therefore give different strings. For analog lists each element goes
  // through the non-template overload above, since overload resolution prefers it over the generic
  // template.
  std::string out;
  for (const T& v : values) {
    out += bytesOf(v) + " ";
  }
  return out;
}

template <typename T>
T blank() {
  // Gives the starting value of the decoded record. Trivially copyable records are zeroed with
  // zero(); the vector records are value-initialized and start empty, so the decoder must supply
  // every entry itself.
  if constexpr (std::is_trivially_copyable<T>::value) {
    T value;
    zero(value);
    return value;
  } else {
    return T();
  }
}

// Empty typed fixture whose only role is to carry the pair type into the test.
template <typename Pair>
class CodecRoundTrip : public ::testing::Test {};

using Pairs = ::testing::Types<JointStatusPair,
                               JointAnglePair,
                               DiagnosisPair,
                               DevInfoPair,
                               TcpParamPair,
                               ToolDynamicsPair,
                               SafetyConfigPair,
                               SafetyStatusPair,
                               GravityPair,
                               ToolIoStatusPair,
                               DigitalIoPair,
                               AnalogIoPair>;
// Instantiates RecordSurvivesTheWire once for each of the twelve pairs in Pairs.
TYPED_TEST_SUITE(CodecRoundTrip, Pairs);

TYPED_TEST(CodecRoundTrip, RecordSurvivesTheWire) {
  using Record = typename TypeParam::Record;
  const Record original = TypeParam::sample();
  const std::string wire = TypeParam::wire(original);
  // An empty wire string means a conversion or encode step failed, so the test stops here instead
  // of decoding nothing.
  ASSERT_FALSE(wire.empty());
  Record decoded = blank<Record>();
  // Code-taking rules have their own tests; a repeated errorInfo that is
  // absent leaves the caller's value.
  int code = 0;
  // The decoder must accept the wire text before any field is compared.
  ASSERT_TRUE(TypeParam::decode(wire, decoded, code));
  EXPECT_EQ(code, 0);
  // Both sides pass through the same bytesOf overload, so a single differing field, element or
  // list length fails the test.
  EXPECT_EQ(bytesOf(decoded), bytesOf(original));
}

// ---- Narrowing of wire values wider than the record fields ----

TEST(CodecNarrowing, DigitalIoValuesKeepTheirLowByte) {
  // The decoder is expected to keep only the low byte of each wide value. addr 261 gives 5, type
  // 0x10E gives 0x0E = 14, and value 300 gives 300 - 256 = 44.
  pm::ProtoCommunicationRobotDiagnosisIOData m;
  m.set_type(0);
  auto* d = m.add_iodesc();
  d->set_addr(256 + 5);
  d->set_type(0x10E);
  d->set_value(300);
  const std::string w = serialize(m);
  // out starts empty and must end up holding exactly one entry for the one ioDesc sent.
  std::vector<kr::RobotDiagnosisIODesc> out;
  int code = 0;
  ASSERT_TRUE(
      ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(w.data(), int(w.size()), out, code));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value, 44);
  EXPECT_EQ(out[0].addr, 5);
  EXPECT_EQ(out[0].type, 14);
}

TEST(CodecNarrowing, JointErrorNumberKeepsSixteenBits) {
  pc::ProtoRobotAllJointStatusResponse m;
  m.set_jointcount(1);
  kr::JointStatus s;
  zero(s);
  // A zeroed status is converted first, so every other field holds a valid value. Only
  // jointerrornum is then overwritten with a value wider than 16 bits.
  ProtoEncodeDecode::jointStatusTypeConversion(s, *m.add_jointstatus());
  m.mutable_jointstatus(0)->set_jointerrornum(0x12345u);
  const std::string w = serialize(m);
  kr::JointStatus out;
  zero(out);
  int code = 0;
  ASSERT_TRUE(
      ProtoEncodeDecode::resolveResponse_jointStatus(w.data(), int(w.size()), &out, 1, code));
  // 0x12345 keeps its low 16 bits, which give 0x2345.
  EXPECT_EQ(codec_test::value(out.jointErrorNum), 0x2345);
}

TEST(CodecNarrowing, DiagnosisFieldsTakeTheirRecordWidths) {
  pm::ProtoCommunicationRobotDiagnosisInfo m;
  m.set_num(1);
  kr::RobotDiagnosis zeroDiagnosis;
  zero(zeroDiagnosis);
  pm::RobotDiagnosis* d = m.add_robotdiagnosis();
  // Converting a zeroed record first gives a complete entry. The setters below then overwrite only
  // the fields under test.
  ProtoEncodeDecode::robotDiagnosisTypeConversion(zeroDiagnosis, *d);
  // Each value below is wider than its record field. The expectations show 0x1FF becoming 0xFF,
  // 0x140 becoming 0x40, -1 becoming 0xFF, 0x10002 keeping 16 bits as 2, and 257 becoming 1.
  d->set_armcanbusstatus(0x1FF);
  d->set_contorllertemp(-130);  // below the char range: wraps
  d->set_jointcollisiondetect(0x140);
  d->set_toolioerror(-1);
  d->set_mactargetposbuffersize(0x10002);
  d->set_macdatainterruptwarning(257);
  const std::string w = serialize(m);
  kr::RobotDiagnosis out;
  zero(out);
  // A non-zero start value, so the code check below passes only if the decoder writes code.
  int code = 5;
  ASSERT_TRUE(
      ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(w.data(), int(w.size()), out, code));
  EXPECT_EQ(code, 0);  // starts at 0 when the message carries no errorInfo
  EXPECT_EQ(out.armCanbusStatus, 0xFF);
  // Compared with the same char conversion of -130, so the check holds whether char is signed or
  // unsigned.
  EXPECT_EQ(out.contorllerTemp, static_cast<char>(-130));
  EXPECT_EQ(out.jointCollisionDetect, 0x40);
  EXPECT_EQ(out.toolIoError, 0xFF);
  EXPECT_EQ(codec_test::value(out.macTargetPosBufferSize), 2);
  EXPECT_EQ(out.macDataInterruptWarning, 1);
}

TEST(CodecNarrowing, DeviceTextsAreCutToTheirWidths) {
  pc::ProtoResponseRobotDevInfo m;
  setOk(m);
  pm::DaxRobotDevInfo* d = m.add_devinfo();
  // type 0x102 keeps its low byte, 2.
  d->set_type(0x102);
  d->set_revision("123456789012345");  // exactly 15: stays whole
  d->set_manuid(std::string(40, 'm'));
  d->set_jointtype(std::string("ab\0cd", 5));  // copied up to the zero byte
  // Ten version and product entries against the record's eight slots; only the first eight are
  // checked.
  for (int i = 0; i < 10; ++i) {
    auto* v = d->add_jointver();
    v->set_hwversion("HW-" + std::to_string(i) + "-ABCDEFG");
    v->set_swversion(std::string(20, char('a' + i)));
    d->add_jointproductid(std::string(20, char('A' + i)));
  }
  d->set_desc(std::string(30, 'd'));
  d->set_slavedevversion(std::string(16, 's'));
  d->set_extendioboardversion(std::string(16, 'e'));
  const std::string w = serialize(m);

  kr::RobotDevInfo out;
  std::memset(&out, 'x', sizeof(out));  // stale content must be cleared
  // code 9 must be replaced by the 0 that setOk placed in errorInfo.
  int code = 9;
  ASSERT_TRUE(ProtoEncodeDecode::resolveResponse_devInfo(w.data(), int(w.size()), out, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.type, 2);
  EXPECT_STREQ(out.revision, "123456789012345");
  EXPECT_EQ(std::string(out.manu_id), std::string(15, 'm'));
  EXPECT_STREQ(out.joint_type, "ab");
  for (int i = 0; i < 8; ++i) {
    // hw_version keeps 7 characters: for example, "HW-0-ABCDEFG" becomes "HW-0-AB".
    EXPECT_EQ(std::string(out.joint_ver[i].hw_version),
              ("HW-" + std::to_string(i) + "-ABCDEFG").substr(0, 7));
    EXPECT_EQ(std::string(out.joint_ver[i].sw_version), std::string(15, char('a' + i)));
    EXPECT_EQ(std::string(out.jointProductID[i].productID), std::string(15, char('A' + i)));
  }
  // desc keeps 11 of its 30 characters. Every byte after them must be zero, so the 'x' fill has to
  // be cleared, not merely terminated.
  EXPECT_EQ(std::string(out.desc), std::string(11, 'd'));
  for (std::size_t i = 11; i < sizeof(out.desc); ++i) {
    ASSERT_EQ(out.desc[i], '\0') << "desc byte " << i;
  }
  // The two 16-character version strings are cut differently: slave_version keeps 15 characters,
  // extio_version only 11.
  EXPECT_EQ(std::string(out.slave_version), std::string(15, 's'));
  EXPECT_EQ(std::string(out.extio_version), std::string(11, 'e'));
}

// Lists longer than the record's arrays fill the arrays; shorter ones leave
// the remaining entries as the caller had them.
TEST(CodecNarrowing, ListsFillAtMostTheRecordArrays) {
  // Number of entries put on the wire, and number of record entries the decoder is expected to
  // write.
  struct Case {
    int entries;
    int expectedFilled;
  };
  // 8 speeds against 6 slots fill all 6 slots. 3 speeds fill only 3 slots and leave slots 3 to 5
  // holding the 0xAB fill, read back as 0xABAB.
  for (const Case c : {Case{8, 6}, Case{3, 3}}) {
    SCOPED_TRACE("joint speeds on the wire: " + std::to_string(c.entries));
    pc::ProtoResponseRobotSafetyConfig m;
    setOk(m);
    pc::ProtoRobotSafetyConfig* s = m.add_safetyconfig();
    for (int i = 0; i < c.entries; ++i) {
      // 70000 + i narrows to 70000 - 65536 + i, for example 4464 when i = 0. The check computes
      // the same value as uint16_t(70000 + i).
      s->add_robotreducedconfigjointspeed(70000 + i);  // also narrowed to 16 bits
    }
    for (int f = 2; f <= 7; ++f) {
      // Sets the fields numbered 2 to 7 to 0x101 through reflection. The checks below expect
      // robotReducedConfigTcpSpeed to keep 0x101 whole, while the safeguard reset and operational
      // mode configs keep only the low byte, 1.
      s->GetReflection()->SetInt32(s, s->GetDescriptor()->FindFieldByNumber(f), 0x101);
    }
    const std::string w = serialize(m);
    kr::RobotSafetyConfig out;
    // Every byte is filled with 0xAB, so any slot the decoder leaves alone can be seen.
    std::memset(&out, 0xAB, sizeof(out));
    int code = -1;
    ASSERT_TRUE(
        ProtoEncodeDecode::resolveResponse_safetyConfig(w.data(), int(w.size()), out, code));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(codec_test::value(out.robotReducedConfigJointSpeed[i]),
                i < c.expectedFilled ? uint16_t(70000 + i) : 0xABAB)
          << i;
    }
    EXPECT_EQ(codec_test::value(out.robotReducedConfigTcpSpeed), 0x101u);
    EXPECT_EQ(out.robotSafeguradResetConfig, 1);
    EXPECT_EQ(out.robotOperationalModeConfig, 1);
  }

  // 20 errors against 16 slots, then 4 errors against 16 slots. Each 0x100 + i keeps its low byte
  // i, and unwritten slots keep the 0xCD fill.
  for (const Case c : {Case{20, 16}, Case{4, 4}}) {
    SCOPED_TRACE("ORPE errors on the wire: " + std::to_string(c.entries));
    pc::ProtoResponseOrpeSafetyStatus m;
    setOk(m);
    kr::OrpeSafetyStatus none;
    zero(none);
    pc::ProtoOrpeSafetyStatus* s = m.add_safetystatus();
    ProtoEncodeDecode::orpeSafetyStatusTypeConversion(none, *s);
    // Clears any orpeError entries the conversion of the zeroed record produced, so the list holds
    // only the entries added next.
    s->clear_orpeerror();
    for (int i = 0; i < c.entries; ++i) {
      s->add_orpeerror(0x100 + i);
    }
    // 0x201 is expected to narrow to 1 in orpePause.
    s->set_orpepause(0x201);
    const std::string w = serialize(m);
    kr::OrpeSafetyStatus out;
    std::memset(&out, 0xCD, sizeof(out));
    int code = -1;
    ASSERT_TRUE(
        ProtoEncodeDecode::resolveResponse_safetyStatus(w.data(), int(w.size()), out, code));
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(out.orpeError[i], i < c.expectedFilled ? uint8_t(i) : 0xCD) << i;
    }
    EXPECT_EQ(out.orpePause, 1);
  }

  // 6 digital entries against 4 slots, then 2 entries. ioData 0x100 + i keeps i, and untouched
  // slots keep the 0xEE marker.
  for (const Case c : {Case{6, 4}, Case{2, 2}}) {
    SCOPED_TRACE("tool digital entries on the wire: " + std::to_string(c.entries));
    pm::ProtoCommunicationToolAllIOStatusInfoResponse m;
    setOk(m);
    pm::toolAllIOStatus* t = m.mutable_tooliostatus();
    t->set_powertype(1);
    t->set_systemvoltage(12.0);
    t->set_systemtemperature(30.0);
    // 0x1FE is expected to narrow to 0xFE in errorStatus.
    t->set_errorstatus(0x1FE);
    for (int i = 0; i < c.entries; ++i) {
      auto* d = t->add_digitaliostatus();
      d->set_iotype(1);
      d->set_iodata(0x100 + i);
    }
    for (int i = 0; i < c.entries / 2 + 1; ++i) {  // 4 and 2 analog values
      t->add_aidata(0.5 * (i + 1));
    }
    const std::string w = serialize(m);
    kr::RobotToolAllIOStatus out;
    std::memset(&out, 0, sizeof(out));
    for (auto& d : out.digitalIoStatus) {
      d.ioData = 0xEE;
    }
    // aiData[1] starts at -1.0, so the expected 1.0 (0.5 * 2) shows that the second analog value
    // was written in both cases.
    out.aiData[1] = -1.0f;
    int code = -1;
    ASSERT_TRUE(
        ProtoEncodeDecode::resolveResponse_robotToolIoStatus(w.data(), int(w.size()), out, code));
    // powertype 1 on the wire is expected as OUT_12V in the record.
    EXPECT_EQ(codec_test::value(out.powerType), kr::OUT_12V);
    EXPECT_EQ(out.errorStatus, 0xFE);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out.digitalIoStatus[i].ioData, i < c.expectedFilled ? uint8_t(i) : 0xEE) << i;
    }
    EXPECT_FLOAT_EQ(codec_test::value(out.aiData[0]), 0.5f);
    EXPECT_FLOAT_EQ(codec_test::value(out.aiData[1]),
                    1.0f);  // two or more analog values arrive: the second one
  }
}

}  // namespace
