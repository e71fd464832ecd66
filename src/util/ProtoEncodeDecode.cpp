// Codec: common response, login, move-function result, general data, number
// lists and robot events.
#include "ProtoEncodeDecode.h"

#include <cstring>

#include "ProtoEncodeDecodeSupport.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "trace/RobotTraceLog.h"

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;
using proto_codec_support::diagnostic;
using proto_codec_support::parseText;
using proto_codec_support::serializeToNewBuffer;

bool ProtoEncodeDecode::resolveResponse_commonFormat(const char* buffer,
                                                     int size,
                                                     CommunicationCommonResultResponse& response) {
  pm::ProtoRobotCommonResponse message;
  // A failed parse returns false before any field is copied, so response keeps whatever the caller
  // put in it; on success both the code and the message are overwritten.
  if (!parseText(message, buffer, size, "ERROR: resolveResponse_commonFormat Parse fail.")) {
    return false;
  }
  response.m_errorCode = message.errorcode();
  response.m_errorMsg = message.errormsg();
  return true;
}

bool ProtoEncodeDecode::getRequest_login(char** ptr,
                                         int* size,
                                         const std::string& name,
                                         const std::string& passwd) {
  pm::ProtoRequestLogin message;
  // The pointer-and-length setters copy every byte of each string, including any embedded zero
  // bytes, rather than stopping at the first one.
  message.set_username(name.data(), name.size());
  message.set_passwd(passwd.data(), passwd.size());
  // The encoded login goes out through the same serializeToNewBuffer helper as every other request
  // here, which receives ptr, size and the failure text to log.
  return serializeToNewBuffer(message, ptr, size, "ERROR: getRequest_login Serialize fail.");
}

bool ProtoEncodeDecode::resolveResponse_DhParam(const char* buffer,
                                                int size,
                                                kr::RobotType& robotType,
                                                kr::RobotDhPara& dhPara,
                                                int& errorCode) {
  pc::ProtoResponseRobotDhParam message;
  if (!parseText(message, buffer, size, "resolveResponse_DhParam Parse fail.")) {
    return false;
  }
  // After a successful parse errorCode is always written; an errorinfo submessage that is absent
  // reads as its default instance.
  errorCode = message.errorinfo().errorcode();
  // robotType and dhPara are filled only when errorCode is 0, yet the method still returns true
  // for a nonzero code, so callers must check errorCode before using either output.
  if (errorCode == 0) {
    robotType = static_cast<kr::RobotType>(message.robottype());
    const pc::DhParam& dh = message.dhparam();
    dhPara.A3 = dh.a3();
    dhPara.A4 = dh.a4();
    dhPara.D1 = dh.d1();
    dhPara.D2 = dh.d2();
    dhPara.D5 = dh.d5();
    dhPara.D6 = dh.d6();
  }
  return true;
}

bool ProtoEncodeDecode::resolveResponse_moveControlResule(const char* buffer,
                                                          int size,
                                                          kr::call_robot_motion_func_result& result,
                                                          int& errorCode) {
  pc::ProtoRobotMoveFuncResult message;
  if (!parseText(message, buffer, size, "ERROR: resolveResponse_moveControlResule Parse fail.")) {
    return false;
  }
  errorCode = message.errorinfo().errorcode();
  // As with the DH response, result stays untouched unless the reported error code is 0, while the
  // return value only reflects whether the text parsed.
  if (errorCode == 0) {
    result = static_cast<kr::call_robot_motion_func_result>(message.ret());
  }
  return true;
}

// ---- General data ----

void ProtoEncodeDecode::makeProtoCommunicationGeneralData(ProtoGeneralData& message,
                                                          const std::vector<int>& intValues,
                                                          const std::vector<bool>& boolValues) {
  // Clearing first lets a caller reuse one message object: without it the repeated fields would
  // keep values appended by an earlier call.
  message.Clear();
  // The type field is always set to 1 by this builder.
  message.set_type(1);
  // Integers go to property1 and booleans to property2, in vector order;
  // resolveProtoCommunicationGeneralData reads them back from the same two fields.
  for (int v : intValues) {
    message.add_property1(v);
  }
  for (bool v : boolValues) {
    message.add_property2(v);
  }
}

bool ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageSerialize(
    const ProtoGeneralData& message,
    char** ptr,
    int* size) {
  return serializeToNewBuffer(
      message, ptr, size, "ERROR:ProtoCommunicationGeneralDataMessageSerialize Serialize fail.");
}

bool ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(const char* buffer,
                                                                  int size,
                                                                  ProtoGeneralData& message) {
  return parseText(message, buffer, size, "ERROR: ProtoCommunicationGeneralDataMessageParse fail.");
}

void ProtoEncodeDecode::resolveProtoCommunicationGeneralData(const ProtoGeneralData& message,
                                                             std::vector<int>& intValues,
                                                             std::vector<bool>& boolValues,
                                                             int& errorCode) {
  // assign replaces whatever the vectors held before, so an empty repeated field yields an empty
  // vector.
  intValues.assign(message.property1().begin(), message.property1().end());
  boolValues.assign(message.property2().begin(), message.property2().end());
  // errorCode is written only when at least one errorinfo entry exists, and only the first entry
  // is read; otherwise the caller's value is left as it was, so callers should initialise it.
  if (message.errorinfo_size() > 0) {
    errorCode = message.errorinfo(0).errorcode();
  }
}

namespace {

// Builds a fresh general-data message from the two lists and serialises it; every request builder
// below goes through here.
bool encodeGeneralData(char** ptr,
                       int* size,
                       const std::vector<int>& intValues,
                       const std::vector<bool>& boolValues) {
  pm::ProtoCommunicationGeneralData message;
  ProtoEncodeDecode::makeProtoCommunicationGeneralData(message, intValues, boolValues);
  return ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageSerialize(message, ptr, size);
}

// Parses a general-data text and takes it apart; false when it does not parse.
bool decodeGeneralData(const char* buffer,
                       int size,
                       std::vector<int>& intValues,
                       std::vector<bool>& boolValues,
                       int& errorCode) {
  pm::ProtoCommunicationGeneralData message;
  // On a parse failure the outputs, errorCode included, are left untouched.
  if (!ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(buffer, size, message)) {
    return false;
  }
  ProtoEncodeDecode::resolveProtoCommunicationGeneralData(message, intValues, boolValues,
                                                          errorCode);
  return true;
}

}  // namespace

bool ProtoEncodeDecode::getRequest_robotControl(char** ptr,
                                                int* size,
                                                kr::RobotControlCommand cmd) {
  // The command travels as the single integer in property1 with an empty boolean list, the same
  // shape as the work-mode and move-control requests.
  return encodeGeneralData(ptr, size, {static_cast<int>(cmd)}, {});
}

bool ProtoEncodeDecode::getRequest_setRobotPowerStatus(char** ptr, int* size, bool on) {
  // The power flag is the only value and travels in property2, so the receiver reads it from the
  // boolean list, not from the integers.
  return encodeGeneralData(ptr, size, {}, {on});
}

bool ProtoEncodeDecode::getRequest_setRobotWorkMode(char** ptr, int* size, kr::RobotWorkMode mode) {
  return encodeGeneralData(ptr, size, {static_cast<int>(mode)}, {});
}

bool ProtoEncodeDecode::getRequest_setRobotCollision(char** ptr, int* size, int grade) {
  // The grade is sent as given, with no range check on this side.
  return encodeGeneralData(ptr, size, {grade}, {});
}

bool ProtoEncodeDecode::getRequest_setRobotBoardMaxAcc(char** ptr, int* size, int maxAcc) {
  return encodeGeneralData(ptr, size, {maxAcc}, {});
}

bool ProtoEncodeDecode::getRequest_robotMoveControl(char** ptr,
                                                    int* size,
                                                    kr::RobotMoveControlCommand cmd) {
  return encodeGeneralData(ptr, size, {static_cast<int>(cmd)}, {});
}

bool ProtoEncodeDecode::resolveResponse_robotEndSpeed(const char* buffer,
                                                      int size,
                                                      double& endSpeed) {
  // Pushed at up to 1 kHz: one message per thread is parsed into again and
  // again, so the steady state allocates nothing.
  thread_local ProtoGeneralData message;
  // A message that parses but carries no integer is rejected; errorinfo and property2 are never
  // looked at for this push.
  if (!ProtoEncodeDecode::ProtoCommunicationGeneralDataMessageParse(buffer, size, message) ||
      message.property1_size() == 0) {
    return false;
  }
  // The first integer is scaled down by 1000, so a received 1500 gives endSpeed 1.5.
  endSpeed = message.property1(0) / 1000.0;
  return true;
}

bool ProtoEncodeDecode::resolveResponse_robotWorkMode(const char* buffer,
                                                      int size,
                                                      kr::RobotWorkMode& mode,
                                                      int& errorCode) {
  std::vector<int> ints;
  std::vector<bool> bools;
  // decodeGeneralData may already have written errorCode from errorinfo when the integer list
  // turns out empty, so a false return can still come with an updated errorCode.
  if (!decodeGeneralData(buffer, size, ints, bools, errorCode) || ints.empty()) {
    return false;
  }
  // Only the first integer is used; any further integers and all booleans are ignored.
  mode = static_cast<kr::RobotWorkMode>(ints[0]);
  return true;
}

bool ProtoEncodeDecode::resolveResponse_robotState(const char* buffer,
                                                   int size,
                                                   kr::RobotState& state,
                                                   int& errorCode) {
  std::vector<int> ints;
  std::vector<bool> bools;
  if (!decodeGeneralData(buffer, size, ints, bools, errorCode) || ints.empty()) {
    return false;
  }
  state = static_cast<kr::RobotState>(ints[0]);
  return true;
}

bool ProtoEncodeDecode::resolveResponse_isRealRobotExist(const char* buffer,
                                                         int size,
                                                         bool& flag,
                                                         int& errorCode) {
  std::vector<int> ints;
  std::vector<bool> bools;
  // This reply carries its answer in the boolean list, so an empty boolean list is the failure
  // case here, whatever integers are present.
  if (!decodeGeneralData(buffer, size, ints, bools, errorCode) || bools.empty()) {
    return false;
  }
  flag = bools[0];
  return true;
}

// ---- Number lists ----

bool ProtoEncodeDecode::getRequest_intTypeValueVector(char** ptr,
                                                      int* size,
                                                      const std::vector<int>& values) {
  pm::ProtoCommunicationIntVector message;
  // num records the element count next to the values; an empty vector gives num 0 and no values.
  message.set_num(static_cast<int>(values.size()));
  for (int v : values) {
    message.add_value(v);
  }
  return serializeToNewBuffer(message, ptr, size,
                              "ERROR: getRequest_intTypeValueVector Serialize fail.");
}

bool ProtoEncodeDecode::getRequest_doubleTypeValueVector(char** ptr,
                                                         int* size,
                                                         const std::vector<double>& values) {
  pm::ProtoCommunicationDoubleVector message;
  // Doubles are copied in vector order into the repeated value field, mirroring the integer
  // version.
  message.set_num(static_cast<int>(values.size()));
  for (double v : values) {
    message.add_value(v);
  }
  return serializeToNewBuffer(message, ptr, size,
                              "ERROR: getRequest_doubleTypeValueVector Serialize fail.");
}

bool ProtoEncodeDecode::resolveResponse_intTypeValueVector(const char* buffer,
                                                           int size,
                                                           std::vector<int>& values,
                                                           int& errorCode) {
  pm::ProtoCommunicationIntVectorResponse message;
  if (!parseText(message, buffer, size, "ERROR: resolveResponse_intTypeValueVector Parse fail.")) {
    return false;
  }
  // The values come from the repeated field itself; the num field is not consulted, so a
  // mismatched count has no effect.
  values.assign(message.value().begin(), message.value().end());
  // errorCode is written after every successful parse, and the values are returned even when it is
  // nonzero.
  errorCode = message.errorinfo().errorcode();
  return true;
}

bool ProtoEncodeDecode::resolveResponse_doubleTypeValueVector(const char* buffer,
                                                              int size,
                                                              std::vector<double>& values,
                                                              int& errorCode) {
  pm::ProtoCommunicationDoubleVectorResponse message;
  if (!parseText(message, buffer, size,
                 "ERROR: resolveResponse_doubleTypeValueVector Parse fail.")) {
    return false;
  }
  values.assign(message.value().begin(), message.value().end());
  errorCode = message.errorinfo().errorcode();
  return true;
}

// ---- Events ----

void ProtoEncodeDecode::robotEventTypeConversion(const pm::ProtoCommunicationRobotEvent& source,
                                                 kr::RobotEventInfo& target) {
  // A field-by-field copy; the event type integer is cast straight to the public enum, and the
  // overload below is its inverse.
  target.eventType = static_cast<kr::RobotEventType>(source.eventtype());
  target.eventCode = source.eventcode();
  target.eventContent = source.eventcontent();
}

void ProtoEncodeDecode::robotEventTypeConversion(const kr::RobotEventInfo& source,
                                                 pm::ProtoCommunicationRobotEvent& target) {
  target.set_eventtype(static_cast<int32_t>(source.eventType));
  target.set_eventcode(source.eventCode);
  target.set_eventcontent(source.eventContent);
}

// Unlike the other encoders this one writes into a buffer the caller owns: *size holds its
// capacity on entry and the number of bytes written on success.
bool ProtoEncodeDecode::getResponse_Event(char* ptr, int* size, const kr::RobotEventInfo& event) {
  // A null pointer or a negative capacity is refused before anything is built, so *size keeps its
  // value.
  if (ptr == nullptr || size == nullptr || *size < 0) {
    return false;
  }
  pm::ProtoCommunicationRobotEvent message;
  robotEventTypeConversion(event, message);
  // The size is computed once and reused, so the capacity check and the serialisation agree on the
  // length.
  const std::size_t length = message.ByteSizeLong();
  // A buffer that is too small returns false with *size unchanged, e.g. capacity 16 for a 20-byte
  // event; with capacity 64 the call succeeds and *size becomes 20.
  if (length > static_cast<std::size_t>(*size)) {
    return false;
  }
  // Because length is at most *size, which fits an int, the cast cannot overflow; on failure *size
  // is zeroed so the caller sees no usable bytes.
  if (!message.SerializeToArray(ptr, static_cast<int>(length))) {
    *size = 0;
    kavi_robot_logtrace::W_ERROR("getResponse_Event Serialize fail.");
    return false;
  }
  *size = static_cast<int>(length);
  return true;
}

bool ProtoEncodeDecode::resolveResponse_robotEvent(const char* buffer,
                                                   int size,
                                                   kr::RobotEventInfo& event) {
  pm::ProtoCommunicationRobotEvent message;
  // On a parse failure event keeps its previous contents; otherwise all three fields are
  // overwritten through robotEventTypeConversion.
  if (!parseText(message, buffer, size, "ERROR:resolveResponse_robotEvent Parse fail.")) {
    return false;
  }
  robotEventTypeConversion(message, event);
  return true;
}
