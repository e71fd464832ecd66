/// @file ServiceInterface.h
/// ServiceInterface: the object an application holds to drive one robot
/// controller. Only this folder is needed to compile an application: the
/// services are reached through forward declarations.
#ifndef RSKAVI_SERVICE_INTERFACE_H
#define RSKAVI_SERVICE_INTERFACE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RobotMetaType.h"
#include "RskaviExport.h"

class RobotControlServices;
class RobotIoService;
class RobotMoveService;
class RobotConveyorTrack;

namespace kavi_robot_namespace {
typedef std::uint8_t uint8;    ///< unsigned 8-bit integer of the facade's signatures
typedef std::uint16_t uint16;  ///< unsigned 16-bit integer of the facade's signatures
}  // namespace kavi_robot_namespace

/// The object an application holds to drive one robot controller. It owns the
/// control, motion, IO and conveyor services, keeps the application's four
/// callbacks, and forwards every call to the service that does the work.
/// Results are RobotErrorCode values; nothing throws. Units: metres, radians,
/// seconds; poses are flange poses in the base frame unless a comment says
/// otherwise.
///
/// Requests: a method marked "one request" sends one frame and waits at most
/// 0.8 s for the controller's answer. Besides the codes its comment names it
/// returns ErrCode_SocketDisconnect (10004) when not connected or when the
/// connection is lost while it waits, ErrCode_RequestTimeout (10007) after
/// 0.8 s, ErrCode_SendRequestFailed (10008) when the frame cannot be sent
/// within 3 s, ErrCode_CreateRequestFailed (10005), ErrCode_ResponseInfoIsNULL
/// (10009) or ErrCode_ResolveResponseFailed (10010) for an answer that does not
/// decode, and ErrCode_ResponseReturnError (10023) or ErrCode_RealRobotNoExist
/// (10024) when the controller refuses. Any thread may call; requests of
/// different command types run in parallel, two of the same type one after the
/// other. "Local" methods neither send nor wait. The global move profile and
/// waypoint list are process-wide and unlocked: change them from one thread at
/// a time, not while a move or a login runs.
///
/// Threads and callbacks: every callback runs on the connection's receive
/// thread with its slot's mutex held, one frame at a time. A callback
///  - must not register a callback of its own kind (the slot mutex is not
///    recursive) and should return quickly: while it runs no frame is read;
///  - may issue a request, but its response can only be read once the callback
///    has returned, so such a request ends with ErrCode_RequestTimeout after
///    0.8 s (never a hang);
///  - must not log out or destroy this object (both join the receive thread);
///  - never runs after the registration call that cleared or replaced it has
///    returned.
class RSKAVI_EXPORT ServiceInterface {
 public:
  /// Creates the services and registers the facade's receivers; connects to
  /// nothing and sends nothing. The first facade of the process also sets the
  /// global move profile's defaults.
  ServiceInterface();
  /// Ends every call still inside this object on another thread as logout
  /// does (a blocking move, start-up or request returns its connection-lost
  /// result), waits until those calls have left, then releases the services:
  /// the connection is closed and its receive thread joined, so no callback
  /// runs after the destructor has returned. The global move profile survives.
  /// Not from one of this object's callbacks.
  ~ServiceInterface();

  ServiceInterface(const ServiceInterface&) = delete;
  ServiceInterface& operator=(const ServiceInterface&) = delete;

  // ---- Record initialisers (no controller access) ----
  /// Sets postion to (0, 0, 0). Local.
  static void initPosDataType(kavi_robot_namespace::Pos& postion);
  /// Sets ori to the identity (1, 0, 0, 0). Local.
  static void initOriDataType(kavi_robot_namespace::Ori& ori);
  /// Sets moveRelative off, with zero offset and identity rotation. Local.
  static void initMoveRelativeDataType(kavi_robot_namespace::MoveRelative& moveRelative);
  /// Joints 0 and the flange pose of the zero joint vector for the current
  /// model. Local.
  static void initWayPointDataType(kavi_robot_namespace::wayPoint_S& wayPoint);
  /// Sets the no-tool description: position 0, orientation (1, 0, 0, 0). Local.
  static void initToolInEndDescDataType(kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  /// Zeroes coord (the base frame, method 0, zero joints) with the no-tool
  /// description. Local.
  static void initCoordCalibrateByJointAngleAndToolDataType(
      kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coord);
  /// Sets all six moments to 0. Local.
  static void initToolInertiaDataType(kavi_robot_namespace::ToolInertia& toolInertia);
  /// Sets position, payload and inertia to 0. Local.
  static void initToolDynamicsParamDataType(
      kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);

  // ---- Login and connection ----
  /// Connects to host:port and logs in with userName and possword. A host
  /// name is looked up within 2 s (a numeric address is taken as it is), the
  /// TCP connect takes up to 3 s, then the login request and a request for the
  /// joint-6 full-turn flag (0.8 s each). The first successful login of the
  /// process installs the reported arm model in the kinematics.
  /// @return 0; ErrCode_ParamError (10002) for a null argument (nothing
  /// connected); ErrCode_ConnectSocketFailed (10003) when the host cannot be
  /// resolved or reached, or a connection is already open; the request codes,
  /// including 10023 when the controller refuses the login (the connection
  /// then stays open until robotServiceLogout).
  int robotServiceLogin(const char* host, int port, const char* userName, const char* possword);
  /// As the four-argument form; also returns the arm model and DH lengths
  /// [m] the controller reported.
  int robotServiceLogin(const char* host,
                        int port,
                        const char* userName,
                        const char* possword,
                        kavi_robot_namespace::RobotType& robotType,
                        kavi_robot_namespace::RobotDhPara& robotDhPara);
  /// Whether the connection is open. Local.
  void robotServiceGetConnectStatus(bool& connectStatus);
  /// Closes the connection and joins the receive thread; every wait on the
  /// connection ends at once. Always 0. Not from a callback of this object.
  int robotServiceLogout();
  /// Handshake with the controller. Blocking (isBlock): waits up to 30 s for
  /// the handshake event: 0 on success, ErrCode_ResponseReturnError (10023)
  /// when it failed, ErrCode_MotionRelatedVariableError (10018) after 30 s,
  /// ErrCode_SocketDisconnect (10004) when the connection is lost. Else one
  /// request.
  int robotServiceRobotHandShake(bool isBlock);

  // ---- Link: reconnection, figures, wire recording ----
  /// Automatic reconnection (off by default). With enable, a link lost after
  /// a successful login (closed by the controller, or silent for 4 s) is made
  /// again in the background: first attempt within 100 ms, then waits doubling
  /// up to maxBackoffMs [ms]; each attempt logs in with the same credentials
  /// and switches the pushes that were on on again; registered callbacks are
  /// kept. A motion under way ends with its connection-lost result and is
  /// never resumed. The event callback gets RobotEvent_socketDisconnected when
  /// the link goes and RobotEvent_linkRestored when it is back. Logout ends a
  /// reconnection. Returns ErrnoSucc; ErrCode_ParamError (nothing changed) when
  /// enabling with maxBackoffMs outside 100..3600000. Does not block.
  int robotServiceSetAutoReconnect(bool enable, int maxBackoffMs);
  /// Connected, disconnected, or reconnecting. Always ErrnoSucc; does not block.
  int robotServiceGetLinkState(kavi_robot_namespace::RobotLinkState& state);
  /// The link figures (see RobotLinkTypes.h). Always ErrnoSucc; does not
  /// block; any thread.
  int robotServiceGetLinkStats(kavi_robot_namespace::RobotLinkStats& stats);
  /// Records every frame sent and received from now on, with its time and
  /// connection generation, to path as pcapng (Wireshark, tshark), replacing
  /// this object's recording if one runs (the variable RSKAVI_RECORD=FILE
  /// starts one for every connection of the process). A failed write stops the
  /// recording with a log line; the connection goes on. ErrnoSucc;
  /// ErrCode_ParamError for a null or empty path; ErrCode_Failed when the file
  /// cannot be created.
  int robotServiceStartWireRecording(const char* path);
  /// Stops this object's recording; the file is complete. Always ErrnoSucc.
  int robotServiceStopWireRecording();

  // ---- Real-time pushes and callbacks ----
  /// Switches the controller's joint-status push on or off. One request.
  int robotServiceSetRealTimeJointStatusPush(bool enable);
  /// Switches the controller's waypoint push on or off. One request.
  int robotServiceSetRealTimeRoadPointPush(bool enable);
  /// Switches the controller's end-speed push on or off. One request.
  int robotServiceSetRealTimeEndSpeedPush(bool enable);
  /// Stores the joint-status callback (null clears it) and switches the
  /// controller's push of that kind on or off (one request, its result not
  /// reported); always ErrnoSucc. The callback runs on the receive thread.
  int robotServiceRegisterRealTimeJointStatusCallback(
      kavi_robot_namespace::RealTimeJointStatusCallback ptr,
      void* arg);
  /// Stores the waypoint callback, as robotServiceRegisterRealTimeJointStatusCallback.
  int robotServiceRegisterRealTimeRoadPointCallback(
      kavi_robot_namespace::RealTimeRoadPointCallback ptr,
      void* arg);
  /// Stores the end-speed callback [m/s], as
  /// robotServiceRegisterRealTimeJointStatusCallback.
  int robotServiceRegisterRealTimeEndSpeedCallback(
      kavi_robot_namespace::RealTimeEndSpeedCallback ptr,
      void* arg);
  /// Stores the event callback (null clears it). Events are always pushed;
  /// nothing is sent; always ErrnoSucc. The callback runs on the receive thread.
  int robotServiceRegisterRobotEventInfoCallback(kavi_robot_namespace::RobotEventCallback ptr,
                                                 void* arg);

  // ---- Lifecycle, status and configuration (control service) ----
  /// Sends one robot control command (brakes, force control, alarms). One request.
  int rootServiceRobotControl(kavi_robot_namespace::RobotControlCommand cmd);
  /// Arm power on (true) or off. One request.
  int robotServicePowerControl(bool value);
  /// Releases the brakes. One request.
  int robotServiceReleaseBrake();
  /// Shuts the arm down. Blocking (IsBolck): waits up to 30 s for the shutdown
  /// event: 0, ErrCode_Failed (10001) after 30 s, ErrCode_SocketDisconnect
  /// (10004) when the connection is lost. Else one request.
  int robotServiceRobotShutdown(bool IsBolck);
  /// The results of the last excitation trajectory, as integers (replaces
  /// paramVector on success). One request.
  int getDynIdentifyResultsService(std::vector<int>& paramVector);
  /// Whether the controller drives the real arm or simulates it. One request.
  int robotServiceGetRobotWorkMode(kavi_robot_namespace::RobotWorkMode& mode);
  /// Real arm or simulation. One request.
  int robotServiceSetRobotWorkMode(kavi_robot_namespace::RobotWorkMode mode);
  /// The gravity component the controller measures. One request.
  int robotServiceGetRobotGravityComponent(
      kavi_robot_namespace::RobotGravityComponent& gravityComponent);
  /// Collision sensitivity class (0..10, passed on unchanged). One request.
  int robotServiceSetRobotCollisionClass(int grade);
  /// Device information (board revision, joint versions). One request.
  int robotServiceGetRobotDevInfoService(kavi_robot_namespace::RobotDevInfo& devInfo);
  /// Clears the collision state so the arm may move again. One request.
  int robotServiceCollisionRecover();
  /// The arm's motion state. One request.
  int robotServiceGetRobotCurrentState(kavi_robot_namespace::RobotState& state);
  /// Whether a real arm is attached to the controller. One request.
  int robotServiceGetIsRealRobotExist(bool& value);
  /// Whether joint 6 may turn beyond one revolution. One request.
  int robotServiceGetJoint6Rotate360EnableFlag(bool& value);
  /// Status of the joints into jointStatus, an array of size records: the
  /// first min(size, 6) are written. One request.
  int robotServiceGetRobotJointStatus(kavi_robot_namespace::JointStatus* jointStatus, int size);
  /// The diagnosis record. One request.
  int robotServiceGetRobotDiagnosisInfo(kavi_robot_namespace::RobotDiagnosis& robotDiagnosisInfo);
  /// The current joint angles [rad]. One request.
  int robotServiceGetJointAngleInfo(kavi_robot_namespace::JointParam& jointParam);
  /// Tells the controller the arm is at its origin pose. One request.
  int robotServiceSetRobotAtOriginPose();
  /// Sets the safety pause input to data. One request.
  int robotServiceSetRobotOrpePause(kavi_robot_namespace::uint8 data);
  /// Sets the safety stop input to data. One request.
  int robotServiceSetRobotOrpeStop(kavi_robot_namespace::uint8 data);
  /// Sends the len safety error bytes at data. One request.
  int robotServiceSetRobotOrpeError(kavi_robot_namespace::uint8* data, int len);
  /// Clears the system emergency stop (data as the controller expects). One request.
  int robotServiceClearSystemEmergencyStop(kavi_robot_namespace::uint8 data);
  /// Clears the reduced-mode error. One request.
  int robotServiceClearReducedModeError(kavi_robot_namespace::uint8 data);
  /// Reports the safeguard reset as done. One request.
  int robotServiceRobotSafetyguardResetSucc(kavi_robot_namespace::uint8 data);
  /// The interface board's safety configuration. One request.
  int robotServiceGetRobotSafetyConfig(kavi_robot_namespace::RobotSafetyConfig& safetyConfig);
  /// The safety-IO status. One request.
  int robotServiceGetOrpeSafetyStatus(kavi_robot_namespace::OrpeSafetyStatus& safetyStatus);
  /// Sends one step of a firmware transfer: cmd with length bytes at data
  /// (at most 65535). The caller drives start, data pieces and end. One request.
  int robotServiceUpdateRobotBoardFirmware(kavi_robot_namespace::update_board_firmware_cmd cmd,
                                           const void* data,
                                           kavi_robot_namespace::uint16 length);
  /// Whether the last firmware transfer succeeded. One request.
  int robotServiceGetBoardFirmwareUpdateResultService(bool& value);
  /// The controller's network device name. One request.
  int robotServiceGetRobotEthernetDeviceName(std::string& ethernetDeviceName);
  /// Zero-position offsets of the joints [rad]. One request.
  int robotServiceSetRobotJointOffset(kavi_robot_namespace::RobotJointOffset& jointOffset);

  /// Current joint angles and their flange pose; on failure the waypoint is
  /// left as it was. One request.
  int robotServiceGetCurrentWaypointInfo(kavi_robot_namespace::wayPoint_S& wayPoint);
  /// The description of a result code (docs/errors.md lists them); empty for
  /// a value that is not a RobotErrorCode. Local.
  static std::string getErrDescByCode(kavi_robot_namespace::RobotErrorCode code);
  /// Accepted for compatibility; does nothing and returns 0.
  int robotServiceSetRobotMaxACC(int maxAcc);
  /// Always reports true and returns 0; asks nothing of the controller.
  int robotServiceGetMacCommunicationStatus(bool& value);

  // ---- Tool dynamics and start-up ----
  /// Sends the tool's centre of mass [m] and payload [kg] (as float); the
  /// inertia is not sent. One request.
  int robotServiceSetToolDynamicsParam(
      const kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  /// Tells the controller there is no payload (all zero). One request.
  int robotServiceSetNoneToolDynamicsParam();
  /// Centre of mass [m] and payload [kg] as the controller holds them; the
  /// inertia is 0; untouched on failure. One request.
  int robotServiceGetToolDynamicsParam(kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  /// Powers the arm up and releases the brakes with the given payload
  /// (inertia not sent), collisionClass (0..10), readPose, staticCollisionDetect
  /// and boardBaxAcc. Blocking (IsBolck): waits up to 60 s for the start-up
  /// event and returns 0 with its code in result, ErrCode_RequestRelatedVariableError
  /// (10006) after 60 s, ErrCode_SocketDisconnect (10004) when the connection is
  /// lost. Else one request; result untouched.
  int rootServiceRobotStartup(const kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam,
                              kavi_robot_namespace::uint8 collisionClass,
                              bool readPose,
                              bool staticCollisionDetect,
                              int boardBaxAcc,
                              kavi_robot_namespace::ROBOT_SERVICE_STATE& result,
                              bool IsBolck);

  // ---- Board IO and tool IO (IO service) ----
  /// Board catalogue of the given types (0..7): name order within a type,
  /// types in the order given, value -1; 10002 (and an empty list) for another
  /// type. Local.
  int robotServiceGetBoardIOConfig(const std::vector<kavi_robot_namespace::RobotIoType>& ioType,
                                   std::vector<kavi_robot_namespace::RobotIoDesc>& configVector);
  /// The same entries with their current values (-1 where the controller's
  /// list of that kind is too short). Four requests (DI, DO, AI, AO).
  int robotServiceGetBoardIOStatus(std::vector<kavi_robot_namespace::RobotIoType> ioType,
                                   std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  /// Value of one board IO by name (digital: 0 or 1); 10002 when name is
  /// not of that type (nothing sent). One request.
  int robotServiceGetBoardIOStatus(kavi_robot_namespace::RobotIoType type,
                                   std::string name,
                                   double& value);
  /// Value of one board IO by address, as by name.
  int robotServiceGetBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double& value);
  /// Sets a board output by name; a digital output is switched on when
  /// value > 0.5. 10002 for an input type or a name not of the type (nothing
  /// sent). One request.
  int robotServiceSetBoardIOStatus(kavi_robot_namespace::RobotIoType type,
                                   std::string name,
                                   double value);
  /// Sets a board output by address, as by name.
  int robotServiceSetBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double value);
  /// Tool supply voltage. One request.
  int robotServiceSetToolPowerVoltageType(kavi_robot_namespace::ToolPowerType type);
  /// The tool supply voltage setting. One request.
  int robotServiceGetToolPowerVoltageType(kavi_robot_namespace::ToolPowerType& type);
  /// Measured tool supply voltage [V]. One request.
  int robotServiceGetToolPowerVoltageStatus(double& value);
  /// Tool supply voltage and the direction of the four tool lines at once. One request.
  int robotServiceSetToolPowerTypeAndDigitalIOType(kavi_robot_namespace::ToolPowerType type,
                                                   kavi_robot_namespace::ToolIOType io0,
                                                   kavi_robot_namespace::ToolIOType io1,
                                                   kavi_robot_namespace::ToolIOType io2,
                                                   kavi_robot_namespace::ToolIOType io3);
  /// Direction of one tool line; 10002 for an address outside 0..3. One request.
  int robotServiceSetToolDigitalIOType(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                       kavi_robot_namespace::ToolIOType type);
  /// Sets a tool digital output by address. One request.
  int robotServiceSetToolDOStatus(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                  kavi_robot_namespace::IO_STATUS value);
  /// By name: "T_DI/O_00" .. "T_DI/O_03"; 10002 for another name.
  int robotServiceSetToolDOStatus(std::string name, kavi_robot_namespace::IO_STATUS value);
  /// The four tool lines with direction (RobotToolDI or RobotToolDO) and value. One request.
  int robotServiceGetAllToolDigitalIOStatus(
      std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  /// The two tool analog inputs with their values [V]. One request.
  int robotServiceGetAllToolAIStatus(std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  /// A tool line ("T_DI/O_0n") or analog input ("T_AI_0n") by name; 10002
  /// for another name. One request.
  int robotServiceGetToolIoStatus(std::string name, double& value);

  // ---- Global move profile (process-wide, shared by every facade) ----
  /// Restores every default of the process-wide move profile but the tool,
  /// and empties the waypoint list; 0. Local.
  int robotServiceInitGlobalMoveProfile();
  /// Joint acceleration limits of joint moves and joint tracks [rad/s^2],
  /// each in (0, 83.776]; else ErrCode_ParamError and all six stay. Local.
  int robotServiceSetGlobalMoveJointMaxAcc(
      const kavi_robot_namespace::JointVelcAccParam& moveMaxAcc);
  /// Joint speed limits [rad/s], each in (0, 8.7268]; else ErrCode_ParamError
  /// and all six stay. Local.
  int robotServiceSetGlobalMoveJointMaxVelc(
      const kavi_robot_namespace::JointVelcAccParam& moveMaxVelc);
  /// The joint acceleration limits [rad/s^2]. Local.
  void robotServiceGetGlobalMoveJointMaxAcc(kavi_robot_namespace::JointVelcAccParam& moveMaxAcc);
  /// The joint speed limits [rad/s]. Local.
  void robotServiceGetGlobalMoveJointMaxVelc(kavi_robot_namespace::JointVelcAccParam& moveMaxVelc);
  /// End-point linear acceleration limit of line moves and Cartesian tracks
  /// [m/s^2], in (0, 80.01]; else ErrCode_ParamError. Local.
  int robotServiceSetGlobalMoveEndMaxLineAcc(double moveMaxAcc);
  /// End-point linear speed limit [m/s], in (0, 5.01]; else ErrCode_ParamError.
  /// Local.
  int robotServiceSetGlobalMoveEndMaxLineVelc(double moveMaxVelc);
  /// The end-point linear acceleration limit [m/s^2]. Local.
  void robotServiceGetGlobalMoveEndMaxLineAcc(double& moveMaxAcc);
  /// The end-point linear speed limit [m/s]. Local.
  void robotServiceGetGlobalMoveEndMaxLineVelc(double& moveMaxVelc);
  /// End-point angular acceleration limit [rad/s^2], in (0, 3.1418]; else
  /// ErrCode_ParamError. Local.
  int robotServiceSetGlobalMoveEndMaxAngleAcc(double moveMaxAcc);
  /// End-point angular speed limit [rad/s], in (0, 3.1418]; else
  /// ErrCode_ParamError. Local.
  int robotServiceSetGlobalMoveEndMaxAngleVelc(double moveMaxVelc);
  /// The end-point angular acceleration limit [rad/s^2]. Local.
  void robotServiceGetGlobalMoveEndMaxAngleAcc(double& moveMaxAcc);
  /// The end-point angular speed limit [rad/s]. Local.
  void robotServiceGetGlobalMoveEndMaxAngleVelc(double& moveMaxVelc);
  /// Empties the waypoint list of track moves. Local.
  void robotServiceClearGlobalWayPointVector();
  /// Appends a copy of wayPoint (nothing recomputed) to the waypoint list;
  /// ErrCode_MotionWaypointVetorSizeError (10022) when it holds 5000. Local.
  int robotServiceAddGlobalWayPoint(const kavi_robot_namespace::wayPoint_S& wayPoint);
  /// The waypoint of the six joint angles [rad], by forward kinematics;
  /// 10002 for a null pointer, 10022 when the list is full. Local.
  int robotServiceAddGlobalWayPoint(const double* jointAngle);
  /// Copies of the list's waypoints, in order (replaces wayPointVector). Local.
  void robotServiceGetGlobalWayPointVector(
      std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  /// Blend radius of track moves [m]. Local.
  float robotServiceGetGlobalBlendRadius();
  /// Blend radius of track moves [m], in (0, 0.0501); else ErrCode_ParamError.
  /// Local.
  int robotServiceSetGlobalBlendRadius(float value);
  /// Playback cycle of joint B-spline tracks [s]. Local.
  double robotServiceGetTrackPlaybackCycle();
  /// Playback cycle of joint B-spline tracks [s]; not checked; 0. Local.
  int robotServiceSetTrackPlaybackCycle(double second);
  /// Loops of a circle track move. Local.
  int robotServiceGetGlobalCircularLoopTimes();
  /// Loops of a circle track move; not checked. Local.
  void robotServiceSetGlobalCircularLoopTimes(int times);
  /// Offset applied to every following move (ena switches it), in the base
  /// frame: position [m] and rotation; 0. Local.
  int robotServiceSetMoveRelativeParam(
      const kavi_robot_namespace::MoveRelative& relativeMoveOnBase);
  /// The same offset expressed in userCoord (the current flange frame or a
  /// calibrated user frame), turned into the base frame per move; a frame that
  /// cannot be used sends the move without offset. 0. Local.
  int robotServiceSetMoveRelativeParam(
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord);
  /// Moves are reported arrived at their end; 0. Local.
  int robotServiceSetNoArrivalAhead();
  /// Joint and line moves are reported arrived distance [m] before their end
  /// (sent as TRACKING); 0. Local.
  int robotServiceSetArrivalAheadDistanceMode(double distance);
  /// Moves are reported arrived second [s] before their end; 0. Local.
  int robotServiceSetArrivalAheadTimeMode(double second);
  /// Arrival ahead by blend distance [m]; 0. Local.
  int robotServiceSetArrivalAheadBlendDistanceMode(double distance);
  /// Frame of the Cartesian teach moves (MOV_* and ROT_*); 0. Local.
  int robotServiceSetTeachCoordinateSystem(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem);
  /// The tool of the move profile: moves plan for its tip. Nothing is sent; 0.
  /// Local.
  int robotServiceSetToolKinematicsParam(
      const kavi_robot_namespace::ToolKinematicsParam& toolKinematicsParam);
  /// No tool in the move profile: moves plan for the flange; 0. Local.
  int robotServiceSetNoneToolKinematicsParam();
  /// The tool of the move profile; 0. Local.
  int robotServiceGetToolKinematicsParam(
      kavi_robot_namespace::ToolKinematicsParam& toolKinematicsParam);

  // ---- Motion ----
  /// Joint move to wayPoint's joint angles [rad] with the global profile (joint
  /// limits, tool, relative offset), the waypoint sent unchanged.
  ///
  /// Every move of this facade: a blocking move (IsBolck) returns when the arm
  /// has arrived (0), when the controller reports an abnormal stop or the
  /// connection is lost (ErrCode_MotionInterruptedByEvent, 10021; a silent
  /// controller is found within 4 to 6 s), or at once when the request fails;
  /// it has no time-out of its own. One blocking move at a time per facade. A
  /// non-blocking move returns once the controller has accepted it (one
  /// request).
  int robotServiceJointMove(kavi_robot_namespace::wayPoint_S& wayPoint, bool IsBolck);
  /// Joint move to six joint angles [rad]; 10002 for a null pointer.
  int robotServiceJointMove(double* jointAngle, bool IsBolck);
  /// Joint move in follow mode (TRACKING) to six joint angles [rad]: a new
  /// target may replace it while it runs. Never blocks; 10002 for a null
  /// pointer.
  int robotServiceFollowModeJointMove(double* jointAngle);
  /// Straight-line move of the flange (or the profile's tool tip) to the pose
  /// of wayPoint's joints. The Cartesian part of wayPoint is recomputed from
  /// its joints (and written back) before it is sent.
  int robotServiceLineMove(kavi_robot_namespace::wayPoint_S& wayPoint, bool IsBolck);
  /// Line move to the pose of six joint angles [rad]; 10002 for a null pointer.
  int robotServiceLineMove(double* jointAngle, bool IsBolck);
  /// Rotates the tool by rotateAngle [rad] about rotateAxisOnUserCoord (three
  /// components in userCoord), from the current pose (read first: one more
  /// request). Blocking as robotServiceJointMove.
  int robotServiceRotateMove(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const double* rotateAxisOnUserCoord,
      double rotateAngle,
      bool IsBolck);
  /// Track move of kind subMoveMode through the global waypoint list (at
  /// least 3, else ErrCode_MotionWaypointVetorSizeError, nothing sent); the list
  /// stays. Blocking as robotServiceJointMove.
  int robotServiceTrackMove(kavi_robot_namespace::move_track subMoveMode, bool IsBolck);
  /// Starts a teach move along or about mode in the teach frame, positive
  /// when direction is true; it runs until robotServiceTeachStop. One request.
  int robotServiceTeachStart(kavi_robot_namespace::teach_mode mode, bool direction);
  /// Stops the teach move. One request.
  int robotServiceTeachStop();
  /// Stop (decelerating), pause or continue the running move. Returns when
  /// the controller reports it done (0), at once when it needs no wait,
  /// ErrCode_SocketDisconnect (10004) when the connection is lost,
  /// ErrCode_RequestTimeout (10007) when no done event came within 5 s, or
  /// 10025 (stop), 10027 (pause), 10028 (continue) when refused. Pause and
  /// continue run one at a time; a stop never queues behind them. Another
  /// value of cmd sends nothing and returns 0.
  int rootServiceRobotMoveControl(kavi_robot_namespace::RobotMoveControlCommand cmd);
  /// Stops the running move at once; waits as rootServiceRobotMoveControl
  /// (refused: 10026).
  int robotMoveFastStop();

  // ---- Offline track, CAN-bus streaming, excitation trajectories ----
  // The controller holds the offline track and the CAN-bus mode; calls made
  // in the wrong mode are answered by the controller, not refused here.

  /// Appends the waypoints to the controller's offline track, after the
  /// batches before; at most 5000 per call (else ErrCode_ParamError, nothing
  /// sent). One request.
  int robotServiceOfflineTrackWaypointAppend(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  /// Clears the controller's offline track. One request.
  int robotServiceOfflineTrackWaypointClear();
  /// Plays the stored track; blocking returns like a blocking move.
  int robotServiceOfflineTrackMoveStartup(bool IsBolck);
  /// Stops the track's playback. One request.
  int robotServiceOfflineTrackMoveStop();
  /// Switches the controller into streaming positions to the joints' CAN bus. One request.
  int robotServiceEnterTcp2CanbusMode();
  /// Ends the CAN-bus streaming mode. One request.
  int robotServiceLeaveTcp2CanbusMode();
  /// Streams the waypoints' joint positions; returns once the controller has
  /// answered (at most 0.8 s): the application sets the pace.
  int robotServiceSetRobotPosData2Canbus(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  /// Runs the controller's excitation trajectory trackFile of kind type and
  /// subtype; the identification results are read afterwards with
  /// getDynIdentifyResultsService. Blocking returns like a blocking move.
  int startupOfflineExcitTrajService(const char* trackFile,
                                     kavi_robot_namespace::Robot_Dyn_identify_traj type,
                                     int subtype,
                                     bool isBolck);

  // ---- Conveyor tracking (values passed on unchanged, no range checks) ----
  /// Resets the conveyor encoder count. One request.
  int robotServiceSetConveyorEncoderReset();
  /// Starts the conveyor. One request.
  int robotServiceSetConveyorStartup();
  /// Stops the conveyor (tracking ends with it). One request.
  int robotServiceSetConveyorStop();
  /// Conveyor direction (+1 or -1, passed on unchanged). One request.
  int robotServiceSetConveyorDir(int dir);
  /// The camera's pose in the base frame: object positions are given in the
  /// camera frame. One request.
  int robotServiceSetRobotCameraCalib(
      const kavi_robot_namespace::RobotCameraCalib& robotCameraCalib);
  /// Conveyor speed [m/s]. One request.
  int robotServiceSetConveyorVelc(double conveyorVelc);
  /// Encoder counts per metre of belt. One request.
  int robotServiceSetEncoderValPerMeter(const uint32_t& encoderValPerMeter);
  /// Tracking window along the belt, upstream of 0 [m]. One request.
  int robotServiceSetStartWindowUpstream(double startWindowUpstream);
  /// Tracking window along the belt, downstream of 0 [m]. One request.
  int robotServiceSetStartWindowDownstream(double startWindowDownstream);
  /// How far downstream the tool follows an object [m]. One request.
  int robotServiceSetConveyorTrackDownstream(double trackDownstream);
  /// Queues one object: position [m] and orientation in the camera frame, and
  /// the encoder count when its image was taken. One request.
  int robotServiceAppendObject2ConveyorTrackQueue(const kavi_robot_namespace::Pos& objectPos,
                                                  const kavi_robot_namespace::Ori& objectOri,
                                                  uint32_t timestamp);
  /// Starts tracking the queued objects; progress arrives as the conveyor
  /// events. One request.
  int robotServiceEnableConveyorTrack();
  /// The encoder count; an empty answer leaves value unchanged. One request.
  int robotServiceGetConveyorEncoderVal(int& value);
  /// Speed limit of the arm while tracking [m/s]. One request.
  int robotServiceSetRobotConveyorTrackMaxVelc(double robotConveyorTrackMaxVelc);
  /// Acceleration limit of the arm while tracking [m/s^2]. One request.
  int robotServiceSetRobotConveyorTrackMaxAcc(double robotConveyorTrackMaxAcc);
  /// Delay of the camera and belt system [s]. One request.
  int robotServiceSetRobotConveyorSystemDelay(double robotConveyorSystemDelay);
  /// The tool the controller tracks with. One request.
  int robotServiceSetRobotTool(const kavi_robot_namespace::ToolInEndDesc& robotTool);

  // ---- Composite operations: target moves, online mode, safety
  // configuration, collision class, waypoint file, one CAN-bus position ----
  /// Moves by relativeMoveOnUserCoord.relativePosition [m] from the current
  /// pose, the offset in the frame coordSystem.coordType names (base, current
  /// flange, or the calibrated user frame); the orientation stays as it is
  /// and relativeOri is not used. Nothing is sent when the current pose cannot
  /// be read, the frame is not usable (ErrCode_ParamError or the calibration's
  /// code) or no joint solution reaches the target (ErrCode_IkFailed).
  /// Blocking as robotServiceJointMove.
  int robotMoveLineToTargetPositionByRelative(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      bool IsBolck);
  /// The same target reached by a joint move.
  int robotMoveJointToTargetPositionByRelative(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      bool IsBolck);
  /// Joint angles (six, into jointAngle) that put the tip of toolInEndDesc at
  /// toolEndPositionOnUserCoord [m] (base or calibrated user frame) with the
  /// current orientation kept; jointAngle is untouched on failure. One request
  /// (the current pose).
  int getJointAngleByTargetPositionKeepCurrentOri(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      double* jointAngle);
  /// Line move that brings the tool tip there (as
  /// getJointAngleByTargetPositionKeepCurrentOri); nothing is sent when the
  /// target cannot be computed. Blocking as robotServiceJointMove.
  int robotMoveLineToTargetPosition(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      bool IsBolck);
  /// Joint move to the same target.
  int robotMoveJointToTargetPosition(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      bool IsBolck);
  /// The same target from a given flange waypoint; ErrCode_ParamError for
  /// EndCoordinate. Local.
  static int getTargetWaypointByPosition(
      const kavi_robot_namespace::wayPoint_S& sourceWayPointOnBaseCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoordSystem,
      const kavi_robot_namespace::Pos& toolEndPosition,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord);

  /// Controller input "CI00" (> 0.5 means online). A failed read reports
  /// false and returns the read's code. One request.
  int robotServiceIsOnlineMode(bool& isOnlineMode);
  /// Controller input "CI01". A failed read reports true (the safe answer for
  /// a caller that would otherwise take control) and returns the read's code.
  int robotServiceIsOnlineMasterMode(bool& isOnlineMasterMode);

  /// Writes the safety configuration when the interface board supports it
  /// (revision "?3?N" with N > '0', or a second character above '3'; else
  /// ErrnoSucc and nothing is sent), then reads it back up to six times, 100 ms
  /// apart, until it matches. ErrCode_Failed when it never matched; the write's
  /// code when the write was refused. Blocks up to about 0.6 s plus eight
  /// requests.
  int robotServiceSetRobotSafetyConfig(const kavi_robot_namespace::RobotSafetyConfig& safetyConfig);

  /// The controller's collision class; collisionGrade is meaningless on
  /// failure. One request.
  int robotServiceGetRobotCollisionCurrentService(int& collisionGrade);

  /// Appends a text file of waypoints to the controller's offline track: one
  /// line per waypoint, six joint angles [rad] separated by commas, in file
  /// order, in batches of 2000. Blank lines are skipped. The whole file is
  /// read and checked first: a line without six finite numbers gives
  /// ErrCode_ParamError (the line number is logged) and nothing is sent.
  /// ErrCode_ParamError for a file that cannot be opened, ErrCode_Failed for
  /// one without waypoints; a refused batch ends the append with its code and
  /// is not sent again (the batches before it stay on the track).
  int robotServiceOfflineTrackWaypointAppend(const char* fileName);
  /// One position (six joint angles [rad]) to the CAN-bus stream.
  int robotServiceSetRobotPosData2Canbus(double* jointAngle);

  // ---- Kinematics and coordinates (local computation, no controller) ----
  /// Flange pose in the base frame of size (= 6) joint angles [rad];
  /// ErrCode_ParamError for another size or a null pointer. Local.
  int robotServiceRobotFk(const double* jointAngle,
                          int size,
                          kavi_robot_namespace::wayPoint_S& wayPoint);
  /// Joint angles that reach position [m] and ori (flange, base frame), the
  /// solution nearest startPointJointAngle [rad]; ErrCode_IkFailed when none
  /// exists. Local.
  int robotServiceRobotIk(const double* startPointJointAngle,
                          const kavi_robot_namespace::Pos& position,
                          const kavi_robot_namespace::Ori& ori,
                          kavi_robot_namespace::wayPoint_S& wayPoint);
  /// Tool-centre point in the flange frame from four or more flange poses
  /// with the tip at one point; the orientation is the identity
  /// (poseCalibMethod is not used). ErrCode_ToolCalibrateParamError for fewer
  /// poses, ErrCode_ToolCalibrateError when no point fits. Local.
  int robotServiceToolCalibration(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosVector,
      char poseCalibMethod,
      kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  /// Tool-centre point from four or more poses of wayPointPosCalibVector and
  /// the orientation from the poses of wayPointOriCalibVector (none, or two or
  /// three as poseCalibMethod says; else ErrCode_ToolCalibrateParamError). Local.
  int robotServiceToolCalibration(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosCalibVector,
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointOriCalibVector,
      kavi_robot_namespace::ToolKinematicsOriCalibrateMathod poseCalibMethod,
      kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  /// 0 when coordSystem's three taught points give a frame, else
  /// ErrCode_CoordinateSystemCalibrateError or ErrCode_ParamError. Local.
  int robotServiceCheckUserCoordinate(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem);
  /// Calibrates a user frame: bInWPos[3] the base origin in user coordinates
  /// [m], bInWOri[9] the row-major rotation from base to user coordinates,
  /// wInBPos[3] the user origin in base coordinates [m]. Local.
  int robotServiceUserCoordinateCalibration(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      double* bInWPos,
      double* bInWOri,
      double* wInBPos);
  /// Quaternion of the row-major rotation matrix eerot[9]; ErrCode_ParamError
  /// for a null pointer, ErrCode_Failed for a matrix that is not finite. Local.
  int robotServiceOriMatrixToQuaternion(double* eerot, kavi_robot_namespace::Ori& result);
  /// Tool-end pose in a user frame of a flange pose in the base frame [m].
  /// Local.
  static int baseToUserCoordinate(
      const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord);
  /// Flange pose in the base frame of a tool-end pose in a user frame [m].
  /// Local.
  static int userToBaseCoordinate(
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      kavi_robot_namespace::Ori& flangeCenterOrientationOnBase);
  /// A point of a user frame in base coordinates [m]. Local.
  static int userCoordPointToBasePoint(
      const kavi_robot_namespace::Pos& userCoordPoint,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoordSystem,
      kavi_robot_namespace::Pos& basePoint);
  /// Tool orientation of a flange orientation and the tool's orientation in
  /// the flange frame tcpOriInEnd: toolOri = endOri * tcpOriInEnd; 0. Local.
  static int endOrientation2ToolOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                            const kavi_robot_namespace::Ori& endOri,
                                            kavi_robot_namespace::Ori& toolOri);
  /// Flange orientation of a tool orientation: endOri = toolOri *
  /// conj(tcpOriInEnd); 0. Local.
  static int toolOrientation2EndOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                            const kavi_robot_namespace::Ori& toolOri,
                                            kavi_robot_namespace::Ori& endOri);
  /// Roll, pitch, yaw [rad] of a quaternion; 0. Local.
  int quaternionToRPY(const kavi_robot_namespace::Ori& ori, kavi_robot_namespace::Rpy& rpy);
  /// Quaternion of roll, pitch, yaw [rad]; 0. Local.
  int RPYToQuaternion(const kavi_robot_namespace::Rpy& rpy, kavi_robot_namespace::Ori& ori);
  /// Tool-end pose in the base frame of a flange pose and a tool. Local.
  static int baseToBaseAdditionalTool(
      const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& toolEndPositionOnBase,
      kavi_robot_namespace::Ori& toolEndOrientationOnBase);

 private:
  // Receivers registered with the control service; arg is the facade.
  RSKAVI_NO_EXPORT static void recvRealTimeJointStatusPushCallback(
      const kavi_robot_namespace::JointStatus* jointStatus,
      int size,
      void* arg);
  RSKAVI_NO_EXPORT static void recvRealTimeWaypointPushCallback(
      const kavi_robot_namespace::wayPoint_S* waypoint,
      void* arg);
  RSKAVI_NO_EXPORT static void recvRealTimeEndSpeedPushCallback(double speed, void* arg);
  RSKAVI_NO_EXPORT static void recvRobotEventPushCallback(
      const kavi_robot_namespace::RobotEventInfo* info,
      void* arg);

  // Marks a thread inside a call for the lifetime of the call; the destructor
  // waits until none is left.
  class RSKAVI_NO_EXPORT CallScope {
   public:
    explicit CallScope(ServiceInterface& owner);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    ServiceInterface& m_owner;
  };

  // The one way a method reaches a service: it holds a CallScope for as long
  // as it lives, so no call can use a service the destructor has freed. Only
  // the constructor and the destructor touch the service fields directly (a
  // test checks the sources for it).
  class RSKAVI_NO_EXPORT ServiceAccess {
   public:
    explicit ServiceAccess(ServiceInterface& owner);
    ServiceAccess(const ServiceAccess&) = delete;
    ServiceAccess& operator=(const ServiceAccess&) = delete;

    RobotControlServices& control() const;
    RobotIoService& io() const;
    RobotMoveService& move() const;
    RobotConveyorTrack& conveyor() const;

   private:
    const CallScope m_scope;
    ServiceInterface& m_owner;
  };

  RobotControlServices* m_robotBaseService;
  RobotIoService* m_robotIoService;
  RobotMoveService* m_robotMoveService;
  RobotConveyorTrack* m_robotConveyorTrack;

  void* m_realTimeJointStatusCallbackArg;
  kavi_robot_namespace::RealTimeJointStatusCallback m_realTimeJointStatusCallback;
  std::mutex m_realTimeJointStatusCallbackChangeMutex;

  void* m_realTimeRoadPointCallbackArg;
  kavi_robot_namespace::RealTimeRoadPointCallback m_realTimeRoadPointCallback;
  std::mutex m_realTimeRoadPointCallbackChangeMutex;

  void* m_robotEventCallbackArg;
  kavi_robot_namespace::RobotEventCallback m_robotEventCallback;
  std::mutex m_robotEventCallbackChangeMutex;

  void* m_robotEndSpeedCallbackArg;
  kavi_robot_namespace::RealTimeEndSpeedCallback m_robotEndSpeedCallback;
  std::mutex m_robotEndSpeedCallbackChangeMutex;

  // Threads inside a call (see CallScope), guarded by m_callsMutex.
  int m_callsInside;
  std::mutex m_callsMutex;
  std::condition_variable m_callsLeft;
};

/// Field-by-field equality of two safety configurations; writes both records
/// to standard output first.
RSKAVI_EXPORT bool robotSafetyConfigIsEqual(
    const kavi_robot_namespace::RobotSafetyConfig& safetyConfig1,
    const kavi_robot_namespace::RobotSafetyConfig& safetyConfig2);
/// Sleeps seconds [s] plus mSeconds [ms].
RSKAVI_EXPORT void setTimer(int seconds, int mSeconds);

#endif
