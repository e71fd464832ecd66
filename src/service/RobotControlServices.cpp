// The control service's request/response engine, the frame dispatch of the
// receive thread, the push handlers with the event reactions, the callback
// registration and the motion signalling.
//
// The request path, from a call to bytes and back:
//   sendRequestWaitResponse takes the type's request lock, empties the type's
//   slot and marks it awaited, sends the frame (transport, under the send
//   lock), and waits on the slot. Every received frame reaches responseProcess
//   (on the receive thread, or on the requester itself when it took the
//   reading role before sending), which stores the first answer of an awaited
//   type in its slot; framesDispatched then wakes its requester.
//
// Lock order (a thread holding one of these takes only those below it):
//   1. m_robotMoveControlMutex (pause and continue run one at a time)
//   2. the type's request lock (m_robotCommandMutexSet)
//   3. the reading role (the transport's m_readMutex: held by the receive
//      thread while it reads and dispatches, or by a requester that took it
//      with beginCallerRead before sending)
//   4. the type's slot mutex (m_robotCommandResponseSet[type].m_mutex)
//   5. the transport's send lock (m_sendRequestMutex)
// Leaves, taken last and alone: the event mutexes (move control, handshake,
// start-up, shutdown, at-target), m_callbackMutex, the reconnection signal,
// the link figures' round-trip lock, and the transport's posted-block and
// recorder locks. m_reconnectMutex (reconnection against logout) is taken
// only by application threads and the reconnection thread, never under
// any of the above, and only the connect step runs under it. The receive thread takes
// them under the reading role; nothing else is taken while one is held, and no
// wait of this class holds one while it probes the link.
#include "RobotControlServices.h"

#include <cstring>
#include <new>

#include "ErrorInfoService.h"
#include "ProtoEncodeDecode.h"
#include "RobotTraceLog.h"
#include "RobotUtilService.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_DEBUG;
using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;
using kavi_robot_logtrace::W_WARN;

namespace {

// Frames of these types are pushed by the controller and never answer a request.
bool isPushType(int type) {
  return type == CommunicationType_Event || type == CommunicationType_RealTimeJointStatus ||
         type == CommunicationType_RealTimeRobotJointAngle ||
         type == CommunicationType_RealTimeRobotEndSpeed;
}

// Largest request text after which the requester reads its own answer: the
// frame then fits in an idle socket's send buffer at once.
constexpr int kCallerReadMaxText = 8192;

std::string commandDesc(int type) {
  return CommunicationMateType::instance()->getCommandDescByType(
      static_cast<CommunicationCommandType>(type));
}

}  // namespace

constexpr std::chrono::milliseconds RobotControlServices::kResponseTimeout;
constexpr std::chrono::seconds RobotControlServices::kHandShakeTimeout;
constexpr std::chrono::seconds RobotControlServices::kStartupTimeout;
constexpr std::chrono::seconds RobotControlServices::kShutdownTimeout;
constexpr std::chrono::milliseconds RobotControlServices::kLinkCheckInterval;
constexpr std::chrono::milliseconds RobotControlServices::kLinkQuietBeforeProbe;
constexpr std::chrono::milliseconds RobotControlServices::kLinkDeadAfter;

RobotControlServices::RobotControlServices() : m_robotStartupDoneResult(ROBOT_SERVICE_READY) {}

RobotControlServices::~RobotControlServices() {
  // The reconnection thread first: it would connect again.
  {
    std::lock_guard<std::mutex> lock(m_reconnectSignalMutex);
    m_reconnectStop = true;
  }
  m_reconnectSignal.notify_all();
  if (m_reconnectThread.joinable())
    m_reconnectThread.join();
  // The receive thread must be gone before the slots and signals it uses.
  disconnectRobotServer();
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------

int RobotControlServices::sendRequestWaitResponse(const CommunicationRequest& requestInfo,
                                                  CommunicationResponse& responseInfo) {
  // Taken before any lock: waiting for the locks counts against the deadline.
  const Clock::time_point deadline = Clock::now() + kResponseTimeout;
  const int type = requestInfo.m_commandType;
  const uint64_t lossCount = m_connectionLossCount.load();
  // The request goes to the connection open now or nowhere.
  const uint64_t connection = getConnectionGeneration();

  if (!getCurrentConnectStatus()) {
    W_ERROR("sdk log: Current connect disconnect.");
    return ErrCode_SocketDisconnect;
  }
  if (type < 0 || type >= CommunicationTypeCount) {
    W_ERROR("sdk log: Request command type %d not exist.", type);
    return ErrCode_ParamError;
  }

  RequestLock& requestLock = m_robotCommandMutexSet[type];
  if (!requestLock.try_lock_until(deadline)) {
    // Earlier requests of this type held the lock past our whole deadline.
    W_ERROR("sdk log: Wait response timeout. cmd type: %s", commandDesc(type).c_str());
    return ErrCode_RequestTimeout;
  }
  // Released on every return below, after the slot mutex.
  struct Release {
    RequestLock& lock;
    ~Release() { lock.unlock(); }
  } release{requestLock};
  // Unless the receive thread is busy, this thread reads the answer off the
  // socket itself (one thread hand-off less per request). The role is taken
  // before the send so that the receive thread does not wake for the answer;
  // not for a large request, whose send may wait for the peer to read while
  // pushes keep coming.
  const bool readingHere =
      requestInfo.m_textLength <= kCallerReadMaxText && beginCallerRead(connection);
  CommunicationResponse& slot = m_robotCommandResponseSet[type];
  std::unique_lock<std::mutex> slotLock(slot.m_mutex);

  // A late answer to an earlier request of this type is dropped here.
  slot.destroy();
  // From here on the first answer of this type is ours; every way out below
  // holds the slot mutex and stops accepting answers.
  m_awaitingResponse[type] = true;
  struct StopAwaiting {
    bool& awaiting;
    ~StopAwaiting() { awaiting = false; }
  } stopAwaiting{m_awaitingResponse[type]};

  const Clock::time_point sentAt = Clock::now();
  if (!encodeAndSendOnConnection(connection, requestInfo)) {
    if (readingHere) {
      endCallerRead();
    }
    W_ERROR("sdk log: encode and send request failed.");
    return ErrCode_SendRequestFailed;
  }
  m_linkMonitor.requestSent();
  if (type == CommunicationType_RobotMove) {
    W_INFO("sdk log: Sending robotMove request was successful, waiting for server response.");
  }

  if (readingHere) {
    // This thread reads and hands every frame to responseProcess, as the
    // receive thread would, until the answer is in the slot; frames for the
    // receive thread (pushes, events) are left to it. Then the wait below
    // finds the answer at once.
    slotLock.unlock();
    const CallerReadResult read = readOnCallerThread(deadline, [&slot, type] {
      std::lock_guard<std::mutex> lock(slot.m_mutex);
      return slot.m_commandType == type;
    });
    // Every way out holds the slot mutex (see stopAwaiting).
    slotLock.lock();
    if (read == CallerReadResult::Timeout && slot.m_commandType != type) {
      W_ERROR("sdk log: Wait response timeout. cmd type: %s", commandDesc(type).c_str());
      m_linkMonitor.requestTimedOut(type);
      return ErrCode_RequestTimeout;
    }
  }

  // Until the wait releases it, the slot mutex keeps the receive thread from
  // storing and signalling the answer before we wait; the predicate also
  // finds an answer stored while we read above.
  // A logout or a lost connection ends the wait at once: no answer can come.
  const bool ended = slot.m_conditon.wait_until(slotLock, deadline, [&] {
    return slot.m_commandType == type || connectionLostSince(lossCount);
  });
  if (ended && slot.m_commandType != type) {
    W_ERROR("sdk log: Connection lost while waiting for response. cmd type: %s",
            commandDesc(type).c_str());
    return ErrCode_SocketDisconnect;
  }
  if (!ended) {
    W_ERROR("sdk log: Wait response timeout. cmd type: %s", commandDesc(type).c_str());
    m_linkMonitor.requestTimedOut(type);
    return ErrCode_RequestTimeout;
  }
  m_linkMonitor.requestAnswered(type, sentAt);

  // The text the receive thread stored is handed over, not copied.
  char* text = nullptr;
  int textLength = 0;
  if (slot.m_textPtr != nullptr && slot.m_textLength > 0) {
    text = slot.m_textPtr;
    textLength = slot.m_textLength;
    slot.m_textPtr = nullptr;
  } else {
    W_ERROR("recv response text is NULL, command:%d", type);
  }
  const int socketFd = slot.m_socketFd;
  slot.destroy();
  responseInfo.destroy();
  responseInfo.setProperty(socketFd, static_cast<CommunicationCommandType>(type), text, textLength);
  if (type == CommunicationType_RobotMove) {
    W_INFO("sdk log: Successfully waited for a robotMove response from the server.");
  }
  return ErrnoSucc;
}

int RobotControlServices::requestServiceOnlyCheckSendResultMode(RobotCommandType robotCommandType,
                                                                void* protobufTextPtr,
                                                                int protobufTextLength) {
  CommunicationRequest request;
  request.setProperty(-1, robotCommandType, static_cast<char*>(protobufTextPtr),
                      protobufTextLength);
  CommunicationResponse response;
  response.setProperty(-1, robotCommandType, nullptr, 0);

  int ret = sendRequestWaitResponse(request, response);
  if (ret == ErrnoSucc) {
    if (response.m_textPtr != nullptr) {
      CommunicationCommonResultResponse common;
      common.m_errorCode = 0;
      if (!ProtoEncodeDecode::resolveResponse_commonFormat(response.m_textPtr,
                                                           response.m_textLength, common)) {
        // A garbled answer is not a success: the command's outcome is unknown.
        W_ERROR("sdk log: Resolve common response failed. cmd Type:%s",
                commandDesc(robotCommandType).c_str());
        ret = ErrCode_ResolveResponseFailed;
      } else {
        ret = getErrCodeByServerResponse(common.m_errorCode);
        if (ret != ErrnoSucc) {
          W_ERROR("sdk log: Response return false. cmd Type:%s  errorCode:%d",
                  commandDesc(robotCommandType).c_str(), ret);
        }
      }
    } else {
      W_ERROR("sdk log: robot server response text is NULL.");
      ret = ErrCode_ResponseInfoIsNULL;
    }
  }
  request.destroy();
  return ret;
}

int RobotControlServices::requestServiceGetResponseContentMode(
    RobotCommandType robotCommandType,
    void* protobufTextPtr,
    int protobufTextLength,
    CommunicationResponse& robotResponse) {
  CommunicationRequest request;
  request.setProperty(-1, robotCommandType, static_cast<char*>(protobufTextPtr),
                      protobufTextLength);
  robotResponse.destroy();
  robotResponse.setProperty(-1, robotCommandType, nullptr, 0);

  int ret = sendRequestWaitResponse(request, robotResponse);
  if (ret == ErrnoSucc && robotResponse.m_textPtr == nullptr) {
    W_ERROR("sdk log: robot server response text is NULL.");
    ret = ErrCode_ResponseInfoIsNULL;
  }
  request.destroy();
  return ret;
}

RobotErrorCode RobotControlServices::getErrCodeByServerResponse(int code) {
  switch (code) {
    case RobotResponseCode_SUCC:
      return ErrnoSucc;
    case RobotResponseCode_RealRobotNoExist:
      return ErrCode_RealRobotNoExist;
    default:
      return ErrCode_ResponseReturnError;
  }
}

namespace {

// Switch types of the three pushes, in the order of m_pushOn.
constexpr RobotCommandType kPushOn[3] = {CommunicationType_EnableRealTimeJointStatusPush,
                                         CommunicationType_EnableRealTimeJointAnglePush,
                                         CommunicationType_EnableRealTimeEndSpeedPush};
constexpr RobotCommandType kPushOff[3] = {CommunicationType_DisableRealTimeJointStatusPush,
                                          CommunicationType_DisableRealTimeJointAnglePush,
                                          CommunicationType_DisableRealTimeEndSpeedPush};

}  // namespace

int RobotControlServices::switchPush(int index, bool enable) {
  const RobotCommandType type = enable ? kPushOn[index] : kPushOff[index];
  const int ret = requestNoText(type);
  if (ret == ErrnoSucc) {
    // Remembered for a reconnection; the period is learnt afresh.
    m_pushOn[static_cast<size_t>(index)] = enable;
    m_linkMonitor.pushSwitched(type);
  }
  return ret;
}

int RobotControlServices::setRealTimeJointStatusPush(bool enable) {
  return switchPush(0, enable);
}

int RobotControlServices::setRealTimeJointAnglePush(bool enable) {
  return switchPush(1, enable);
}

int RobotControlServices::setRealTimeEndSpeedPush(bool enable) {
  return switchPush(2, enable);
}

int RobotControlServices::requestNoText(RobotCommandType type) {
  return requestServiceOnlyCheckSendResultMode(type, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Frame dispatch (receive thread)
// ---------------------------------------------------------------------------

void RobotControlServices::responseProcess(int socketFd,
                                           const char* requestContentPtr,
                                           int requestContentLength) {
  // Nothing that comes off the wire may end the receive thread.
  try {
    if (requestContentPtr == nullptr || requestContentLength < 4) {
      W_ERROR("sdk log: Frame too short to hold a command type. length:%d", requestContentLength);
      return;
    }
    int32_t type = 0;
    std::memcpy(&type, requestContentPtr, sizeof(type));
    if (type < 0 || type >= CommunicationTypeCount) {
      W_ERROR("sdk log:  Command type not exist.");
      return;
    }
    const int textLength = requestContentLength - 4;
    const char* wireText = requestContentPtr + 4;
    const CommunicationCommandType commandType = static_cast<CommunicationCommandType>(type);
    CommunicationResponse& slot = m_robotCommandResponseSet[type];

    if (isPushType(type)) {
      // A push runs callbacks, which may take long: answers already stored
      // are handed over first.
      wakePendingRequesters();
      // Blocks the library made itself (socket -1) are not the controller's.
      if (socketFd != -1)
        m_linkMonitor.pushReceived(type, Clock::now());
      // Decoded straight from the receive buffer, which stays valid for the
      // whole call: a push is never copied.
      switch (type) {
        case CommunicationType_Event:
          realTimeRobotEventInfoService(wireText, textLength);
          break;
        case CommunicationType_RealTimeJointStatus:
          realTimeJointStatusService(wireText, textLength);
          break;
        case CommunicationType_RealTimeRobotJointAngle:
          realTimeJointAngleService(wireText, textLength);
          break;
        default:
          realTimeEndSpeedService(wireText, textLength);
          break;
      }
      return;
    }

    if (type == CommunicationType_RobotMove) {
      W_INFO("sdk log: Processing the robotMove response from the server..");
    }
    {
      std::lock_guard<std::mutex> lock(slot.m_mutex);
      // Frames carry no request number: the first answer after a request is
      // taken as its answer. A second one (a duplicate) or one with nobody
      // waiting (after the time-out) must not replace or pose as an answer.
      if (!m_awaitingResponse[type]) {
        m_linkMonitor.answerDropped(type);
        W_WARN("sdk log: Response dropped, no request of its type is waiting. cmd type: %s",
               commandDesc(type).c_str());
        return;
      }
      m_awaitingResponse[type] = false;
      // A response outlives this call: its one copy goes to the slot, and the
      // waiting requester takes it over from there.
      char* text = new char[textLength > 0 ? textLength : 1];
      if (textLength > 0)
        std::memcpy(text, wireText, textLength);
      slot.destroy();
      slot.setProperty(socketFd, commandType, text, textLength);
    }
    m_wakePending.set(static_cast<size_t>(type));
  } catch (const std::exception& e) {
    W_ERROR("sdk log: Frame dropped, processing failed: %s", e.what());
  } catch (...) {
    W_ERROR("sdk log: Frame dropped, processing failed.");
  }
}

void RobotControlServices::framesDispatched() {
  wakePendingRequesters();
}

bool RobotControlServices::frameNeedsReceiveThread(const char* block, int length) const {
  // Pushes and events run the application's callbacks: always on the receive
  // thread, in stream order.
  if (length < 4)
    return false;
  int32_t type = 0;
  std::memcpy(&type, block, sizeof(type));
  return isPushType(type);
}

void RobotControlServices::wakePendingRequesters() {
  if (m_wakePending.none())
    return;
  for (size_t type = 0; type < m_wakePending.size(); ++type) {
    if (m_wakePending.test(type)) {
      // Only the one requester of this type can be waiting (the request
      // lock), so it alone is woken.
      m_robotCommandResponseSet[type].m_conditon.notify_one();
    }
  }
  m_wakePending.reset();
}

void RobotControlServices::realTimeJointStatusService(const char* text, int textLength) {
  JointStatus jointStatus[6];
  std::memset(jointStatus, 0, sizeof(jointStatus));
  int errorCode = 0;
  const bool ok =
      ProtoEncodeDecode::resolveResponse_jointStatus(text, textLength, jointStatus, 6, errorCode);
  if (!ok) {
    W_ERROR("sdk log: Resolve realtime joint status info failed.");
    return;
  }
  const auto [callback, arg] =
      loadCallback(m_realTimeJointStatusCallback, m_realTimeJointStatusCallbackArg);
  if (callback != nullptr)
    callback(jointStatus, 6, arg);
}

void RobotControlServices::realTimeJointAngleService(const char* text, int textLength) {
  JointParam jointAngle;
  std::memset(&jointAngle, 0, sizeof(jointAngle));
  int errorCode = 0;
  const bool ok =
      ProtoEncodeDecode::resolveResponse_jointAngle(text, textLength, jointAngle, errorCode);
  if (!ok) {
    W_ERROR("sdk log: Resolve realtime joint angle info failed.");
    return;
  }
  wayPoint_S wayPoint;
  std::memset(&wayPoint, 0, sizeof(wayPoint));
  // The kinematics result is not consulted: the callback gets what it produced.
  RobotUtilService::robotFk(jointAngle.jointPos, 6, wayPoint);
  const auto [callback, arg] =
      loadCallback(m_realTimeRoadPointCallback, m_realTimeRoadPointCallbackArg);
  if (callback != nullptr)
    callback(&wayPoint, arg);
}

void RobotControlServices::realTimeEndSpeedService(const char* text, int textLength) {
  double speed = 0.0;
  const bool ok = ProtoEncodeDecode::resolveResponse_robotEndSpeed(text, textLength, speed);
  if (!ok) {
    W_ERROR("sdk log: Resolve realtime end speed info failed.");
    return;
  }
  const auto [callback, arg] = loadCallback(m_robotEndSpeedCallback, m_robotEndSpeedCallbackArg);
  if (callback != nullptr)
    callback(speed, arg);
}

void RobotControlServices::realTimeRobotEventInfoService(const char* text, int textLength) {
  RobotEventInfo event;
  event.eventType = RobotEvent_exceptEvent;
  event.eventCode = 0;
  if (!ProtoEncodeDecode::resolveResponse_robotEvent(text, textLength, event)) {
    W_ERROR("sdk log: Resolve realtime robot event failed.");
    return;
  }
  dispatchEvent(event);
}

void RobotControlServices::dispatchEvent(RobotEventInfo& event) {
  const int type = static_cast<int>(event.eventType);
  const int code = event.eventCode;

  switch (type) {
    case RobotEvent_atTrackTargetPos: {
      W_INFO("sdk log: RobotEvent_atTrackTargetPos processing.");
      {
        std::lock_guard<std::mutex> lock(m_robotMoveAtTrackTargetPosMutex);
        m_robotMoveAtTrackTargetSignalFlag = true;
      }
      m_robotMoveAtTrackTargetPosConditon.notify_all();
      break;
    }
    case RobotEvent_robotControllerStateChaned:
    case RobotEvent_robotControllerError:
      if (type == RobotEvent_robotControllerError || code == 0) {
        {
          std::lock_guard<std::mutex> lock(m_robotMoveAtTrackTargetPosMutex);
          m_robotMoveAbnormalStopFlag = true;
        }
        m_robotMoveAtTrackTargetPosConditon.notify_all();
      }
      break;
    case RobotEvent_robotStartupDoneResult: {
      {
        std::lock_guard<std::mutex> lock(m_startupDoneMutex);
        m_robotStartupDoneResult = static_cast<ROBOT_SERVICE_STATE>(code);
        ++m_startupDoneSeq;
      }
      m_startupDoneConditon.notify_all();
      break;
    }
    case RobotEvent_robotShutdownDone:
      signalEvent(m_shutDownDoneMutex, m_shutDownDoneConditon, m_shutDownDoneSeq);
      break;
    case RobotEvent_RobotHandShakeSucc:
    case RobotEvent_RobotHandShakeFailed: {
      {
        std::lock_guard<std::mutex> lock(m_robotHandShakeFinishMutex);
        m_robotHandShakeSuccFlag = (type == RobotEvent_RobotHandShakeSucc);
        ++m_robotHandShakeFinishSeq;
      }
      m_robotHandShakeFinishConditon.notify_all();
      break;
    }
    case RobotEvent_softEmergency:
    case RobotEvent_RobotMoveControlStopDone:
      signalEvent(m_robotMoveControlStopMutex, m_robotMoveControlStopConditon,
                  m_robotMoveControlStopSeq);
      signalEvent(m_robotMoveControlPauseMutex, m_robotMoveControlPauseConditon,
                  m_robotMoveControlPauseSeq);
      signalEvent(m_robotMoveControlContinueMutex, m_robotMoveControlContinueConditon,
                  m_robotMoveControlContinueSeq);
      break;
    case RobotEvent_RobotMoveControlPauseDone:
      signalEvent(m_robotMoveControlPauseMutex, m_robotMoveControlPauseConditon,
                  m_robotMoveControlPauseSeq);
      break;
    case RobotEvent_RobotMoveControlContinueDone:
      signalEvent(m_robotMoveControlContinueMutex, m_robotMoveControlContinueConditon,
                  m_robotMoveControlContinueSeq);
      break;
    case RobotEvent_RobotErrorInfoNotify: {
      std::string translated;
      std::string line = "robotErrorInfoNotifyEvent:";
      if (ErrorInfoService::robotErrorInfoNotifyEventResolve(event.eventContent, translated) ==
          ErrnoSucc) {
        event.eventContent = translated;
      }
      line += event.eventContent;
      // The content comes from the wire: never a format string.
      W_INFO("%s", line.c_str());
      break;
    }
    case RobotEvent_UpdateJoint6Rot360Flag:
      RobotUtilService::setJoint6Rot360(code > 0);
      W_INFO("sdk log: init ik param success.");
      break;
    case RobotEvent_socketDisconnected:
      // The transport also makes this event for a socket exception while the
      // connection stays open; only a real loss ends the waits.
      if (!getCurrentConnectStatus()) {
        wakeAllWaitsOnConnectionLoss();
        if (!onConnectionLost())
          return;
      }
      break;
    case RobotEvent_linkRestored: {
      // Posted by the reconnection: from here on a loss is the application's.
      std::lock_guard<std::mutex> lock(m_reconnectSignalMutex);
      m_linkAnnounced = true;
    }
      m_reconnectSignal.notify_all();
      break;
    default:
      break;
  }
  if (RobotLinkMonitor::isErrorEvent(type))
    m_linkMonitor.errorEvent(type, code);

  const auto [callback, arg] = loadCallback(m_robotEventCallback, m_robotEventCallbackArg);
  if (callback != nullptr)
    callback(&event, arg);
}

// ---------------------------------------------------------------------------
// Callback registration
// ---------------------------------------------------------------------------

void RobotControlServices::robotServiceRegisterRealTimeJointStatusCallbackService(
    RealTimeJointStatusCallback ptr,
    void* arg) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_realTimeJointStatusCallback = ptr;
  m_realTimeJointStatusCallbackArg = arg;
}

void RobotControlServices::robotServiceRegisterRealTimeRoadPointCallbackService(
    RealTimeRoadPointCallback ptr,
    void* arg) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_realTimeRoadPointCallback = ptr;
  m_realTimeRoadPointCallbackArg = arg;
}

void RobotControlServices::robotServiceRegisterRealTimeEndSpeedCallbackService(
    RealTimeEndSpeedCallback ptr,
    void* arg) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_robotEndSpeedCallback = ptr;
  m_robotEndSpeedCallbackArg = arg;
}

void RobotControlServices::robotServiceRegisterRobotEventInfoCallbackService(RobotEventCallback ptr,
                                                                             void* arg) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_robotEventCallback = ptr;
  m_robotEventCallbackArg = arg;
}

// ---------------------------------------------------------------------------
// Signals and motion signalling
// ---------------------------------------------------------------------------

void RobotControlServices::signalEvent(std::mutex& mutex,
                                       std::condition_variable& cond,
                                       uint64_t& seq) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ++seq;
  }
  cond.notify_all();
}

bool RobotControlServices::connectionLostSince(uint64_t lossCount) const {
  return m_connectionLossCount.load() != lossCount || !getCurrentConnectStatus();
}

void RobotControlServices::superviseLink() {
  if (!getCurrentConnectStatus())
    return;
  const auto quiet = timeSinceLastReceive();
  if (quiet >= kLinkDeadAfter) {
    W_ERROR("sdk log: Nothing received from the controller for %lld ms, connection closed as lost.",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count()));
    abortConnection();
    return;
  }
  if (quiet >= kLinkQuietBeforeProbe) {
    // Any answer (or any other frame) proves the link; the content is not used.
    CommunicationResponse response;
    requestServiceGetResponseContentMode(CommunicationType_GetRobotCurrentState, nullptr, 0,
                                         response);
    response.destroy();
  }
}

uint64_t RobotControlServices::getConnectionLossCount() const {
  return m_connectionLossCount.load();
}

void RobotControlServices::wakeAllWaitsOnConnectionLoss() {
  ++m_connectionLossCount;
  // Taking each mutex before notifying closes the gap between a waiter's
  // predicate check and its sleep.
  std::mutex* mutexes[] = {&m_startupDoneMutex,
                           &m_shutDownDoneMutex,
                           &m_robotHandShakeFinishMutex,
                           &m_robotMoveControlStopMutex,
                           &m_robotMoveControlPauseMutex,
                           &m_robotMoveControlContinueMutex,
                           &m_robotMoveAtTrackTargetPosMutex};
  std::condition_variable* conds[] = {&m_startupDoneConditon,
                                      &m_shutDownDoneConditon,
                                      &m_robotHandShakeFinishConditon,
                                      &m_robotMoveControlStopConditon,
                                      &m_robotMoveControlPauseConditon,
                                      &m_robotMoveControlContinueConditon,
                                      &m_robotMoveAtTrackTargetPosConditon};
  for (size_t i = 0; i < sizeof(mutexes) / sizeof(mutexes[0]); ++i) {
    { std::lock_guard<std::mutex> lock(*mutexes[i]); }
    conds[i]->notify_all();
  }
  for (CommunicationResponse& slot : m_robotCommandResponseSet) {
    { std::lock_guard<std::mutex> lock(slot.m_mutex); }
    slot.m_conditon.notify_all();
  }
}

RobotControlServices::EventWaitEnd RobotControlServices::waitForEvent(std::mutex& mutex,
                                                                      std::condition_variable& cond,
                                                                      const uint64_t& seq,
                                                                      uint64_t startSeq,
                                                                      uint64_t lossCount,
                                                                      Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex);
  auto done = [&] { return seq != startSeq || connectionLostSince(lossCount); };
  // Waits in steps, checking the link between them: a controller that hangs
  // without closing must not keep this wait forever.
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
      return EventWaitEnd::Timeout;
    const Clock::time_point step =
        deadline - now > kLinkCheckInterval ? now + kLinkCheckInterval : deadline;
    if (cond.wait_until(lock, step, done))
      break;
    lock.unlock();
    superviseLink();
    lock.lock();
  }
  // An event that came before the loss still counts.
  return seq != startSeq ? EventWaitEnd::Signalled : EventWaitEnd::ConnectionLost;
}

RobotControlServices::RobotMoveWaitToken RobotControlServices::prepareRobotMoveWait() {
  RobotMoveWaitToken token{m_connectionLossCount.load()};
  std::lock_guard<std::mutex> lock(m_robotMoveAtTrackTargetPosMutex);
  m_robotMoveAtTrackTargetSignalFlag = false;
  m_robotMoveAbnormalStopFlag = false;
  return token;
}

RobotMoveWaitResult RobotControlServices::waitRobotMoveAtTrackTargetPos(
    const RobotMoveWaitToken& token,
    Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_robotMoveAtTrackTargetPosMutex);
  auto done = [&] {
    return m_robotMoveAtTrackTargetSignalFlag.load() || m_robotMoveAbnormalStopFlag.load() ||
           connectionLostSince(token.connectionLossCount);
  };
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
      return RobotMoveWaitResult::Timeout;
    const Clock::time_point step =
        deadline - now > kLinkCheckInterval ? now + kLinkCheckInterval : deadline;
    if (m_robotMoveAtTrackTargetPosConditon.wait_until(lock, step, done))
      break;
    // The receive thread needs this mutex to report arrival: never hold it
    // while checking the link.
    lock.unlock();
    superviseLink();
    lock.lock();
  }
  if (m_robotMoveAtTrackTargetSignalFlag.load())
    return RobotMoveWaitResult::AtTarget;
  if (m_robotMoveAbnormalStopFlag.load())
    return RobotMoveWaitResult::AbnormalStop;
  return RobotMoveWaitResult::Disconnected;
}

std::condition_variable* RobotControlServices::getRobotMoveAtTrackTargetPosConditonPtr() {
  return &m_robotMoveAtTrackTargetPosConditon;
}

std::mutex* RobotControlServices::getRobotMoveAtTrackTargetPosMutexPtr() {
  return &m_robotMoveAtTrackTargetPosMutex;
}

bool RobotControlServices::getRobotMoveAtTrackTargetSignalFlag() const {
  return m_robotMoveAtTrackTargetSignalFlag.load();
}

void RobotControlServices::setRobotMoveAtTrackTargetSignalFlag(bool value) {
  m_robotMoveAtTrackTargetSignalFlag = value;
}

bool RobotControlServices::getRobotMoveAbnormalStopFlag() const {
  return m_robotMoveAbnormalStopFlag.load();
}

void RobotControlServices::setRobotMoveAbnormalStopFlag(bool value) {
  m_robotMoveAbnormalStopFlag = value;
}
