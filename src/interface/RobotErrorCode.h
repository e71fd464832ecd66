/// @file RobotErrorCode.h
/// Result codes of every facade and service operation.
#ifndef RSKAVI_ROBOT_ERROR_CODE_H
#define RSKAVI_ROBOT_ERROR_CODE_H

/// The SDK's public records, enumerations and callback types.
namespace kavi_robot_namespace {

/// Result of a facade operation (returned as int; nothing throws). The text of
/// a code: ServiceInterface::getErrDescByCode, or rs_str_error.
enum RobotErrorCode {
  ErrnoSucc = 0,                                ///< Success.
  ErrCode_Base = 10000,                         ///< First value of the error range; never returned.
  ErrCode_Failed = 10001,                       ///< The operation failed (no more specific code).
  ErrCode_ParamError = 10002,                   ///< An argument was refused; nothing was sent.
  ErrCode_ConnectSocketFailed = 10003,          ///< Login: host not resolved or TCP connect failed.
  ErrCode_SocketDisconnect = 10004,             ///< Not connected, or the connection was lost.
  ErrCode_CreateRequestFailed = 10005,          ///< The request could not be encoded.
  ErrCode_RequestRelatedVariableError = 10006,  ///< Start-up: no result event within 60 s.
  ErrCode_RequestTimeout = 10007,               ///< No answer within 0.8 s (move control: 5 s).
  ErrCode_SendRequestFailed = 10008,            ///< The request could not be sent within 3 s.
  ErrCode_ResponseInfoIsNULL = 10009,           ///< The controller's answer carried no text.
  ErrCode_ResolveResponseFailed = 10010,        ///< The controller's answer did not decode.
  ErrCode_FkFailed = 10011,                     ///< Forward kinematics failed (unused).
  ErrCode_IkFailed = 10012,                     ///< No inverse-kinematics solution.
  ErrCode_ToolCalibrateError = 10013,           ///< Tool calibration found no tool.
  ErrCode_ToolCalibrateParamError = 10014,      ///< Tool calibration: unusable waypoints.
  ErrCode_CoordinateSystemCalibrateError = 10015,  ///< The three taught points give no frame.
  ErrCode_BaseToUserConvertFailed = 10016,         ///< Base-to-user frame conversion failed.
  ErrCode_UserToBaseConvertFailed = 10017,         ///< User-to-base frame conversion failed.
  ErrCode_MotionRelatedVariableError = 10018,      ///< Handshake: no result within 30 s.
  ErrCode_MotionRequestFailed = 10019,             ///< A motion request failed (unused).
  ErrCode_CreateMotionRequestFailed = 10020,       ///< A motion request could not be encoded.
  ErrCode_MotionInterruptedByEvent = 10021,        ///< A blocking move ended without arriving.
  ErrCode_MotionWaypointVetorSizeError = 10022,    ///< Waypoint list too short or full.
  ErrCode_ResponseReturnError = 10023,             ///< The controller refused the request.
  ErrCode_RealRobotNoExist = 10024,                ///< The controller has no real arm attached.
  ErrCode_moveControlSlowStopFailed = 10025,       ///< The controller refused the stop.
  ErrCode_moveControlFastStopFailed = 10026,       ///< The controller refused the fast stop.
  ErrCode_moveControlPauseFailed = 10027,          ///< The controller refused the pause.
  ErrCode_moveControlContinueFailed = 10028,       ///< The controller refused the continue.
  /// Kept at its historical value: it is not the number of codes.
  ErrCode_Count = 26
};

}  // namespace kavi_robot_namespace

#endif
