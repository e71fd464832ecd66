// Conveyor service of one controller connection: one request per setting or
// command, answered by the controller's common response (the encoder read
// excepted).
#include "RobotConveyorTrack.h"

#include <cstring>
#include <vector>

#include "ProtoEncodeDecode.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;

// Keeps the control service pointer without taking ownership. Every operation below dereferences
// it, so it must stay valid for as long as any of them is called.
RobotConveyorTrack::RobotConveyorTrack(RobotControlServices* p) : m_robotBaseService(p) {}

// A command with no content: nullptr and size 0 go straight to the control service, and its
// send-check result is returned unchanged.
int RobotConveyorTrack::sendEmpty(int commandType) {
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      static_cast<RobotCommandType>(commandType), nullptr, 0);
}

int RobotConveyorTrack::sendInt(int commandType, int value, const char* failMessage) {
  char* text = nullptr;
  int size = 0;
  // The single value travels as a one-element int vector, so the controller reads a list of length
  // 1. If encoding fails, failMessage is logged and nothing is sent.
  if (!ProtoEncodeDecode::getRequest_intTypeValueVector(&text, &size, std::vector<int>{value})) {
    W_ERROR("%s", failMessage);
    return ErrCode_CreateRequestFailed;
  }
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      static_cast<RobotCommandType>(commandType), text, size);
}

int RobotConveyorTrack::sendDouble(int commandType, double value, const char* failMessage) {
  char* text = nullptr;
  int size = 0;
  // Same as sendInt, but with a one-element double vector.
  if (!ProtoEncodeDecode::getRequest_doubleTypeValueVector(&text, &size,
                                                           std::vector<double>{value})) {
    W_ERROR("%s", failMessage);
    return ErrCode_CreateRequestFailed;
  }
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      static_cast<RobotCommandType>(commandType), text, size);
}

int RobotConveyorTrack::sendTool(int commandType,
                                 const ToolInEndDesc& tool,
                                 const char* failMessage) {
  char* text = nullptr;
  int size = 0;
  // Encodes with the tool-kinematics layout. Both setRobotTool and setRobotCameraCalib come
  // through here, so the two settings share one wire format.
  if (!ProtoEncodeDecode::getRequest_setToolKinematicsParam(&text, &size, tool)) {
    W_ERROR("%s", failMessage);
    return ErrCode_CreateRequestFailed;
  }
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      static_cast<RobotCommandType>(commandType), text, size);
}

int RobotConveyorTrack::setConveyorEncoderReset() {
  return sendEmpty(CommunicationType_setConveyorEncoderReset);
}

int RobotConveyorTrack::setConveyorStartup() {
  return sendEmpty(CommunicationType_setConveyorStartup);
}

int RobotConveyorTrack::setConveyorStop() {
  return sendEmpty(CommunicationType_setConveyorStop);
}

int RobotConveyorTrack::setConveyorDir(int dir) {
  return sendInt(CommunicationType_setConveyorDir, dir,
                 "sdk log: Make CommunicationType_setConveyorDir protobuf content failed.");
}

int RobotConveyorTrack::setRobotCameraCalib(const RobotCameraCalib& robotCameraCalib) {
  // The calibration goes through the tool encoder via sendTool, so it is sent in exactly the same
  // layout as setRobotTool's argument.
  return sendTool(CommunicationType_setRobotCameraCalib, robotCameraCalib,
                  "sdk log: Make setRobotCameraCalib protobuf content failed.");
}

int RobotConveyorTrack::setConveyorVelc(const double& conveyorVelc) {
  return sendDouble(CommunicationType_setConveyorVelc, conveyorVelc,
                    "sdk log: Make CommunicationType_setConveyorVelc protobuf content failed.");
}

int RobotConveyorTrack::setEncoderValPerMeter(const uint32_t& encoderValPerMeter) {
  int32_t bits = 0;
  // Copies the bits, not the value. For example, 3000000000 arrives as -1294967296 (3000000000 -
  // 4294967296). Counts up to 2147483647 keep their value.
  std::memcpy(&bits, &encoderValPerMeter, sizeof(bits));
  return sendInt(CommunicationType_setEncoderValPerMeter, bits,
                 "sdk log: Make CommunicationType_setEncoderValPerMeter protobuf content failed.");
}

int RobotConveyorTrack::setStartWindowUpstream(double startWindowUpstream) {
  return sendDouble(
      CommunicationType_setStartWindowUpstream, startWindowUpstream,
      "sdk log: Make CommunicationType_setStartWindowUpstream protobuf content failed.");
}

int RobotConveyorTrack::setStartWindowDownstream(double startWindowDownstream) {
  return sendDouble(
      CommunicationType_setStartWindowDownstream, startWindowDownstream,
      "sdk log: Make CommunicationType_setStartWindowDownstream protobuf content failed.");
}

int RobotConveyorTrack::setConveyorTrackDownstream(double trackDownstream) {
  return sendDouble(
      CommunicationType_setConveyorTrackDownstream, trackDownstream,
      "sdk log: Make CommunicationType_setConveyorTrackDownstream protobuf content failed.");
}

int RobotConveyorTrack::enableConveyorTrack() {
  return sendEmpty(CommunicationType_enableConveyorTrack);
}

int RobotConveyorTrack::getConveyorEncoderVal(int& value) {
  CommunicationResponse response;
  int ret = m_robotBaseService->requestServiceGetResponseContentMode(
      CommunicationType_getConveyorEncoderVal, nullptr, 0, response);
  // A transport or request failure returns here, before any decoding, and value is not touched.
  if (ret != ErrnoSucc)
    return ret;
  std::vector<int> values;
  int errorCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_intTypeValueVector(
          response.m_textPtr, response.m_textLength, values, errorCode)) {
    W_ERROR("sdk log: Resolve getConveyorEncoderVal response failed.");
    return ErrCode_ResolveResponseFailed;
  }
  // Only the first decoded number is used; any further values are ignored.
  if (!values.empty())
    value = values.front();
  // value is already written at this point. A non-zero controller code can therefore be returned
  // together with an updated value.
  return RobotControlServices::getErrCodeByServerResponse(errorCode);
}

int RobotConveyorTrack::appendObject2ConveyorTrackQueue(const Pos& objectPos,
                                                        const Ori& objectOri,
                                                        uint32_t timestamp) {
  int32_t bits = 0;
  // The time stamp is reinterpreted the same way as in setEncoderValPerMeter. Stamps above
  // 2147483647 go on the wire as negative numbers.
  std::memcpy(&bits, &timestamp, sizeof(bits));
  char* text = nullptr;
  int size = 0;
  if (!ProtoEncodeDecode::getRequest_ConveyorTrackValuePoint(&text, &size, objectPos, objectOri,
                                                             bits)) {
    W_ERROR(
        "sdk log: Make CommunicationType_appendObject2ConveyorTrackQueue protobuf content failed.");
    return ErrCode_CreateRequestFailed;
  }
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      CommunicationType_appendObject2ConveyorTrackQueue, text, size);
}

int RobotConveyorTrack::setRobotConveyorTrackMaxVelc(double robotConveyorTrackMaxVelc) {
  return sendDouble(
      CommunicationType_setRobotConveyorTrackMaxVelc, robotConveyorTrackMaxVelc,
      "sdk log: Make CommunicationType_setRobotConveyorTrackMaxVelc protobuf content failed.");
}

int RobotConveyorTrack::setRobotConveyorTrackMaxAcc(double robotConveyorTrackMaxAcc) {
  return sendDouble(
      CommunicationType_setRobotConveyorTrackMaxAcc, robotConveyorTrackMaxAcc,
      "sdk log: Make CommunicationType_setRobotConveyorTrackMaxAcc protobuf content failed.");
}

int RobotConveyorTrack::setRobotConveyorSystemDelay(double robotConveyorSystemDelay) {
  return sendDouble(
      CommunicationType_setRobotConveyorSystemDelay, robotConveyorSystemDelay,
      "sdk log: Make CommunicationType_setRobotConveyorSystemDelay protobuf content failed.");
}

int RobotConveyorTrack::setRobotTool(const ToolInEndDesc& robotTool) {
  return sendTool(CommunicationType_setRobotTool, robotTool,
                  "sdk log: Make robotTool protobuf content failed.");
}
