/// @file RobotEventTypes.h
/// Robot events pushed by the controller and the four callback types through
/// which events and real-time data reach the application (called on the
/// connection's receive thread; the records live only for the call).
#ifndef RSKAVI_ROBOT_EVENT_TYPES_H
#define RSKAVI_ROBOT_EVENT_TYPES_H

#include <string>

#include "RobotGeometryTypes.h"
#include "RobotStatusTypes.h"

namespace kavi_robot_namespace {

/// Type of a robot event. The event type travels as a plain int32, so values
/// outside this list pass through unchanged; the fixed underlying type makes
/// every int32 valid.
enum RobotEventType : int {
  RobotEvent_armCanbusError = 0,           ///< CAN bus error of the arm
  RobotEvent_remoteHalt = 1,               ///< remote halt
  RobotEvent_remoteEmergencyStop = 2,      ///< remote emergency stop
  RobotEvent_jointError = 3,               ///< a joint reports an error
  RobotEvent_forceControl = 4,             ///< force control entered
  RobotEvent_exitForceControl = 5,         ///< force control left
  RobotEvent_softEmergency = 6,            ///< soft emergency stop (also ends a move-control wait)
  RobotEvent_exitSoftEmergency = 7,        ///< soft emergency stop cleared
  RobotEvent_collision = 8,                ///< collision detected
  RobotEvent_collisionStatusChanged = 9,   ///< collision status changed
  RobotEvent_tcpParametersSucc = 10,       ///< tool parameters taken
  RobotEvent_powerChanged = 11,            ///< arm power changed
  RobotEvent_ArmPowerOff = 12,             ///< arm powered off
  RobotEvent_mountingPoseChanged = 13,     ///< mounting pose changed
  RobotEvent_encoderError = 14,            ///< encoder error
  RobotEvent_encoderLinesError = 15,       ///< encoder line count error
  RobotEvent_singularityOverspeed = 16,    ///< overspeed near a singularity
  RobotEvent_currentAlarm = 17,            ///< current alarm
  RobotEvent_toolioError = 18,             ///< tool IO error
  RobotEvent_robotStartupPhase = 19,       ///< start-up phase reached
  RobotEvent_robotStartupDoneResult = 20,  ///< start-up done; the code is a ROBOT_SERVICE_STATE
  RobotEvent_robotShutdownDone = 21,       ///< shutdown done
  RobotEvent_atTrackTargetPos = 22,        ///< the arm arrived at the move's target
  RobotSetPowerOnDone = 23,                ///< power-on done
  RobotReleaseBrakeDone = 24,              ///< brake release done
  RobotEvent_robotControllerStateChaned = 25,  ///< controller state (code 0 ends a blocking move)
  RobotEvent_robotControllerError = 26,        ///< controller error (ends a blocking move)
  RobotEvent_socketDisconnected = 27,          ///< the connection was lost (raised by the library)
  RobotEvent_robotControlException = 28,       ///< robot control exception
  RobotEvent_trackPlayInterrupte = 29,         ///< track playback interrupted
  RobotEvent_staticCollisionStatusChanged = 30,  ///< static collision status changed
  RobotEvent_MountingPoseWarning = 31,           ///< mounting pose warning
  RobotEvent_MacDataInterruptWarning = 32,       ///< stream of targets interrupted
  RobotEvent_ToolIoError = 33,                   ///< tool IO error
  RobotEvent_InterfacBoardSafeIoEvent = 34,      ///< safety IO of the interface board changed
  RobotEvent_RobotHandShakeSucc = 35,            ///< handshake succeeded
  RobotEvent_RobotHandShakeFailed = 36,          ///< handshake failed
  RobotEvent_RobotErrorInfoNotify = 37,  ///< controller error information, as text in eventContent
  RobotEvent_InterfacBoardDIChanged = 38,        ///< a board digital input changed
  RobotEvent_InterfacBoardDOChanged = 39,        ///< a board digital output changed
  RobotEvent_InterfacBoardAIChanged = 40,        ///< a board analog input changed
  RobotEvent_InterfacBoardAOChanged = 41,        ///< a board analog output changed
  RobotEvent_UpdateJoint6Rot360Flag = 42,        ///< joint 6 full turn on (code > 0) or off
  RobotEvent_RobotMoveControlDone = 43,          ///< move control done
  RobotEvent_RobotMoveControlStopDone = 44,      ///< stop done
  RobotEvent_RobotMoveControlPauseDone = 45,     ///< pause done
  RobotEvent_RobotMoveControlContinueDone = 46,  ///< continue done
  RobotEvent_RobotSwitchToOnlineMaster = 47,     ///< switched to online master mode
  RobotEvent_RobotSwitchToOnlineSlave = 48,      ///< switched to online slave mode
  RobotEvent_ConveyorTrackRobotStartup = 49,     ///< conveyor tracking started following an object
  RobotEvent_ConveyorTrackRobotCatchup = 50,     ///< conveyor tracking caught up with the object
  RobotEvent_exceptEvent = 100,                  ///< exception event
  robot_event_unknown = 101,                     ///< unknown event
  /// Not from the controller: the library's own "link restored" event, sent to
  /// the event callback when automatic reconnection has brought a lost link
  /// back (logged in again, pushes switched on again). Its code is the number
  /// of attempts it took; its text reads "link restored after N attempt(s),
  /// outage M ms". Outside the controller's numbers and the user range.
  RobotEvent_linkRestored = 900,
  RobotEvent_User = 1000,     ///< first user-defined event type
  RobotEvent_MaxUser = 65535  ///< last user-defined event type
};

/// One robot event as the application receives it.
struct RobotEventInfo {
  RobotEventType eventType;  ///< what happened
  int eventCode;             ///< event-specific code (start-up done: a ROBOT_SERVICE_STATE)
  std::string eventContent;  ///< event-specific text, often empty
};

/// Receives every robot event, on the receive thread; event is valid for the
/// call only, arg is the pointer given at registration.
typedef void (*RobotEventCallback)(const RobotEventInfo* event, void* arg);
/// Receives the pushed flange speed [m/s], on the receive thread.
typedef void (*RealTimeEndSpeedCallback)(double speed, void* arg);
/// Receives the pushed joint status, on the receive thread; jointStatus is an
/// array of `size` records (always 6), valid for the call only.
typedef void (*RealTimeJointStatusCallback)(const JointStatus* jointStatus, int size, void* arg);
/// Receives the pushed waypoint (joint angles from the controller, flange pose
/// computed by the library), on the receive thread; valid for the call only.
typedef void (*RealTimeRoadPointCallback)(const wayPoint_S* wayPoint, void* arg);

static_assert(sizeof(RobotEventType) == sizeof(int), "RobotEventType is int-sized");

}  // namespace kavi_robot_namespace

#endif
