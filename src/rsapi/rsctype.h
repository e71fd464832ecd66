/* The records, enumerations and callback types of the flat interface as a C
 * program sees them. Each one has the name, the fields and the layout of the
 * C++ record of src/interface (kavi_robot_namespace) that the library reads
 * and writes; a C++ test compares their sizes and offsets field by field.
 * Included by rstype.h when compiled as C; C++ callers get the C++ records.
 * Needs <stdint.h>, <stddef.h> and <stdbool.h> (rstype.h includes them). */
#ifndef RSKAVI_RSCTYPE_H
#define RSKAVI_RSCTYPE_H

/* ---- Geometry: metres, radians, quaternions (w, x, y, z) ---- */

typedef struct Pos {
  double x;
  double y;
  double z;
} Pos;

/* Two views of the same 24 bytes: positionVector[0], [1] and [2] alias position.x, y and z. */
typedef union cartesianPos_U {
  Pos position;
  double positionVector[3];
} cartesianPos_U;

typedef struct Ori {
  /* w comes first, so the identity rotation is {1, 0, 0, 0}. */
  double w;
  double x;
  double y;
  double z;
} Ori;

/* A flange pose in the base frame with the six joint angles [rad] reaching it. */
typedef struct wayPoint_S {
  /* cartPos and orientation form the Cartesian pose, and jointpos holds the six joint angles;
     rs_forward_kin fills all three from the angles. */
  cartesianPos_U cartPos;
  Ori orientation;
  double jointpos[6];
} wayPoint_S;

typedef struct JointParam {
  double jointPos[6];
} JointParam;

typedef struct JointVelcAccParam {
  double jointPara[6];
} JointVelcAccParam;

typedef struct ToolInEndDesc {
  /* The tool's offset and rotation relative to the flange. rs_base_to_base_additional_tool applies
     this to turn a flange pose into a tool-end pose. */
  Pos toolInEndPosition;
  Ori toolInEndOrientation;
} ToolInEndDesc;
/* The same record under a second name, so it is accepted by both rs_set_tool_end_param and
   rs_set_tool_kinematics_param. */
typedef ToolInEndDesc ToolKinematicsParam;

typedef struct Rpy {
  /* Three rotation angles in radians; rs_rpy_to_quaternion and rs_quaternion_to_rpy convert to and
     from Ori. */
  double rx;
  double ry;
  double rz;
} Rpy;

typedef enum coordinate_refer {
  /* rs_set_base_coord writes BaseCoordinate (0) into the plan. */
  BaseCoordinate = 0,
  EndCoordinate = 1,
  WorldCoordinate = 2
} coordinate_refer;

typedef enum CoordCalibrateMathod {
  Origin_AnyPointOnPositiveXAxis_AnyPointOnPositiveYAxis = 0,
  Origin_AnyPointOnPositiveYAxis_AnyPointOnPositiveZAxis = 1,
  Origin_AnyPointOnPositiveZAxis_AnyPointOnPositiveXAxis = 2,
  Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOYPlane = 3,
  Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOZPlane = 4,
  Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOZPlane = 5,
  Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOXPlane = 6,
  Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOXPlane = 7,
  Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOYPlane = 8,
  /* A count, not a method: the nine methods are 0 to 8. */
  CoordTypeCount = 9
} CoordCalibrateMathod;

typedef struct CoordCalibrateByJointAngleAndTool {
  /* coordType and methods tell how the three postures below define the frame. */
  coordinate_refer coordType;
  CoordCalibrateMathod methods;
  /* Three postures given by joint angles, one for each point a method names: the origin, then two
     points on an axis or in a plane. */
  JointParam wayPointArray[3];
  /* rs_set_base_coord keeps this field while clearing the postures. */
  ToolInEndDesc toolDesc;
} CoordCalibrateByJointAngleAndTool;
typedef CoordCalibrateByJointAngleAndTool CoordCalibrate;

/* ---- Motion ---- */

typedef enum move_track {
  /* The values jump from 13 to 101; nothing is defined in 14 to 100. */
  NO_TRACK = 0,
  TRACKING = 1,
  ARC_CIR = 2,
  CARTESIAN_MOVEP = 3,
  CARTESIAN_CUBICSPLINE = 4,
  CARTESIAN_UBSPLINEINTP = 5,
  CARTESIAN_GNUBSPLINEINTP = 6,
  JIONT_CUBICSPLINE = 7,
  JOINT_UBSPLINEINTP = 8,
  JOINT_GNUBSPLINEINTP = 9,
  ARC = 10,
  CIRCLE = 11,
  ARC_ORI_ROTATED = 12,
  CIRCLE_ORI_ROTATED = 13,
  ORI_POSITION_ROTATE_CIRCUMFERENCE = 101
} move_track;

typedef enum teach_mode {
  /* 0 means none, 1 to 6 select one joint, 7 to 9 are moves along x, y and z, and 10 to 12 are
     rotations about them. */
  NO_TEACH = 0,
  JOINT1 = 1,
  JOINT2 = 2,
  JOINT3 = 3,
  JOINT4 = 4,
  JOINT5 = 5,
  JOINT6 = 6,
  MOV_X = 7,
  MOV_Y = 8,
  MOV_Z = 9,
  ROT_X = 10,
  ROT_Y = 11,
  ROT_Z = 12
} teach_mode;

typedef enum Robot_Dyn_identify_traj {
  Dyn_identify_traj_none = 0,
  Dyn_identify_traj_robot = 1,
  Dyn_identify_traj_tool = 2,
  Dyn_identify_traj_tool_abort = 3
} Robot_Dyn_identify_traj;

/* Relative offset of moves: position [m] and rotation (identity: none). */
typedef struct MoveRelative {
  bool ena;
  /* A float array, unlike the double fields of Pos. */
  float relativePosition[3];
  Ori relativeOri;
} MoveRelative;

/* ---- Status, device and tool dynamics ---- */

#pragma pack(push, 1)

typedef struct JointStatus {
  /* Packed with no padding: eight 4-byte fields and one 2-byte field make 34 bytes, so the six
     records of rs_get_joint_status take 204 bytes. */
  int jointCurrentI;
  int jointSpeedMoto;
  float jointPosJ;
  float jointCurVol;
  float jointCurTemp;
  int jointTagCurrentI;
  float jointTagSpeedMoto;
  float jointTagPosJ;
  uint16_t jointErrorNum;
} JointStatus;

typedef struct RobotDiagnosis {
  /* Packed, so later fields sit at unaligned offsets; armPowerCurrent starts at byte 1, right
     after this one-byte field. */
  uint8_t armCanbusStatus;
  float armPowerCurrent;
  float armPowerVoltage;
  bool armPowerStatus;
  char contorllerTemp;
  uint8_t contorllerHumidity;
  bool remoteHalt;
  bool softEmergency;
  bool remoteEmergency;
  bool robotCollision;
  bool forceControlMode;
  bool brakeStuats;    /* true = brakes engaged (arm held), false = released */
  float robotEndSpeed; /* [m/s] */
  int robotMaxAcc;
  bool orpeStatus;
  bool enableReadPose;
  bool robotMountingPoseChanged;
  bool encoderErrorStatus;
  bool staticCollisionDetect;
  uint8_t jointCollisionDetect;
  bool encoderLinesError;
  bool jointErrorStatus;
  bool singularityOverSpeedAlarm;
  bool robotCurrentAlarm;
  uint8_t toolIoError;
  bool robotMountingPoseWarning;
  uint16_t macTargetPosBufferSize;
  uint16_t macTargetPosDataSize;
  uint8_t macDataInterruptWarning;
} RobotDiagnosis;

typedef struct RobotJointVersion {
  /* Fixed-size character fields, 8 + 16 = 24 bytes per joint. */
  char hw_version[8];
  char sw_version[16];
} RobotJointVersion;

typedef struct RobotJointProductID {
  char productID[16];
} RobotJointProductID;

typedef struct RobotDevInfo {
  /* Packed total is 1 + 3 × 16 + 8 × 24 + 64 + 8 × 16 + 2 × 16 = 465 bytes; joint_ver and
     jointProductID have eight slots each. */
  uint8_t type;
  char revision[16];
  char manu_id[16];
  char joint_type[16];
  RobotJointVersion joint_ver[8];
  char desc[64];
  RobotJointProductID jointProductID[8];
  char slave_version[16];
  char extio_version[16];
} RobotDevInfo;

#pragma pack(pop)

typedef struct ToolInertia {
  /* The six distinct entries of a symmetric 3 × 3 matrix, upper triangle row by row. */
  double xx;
  double xy;
  double xz;
  double yy;
  double yz;
  double zz;
} ToolInertia;

typedef struct ToolDynamicsParam {
  /* Ten doubles, 80 bytes, declared outside the packed block; rs_robot_startup and
     rs_set_tool_dynamics_param both take this record. */
  double positionX;
  double positionY;
  double positionZ;
  double payload;
  ToolInertia toolInertia;
} ToolDynamicsParam;

typedef struct RobotGravityComponent {
  /* float, unlike the double geometry records. */
  float x;
  float y;
  float z;
} RobotGravityComponent;

typedef enum RobotState {
  RobotStopped = 0,
  RobotRunning = 1,
  RobotPaused = 2,
  RobotResumed = 3
} RobotState;

typedef enum RobotWorkMode { RobotModeSimulator = 0, RobotModeReal = 1 } RobotWorkMode;

typedef enum ROBOT_SERVICE_STATE {
  /* rs_robot_startup writes one of these values through its state pointer. */
  ROBOT_SERVICE_READY = 0,
  ROBOT_SERVICE_STARTING = 1,
  ROBOT_SERVICE_WORKING = 2,
  ROBOT_SERVICE_CLOSING = 3,
  ROBOT_SERVICE_CLOSED = 4,
  ROBOT_SETVICE_FAULT_POWER = 5,
  ROBOT_SETVICE_FAULT_BRAKE = 6,
  ROBOT_SETVICE_FAULT_NO_ROBOT = 7
} ROBOT_SERVICE_STATE;

typedef enum RobotControlCommand {
  /* rs_robot_control accepts exactly this range, 0 to 15. Most commands come in on/off pairs, such
     as 4 and 5. */
  RobotRelease = 0,
  RobotBrake = 1,
  OverspeedWarning = 2,
  OverspeedRecover = 3,
  DisableForceControl = 4,
  EnableForceControl = 5,
  OrpeOpen = 6,
  OrpeClose = 7,
  EnableReadPose = 8,
  DisableReadPose = 9,
  MountingPoseChanged = 10,
  MountingPoseUnChanged = 11,
  EnableStaticCollisionDetect = 12,
  DisableStaticCollisionDetect = 13,
  ClearSingularityOverSpeedAlarm = 14,
  ClearRobotCurrentAlarm = 15
} RobotControlCommand;

/* ---- IO ---- */

typedef enum RobotIoType {
  /* Three groups of four in the order DI, DO, AI, AO: controller board, user board, then tool. The
     value is group × 4 + kind; for example, RobotToolAI = 2 × 4 + 2 = 10. */
  RobotBoardControllerDI = 0,
  RobotBoardControllerDO = 1,
  RobotBoardControllerAI = 2,
  RobotBoardControllerAO = 3,
  RobotBoardUserDI = 4,
  RobotBoardUserDO = 5,
  RobotBoardUserAI = 6,
  RobotBoardUserAO = 7,
  RobotToolDI = 8,
  RobotToolDO = 9,
  RobotToolAI = 10,
  RobotToolAO = 11
} RobotIoType;

typedef enum IO_STATUS { IO_STATUS_INVALID = 0, IO_STATUS_VALID = 1 } IO_STATUS;

typedef struct RobotIoDesc {
  /* ioId and ioName are fixed 32-byte character fields, and ioValue is a double whatever ioType
     holds. */
  char ioId[32];
  RobotIoType ioType;
  char ioName[32];
  int ioAddr;
  double ioValue;
} RobotIoDesc;

typedef enum ToolPowerType { OUT_0V = 0, OUT_12V = 1, OUT_24V = 2 } ToolPowerType;

typedef enum ToolIOType { IO_IN = 0, IO_OUT = 1 } ToolIOType;

typedef enum ToolDigitalIOAddr {
  TOOL_DIGITAL_IO_0 = 0,
  TOOL_DIGITAL_IO_1 = 1,
  TOOL_DIGITAL_IO_2 = 2,
  TOOL_DIGITAL_IO_3 = 3
} ToolDigitalIOAddr;

/* ---- Events and callbacks ---- */

/* The event types the controller sends; other values pass through as they are. */
typedef enum RobotEventType {
  /* Controller events run from 0 to 50, then jump to 100 and 101. The library itself raises 900,
     and 1000 to 65535 is a user range. */
  RobotEvent_armCanbusError = 0,
  RobotEvent_remoteHalt = 1,
  RobotEvent_remoteEmergencyStop = 2,
  RobotEvent_jointError = 3,
  RobotEvent_forceControl = 4,
  RobotEvent_exitForceControl = 5,
  RobotEvent_softEmergency = 6,
  RobotEvent_exitSoftEmergency = 7,
  RobotEvent_collision = 8,
  RobotEvent_collisionStatusChanged = 9,
  RobotEvent_tcpParametersSucc = 10,
  RobotEvent_powerChanged = 11,
  RobotEvent_ArmPowerOff = 12,
  RobotEvent_mountingPoseChanged = 13,
  RobotEvent_encoderError = 14,
  RobotEvent_encoderLinesError = 15,
  RobotEvent_singularityOverspeed = 16,
  RobotEvent_currentAlarm = 17,
  RobotEvent_toolioError = 18,
  RobotEvent_robotStartupPhase = 19,
  RobotEvent_robotStartupDoneResult = 20,
  RobotEvent_robotShutdownDone = 21,
  RobotEvent_atTrackTargetPos = 22,
  RobotSetPowerOnDone = 23,
  RobotReleaseBrakeDone = 24,
  RobotEvent_robotControllerStateChaned = 25,
  RobotEvent_robotControllerError = 26,
  RobotEvent_socketDisconnected = 27,
  RobotEvent_robotControlException = 28,
  RobotEvent_trackPlayInterrupte = 29,
  RobotEvent_staticCollisionStatusChanged = 30,
  RobotEvent_MountingPoseWarning = 31,
  RobotEvent_MacDataInterruptWarning = 32,
  RobotEvent_ToolIoError = 33,
  RobotEvent_InterfacBoardSafeIoEvent = 34,
  RobotEvent_RobotHandShakeSucc = 35,
  RobotEvent_RobotHandShakeFailed = 36,
  RobotEvent_RobotErrorInfoNotify = 37,
  RobotEvent_InterfacBoardDIChanged = 38,
  RobotEvent_InterfacBoardDOChanged = 39,
  RobotEvent_InterfacBoardAIChanged = 40,
  RobotEvent_InterfacBoardAOChanged = 41,
  RobotEvent_UpdateJoint6Rot360Flag = 42,
  RobotEvent_RobotMoveControlDone = 43,
  RobotEvent_RobotMoveControlStopDone = 44,
  RobotEvent_RobotMoveControlPauseDone = 45,
  RobotEvent_RobotMoveControlContinueDone = 46,
  RobotEvent_RobotSwitchToOnlineMaster = 47,
  RobotEvent_RobotSwitchToOnlineSlave = 48,
  RobotEvent_ConveyorTrackRobotStartup = 49,
  RobotEvent_ConveyorTrackRobotCatchup = 50,
  RobotEvent_exceptEvent = 100,
  robot_event_unknown = 101,
  RobotEvent_linkRestored = 900, /* the library's own: automatic reconnection succeeded */
  RobotEvent_User = 1000,
  RobotEvent_MaxUser = 65535
} RobotEventType;

/* The event text as the library holds it (the library's C++ string): `text`
 * points to `length` characters followed by a NUL; the rest is the string's
 * own storage. Read it, never change it: the record stays the library's. */
typedef struct RobotEventText {
  /* On a 64-bit target, the pointer, the length and the 16-byte union make 32 bytes, the size
     rsapi_status.cpp asserts for std::string. In that string, short texts sit in local and longer
     ones live on the heap, with capacity kept in the union. */
  const char* text;
  size_t length;
  union {
    char local[16];
    size_t capacity;
  } storage;
} RobotEventText;

typedef struct RobotEventInfo {
  RobotEventType eventType;
  int eventCode;
  /* Follows two 4-byte fields, at offset 8, so the whole record is 40 bytes on a 64-bit target. */
  RobotEventText eventContent;
} RobotEventInfo;

/* The link to the controller (rs_get_link_stats); see RobotLinkTypes.h. */
typedef enum RobotLinkState {
  RobotLink_Disconnected = 0,
  RobotLink_Connected = 1,
  RobotLink_Reconnecting = 2
} RobotLinkState;

typedef struct RobotLinkPushStats {
  uint64_t frames;
  uint64_t gaps;
  double periodMs;
} RobotLinkPushStats;

typedef struct RobotLinkRoundTrip {
  uint64_t count;
  /* p50Ms and p99Ms are percentiles and maxMs is the largest value, all in milliseconds. */
  double p50Ms;
  double p99Ms;
  double maxMs;
} RobotLinkRoundTrip;

typedef struct RobotLinkStats {
  RobotLinkState state;
  uint64_t connectionGeneration;
  double uptimeS;
  uint64_t requestsSent;
  uint64_t requestsAnswered;
  uint64_t requestsTimedOut;
  RobotLinkRoundTrip roundTripLastMinute;
  RobotLinkRoundTrip roundTripSinceConnect;
  uint64_t resyncBytesSkipped;
  uint64_t resyncs;
  uint64_t framesDroppedLate;
  uint64_t framesDroppedDuplicate;
  RobotLinkPushStats jointStatusPushes;
  RobotLinkPushStats jointAnglePushes;
  RobotLinkPushStats endSpeedPushes;
  RobotLinkPushStats events;
  double msSinceLastByte;
  /* Plain ints rather than RobotEventType, so any event value fits. */
  int lastErrorEventType;
  int lastErrorEventCode;
  double lastErrorEventAgeMs;
  uint64_t reconnects;
  uint64_t reconnectAttempts;
} RobotLinkStats;

/* Called on the connection's receive thread; the records live for the call. */
typedef void (*RobotEventCallback)(const RobotEventInfo* event, void* arg);
/* speed is a double here, although RobotDiagnosis::robotEndSpeed is a float. */
typedef void (*RealTimeEndSpeedCallback)(double speed, void* arg); /* [m/s] */
/* size is the number of JointStatus records behind the pointer. */
typedef void (*RealTimeJointStatusCallback)(const JointStatus* jointStatus, int size, void* arg);
typedef void (*RealTimeRoadPointCallback)(const wayPoint_S* wayPoint, void* arg);

#endif
