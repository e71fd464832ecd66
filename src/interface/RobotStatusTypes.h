/// @file RobotStatusTypes.h
/// Public status and parameter records exchanged with the controller: joint
/// status, diagnosis, device information, tool centre and tool dynamics,
/// gravity component, collision class, safety configuration and status, joint
/// offsets, and the enums of the arm's state and lifecycle.
/// Records marked "packed" have 1-byte alignment; the flat interface and the
/// Python module read them by that layout, which the static_asserts pin.
#ifndef RSKAVI_ROBOT_STATUS_TYPES_H
#define RSKAVI_ROBOT_STATUS_TYPES_H

#include <cstddef>
#include <cstdint>

static_assert(sizeof(bool) == 1, "the packed records need a one-byte bool");
static_assert(sizeof(float) == 4 && sizeof(double) == 8 && sizeof(int) == 4,
              "the records need 32-bit int and float and 64-bit double");

#pragma pack(push, 1)

/// Collision currents per joint and the active collision class (0..10); packed.
struct RobotCollisionCurrent {
  uint16_t JointCollisionCurrent[6][4];  ///< collision currents, four per joint
  uint8_t CollisionClass;                ///< active collision class (0..10)
};

#pragma pack(pop)

/// Tool-centre parameters handed to start-up: position of the payload's
/// centre of mass in the flange frame [m] and payload [kg].
struct TcpParam {
  float positionX;  ///< centre of mass x, flange frame [m]
  float positionY;  ///< centre of mass y, flange frame [m]
  float positionZ;  ///< centre of mass z, flange frame [m]
  float payload;    ///< [kg]
};

/// Tool-centre parameters for automatic and manual operation.
struct RobotTcpParam {
  TcpParam paramAutorun;  ///< automatic operation
  TcpParam paramManual;   ///< manual operation
};

static_assert(sizeof(RobotCollisionCurrent) == 49, "RobotCollisionCurrent layout");
static_assert(offsetof(RobotCollisionCurrent, CollisionClass) == 48,
              "RobotCollisionCurrent layout");
static_assert(sizeof(RobotTcpParam) == 32, "RobotTcpParam layout");

namespace kavi_robot_namespace {

#pragma pack(push, 1)

/// State of one joint as the controller reports it; packed.
struct JointStatus {
  int jointCurrentI;        ///< current [mA]
  int jointSpeedMoto;       ///< motor speed, as the joint reports it
  float jointPosJ;          ///< joint angle [rad]
  float jointCurVol;        ///< voltage [V]
  float jointCurTemp;       ///< temperature [degC]
  int jointTagCurrentI;     ///< target current [mA]
  float jointTagSpeedMoto;  ///< target motor speed
  float jointTagPosJ;       ///< target joint angle [rad]
  uint16_t jointErrorNum;   ///< joint error bits
};

/// Diagnosis of the arm and its controller; packed. The flags are true while
/// the condition holds.
struct RobotDiagnosis {
  uint8_t armCanbusStatus;          ///< state of the arm's CAN bus
  float armPowerCurrent;            ///< arm supply current [A]
  float armPowerVoltage;            ///< arm supply voltage [V]
  bool armPowerStatus;              ///< arm powered
  char contorllerTemp;              ///< controller temperature [degC]
  uint8_t contorllerHumidity;       ///< controller humidity [%]
  bool remoteHalt;                  ///< remote halt active
  bool softEmergency;               ///< soft emergency stop active
  bool remoteEmergency;             ///< remote emergency stop active
  bool robotCollision;              ///< a collision was detected
  bool forceControlMode;            ///< force control on
  bool brakeStuats;                 ///< true = brakes engaged (arm held), false = released
  float robotEndSpeed;              ///< flange speed [m/s]
  int robotMaxAcc;                  ///< maximum acceleration setting
  bool orpeStatus;                  ///< safety-IO status
  bool enableReadPose;              ///< pose reading at start-up enabled
  bool robotMountingPoseChanged;    ///< mounting pose changed
  bool encoderErrorStatus;          ///< encoder error
  bool staticCollisionDetect;       ///< static collision detection on
  uint8_t jointCollisionDetect;     ///< collision flags, one bit per joint
  bool encoderLinesError;           ///< encoder line count error
  bool jointErrorStatus;            ///< a joint reports an error
  bool singularityOverSpeedAlarm;   ///< overspeed near a singularity
  bool robotCurrentAlarm;           ///< current alarm
  uint8_t toolIoError;              ///< tool IO error code
  bool robotMountingPoseWarning;    ///< mounting pose warning
  uint16_t macTargetPosBufferSize;  ///< capacity of the controller's target buffer [waypoints]
  uint16_t macTargetPosDataSize;    ///< waypoints in the controller's target buffer
  uint8_t macDataInterruptWarning;  ///< the stream of targets was interrupted
};

/// Hardware and software versions of one joint; packed.
struct RobotJointVersion {
  char hw_version[8];   ///< hardware version text
  char sw_version[16];  ///< software version text
};

/// Product identifier of one joint; packed.
struct RobotJointProductID {
  char productID[16];  ///< product identifier text
};

/// Device information; packed. Every text is NUL-terminated within its field.
struct RobotDevInfo {
  uint8_t type;                           ///< device type
  char revision[16];                      ///< interface-board revision, e.g. "V3.1.0"
  char manu_id[16];                       ///< manufacturer
  char joint_type[16];                    ///< joint type
  RobotJointVersion joint_ver[8];         ///< versions of joints 1 to 6 (8 entries)
  char desc[64];                          ///< description
  RobotJointProductID jointProductID[8];  ///< product identifiers of joints 1 to 6 (8 entries)
  char slave_version[16];                 ///< slave board version
  char extio_version[16];                 ///< extension IO board version
};

/// Reduced-mode limits and safeguard configuration of the interface board;
/// packed. The values travel unchanged in the controller's own units.
struct RobotSafetyConfig {
  uint16_t robotReducedConfigJointSpeed[6];  ///< reduced-mode speed limit per joint
  uint32_t robotReducedConfigTcpSpeed;       ///< reduced-mode tool speed limit
  uint32_t robotReducedConfigTcpForce;       ///< reduced-mode tool force limit
  uint32_t robotReducedConfigMomentum;       ///< reduced-mode momentum limit
  uint32_t robotReducedConfigPower;          ///< reduced-mode power limit
  uint8_t robotSafeguradResetConfig;         ///< safeguard reset configuration
  uint8_t robotOperationalModeConfig;        ///< operational mode configuration
};

#pragma pack(pop)

/// Safety-IO status (all single bytes, so the natural layout has no padding).
struct OrpeSafetyStatus {
  uint8_t orpePause;             ///< safety pause input
  uint8_t orpeStop;              ///< safety stop input
  uint8_t orpeError[16];         ///< safety error bytes
  uint8_t systemEmergencyStop;   ///< system emergency stop
  uint8_t reducedModeError;      ///< reduced-mode error
  uint8_t safetyguardResetSucc;  ///< safeguard reset done
};

/// Inertia tensor of a tool about its centre of mass [kg m^2].
struct ToolInertia {
  double xx;  ///< [kg m^2]
  double xy;  ///< [kg m^2]
  double xz;  ///< [kg m^2]
  double yy;  ///< [kg m^2]
  double yz;  ///< [kg m^2]
  double zz;  ///< [kg m^2]
};

/// Tool dynamics: centre of mass in the flange frame [m], payload [kg] and
/// inertia [kg m^2].
struct ToolDynamicsParam {
  double positionX;         ///< centre of mass x, flange frame [m]
  double positionY;         ///< centre of mass y, flange frame [m]
  double positionZ;         ///< centre of mass z, flange frame [m]
  double payload;           ///< [kg]
  ToolInertia toolInertia;  ///< [kg m^2]
};

/// Gravity component measured by the controller, along the base axes.
struct RobotGravityComponent {
  float x;  ///< along base x
  float y;  ///< along base y
  float z;  ///< along base z
};

/// Zero-position offset of each joint [rad].
struct RobotJointOffset {
  double jointOffset[6];  ///< joints 1 to 6 [rad]
};

/// Motion state of the arm (ServiceInterface::robotServiceGetRobotCurrentState).
enum RobotState : int {
  RobotStopped = 0,  ///< no motion
  RobotRunning = 1,  ///< a move is running
  RobotPaused = 2,   ///< a move is paused
  RobotResumed = 3   ///< a paused move goes on
};

/// Whether the controller drives the real arm or simulates it.
enum RobotWorkMode : int {
  RobotModeSimulator = 0,  ///< the controller simulates the arm
  RobotModeReal = 1        ///< the controller drives the arm
};

/// Step of a firmware transfer (ServiceInterface::robotServiceUpdateRobotBoardFirmware):
/// start, data pieces, end, for the master or the slave board.
enum update_board_firmware_cmd : int {
  update_master_board_firmware_trans_start = 1,  ///< master board: start
  update_master_board_firmware_trans_data = 2,   ///< master board: one data piece
  update_master_board_firmware_trans_end = 3,    ///< master board: end
  update_slave_board_firmware_trans_start = 4,   ///< slave board: start
  update_slave_board_firmware_trans_data = 5,    ///< slave board: one data piece
  update_slave_board_firmware_trans_end = 6      ///< slave board: end
};

/// Result of a blocking start-up; the code of the start-up-done event.
enum ROBOT_SERVICE_STATE : int {
  ROBOT_SERVICE_READY = 0,          ///< ready
  ROBOT_SERVICE_STARTING = 1,       ///< starting
  ROBOT_SERVICE_WORKING = 2,        ///< working: powered, brakes released
  ROBOT_SERVICE_CLOSING = 3,        ///< shutting down
  ROBOT_SERVICE_CLOSED = 4,         ///< shut down
  ROBOT_SETVICE_FAULT_POWER = 5,    ///< start-up failed: power
  ROBOT_SETVICE_FAULT_BRAKE = 6,    ///< start-up failed: brake
  ROBOT_SETVICE_FAULT_NO_ROBOT = 7  ///< start-up failed: no arm
};

/// Sent as the one integer of a robot control request
/// (ServiceInterface::rootServiceRobotControl).
enum RobotControlCommand : int {
  RobotRelease = 0,                     ///< release the brakes
  RobotBrake = 1,                       ///< engage the brakes
  OverspeedWarning = 2,                 ///< overspeed warning
  OverspeedRecover = 3,                 ///< recover from overspeed
  DisableForceControl = 4,              ///< force control off
  EnableForceControl = 5,               ///< force control on
  OrpeOpen = 6,                         ///< safety IO on
  OrpeClose = 7,                        ///< safety IO off
  EnableReadPose = 8,                   ///< read the pose at start-up
  DisableReadPose = 9,                  ///< do not read the pose at start-up
  MountingPoseChanged = 10,             ///< mounting pose changed
  MountingPoseUnChanged = 11,           ///< mounting pose unchanged
  EnableStaticCollisionDetect = 12,     ///< static collision detection on
  DisableStaticCollisionDetect = 13,    ///< static collision detection off
  ClearSingularityOverSpeedAlarm = 14,  ///< clear the singularity overspeed alarm
  ClearRobotCurrentAlarm = 15           ///< clear the current alarm
};

static_assert(sizeof(JointStatus) == 34, "JointStatus layout");
static_assert(offsetof(JointStatus, jointTagPosJ) == 28, "JointStatus layout");
static_assert(offsetof(JointStatus, jointErrorNum) == 32, "JointStatus layout");

static_assert(sizeof(RobotDiagnosis) == 43, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, armPowerCurrent) == 1, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, contorllerTemp) == 10, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, robotEndSpeed) == 18, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, robotMaxAcc) == 22, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, jointCollisionDetect) == 31, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, toolIoError) == 36, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, macTargetPosBufferSize) == 38, "RobotDiagnosis layout");
static_assert(offsetof(RobotDiagnosis, macDataInterruptWarning) == 42, "RobotDiagnosis layout");

static_assert(sizeof(RobotJointVersion) == 24, "RobotJointVersion layout");
static_assert(sizeof(RobotDevInfo) == 465, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, revision) == 1, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, joint_ver) == 49, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, desc) == 241, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, jointProductID) == 305, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, slave_version) == 433, "RobotDevInfo layout");
static_assert(offsetof(RobotDevInfo, extio_version) == 449, "RobotDevInfo layout");

static_assert(sizeof(RobotSafetyConfig) == 30, "RobotSafetyConfig layout");
static_assert(offsetof(RobotSafetyConfig, robotReducedConfigTcpSpeed) == 12,
              "RobotSafetyConfig layout");
static_assert(offsetof(RobotSafetyConfig, robotSafeguradResetConfig) == 28,
              "RobotSafetyConfig layout");
static_assert(offsetof(RobotSafetyConfig, robotOperationalModeConfig) == 29,
              "RobotSafetyConfig layout");

static_assert(sizeof(OrpeSafetyStatus) == 21, "OrpeSafetyStatus layout");
static_assert(offsetof(OrpeSafetyStatus, systemEmergencyStop) == 18, "OrpeSafetyStatus layout");

static_assert(sizeof(RobotState) == sizeof(int) && sizeof(ROBOT_SERVICE_STATE) == sizeof(int),
              "the enums are int-sized");

}  // namespace kavi_robot_namespace

#endif
