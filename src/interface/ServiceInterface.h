// ServiceInterface: the object an application holds to drive one robot
// controller. It owns the control, motion, IO and conveyor services, keeps the
// application's four callbacks, and forwards every call to the service that
// does the work. Results are RobotErrorCode values; nothing throws.
//
// Threads and callbacks: every callback runs on the connection's receive
// thread with its slot's mutex held, one frame at a time. A callback
//  - must not register a callback of its own kind (the slot mutex is not
//    recursive) and should return quickly: while it runs no frame is read;
//  - may issue a request, but its response can only be read once the callback
//    has returned, so such a request ends with ErrCode_RequestTimeout after
//    0.8 s (never a hang);
//  - never runs after the registration call that cleared or replaced it has
//    returned.
// Only this folder is needed to compile an application: the services are
// reached through forward declarations.
#ifndef RSKAVI_SERVICE_INTERFACE_H
#define RSKAVI_SERVICE_INTERFACE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RobotMetaType.h"

class RobotControlServices;
class RobotIoService;
class RobotMoveService;
class RobotConveyorTrack;

namespace kavi_robot_namespace {
typedef std::uint8_t uint8;
typedef std::uint16_t uint16;
}  // namespace kavi_robot_namespace

class ServiceInterface {
 public:
  // Creates the services and registers the facade's receivers; connects to
  // nothing and sends nothing.
  ServiceInterface();
  // Ends every call still inside this object on another thread as logout
  // does (a blocking move, start-up or request returns its connection-lost
  // result), waits until those calls have left, then releases the services:
  // the connection is closed and its receive thread joined, so no callback
  // runs after the destructor has returned. The global move profile survives.
  ~ServiceInterface();

  ServiceInterface(const ServiceInterface&) = delete;
  ServiceInterface& operator=(const ServiceInterface&) = delete;

  // ---- Record initialisers (no controller access) ----
  static void initPosDataType(kavi_robot_namespace::Pos& postion);
  static void initOriDataType(kavi_robot_namespace::Ori& ori);
  static void initMoveRelativeDataType(kavi_robot_namespace::MoveRelative& moveRelative);
  // Joints 0 and the flange pose of the zero joint vector for the current model.
  static void initWayPointDataType(kavi_robot_namespace::wayPoint_S& wayPoint);
  static void initToolInEndDescDataType(kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  static void initCoordCalibrateByJointAngleAndToolDataType(
      kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coord);
  static void initToolInertiaDataType(kavi_robot_namespace::ToolInertia& toolInertia);
  static void initToolDynamicsParamDataType(
      kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);

  // ---- Login and connection ----
  // host, userName and possword must not be null (ErrCode_ParamError,
  // nothing connected or sent).
  int robotServiceLogin(const char* host, int port, const char* userName, const char* possword);
  // Also returns the arm model and DH lengths the controller reported.
  int robotServiceLogin(const char* host,
                        int port,
                        const char* userName,
                        const char* possword,
                        kavi_robot_namespace::RobotType& robotType,
                        kavi_robot_namespace::RobotDhPara& robotDhPara);
  void robotServiceGetConnectStatus(bool& connectStatus);
  int robotServiceLogout();
  int robotServiceRobotHandShake(bool isBlock);

  // ---- Link: reconnection, figures, wire recording ----
  // Automatic reconnection (off by default). With enable, a link lost after
  // a successful login (closed by the controller, or silent for 4 s) is made
  // again in the background: first attempt within 100 ms, then waits doubling
  // up to maxBackoffMs [ms]; each attempt logs in with the same credentials
  // and switches the pushes that were on on again; registered callbacks are
  // kept. A motion under way ends with its connection-lost result and is
  // never resumed. The event callback gets RobotEvent_socketDisconnected when
  // the link goes and RobotEvent_linkRestored when it is back. Logout ends a
  // reconnection. Returns ErrnoSucc; ErrCode_ParamError (nothing changed) when
  // enabling with maxBackoffMs outside 100..3600000. Does not block.
  int robotServiceSetAutoReconnect(bool enable, int maxBackoffMs);
  // Connected, disconnected, or reconnecting. Always ErrnoSucc; does not block.
  int robotServiceGetLinkState(kavi_robot_namespace::RobotLinkState& state);
  // The link figures (see RobotLinkTypes.h). Always ErrnoSucc; does not
  // block; any thread.
  int robotServiceGetLinkStats(kavi_robot_namespace::RobotLinkStats& stats);
  // Records every frame sent and received from now on, with its time and
  // connection generation, to path as pcapng (Wireshark, tshark), replacing
  // this object's recording if one runs (the variable RSKAVI_RECORD=FILE
  // starts one for every connection of the process). A failed write stops the
  // recording with a log line; the connection goes on. ErrnoSucc;
  // ErrCode_ParamError for a null or empty path; ErrCode_Failed when the file
  // cannot be created.
  int robotServiceStartWireRecording(const char* path);
  // Stops this object's recording; the file is complete. Always ErrnoSucc.
  int robotServiceStopWireRecording();

  // ---- Real-time pushes and callbacks ----
  int robotServiceSetRealTimeJointStatusPush(bool enable);
  int robotServiceSetRealTimeRoadPointPush(bool enable);
  int robotServiceSetRealTimeEndSpeedPush(bool enable);
  // Each switches the controller's push of that kind on (callback given) or
  // off (null) and stores the callback; always ErrnoSucc.
  int robotServiceRegisterRealTimeJointStatusCallback(
      kavi_robot_namespace::RealTimeJointStatusCallback ptr,
      void* arg);
  int robotServiceRegisterRealTimeRoadPointCallback(
      kavi_robot_namespace::RealTimeRoadPointCallback ptr,
      void* arg);
  int robotServiceRegisterRealTimeEndSpeedCallback(
      kavi_robot_namespace::RealTimeEndSpeedCallback ptr,
      void* arg);
  // Events are always pushed; nothing is sent.
  int robotServiceRegisterRobotEventInfoCallback(kavi_robot_namespace::RobotEventCallback ptr,
                                                 void* arg);

  // ---- Lifecycle, status and configuration (control service) ----
  int rootServiceRobotControl(kavi_robot_namespace::RobotControlCommand cmd);
  int robotServicePowerControl(bool value);
  int robotServiceReleaseBrake();
  int robotServiceRobotShutdown(bool IsBolck);
  int getDynIdentifyResultsService(std::vector<int>& paramVector);
  int robotServiceGetRobotWorkMode(kavi_robot_namespace::RobotWorkMode& mode);
  int robotServiceSetRobotWorkMode(kavi_robot_namespace::RobotWorkMode mode);
  int robotServiceGetRobotGravityComponent(
      kavi_robot_namespace::RobotGravityComponent& gravityComponent);
  int robotServiceSetRobotCollisionClass(int grade);
  int robotServiceGetRobotDevInfoService(kavi_robot_namespace::RobotDevInfo& devInfo);
  int robotServiceCollisionRecover();
  int robotServiceGetRobotCurrentState(kavi_robot_namespace::RobotState& state);
  int robotServiceGetIsRealRobotExist(bool& value);
  int robotServiceGetJoint6Rotate360EnableFlag(bool& value);
  int robotServiceGetRobotJointStatus(kavi_robot_namespace::JointStatus* jointStatus, int size);
  int robotServiceGetRobotDiagnosisInfo(kavi_robot_namespace::RobotDiagnosis& robotDiagnosisInfo);
  int robotServiceGetJointAngleInfo(kavi_robot_namespace::JointParam& jointParam);
  int robotServiceSetRobotAtOriginPose();
  int robotServiceSetRobotOrpePause(kavi_robot_namespace::uint8 data);
  int robotServiceSetRobotOrpeStop(kavi_robot_namespace::uint8 data);
  int robotServiceSetRobotOrpeError(kavi_robot_namespace::uint8* data, int len);
  int robotServiceClearSystemEmergencyStop(kavi_robot_namespace::uint8 data);
  int robotServiceClearReducedModeError(kavi_robot_namespace::uint8 data);
  int robotServiceRobotSafetyguardResetSucc(kavi_robot_namespace::uint8 data);
  int robotServiceGetRobotSafetyConfig(kavi_robot_namespace::RobotSafetyConfig& safetyConfig);
  int robotServiceGetOrpeSafetyStatus(kavi_robot_namespace::OrpeSafetyStatus& safetyStatus);
  int robotServiceUpdateRobotBoardFirmware(kavi_robot_namespace::update_board_firmware_cmd cmd,
                                           const void* data,
                                           kavi_robot_namespace::uint16 length);
  int robotServiceGetBoardFirmwareUpdateResultService(bool& value);
  int robotServiceGetRobotEthernetDeviceName(std::string& ethernetDeviceName);
  int robotServiceSetRobotJointOffset(kavi_robot_namespace::RobotJointOffset& jointOffset);

  // Current joint angles and their flange pose; on failure the waypoint is
  // left as it was.
  int robotServiceGetCurrentWaypointInfo(kavi_robot_namespace::wayPoint_S& wayPoint);
  std::string getErrDescByCode(kavi_robot_namespace::RobotErrorCode code);
  // Accepted for compatibility; does nothing.
  int robotServiceSetRobotMaxACC(int maxAcc);
  // Always reports true; asks nothing of the controller.
  int robotServiceGetMacCommunicationStatus(bool& value);

  // ---- Tool dynamics and start-up ----
  // Sends position and payload (as float); the inertia is not sent.
  int robotServiceSetToolDynamicsParam(
      const kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  int robotServiceSetNoneToolDynamicsParam();
  // Position and payload as the controller holds them; the inertia is 0.
  int robotServiceGetToolDynamicsParam(kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam);
  // Powers the arm up; blocking waits up to 60 s for the start-up result.
  int rootServiceRobotStartup(const kavi_robot_namespace::ToolDynamicsParam& toolDynamicsParam,
                              kavi_robot_namespace::uint8 collisionClass,
                              bool readPose,
                              bool staticCollisionDetect,
                              int boardBaxAcc,
                              kavi_robot_namespace::ROBOT_SERVICE_STATE& result,
                              bool IsBolck);

  // ---- Board IO and tool IO (IO service) ----
  // Board catalogue of the given types (0..7): name order within a type,
  // types in the order given, value -1; asks nothing of the controller.
  int robotServiceGetBoardIOConfig(const std::vector<kavi_robot_namespace::RobotIoType>& ioType,
                                   std::vector<kavi_robot_namespace::RobotIoDesc>& configVector);
  // The same entries with their current values (-1 where the controller's
  // list of that kind is too short).
  int robotServiceGetBoardIOStatus(std::vector<kavi_robot_namespace::RobotIoType> ioType,
                                   std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  int robotServiceGetBoardIOStatus(kavi_robot_namespace::RobotIoType type,
                                   std::string name,
                                   double& value);
  int robotServiceGetBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double& value);
  // Outputs only; a digital output is switched on when value > 0.5.
  int robotServiceSetBoardIOStatus(kavi_robot_namespace::RobotIoType type,
                                   std::string name,
                                   double value);
  int robotServiceSetBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double value);
  int robotServiceSetToolPowerVoltageType(kavi_robot_namespace::ToolPowerType type);
  int robotServiceGetToolPowerVoltageType(kavi_robot_namespace::ToolPowerType& type);
  // Measured tool supply voltage [V].
  int robotServiceGetToolPowerVoltageStatus(double& value);
  int robotServiceSetToolPowerTypeAndDigitalIOType(kavi_robot_namespace::ToolPowerType type,
                                                   kavi_robot_namespace::ToolIOType io0,
                                                   kavi_robot_namespace::ToolIOType io1,
                                                   kavi_robot_namespace::ToolIOType io2,
                                                   kavi_robot_namespace::ToolIOType io3);
  int robotServiceSetToolDigitalIOType(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                       kavi_robot_namespace::ToolIOType type);
  int robotServiceSetToolDOStatus(kavi_robot_namespace::ToolDigitalIOAddr addr,
                                  kavi_robot_namespace::IO_STATUS value);
  // By name: "T_DI/O_00" .. "T_DI/O_03".
  int robotServiceSetToolDOStatus(std::string name, kavi_robot_namespace::IO_STATUS value);
  int robotServiceGetAllToolDigitalIOStatus(
      std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  int robotServiceGetAllToolAIStatus(std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  // A tool line ("T_DI/O_0n") or analog input ("T_AI_0n") by name.
  int robotServiceGetToolIoStatus(std::string name, double& value);

  // ---- Global move profile (process-wide, shared by every facade) ----
  int robotServiceInitGlobalMoveProfile();
  int robotServiceSetGlobalMoveJointMaxAcc(
      const kavi_robot_namespace::JointVelcAccParam& moveMaxAcc);
  int robotServiceSetGlobalMoveJointMaxVelc(
      const kavi_robot_namespace::JointVelcAccParam& moveMaxVelc);
  void robotServiceGetGlobalMoveJointMaxAcc(kavi_robot_namespace::JointVelcAccParam& moveMaxAcc);
  void robotServiceGetGlobalMoveJointMaxVelc(kavi_robot_namespace::JointVelcAccParam& moveMaxVelc);
  int robotServiceSetGlobalMoveEndMaxLineAcc(double moveMaxAcc);
  int robotServiceSetGlobalMoveEndMaxLineVelc(double moveMaxVelc);
  void robotServiceGetGlobalMoveEndMaxLineAcc(double& moveMaxAcc);
  void robotServiceGetGlobalMoveEndMaxLineVelc(double& moveMaxVelc);
  int robotServiceSetGlobalMoveEndMaxAngleAcc(double moveMaxAcc);
  int robotServiceSetGlobalMoveEndMaxAngleVelc(double moveMaxVelc);
  void robotServiceGetGlobalMoveEndMaxAngleAcc(double& moveMaxAcc);
  void robotServiceGetGlobalMoveEndMaxAngleVelc(double& moveMaxVelc);
  void robotServiceClearGlobalWayPointVector();
  int robotServiceAddGlobalWayPoint(const kavi_robot_namespace::wayPoint_S& wayPoint);
  // The waypoint of the six joint angles, by forward kinematics.
  int robotServiceAddGlobalWayPoint(const double* jointAngle);
  void robotServiceGetGlobalWayPointVector(
      std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  float robotServiceGetGlobalBlendRadius();
  int robotServiceSetGlobalBlendRadius(float value);
  double robotServiceGetTrackPlaybackCycle();
  int robotServiceSetTrackPlaybackCycle(double second);
  int robotServiceGetGlobalCircularLoopTimes();
  void robotServiceSetGlobalCircularLoopTimes(int times);
  int robotServiceSetMoveRelativeParam(
      const kavi_robot_namespace::MoveRelative& relativeMoveOnBase);
  int robotServiceSetMoveRelativeParam(
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord);
  int robotServiceSetNoArrivalAhead();
  int robotServiceSetArrivalAheadDistanceMode(double distance);
  int robotServiceSetArrivalAheadTimeMode(double second);
  int robotServiceSetArrivalAheadBlendDistanceMode(double distance);
  int robotServiceSetTeachCoordinateSystem(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem);
  int robotServiceSetToolKinematicsParam(
      const kavi_robot_namespace::ToolKinematicsParam& toolKinematicsParam);
  int robotServiceSetNoneToolKinematicsParam();
  int robotServiceGetToolKinematicsParam(
      kavi_robot_namespace::ToolKinematicsParam& toolKinematicsParam);

  // ---- Motion ----
  // A blocking move returns when the arm has arrived (0), when the controller
  // reports an abnormal stop or the connection is lost
  // (ErrCode_MotionInterruptedByEvent), or at once when the request fails.
  // One blocking move at a time per facade.
  int robotServiceJointMove(kavi_robot_namespace::wayPoint_S& wayPoint, bool IsBolck);
  int robotServiceJointMove(double* jointAngle, bool IsBolck);
  int robotServiceFollowModeJointMove(double* jointAngle);
  // The Cartesian part of wayPoint is recomputed from its joints (and written
  // back) before it is sent.
  int robotServiceLineMove(kavi_robot_namespace::wayPoint_S& wayPoint, bool IsBolck);
  int robotServiceLineMove(double* jointAngle, bool IsBolck);
  int robotServiceRotateMove(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const double* rotateAxisOnUserCoord,
      double rotateAngle,
      bool IsBolck);
  // Through the global waypoint list (at least 3 waypoints).
  int robotServiceTrackMove(kavi_robot_namespace::move_track subMoveMode, bool IsBolck);
  int robotServiceTeachStart(kavi_robot_namespace::teach_mode mode, bool direction);
  int robotServiceTeachStop();
  int rootServiceRobotMoveControl(kavi_robot_namespace::RobotMoveControlCommand cmd);
  int robotMoveFastStop();

  // ---- Offline track, CAN-bus streaming, excitation trajectories ----
  // The controller holds the offline track and the CAN-bus mode; calls made
  // in the wrong mode are answered by the controller, not refused here.
  // At most 5000 waypoints per call (ErrCode_ParamError, nothing sent);
  // batches are appended in call order.
  int robotServiceOfflineTrackWaypointAppend(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  int robotServiceOfflineTrackWaypointClear();
  // Plays the stored track; blocking returns like a blocking move.
  int robotServiceOfflineTrackMoveStartup(bool IsBolck);
  int robotServiceOfflineTrackMoveStop();
  int robotServiceEnterTcp2CanbusMode();
  int robotServiceLeaveTcp2CanbusMode();
  // Returns once the controller has answered; the application sets the pace.
  int robotServiceSetRobotPosData2Canbus(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointVector);
  // Runs the controller's excitation trajectory trackFile; the identification
  // results are read afterwards with getDynIdentifyResultsService.
  int startupOfflineExcitTrajService(const char* trackFile,
                                     kavi_robot_namespace::Robot_Dyn_identify_traj type,
                                     int subtype,
                                     bool isBolck);

  // ---- Conveyor tracking (values passed on unchanged, no range checks) ----
  int robotServiceSetConveyorEncoderReset();
  int robotServiceSetConveyorStartup();
  int robotServiceSetConveyorStop();
  int robotServiceSetConveyorDir(int dir);
  int robotServiceSetRobotCameraCalib(
      const kavi_robot_namespace::RobotCameraCalib& robotCameraCalib);
  // [m/s]
  int robotServiceSetConveyorVelc(double conveyorVelc);
  int robotServiceSetEncoderValPerMeter(const uint32_t& encoderValPerMeter);
  // Tracking window along the belt [m].
  int robotServiceSetStartWindowUpstream(double startWindowUpstream);
  int robotServiceSetStartWindowDownstream(double startWindowDownstream);
  int robotServiceSetConveyorTrackDownstream(double trackDownstream);
  int robotServiceAppendObject2ConveyorTrackQueue(const kavi_robot_namespace::Pos& objectPos,
                                                  const kavi_robot_namespace::Ori& objectOri,
                                                  uint32_t timestamp);
  int robotServiceEnableConveyorTrack();
  // An empty answer leaves value unchanged.
  int robotServiceGetConveyorEncoderVal(int& value);
  int robotServiceSetRobotConveyorTrackMaxVelc(double robotConveyorTrackMaxVelc);
  int robotServiceSetRobotConveyorTrackMaxAcc(double robotConveyorTrackMaxAcc);
  // [s]
  int robotServiceSetRobotConveyorSystemDelay(double robotConveyorSystemDelay);
  int robotServiceSetRobotTool(const kavi_robot_namespace::ToolInEndDesc& robotTool);

  // ---- Composite operations: target moves, online mode, safety
  // configuration, collision class, waypoint file, one CAN-bus position ----
  // Moves by relativeMoveOnUserCoord.relativePosition [m] from the current
  // pose, the offset in the frame coordSystem.coordType names (base, current
  // flange, or the calibrated user frame); the orientation stays as it is
  // and relativeOri is not used. Nothing is sent when the current pose cannot
  // be read, the frame is not usable (ErrCode_ParamError or the calibration's
  // code) or no joint solution reaches the target (ErrCode_IkFailed).
  int robotMoveLineToTargetPositionByRelative(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      bool IsBolck);
  int robotMoveJointToTargetPositionByRelative(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::MoveRelative& relativeMoveOnUserCoord,
      bool IsBolck);
  // Joint angles (six, into jointAngle) that put the tip of toolInEndDesc at
  // toolEndPositionOnUserCoord [m] (base or calibrated user frame) with the
  // current orientation kept; jointAngle is untouched on failure.
  int getJointAngleByTargetPositionKeepCurrentOri(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      double* jointAngle);
  // Line or joint move that brings the tool tip there; nothing is sent when
  // the target cannot be computed.
  int robotMoveLineToTargetPosition(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      bool IsBolck);
  int robotMoveJointToTargetPosition(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      bool IsBolck);
  // The same target from a given flange waypoint; no controller access.
  // ErrCode_ParamError for EndCoordinate.
  static int getTargetWaypointByPosition(
      const kavi_robot_namespace::wayPoint_S& sourceWayPointOnBaseCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoordSystem,
      const kavi_robot_namespace::Pos& toolEndPosition,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::wayPoint_S& targetWayPointOnBaseCoord);

  // Controller input "CI00" (> 0.5 means online). A failed read reports
  // false and returns the read's code.
  int robotServiceIsOnlineMode(bool& isOnlineMode);
  // Controller input "CI01". A failed read reports true (the safe answer for
  // a caller that would otherwise take control) and returns the read's code.
  int robotServiceIsOnlineMasterMode(bool& isOnlineMasterMode);

  // Writes the safety configuration when the interface board supports it
  // (revision "?3?N" with N > '0', or a second character above '3'; else
  // ErrnoSucc and nothing is sent), then reads it back up to six times, 100 ms
  // apart, until it matches. ErrCode_Failed when it never matched; the write's
  // code when the write was refused. Blocks up to about 0.6 s.
  int robotServiceSetRobotSafetyConfig(const kavi_robot_namespace::RobotSafetyConfig& safetyConfig);

  // The controller's collision class; collisionGrade is meaningless on failure.
  int robotServiceGetRobotCollisionCurrentService(int& collisionGrade);

  // Appends a text file of waypoints to the controller's offline track: one
  // line per waypoint, six joint angles [rad] separated by commas, in file
  // order, in batches of 2000. Blank lines are skipped. The whole file is
  // read and checked first: a line without six finite numbers gives
  // ErrCode_ParamError (the line number is logged) and nothing is sent.
  // ErrCode_ParamError for a file that cannot be opened, ErrCode_Failed for
  // one without waypoints; a refused batch ends the append with its code and
  // is not sent again (the batches before it stay on the track).
  int robotServiceOfflineTrackWaypointAppend(const char* fileName);
  // One position (six joint angles [rad]) to the CAN-bus stream.
  int robotServiceSetRobotPosData2Canbus(double* jointAngle);

  // ---- Kinematics and coordinates (local computation, no controller) ----
  int robotServiceRobotFk(const double* jointAngle,
                          int size,
                          kavi_robot_namespace::wayPoint_S& wayPoint);
  int robotServiceRobotIk(const double* startPointJointAngle,
                          const kavi_robot_namespace::Pos& position,
                          const kavi_robot_namespace::Ori& ori,
                          kavi_robot_namespace::wayPoint_S& wayPoint);
  int robotServiceToolCalibration(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosVector,
      char poseCalibMethod,
      kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  int robotServiceToolCalibration(
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointPosCalibVector,
      const std::vector<kavi_robot_namespace::wayPoint_S>& wayPointOriCalibVector,
      kavi_robot_namespace::ToolKinematicsOriCalibrateMathod poseCalibMethod,
      kavi_robot_namespace::ToolInEndDesc& toolInEndDesc);
  int robotServiceCheckUserCoordinate(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem);
  int robotServiceUserCoordinateCalibration(
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& coordSystem,
      double* bInWPos,
      double* bInWOri,
      double* wInBPos);
  int robotServiceOriMatrixToQuaternion(double* eerot, kavi_robot_namespace::Ori& result);
  static int baseToUserCoordinate(
      const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord);
  static int userToBaseCoordinate(
      const kavi_robot_namespace::Pos& toolEndPositionOnUserCoord,
      const kavi_robot_namespace::Ori& toolEndOrientationOnUserCoord,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoord,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      kavi_robot_namespace::Ori& flangeCenterOrientationOnBase);
  static int userCoordPointToBasePoint(
      const kavi_robot_namespace::Pos& userCoordPoint,
      const kavi_robot_namespace::CoordCalibrateByJointAngleAndTool& userCoordSystem,
      kavi_robot_namespace::Pos& basePoint);
  static int endOrientation2ToolOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                            const kavi_robot_namespace::Ori& endOri,
                                            kavi_robot_namespace::Ori& toolOri);
  static int toolOrientation2EndOrientation(kavi_robot_namespace::Ori& tcpOriInEnd,
                                            const kavi_robot_namespace::Ori& toolOri,
                                            kavi_robot_namespace::Ori& endOri);
  int quaternionToRPY(const kavi_robot_namespace::Ori& ori, kavi_robot_namespace::Rpy& rpy);
  int RPYToQuaternion(const kavi_robot_namespace::Rpy& rpy, kavi_robot_namespace::Ori& ori);
  // Tool-end pose in the base frame of a flange pose and a tool.
  static int baseToBaseAdditionalTool(
      const kavi_robot_namespace::Pos& flangeCenterPositionOnBase,
      const kavi_robot_namespace::Ori& flangeCenterOrientationOnBase,
      const kavi_robot_namespace::ToolInEndDesc& toolInEndDesc,
      kavi_robot_namespace::Pos& toolEndPositionOnBase,
      kavi_robot_namespace::Ori& toolEndOrientationOnBase);

 private:
  // Receivers registered with the control service; arg is the facade.
  static void recvRealTimeJointStatusPushCallback(
      const kavi_robot_namespace::JointStatus* jointStatus,
      int size,
      void* arg);
  static void recvRealTimeWaypointPushCallback(const kavi_robot_namespace::wayPoint_S* waypoint,
                                               void* arg);
  static void recvRealTimeEndSpeedPushCallback(double speed, void* arg);
  static void recvRobotEventPushCallback(const kavi_robot_namespace::RobotEventInfo* info,
                                         void* arg);

  // Marks a thread inside a call for the lifetime of the call; the destructor
  // waits until none is left.
  class CallScope {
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
  class ServiceAccess {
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

// Field-by-field equality of two safety configurations; writes both records
// to standard output first.
bool robotSafetyConfigIsEqual(const kavi_robot_namespace::RobotSafetyConfig& safetyConfig1,
                              const kavi_robot_namespace::RobotSafetyConfig& safetyConfig2);
// Sleeps seconds [s] plus mSeconds [ms].
void setTimer(int seconds, int mSeconds);

#endif
