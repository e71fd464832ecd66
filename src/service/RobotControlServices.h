// The control service: the one object that talks to the controller. It owns
// the connection (by derivation from the TCP client), sends every command and
// waits for its response, decodes the frames the controller pushes, reacts to
// robot events and hands them to the registered callbacks. Login, the arm
// lifecycle and every status, configuration, safety and IO command live here.
//
// Threads. Any number of caller threads may issue requests; one receive thread
// per connection runs responseProcess, the push decoders, the event reactions
// and every callback, one frame at a time. While the receive thread is idle,
// a requester reads the socket itself and hands each frame to the same
// responseProcess (its own answer and those of other requesters go to their
// slots); a push or an event it meets is left, with everything behind it, to
// the receive thread. The lock order is written at the top of
// RobotControlServices.cpp. Callbacks run with no lock of this class held. A callback that itself
// issues a request cannot have its answer read (the answer would need the thread the callback runs
// on), so such a request gets its answer or, at the latest, ErrCode_RequestTimeout after the 0.8-s
// deadline; it never hangs.
//
// With automatic reconnection on, one more thread of this class reconnects
// after a loss and checks an idle link (RobotControlServicesLink.cpp); the
// events it makes reach the callbacks on the receive thread like any other.
//
// Every wait of this class ends: requests after 0.8 s; handshake, start-up,
// shutdown and move control at their time-outs; the motion wait when its
// event comes or when the connection is lost (ErrCode_SocketDisconnect). The
// disconnect event never completes a wait as a success.
#ifndef RSKAVI_ROBOT_CONTROL_SERVICES_H
#define RSKAVI_ROBOT_CONTROL_SERVICES_H

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CommunicationMateType.h"
#include "RobotCommunicationClient.h"
#include "RobotLinkMonitor.h"
#include "RobotMetaType.h"

// How a wait for the arm's arrival at its track target ended.
enum class RobotMoveWaitResult {
  AtTarget,      // RobotEvent_atTrackTargetPos came
  AbnormalStop,  // the controller reported an abnormal stop (events 25 with code 0, 26)
  Disconnected,  // the connection was lost (or closed by logout) during the wait
  Timeout        // the caller's deadline passed first
};

class RobotControlServices : public RobotCommunicationClient {
 public:
  using Clock = std::chrono::steady_clock;

  // Deadline of every request, counted from the call (lock waits included).
  static constexpr std::chrono::milliseconds kResponseTimeout{800};
  static constexpr std::chrono::seconds kHandShakeTimeout{30};
  static constexpr std::chrono::seconds kStartupTimeout{60};
  static constexpr std::chrono::seconds kShutdownTimeout{30};
  // Longest wait of a move-control command for its done event. A stop or a
  // pause ramp of the arm ends well within it; an event the controller never
  // sends (a pause overtaken by a continue from another connection) ends the
  // wait here with ErrCode_RequestTimeout instead of holding it forever.
  static constexpr std::chrono::seconds kMoveControlDoneTimeout{5};
  // Link supervision during long waits (blocking moves, move control, the
  // lifecycle waits): after kLinkQuietBeforeProbe without a byte from the
  // controller the waiter sends a status request; after kLinkDeadAfter of
  // silence the connection is taken as lost and closed, which ends every
  // wait on it. A controller answers within 0.8 s, so a live one is never
  // silent that long while probed.
  static constexpr std::chrono::milliseconds kLinkCheckInterval{1000};
  static constexpr std::chrono::milliseconds kLinkQuietBeforeProbe{1000};
  static constexpr std::chrono::milliseconds kLinkDeadAfter{4000};

  RobotControlServices();
  // Disconnects first (stops and joins the receive thread), then frees the slots.
  ~RobotControlServices();

  RobotControlServices(const RobotControlServices&) = delete;
  RobotControlServices& operator=(const RobotControlServices&) = delete;

  // ------------------------------------------------------------------
  // Request/response engine
  // ------------------------------------------------------------------

  // Sends one request and waits (at most 0.8 s from the call, lock waits
  // included) for the response of the same command type; responseInfo gets a
  // private copy of its text (null when the response carried no text).
  // Returns 0, ErrCode_SocketDisconnect, ErrCode_SendRequestFailed,
  // ErrCode_RequestTimeout or ErrCode_ParamError (type outside 0..109).
  int sendRequestWaitResponse(const CommunicationRequest& requestInfo,
                              CommunicationResponse& responseInfo);

  // For commands answered by the common response. Takes ownership of
  // protobufTextPtr (new char[], may be null with length 0). Returns 0, the
  // mapped controller code, ErrCode_ResponseInfoIsNULL for an empty answer,
  // ErrCode_ResolveResponseFailed for an answer that does not decode, or an
  // engine error.
  int requestServiceOnlyCheckSendResultMode(RobotCommandType robotCommandType,
                                            void* protobufTextPtr,
                                            int protobufTextLength);

  // For commands with a content response: robotResponse receives the answer's
  // text, which the caller decodes and releases with destroy(). Takes ownership
  // of the request text. ErrCode_ResponseInfoIsNULL when the answer is empty.
  int requestServiceGetResponseContentMode(RobotCommandType robotCommandType,
                                           void* protobufTextPtr,
                                           int protobufTextLength,
                                           CommunicationResponse& robotResponse);

  // Controller code -> result: 0 -> ErrnoSucc, 4 -> ErrCode_RealRobotNoExist,
  // any other -> ErrCode_ResponseReturnError.
  static kavi_robot_namespace::RobotErrorCode getErrCodeByServerResponse(int code);

  // Receive-thread hook: one block (int32 command type, then the text).
  void responseProcess(int socketFd,
                       const char* requestContentPtr,
                       int requestContentLength) override;
  // Wakes the requesters whose answers came in the read just handled.
  void framesDispatched() override;
  // Pushes and events: their callbacks run on the receive thread only.
  bool frameNeedsReceiveThread(const char* block, int length) const override;
  // Starts the link figures of the new connection.
  void connectionOpened() override;

  // Push handlers: decode the text in place (the receive buffer, valid during
  // the call) and run the registered callback.
  void realTimeJointStatusService(const char* text, int textLength);
  void realTimeJointAngleService(const char* text, int textLength);
  void realTimeEndSpeedService(const char* text, int textLength);
  void realTimeRobotEventInfoService(const char* text, int textLength);

  // Push switches (types 4/5, 8/9, 12/13, no text).
  int setRealTimeJointStatusPush(bool enable);
  int setRealTimeJointAnglePush(bool enable);
  int setRealTimeEndSpeedPush(bool enable);

  // Callback registration: a null pointer disables the callback. Safe while
  // connected; a callback already running finishes with the old pointer.
  void robotServiceRegisterRealTimeJointStatusCallbackService(
      kavi_robot_namespace::RealTimeJointStatusCallback ptr,
      void* arg);
  void robotServiceRegisterRealTimeRoadPointCallbackService(
      kavi_robot_namespace::RealTimeRoadPointCallback ptr,
      void* arg);
  void robotServiceRegisterRealTimeEndSpeedCallbackService(
      kavi_robot_namespace::RealTimeEndSpeedCallback ptr,
      void* arg);
  void robotServiceRegisterRobotEventInfoCallbackService(
      kavi_robot_namespace::RobotEventCallback ptr,
      void* arg);

  // ------------------------------------------------------------------
  // Motion signalling (used by the motion service)
  //
  // The receive thread only ever sets the two flags, always under the
  // at-target mutex and followed by notify_all on the at-target condition.
  // A blocking move therefore runs:
  //   auto token = prepareRobotMoveWait();     // clears both flags
  //   send the move; on success:
  //   switch (waitRobotMoveAtTrackTargetPos(token)) { ... }
  // An arrival that comes before the wait starts is not lost (the flag is
  // tested under the mutex first), and a lost connection ends the wait.
  // ------------------------------------------------------------------

  // Identifies the connection a wait belongs to; see prepareRobotMoveWait.
  struct RobotMoveWaitToken {
    uint64_t connectionLossCount;
  };

  // Clears both flags under the at-target mutex and notes the connection.
  RobotMoveWaitToken prepareRobotMoveWait();
  // Waits until arrival, abnormal stop, loss of the connection (since the
  // token was taken) or the deadline; arrival wins when several hold.
  RobotMoveWaitResult waitRobotMoveAtTrackTargetPos(
      const RobotMoveWaitToken& token,
      Clock::time_point deadline = Clock::time_point::max());

  std::condition_variable* getRobotMoveAtTrackTargetPosConditonPtr();
  std::mutex* getRobotMoveAtTrackTargetPosMutexPtr();
  bool getRobotMoveAtTrackTargetSignalFlag() const;
  void setRobotMoveAtTrackTargetSignalFlag(bool value);
  bool getRobotMoveAbnormalStopFlag() const;
  void setRobotMoveAbnormalStopFlag(bool value);

  // Increases each time the connection is lost or closed; lets a waiter tell
  // that the connection it waited on is gone even if a new one was opened.
  uint64_t getConnectionLossCount() const;

  // ------------------------------------------------------------------
  // Login and arm lifecycle
  // ------------------------------------------------------------------

  // Connects, logs in and (first login of the process only) installs the arm
  // model and DH lengths in the kinematics, then reads the joint-6 full-turn
  // flag. Returns 0; ErrCode_ParamError (null host); ErrCode_CreateRequestFailed;
  // ErrCode_ConnectSocketFailed (also when already connected: the open
  // connection is left as it is); an engine error;
  // ErrCode_ResolveResponseFailed; or the mapped controller code when the
  // controller refuses the login. After a failure past the connect step the
  // connection stays open for the caller's logout.
  int loginService(const char* host,
                   int port,
                   const std::string& userName,
                   const std::string& possword,
                   kavi_robot_namespace::RobotType& robotType,
                   kavi_robot_namespace::RobotDhPara& robotDhPara);
  // Closes the connection (nothing is sent) and wakes every wait on it. 0.
  int logoutService();
  int getJoint6Rotate360EnableFlag(bool& joint6Rot360Enable);

  // Blocking: 0 after event 35, ErrCode_ResponseReturnError after event 36,
  // ErrCode_MotionRelatedVariableError after 30 s, ErrCode_SocketDisconnect
  // when the connection is lost first.
  int robotHandShakeService(bool isBlock);
  // Blocking: 0 with result = the code of event 20; ErrCode_RequestRelatedVariableError
  // after 60 s; ErrCode_SocketDisconnect when the connection is lost first.
  int robotStartupService(const RobotTcpParam& tcpParam,
                          uint8_t collisionClass,
                          bool readPose,
                          bool staticCollisionDetect,
                          int maxAcc,
                          kavi_robot_namespace::ROBOT_SERVICE_STATE& result,
                          bool IsBolck);
  // Blocking: 0 after event 21; ErrCode_Failed after 30 s;
  // ErrCode_SocketDisconnect when the connection is lost first.
  int robotShutdownService(bool IsBolck);
  int robotControlService(kavi_robot_namespace::RobotControlCommand cmd);
  int armPowerControlService(bool value);
  int rootReleaseBrake();
  int collisionRecover();
  // Types 89..92 only (else ErrCode_ParamError). When the controller answers
  // "wait done" this waits for the done event (44 or 6 for the stops, 45/44/6
  // for pause, 46/44/6 for continue); the loss of the connection ends the wait
  // with ErrCode_SocketDisconnect, kMoveControlDoneTimeout without the event
  // with ErrCode_RequestTimeout. Pause and continue are serialised; a stop or
  // fast stop is sent at once even while another move-control call waits.
  int robotMoveControlService(CommunicationCommandType cmdType);

  // True once a login of this process has installed the DH lengths.
  static bool isDhParamInstalled();

  // ------------------------------------------------------------------
  // Link: automatic reconnection, link figures, wire recording
  // ------------------------------------------------------------------

  // First reconnection attempt after a loss; each later one waits twice as
  // long as the one before, up to the caller's maxBackoffMs.
  static constexpr std::chrono::milliseconds kReconnectFirstDelay{100};
  static constexpr int kMinReconnectBackoffMs = 100;
  static constexpr int kMaxReconnectBackoffMs = 3600000;

  // With enable, a link lost (closed by the controller, or silent for
  // kLinkDeadAfter) after a successful login is made again in the
  // background: connect, log in with the same credentials, switch on the
  // pushes that were on, then the "link restored" event (RobotEvent_linkRestored).
  // Motions are never resumed or repeated. While connected and idle the link
  // is checked every kLinkCheckInterval (a status request after a second of
  // silence). Disabling stops a reconnection in progress after its current
  // attempt. ErrCode_ParamError (nothing changed) for maxBackoffMs outside
  // kMinReconnectBackoffMs..kMaxReconnectBackoffMs when enabling.
  int setAutoReconnect(bool enable, int maxBackoffMs);
  kavi_robot_namespace::RobotLinkState getLinkState() const;
  void getLinkStats(kavi_robot_namespace::RobotLinkStats& stats) const;

  // Records every frame of this object's connections to path (pcapng),
  // replacing any recording it had. ErrCode_ParamError for a null or empty
  // path, ErrCode_Failed when the file cannot be created.
  int startWireRecording(const char* path);
  // Stops this object's recording (the file is complete as it stands). 0.
  int stopWireRecording();

  // ------------------------------------------------------------------
  // Status, configuration and safety
  // ------------------------------------------------------------------

  int getRobotJointStatus(kavi_robot_namespace::JointStatus* jointStatus, int size);
  int getCurrentJointAngle(kavi_robot_namespace::JointParam& jointAngle);
  int getRobotDiagnosisInfo(kavi_robot_namespace::RobotDiagnosis& robotDiagnosisInfo);
  int getRobotCurrentStateService(kavi_robot_namespace::RobotState& state);
  int setTcpParamService(const RobotTcpParam& tcpParam);
  int getTcpParamService(RobotTcpParam& tcpParam);
  int setToolDynamicsParamService(const kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  int getToolDynamicsParamService(kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  int setRobotWorkModeService(kavi_robot_namespace::RobotWorkMode mode);
  int getRobotWorkModeService(kavi_robot_namespace::RobotWorkMode& mode);
  int getRobotGravityComponent(kavi_robot_namespace::RobotGravityComponent& gravityComponent);
  int getRobotCollisionCurrentService(RobotCollisionCurrent& collisionCurrent);
  int getIsRealRobotExist(bool& value);
  int getRobotDevInfoService(kavi_robot_namespace::RobotDevInfo& devInfo);
  int setRobotCollisionClassService(int grade);
  int setRobotAtOriginPoseService();
  int getRobotSafetyConfig(kavi_robot_namespace::RobotSafetyConfig& safetyConfig);
  int setRobotSafetyConfig(const kavi_robot_namespace::RobotSafetyConfig& safetyConfig);
  int getOrpeSafetyStatus(kavi_robot_namespace::OrpeSafetyStatus& safetyStatus);

  // Safety IO (types 64..69): the integers go out as one list.
  int safeIoAboutCommunication(RobotCommandType commandType, const std::vector<int>& paramVeror);
  int setRobotOrpePause(uint8_t data);
  int setRobotOrpeStop(uint8_t data);
  // len bytes, each one integer; a null data with len > 0, or len < 0, is
  // ErrCode_ParamError.
  int setRobotOrpeError(const uint8_t* data, int len);
  int clearSystemEmergencyStop(uint8_t data);
  int clearReducedModeError(uint8_t data);
  int robotSafetyguardResetSucc(uint8_t data);

  int startupOfflineExcitTrajService(const char* trackFile,
                                     kavi_robot_namespace::Robot_Dyn_identify_traj type,
                                     int subtype);
  int getDynIdentifyResultsService(std::vector<int>& paramVector);
  int updateRobotBoardFirmwareService(kavi_robot_namespace::update_board_firmware_cmd cmd,
                                      const void* data,
                                      uint16_t length);
  int getBoardFirmwareUpdateResultService(bool& value);
  int getRobotEthernetDeviceNameService(std::string& ethernetDeviceName);
  int setRobotJointOffsetService(kavi_robot_namespace::RobotJointOffset& jointOffset);

  // Interface-board and tool IO. The list getters clear the caller's list first.
  int getInterfaceBoardAllDIStatusService(
      std::vector<kavi_robot_namespace::RobotDiagnosisIODesc>& statusVector);
  int getInterfaceBoardAllDOStatusService(
      std::vector<kavi_robot_namespace::RobotDiagnosisIODesc>& statusVector);
  int getInterfaceBoardAllAIStatusService(
      std::vector<kavi_robot_namespace::RobotAnalogIODesc>& statusVector);
  int getInterfaceBoardAllAOStatusService(
      std::vector<kavi_robot_namespace::RobotAnalogIODesc>& statusVector);
  int getInterfaceBoardDIStatusService(int addr, kavi_robot_namespace::IO_STATUS& status);
  int getInterfaceBoardDOStatusService(int addr, kavi_robot_namespace::IO_STATUS& status);
  int getInterfaceBoardAIStatusService(int addr, double& status);
  int getInterfaceBoardAOStatusService(int addr, double& status);
  int setInterfaceBoardDOStatusService(int addr, kavi_robot_namespace::IO_STATUS status);
  int setInterfaceBoardAOStatusService(int addr, double status);
  int getToolPowerVoltageTypeService(kavi_robot_namespace::ToolPowerType& type);
  int setToolPowerVoltageTypeService(kavi_robot_namespace::ToolPowerType value);
  int setToolPowerTypeAndDigitalIOTypeService(kavi_robot_namespace::ToolPowerType type,
                                              kavi_robot_namespace::ToolIOType io0,
                                              kavi_robot_namespace::ToolIOType io1,
                                              kavi_robot_namespace::ToolIOType io2,
                                              kavi_robot_namespace::ToolIOType io3);
  int setToolDigitalIOTypeService(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                  kavi_robot_namespace::ToolIOType type);
  int getToolPowerVoltageStatusService(double& status);
  int getToolAllDigitalIOStatusService(
      std::vector<kavi_robot_namespace::RobotDiagnosisIODesc>& statusVector);
  int getToolAllAIStatusService(std::vector<kavi_robot_namespace::RobotAnalogIODesc>& statusVector);
  int setToolDigitalIOStatusService(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                    kavi_robot_namespace::IO_STATUS value);
  int getToolAllIOStatusService(kavi_robot_namespace::RobotToolAllIOStatus& toolAllIOStatus);

  // One digital (analog) IO value through a one-description request of
  // commandType; status is written only when the answer carries a value.
  int getRobotDigitalIOStatusService(RobotCommandType commandType, int addr, int& status);
  int getRobotAnalogIOStatusService(RobotCommandType commandType, int addr, double& status);

 private:
  // The login of loginService; byReconnect: the connect step is the
  // reconnection's (see connectForReconnect) and the session is not recorded.
  int loginWith(const char* host,
                int port,
                const std::string& userName,
                const std::string& possword,
                kavi_robot_namespace::RobotType& robotType,
                kavi_robot_namespace::RobotDhPara& robotDhPara,
                bool byReconnect);
  // Connects for a reconnection attempt, unless the session has ended or
  // reconnection was switched off meanwhile (then ErrCode_Failed).
  int connectForReconnect();
  // The receive thread's part when the connection is lost: true when the
  // disconnect event is to reach the application (false for a connection of
  // a reconnection attempt that never was announced as restored).
  bool onConnectionLost();
  // The reconnection thread: waits for a loss, then tries with back-off;
  // while connected and idle it checks the link.
  void reconnectLoop();
  void runReconnect(int64_t lostAtNs);
  // One attempt: 0 once the link is restored and announced.
  int reconnectOnce(int attempt, int64_t lostAtNs);
  // Switches push `index` (of m_pushOn) on or off and remembers it.
  int switchPush(int index, bool enable);
  // Switches on again the pushes that were on.
  int restorePushes();
  void notifyReconnect();

  // How a lifecycle wait ended.
  enum class EventWaitEnd { Signalled, ConnectionLost, Timeout };

  // Waits on cond/mutex until seq differs from startSeq (the event came), the
  // connection is lost since lossCount, or the deadline.
  EventWaitEnd waitForEvent(std::mutex& mutex,
                            std::condition_variable& cond,
                            const uint64_t& seq,
                            uint64_t startSeq,
                            uint64_t lossCount,
                            Clock::time_point deadline);
  bool connectionLostSince(uint64_t lossCount) const;
  // One step of link supervision for a long wait (see kLinkDeadAfter); the
  // caller holds no lock of this class.
  void superviseLink();
  // Counts a loss of the connection and wakes every wait of this class.
  void wakeAllWaitsOnConnectionLoss();
  // Bumps seq under mutex and wakes the waiters of cond.
  static void signalEvent(std::mutex& mutex, std::condition_variable& cond, uint64_t& seq);

  // Common-result request with no text.
  int requestNoText(RobotCommandType type);
  // Content request with no text, decoded by resolve(text, length, code);
  // a false decode logs failMessage and gives failCode, otherwise the mapped
  // controller code.
  template <typename Resolve>
  int requestAndResolve(RobotCommandType type,
                        Resolve resolve,
                        int failCode,
                        const char* failMessage);
  int getDigitalIoList(RobotCommandType type,
                       std::vector<kavi_robot_namespace::RobotDiagnosisIODesc>& list,
                       const char* failMessage);
  int getAnalogIoList(RobotCommandType type,
                      std::vector<kavi_robot_namespace::RobotAnalogIODesc>& list,
                      const char* failMessage);
  int setDigitalIoList(RobotCommandType type,
                       const std::vector<kavi_robot_namespace::RobotDiagnosisIODesc>& list,
                       const char* failMessage);

  void dispatchEvent(kavi_robot_namespace::RobotEventInfo& event);

  // A request lock whose acquisition can give up at a deadline. Built on a
  // mutex and a condition variable (not std::timed_mutex, whose deadline lock
  // the thread sanitizer cannot follow). Meets TimedLockable for unique_lock.
  class RequestLock {
   public:
    bool try_lock_until(Clock::time_point deadline) {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!m_free.wait_until(lock, deadline, [this] { return !m_busy; }))
        return false;
      m_busy = true;
      return true;
    }
    void unlock() {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
      }
      m_free.notify_one();
    }

   private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_busy = false;
  };

  // One response slot and one request lock per command type.
  std::array<CommunicationResponse, CommunicationTypeCount> m_robotCommandResponseSet;
  std::array<RequestLock, CommunicationTypeCount> m_robotCommandMutexSet;
  // Per type, under the slot's mutex: true from the send of a request until
  // its first answer is stored (or its wait ends). Answers that come while it
  // is false (duplicates, answers after the time-out) are dropped.
  std::array<bool, CommunicationTypeCount> m_awaitingResponse{};
  // Holder of the reading role only (the receive thread, or a requester
  // reading its own answer): types whose answers were stored during the current
  // read. Their requesters are woken once the whole read is handled, so a
  // duplicate that came in the same read is dropped before the requester can
  // send its next request (which would take the duplicate as its answer).
  std::bitset<CommunicationTypeCount> m_wakePending;
  void wakePendingRequesters();

  // Lifecycle signals. Each *Seq counts the events of its kind; a waiter
  // notes the count before it sends and waits for it to change, so an event
  // that comes between the response and the wait is not lost.
  std::condition_variable m_startupDoneConditon;
  std::mutex m_startupDoneMutex;
  uint64_t m_startupDoneSeq = 0;
  kavi_robot_namespace::ROBOT_SERVICE_STATE m_robotStartupDoneResult;
  std::condition_variable m_shutDownDoneConditon;
  std::mutex m_shutDownDoneMutex;
  uint64_t m_shutDownDoneSeq = 0;
  std::condition_variable m_robotHandShakeFinishConditon;
  std::mutex m_robotHandShakeFinishMutex;
  uint64_t m_robotHandShakeFinishSeq = 0;
  bool m_robotHandShakeSuccFlag = false;
  std::condition_variable m_robotMoveControlStopConditon;
  std::mutex m_robotMoveControlStopMutex;
  uint64_t m_robotMoveControlStopSeq = 0;
  std::condition_variable m_robotMoveControlPauseConditon;
  std::mutex m_robotMoveControlPauseMutex;
  uint64_t m_robotMoveControlPauseSeq = 0;
  std::condition_variable m_robotMoveControlContinueConditon;
  std::mutex m_robotMoveControlContinueMutex;
  uint64_t m_robotMoveControlContinueSeq = 0;
  std::mutex m_robotMoveControlMutex;

  // Callbacks: pointer and argument are read together under the mutex and
  // called after it is released.
  std::mutex m_callbackMutex;
  // One consistent (pointer, argument) pair of a callback slot.
  template <typename Callback>
  std::pair<Callback, void*> loadCallback(const Callback& callback, void* const& arg) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    return {callback, arg};
  }
  kavi_robot_namespace::RobotEventCallback m_robotEventCallback = nullptr;
  void* m_robotEventCallbackArg = nullptr;
  kavi_robot_namespace::RealTimeEndSpeedCallback m_robotEndSpeedCallback = nullptr;
  void* m_robotEndSpeedCallbackArg = nullptr;
  kavi_robot_namespace::RealTimeJointStatusCallback m_realTimeJointStatusCallback = nullptr;
  void* m_realTimeJointStatusCallbackArg = nullptr;
  kavi_robot_namespace::RealTimeRoadPointCallback m_realTimeRoadPointCallback = nullptr;
  void* m_realTimeRoadPointCallbackArg = nullptr;

  // Arrival at the track target, shared with the motion service.
  std::condition_variable m_robotMoveAtTrackTargetPosConditon;
  std::mutex m_robotMoveAtTrackTargetPosMutex;
  std::atomic<bool> m_robotMoveAbnormalStopFlag{false};
  std::atomic<bool> m_robotMoveAtTrackTargetSignalFlag{false};

  std::atomic<uint64_t> m_connectionLossCount{0};

  RobotLinkMonitor m_linkMonitor;
  // Which pushes are on (joint status, joint angles, end speed), as last
  // switched successfully: what a reconnection switches on again.
  std::array<std::atomic<bool>, 3> m_pushOn{};

  // Reconnection. m_reconnectMutex (never taken on the receive thread)
  // guards the credentials and makes "check the session, then connect" one
  // step against logout; the flags are also read without it.
  std::mutex m_reconnectMutex;
  std::string m_sessionHost;
  int m_sessionPort = 0;
  std::string m_sessionUser;
  std::string m_sessionPassword;
  std::atomic<bool> m_sessionWanted{false};  // logged in by the application, not logged out
  std::atomic<bool> m_reconnectEnabled{false};
  std::atomic<int> m_maxBackoffMs{kMinReconnectBackoffMs};
  std::atomic<bool> m_reconnecting{false};
  // The connection being opened (then: the open one) is a reconnection's.
  std::atomic<bool> m_reconnectConnecting{false};
  std::atomic<bool> m_connectionByReconnect{false};
  // The application knows the current connection as up (its login
  // succeeded, or the "link restored" event reached it).
  std::atomic<bool> m_linkAnnounced{false};
  // The reconnection thread's signal (a leaf lock): a loss to handle, an
  // announcement or a loss of an attempt's connection, a stop.
  std::mutex m_reconnectSignalMutex;
  std::condition_variable m_reconnectSignal;
  bool m_lossPending = false;
  int64_t m_lossAtNs = 0;
  bool m_reconnectStop = false;
  std::thread m_reconnectThread;
};

#endif
