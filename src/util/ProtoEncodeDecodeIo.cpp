// Codec: interface-board IO lists and the tool IO status.
#include <algorithm>

#include "ProtoEncodeDecode.h"
#include "ProtoEncodeDecodeSupport.h"
#include "robotcommunication.pb.h"

namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;
using proto_codec_support::parseText;
using proto_codec_support::serializeToNewBuffer;

// Record to message: the three fields are copied as they are. The converter below narrows each one
// back to uint8_t, so a wire value of 300 reads back as 44 (300 mod 256).
void ProtoEncodeDecode::RobotDiagnosisIODescTypeConversion(const kr::RobotDiagnosisIODesc& source,
                                                           pm::ProtoRobotDiagnosisIODesc& target) {
  target.set_addr(source.addr);
  target.set_type(source.type);
  target.set_value(source.value);
}

// Message to record: each field is cut to one byte, the low 8 bits of whatever the controller
// sent.
void ProtoEncodeDecode::RobotDiagnosisIODescTypeConversion(
    const pm::ProtoRobotDiagnosisIODesc& source,
    kr::RobotDiagnosisIODesc& target) {
  target.addr = static_cast<uint8_t>(source.addr());
  target.type = static_cast<uint8_t>(source.type());
  target.value = static_cast<uint8_t>(source.value());
}

// This has the same shape as the diagnosis converter, but value keeps its own type in both
// directions. Only addr and type are narrowed when reading back.
void ProtoEncodeDecode::RobotAnalogIODescTypeConversion(const kr::RobotAnalogIODesc& source,
                                                        pm::ProtoRobotAnalogIODesc& target) {
  target.set_addr(source.addr);
  target.set_type(source.type);
  target.set_value(source.value);
}

void ProtoEncodeDecode::RobotAnalogIODescTypeConversion(const pm::ProtoRobotAnalogIODesc& source,
                                                        kr::RobotAnalogIODesc& target) {
  target.addr = static_cast<uint8_t>(source.addr());
  target.type = static_cast<uint8_t>(source.type());
  target.value = source.value();
}

// Message to record: the record's arrays have fixed room, so the repeated fields are capped. The
// doubles for voltage, temperature and analog inputs are narrowed to float.
void ProtoEncodeDecode::robotToolAllIOStatusTypeConversion(const pm::toolAllIOStatus& source,
                                                           kr::RobotToolAllIOStatus& target) {
  target.powerType = static_cast<kr::ToolPowerType>(source.powertype());
  target.systemVoltage = static_cast<float>(source.systemvoltage());
  target.systemTemperature = static_cast<float>(source.systemtemperature());
  target.errorStatus = static_cast<uint8_t>(source.errorstatus());
  // A message with 6 digital entries fills slots 0..3 and drops the last two. A message with 1
  // entry writes slot 0 only, and slots 1..3 keep what the caller's record held.
  const int digital = std::min(source.digitaliostatus_size(), 4);
  for (int i = 0; i < digital; ++i) {
    target.digitalIoStatus[i].ioType =
        static_cast<kr::ToolIOType>(source.digitaliostatus(i).iotype());
    target.digitalIoStatus[i].ioData = static_cast<uint8_t>(source.digitaliostatus(i).iodata());
  }
  // The same cap applies to the analog inputs: only aiData[0] and aiData[1] can be written.
  const int analog = std::min(source.aidata_size(), 2);
  for (int i = 0; i < analog; ++i) {
    target.aiData[i] = static_cast<float>(source.aidata(i));
  }
}

// Record to message: Clear() comes first so that reusing a message does not append to its earlier
// lists. Every element of both arrays is appended, so the lists always carry the arrays' full
// lengths.
void ProtoEncodeDecode::robotToolAllIOStatusTypeConversion(const kr::RobotToolAllIOStatus& source,
                                                           pm::toolAllIOStatus& target) {
  target.Clear();
  target.set_powertype(static_cast<uint32_t>(source.powerType));
  target.set_systemvoltage(source.systemVoltage);
  target.set_systemtemperature(source.systemTemperature);
  target.set_errorstatus(source.errorStatus);
  for (const kr::RobotToolDigitalIOStatus& io : source.digitalIoStatus) {
    pm::ToolDigitalStatus* entry = target.add_digitaliostatus();
    entry->set_iotype(static_cast<uint32_t>(io.ioType));
    entry->set_iodata(io.ioData);
  }
  for (float v : source.aiData) {
    target.add_aidata(v);
  }
}

// The request type is fixed at 0. Each descriptor becomes one iodesc entry in vector order, and an
// empty vector gives a message that carries only the type.
bool ProtoEncodeDecode::getRequest_robotDiagnosisIOData(
    char** ptr,
    int* size,
    const std::vector<kr::RobotDiagnosisIODesc>& ioDesc) {
  pm::ProtoCommunicationRobotDiagnosisIOData message;
  message.set_type(0);
  for (const kr::RobotDiagnosisIODesc& desc : ioDesc) {
    RobotDiagnosisIODescTypeConversion(desc, *message.add_iodesc());
  }
  return serializeToNewBuffer(message, ptr, size,
                              "ERROR:getResponse_robotDiagnosisIOData Serialize fail.");
}

bool ProtoEncodeDecode::getRequest_robotAnalogIOData(
    char** ptr,
    int* size,
    const std::vector<kr::RobotAnalogIODesc>& ioDesc) {
  pm::ProtoCommunicationRobotAnalogIOData message;
  message.set_type(0);
  for (const kr::RobotAnalogIODesc& desc : ioDesc) {
    RobotAnalogIODescTypeConversion(desc, *message.add_iodesc());
  }
  return serializeToNewBuffer(message, ptr, size,
                              "ERROR:getResponse_robotAnalogIOData Serialize fail.");
}

// After a good parse the list is resized to the entry count and each slot is filled in place. An
// empty iodesc list leaves the vector empty but still returns true.
bool ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(
    const char* buffer,
    int size,
    std::vector<kr::RobotDiagnosisIODesc>& ioDesc,
    int& errorCode) {
  ioDesc.clear();
  pm::ProtoCommunicationRobotDiagnosisIOData message;
  if (!parseText(message, buffer, size, "ERROR:resolveRequest_robotDiagnosisIOData Parse fail.")) {
    return false;
  }
  ioDesc.resize(static_cast<std::size_t>(message.iodesc_size()));
  for (int i = 0; i < message.iodesc_size(); ++i) {
    RobotDiagnosisIODescTypeConversion(message.iodesc(i), ioDesc[static_cast<std::size_t>(i)]);
  }
  // With no errorinfo entry, errorCode keeps the value the caller put in it, so it must be preset
  // to be meaningful.
  if (message.errorinfo_size() > 0) {
    errorCode = message.errorinfo(0).errorcode();
  }
  return true;
}

// This is the analog counterpart of the diagnosis decoder, with the same clear, parse, resize and
// fill order and the same errorCode rule.
bool ProtoEncodeDecode::resolveResponse_robotAnalogIOData(
    const char* buffer,
    int size,
    std::vector<kr::RobotAnalogIODesc>& ioDesc,
    int& errorCode) {
  ioDesc.clear();
  pm::ProtoCommunicationRobotAnalogIOData message;
  if (!parseText(message, buffer, size, "ERROR:resolveRequest_robotAnalogIOData Parse fail.")) {
    return false;
  }
  ioDesc.resize(static_cast<std::size_t>(message.iodesc_size()));
  for (int i = 0; i < message.iodesc_size(); ++i) {
    RobotAnalogIODescTypeConversion(message.iodesc(i), ioDesc[static_cast<std::size_t>(i)]);
  }
  if (message.errorinfo_size() > 0) {
    errorCode = message.errorinfo(0).errorcode();
  }
  return true;
}

// Here errorinfo is a single sub-message rather than a list, so errorCode is always written on a
// parsed text. When the controller leaves it out, the field's default is read. The status record
// is then filled under the caps of the converter.
bool ProtoEncodeDecode::resolveResponse_robotToolIoStatus(const char* buffer,
                                                          int size,
                                                          kr::RobotToolAllIOStatus& status,
                                                          int& errorCode) {
  pm::ProtoCommunicationToolAllIOStatusInfoResponse message;
  if (!parseText(message, buffer, size, "ERROR:resolveResponse_robotToolIoStatus Parse fail.")) {
    return false;
  }
  robotToolAllIOStatusTypeConversion(message.tooliostatus(), status);
  errorCode = message.errorinfo().errorcode();
  return true;
}
