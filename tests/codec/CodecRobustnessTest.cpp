// Every decoder against hostile texts: null and negative-size buffers,
// every truncation and every single-bit flip of a valid text, and seeded
// random bytes. Nothing may crash or read outside the buffer (each input is
// copied into an exactly sized allocation, so a sanitizer build catches a
// stray read), and a failed decode leaves its outputs as documented.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;
using codec_test::encode;
using codec_test::serialize;
using codec_test::zero;

namespace {

// ok is the decoder's own return value; asDocumented is true after any success, and after a
// failure only when the outputs match what that decoder leaves on failure.
struct Outcome {
  bool ok;
  bool asDocumented;  // a failure left the outputs as the decoder promises
};
using Runner = std::function<Outcome(const char*, int)>;

// sample must decode (checked before any mutation) and serves as the base text for the
// truncations, bit flips and overwrites.
struct DecoderEntry {
  const char* name;
  std::string sample;  // a valid text the decoder accepts
  Runner run;
};

// Decoders of the shape (buffer, size, Record&, int& errorCode) that leave the
// record untouched on failure (unless writesBeforeFailing).
template <typename Record, typename Fn>
Runner recordRunner(Fn fn, bool writesBeforeFailing = false) {
  // The record is filled with 0x5A and the code set to 4321 before the call; afterwards the bytes
  // are compared, while the code is not checked.
  return [fn, writesBeforeFailing](const char* buffer, int size) {
    Record record;
    std::memset(static_cast<void*>(&record), 0x5A, sizeof(record));
    const Record before = record;
    int code = 4321;
    const bool ok = fn(buffer, size, record, code);
    const bool untouched = std::memcmp(&before, &record, sizeof(record)) == 0;
    // writesBeforeFailing waives the unchanged-record check for decoders that write their output
    // before they can fail.
    return Outcome{ok, ok || writesBeforeFailing || untouched};
  };
}

// List decoders that clear the list first.
template <typename Desc, typename Fn>
Runner clearedListRunner(Fn fn) {
  // The list starts with three default elements; a failed decode must leave it empty, so the
  // decoder clears it before anything can fail.
  return [fn](const char* buffer, int size) {
    std::vector<Desc> list(3);
    int code = 4321;
    const bool ok = fn(buffer, size, list, code);
    return Outcome{ok, ok || list.empty()};
  };
}

// List decoders that leave the list alone when the text does not parse.
template <typename T, typename Fn>
Runner keptListRunner(Fn fn) {
  // The list starts as {1, 2}; a failed decode must leave it exactly equal to that.
  return [fn](const char* buffer, int size) {
    const std::vector<T> before = {T(1), T(2)};
    std::vector<T> list = before;
    int code = 0;
    const bool ok = fn(buffer, size, list, code);
    return Outcome{ok, ok || list == before};
  };
}

// Marks an errorInfo as success (code 0, message "fine") so each sample decodes; there are two
// overloads because the two namespaces define separate response types.
void ok(pc::RobotCommonResponse* info) {
  info->set_errorcode(0);
  info->set_errormsg("fine");
}
void ok(pm::ProtoRobotCommonResponse* info) {
  info->set_errorcode(0);
  info->set_errormsg("fine");
}

// Builds one entry per decoder: the sample comes from setting protobuf fields, from the codec's
// own type conversions, or from encoding a request, and the runner checks the outputs that decoder
// must preserve on failure.
std::vector<DecoderEntry> decoders() {
  std::vector<DecoderEntry> entries;

  {
    pm::ProtoRobotCommonResponse m;
    ok(&m);
    // A failed decode must keep both the 55 code and the "kept" message.
    entries.push_back({"commonFormat", serialize(m), [](const char* b, int n) {
                         CommunicationCommonResultResponse r;
                         r.m_errorCode = 55;
                         r.m_errorMsg = "kept";
                         const bool ok = ProtoEncodeDecode::resolveResponse_commonFormat(b, n, r);
                         return Outcome{ok, ok || (r.m_errorCode == 55 && r.m_errorMsg == "kept")};
                       }});
  }
  {
    pc::ProtoResponseRobotDhParam m;
    m.set_robottype(0);
    pc::DhParam* dh = m.mutable_dhparam();
    dh->set_a3(0.4);
    dh->set_a4(0.37);
    dh->set_d1(0.1);
    dh->set_d2(0.12);
    dh->set_d5(0.1);
    dh->set_d6(0.09);
    ok(m.mutable_errorinfo());
    entries.push_back(
        {"DhParam", serialize(m), [](const char* b, int n) {
           kr::RobotType type = kr::ROBOT_RAIL;
           kr::RobotDhPara para{1, 2, 3, 4, 5, 6};
           int code = 0;
           const bool ok = ProtoEncodeDecode::resolveResponse_DhParam(b, n, type, para, code);
           // On failure the type must stay ROBOT_RAIL, and the first and last DH values must keep
           // their sentinels 1 and 6.
           return Outcome{ok, ok || (type == kr::ROBOT_RAIL && para.A3 == 1 && para.D6 == 6)};
         }});
  }
  {
    pc::ProtoRobotMoveFuncResult m;
    m.set_ret(2);
    ok(m.mutable_errorinfo());
    // The decoded record here is the result enum itself, so the byte comparison covers just that
    // value.
    entries.push_back({"moveControlResule", serialize(m),
                       recordRunner<kr::call_robot_motion_func_result>(
                           ProtoEncodeDecode::resolveResponse_moveControlResule)});
  }
  {
    // One general-data text (ints 250 and 1, bool true, a success errorInfo) is the sample for
    // every general-data decoder below; each reads its own part of it.
    pm::ProtoCommunicationGeneralData m;
    ProtoEncodeDecode::makeProtoCommunicationGeneralData(m, {250, 1}, {true});
    ok(m.add_errorinfo());
    const std::string sample = serialize(m);
    entries.push_back({"robotEndSpeed", sample, [](const char* b, int n) {
                         double speed = -9.0;
                         const bool ok =
                             ProtoEncodeDecode::resolveResponse_robotEndSpeed(b, n, speed);
                         // -9.0 is a sentinel no decode of the sample can produce (that gives
                         // 0.25).
                         return Outcome{ok, ok || speed == -9.0};
                       }});
    entries.push_back(
        {"robotWorkMode", sample,
         recordRunner<kr::RobotWorkMode>(ProtoEncodeDecode::resolveResponse_robotWorkMode)});
    entries.push_back(
        {"robotState", sample,
         recordRunner<kr::RobotState>(ProtoEncodeDecode::resolveResponse_robotState)});
    entries.push_back({"isRealRobotExist", sample, [](const char* b, int n) {
                         bool flag = false;
                         int code = 0;
                         const bool ok =
                             ProtoEncodeDecode::resolveResponse_isRealRobotExist(b, n, flag, code);
                         // The flag starts false and the sample sets it true, so it stays false
                         // after a failure only if the decoder never wrote it.
                         return Outcome{ok, ok || !flag};
                       }});
    entries.push_back(
        {"GeneralDataMessageParse", sample, [](const char* b, int n) {
           pm::ProtoCommunicationGeneralData message;
           return Outcome{
               ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(b, n, message), true};
         }});
  }
  {
    pm::ProtoCommunicationIntVectorResponse m;
    m.set_num(2);
    m.add_value(-5);
    m.add_value(70000);
    ok(m.mutable_errorinfo());
    // Sample values -5 and 70000 differ from the kept list's 1 and 2, so a partial write on
    // failure would be caught.
    entries.push_back({"intTypeValueVector", serialize(m),
                       keptListRunner<int>(ProtoEncodeDecode::resolveResponse_intTypeValueVector)});
    pm::ProtoCommunicationDoubleVectorResponse d;
    d.set_num(1);
    d.add_value(0.5);
    ok(d.mutable_errorinfo());
    entries.push_back(
        {"doubleTypeValueVector", serialize(d),
         keptListRunner<double>(ProtoEncodeDecode::resolveResponse_doubleTypeValueVector)});
    pm::ProtoCommunicationDynIdentifyResults r;
    r.set_temp(0);
    r.add_param(3);
    r.add_param(-4);
    ok(r.add_errorinfo());
    entries.push_back(
        {"getDynIdentifyResults", serialize(r),
         keptListRunner<int>(ProtoEncodeDecode::resolveResponse_getDynIdentifyResults)});
  }
  {
    // size enters as the 64-byte capacity and is read back as the length of the encoded event,
    // which sets how much of the buffer becomes the sample.
    char buffer[64];
    int size = sizeof(buffer);
    ProtoEncodeDecode::getResponse_Event(
        buffer, &size, {kr::RobotEvent_socketDisconnected, 0, "Server disconnected."});
    entries.push_back(
        {"robotEvent", std::string(buffer, size), [](const char* b, int n) {
           // Only eventCode and eventContent are checked on failure; eventType is not compared.
           kr::RobotEventInfo info{kr::robot_event_unknown, 8, "kept"};
           const bool ok = ProtoEncodeDecode::resolveResponse_robotEvent(b, n, info);
           return Outcome{ok, ok || (info.eventCode == 8 && info.eventContent == "kept")};
         }});
  }
  {
    pc::ProtoRobotAllJointStatusResponse m;
    m.set_jointcount(2);
    for (int i = 0; i < 2; ++i) {
      kr::JointStatus s;
      zero(s);
      s.jointCurrentI = i;
      s.jointErrorNum = 3;
      ProtoEncodeDecode::jointStatusTypeConversion(s, *m.add_jointstatus());
    }
    ok(m.add_errorinfo());
    // Six statuses filled with 0x5A are copied to a raw byte array so that a failure can be
    // checked byte for byte.
    entries.push_back({"jointStatus", serialize(m), [](const char* b, int n) {
                         kr::JointStatus status[6];
                         std::memset(status, 0x5A, sizeof(status));
                         unsigned char before[sizeof(status)];
                         std::memcpy(before, status, sizeof(status));
                         int code = 0;
                         const bool ok =
                             ProtoEncodeDecode::resolveResponse_jointStatus(b, n, status, 6, code);
                         return Outcome{ok, ok || std::memcmp(before, status, sizeof(status)) == 0};
                       }});
  }
  {
    pc::ProtoJointAngleResponse m;
    ProtoEncodeDecode::jointAngleTypeConversion(kr::JointParam{{1, 2, 3, 4, 5, 6}},
                                                *m.mutable_jointangle());
    ok(m.add_errorinfo());
    // Writes the angles before it checks for errorInfo.
    entries.push_back(
        {"jointAngle", serialize(m),
         recordRunner<kr::JointParam>(ProtoEncodeDecode::resolveResponse_jointAngle, true)});
  }
  {
    pm::ProtoCommunicationRobotDiagnosisInfo m;
    m.set_num(1);
    kr::RobotDiagnosis d;
    zero(d);
    d.robotMaxAcc = 5;
    // A single diagnosis record, zeroed except robotMaxAcc, goes through the codec's own
    // conversion to build the sample.
    ProtoEncodeDecode::robotDiagnosisTypeConversion(d, *m.add_robotdiagnosis());
    ok(m.add_errorinfo());
    entries.push_back(
        {"robotDiagnosisInfo", serialize(m),
         recordRunner<kr::RobotDiagnosis>(ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo)});
  }
  {
    pc::ProtoResponseRobotDevInfo m;
    kr::RobotDevInfo d;
    zero(d);
    // Short strings fit the fixed char arrays with their terminators, so strcpy stays inside the
    // record.
    std::strcpy(d.revision, "r1");
    std::strcpy(d.desc, "desc");
    ProtoEncodeDecode::robotDevInfoTypeConversion(d, *m.add_devinfo());
    ok(m.mutable_errorinfo());
    entries.push_back({"devInfo", serialize(m),
                       recordRunner<kr::RobotDevInfo>(ProtoEncodeDecode::resolveResponse_devInfo)});
  }
  {
    pc::ProtoResponseRobotTcpParam m;
    ProtoEncodeDecode::robotTcpParamTypeConversion(RobotTcpParam{{1, 2, 3, 4}, {5, 6, 7, 8}},
                                                   *m.add_tcpparam());
    ok(m.mutable_errorinfo());
    entries.push_back({"tcpParam", serialize(m),
                       recordRunner<RobotTcpParam>(ProtoEncodeDecode::resolveResponse_tcpParam)});
  }
  // The sample is the text of a set-tool-dynamics request; the sample check below requires the
  // response decoder to accept it.
  entries.push_back({"getToolDynamicsParam",
                     encode([](char** p, int* s) {
                       return ProtoEncodeDecode::getRequest_setToolDynamicsParam(
                           p, s, kr::ToolDynamicsParam{1, 2, 3, 4, {5, 6, 7, 8, 9, 10}});
                     }).bytes,
                     recordRunner<kr::ToolDynamicsParam>(
                         ProtoEncodeDecode::resolveResponse_getToolDynamicsParam)});
  {
    pc::ProtoResponseRobotGravityComponent m;
    ProtoEncodeDecode::gravityComponentTypeConversion(kr::RobotGravityComponent{1, 2, 3},
                                                      *m.add_gravitycomponent());
    ok(m.mutable_errorinfo());
    entries.push_back({"gravityComponent", serialize(m),
                       recordRunner<kr::RobotGravityComponent>(
                           ProtoEncodeDecode::resolveResponse_gravityComponent)});
  }
  {
    pc::ProtoResponseRobotCollisionCurrent m;
    auto* c = m.add_collisioncurrent();
    c->set_collisionclass(6);
    c->add_jointcollisioncurrent(1);
    ok(m.mutable_errorinfo());
    entries.push_back(
        {"collisionCurrent", serialize(m),
         recordRunner<RobotCollisionCurrent>(ProtoEncodeDecode::resolveResponse_collisionCurrent)});
  }
  {
    kr::RobotSafetyConfig config;
    zero(config);
    config.robotReducedConfigJointSpeed[2] = 9;
    // The safety-config sample is likewise the encoded set request, with one reduced joint speed
    // made nonzero.
    entries.push_back(
        {"safetyConfig", encode([&](char** p, int* s) {
                           return ProtoEncodeDecode::getRequest_setSafetyConfig(p, s, config);
                         }).bytes,
         recordRunner<kr::RobotSafetyConfig>(ProtoEncodeDecode::resolveResponse_safetyConfig)});
  }
  {
    pc::ProtoResponseOrpeSafetyStatus m;
    kr::OrpeSafetyStatus status;
    zero(status);
    status.orpeError[1] = 4;
    ProtoEncodeDecode::orpeSafetyStatusTypeConversion(status, *m.add_safetystatus());
    ok(m.mutable_errorinfo());
    entries.push_back(
        {"safetyStatus", serialize(m),
         recordRunner<kr::OrpeSafetyStatus>(ProtoEncodeDecode::resolveResponse_safetyStatus)});
  }
  {
    pm::ProtoCommunicationEthernetDeviceNameResponse m;
    m.set_name("eth0");
    ok(m.mutable_errorinfo());
    entries.push_back({"ethernetDeviceName", serialize(m), [](const char* b, int n) {
                         std::string name = "kept";
                         int code = 0;
                         const bool ok = ProtoEncodeDecode::resolveResponse_ethernetDeviceName(
                             b, n, name, code);
                         return Outcome{ok, ok || name == "kept"};
                       }});
  }
  // Two IO descriptors encoded as a request serve as the sample for the list decoder, which must
  // clear its list before it can fail.
  entries.push_back({"robotDiagnosisIOData",
                     encode([](char** p, int* s) {
                       return ProtoEncodeDecode::getRequest_robotDiagnosisIOData(
                           p, s,
                           {kr::RobotDiagnosisIODesc{1, 1, 0}, kr::RobotDiagnosisIODesc{2, 0, 0}});
                     }).bytes,
                     clearedListRunner<kr::RobotDiagnosisIODesc>(
                         ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData)});
  {
    kr::RobotAnalogIODesc d;
    zero(d);
    d.addr = 1;
    d.value = 3.5f;
    // Both analog entries are the same descriptor; the sample only has to decode.
    entries.push_back({"robotAnalogIOData",
                       encode([&](char** p, int* s) {
                         return ProtoEncodeDecode::getRequest_robotAnalogIOData(p, s, {d, d});
                       }).bytes,
                       clearedListRunner<kr::RobotAnalogIODesc>(
                           ProtoEncodeDecode::resolveResponse_robotAnalogIOData)});
  }
  {
    pm::ProtoCommunicationToolAllIOStatusInfoResponse m;
    kr::RobotToolAllIOStatus status;
    zero(status);
    status.systemVoltage = 24;
    // systemVoltage 24 makes the sample hold a non-default value in the nested status.
    ProtoEncodeDecode::robotToolAllIOStatusTypeConversion(status, *m.mutable_tooliostatus());
    ok(m.mutable_errorinfo());
    entries.push_back({"robotToolIoStatus", serialize(m),
                       recordRunner<kr::RobotToolAllIOStatus>(
                           ProtoEncodeDecode::resolveResponse_robotToolIoStatus)});
  }
  return entries;
}

// Runs the decoder on an exactly sized copy of bytes.
Outcome runOn(const DecoderEntry& entry, const std::string& bytes) {
  // The copy is exactly bytes.size() long, so any read past size leaves the allocation; an empty
  // text gets one byte, so the pointer is still a real buffer while size 0 is passed.
  std::unique_ptr<char[]> copy(new char[bytes.size() == 0 ? 1 : bytes.size()]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return entry.run(copy.get(), static_cast<int>(bytes.size()));
}

TEST(CodecRobustness, DecodersSurviveHostileTexts) {
  // A fixed seed makes every random round reproducible, and the trace prints it with any failure.
  const unsigned seed = 20240611u;
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);

  for (const DecoderEntry& entry : decoders()) {
    SCOPED_TRACE(entry.name);
    // Each failed decode writes a diagnostic line; keep them out of the log.
    ::testing::internal::CaptureStderr();
    // The destructor ends the capture and discards the text on every exit from the loop body,
    // including the early return of a failed ASSERT, so stderr is never left captured for the next
    // entry.
    struct StderrRelease {
      ~StderrRelease() { ::testing::internal::GetCapturedStderr(); }
    } release;
    // The overwrite rounds index with random() % text.size(), which needs a non-empty sample.
    ASSERT_FALSE(entry.sample.empty());
    ASSERT_TRUE(runOn(entry, entry.sample).ok) << "the sample text must decode";

    // No text at all, and sizes that do not describe the buffer.
    for (const auto& bad : {std::make_pair<const char*, int>(nullptr, 0),
                            std::make_pair<const char*, int>(nullptr, 16),
                            std::make_pair<const char*, int>(entry.sample.data(), -1),
                            std::make_pair<const char*, int>(entry.sample.data(), -100000)}) {
      // These call run directly, bypassing runOn, so the null pointer and the negative sizes reach
      // the decoder as they are; each must fail and keep the outputs.
      const Outcome o = entry.run(bad.first, bad.second);
      EXPECT_FALSE(o.ok) << "size " << bad.second;
      EXPECT_TRUE(o.asDocumented) << "size " << bad.second;
    }

    // Every truncation: a required field or a length prefix goes missing.
    for (std::size_t length = 0; length < entry.sample.size(); ++length) {
      // Lengths run from 0 to size - 1; only asDocumented is asserted, since a cut at a field
      // boundary can leave a text that still decodes.
      const Outcome o = runOn(entry, entry.sample.substr(0, length));
      ASSERT_TRUE(o.asDocumented) << "truncated to " << length;
    }

    // Every single-bit flip.
    for (std::size_t i = 0; i < entry.sample.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        // Eight flips per byte, so a sample of n bytes gives 8n runs, each on a fresh copy of the
        // sample.
        std::string flipped = entry.sample;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
        const Outcome o = runOn(entry, flipped);
        ASSERT_TRUE(o.asDocumented) << "byte " << i << " bit " << bit;
      }
    }

    // Random texts and random overwrites of the sample.
    std::uniform_int_distribution<int> byte(0, 255);
    // Even rounds draw an entirely random text of 0 to 79 bytes, possibly empty; odd rounds
    // overwrite 1 to 4 positions of the sample, which may repeat a position or keep the old byte.
    for (int round = 0; round < 300; ++round) {
      std::string text;
      if (round % 2 == 0) {
        text.resize(static_cast<std::size_t>(random() % 80));
        for (char& c : text) {
          c = static_cast<char>(byte(random));
        }
      } else {
        text = entry.sample;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
          text[random() % text.size()] = static_cast<char>(byte(random));
        }
      }
      const Outcome o = runOn(entry, text);
      // The failing text is printed in hex so the case can be replayed without rerunning the
      // generator.
      ASSERT_TRUE(o.asDocumented) << "round " << round << " text " << codec_test::hex(text);
    }
  }
}

}  // namespace
