// The records a C program sees through rsapi.h have exactly the layout of the
// C++ records the library reads and writes: size, alignment and the offset of
// every field, checked at compile time. The C view of the event text is
// checked against a live std::string at run time (short and long texts).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "rsapi.h"

// The C declarations, compiled as C++ inside a namespace of their own.
namespace cview {
#include "rsctype.h"
}

namespace {

namespace k = kavi_robot_namespace;

// Compares the size and alignment of a record as the C header declares it with the library's own.
// Both must agree: a C array of records steps by the size, and a record nested in another is
// placed by its alignment. The message names the type by stringizing, for example "Pos size".
#define SAME_SIZE(T)                                           \
  static_assert(sizeof(cview::T) == sizeof(k::T), #T " size"); \
  static_assert(alignof(cview::T) == alignof(k::T), #T " alignment")

// Compares a field's offset and its size. The size check catches a field that shrank or grew while
// trailing padding kept every offset and the record size equal, for example a last field changing
// from int to short. sizeof on T::f needs no object, as C++ allows.
#define SAME_FIELD(T, f)                                                          \
  static_assert(offsetof(cview::T, f) == offsetof(k::T, f), #T "." #f " offset"); \
  static_assert(sizeof(cview::T::f) == sizeof(k::T::f), #T "." #f " size")

// The link statistics records are checked field by field. A field added, moved or retyped on one
// side only shifts an offset or a size and fails the build, instead of handing a C caller
// misplaced counters.
SAME_SIZE(RobotLinkPushStats);
SAME_FIELD(RobotLinkPushStats, frames);
SAME_FIELD(RobotLinkPushStats, gaps);
SAME_FIELD(RobotLinkPushStats, periodMs);
SAME_SIZE(RobotLinkRoundTrip);
SAME_FIELD(RobotLinkRoundTrip, count);
SAME_FIELD(RobotLinkRoundTrip, p50Ms);
SAME_FIELD(RobotLinkRoundTrip, p99Ms);
SAME_FIELD(RobotLinkRoundTrip, maxMs);
SAME_SIZE(RobotLinkStats);
SAME_FIELD(RobotLinkStats, state);
SAME_FIELD(RobotLinkStats, connectionGeneration);
SAME_FIELD(RobotLinkStats, uptimeS);
SAME_FIELD(RobotLinkStats, requestsSent);
SAME_FIELD(RobotLinkStats, requestsAnswered);
SAME_FIELD(RobotLinkStats, requestsTimedOut);
SAME_FIELD(RobotLinkStats, roundTripLastMinute);
SAME_FIELD(RobotLinkStats, roundTripSinceConnect);
SAME_FIELD(RobotLinkStats, resyncBytesSkipped);
SAME_FIELD(RobotLinkStats, resyncs);
SAME_FIELD(RobotLinkStats, framesDroppedLate);
SAME_FIELD(RobotLinkStats, framesDroppedDuplicate);
SAME_FIELD(RobotLinkStats, jointStatusPushes);
SAME_FIELD(RobotLinkStats, jointAnglePushes);
SAME_FIELD(RobotLinkStats, endSpeedPushes);
SAME_FIELD(RobotLinkStats, events);
SAME_FIELD(RobotLinkStats, msSinceLastByte);
SAME_FIELD(RobotLinkStats, lastErrorEventType);
SAME_FIELD(RobotLinkStats, lastErrorEventCode);
SAME_FIELD(RobotLinkStats, lastErrorEventAgeMs);
SAME_FIELD(RobotLinkStats, reconnects);
SAME_FIELD(RobotLinkStats, reconnectAttempts);

SAME_SIZE(Pos);
SAME_FIELD(Pos, x);
SAME_FIELD(Pos, y);
SAME_FIELD(Pos, z);

SAME_SIZE(cartesianPos_U);
SAME_FIELD(cartesianPos_U, position);
SAME_FIELD(cartesianPos_U, positionVector);

SAME_SIZE(Ori);
SAME_FIELD(Ori, w);
SAME_FIELD(Ori, x);
SAME_FIELD(Ori, y);
SAME_FIELD(Ori, z);

// Only the offsets and sizes of the three fields are compared here. Their insides rest on the
// checks of their own records, where those are made in this file.
SAME_SIZE(wayPoint_S);
SAME_FIELD(wayPoint_S, cartPos);
SAME_FIELD(wayPoint_S, orientation);
SAME_FIELD(wayPoint_S, jointpos);

SAME_SIZE(JointParam);
SAME_FIELD(JointParam, jointPos);
SAME_SIZE(JointVelcAccParam);
SAME_FIELD(JointVelcAccParam, jointPara);

SAME_SIZE(ToolInEndDesc);
SAME_FIELD(ToolInEndDesc, toolInEndPosition);
SAME_FIELD(ToolInEndDesc, toolInEndOrientation);
// Only the size is compared for this name; its alignment and fields are not checked here.
static_assert(sizeof(cview::ToolKinematicsParam) == sizeof(k::ToolKinematicsParam), "alias");

SAME_SIZE(Rpy);
SAME_FIELD(Rpy, rx);
SAME_FIELD(Rpy, ry);
SAME_FIELD(Rpy, rz);

SAME_SIZE(CoordCalibrateByJointAngleAndTool);
SAME_FIELD(CoordCalibrateByJointAngleAndTool, coordType);
SAME_FIELD(CoordCalibrateByJointAngleAndTool, methods);
SAME_FIELD(CoordCalibrateByJointAngleAndTool, wayPointArray);
SAME_FIELD(CoordCalibrateByJointAngleAndTool, toolDesc);

SAME_SIZE(MoveRelative);
SAME_FIELD(MoveRelative, ena);
SAME_FIELD(MoveRelative, relativePosition);
SAME_FIELD(MoveRelative, relativeOri);

SAME_SIZE(JointStatus);
SAME_FIELD(JointStatus, jointCurrentI);
SAME_FIELD(JointStatus, jointSpeedMoto);
SAME_FIELD(JointStatus, jointPosJ);
SAME_FIELD(JointStatus, jointCurVol);
SAME_FIELD(JointStatus, jointCurTemp);
SAME_FIELD(JointStatus, jointTagCurrentI);
SAME_FIELD(JointStatus, jointTagSpeedMoto);
SAME_FIELD(JointStatus, jointTagPosJ);
SAME_FIELD(JointStatus, jointErrorNum);

SAME_SIZE(RobotDiagnosis);
SAME_FIELD(RobotDiagnosis, armCanbusStatus);
SAME_FIELD(RobotDiagnosis, armPowerCurrent);
SAME_FIELD(RobotDiagnosis, armPowerVoltage);
SAME_FIELD(RobotDiagnosis, armPowerStatus);
SAME_FIELD(RobotDiagnosis, contorllerTemp);
SAME_FIELD(RobotDiagnosis, contorllerHumidity);
SAME_FIELD(RobotDiagnosis, remoteHalt);
SAME_FIELD(RobotDiagnosis, softEmergency);
SAME_FIELD(RobotDiagnosis, remoteEmergency);
SAME_FIELD(RobotDiagnosis, robotCollision);
SAME_FIELD(RobotDiagnosis, forceControlMode);
SAME_FIELD(RobotDiagnosis, brakeStuats);
SAME_FIELD(RobotDiagnosis, robotEndSpeed);
SAME_FIELD(RobotDiagnosis, robotMaxAcc);
SAME_FIELD(RobotDiagnosis, orpeStatus);
SAME_FIELD(RobotDiagnosis, enableReadPose);
SAME_FIELD(RobotDiagnosis, robotMountingPoseChanged);
SAME_FIELD(RobotDiagnosis, encoderErrorStatus);
SAME_FIELD(RobotDiagnosis, staticCollisionDetect);
SAME_FIELD(RobotDiagnosis, jointCollisionDetect);
SAME_FIELD(RobotDiagnosis, encoderLinesError);
SAME_FIELD(RobotDiagnosis, jointErrorStatus);
SAME_FIELD(RobotDiagnosis, singularityOverSpeedAlarm);
SAME_FIELD(RobotDiagnosis, robotCurrentAlarm);
SAME_FIELD(RobotDiagnosis, toolIoError);
SAME_FIELD(RobotDiagnosis, robotMountingPoseWarning);
SAME_FIELD(RobotDiagnosis, macTargetPosBufferSize);
SAME_FIELD(RobotDiagnosis, macTargetPosDataSize);
SAME_FIELD(RobotDiagnosis, macDataInterruptWarning);

SAME_SIZE(RobotJointVersion);
SAME_FIELD(RobotJointVersion, hw_version);
SAME_FIELD(RobotJointVersion, sw_version);
SAME_SIZE(RobotJointProductID);
SAME_FIELD(RobotJointProductID, productID);

SAME_SIZE(RobotDevInfo);
SAME_FIELD(RobotDevInfo, type);
SAME_FIELD(RobotDevInfo, revision);
SAME_FIELD(RobotDevInfo, manu_id);
SAME_FIELD(RobotDevInfo, joint_type);
SAME_FIELD(RobotDevInfo, joint_ver);
SAME_FIELD(RobotDevInfo, desc);
SAME_FIELD(RobotDevInfo, jointProductID);
SAME_FIELD(RobotDevInfo, slave_version);
SAME_FIELD(RobotDevInfo, extio_version);

SAME_SIZE(ToolInertia);
SAME_FIELD(ToolInertia, xx);
SAME_FIELD(ToolInertia, xy);
SAME_FIELD(ToolInertia, xz);
SAME_FIELD(ToolInertia, yy);
SAME_FIELD(ToolInertia, yz);
SAME_FIELD(ToolInertia, zz);

SAME_SIZE(ToolDynamicsParam);
SAME_FIELD(ToolDynamicsParam, positionX);
SAME_FIELD(ToolDynamicsParam, positionY);
SAME_FIELD(ToolDynamicsParam, positionZ);
SAME_FIELD(ToolDynamicsParam, payload);
SAME_FIELD(ToolDynamicsParam, toolInertia);

SAME_SIZE(RobotGravityComponent);
SAME_FIELD(RobotGravityComponent, x);
SAME_FIELD(RobotGravityComponent, y);
SAME_FIELD(RobotGravityComponent, z);

SAME_SIZE(RobotIoDesc);
SAME_FIELD(RobotIoDesc, ioId);
SAME_FIELD(RobotIoDesc, ioType);
SAME_FIELD(RobotIoDesc, ioName);
SAME_FIELD(RobotIoDesc, ioAddr);
SAME_FIELD(RobotIoDesc, ioValue);

// Enumerations travel by value and inside records: int-sized on both sides.
SAME_SIZE(coordinate_refer);
SAME_SIZE(CoordCalibrateMathod);
SAME_SIZE(move_track);
SAME_SIZE(teach_mode);
SAME_SIZE(Robot_Dyn_identify_traj);
SAME_SIZE(RobotState);
SAME_SIZE(RobotWorkMode);
SAME_SIZE(ROBOT_SERVICE_STATE);
SAME_SIZE(RobotControlCommand);
SAME_SIZE(RobotIoType);
SAME_SIZE(IO_STATUS);
SAME_SIZE(ToolPowerType);
SAME_SIZE(ToolIOType);
SAME_SIZE(ToolDigitalIOAddr);
SAME_SIZE(RobotEventType);

// Enumerators that differ between the views would change what a C caller asks for.
static_assert(cview::WorldCoordinate == static_cast<int>(k::WorldCoordinate), "enumerator");
// Each enumeration is checked through a single enumerator. The library's value is cast to int so
// both sides compare as plain integers, whatever the library enumeration's underlying type.
// Enumerators not listed here are not compared.
static_assert(cview::ORI_POSITION_ROTATE_CIRCUMFERENCE ==
                  static_cast<int>(k::ORI_POSITION_ROTATE_CIRCUMFERENCE),
              "enumerator");
static_assert(cview::ROT_Z == static_cast<int>(k::ROT_Z), "enumerator");
static_assert(cview::ROBOT_SETVICE_FAULT_NO_ROBOT ==
                  static_cast<int>(k::ROBOT_SETVICE_FAULT_NO_ROBOT),
              "enumerator");
static_assert(cview::ClearRobotCurrentAlarm == static_cast<int>(k::ClearRobotCurrentAlarm),
              "enumerator");
static_assert(cview::RobotToolAO == static_cast<int>(k::RobotToolAO), "enumerator");
static_assert(cview::TOOL_DIGITAL_IO_3 == static_cast<int>(k::TOOL_DIGITAL_IO_3), "enumerator");
static_assert(cview::RobotEvent_ConveyorTrackRobotCatchup ==
                  static_cast<int>(k::RobotEvent_ConveyorTrackRobotCatchup),
              "enumerator");
static_assert(cview::RobotEvent_MaxUser == static_cast<int>(k::RobotEvent_MaxUser), "enumerator");

// The library's record holds its text in a std::string, while the C view reads a text field and a
// length at the same place. Equal size, alignment and eventContent offset are what let the test
// below read one record through the other.
SAME_SIZE(RobotEventInfo);
SAME_FIELD(RobotEventInfo, eventType);
SAME_FIELD(RobotEventInfo, eventCode);
SAME_FIELD(RobotEventInfo, eventContent);

// The interface's own records, one declaration for both languages.
static_assert(offsetof(CustomUserCoord, used) == sizeof(CoordCalibrate), "CustomUserCoord");
// Three doubles with no padding between or after them.
static_assert(sizeof(Move_Rotate_Axis) == 3 * sizeof(double), "Move_Rotate_Axis");
// Casting -1 gives 65535 only for an unsigned 16-bit type: a signed one gives -1 and a wider
// unsigned one a larger value. Together with the size check, this pins both width and signedness.
static_assert(sizeof(RSHD) == 2 && static_cast<RSHD>(-1) == 65535, "RSHD is 16-bit unsigned");

// The C view reads the text the library's string holds, for texts inside and
// beyond the string's own short buffer.
TEST(RsapiLayout, EventTextIsReadableThroughTheCView) {
  // The texts are the empty one, a short one, and 15 and 16 characters, either side of the
  // 15-character short buffer of common std::string implementations. The last is a long text held
  // outside that buffer. Each must be reached through the same text field and length.
  for (const std::string& text :
       {std::string(), std::string("short"), std::string(15, 's'), std::string(16, 'l'),
        std::string("{\"errorCode\":7,\"text\":\"a controller error report, long enough\"}")}) {
    // Built as the library would hold an event; the code 42 is only a value to find again.
    k::RobotEventInfo info{k::RobotEvent_RobotErrorInfoNotify, 42, text};
    // Reads the same bytes through the C declaration, as a C caller handed a pointer to this
    // record would.
    const auto* c = reinterpret_cast<const cview::RobotEventInfo*>(&info);
    EXPECT_EQ(c->eventType, cview::RobotEvent_RobotErrorInfoNotify);
    EXPECT_EQ(c->eventCode, 42);
    // ASSERT stops the round if the length is misread, before the text is read through a view that
    // may not match the string's layout.
    ASSERT_EQ(c->eventContent.length, text.size());
    // Building a string from the text reads up to the first zero byte, so this also requires the
    // text to be zero-terminated and to carry no more than the string holds.
    EXPECT_EQ(std::string(c->eventContent.text), text);
  }
}

}  // namespace
