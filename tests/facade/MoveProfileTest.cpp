// The global move profile through the facade: range checks that keep the
// previous value, the waypoint list limit, and defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "ServiceInterface.h"

using namespace kavi_robot_namespace;

namespace {

// Degrees to radians; the default joint acceleration is checked as 25 degrees.
constexpr double kDeg = M_PI / 180.0;

// Needs no controller: the profile calls work without a login. Restoring in both SetUp and
// TearDown keeps a failed test's process-wide changes from reaching the next test.
class MoveProfile : public ::testing::Test {
 protected:
  void SetUp() override { rskavi_test::restoreDefaultProfile(robot); }
  void TearDown() override { rskavi_test::restoreDefaultProfile(robot); }
  ServiceInterface robot;
};

// One scalar limit: how to set and read it, and its upper bound.
struct ScalarLimit {
  const char* name;
  std::function<int(ServiceInterface&, double)> set;
  std::function<double(ServiceInterface&)> get;
  // Largest accepted value: the test expects upper itself to succeed and upper * 1.0001 to fail.
  double upper;
};

// Both angle limits share the bound 3.141767186514992 rad, i.e. 180.01 degrees.
std::vector<ScalarLimit> scalarLimits() {
  return {
      {"end line acc",
       [](ServiceInterface& r, double v) { return r.robotServiceSetGlobalMoveEndMaxLineAcc(v); },
       [](ServiceInterface& r) {
         double v;
         r.robotServiceGetGlobalMoveEndMaxLineAcc(v);
         return v;
       },
       80.01},
      {"end line velc",
       [](ServiceInterface& r, double v) { return r.robotServiceSetGlobalMoveEndMaxLineVelc(v); },
       [](ServiceInterface& r) {
         double v;
         r.robotServiceGetGlobalMoveEndMaxLineVelc(v);
         return v;
       },
       5.01},
      {"end angle acc",
       [](ServiceInterface& r, double v) { return r.robotServiceSetGlobalMoveEndMaxAngleAcc(v); },
       [](ServiceInterface& r) {
         double v;
         r.robotServiceGetGlobalMoveEndMaxAngleAcc(v);
         return v;
       },
       3.141767186514992},
      {"end angle velc",
       [](ServiceInterface& r, double v) { return r.robotServiceSetGlobalMoveEndMaxAngleVelc(v); },
       [](ServiceInterface& r) {
         double v;
         r.robotServiceGetGlobalMoveEndMaxAngleVelc(v);
         return v;
       },
       3.141767186514992},  // 180.01 deg
  };
}

// 0.25 lies inside every range, so it serves as the value each rejected set must leave in place.
TEST_F(MoveProfile, ScalarLimitsRejectOutOfRangeAndKeepThePreviousValue) {
  for (const ScalarLimit& limit : scalarLimits()) {
    SCOPED_TRACE(limit.name);
    ASSERT_EQ(limit.set(robot, 0.25), ErrnoSucc);
    // 0 is rejected, so the lower end is open. The upper case is e.g. 80.01 * 1.0001 = 80.018 for
    // line acceleration, and NaN must also be reported as a parameter error rather than slipping
    // past ordered comparisons.
    for (double bad : {0.0, -0.1, limit.upper * 1.0001, std::nan("")}) {
      EXPECT_EQ(limit.set(robot, bad), ErrCode_ParamError) << bad;
      EXPECT_DOUBLE_EQ(limit.get(robot), 0.25) << bad;
    }
    // The upper bound is inclusive: the value is accepted and read back exactly.
    EXPECT_EQ(limit.set(robot, limit.upper), ErrnoSucc);
    EXPECT_DOUBLE_EQ(limit.get(robot), limit.upper);
  }
}

// A single bad entry in any of the six positions must reject the whole set, with no partial write.
TEST_F(MoveProfile, JointLimitsRejectAllSixWhenOneIsBad) {
  struct JointLimit {
    const char* name;
    std::function<int(const JointVelcAccParam&)> set;
    std::function<void(JointVelcAccParam&)> get;
    double upper;
  };
  const std::vector<JointLimit> limits = {
      {"acc",
       [&](const JointVelcAccParam& p) { return robot.robotServiceSetGlobalMoveJointMaxAcc(p); },
       [&](JointVelcAccParam& p) { robot.robotServiceGetGlobalMoveJointMaxAcc(p); },
       83.77597862865302},
      {"velc",
       [&](const JointVelcAccParam& p) { return robot.robotServiceSetGlobalMoveJointMaxVelc(p); },
       [&](JointVelcAccParam& p) { robot.robotServiceGetGlobalMoveJointMaxVelc(p); },
       8.726820792896847},
  };
  for (const JointLimit& limit : limits) {
    SCOPED_TRACE(limit.name);
    // Distinct per-joint values, so a read-back would reveal a partial write to any single joint.
    JointVelcAccParam good{{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};
    ASSERT_EQ(limit.set(good), ErrnoSucc);
    for (int joint = 0; joint < 6; ++joint) {
      for (double bad : {0.0, -1.0, limit.upper * 1.0001}) {
        // 1.0 is valid for both limits (below 8.73 and 83.78), so the one bad entry alone causes
        // the rejection.
        JointVelcAccParam p{{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
        p.jointPara[joint] = bad;
        EXPECT_EQ(limit.set(p), ErrCode_ParamError) << "joint " << joint << " value " << bad;
        JointVelcAccParam now;
        limit.get(now);
        for (int i = 0; i < 6; ++i)
          EXPECT_DOUBLE_EQ(now.jointPara[i], good.jointPara[i]);
      }
    }
    // All six at the inclusive upper bound must be accepted together.
    JointVelcAccParam top;
    for (double& v : top.jointPara)
      v = limit.upper;
    EXPECT_EQ(limit.set(top), ErrnoSucc);
  }
}

// The blend radius range excludes 0 and anything above 0.05, while 0.05 itself is accepted; after
// each rejection the read-back stays 0.05.
TEST_F(MoveProfile, BlendRadiusIsOpenOnBothSides) {
  EXPECT_EQ(robot.robotServiceSetGlobalBlendRadius(0.05f), ErrnoSucc);
  EXPECT_FLOAT_EQ(robot.robotServiceGetGlobalBlendRadius(), 0.05f);
  for (float bad : {0.0f, -0.01f, 0.0501f, 0.2f}) {
    EXPECT_EQ(robot.robotServiceSetGlobalBlendRadius(bad), ErrCode_ParamError) << bad;
    EXPECT_FLOAT_EQ(robot.robotServiceGetGlobalBlendRadius(), 0.05f);
  }
}

// After 5000 additions, both add overloads return the size error and the list keeps exactly 5000
// entries; clearing makes room again.
TEST_F(MoveProfile, WaypointListHoldsAtMost5000) {
  const double joints[6] = {0.1, -0.2, 1.2, 0.3, 1.5, 0.0};
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(robot.robotServiceAddGlobalWayPoint(joints), ErrnoSucc) << i;
  wayPoint_S extra;
  // Gives the wayPoint_S overload a defined waypoint to be rejected, alongside the joint-array
  // overload.
  ServiceInterface::initWayPointDataType(extra);
  EXPECT_EQ(robot.robotServiceAddGlobalWayPoint(extra), ErrCode_MotionWaypointVetorSizeError);
  EXPECT_EQ(robot.robotServiceAddGlobalWayPoint(joints), ErrCode_MotionWaypointVetorSizeError);
  std::vector<wayPoint_S> list;
  robot.robotServiceGetGlobalWayPointVector(list);
  EXPECT_EQ(list.size(), 5000u);

  robot.robotServiceClearGlobalWayPointVector();
  EXPECT_EQ(robot.robotServiceAddGlobalWayPoint(extra), ErrnoSucc);
}

// Adding by joint angles stores the pose that robotServiceRobotFk computes for the same angles,
// with the angles themselves kept unchanged.
TEST_F(MoveProfile, JointAngleWaypointCarriesItsForwardKinematics) {
  const double joints[6] = {0.3, -0.4, 1.1, 0.2, 1.4, -0.6};
  ASSERT_EQ(robot.robotServiceAddGlobalWayPoint(joints), ErrnoSucc);
  wayPoint_S fk;
  ASSERT_EQ(robot.robotServiceRobotFk(joints, 6, fk), ErrnoSucc);
  std::vector<wayPoint_S> list;
  robot.robotServiceGetGlobalWayPointVector(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].cartPos.position.x, fk.cartPos.position.x);
  EXPECT_DOUBLE_EQ(list[0].cartPos.position.y, fk.cartPos.position.y);
  EXPECT_DOUBLE_EQ(list[0].cartPos.position.z, fk.cartPos.position.z);
  EXPECT_DOUBLE_EQ(list[0].orientation.w, fk.orientation.w);
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(list[0].jointpos[i], joints[i]);
}

// Init resets line velocity to 0.03, blend radius to 0.02, playback cycle to 0.1, loop count to 0,
// empties the waypoints and sets each joint acceleration to 25 degrees, but keeps the tool. This
// is why restoreDefaultProfile also clears the tool separately.
TEST_F(MoveProfile, InitRestoresDefaultsButKeepsTheTool) {
  ToolInEndDesc tool{{0.0, 0.0, 0.12}, {1.0, 0.0, 0.0, 0.0}};
  robot.robotServiceSetToolKinematicsParam(tool);
  robot.robotServiceSetGlobalMoveEndMaxLineVelc(1.0);
  robot.robotServiceSetGlobalBlendRadius(0.04f);
  robot.robotServiceSetTrackPlaybackCycle(0.5);
  robot.robotServiceSetGlobalCircularLoopTimes(3);
  const double joints[6] = {0, 0, 0, 0, 0, 0};
  robot.robotServiceAddGlobalWayPoint(joints);

  EXPECT_EQ(robot.robotServiceInitGlobalMoveProfile(), ErrnoSucc);
  double v;
  robot.robotServiceGetGlobalMoveEndMaxLineVelc(v);
  EXPECT_DOUBLE_EQ(v, 0.03);
  EXPECT_FLOAT_EQ(robot.robotServiceGetGlobalBlendRadius(), 0.02f);
  EXPECT_DOUBLE_EQ(robot.robotServiceGetTrackPlaybackCycle(), 0.1);
  EXPECT_EQ(robot.robotServiceGetGlobalCircularLoopTimes(), 0);
  std::vector<wayPoint_S> list;
  robot.robotServiceGetGlobalWayPointVector(list);
  EXPECT_TRUE(list.empty());
  JointVelcAccParam acc;
  robot.robotServiceGetGlobalMoveJointMaxAcc(acc);
  for (double a : acc.jointPara)
    EXPECT_DOUBLE_EQ(a, 25 * kDeg);
  ToolInEndDesc kept;
  robot.robotServiceGetToolKinematicsParam(kept);
  EXPECT_DOUBLE_EQ(kept.toolInEndPosition.z, 0.12);
}

// A second facade reads the value the first one set, so the profile is not per instance.
TEST_F(MoveProfile, TwoFacadesShareOneProfile) {
  ServiceInterface other;
  ASSERT_EQ(robot.robotServiceSetGlobalMoveEndMaxLineAcc(2.5), ErrnoSucc);
  double v = 0;
  other.robotServiceGetGlobalMoveEndMaxLineAcc(v);
  EXPECT_DOUBLE_EQ(v, 2.5);
}

}  // namespace
