// Status, configuration, safety, IO, firmware, excitation-trajectory and
// joint-offset commands of the control service: each is one request through
// the engine, with its encoder or decoder.
#include "ProtoEncodeDecode.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;

namespace {

// Encodes with encode(char**, int*) and sends a common-result request; an
// encoder failure logs failMessage and gives ErrCode_CreateRequestFailed.
template <typename Encode>
int encodeAndRequest(RobotControlServices& service,
                     RobotCommandType type,
                     Encode encode,
                     const char* failMessage) {
  // The encoder fills these two through pointers. They start as null and zero, so the lambda only
  // has to set them on success.
  char* text = nullptr;
  int textLength = 0;
  // Encoding happens before anything is sent. A false return stops the call here, so no request
  // reaches the engine and the caller gets ErrCode_CreateRequestFailed, not a transport code.
  if (!encode(&text, &textLength)) {
    W_ERROR("%s", failMessage);
    return ErrCode_CreateRequestFailed;
  }
  // Whatever code the common-result request yields is passed straight back. Success and
  // server-side errors look alike to this helper.
  return service.requestServiceOnlyCheckSendResultMode(type, text, textLength);
}

// IO addresses travel as one byte.
bool validIoAddr(int addr) {
  // The bound guards the later static_cast<uint8_t>. An address of 256 would otherwise wrap
  // silently to 0 and hit a different IO point, and -1 would wrap to 255.
  if (addr < 0 || addr > 255) {
    W_ERROR("sdk log: IO address %d out of range 0..255.", addr);
    return false;
  }
  return true;
}

}  // namespace

// Sends the command with no payload (null text, length 0) and hands the response body to resolve.
// A transport error is returned unchanged. A decode failure logs failMessage and returns the
// caller's failCode. Otherwise the server's error code written by resolve goes through
// getErrCodeByServerResponse. The output objects bound in resolve are touched only once a response
// has arrived.
template <typename Resolve>
int RobotControlServices::requestAndResolve(RobotCommandType type,
                                            Resolve resolve,
                                            int failCode,
                                            const char* failMessage) {
  CommunicationResponse response;
  // This is the content mode, since every getter here needs the response body and not just a
  // result flag.
  int ret = requestServiceGetResponseContentMode(type, nullptr, 0, response);
  if (ret != ErrnoSucc)
    return ret;
  // errorCode is filled by the resolver from the response and only mapped after decoding succeeds.
  int errorCode = 0;
  if (!resolve(response.m_textPtr, response.m_textLength, errorCode)) {
    W_ERROR("%s", failMessage);
    return failCode;
  }
  // A decoded response can still carry a server error. For example, a body that parses but reports
  // a non-zero code is returned as that mapped code, with the output possibly already written by
  // the resolver.
  return getErrCodeByServerResponse(errorCode);
}

// ---------------------------------------------------------------------------
// Status and configuration
// ---------------------------------------------------------------------------

int RobotControlServices::getRobotJointStatus(JointStatus* jointStatus, int size) {
  // Both a real array and a positive size are required before anything is sent. A size of 0 or a
  // null pointer returns ErrCode_ParamError without contacting the engine.
  if (jointStatus == nullptr || size <= 0) {
    W_ERROR("sdk log: getRobotJointStatus needs an array of at least one record.");
    return ErrCode_ParamError;
  }
  return requestAndResolve(
      CommunicationType_GetRobotJointStatus,
      [&](const char* buffer, int length, int& code) {
        // The resolver gets the caller's array together with its size, so the number of records
        // the caller allotted travels with the buffer.
        return ProtoEncodeDecode::resolveResponse_jointStatus(buffer, length, jointStatus, size,
                                                              code);
      },
      ErrCode_ResolveResponseFailed, "sdk log: Resolve jointStatus response failed.");
}

int RobotControlServices::getCurrentJointAngle(JointParam& jointAngle) {
  // jointAngle is written only by the resolver. On a transport failure the method returns early
  // and the caller's value is left as it was.
  return requestAndResolve(
      CommunicationType_GetRobotJointAngle,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_jointAngle(buffer, length, jointAngle, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve jointAngle response failed.");
}

int RobotControlServices::getRobotDiagnosisInfo(RobotDiagnosis& robotDiagnosisInfo) {
  // The diagnosis structure is decoded in one pass from the response body. A decode failure
  // reports ErrCode_CreateRequestFailed, the code passed as failCode here.
  return requestAndResolve(
      CommunicationType_GetRobotDiagnosis,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_robotDiagnosisInfo(buffer, length,
                                                                     robotDiagnosisInfo, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve DiagnosisInfo response failed.");
}

int RobotControlServices::getRobotCurrentStateService(RobotState& state) {
  // The state value is filled by the resolver from the response and is not reset beforehand.
  return requestAndResolve(
      CommunicationType_GetRobotCurrentState,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_robotState(buffer, length, state, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve RobotCurrentState response failed.");
}

int RobotControlServices::setTcpParamService(const RobotTcpParam& tcpParam) {
  // The TCP parameters are encoded into the request body first. Only a successful encoding leads
  // to a request of type CommunicationType_SetRobotTcpParam.
  return encodeAndRequest(
      *this, CommunicationType_SetRobotTcpParam,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_tcpParam(ptr, size, tcpParam);
      },
      "sdk log: Make setTcpParam protobuf content failed.");
}

int RobotControlServices::getTcpParamService(RobotTcpParam& tcpParam) {
  // This is the read counterpart of setTcpParamService. It sends no body and decodes the
  // parameters from the answer.
  return requestAndResolve(
      CommunicationType_GetRobotTcpParam,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_tcpParam(buffer, length, tcpParam, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve tcpParam response failed.");
}

int RobotControlServices::setToolDynamicsParamService(const ToolDynamicsParam& toolDynamicsParam) {
  // Tool dynamics are sent as one encoded body, and an encoding failure never reaches the engine.
  return encodeAndRequest(
      *this, CommunicationType_SetToolDynamicsParam,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_setToolDynamicsParam(ptr, size, toolDynamicsParam);
      },
      "sdk log: Make RobotCmd_setToolDynamicsParam protobuf content failed.");
}

int RobotControlServices::getToolDynamicsParamService(ToolDynamicsParam& toolDynamicsParam) {
  // The output structure is filled by the resolver and left untouched when the request itself
  // fails.
  return requestAndResolve(
      CommunicationType_GetToolDynamicsParam,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_getToolDynamicsParam(buffer, length,
                                                                       toolDynamicsParam, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve toolDynamicsParam response failed.");
}

int RobotControlServices::setRobotWorkModeService(RobotWorkMode mode) {
  // The mode enum is passed to the encoder as is. Range checking, if any, is left to the encoder
  // and the server.
  return encodeAndRequest(
      *this, CommunicationType_SetRobotMode,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_setRobotWorkMode(ptr, size, mode);
      },
      "sdk log: Make RobotCmd_setRobotMode protobuf content failed.");
}

int RobotControlServices::getRobotWorkModeService(RobotWorkMode& mode) {
  // A response that cannot be decoded reports ErrCode_ResolveResponseFailed here, unlike several
  // neighbouring getters that pass ErrCode_CreateRequestFailed.
  return requestAndResolve(
      CommunicationType_GetRobotMode,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_robotWorkMode(buffer, length, mode, code);
      },
      ErrCode_ResolveResponseFailed, "sdk log: Resolve robotWorkMode response failed.");
}

int RobotControlServices::getRobotGravityComponent(RobotGravityComponent& gravityComponent) {
  // The gravity component is decoded from the response body of a request that carries no payload.
  return requestAndResolve(
      CommunicationType_GetRobotGravityComponent,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_gravityComponent(buffer, length, gravityComponent,
                                                                   code);
      },
      ErrCode_ResolveResponseFailed, "sdk log: Resolve gravityComponent response failed.");
}

int RobotControlServices::getRobotCollisionCurrentService(RobotCollisionCurrent& collisionCurrent) {
  // Collision currents follow the same no-payload request and decode path as the other getters.
  return requestAndResolve(
      CommunicationType_GetRobotCollisionCurrent,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_collisionCurrent(buffer, length, collisionCurrent,
                                                                   code);
      },
      ErrCode_ResolveResponseFailed, "sdk log: Resolve devInfo RobotCollisionCurrent failed.");
}

int RobotControlServices::getIsRealRobotExist(bool& value) {
  // value is written only through the resolver. A transport error returns before it is touched.
  return requestAndResolve(
      CommunicationType_GetIsRealRobotExist,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_isRealRobotExist(buffer, length, value, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve isRobotExist response failed.");
}

int RobotControlServices::getRobotDevInfoService(RobotDevInfo& devInfo) {
  // Device information is decoded into the caller's structure in one step.
  return requestAndResolve(
      CommunicationType_GetDeviceInfo,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_devInfo(buffer, length, devInfo, code);
      },
      ErrCode_ResolveResponseFailed, "sdk log: Resolve devInfo response failed.");
}

int RobotControlServices::setRobotCollisionClassService(int grade) {
  // grade is forwarded to the encoder without a range check in this method.
  return encodeAndRequest(
      *this, CommunicationType_SetRobotCollisionGrade,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_setRobotCollision(ptr, size, grade);
      },
      "sdk log: Make RobotCmd_setRobotCollisionGrade protobuf content failed.");
}

int RobotControlServices::setRobotAtOriginPoseService() {
  return requestNoText(CommunicationType_SetRobotAtOriginPose);
}

// ---------------------------------------------------------------------------
// Safety
// ---------------------------------------------------------------------------

int RobotControlServices::getRobotSafetyConfig(RobotSafetyConfig& safetyConfig) {
  // The safety configuration is read with a bodiless request and decoded into safetyConfig.
  return requestAndResolve(
      CommunicationType_GetRobotSafetyConfig,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_safetyConfig(buffer, length, safetyConfig, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve SafetyConfig response failed.");
}

int RobotControlServices::setRobotSafetyConfig(const RobotSafetyConfig& safetyConfig) {
  // The whole configuration is encoded into one request, so it is sent as a single body rather
  // than field by field.
  return encodeAndRequest(
      *this, CommunicationType_SetRobotSafetyConfig,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_setSafetyConfig(ptr, size, safetyConfig);
      },
      "sdk log: Make setRobotSafetyConfig protobuf content failed.");
}

int RobotControlServices::getOrpeSafetyStatus(OrpeSafetyStatus& safetyStatus) {
  // The safety status is decoded like the configuration, with ErrCode_CreateRequestFailed as the
  // decode-failure code.
  return requestAndResolve(
      CommunicationType_GetOrpeSafetyStatus,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_safetyStatus(buffer, length, safetyStatus, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve SafetyStatus response failed.");
}

int RobotControlServices::safeIoAboutCommunication(RobotCommandType commandType,
                                                   const std::vector<int>& paramVeror) {
  // All safety-IO commands share this path. The command type selects the action, and the same
  // integer list encoder builds the body for each of them.
  return encodeAndRequest(
      *this, commandType,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_safeIoParamAbout(ptr, size, paramVeror);
      },
      "sdk log: Make safeIoAboutCommunication request failed.");
}

int RobotControlServices::setRobotOrpePause(uint8_t data) {
  // The brace list builds a one-element std::vector<int>, widening the byte. For example, data 1
  // is sent as the list {1}.
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_setRobotOrpePause, {data});
}

int RobotControlServices::setRobotOrpeStop(uint8_t data) {
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_setRobotOrpeStop, {data});
}

int RobotControlServices::setRobotOrpeError(const uint8_t* data, int len) {
  // A null pointer is accepted only with length 0. Negative lengths and null data with a positive
  // length are rejected before any vector is built.
  if (len < 0 || (data == nullptr && len > 0)) {
    W_ERROR("sdk log: setRobotOrpeError needs %d bytes of data.", len);
    return ErrCode_ParamError;
  }
  // Each byte is widened to int without sign change because the source is uint8_t. For example,
  // bytes {3, 200} become {3, 200}. With len 0 the range is empty and an empty list is sent.
  std::vector<int> params(data, data + len);
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_setRobotOrpeError, params);
}

int RobotControlServices::clearSystemEmergencyStop(uint8_t data) {
  // The single byte goes out as a one-element list, like the other single-value safety commands.
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_clearSystemEmergencyStop, {data});
}

int RobotControlServices::clearReducedModeError(uint8_t data) {
  // The same one-byte list form is used under the reduced-mode command type.
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_clearReducedModeError, {data});
}

int RobotControlServices::robotSafetyguardResetSucc(uint8_t data) {
  // The same one-byte list form is used under the safeguard-reset command type.
  return safeIoAboutCommunication(CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc,
                                  {data});
}

// ---------------------------------------------------------------------------
// Excitation trajectory, firmware, network, joint offsets
// ---------------------------------------------------------------------------

int RobotControlServices::startupOfflineExcitTrajService(const char* trackFile,
                                                         Robot_Dyn_identify_traj type,
                                                         int subtype) {
  // Constructing std::string from a null pointer is undefined behaviour, so a null path is
  // rejected with ErrCode_ParamError first.
  if (trackFile == nullptr) {
    W_ERROR("sdk log: startupOfflineExcitTraj track file is NULL.");
    return ErrCode_ParamError;
  }
  // The path is copied into a std::string because the encoder takes a string. The lambda captures
  // this copy by reference, and the copy lives until encodeAndRequest returns.
  const std::string name(trackFile);
  return encodeAndRequest(
      *this, CommunicationType_StartupOfflineExcitTraj,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_startupOfflineExcitTraj(ptr, size, name, type,
                                                                     subtype);
      },
      "sdk log: Make getRequest_startupOfflineExcitTraj request failed.");
}

int RobotControlServices::getDynIdentifyResultsService(std::vector<int>& paramVector) {
  // Unlike the IO list getters, paramVector is not cleared first. After a transport failure it
  // still holds whatever the caller passed in.
  return requestAndResolve(
      CommunicationType_GetDynIdentifyResults,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_getDynIdentifyResults(buffer, length, paramVector,
                                                                        code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve DynIdentify response failed.");
}

int RobotControlServices::updateRobotBoardFirmwareService(update_board_firmware_cmd cmd,
                                                          const void* data,
                                                          uint16_t length) {
  // Null data is allowed only for a zero-length chunk. Because length is uint16_t, one call
  // carries at most 65535 bytes.
  if (data == nullptr && length > 0) {
    W_ERROR("sdk log: updateRobotBoardFirmware data is NULL.");
    return ErrCode_ParamError;
  }
  // The command, the pointer and the length go to the encoder together, and the request is sent
  // only if encoding succeeds.
  return encodeAndRequest(
      *this, CommunicationType_UpdateRobotBoardFirmware,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_firmwareUpgrade(ptr, size, cmd, data, length);
      },
      "sdk log: Make RobotCmd_updateRobotBoardFirmware request failed.");
}

int RobotControlServices::getBoardFirmwareUpdateResultService(bool& value) {
  // The result is decoded with the same boolean resolver that getIsRealRobotExist uses, so the
  // answer arrives in value.
  return requestAndResolve(
      CommunicationType_FirmwareUpdateResult,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_isRealRobotExist(buffer, length, value, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve BoardFirmwareUpdateResult response failed.");
}

int RobotControlServices::getRobotEthernetDeviceNameService(std::string& ethernetDeviceName) {
  // The device name is decoded into the caller's string by the resolver.
  return requestAndResolve(
      CommunicationType_GetRobotEthernetDeviceName,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_ethernetDeviceName(buffer, length,
                                                                     ethernetDeviceName, code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve EthernetDeviceName response failed.");
}

int RobotControlServices::setRobotJointOffsetService(RobotJointOffset& jointOffset) {
  // The offset is passed to the encoder by reference. This method does not change it.
  return encodeAndRequest(
      *this, CommunicationType_RobotSetJointOffset,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_robotRobotJointOffsetData(ptr, size, jointOffset);
      },
      "sdk log: Make setRobotJointOffset protobuf content failed.");
}

// ---------------------------------------------------------------------------
// Interface-board and tool IO
// ---------------------------------------------------------------------------

int RobotControlServices::getDigitalIoList(RobotCommandType type,
                                           std::vector<RobotDiagnosisIODesc>& list,
                                           const char* failMessage) {
  // The list is emptied before the request. A transport failure therefore leaves the caller with
  // an empty list rather than results from an earlier call.
  list.clear();
  return requestAndResolve(
      type,
      [&](const char* buffer, int length, int& code) {
        // The command type decides which IO group the server reports. Every digital list getter
        // shares this one decoder.
        return ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(buffer, length, list, code);
      },
      ErrCode_CreateRequestFailed, failMessage);
}

int RobotControlServices::getAnalogIoList(RobotCommandType type,
                                          std::vector<RobotAnalogIODesc>& list,
                                          const char* failMessage) {
  // The analog list is cleared for the same reason as the digital one, before any request is made.
  list.clear();
  return requestAndResolve(
      type,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_robotAnalogIOData(buffer, length, list, code);
      },
      ErrCode_CreateRequestFailed, failMessage);
}

int RobotControlServices::setDigitalIoList(RobotCommandType type,
                                           const std::vector<RobotDiagnosisIODesc>& list,
                                           const char* failMessage) {
  // The descriptors are encoded as given. Callers build the list and check addresses themselves
  // where they need to.
  return encodeAndRequest(
      *this, type,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_robotDiagnosisIOData(ptr, size, list);
      },
      failMessage);
}

int RobotControlServices::getInterfaceBoardAllDIStatusService(
    std::vector<RobotDiagnosisIODesc>& statusVector) {
  // All DI channels of the interface board come back as one list through the shared digital list
  // path.
  return getDigitalIoList(CommunicationType_GetInterfaceBoardAllDIData, statusVector,
                          "sdk log: Resolve BoardAllDIStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllDOStatusService(
    std::vector<RobotDiagnosisIODesc>& statusVector) {
  // DO channels use the same digital list path with only the command type changed.
  return getDigitalIoList(CommunicationType_GetInterfaceBoardAllDOData, statusVector,
                          "sdk log: Resolve BoardAllDOStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllAIStatusService(
    std::vector<RobotAnalogIODesc>& statusVector) {
  // AI channels come back as analog descriptors through the shared analog list path.
  return getAnalogIoList(CommunicationType_GetInterfaceBoardAllAIData, statusVector,
                         "sdk log: Resolve BoardAllAIStatus response failed.");
}

int RobotControlServices::getInterfaceBoardAllAOStatusService(
    std::vector<RobotAnalogIODesc>& statusVector) {
  // AO channels use the analog list path with this method's own log message.
  return getAnalogIoList(CommunicationType_GetInterfaceBoardAllAOData, statusVector,
                         "sdk log: Send get BoardAllAOStatus and wait response failed.");
}

int RobotControlServices::getRobotDigitalIOStatusService(RobotCommandType commandType,
                                                         int addr,
                                                         int& status) {
  // The address is checked before it is narrowed into the one-byte field of the request
  // descriptor.
  if (!validIoAddr(addr))
    return ErrCode_ParamError;
  // The request is a one-element list holding only the address, with the other fields zero. The
  // server is expected to answer with a descriptor list for that address.
  const std::vector<RobotDiagnosisIODesc> request{
      RobotDiagnosisIODesc{static_cast<uint8_t>(addr), 0, 0}};
  char* text = nullptr;
  int textLength = 0;
  // This request carries a body, which is why it is built by hand rather than through
  // requestAndResolve, which always sends an empty body.
  if (!ProtoEncodeDecode::getRequest_robotDiagnosisIOData(&text, &textLength, request)) {
    W_ERROR("sdk log: Make DiagnosisIO request failed.");
    return ErrCode_CreateRequestFailed;
  }
  CommunicationResponse response;
  int ret = requestServiceGetResponseContentMode(commandType, text, textLength, response);
  if (ret != ErrnoSucc)
    return ret;
  std::vector<RobotDiagnosisIODesc> list;
  int errorCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_robotDiagnosisIOData(
          response.m_textPtr, response.m_textLength, list, errorCode)) {
    W_ERROR("sdk log: Resolve DiagnosisIO response failed.");
    return ErrCode_CreateRequestFailed;
  }
  ret = getErrCodeByServerResponse(errorCode);
  // status is written only on success and only from the first descriptor. An empty answer leaves
  // the caller's status unchanged while still returning success.
  if (ret == ErrnoSucc && !list.empty())
    status = list.front().value;
  return ret;
}

int RobotControlServices::getRobotAnalogIOStatusService(RobotCommandType commandType,
                                                        int addr,
                                                        double& status) {
  if (!validIoAddr(addr))
    return ErrCode_ParamError;
  // The analog request likewise holds just the address, with a zero float value and a zero last
  // field.
  const std::vector<RobotAnalogIODesc> request{
      RobotAnalogIODesc{static_cast<uint8_t>(addr), 0.0f, 0}};
  char* text = nullptr;
  int textLength = 0;
  if (!ProtoEncodeDecode::getRequest_robotAnalogIOData(&text, &textLength, request)) {
    W_ERROR("sdk log: Make AnalogIO request failed.");
    return ErrCode_CreateRequestFailed;
  }
  CommunicationResponse response;
  int ret = requestServiceGetResponseContentMode(commandType, text, textLength, response);
  if (ret != ErrnoSucc)
    return ret;
  std::vector<RobotAnalogIODesc> list;
  int errorCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_robotAnalogIOData(
          response.m_textPtr, response.m_textLength, list, errorCode)) {
    W_ERROR("sdk log: Resolve AnalogIO response failed.");
    return ErrCode_CreateRequestFailed;
  }
  ret = getErrCodeByServerResponse(errorCode);
  if (ret == ErrnoSucc && !list.empty())
    status = static_cast<double>(list.front().value);
  return ret;
}

int RobotControlServices::getInterfaceBoardDIStatusService(int addr, IO_STATUS& status) {
  // value starts at 0 and is written only on a successful, non-empty answer. On any failure,
  // status ends up as IO_STATUS with underlying value 0.
  int value = 0;
  const int ret =
      getRobotDigitalIOStatusService(CommunicationType_GetInterfaceBoardOneDIStatus, addr, value);
  // The integer from the descriptor is cast straight to the enum, without checking that it names a
  // valid IO_STATUS.
  status = static_cast<IO_STATUS>(value);
  return ret;
}

int RobotControlServices::getInterfaceBoardDOStatusService(int addr, IO_STATUS& status) {
  // This is the DO variant of the same read. The default of 0 is cast to IO_STATUS when no value
  // arrives.
  int value = 0;
  const int ret =
      getRobotDigitalIOStatusService(CommunicationType_GetInterfaceBoardOneDOStatus, addr, value);
  status = static_cast<IO_STATUS>(value);
  return ret;
}

int RobotControlServices::getInterfaceBoardAIStatusService(int addr, double& status) {
  // Written only when the answer carries a value.
  return getRobotAnalogIOStatusService(CommunicationType_GetInterfaceBoardOneAIStatus, addr,
                                       status);
}

int RobotControlServices::getInterfaceBoardAOStatusService(int addr, double& status) {
  // Written only when the answer carries a value.
  return getRobotAnalogIOStatusService(CommunicationType_GetInterfaceBoardOneAOStatus, addr,
                                       status);
}

int RobotControlServices::setInterfaceBoardDOStatusService(int addr, IO_STATUS status) {
  // The address is checked before being narrowed to uint8_t in the single-descriptor list below.
  if (!validIoAddr(addr))
    return ErrCode_ParamError;
  return setDigitalIoList(
      CommunicationType_SetInterfaceBoardOneDOStatus,
      {RobotDiagnosisIODesc{static_cast<uint8_t>(addr), static_cast<uint8_t>(status), 0}},
      "sdk log: Make RobotCmd_setInterfaceBoardOneDOStatus protobuf content failed.");
}

int RobotControlServices::setInterfaceBoardAOStatusService(int addr, double status) {
  if (!validIoAddr(addr))
    return ErrCode_ParamError;
  // The double is narrowed to float for the descriptor. For example, 0.1 is sent as the nearest
  // float, not the exact double.
  const std::vector<RobotAnalogIODesc> list{
      RobotAnalogIODesc{static_cast<uint8_t>(addr), static_cast<float>(status), 0}};
  return encodeAndRequest(
      *this, CommunicationType_SetInterfaceBoardOneAOStatus,
      [&](char** ptr, int* size) {
        return ProtoEncodeDecode::getRequest_robotAnalogIOData(ptr, size, list);
      },
      "sdk log: Make setInterfaceBoardAOStatus protobuf content failed.");
}

int RobotControlServices::getToolPowerVoltageTypeService(ToolPowerType& type) {
  // The read goes through the digital single-value path at address 0, and the integer result is
  // cast to ToolPowerType.
  int value = 0;
  const int ret =
      getRobotDigitalIOStatusService(CommunicationType_GetToolPowerVoltageType, 0, value);
  type = static_cast<ToolPowerType>(value);
  return ret;
}

int RobotControlServices::setToolPowerVoltageTypeService(ToolPowerType value) {
  // The voltage type travels in the value field of a single descriptor at address 0.
  return setDigitalIoList(
      CommunicationType_SetToolPowerVoltageType,
      {RobotDiagnosisIODesc{0, static_cast<uint8_t>(value), 0}},
      "sdk log: Make RobotCmd_SetToolPowerVoltageType protobuf content failed.");
}

int RobotControlServices::setToolPowerTypeAndDigitalIOTypeService(ToolPowerType type,
                                                                  ToolIOType io0,
                                                                  ToolIOType io1,
                                                                  ToolIOType io2,
                                                                  ToolIOType io3) {
  // Each descriptor repeats the value in both of its last two fields. For example, value 1 at
  // address 1 gives {1, 1, 1}.
  auto desc = [](uint8_t addr, int value) {
    return RobotDiagnosisIODesc{addr, static_cast<uint8_t>(value), static_cast<uint8_t>(value)};
  };
  // The power type and the four IO directions are sent as one five-descriptor list in a single
  // request.
  return setDigitalIoList(
      CommunicationType_SetToolPowerTypeAndDigitalIOType,
      {desc(0, type), desc(0, io0), desc(1, io1), desc(2, io2), desc(3, io3)},
      "sdk log: Make RobotCmd_SetToolPowerTypeAndDigitalIOType protobuf content failed.");
}

int RobotControlServices::setToolDigitalIOTypeService(ToolDigitalIOAddr addr, ToolIOType type) {
  // The direction goes in value; type stays 0 (only the combined command
  // fills both).
  return setDigitalIoList(
      CommunicationType_SetToolDigitalIOType,
      {RobotDiagnosisIODesc{static_cast<uint8_t>(addr), static_cast<uint8_t>(type), 0}},
      "sdk log: Make RobotCmd_SetToolDigitalIOType protobuf content failed.");
}

int RobotControlServices::getToolPowerVoltageStatusService(double& status) {
  int value = 0;
  // The voltage is read through the digital path, so it arrives as an integer. status therefore
  // holds a whole number, and 0.0 when no value arrives.
  const int ret = getRobotDigitalIOStatusService(CommunicationType_GetToolPowerVoltage, 0, value);
  status = static_cast<double>(value);
  return ret;
}

int RobotControlServices::getToolAllDigitalIOStatusService(
    std::vector<RobotDiagnosisIODesc>& statusVector) {
  // All tool digital IO are returned as one list, which is cleared before the request.
  return getDigitalIoList(CommunicationType_GetToolAllDigitalIOStatus, statusVector,
                          "sdk log: Resolve ToolAllDigitalIOStatus response failed.");
}

int RobotControlServices::getToolAllAIStatusService(std::vector<RobotAnalogIODesc>& statusVector) {
  // Tool analog inputs use the shared analog list path, cleared first.
  return getAnalogIoList(CommunicationType_GetToolAllAIStatus, statusVector,
                         "sdk log: Resolve ToolAllAIStatus response failed.");
}

int RobotControlServices::setToolDigitalIOStatusService(ToolDigitalIOAddr addr, IO_STATUS value) {
  // The address and value are both narrowed to uint8_t, and there is no range check here because
  // both come from enums.
  return setDigitalIoList(
      CommunicationType_SetToolDigitalIOStatus,
      {RobotDiagnosisIODesc{static_cast<uint8_t>(addr), static_cast<uint8_t>(value), 0}},
      "sdk log: Make RobotCmd_setToolDigitalIOStatus protobuf content failed.");
}

int RobotControlServices::getToolAllIOStatusService(RobotToolAllIOStatus& toolAllIOStatus) {
  // The combined tool IO status is decoded into one structure rather than a list, so nothing is
  // cleared beforehand.
  return requestAndResolve(
      CommunicationType_GetToolAllIoStatus,
      [&](const char* buffer, int length, int& code) {
        return ProtoEncodeDecode::resolveResponse_robotToolIoStatus(buffer, length, toolAllIOStatus,
                                                                    code);
      },
      ErrCode_CreateRequestFailed, "sdk log: Resolve toolAllIOStatus response failed.");
}
