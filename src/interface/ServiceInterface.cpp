// ServiceInterface: service ownership, callback slots and forwarding.
#include "ServiceInterface.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ErrorInfoService.h"
#include "RobotControlServices.h"
#include "RobotConveyorTrack.h"
#include "RobotIoService.h"
#include "RobotMoveService.h"
#include "LibraryStdout.h"
#include "RobotTraceLog.h"
#include "RobotUtilService.h"

using namespace kavi_robot_namespace;

namespace {

// Position and payload go to the controller as floats, the same values for
// automatic and manual operation; the inertia is not part of the record.
RobotTcpParam toTcpParam(const ToolDynamicsParam& tool) {
  // Each double is narrowed to float, so values come back slightly off: a positionX of 0.1 is
  // stored as 0.1f and reads back through robotServiceGetToolDynamicsParam as about 0.10000000149.
  // Because both records get the same copy, a tool set here applies equally in automatic and
  // manual operation.
  TcpParam p;
  p.positionX = static_cast<float>(tool.positionX);
  p.positionY = static_cast<float>(tool.positionY);
  p.positionZ = static_cast<float>(tool.positionZ);
  p.payload = static_cast<float>(tool.payload);
  RobotTcpParam tcp;
  tcp.paramAutorun = p;
  tcp.paramManual = p;
  return tcp;
}

}  // namespace

// The control service is built first because the move, IO and conveyor services are each
// constructed on it. This object owns all four and frees them only in its destructor. Every
// callback slot starts null, so a push that arrives before the application registers anything is
// dropped by its receiver.
ServiceInterface::ServiceInterface()
    : m_robotBaseService(new RobotControlServices()),
      m_robotIoService(nullptr),
      m_robotMoveService(nullptr),
      m_robotConveyorTrack(nullptr),
      m_realTimeJointStatusCallbackArg(nullptr),
      m_realTimeJointStatusCallback(nullptr),
      m_realTimeRoadPointCallbackArg(nullptr),
      m_realTimeRoadPointCallback(nullptr),
      m_robotEventCallbackArg(nullptr),
      m_robotEventCallback(nullptr),
      m_robotEndSpeedCallbackArg(nullptr),
      m_robotEndSpeedCallback(nullptr),
      m_callsInside(0) {
  // The motion service comes before the IO service: the first one in the
  // process sets up the global move profile.
  m_robotMoveService = new RobotMoveService(m_robotBaseService);
  m_robotIoService = new RobotIoService(m_robotBaseService);
  // The conveyor service is built last and on the same control service; the destructor deletes it
  // before the control service.
  m_robotConveyorTrack = new RobotConveyorTrack(m_robotBaseService);

  // Each receiver is a static function handed this object as its argument, which is how a push
  // from the control service finds the application's slot. Registration happens after every slot
  // is null, so the receivers never read an unset pointer.
  m_robotBaseService->robotServiceRegisterRealTimeJointStatusCallbackService(
      recvRealTimeJointStatusPushCallback, this);
  m_robotBaseService->robotServiceRegisterRealTimeRoadPointCallbackService(
      recvRealTimeWaypointPushCallback, this);
  m_robotBaseService->robotServiceRegisterRobotEventInfoCallbackService(recvRobotEventPushCallback,
                                                                        this);
  m_robotBaseService->robotServiceRegisterRealTimeEndSpeedCallbackService(
      recvRealTimeEndSpeedPushCallback, this);
}

ServiceInterface::~ServiceInterface() {
  // A call on another thread may be inside a wait (arrival, start-up, a
  // response): logout closes the connection and wakes each wait with its
  // connection-lost result. Repeated while calls remain, in case one of them
  // (a login) opened a connection again meanwhile.
  m_robotBaseService->logoutService();
  {
    // The wait checks the count every 50 ms. On each timeout the mutex is released before logging
    // out again, because a finishing call must take the same mutex in CallScope's destructor to
    // decrement the count; holding it across logoutService would keep that call from ever leaving.
    std::unique_lock<std::mutex> lock(m_callsMutex);
    while (!m_callsLeft.wait_for(lock, std::chrono::milliseconds(50),
                                 [this] { return m_callsInside == 0; })) {
      lock.unlock();
      m_robotBaseService->logoutService();
      lock.lock();
    }
  }
  // Only reached once no call is inside, so no forwarder can still be using these services. They
  // go before the control service they were built on, and each pointer is nulled after deletion.
  delete m_robotIoService;
  m_robotIoService = nullptr;
  delete m_robotMoveService;
  m_robotMoveService = nullptr;
  delete m_robotConveyorTrack;
  m_robotConveyorTrack = nullptr;
  // Closes the connection and joins the receive thread; the receivers touch
  // only the callback slots, which live until this object is gone.
  delete m_robotBaseService;
  m_robotBaseService = nullptr;
}

// Counts one call as inside this object for as long as the scope lives; the destructor waits for
// this count to return to 0 before freeing any service.
ServiceInterface::CallScope::CallScope(ServiceInterface& owner) : m_owner(owner) {
  std::lock_guard<std::mutex> lock(m_owner.m_callsMutex);
  ++m_owner.m_callsInside;
}

ServiceInterface::CallScope::~CallScope() {
  // Notified under the mutex: once the count is 0 the destructor may go on
  // and free the condition variable.
  std::lock_guard<std::mutex> lock(m_owner.m_callsMutex);
  if (--m_owner.m_callsInside == 0)
    m_owner.m_callsLeft.notify_all();
}

// Holds a CallScope for its whole life, so every forwarder that makes one is counted by the
// destructor's wait. The accessors dereference the service pointers without checking them; those
// are set in the constructor and cleared only after the count has drained, so they are valid while
// an access object exists.
ServiceInterface::ServiceAccess::ServiceAccess(ServiceInterface& owner)
    : m_scope(owner), m_owner(owner) {}

RobotControlServices& ServiceInterface::ServiceAccess::control() const {
  // Returns a reference to the owned control service; it is valid only while the ServiceAccess
  // that produced it is alive.
  return *m_owner.m_robotBaseService;
}

RobotIoService& ServiceInterface::ServiceAccess::io() const {
  return *m_owner.m_robotIoService;
}

RobotMoveService& ServiceInterface::ServiceAccess::move() const {
  return *m_owner.m_robotMoveService;
}

RobotConveyorTrack& ServiceInterface::ServiceAccess::conveyor() const {
  return *m_owner.m_robotConveyorTrack;
}

// ---- Record initialisers ----

void ServiceInterface::initPosDataType(kavi_robot_namespace::Pos& postion) {
  // All three coordinates become zero.
  postion = kavi_robot_namespace::Pos{0.0, 0.0, 0.0};
}

void ServiceInterface::initOriDataType(kavi_robot_namespace::Ori& ori) {
  // Sets the orientation to 1, 0, 0, 0, the default orientation every initialiser in this class
  // uses.
  ori = kavi_robot_namespace::Ori{1.0, 0.0, 0.0, 0.0};
}

void ServiceInterface::initMoveRelativeDataType(MoveRelative& moveRelative) {
  // The relative move starts disabled with a zero offset in each of its components and the default
  // orientation.
  moveRelative.ena = false;
  for (float& v : moveRelative.relativePosition)
    v = 0.0f;
  initOriDataType(moveRelative.relativeOri);
}

void ServiceInterface::initWayPointDataType(kavi_robot_namespace::wayPoint_S& wayPoint) {
  // Everything is zeroed first, including the joint angles, and the orientation is given its
  // default. Forward kinematics of six zero joints then fills the Cartesian fields, so the record
  // describes the arm pose at zero joints rather than holding all zeros.
  std::memset(&wayPoint, 0, sizeof(wayPoint));
  wayPoint.orientation = kavi_robot_namespace::Ori{1.0, 0.0, 0.0, 0.0};
  const double zero[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  RobotUtilService::robotFk(zero, 6, wayPoint);
}

void ServiceInterface::initToolInEndDescDataType(ToolInEndDesc& toolInEndDesc) {
  initPosDataType(toolInEndDesc.toolInEndPosition);
  initOriDataType(toolInEndDesc.toolInEndOrientation);
}

void ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(
    CoordCalibrateByJointAngleAndTool& coord) {
  // The whole record is zeroed, and then the tool part is reset again so that its orientation gets
  // the default 1, 0, 0, 0 instead of all zeros.
  std::memset(&coord, 0, sizeof(coord));
  initToolInEndDescDataType(coord.toolDesc);
}

void ServiceInterface::initToolInertiaDataType(ToolInertia& toolInertia) {
  // All six inertia components are set to zero.
  toolInertia.xx = toolInertia.xy = toolInertia.xz = 0.0;
  toolInertia.yy = toolInertia.yz = toolInertia.zz = 0.0;
}

void ServiceInterface::initToolDynamicsParamDataType(ToolDynamicsParam& toolDynamicsParam) {
  // Position, payload and inertia all become zero; robotServiceSetNoneToolDynamicsParam sends
  // exactly this record.
  toolDynamicsParam.positionX = toolDynamicsParam.positionY = toolDynamicsParam.positionZ = 0.0;
  toolDynamicsParam.payload = 0.0;
  initToolInertiaDataType(toolDynamicsParam.toolInertia);
}

// ---- Login and connection ----

int ServiceInterface::robotServiceLogin(const char* host,
                                        int port,
                                        const char* userName,
                                        const char* possword) {
  // The robot type and DH parameters that the full overload fills are kept in locals and
  // discarded.
  RobotType robotType;
  RobotDhPara robotDhPara;
  return robotServiceLogin(host, port, userName, possword, robotType, robotDhPara);
}

int ServiceInterface::robotServiceLogin(const char* host,
                                        int port,
                                        const char* userName,
                                        const char* possword,
                                        RobotType& robotType,
                                        RobotDhPara& robotDhPara) {
  // The call is counted before the argument check, so even a refused login keeps the destructor
  // waiting until it returns. A null host, user name or password is logged and refused with
  // ErrCode_ParamError without reaching the control service.
  const ServiceAccess services(*this);
  if (host == nullptr || userName == nullptr || possword == nullptr) {
    kavi_robot_logtrace::W_ERROR(
        "sdk log: Login refused: server address, user name or password is NULL.");
    return ErrCode_ParamError;
  }
  // The robot type and DH parameters are written through the references by the control service's
  // login.
  return services.control().loginService(host, port, userName, possword, robotType, robotDhPara);
}

void ServiceInterface::robotServiceGetConnectStatus(bool& connectStatus) {
  const ServiceAccess services(*this);
  // Reads the connection flag held by the control service; there is no result code.
  connectStatus = services.control().getCurrentConnectStatus();
}

int ServiceInterface::robotServiceLogout() {
  const ServiceAccess services(*this);
  // Logging out closes the connection; the destructor uses the same call to wake waits that are
  // still pending.
  return services.control().logoutService();
}

int ServiceInterface::robotServiceRobotHandShake(bool isBlock) {
  const ServiceAccess services(*this);
  return services.control().robotHandShakeService(isBlock);
}

// ---- Link ----

int ServiceInterface::robotServiceSetAutoReconnect(bool enable, int maxBackoffMs) {
  const ServiceAccess services(*this);
  // The enable flag and the upper bound on the reconnect back-off, in milliseconds, are passed
  // through unchanged.
  return services.control().setAutoReconnect(enable, maxBackoffMs);
}

int ServiceInterface::robotServiceGetLinkState(RobotLinkState& state) {
  const ServiceAccess services(*this);
  // Returns ErrnoSucc in every case; the state is a copy taken at the moment of the call.
  state = services.control().getLinkState();
  return ErrnoSucc;
}

int ServiceInterface::robotServiceGetLinkStats(RobotLinkStats& stats) {
  const ServiceAccess services(*this);
  // The statistics are filled by the control service; this call always reports ErrnoSucc.
  services.control().getLinkStats(stats);
  return ErrnoSucc;
}

int ServiceInterface::robotServiceStartWireRecording(const char* path) {
  const ServiceAccess services(*this);
  // The path is passed to the control service as given, with no null check here.
  return services.control().startWireRecording(path);
}

int ServiceInterface::robotServiceStopWireRecording() {
  const ServiceAccess services(*this);
  return services.control().stopWireRecording();
}

// ---- Real-time pushes and callbacks ----

int ServiceInterface::robotServiceSetRealTimeJointStatusPush(bool enable) {
  const ServiceAccess services(*this);
  // Switching a push on does not register a callback; with the slot still null, the receiver drops
  // every pushed record.
  return services.control().setRealTimeJointStatusPush(enable);
}

int ServiceInterface::robotServiceSetRealTimeRoadPointPush(bool enable) {
  const ServiceAccess services(*this);
  // The road-point push is switched through the control service's joint-angle push.
  return services.control().setRealTimeJointAnglePush(enable);
}

int ServiceInterface::robotServiceSetRealTimeEndSpeedPush(bool enable) {
  const ServiceAccess services(*this);
  return services.control().setRealTimeEndSpeedPush(enable);
}

int ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback(
    RealTimeJointStatusCallback ptr,
    void* arg) {
  const ServiceAccess services(*this);
  // A non-null callback turns its push on and a null one turns it off. The push switch's result is
  // not passed on, and the call always returns ErrnoSucc.
  services.control().setRealTimeJointStatusPush(ptr != nullptr);
  // This is the same mutex the receiver holds while it calls the callback, so the assignment waits
  // for a running callback to finish; after this returns, the old callback is not entered again.
  // For the same reason this must not be called from inside the callback, since std::mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(m_realTimeJointStatusCallbackChangeMutex);
  m_realTimeJointStatusCallback = ptr;
  m_realTimeJointStatusCallbackArg = arg;
  return ErrnoSucc;
}

int ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback ptr,
                                                                    void* arg) {
  const ServiceAccess services(*this);
  // Like the joint-status registration, this switches the joint-angle push to match whether a
  // callback is given, then swaps the slot under its own mutex.
  services.control().setRealTimeJointAnglePush(ptr != nullptr);
  std::lock_guard<std::mutex> lock(m_realTimeRoadPointCallbackChangeMutex);
  m_realTimeRoadPointCallback = ptr;
  m_realTimeRoadPointCallbackArg = arg;
  return ErrnoSucc;
}

int ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback ptr,
                                                                   void* arg) {
  const ServiceAccess services(*this);
  // The end-speed push follows the callback: it is on when ptr is non-null and off when it is
  // null.
  services.control().setRealTimeEndSpeedPush(ptr != nullptr);
  std::lock_guard<std::mutex> lock(m_robotEndSpeedCallbackChangeMutex);
  m_robotEndSpeedCallback = ptr;
  m_robotEndSpeedCallbackArg = arg;
  return ErrnoSucc;
}

int ServiceInterface::robotServiceRegisterRobotEventInfoCallback(RobotEventCallback ptr,
                                                                 void* arg) {
  // Only a CallScope is used here, because no service is touched; event pushes are not switched on
  // or off by this call.
  const CallScope call(*this);
  std::lock_guard<std::mutex> lock(m_robotEventCallbackChangeMutex);
  m_robotEventCallback = ptr;
  m_robotEventCallbackArg = arg;
  return ErrnoSucc;
}

void ServiceInterface::recvRealTimeJointStatusPushCallback(const JointStatus* jointStatus,
                                                           int size,
                                                           void* arg) {
  // Runs on the thread the control service delivers pushes on. A null argument is ignored. The
  // slot and its argument are read and the callback is called under one lock, so the pair cannot
  // change halfway through the call.
  auto* self = static_cast<ServiceInterface*>(arg);
  if (self == nullptr)
    return;
  std::lock_guard<std::mutex> lock(self->m_realTimeJointStatusCallbackChangeMutex);
  if (self->m_realTimeJointStatusCallback != nullptr) {
    // The joint-status pointer and its size are handed on exactly as they arrived.
    self->m_realTimeJointStatusCallback(jointStatus, size, self->m_realTimeJointStatusCallbackArg);
  }
}

void ServiceInterface::recvRealTimeWaypointPushCallback(
    const kavi_robot_namespace::wayPoint_S* waypoint,
    void* arg) {
  // Same pattern as the joint-status receiver: ignore a null owner, then read and call the slot
  // under its mutex.
  auto* self = static_cast<ServiceInterface*>(arg);
  if (self == nullptr)
    return;
  std::lock_guard<std::mutex> lock(self->m_realTimeRoadPointCallbackChangeMutex);
  if (self->m_realTimeRoadPointCallback != nullptr) {
    self->m_realTimeRoadPointCallback(waypoint, self->m_realTimeRoadPointCallbackArg);
  }
}

void ServiceInterface::recvRealTimeEndSpeedPushCallback(double speed, void* arg) {
  // The speed is passed by value, so nothing needs to be copied before the call.
  auto* self = static_cast<ServiceInterface*>(arg);
  if (self == nullptr)
    return;
  std::lock_guard<std::mutex> lock(self->m_robotEndSpeedCallbackChangeMutex);
  if (self->m_robotEndSpeedCallback != nullptr) {
    self->m_robotEndSpeedCallback(speed, self->m_robotEndSpeedCallbackArg);
  }
}

void ServiceInterface::recvRobotEventPushCallback(const RobotEventInfo* info, void* arg) {
  auto* self = static_cast<ServiceInterface*>(arg);
  // A push with no record is dropped, so the application's callback never sees a null info
  // pointer.
  if (self == nullptr || info == nullptr)
    return;
  // The application gets its own copy; the control service's record stays
  // private to it.
  const RobotEventInfo copy = *info;
  // The copy is taken before the lock is acquired, so the lock covers only the slot read and the
  // call.
  std::lock_guard<std::mutex> lock(self->m_robotEventCallbackChangeMutex);
  if (self->m_robotEventCallback != nullptr) {
    self->m_robotEventCallback(&copy, self->m_robotEventCallbackArg);
  }
}

// ---- Control-service forwarders ----

int ServiceInterface::rootServiceRobotControl(RobotControlCommand cmd) {
  const ServiceAccess services(*this);
  // The control forwarders that follow each hold a ServiceAccess for the whole call and return the
  // control service's code unchanged.
  return services.control().robotControlService(cmd);
}

int ServiceInterface::robotServicePowerControl(bool value) {
  const ServiceAccess services(*this);
  // The boolean is passed through as the arm power switch.
  return services.control().armPowerControlService(value);
}

int ServiceInterface::robotServiceReleaseBrake() {
  const ServiceAccess services(*this);
  return services.control().rootReleaseBrake();
}

int ServiceInterface::robotServiceRobotShutdown(bool IsBolck) {
  const ServiceAccess services(*this);
  // IsBolck is passed through to the control service, which decides whether the call waits for the
  // shutdown.
  return services.control().robotShutdownService(IsBolck);
}

int ServiceInterface::getDynIdentifyResultsService(std::vector<int>& paramVector) {
  const ServiceAccess services(*this);
  // The vector is filled by the control service; this layer neither clears nor sizes it.
  return services.control().getDynIdentifyResultsService(paramVector);
}

int ServiceInterface::robotServiceGetRobotWorkMode(RobotWorkMode& mode) {
  const ServiceAccess services(*this);
  return services.control().getRobotWorkModeService(mode);
}

int ServiceInterface::robotServiceSetRobotWorkMode(RobotWorkMode mode) {
  const ServiceAccess services(*this);
  return services.control().setRobotWorkModeService(mode);
}

int ServiceInterface::robotServiceGetRobotGravityComponent(
    RobotGravityComponent& gravityComponent) {
  const ServiceAccess services(*this);
  return services.control().getRobotGravityComponent(gravityComponent);
}

int ServiceInterface::robotServiceSetRobotCollisionClass(int grade) {
  const ServiceAccess services(*this);
  // The grade is passed through unchanged; any range check happens in the control service.
  return services.control().setRobotCollisionClassService(grade);
}

int ServiceInterface::robotServiceGetRobotDevInfoService(RobotDevInfo& devInfo) {
  const ServiceAccess services(*this);
  return services.control().getRobotDevInfoService(devInfo);
}

int ServiceInterface::robotServiceCollisionRecover() {
  const ServiceAccess services(*this);
  return services.control().collisionRecover();
}

int ServiceInterface::robotServiceGetRobotCurrentState(RobotState& state) {
  const ServiceAccess services(*this);
  return services.control().getRobotCurrentStateService(state);
}

int ServiceInterface::robotServiceGetIsRealRobotExist(bool& value) {
  const ServiceAccess services(*this);
  return services.control().getIsRealRobotExist(value);
}

int ServiceInterface::robotServiceGetJoint6Rotate360EnableFlag(bool& value) {
  const ServiceAccess services(*this);
  return services.control().getJoint6Rotate360EnableFlag(value);
}

int ServiceInterface::robotServiceGetRobotJointStatus(JointStatus* jointStatus, int size) {
  // The array and its size go through unchanged; the caller must supply at least size entries.
  const ServiceAccess services(*this);
  return services.control().getRobotJointStatus(jointStatus, size);
}

int ServiceInterface::robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& robotDiagnosisInfo) {
  const ServiceAccess services(*this);
  return services.control().getRobotDiagnosisInfo(robotDiagnosisInfo);
}

int ServiceInterface::robotServiceGetJointAngleInfo(JointParam& jointParam) {
  const ServiceAccess services(*this);
  return services.control().getCurrentJointAngle(jointParam);
}

int ServiceInterface::robotServiceSetRobotAtOriginPose() {
  const ServiceAccess services(*this);
  return services.control().setRobotAtOriginPoseService();
}

int ServiceInterface::robotServiceSetRobotOrpePause(uint8 data) {
  const ServiceAccess services(*this);
  return services.control().setRobotOrpePause(data);
}

int ServiceInterface::robotServiceSetRobotOrpeStop(uint8 data) {
  const ServiceAccess services(*this);
  return services.control().setRobotOrpeStop(data);
}

int ServiceInterface::robotServiceSetRobotOrpeError(uint8* data, int len) {
  const ServiceAccess services(*this);
  // The buffer and its length go through unchanged, with no null check here.
  return services.control().setRobotOrpeError(data, len);
}

int ServiceInterface::robotServiceClearSystemEmergencyStop(uint8 data) {
  const ServiceAccess services(*this);
  return services.control().clearSystemEmergencyStop(data);
}

int ServiceInterface::robotServiceClearReducedModeError(uint8 data) {
  const ServiceAccess services(*this);
  return services.control().clearReducedModeError(data);
}

int ServiceInterface::robotServiceRobotSafetyguardResetSucc(uint8 data) {
  const ServiceAccess services(*this);
  return services.control().robotSafetyguardResetSucc(data);
}

int ServiceInterface::robotServiceGetRobotSafetyConfig(RobotSafetyConfig& safetyConfig) {
  const ServiceAccess services(*this);
  return services.control().getRobotSafetyConfig(safetyConfig);
}

int ServiceInterface::robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus& safetyStatus) {
  const ServiceAccess services(*this);
  return services.control().getOrpeSafetyStatus(safetyStatus);
}

int ServiceInterface::robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd cmd,
                                                           const void* data,
                                                           uint16 length) {
  const ServiceAccess services(*this);
  // The firmware data pointer and its 16-bit length are passed through unchanged.
  return services.control().updateRobotBoardFirmwareService(cmd, data, length);
}

int ServiceInterface::robotServiceGetBoardFirmwareUpdateResultService(bool& value) {
  const ServiceAccess services(*this);
  return services.control().getBoardFirmwareUpdateResultService(value);
}

int ServiceInterface::robotServiceGetRobotEthernetDeviceName(std::string& ethernetDeviceName) {
  const ServiceAccess services(*this);
  return services.control().getRobotEthernetDeviceNameService(ethernetDeviceName);
}

int ServiceInterface::robotServiceSetRobotJointOffset(RobotJointOffset& jointOffset) {
  const ServiceAccess services(*this);
  // Taken by non-const reference and passed through as given.
  return services.control().setRobotJointOffsetService(jointOffset);
}

int ServiceInterface::robotServiceGetCurrentWaypointInfo(
    kavi_robot_namespace::wayPoint_S& wayPoint) {
  const ServiceAccess services(*this);
  JointParam joints;
  // The joint record is zeroed so that any field the read leaves untouched is 0 rather than stack
  // garbage.
  std::memset(&joints, 0, sizeof(joints));
  int ret = services.control().getCurrentJointAngle(joints);
  if (ret != ErrnoSucc)
    return ret;
  // Forward kinematics of the six read joints fills wayPoint. Once the read has succeeded, the
  // call returns ErrnoSucc whatever robotFk returns.
  RobotUtilService::robotFk(joints.jointPos, 6, wayPoint);
  return ErrnoSucc;
}

std::string ServiceInterface::getErrDescByCode(RobotErrorCode code) {
  // This is a static lookup that touches no service, so it takes no ServiceAccess.
  return ErrorInfoService::getErrDescByCode(code);
}

int ServiceInterface::robotServiceSetRobotMaxACC(int /*maxAcc*/) {
  // The argument is ignored; the call returns ErrnoSucc without reaching the controller.
  return ErrnoSucc;
}

int ServiceInterface::robotServiceGetMacCommunicationStatus(bool& value) {
  // Always reports true with ErrnoSucc; the controller is not asked.
  value = true;
  return ErrnoSucc;
}

// ---- Tool dynamics and start-up ----

int ServiceInterface::robotServiceSetToolDynamicsParam(const ToolDynamicsParam& toolDynamicsParam) {
  const ServiceAccess services(*this);
  // The record is converted by toTcpParam, so only position and payload are sent, as floats; the
  // inertia goes nowhere.
  return services.control().setTcpParamService(toTcpParam(toolDynamicsParam));
}

int ServiceInterface::robotServiceSetNoneToolDynamicsParam() {
  // Sends an all-zero tool: zero position, zero payload and zero inertia.
  ToolDynamicsParam none;
  initToolDynamicsParamDataType(none);
  return robotServiceSetToolDynamicsParam(none);
}

int ServiceInterface::robotServiceGetToolDynamicsParam(ToolDynamicsParam& toolDynamicsParam) {
  const ServiceAccess services(*this);
  RobotTcpParam tcp;
  // The record is zeroed before the read so that untouched fields stay 0.
  std::memset(&tcp, 0, sizeof(tcp));
  int ret = services.control().getTcpParamService(tcp);
  if (ret != ErrnoSucc)
    return ret;
  // Only the automatic-operation values are read back and the manual ones are ignored. The inertia
  // is zero after initialisation because the controller record has none, and the floats are
  // widened to double.
  initToolDynamicsParamDataType(toolDynamicsParam);
  toolDynamicsParam.positionX = tcp.paramAutorun.positionX;
  toolDynamicsParam.positionY = tcp.paramAutorun.positionY;
  toolDynamicsParam.positionZ = tcp.paramAutorun.positionZ;
  toolDynamicsParam.payload = tcp.paramAutorun.payload;
  return ErrnoSucc;
}

int ServiceInterface::rootServiceRobotStartup(const ToolDynamicsParam& toolDynamicsParam,
                                              uint8 collisionClass,
                                              bool readPose,
                                              bool staticCollisionDetect,
                                              int boardBaxAcc,
                                              ROBOT_SERVICE_STATE& result,
                                              bool IsBolck) {
  const ServiceAccess services(*this);
  // The tool goes through toTcpParam the same way as in robotServiceSetToolDynamicsParam; every
  // other argument, including the result reference, is passed through unchanged.
  return services.control().robotStartupService(toTcpParam(toolDynamicsParam), collisionClass,
                                                readPose, staticCollisionDetect, boardBaxAcc,
                                                result, IsBolck);
}

// ---- Board IO and tool IO ----

int ServiceInterface::robotServiceGetBoardIOConfig(const std::vector<RobotIoType>& ioType,
                                                   std::vector<RobotIoDesc>& configVector) {
  const ServiceAccess services(*this);
  // The IO forwarders each hold a ServiceAccess and return the IO service's code unchanged.
  return services.io().getBoardIOConfig(ioType, configVector);
}

int ServiceInterface::robotServiceGetBoardIOStatus(std::vector<RobotIoType> ioType,
                                                   std::vector<RobotIoDesc>& statusVector) {
  const ServiceAccess services(*this);
  // The vector is taken by value and moved on, so the caller's vector is left untouched.
  return services.io().getBoardIOStatus(std::move(ioType), statusVector);
}

int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType type,
                                                   std::string name,
                                                   double& value) {
  const ServiceAccess services(*this);
  return services.io().getBoardIOStatus(type, std::move(name), value);
}

int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType type, int addr, double& value) {
  const ServiceAccess services(*this);
  return services.io().getBoardIOStatus(type, addr, value);
}

int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType type,
                                                   std::string name,
                                                   double value) {
  const ServiceAccess services(*this);
  // Prints the request to the library's output and then flushes standard output before the IO
  // service is called.
  LibraryStdout::print("robotServiceSetBoardIOStatus type : %d name : %s value : %g",
                       static_cast<int>(type), name.c_str(), value);
  std::fflush(stdout);
  // The name has already been used for printing, so it is moved only after the print.
  return services.io().setBoardIOStatus(type, std::move(name), value);
}

int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType type, int addr, double value) {
  const ServiceAccess services(*this);
  return services.io().setBoardIOStatus(type, addr, value);
}

int ServiceInterface::robotServiceSetToolPowerVoltageType(ToolPowerType type) {
  const ServiceAccess services(*this);
  return services.io().setToolPowerVoltageType(type);
}

int ServiceInterface::robotServiceGetToolPowerVoltageType(ToolPowerType& type) {
  const ServiceAccess services(*this);
  return services.io().getToolPowerVoltageType(type);
}

int ServiceInterface::robotServiceGetToolPowerVoltageStatus(double& value) {
  const ServiceAccess services(*this);
  return services.io().getToolPowerVoltageStatus(value);
}

int ServiceInterface::robotServiceSetToolPowerTypeAndDigitalIOType(ToolPowerType type,
                                                                   ToolIOType io0,
                                                                   ToolIOType io1,
                                                                   ToolIOType io2,
                                                                   ToolIOType io3) {
  const ServiceAccess services(*this);
  // The power type and the four tool digital IO types are set by a single call to the IO service.
  return services.io().setToolPowerTypeAndDigitalIOType(type, io0, io1, io2, io3);
}

int ServiceInterface::robotServiceSetToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType type) {
  const ServiceAccess services(*this);
  return services.io().setToolDigitalIOType(addr, type);
}

int ServiceInterface::robotServiceSetToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS value) {
  const ServiceAccess services(*this);
  return services.io().setToolDOStatus(addr, value);
}

int ServiceInterface::robotServiceSetToolDOStatus(std::string name, IO_STATUS value) {
  const ServiceAccess services(*this);
  return services.io().setToolDOStatus(std::move(name), value);
}

int ServiceInterface::robotServiceGetAllToolDigitalIOStatus(
    std::vector<RobotIoDesc>& statusVector) {
  const ServiceAccess services(*this);
  return services.io().getAllToolDigitalIOStatus(statusVector);
}

int ServiceInterface::robotServiceGetAllToolAIStatus(std::vector<RobotIoDesc>& statusVector) {
  const ServiceAccess services(*this);
  return services.io().getAllToolAIStatus(statusVector);
}

int ServiceInterface::robotServiceGetToolIoStatus(std::string name, double& value) {
  const ServiceAccess services(*this);
  return services.io().getToolIoStatusByName(std::move(name), value);
}

// ---- Global move profile ----

int ServiceInterface::robotServiceInitGlobalMoveProfile() {
  // The global move profile calls use static functions of RobotMoveService. They take no
  // ServiceAccess, so the destructor's wait does not count them, and their state is not tied to
  // this object's connection.
  return RobotMoveService::initMoveProfile();
}

int ServiceInterface::robotServiceSetGlobalMoveJointMaxAcc(const JointVelcAccParam& moveMaxAcc) {
  // Each setter and getter in this group returns or fills exactly what the static move-profile
  // function gives.
  return RobotMoveService::setMoveJointMaxAcc(moveMaxAcc);
}

int ServiceInterface::robotServiceSetGlobalMoveJointMaxVelc(const JointVelcAccParam& moveMaxVelc) {
  return RobotMoveService::setMoveJointMaxVelc(moveMaxVelc);
}

void ServiceInterface::robotServiceGetGlobalMoveJointMaxAcc(JointVelcAccParam& moveMaxAcc) {
  RobotMoveService::getMoveJointMaxAcc(moveMaxAcc);
}

void ServiceInterface::robotServiceGetGlobalMoveJointMaxVelc(JointVelcAccParam& moveMaxVelc) {
  RobotMoveService::getMoveJointMaxVelc(moveMaxVelc);
}

int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineAcc(double moveMaxAcc) {
  return RobotMoveService::setMoveEndMaxLineAcc(moveMaxAcc);
}

int ServiceInterface::robotServiceSetGlobalMoveEndMaxLineVelc(double moveMaxVelc) {
  return RobotMoveService::setMoveEndMaxLineVelc(moveMaxVelc);
}

void ServiceInterface::robotServiceGetGlobalMoveEndMaxLineAcc(double& moveMaxAcc) {
  RobotMoveService::getMoveEndMaxLineAcc(moveMaxAcc);
}

void ServiceInterface::robotServiceGetGlobalMoveEndMaxLineVelc(double& moveMaxVelc) {
  RobotMoveService::getMoveEndMaxLineVelc(moveMaxVelc);
}

int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleAcc(double moveMaxAcc) {
  return RobotMoveService::setMoveEndMaxAngleAcc(moveMaxAcc);
}

int ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleVelc(double moveMaxVelc) {
  return RobotMoveService::setMoveEndMaxAngleVelc(moveMaxVelc);
}

void ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleAcc(double& moveMaxAcc) {
  RobotMoveService::getMoveEndMaxAngleAcc(moveMaxAcc);
}

void ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleVelc(double& moveMaxVelc) {
  RobotMoveService::getMoveEndMaxAngleVelc(moveMaxVelc);
}

void ServiceInterface::robotServiceClearGlobalWayPointVector() {
  // Empties the waypoint list shared by the static move profile.
  RobotMoveService::clearWayPointVector();
}

int ServiceInterface::robotServiceAddGlobalWayPoint(
    const kavi_robot_namespace::wayPoint_S& wayPoint) {
  return RobotMoveService::addWayPoint(wayPoint);
}

int ServiceInterface::robotServiceAddGlobalWayPoint(const double* jointAngle) {
  // The joint array must hold at least six values, because six are read. A null array is refused
  // with ErrCode_ParamError.
  if (jointAngle == nullptr)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S wayPoint;
  initWayPointDataType(wayPoint);
  // A forward-kinematics failure is returned as is, and nothing is added to the list in that case.
  int ret = robotServiceRobotFk(jointAngle, 6, wayPoint);
  if (ret != ErrnoSucc)
    return ret;
  return RobotMoveService::addWayPoint(wayPoint);
}

void ServiceInterface::robotServiceGetGlobalWayPointVector(
    std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector) {
  // The shared list is copied into the caller's vector by the static move service.
  RobotMoveService::getWayPointVector(wayPointVector);
}

float ServiceInterface::robotServiceGetGlobalBlendRadius() {
  return RobotMoveService::getBlendRadius();
}

int ServiceInterface::robotServiceSetGlobalBlendRadius(float value) {
  // The blend radius is passed through as a float.
  return RobotMoveService::setBlendRadius(value);
}

double ServiceInterface::robotServiceGetTrackPlaybackCycle() {
  return RobotMoveService::getTrackPlaybackCycle();
}

int ServiceInterface::robotServiceSetTrackPlaybackCycle(double second) {
  // The cycle is stored as given, and the call always reports ErrnoSucc.
  RobotMoveService::setTrackPlaybackCycle(second);
  return ErrnoSucc;
}

int ServiceInterface::robotServiceGetGlobalCircularLoopTimes() {
  return RobotMoveService::getCircularLoopTimes();
}

void ServiceInterface::robotServiceSetGlobalCircularLoopTimes(int times) {
  RobotMoveService::setCircularLoopTimes(times);
}

int ServiceInterface::robotServiceSetMoveRelativeParam(const MoveRelative& relativeMoveOnBase) {
  // Relative offset measured on the base frame; the overload below measures it on a user
  // coordinate system.
  return RobotMoveService::setMoveProfileRelativeParam(relativeMoveOnBase);
}

int ServiceInterface::robotServiceSetMoveRelativeParam(
    const MoveRelative& relativeMoveOnUserCoord,
    const CoordCalibrateByJointAngleAndTool& userCoord) {
  return RobotMoveService::setMoveProfileRelativeParam(relativeMoveOnUserCoord, userCoord);
}

int ServiceInterface::robotServiceSetNoArrivalAhead() {
  // These four calls choose how far ahead of arrival a move counts as arrived; the value is passed
  // through unchanged.
  return RobotMoveService::setNoArrivalAhead();
}

int ServiceInterface::robotServiceSetArrivalAheadDistanceMode(double distance) {
  return RobotMoveService::setArrivalAheadDistanceMode(distance);
}

int ServiceInterface::robotServiceSetArrivalAheadTimeMode(double second) {
  return RobotMoveService::setArrivalAheadTimeMode(second);
}

int ServiceInterface::robotServiceSetArrivalAheadBlendDistanceMode(double distance) {
  return RobotMoveService::setArrivalAheadBlendDistanceMode(distance);
}

int ServiceInterface::robotServiceSetTeachCoordinateSystem(
    const CoordCalibrateByJointAngleAndTool& coordSystem) {
  return RobotMoveService::setTeachCoordinateSystem(coordSystem);
}

int ServiceInterface::robotServiceSetToolKinematicsParam(
    const ToolKinematicsParam& toolKinematicsParam) {
  return RobotMoveService::setMoveProfileToolParam(toolKinematicsParam);
}

int ServiceInterface::robotServiceSetNoneToolKinematicsParam() {
  // Clears the tool kinematics in the static move profile.
  return RobotMoveService::setMoveProfileToolParamIsNone();
}

int ServiceInterface::robotServiceGetToolKinematicsParam(ToolKinematicsParam& toolKinematicsParam) {
  return RobotMoveService::getMoveProfileToolParam(toolKinematicsParam);
}

// ---- Motion ----

int ServiceInterface::robotServiceJointMove(kavi_robot_namespace::wayPoint_S& wayPoint,
                                            bool IsBolck) {
  const ServiceAccess services(*this);
  // The motion forwarders each hold a ServiceAccess. The destructor's logout wakes a blocking
  // move, and the count keeps the services alive until it returns.
  return services.move().robotJointMove(wayPoint, IsBolck);
}

int ServiceInterface::robotServiceJointMove(double* jointAngle, bool IsBolck) {
  // Forward kinematics runs before any service is taken; the waypoint overload takes its own
  // ServiceAccess. A null array is refused and an FK failure is returned before any move is
  // requested.
  if (jointAngle == nullptr)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S wayPoint;
  initWayPointDataType(wayPoint);
  int ret = robotServiceRobotFk(jointAngle, 6, wayPoint);
  if (ret != ErrnoSucc)
    return ret;
  return robotServiceJointMove(wayPoint, IsBolck);
}

int ServiceInterface::robotServiceFollowModeJointMove(double* jointAngle) {
  // Unlike the joint-move overload, this one takes its ServiceAccess before the null check, so
  // even a refused call is counted.
  const ServiceAccess services(*this);
  if (jointAngle == nullptr)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S wayPoint;
  initWayPointDataType(wayPoint);
  int ret = robotServiceRobotFk(jointAngle, 6, wayPoint);
  if (ret != ErrnoSucc)
    return ret;
  return services.move().robotFollowModeJointMove(wayPoint);
}

int ServiceInterface::robotServiceLineMove(kavi_robot_namespace::wayPoint_S& wayPoint,
                                           bool IsBolck) {
  const ServiceAccess services(*this);
  // The joints are what the arm reaches: the pose sent must be theirs.
  const double joints[6] = {wayPoint.jointpos[0], wayPoint.jointpos[1], wayPoint.jointpos[2],
                            wayPoint.jointpos[3], wayPoint.jointpos[4], wayPoint.jointpos[5]};
  RobotUtilService::robotFk(joints, 6, wayPoint);
  return services.move().robotLineMove(wayPoint, IsBolck);
}

// The pose built here is computed again from the joints by the waypoint overload, so the
// forward-kinematics result here is not looked at.
int ServiceInterface::robotServiceLineMove(double* jointAngle, bool IsBolck) {
  if (jointAngle == nullptr)
    return ErrCode_ParamError;
  kavi_robot_namespace::wayPoint_S wayPoint;
  initWayPointDataType(wayPoint);
  robotServiceRobotFk(jointAngle, 6, wayPoint);
  return robotServiceLineMove(wayPoint, IsBolck);
}

int ServiceInterface::robotServiceRotateMove(const CoordCalibrateByJointAngleAndTool& userCoord,
                                             const double* rotateAxisOnUserCoord,
                                             double rotateAngle,
                                             bool IsBolck) {
  const ServiceAccess services(*this);
  // The rotation axis pointer is passed through without a null check.
  return services.move().robotLineRotateMove(userCoord, rotateAxisOnUserCoord, rotateAngle,
                                             IsBolck);
}

int ServiceInterface::robotServiceTrackMove(move_track subMoveMode, bool IsBolck) {
  const ServiceAccess services(*this);
  return services.move().robotTrackMove(subMoveMode, IsBolck);
}

int ServiceInterface::robotServiceTeachStart(teach_mode mode, bool direction) {
  const ServiceAccess services(*this);
  return services.move().robotTeachStart(mode, direction);
}

int ServiceInterface::robotServiceTeachStop() {
  const ServiceAccess services(*this);
  return services.move().robotTeachStop();
}

int ServiceInterface::rootServiceRobotMoveControl(RobotMoveControlCommand cmd) {
  const ServiceAccess services(*this);
  // Prints the command as an integer and then flushes standard output before the move service is
  // called.
  LibraryStdout::print("rootServiceRobotMoveControl called.cmd:%d\n", static_cast<int>(cmd));
  std::fflush(stdout);
  return services.move().robotMoveControl(cmd);
}

int ServiceInterface::robotMoveFastStop() {
  const ServiceAccess services(*this);
  return services.move().robotMoveFastStop();
}

// ---- Offline track, CAN-bus streaming, excitation trajectories ----

namespace {
// Largest batch one append call may carry; the move service is not asked for more.
constexpr size_t kMaxOfflineTrackBatch = 5000;
}  // namespace

int ServiceInterface::robotServiceOfflineTrackWaypointAppend(
    const std::vector<wayPoint_S>& wayPointVector) {
  const ServiceAccess services(*this);
  // For example, 5001 waypoints are refused with ErrCode_ParamError and nothing is appended, while
  // exactly 5000 go through. An empty vector also goes through.
  if (wayPointVector.size() > kMaxOfflineTrackBatch)
    return ErrCode_ParamError;
  return services.move().offlineTrackWaypointAppend(wayPointVector);
}

int ServiceInterface::robotServiceOfflineTrackWaypointClear() {
  const ServiceAccess services(*this);
  return services.move().offlineTrackWaypointClear();
}

int ServiceInterface::robotServiceOfflineTrackMoveStartup(bool IsBolck) {
  const ServiceAccess services(*this);
  return services.move().offlineTrackMoveStartupService(IsBolck);
}

int ServiceInterface::robotServiceOfflineTrackMoveStop() {
  const ServiceAccess services(*this);
  return services.move().offlineTrackMoveStop();
}

int ServiceInterface::robotServiceEnterTcp2CanbusMode() {
  // Entering and leaving the CAN-bus streaming mode are both plain forwards to the move service.
  const ServiceAccess services(*this);
  return services.move().enterTcp2CanbusMode();
}

int ServiceInterface::robotServiceLeaveTcp2CanbusMode() {
  const ServiceAccess services(*this);
  return services.move().leaveTcp2CanbusMode();
}

int ServiceInterface::robotServiceSetRobotPosData2Canbus(
    const std::vector<wayPoint_S>& wayPointVector) {
  const ServiceAccess services(*this);
  // The waypoints are passed on with no batch limit, unlike the offline-track append.
  return services.move().setRobotPosData2Canbus(wayPointVector);
}

int ServiceInterface::startupOfflineExcitTrajService(const char* trackFile,
                                                     Robot_Dyn_identify_traj type,
                                                     int subtype,
                                                     bool isBolck) {
  const ServiceAccess services(*this);
  // The file name is passed through without a null check.
  return services.move().startupOfflineExcitTraj(trackFile, type, subtype, isBolck);
}

// ---- Conveyor tracking ----

int ServiceInterface::robotServiceSetConveyorEncoderReset() {
  const ServiceAccess services(*this);
  // The conveyor forwarders each hold a ServiceAccess and return the conveyor service's code
  // unchanged.
  return services.conveyor().setConveyorEncoderReset();
}

int ServiceInterface::robotServiceSetConveyorStartup() {
  const ServiceAccess services(*this);
  return services.conveyor().setConveyorStartup();
}

int ServiceInterface::robotServiceSetConveyorStop() {
  const ServiceAccess services(*this);
  return services.conveyor().setConveyorStop();
}

int ServiceInterface::robotServiceSetConveyorDir(int dir) {
  const ServiceAccess services(*this);
  return services.conveyor().setConveyorDir(dir);
}

int ServiceInterface::robotServiceSetRobotCameraCalib(const RobotCameraCalib& robotCameraCalib) {
  const ServiceAccess services(*this);
  return services.conveyor().setRobotCameraCalib(robotCameraCalib);
}

int ServiceInterface::robotServiceSetConveyorVelc(double conveyorVelc) {
  const ServiceAccess services(*this);
  return services.conveyor().setConveyorVelc(conveyorVelc);
}

int ServiceInterface::robotServiceSetEncoderValPerMeter(const uint32_t& encoderValPerMeter) {
  const ServiceAccess services(*this);
  // The encoder count is taken by const reference and passed through.
  return services.conveyor().setEncoderValPerMeter(encoderValPerMeter);
}

int ServiceInterface::robotServiceSetStartWindowUpstream(double startWindowUpstream) {
  const ServiceAccess services(*this);
  return services.conveyor().setStartWindowUpstream(startWindowUpstream);
}

int ServiceInterface::robotServiceSetStartWindowDownstream(double startWindowDownstream) {
  const ServiceAccess services(*this);
  return services.conveyor().setStartWindowDownstream(startWindowDownstream);
}

int ServiceInterface::robotServiceSetConveyorTrackDownstream(double trackDownstream) {
  const ServiceAccess services(*this);
  return services.conveyor().setConveyorTrackDownstream(trackDownstream);
}

int ServiceInterface::robotServiceAppendObject2ConveyorTrackQueue(const Pos& objectPos,
                                                                  const Ori& objectOri,
                                                                  uint32_t timestamp) {
  const ServiceAccess services(*this);
  // The object's pose and its timestamp go to the tracking queue as given.
  return services.conveyor().appendObject2ConveyorTrackQueue(objectPos, objectOri, timestamp);
}

int ServiceInterface::robotServiceEnableConveyorTrack() {
  const ServiceAccess services(*this);
  return services.conveyor().enableConveyorTrack();
}

int ServiceInterface::robotServiceGetConveyorEncoderVal(int& value) {
  const ServiceAccess services(*this);
  return services.conveyor().getConveyorEncoderVal(value);
}

int ServiceInterface::robotServiceSetRobotConveyorTrackMaxVelc(double robotConveyorTrackMaxVelc) {
  const ServiceAccess services(*this);
  return services.conveyor().setRobotConveyorTrackMaxVelc(robotConveyorTrackMaxVelc);
}

int ServiceInterface::robotServiceSetRobotConveyorTrackMaxAcc(double robotConveyorTrackMaxAcc) {
  const ServiceAccess services(*this);
  return services.conveyor().setRobotConveyorTrackMaxAcc(robotConveyorTrackMaxAcc);
}

int ServiceInterface::robotServiceSetRobotConveyorSystemDelay(double robotConveyorSystemDelay) {
  const ServiceAccess services(*this);
  return services.conveyor().setRobotConveyorSystemDelay(robotConveyorSystemDelay);
}

int ServiceInterface::robotServiceSetRobotTool(const ToolInEndDesc& robotTool) {
  const ServiceAccess services(*this);
  return services.conveyor().setRobotTool(robotTool);
}

// ---- Kinematics and coordinates ----

int ServiceInterface::robotServiceRobotFk(const double* jointAngle,
                                          int size,
                                          kavi_robot_namespace::wayPoint_S& wayPoint) {
  // The size goes through unchanged, whereas the overloads in this class that build waypoints from
  // joints always pass 6. A null array is refused with ErrCode_ParamError.
  if (jointAngle == nullptr)
    return ErrCode_ParamError;
  return RobotUtilService::robotFk(jointAngle, size, wayPoint);
}

int ServiceInterface::robotServiceRobotIk(const double* startPointJointAngle,
                                          const kavi_robot_namespace::Pos& position,
                                          const kavi_robot_namespace::Ori& ori,
                                          kavi_robot_namespace::wayPoint_S& wayPoint) {
  // Only the starting joints are checked for null; the pose is taken by reference.
  if (startPointJointAngle == nullptr)
    return ErrCode_ParamError;
  return RobotUtilService::robotIk(startPointJointAngle, position, ori, wayPoint);
}

int ServiceInterface::robotServiceToolCalibration(
    const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosVector,
    char poseCalibMethod,
    ToolInEndDesc& toolInEndDesc) {
  // The kinematics and calibration calls use static RobotUtilService functions, take no
  // ServiceAccess and do not need a connection.
  return RobotUtilService::toolCalibration(wayPointPosVector, poseCalibMethod, toolInEndDesc);
}

int ServiceInterface::robotServiceToolCalibration(
    const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosCalibVector,
    const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointOriCalibVector,
    ToolKinematicsOriCalibrateMathod poseCalibMethod,
    ToolInEndDesc& toolInEndDesc) {
  return RobotUtilService::toolCalibration(wayPointPosCalibVector, wayPointOriCalibVector,
                                           poseCalibMethod, toolInEndDesc);
}

int ServiceInterface::robotServiceCheckUserCoordinate(
    const CoordCalibrateByJointAngleAndTool& coordSystem) {
  return RobotUtilService::checkCoordinateSystemCalibration(coordSystem);
}

int ServiceInterface::robotServiceUserCoordinateCalibration(
    const CoordCalibrateByJointAngleAndTool& coordSystem,
    double* bInWPos,
    double* bInWOri,
    double* wInBPos) {
  // The three output arrays are passed through without null checks here.
  return RobotUtilService::coordinateSystemCalibration(coordSystem, bInWPos, bInWOri, wInBPos);
}

int ServiceInterface::robotServiceOriMatrixToQuaternion(double* eerot,
                                                        kavi_robot_namespace::Ori& result) {
  if (eerot == nullptr)
    return ErrCode_ParamError;
  // The rotation matrix pointer is checked for null; its size is left to the utility.
  return RobotUtilService::oriMatrixToQuaternion(eerot, result);
}

int ServiceInterface::baseToUserCoordinate(
    const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
    const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
    const CoordCalibrateByJointAngleAndTool& userCoord,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
    kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord) {
  return RobotUtilService::base2UserCoordinate(
      flangeCenterPositionOnBase, flangeCenterOrientationOnBase, userCoord, toolInEndDesc,
      toolEndPositionOnUserCoord, toolEndOrientationOnUserCoord);
}

int ServiceInterface::userToBaseCoordinate(
    const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
    const kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord,
    const CoordCalibrateByJointAngleAndTool& userCoord,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
    kavi_robot_namespace::Ori& flangeCenterOrientationOnBase) {
  return RobotUtilService::user2BaseCoordinate(
      toolEndPositionOnUserCoord, toolEndOrientationOnUserCoord, userCoord, toolInEndDesc,
      flangeCenterPositionOnBase, flangeCenterOrientationOnBase);
}

int ServiceInterface::userCoordPointToBasePoint(
    const kavi_robot_namespace::Pos& userCoordPoint,
    const CoordCalibrateByJointAngleAndTool& userCoordSystem,
    kavi_robot_namespace::Pos& basePoint) {
  return RobotUtilService::userCoordPoint2BasePoint(userCoordPoint, userCoordSystem, basePoint);
}

int ServiceInterface::endOrientation2ToolOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                                     const kavi_robot_namespace::Ori& endOri,
                                                     kavi_robot_namespace::Ori& toolOri) {
  // tcpOriInEnd is a non-const reference and is handed to the utility as is.
  return RobotUtilService::endOrientation2ToolOrientation(tcpOriInEnd, endOri, toolOri);
}

int ServiceInterface::toolOrientation2EndOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                                     const kavi_robot_namespace::Ori& toolOri,
                                                     kavi_robot_namespace::Ori& endOri) {
  return RobotUtilService::toolOrientation2EndOrientation(tcpOriInEnd, toolOri, endOri);
}

// Conversions between quaternion and roll-pitch-yaw go straight to the utility and return its
// result.
int ServiceInterface::quaternionToRPY(const kavi_robot_namespace::Ori& ori, Rpy& rpy) {
  return RobotUtilService::quaternionToRPY(ori, rpy);
}

int ServiceInterface::RPYToQuaternion(const Rpy& rpy, kavi_robot_namespace::Ori& ori) {
  return RobotUtilService::RPYToQuaternion(rpy, ori);
}

int ServiceInterface::baseToBaseAdditionalTool(
    const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
    const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
    const ToolInEndDesc& toolInEndDesc,
    kavi_robot_namespace::Pos& toolEndPositionOnBase,
    kavi_robot_namespace::Ori& toolEndOrientationOnBase) {
  kavi_robot_namespace::wayPoint_S flange;
  kavi_robot_namespace::wayPoint_S toolEnd;
  // Both records start as the zero-joint pose; the flange then gets the caller's position and
  // orientation, while its joint fields keep the zero-joint values.
  initWayPointDataType(flange);
  initWayPointDataType(toolEnd);
  flange.cartPos.position = flangeCenterPositionOnBase;
  flange.orientation = flangeCenterOrientationOnBase;
  int ret = RobotUtilService::base2BaseAdditionalTool(flange, toolInEndDesc, toolEnd);
  // The outputs are copied whether or not the utility succeeded, and its code is returned
  // afterwards.
  toolEndPositionOnBase = toolEnd.cartPos.position;
  toolEndOrientationOnBase = toolEnd.orientation;
  return ret;
}
