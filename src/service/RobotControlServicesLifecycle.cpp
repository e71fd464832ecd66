// Login, logout and the arm lifecycle of the control service: handshake,
// start-up and shutdown with their completion events, power, brake, robot
// control, collision recovery and the move-control commands.
#include <mutex>

#include "ProtoEncodeDecode.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"
#include "RobotUtilService.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_DEBUG;
using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_FATAL;
using kavi_robot_logtrace::W_INFO;
using kavi_robot_logtrace::W_WARN;

namespace {

// One arm model per process: the first successful login installs its DH
// lengths; the mutex makes "install and mark" one step across contexts.
std::mutex S_setDhParamMutex;
// Set at most once per process, by the first login the server accepts; logout and later logins
// never clear it.
bool S_setDhParam = false;
// Read only with S_setDhParamMutex held, so it always matches the model whose lengths were
// installed.
int S_installedRobotType = 0;  // the model installed, once S_setDhParam is set

// Maps a model number to its name for log text only. For example, 2 gives "ROBOT_STORK", while -1
// or 7 gives "unknown model".
const char* robotTypeName(int type) {
  static const char* const kNames[] = {"ROBOT_HERON", "ROBOT_EGRET", "ROBOT_STORK", "ROBOT_PLOVER",
                                       "ROBOT_WREN",  "ROBOT_IBIS",  "ROBOT_RAIL"};
  // The bounds check keeps a model number the server sends outside the table from indexing past
  // its seven entries.
  return type >= 0 && type < 7 ? kNames[type] : "unknown model";
}

}  // namespace

bool RobotControlServices::isDhParamInstalled() {
  // Takes the same lock as the install in loginWith, so the caller never sees the flag while
  // another login is halfway through installing.
  std::lock_guard<std::mutex> lock(S_setDhParamMutex);
  return S_setDhParam;
}

// Public login; a reconnection calls loginWith with byReconnect set instead, so only logins made
// by the caller change the remembered session.
int RobotControlServices::loginService(const char* host,
                                       int port,
                                       const std::string& userName,
                                       const std::string& possword,
                                       RobotType& robotType,
                                       RobotDhPara& robotDhPara) {
  const int ret = loginWith(host, port, userName, possword, robotType, robotDhPara, false);
  // The session is recorded only on full success. A refused login or failed connection leaves the
  // previous session, if any, as it was.
  if (ret == ErrnoSucc) {
    // The session a reconnection restores.
    std::lock_guard<std::mutex> lock(m_reconnectMutex);
    m_sessionHost = host;
    m_sessionPort = port;
    m_sessionUser = userName;
    m_sessionPassword = possword;
    // Marks the session as one a reconnection should restore; logoutService clears this under the
    // same mutex.
    m_sessionWanted = true;
    m_linkAnnounced = true;
  }
  return ret;
}

// Connects, sends the login request and decodes the DH reply. On acceptance it installs kinematics
// once per process and reads the joint-6 360° flag. Returns ErrnoSucc only if the transport, the
// decoding and the server's own error code all succeed.
int RobotControlServices::loginWith(const char* host,
                                    int port,
                                    const std::string& userName,
                                    const std::string& possword,
                                    RobotType& robotType,
                                    RobotDhPara& robotDhPara,
                                    bool byReconnect) {
  // Checked before any request is built, so a null host costs no allocation and leaves the
  // connection untouched.
  if (host == nullptr) {
    W_ERROR("sdk log: Login service server address is NULL.");
    return ErrCode_ParamError;
  }
  char* text = nullptr;
  int textLength = 0;
  if (!ProtoEncodeDecode::getRequest_login(&text, &textLength, userName, possword)) {
    W_ERROR("sdk log: Make login protobuf content failed.");
    return ErrCode_CreateRequestFailed;
  }
  // An open connection stays as it is: its address is not overwritten either.
  if (getCurrentConnectStatus()) {
    // The request buffer is freed here by hand because this early return never hands it to a
    // request call.
    delete[] text;
    W_ERROR("sdk log: Login service connect server failed.");
    return ErrCode_ConnectSocketFailed;
  }
  int connected;
  if (byReconnect) {
    // Reconnection keeps the stored address, so setServerIP and setServerPort run only for a login
    // the caller asked for.
    connected = connectForReconnect();
  } else {
    setServerIP(host);
    setServerPort(port);
    connected = connectRobotServer();
  }
  if (connected != ErrnoSucc) {
    delete[] text;
    W_ERROR("sdk log: Login service connect server failed.");
    return ErrCode_ConnectSocketFailed;
  }
  W_INFO("sdk log: Connect robot server success.");

  CommunicationResponse response;
  int ret =
      requestServiceGetResponseContentMode(CommunicationType_Login, text, textLength, response);
  // A transport failure skips decoding and returns the request's own error; robotType and
  // robotDhPara are then left as the caller passed them.
  if (ret == ErrnoSucc) {
    int errorCode = 0;
    if (!ProtoEncodeDecode::resolveResponse_DhParam(response.m_textPtr, response.m_textLength,
                                                    robotType, robotDhPara, errorCode)) {
      W_ERROR("sdk log: resolveResponse_DhParam  error.");
      ret = ErrCode_ResolveResponseFailed;
    } else if (errorCode == 0) {
      std::lock_guard<std::mutex> lock(S_setDhParamMutex);
      // The check and the install happen under one lock, so two logins racing on different threads
      // install exactly one model.
      if (!S_setDhParam) {
        // Installed before the flag is set, so any thread that reads the flag as true finds the
        // lengths already in place.
        RobotUtilService::setRobotDhParam(robotType, robotDhPara);
        S_setDhParam = true;
        S_installedRobotType = static_cast<int>(robotType);
        W_INFO("sdk log: set dhparam success. type:%d, DhParam:%f,%f,%f,%f,%f,%f",
               static_cast<int>(robotType), robotDhPara.A3, robotDhPara.A4, robotDhPara.D1,
               robotDhPara.D2, robotDhPara.D5, robotDhPara.D6);
      } else if (static_cast<int>(robotType) != S_installedRobotType) {
        // The kinematics stays with the first model; a mixed cell is told so
        // rather than computed with the wrong arm in silence.
        W_WARN(
            "sdk log: login to an arm of model %d (%s), but this process's kinematics is set "
            "up for model %d (%s) since its first login; kinematics computed in this process "
            "(forward and inverse solutions, real-time waypoints) keeps using model %d",
            static_cast<int>(robotType), robotTypeName(static_cast<int>(robotType)),
            S_installedRobotType, robotTypeName(S_installedRobotType), S_installedRobotType);
      }
      W_INFO("sdk log: login  success.");
    } else {
      // A refused login is not a success; the connection stays for logout.
      ret = getErrCodeByServerResponse(errorCode);
      W_ERROR("sdk log: Login refused by the robot server. errorCode:%d", errorCode);
    }
  }
  // Freed on every path once decoding is done, whether the reply was accepted, refused or
  // undecodable.
  response.destroy();

  if (ret == ErrnoSucc) {
    bool joint6Rot360Enable = false;
    // A failure here is logged but does not change ret, so login still returns ErrnoSucc and the
    // earlier joint-6 setting stays in RobotUtilService.
    if (getJoint6Rotate360EnableFlag(joint6Rot360Enable) != ErrnoSucc) {
      W_FATAL("sdk log: login completed, get joint6 retate 360 falg failed.");
    } else {
      RobotUtilService::setJoint6Rot360(joint6Rot360Enable);
      W_INFO("sdk log: login completed, set joint6 retate 360 falg success. joint6Rot360Enable=%d",
             joint6Rot360Enable ? 1 : 0);
    }
  }
  return ret;
}

// Always returns ErrnoSucc, even with no session or connection to close.
int RobotControlServices::logoutService() {
  {
    // Under the lock: a reconnection that has not connected yet will not.
    std::lock_guard<std::mutex> lock(m_reconnectMutex);
    // Both flags are cleared before the reconnect thread is woken, so when it runs it finds no
    // session to restore and stops.
    m_sessionWanted = false;
    m_reconnecting = false;
  }
  notifyReconnect();
  // Disconnects only after the reconnection has been called off, so it cannot open a new
  // connection right after this close.
  disconnectRobotServer();
  // No disconnect event comes when we close the connection ourselves.
  wakeAllWaitsOnConnectionLoss();
  return ErrnoSucc;
}

// Sends no body and decodes the reply with the isRealRobotExist decoder into one bool. A reply
// that cannot be decoded returns ErrCode_CreateRequestFailed, and otherwise the server's code is
// mapped.
int RobotControlServices::getJoint6Rotate360EnableFlag(bool& joint6Rot360Enable) {
  CommunicationResponse response;
  int ret = requestServiceGetResponseContentMode(CommunicationType_getEnableJoint6Rot360Flag,
                                                 nullptr, 0, response);
  if (ret != ErrnoSucc)
    return ret;
  int errorCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_isRealRobotExist(
          response.m_textPtr, response.m_textLength, joint6Rot360Enable, errorCode)) {
    W_ERROR("sdk log: Resolve getEnableJoint6Rot360Flag response failed.");
    return ErrCode_CreateRequestFailed;
  }
  return getErrCodeByServerResponse(errorCode);
}

// With isBlock false it only sends. With isBlock true it waits for the handshake-finished event
// and reports the success flag that event stored.
int RobotControlServices::robotHandShakeService(bool isBlock) {
  if (!isBlock)
    return requestNoText(CommunicationType_RobotHandShake);

  // The deadline is fixed before sending, so kHandShakeTimeout covers the send as well as the
  // wait.
  const Clock::time_point deadline = Clock::now() + kHandShakeTimeout;
  uint64_t startSeq;
  {
    std::lock_guard<std::mutex> lock(m_robotHandShakeFinishMutex);
    // The sequence and the loss count are read before the request goes out. An event handled
    // between the send and the wait then already counts as newer than startSeq.
    startSeq = m_robotHandShakeFinishSeq;
  }
  const uint64_t lossCount = m_connectionLossCount.load();
  int ret = requestNoText(CommunicationType_RobotHandShake);
  if (ret != ErrnoSucc)
    return ret;

  switch (waitForEvent(m_robotHandShakeFinishMutex, m_robotHandShakeFinishConditon,
                       m_robotHandShakeFinishSeq, startSeq, lossCount, deadline)) {
    case EventWaitEnd::Signalled: {
      // The success flag is read under the event's mutex, so it belongs to the event that ended
      // the wait.
      std::lock_guard<std::mutex> lock(m_robotHandShakeFinishMutex);
      return m_robotHandShakeSuccFlag ? ErrnoSucc : ErrCode_ResponseReturnError;
    }
    case EventWaitEnd::ConnectionLost:
      W_ERROR("sdk log: Wait handShake signal ended, connection lost.");
      return ErrCode_SocketDisconnect;
    case EventWaitEnd::Timeout:
    default:
      W_ERROR("sdk log: Wait handShake signal timeout.");
      // A timeout is reported as ErrCode_MotionRelatedVariableError, which differs from the
      // timeout code that startup and shutdown return.
      return ErrCode_MotionRelatedVariableError;
  }
}

// The request is built before the mode is checked, so an encoding failure is reported the same way
// in blocking and non-blocking calls.
int RobotControlServices::robotStartupService(const RobotTcpParam& tcpParam,
                                              uint8_t collisionClass,
                                              bool readPose,
                                              bool staticCollisionDetect,
                                              int maxAcc,
                                              ROBOT_SERVICE_STATE& result,
                                              bool IsBolck) {
  char* text = nullptr;
  int textLength = 0;
  if (!ProtoEncodeDecode::getRequest_robotStartup(&text, &textLength, tcpParam, collisionClass,
                                                  readPose, staticCollisionDetect, maxAcc)) {
    W_ERROR("sdk log: Make robotStartup protobuf content failed.");
    return ErrCode_CreateRequestFailed;
  }
  // Non-blocking mode returns once the send succeeds; result is not written.
  if (!IsBolck) {
    return requestServiceOnlyCheckSendResultMode(CommunicationType_RobotStartup, text, textLength);
  }

  const Clock::time_point deadline = Clock::now() + kStartupTimeout;
  uint64_t startSeq;
  {
    std::lock_guard<std::mutex> lock(m_startupDoneMutex);
    startSeq = m_startupDoneSeq;
  }
  const uint64_t lossCount = m_connectionLossCount.load();
  int ret = requestServiceOnlyCheckSendResultMode(CommunicationType_RobotStartup, text, textLength);
  if (ret != ErrnoSucc)
    return ret;

  switch (waitForEvent(m_startupDoneMutex, m_startupDoneConditon, m_startupDoneSeq, startSeq,
                       lossCount, deadline)) {
    case EventWaitEnd::Signalled: {
      std::lock_guard<std::mutex> lock(m_startupDoneMutex);
      // result is written only here. On a lost connection or a timeout it keeps whatever value the
      // caller passed in.
      result = m_robotStartupDoneResult;
      return ErrnoSucc;
    }
    case EventWaitEnd::ConnectionLost:
      W_ERROR("sdk log: Wait StartupDone signal ended, connection lost.");
      return ErrCode_SocketDisconnect;
    case EventWaitEnd::Timeout:
    default:
      W_ERROR("sdk log: Wait StartupDone signal timeout.");
      return ErrCode_RequestRelatedVariableError;
  }
}

// Like the handshake, but the shutdown-done event carries no outcome, so any signal counts as
// success.
int RobotControlServices::robotShutdownService(bool IsBolck) {
  if (!IsBolck)
    return requestNoText(CommunicationType_RobotShutdown);

  const Clock::time_point deadline = Clock::now() + kShutdownTimeout;
  uint64_t startSeq;
  {
    std::lock_guard<std::mutex> lock(m_shutDownDoneMutex);
    startSeq = m_shutDownDoneSeq;
  }
  const uint64_t lossCount = m_connectionLossCount.load();
  int ret = requestNoText(CommunicationType_RobotShutdown);
  if (ret != ErrnoSucc)
    return ret;

  switch (waitForEvent(m_shutDownDoneMutex, m_shutDownDoneConditon, m_shutDownDoneSeq, startSeq,
                       lossCount, deadline)) {
    case EventWaitEnd::Signalled:
      return ErrnoSucc;
    case EventWaitEnd::ConnectionLost:
      W_ERROR("sdk log: Wait shutDown Done signal ended, connection lost.");
      return ErrCode_SocketDisconnect;
    case EventWaitEnd::Timeout:
    default:
      W_ERROR("sdk log: Wait shutDown Done signal timeout.");
      // A shutdown timeout returns the generic ErrCode_Failed.
      return ErrCode_Failed;
  }
}

// Only the send result is checked; no done event is awaited, so ErrnoSucc means the command went
// out, not that it was carried out.
int RobotControlServices::robotControlService(RobotControlCommand cmd) {
  char* text = nullptr;
  int textLength = 0;
  if (!ProtoEncodeDecode::getRequest_robotControl(&text, &textLength, cmd)) {
    W_ERROR("sdk log: Make RobotCmd_robotControl protobuf content failed.");
    return ErrCode_CreateRequestFailed;
  }
  return requestServiceOnlyCheckSendResultMode(CommunicationType_RobotControl, text, textLength);
}

// true and false go in the same request type, so one call path covers both power on and power off.
int RobotControlServices::armPowerControlService(bool value) {
  char* text = nullptr;
  int textLength = 0;
  if (!ProtoEncodeDecode::getRequest_setRobotPowerStatus(&text, &textLength, value)) {
    W_ERROR("sdk log: Make armPowerControl request failed.");
    return ErrCode_CreateRequestFailed;
  }
  return requestServiceOnlyCheckSendResultMode(CommunicationType_SetRobotPowerStatus, text,
                                               textLength);
}

// Like collisionRecover, a body-less request whose result is the send outcome alone.
int RobotControlServices::rootReleaseBrake() {
  return requestNoText(CommunicationType_SetRobotReleaseBrake);
}

int RobotControlServices::collisionRecover() {
  return requestNoText(CommunicationType_CollisionRecover);
}

// Sends a stop, fast stop, pause or continue and reads whether the server finished it, will finish
// it later or refused it. In the "later" case it waits for the matching done event.
int RobotControlServices::robotMoveControlService(CommunicationCommandType cmdType) {
  std::mutex* mutex;
  std::condition_variable* cond;
  const uint64_t* seq;
  int refusedCode;
  switch (cmdType) {
    // Slow and fast stop share one mutex, condition and sequence, so a done event for either kind
    // ends a wait started by the other.
    case CommunicationType_RobotMoveControlType_SlowStop:
      mutex = &m_robotMoveControlStopMutex;
      cond = &m_robotMoveControlStopConditon;
      seq = &m_robotMoveControlStopSeq;
      refusedCode = ErrCode_moveControlSlowStopFailed;
      break;
    case CommunicationType_RobotMoveControlType_FastStop:
      mutex = &m_robotMoveControlStopMutex;
      cond = &m_robotMoveControlStopConditon;
      seq = &m_robotMoveControlStopSeq;
      refusedCode = ErrCode_moveControlFastStopFailed;
      break;
    case CommunicationType_RobotMoveControlType_Pause:
      mutex = &m_robotMoveControlPauseMutex;
      cond = &m_robotMoveControlPauseConditon;
      seq = &m_robotMoveControlPauseSeq;
      refusedCode = ErrCode_moveControlPauseFailed;
      break;
    case CommunicationType_RobotMoveControlType_Continue:
      mutex = &m_robotMoveControlContinueMutex;
      cond = &m_robotMoveControlContinueConditon;
      seq = &m_robotMoveControlContinueSeq;
      refusedCode = ErrCode_moveControlContinueFailed;
      break;
    // Any other command type is rejected before a lock is taken or anything is sent.
    default:
      W_ERROR("sdk log: Move control command type %d not supported.", static_cast<int>(cmdType));
      return ErrCode_ParamError;
  }

  // Pause and continue run one at a time, each until its done event. A stop
  // or fast stop takes no part in that queue: it goes out at once, whatever
  // else waits, so that a lost done event can never hold back stopping the arm.
  const bool stop = cmdType == CommunicationType_RobotMoveControlType_SlowStop ||
                    cmdType == CommunicationType_RobotMoveControlType_FastStop;
  // The lock is created unlocked, so only pause and continue take it. Once taken it is held
  // through the done wait until the function returns.
  std::unique_lock<std::mutex> moveControlLock(m_robotMoveControlMutex, std::defer_lock);
  if (!stop)
    moveControlLock.lock();
  uint64_t startSeq;
  {
    std::lock_guard<std::mutex> lock(*mutex);
    // The sequence is read before the request for the same reason as in the handshake: a done
    // event that arrives before the wait is not lost.
    startSeq = *seq;
  }
  const uint64_t lossCount = m_connectionLossCount.load();

  CommunicationResponse response;
  int ret = requestServiceGetResponseContentMode(cmdType, nullptr, 0, response);
  if (ret != ErrnoSucc)
    return ret;

  // It starts as failed, so a reply that leaves answer unset counts as a refusal.
  call_robot_motion_func_result answer = call_robot_motion_func_failed;
  int errorCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_moveControlResule(
          response.m_textPtr, response.m_textLength, answer, errorCode)) {
    W_ERROR("sdk log: Resolve devInfo moveControlResule failed.");
    return ErrCode_ResolveResponseFailed;
  }
  response.destroy();
  switch (answer) {
    case call_robot_motion_func_succ_wait_done:
      W_DEBUG("sdk log: robot control wait done...");
      switch (waitForEvent(*mutex, *cond, *seq, startSeq, lossCount,
                           Clock::now() + kMoveControlDoneTimeout)) {
        case EventWaitEnd::Signalled:
          return ErrnoSucc;
        case EventWaitEnd::ConnectionLost:
          W_ERROR("sdk log: Wait move control done signal ended, connection lost.");
          return ErrCode_SocketDisconnect;
        case EventWaitEnd::Timeout:
        default:
          W_ERROR("sdk log: Wait move control done signal timeout (type %d).",
                  static_cast<int>(cmdType));
          return ErrCode_RequestTimeout;
      }
    case call_robot_motion_func_succ_nowait:
      return ErrnoSucc;
    case call_robot_motion_func_failed:
      // A refusal returns the code chosen for this command type in the switch above.
      return refusedCode;
    default:
      // Any answer other than the three handled returns the slow-stop failure code, whatever
      // command was sent.
      return ErrCode_moveControlSlowStopFailed;
  }
}
