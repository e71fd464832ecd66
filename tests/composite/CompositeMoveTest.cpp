// Target moves of the facade against the embedded simulator: offsets in the
// base, flange and user frames, tool-tip positions in the base and in user
// frames taught by three points (every calibration method), and the cases in
// which nothing may be sent. Arrival is measured on the simulator's arm with
// its own kinematics.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "CompositeSimFixture.h"
#include "LogCapture.h"

using namespace kavi_robot_namespace;
using kavisim::SimKinematics;
using kavisim::SimPose;
using rskavi_test::CompositeSim;

namespace {

struct Vec3 {
  double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double k, Vec3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 posOf(const SimPose& p) {
  return {p.p[0], p.p[1], p.p[2]};
}

Vec3 rotate(const double q[4], Vec3 v) {
  const double in[3] = {v.x, v.y, v.z};
  double out[3];
  SimKinematics::rotate(q, in, out);
  return {out[0], out[1], out[2]};
}

// Both orientations as rotation matrices agree to within tol.
void expectSameOrientation(const double a[4], const double b[4], double tol) {
  double ra[9], rb[9];
  SimKinematics::quatToMatrix(a, ra);
  SimKinematics::quatToMatrix(b, rb);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(ra[i], rb[i], tol) << "matrix entry " << i;
}

void expectNear(Vec3 actual, Vec3 expected, double tol, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tol) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, tol) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, tol) << what << " z";
}

MoveRelative offsetOf(float x, float y, float z) {
  MoveRelative m;
  ServiceInterface::initMoveRelativeDataType(m);
  m.relativePosition[0] = x;
  m.relativePosition[1] = y;
  m.relativePosition[2] = z;
  return m;
}

CoordCalibrateByJointAngleAndTool frameOfType(int type) {
  CoordCalibrateByJointAngleAndTool c;
  ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(c);
  c.coordType = static_cast<coordinate_refer>(type);
  return c;
}

// ---- Offsets in the base and flange frames ----

struct OffsetCase {
  const char* name;
  bool line;  // line move, else joint move
  coordinate_refer frame;
  Ori relativeOri;  // must change nothing
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class OffsetMove : public CompositeSim, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetMove, FlangeShiftsByTheOffsetWithOrientationKept) {
  const OffsetCase& c = GetParam();
  const SimPose before = armPose();
  MoveRelative offset = offsetOf(0.0f, 0.0f, 0.1f);
  offset.relativeOri = c.relativeOri;
  offset.ena = true;
  const CoordCalibrateByJointAngleAndTool frame = frameOfType(c.frame);
  const int ret = c.line ? robot.robotMoveLineToTargetPositionByRelative(frame, offset, true)
                         : robot.robotMoveJointToTargetPositionByRelative(frame, offset, true);
  ASSERT_EQ(ret, ErrnoSucc);

  const SimPose after = armPose();
  const Vec3 shift = static_cast<double>(0.1f) * Vec3{0, 0, 1};
  // In the flange frame the shift runs along the flange's own z axis.
  const Vec3 expected =
      c.frame == BaseCoordinate ? posOf(before) + shift : posOf(before) + rotate(before.q, shift);
  expectNear(posOf(after), expected, 1e-9, "flange");
  expectSameOrientation(after.q, before.q, 1e-9);
}

const Ori kIdentity{1, 0, 0, 0};
const Ori kTurned{0.9238795325112867, 0.3826834323650898, 0, 0};  // 45 deg about x

INSTANTIATE_TEST_SUITE_P(
    Frames,
    OffsetMove,
    ::testing::Values(OffsetCase{"LineInBase", true, BaseCoordinate, kIdentity},
                      OffsetCase{"LineInBaseRelativeOriIgnored", true, BaseCoordinate, kTurned},
                      OffsetCase{"JointInBase", false, BaseCoordinate, kTurned},
                      OffsetCase{"LineInFlange", true, EndCoordinate, kTurned}),
    [](const ::testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.name); });

// ---- Tool-tip position in the base frame ----

TEST_F(CompositeSim, BaseFramePositionWithNoToolPutsTheFlangeThere) {
  const SimPose before = armPose();
  const Pos goal{before.p[0] + 0.04, before.p[1] - 0.03, before.p[2] + 0.02};
  ToolInEndDesc none;
  ServiceInterface::initToolInEndDescDataType(none);
  const CoordCalibrateByJointAngleAndTool base = frameOfType(BaseCoordinate);

  double joints[6] = {0, 0, 0, 0, 0, 0};
  ASSERT_EQ(robot.getJointAngleByTargetPositionKeepCurrentOri(base, goal, none, joints), ErrnoSucc);
  ASSERT_EQ(robot.robotMoveLineToTargetPosition(base, goal, none, true), ErrnoSucc);

  const SimPose after = armPose();
  expectNear(posOf(after), {goal.x, goal.y, goal.z}, 1e-9, "flange");
  expectSameOrientation(after.q, before.q, 1e-9);
  // The joint angles reported beforehand are the ones the arm ended at.
  const kavisim::ArmSnapshot s = arm().snapshot();
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(s.joints[i], joints[i], 1e-6) << "joint " << i;
}

TEST(TargetWaypoint, ByPositionInTheFlangeFrameIsRefused) {
  wayPoint_S source;
  ServiceInterface::initWayPointDataType(source);
  wayPoint_S target = source;
  target.jointpos[0] = 42.0;
  ToolInEndDesc none;
  ServiceInterface::initToolInEndDescDataType(none);
  for (int type : {static_cast<int>(EndCoordinate), 3}) {
    EXPECT_EQ(ServiceInterface::getTargetWaypointByPosition(source, frameOfType(type),
                                                            Pos{0.3, 0.1, 0.4}, none, target),
              ErrCode_ParamError)
        << "frame type " << type;
  }
  EXPECT_EQ(target.jointpos[0], 42.0) << "target written on failure";
}

// ---- Cases in which nothing is sent ----

struct RefusedCase {
  const char* name;
  int frameType;
  int method;     // calibration method of a user frame
  float offsetX;  // [m]
  int expected;
  const char* log;  // expected log text, or nullptr
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedOffsetMove : public CompositeSim, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOffsetMove, NothingIsSent) {
  const RefusedCase& c = GetParam();
  rskavi_test::LogCapture log;
  CoordCalibrateByJointAngleAndTool frame = frameOfType(c.frameType);
  frame.methods = static_cast<CoordCalibrateMathod>(c.method);
  for (auto& teach : frame.wayPointArray)
    for (int i = 0; i < 6; ++i)
      teach.jointPos[i] = rskavi_test::kParkJoints[i];
  frame.wayPointArray[1].jointPos[0] += 0.2;
  frame.wayPointArray[2].jointPos[1] += 0.2;

  const uint64_t moves = received(CommunicationType_RobotMove);
  EXPECT_EQ(robot.robotMoveLineToTargetPositionByRelative(frame, offsetOf(c.offsetX, 0, 0), true),
            c.expected);
  EXPECT_EQ(robot.robotMoveJointToTargetPositionByRelative(frame, offsetOf(c.offsetX, 0, 0), true),
            c.expected);
  EXPECT_EQ(received(CommunicationType_RobotMove), moves);
  if (c.log != nullptr) {
    EXPECT_TRUE(log.contains(c.log)) << c.log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    RefusedOffsetMove,
    ::testing::Values(
        RefusedCase{"UnknownFrameType", 3, 0, 0.01f, ErrCode_ParamError, nullptr},
        RefusedCase{"UserFrameWithBadMethod", WorldCoordinate, 9, 0.01f,
                    ErrCode_CoordinateSystemCalibrateError,
                    "sdk log: robotMoveToTargetPosition PlaneCalibrate return false."},
        RefusedCase{"OutOfReach", BaseCoordinate, 0, 5.0f, ErrCode_IkFailed, nullptr},
        RefusedCase{"NotFiniteOffset", BaseCoordinate, 0, NAN, ErrCode_ParamError, nullptr}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST_F(CompositeSim, TargetMovesOnAClosedConnectionReturnTheControlServiceCode) {
  ASSERT_EQ(robot.robotServiceLogout(), ErrnoSucc);
  ToolInEndDesc none;
  ServiceInterface::initToolInEndDescDataType(none);
  const CoordCalibrateByJointAngleAndTool base = frameOfType(BaseCoordinate);
  double joints[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(robot.robotMoveLineToTargetPositionByRelative(base, offsetOf(0, 0, 0.01f), true),
            ErrCode_SocketDisconnect);
  EXPECT_EQ(robot.robotMoveJointToTargetPosition(base, Pos{0.3, 0.1, 0.3}, none, true),
            ErrCode_SocketDisconnect);
  EXPECT_EQ(
      robot.getJointAngleByTargetPositionKeepCurrentOri(base, Pos{0.3, 0.1, 0.3}, none, joints),
      ErrCode_SocketDisconnect);
  EXPECT_EQ(joints[0], 7.0);
}

// ---- User frames taught by three points ----

// A user frame: origin and axes in base coordinates, orthonormal and
// right-handed (rotation about z by 30 deg, then about the new x by 15 deg).
struct UserFrame {
  Vec3 origin, ex, ey, ez;

  Vec3 toBase(Vec3 u) const { return origin + u.x * ex + u.y * ey + u.z * ez; }
  Vec3 toUser(Vec3 b) const {
    const Vec3 d = b - origin;
    return {dot(d, ex), dot(d, ey), dot(d, ez)};
  }
};

UserFrame makeFrame(Vec3 origin) {
  const double a = M_PI / 6, b = M_PI / 12;
  const Vec3 ex{std::cos(a), std::sin(a), 0};
  const Vec3 ey0{-std::sin(a), std::cos(a), 0};
  const Vec3 ez0{0, 0, 1};
  const Vec3 ey = std::cos(b) * ey0 + std::sin(b) * ez0;
  const Vec3 ez = -std::sin(b) * ey0 + std::cos(b) * ez0;
  return {origin, ex, ey, ez};
}

// Where the second and third taught points lie for each method, as user
// coordinates: P1 on the first named positive axis, P2 on the second axis
// or in the first quadrant of the named plane.
struct MethodPoints {
  CoordCalibrateMathod method;
  Vec3 p1, p2;
};

const double kD = 0.05;  // [m] from the origin to the taught points

const MethodPoints kMethods[] = {
    {Origin_AnyPointOnPositiveXAxis_AnyPointOnPositiveYAxis, {kD, 0, 0}, {0, kD, 0}},
    {Origin_AnyPointOnPositiveYAxis_AnyPointOnPositiveZAxis, {0, kD, 0}, {0, 0, kD}},
    {Origin_AnyPointOnPositiveZAxis_AnyPointOnPositiveXAxis, {0, 0, kD}, {kD, 0, 0}},
    {Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOYPlane,
     {kD, 0, 0},
     {0.6 * kD, 0.8 * kD, 0}},
    {Origin_AnyPointOnPositiveXAxis_AnyPointOnFirstQuadrantOfXOZPlane,
     {kD, 0, 0},
     {0.6 * kD, 0, 0.8 * kD}},
    {Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOZPlane,
     {0, kD, 0},
     {0, 0.6 * kD, 0.8 * kD}},
    {Origin_AnyPointOnPositiveYAxis_AnyPointOnFirstQuadrantOfYOXPlane,
     {0, kD, 0},
     {0.8 * kD, 0.6 * kD, 0}},
    {Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOXPlane,
     {0, 0, kD},
     {0.8 * kD, 0, 0.6 * kD}},
    {Origin_AnyPointOnPositiveZAxis_AnyPointOnFirstQuadrantOfZOYPlane,
     {0, 0, kD},
     {0, 0.8 * kD, 0.6 * kD}},
};

void PrintTo(const MethodPoints& m, std::ostream* os) {
  *os << "method " << static_cast<int>(m.method);
}

class UserFrameMove : public CompositeSim, public ::testing::WithParamInterface<MethodPoints> {
 protected:
  void SetUp() override {
    CompositeSim::SetUp();
    if (HasFatalFailure())
      return;
    // A tool with an offset and a turned orientation touched the points.
    ServiceInterface::initToolInEndDescDataType(tool);
    tool.toolInEndPosition = Pos{0.01, 0.02, 0.08};
    tool.toolInEndOrientation = Ori{std::cos(M_PI / 18), std::sin(M_PI / 18), 0, 0};
    const SimPose park = armPose();
    frame = makeFrame(tipOf(park) + Vec3{0.02, -0.03, -0.05});
  }

  Vec3 toolOffset() const {
    return {tool.toolInEndPosition.x, tool.toolInEndPosition.y, tool.toolInEndPosition.z};
  }
  Vec3 tipOf(const SimPose& flange) const { return posOf(flange) + rotate(flange.q, toolOffset()); }

  // Joint angles that put the tool tip on `point` (base) with the parking
  // orientation, by the simulator's inverse kinematics.
  JointParam teachAt(Vec3 point) {
    const SimPose park = kavisim::SimKinematics::fk(rskavi_test::kParkJoints);
    SimPose flange = park;
    const Vec3 p = point - rotate(park.q, toolOffset());
    flange.p[0] = p.x;
    flange.p[1] = p.y;
    flange.p[2] = p.z;
    JointParam j;
    EXPECT_TRUE(SimKinematics::ik(flange, rskavi_test::kParkJoints, j.jointPos))
        << "cannot teach a point";
    return j;
  }

  CoordCalibrateByJointAngleAndTool taughtFrame(const MethodPoints& m) {
    CoordCalibrateByJointAngleAndTool c = frameOfType(WorldCoordinate);
    c.methods = m.method;
    c.wayPointArray[0] = teachAt(frame.origin);
    c.wayPointArray[1] = teachAt(frame.toBase(m.p1));
    c.wayPointArray[2] = teachAt(frame.toBase(m.p2));
    c.toolDesc = tool;
    return c;
  }

  ToolInEndDesc tool;
  UserFrame frame;
};

TEST_P(UserFrameMove, ToolTipArrivesAtTheUserFramePosition) {
  const CoordCalibrateByJointAngleAndTool userFrame = taughtFrame(GetParam());
  const SimPose before = armPose();

  // A line move to a position given in the user frame.
  const Vec3 goal{0.02, 0.03, 0.01};
  ASSERT_EQ(robot.robotMoveLineToTargetPosition(userFrame, Pos{goal.x, goal.y, goal.z}, tool, true),
            ErrnoSucc);
  SimPose after = armPose();
  expectNear(frame.toUser(tipOf(after)), goal, 1e-6, "tool tip after the line move");
  expectSameOrientation(after.q, before.q, 1e-9);

  // Back by a joint move, then an offset along the user z axis.
  const Vec3 home{0.0, 0.0, 0.0};
  ASSERT_EQ(
      robot.robotMoveJointToTargetPosition(userFrame, Pos{home.x, home.y, home.z}, tool, true),
      ErrnoSucc);
  expectNear(frame.toUser(tipOf(armPose())), home, 1e-6, "tool tip after the joint move");
  ASSERT_EQ(robot.robotMoveLineToTargetPositionByRelative(userFrame, offsetOf(0, 0, 0.02f), true),
            ErrnoSucc);
  after = armPose();
  expectNear(frame.toUser(tipOf(after)), {0, 0, static_cast<double>(0.02f)}, 1e-6,
             "tool tip after the offset");
  expectSameOrientation(after.q, before.q, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod,
                         UserFrameMove,
                         ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<MethodPoints>& i) {
                           return "Method" + std::to_string(static_cast<int>(i.param.method));
                         });

}  // namespace
