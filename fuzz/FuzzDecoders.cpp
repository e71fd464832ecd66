// Fuzz target: every resolveResponse_* decoder of the codec. The first byte
// picks the decoder, the rest is the message text exactly as the receive
// path hands it over (an exact-size buffer, so a read past it is caught).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzWorkDir.h"
#include "ProtoEncodeDecode.h"

using namespace kavi_robot_namespace;

namespace {

// Where the targets put what they read, so the reads are not optimised away.
volatile double g_sink;

// Reads every byte of a decoded record, so that uninitialised or
// out-of-bounds parts of it are caught where the decoder left them.
template <typename T>
void touch(const T& value) {
  // The volatile pointer keeps every byte load from being dropped, and storing the sum in g_sink
  // gives the loop an effect the compiler must keep.
  const auto* bytes = reinterpret_cast<const volatile unsigned char*>(&value);
  unsigned sum = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    sum += bytes[i];
  g_sink = sum;
}

// Sums exactly s.size() characters, so the decoded string's contents are read, not just its
// length.
void touchString(const std::string& s) {
  size_t sum = 0;
  for (char c : s)
    sum += static_cast<unsigned char>(c);
  g_sink = sum;
}

}  // namespace

// libFuzzer calls this once before the first input, so the work-directory set-up runs once rather
// than on every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rskavi_fuzz::enterFuzzWorkDir();
  return 0;
}

// An empty input has no selector byte and is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned selector = data[0];
  // The text is not NUL-terminated; the decoders get only the pointer and the length, so any read
  // past length - 1 falls outside the input buffer.
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  int errorCode = 0;

  // The selector modulo 27 gives 0 to 26: cases 0 to 25 are listed and 26 reaches the default. For
  // example, byte 200 gives 200 % 27 = 11, the joint-angle decoder.
  switch (selector % 27) {
    case 0: {
      CommunicationCommonResultResponse r;
      // Set before decoding so touch reads a defined value even when the decoder leaves the field
      // alone.
      r.m_errorCode = 0;
      ProtoEncodeDecode::resolveResponse_commonFormat(text, length, r);
      touch(r.m_errorCode);
      break;
    }
    case 1: {
      RobotType type{};
      RobotDhPara dh{};
      // Outputs are read only when the decoder reports success; on failure only errorCode is
      // touched, after the switch.
      if (ProtoEncodeDecode::resolveResponse_DhParam(text, length, type, dh, errorCode)) {
        touch(type);
        touch(dh);
      }
      break;
    }
    case 2: {
      call_robot_motion_func_result result{};
      if (ProtoEncodeDecode::resolveResponse_moveControlResule(text, length, result, errorCode))
        touch(result);
      break;
    }
    case 3: {
      double speed = 0;
      if (ProtoEncodeDecode::resolveResponse_robotEndSpeed(text, length, speed))
        touch(speed);
      break;
    }
    case 4: {
      RobotWorkMode mode{};
      if (ProtoEncodeDecode::resolveResponse_robotWorkMode(text, length, mode, errorCode))
        touch(mode);
      break;
    }
    case 5: {
      RobotState state{};
      if (ProtoEncodeDecode::resolveResponse_robotState(text, length, state, errorCode))
        touch(state);
      break;
    }
    case 6: {
      bool flag = false;
      if (ProtoEncodeDecode::resolveResponse_isRealRobotExist(text, length, flag, errorCode))
        touch(flag);
      break;
    }
    case 7: {
      std::vector<int> values;
      if (ProtoEncodeDecode::resolveResponse_intTypeValueVector(text, length, values, errorCode))
        for (int v : values)
          touch(v);
      break;
    }
    case 8: {
      std::vector<double> values;
      if (ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(text, length, values, errorCode))
        for (double v : values)
          touch(v);
      break;
    }
    case 9: {
      RobotEventInfo event;
      if (ProtoEncodeDecode::resolveResponse_robotEvent(text, length, event)) {
        touch(event.eventType);
        touch(event.eventCode);
        touchString(event.eventContent);
      }
      break;
    }
    case 10: {
      // The receive path asks for six; other counts must be refused or
      // honoured without writing past the array.
      const int count = static_cast<int>((selector / 27) % 8);
      // At least one element, so data() points at real storage even when count is 0.
      std::vector<JointStatus> status(count > 0 ? count : 1);
      if (ProtoEncodeDecode::resolveResponse_jointStatus(text, length, status.data(), count,
                                                         errorCode))
        for (int i = 0; i < count; ++i)
          touch(status[i]);
      break;
    }
    case 11: {
      JointParam joints{};
      if (ProtoEncodeDecode::resolveResponse_jointAngle(text, length, joints, errorCode))
        touch(joints);
      break;
    }
    case 12: {
      RobotDiagnosis diagnosis{};
      if (ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(text, length, diagnosis, errorCode))
        touch(diagnosis);
      break;
    }
    case 13: {
      RobotDevInfo info{};
      if (ProtoEncodeDecode::resolveResponse_devInfo(text, length, info, errorCode))
        touch(info);
      break;
    }
    case 14: {
      RobotTcpParam tcp{};
      if (ProtoEncodeDecode::resolveResponse_tcpParam(text, length, tcp, errorCode))
        touch(tcp);
      break;
    }
    case 15: {
      ToolDynamicsParam tool{};
      if (ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(text, length, tool, errorCode))
        touch(tool);
      break;
    }
    case 16: {
      RobotGravityComponent gravity{};
      if (ProtoEncodeDecode::resolveResponse_gravityComponent(text, length, gravity, errorCode))
        touch(gravity);
      break;
    }
    case 17: {
      RobotCollisionCurrent current{};
      if (ProtoEncodeDecode::resolveResponse_collisionCurrent(text, length, current, errorCode))
        touch(current);
      break;
    }
    case 18: {
      RobotSafetyConfig config{};
      if (ProtoEncodeDecode::resolveResponse_safetyConfig(text, length, config, errorCode))
        touch(config);
      break;
    }
    case 19: {
      OrpeSafetyStatus status{};
      if (ProtoEncodeDecode::resolveResponse_safetyStatus(text, length, status, errorCode))
        touch(status);
      break;
    }
    case 20: {
      std::vector<int> params;
      if (ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(text, length, params, errorCode))
        for (int v : params)
          touch(v);
      break;
    }
    case 21: {
      std::string name;
      if (ProtoEncodeDecode::resolveResponse_ethernetDeviceName(text, length, name, errorCode))
        touchString(name);
      break;
    }
    case 22: {
      std::vector<RobotDiagnosisIODesc> io;
      if (ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(text, length, io, errorCode))
        for (const auto& d : io)
          touch(d);
      break;
    }
    case 23: {
      std::vector<RobotAnalogIODesc> io;
      if (ProtoEncodeDecode::resolveResponse_robotAnalogIOData(text, length, io, errorCode))
        for (const auto& d : io)
          touch(d);
      break;
    }
    case 24: {
      RobotToolAllIOStatus status{};
      if (ProtoEncodeDecode::resolveResponse_robotToolIoStatus(text, length, status, errorCode))
        touch(status);
      break;
    }
    case 25: {
      // A negative or null size must be refused, never read.
      CommunicationCommonResultResponse r;
      r.m_errorCode = 0;
      // The length is negated, so the decoder sees a negative size with the text, or a size of
      // zero with a null pointer. For example, a 5-byte input gives length 4 and passes -4; a
      // 1-byte input passes 0 and nullptr.
      ProtoEncodeDecode::resolveResponse_commonFormat(length > 0 ? text : nullptr, -length, r);
      break;
    }
    default: {
      RobotEventInfo event;
      // Selector value 26 passes a null text with a length that is zero or positive, the
      // counterpart of case 25.
      ProtoEncodeDecode::resolveResponse_robotEvent(nullptr, length, event);
      break;
    }
  }
  // errorCode starts at 0 and is read after every case, whatever that case's decoder returned.
  touch(errorCode);
  // libFuzzer expects 0 for an input that was handled.
  return 0;
}
