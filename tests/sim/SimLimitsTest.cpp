// What the simulated arm refuses before a move starts: joint ranges (and
// their switch), targets out of reach, lines that need too fast a joint, and
// a configured floor; and a teach motion that stops at a range limit. On the
// manual clock, so no refusal or stop depends on the machine's load.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CommunicationMateType.h"
#include "SimFixture.h"
#include "SimKinematics.h"
#include "SimLimits.h"
#include "SimMessages.h"
#include "SimTestClient.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace mc = kavi::robot::movecondition;

namespace {

// Degrees to radians; the default joint range limit 175 * kDeg is about 3.0543 rad, which is the
// angle the teach test expects joint 1 to stop at.
constexpr double kDeg = 3.14159265358979323846 / 180;

class SimLimitsTest : public SimFixture {
 protected:
  // The simulator reads m_limits and m_joint6FullTurn here, so a test that changes either field
  // calls restart() afterwards for the new values to take effect.
  void configure(kavisim::SimConfig& c) override {
    c.armReady = true;
    c.limits = m_limits;
    c.joint6Rot360 = m_joint6FullTurn;
  }
  // Time moves only when the test calls advance or advanceUntil, so a move accepted in error shows
  // up as motion after a fixed step.
  bool useManualClock() const override { return true; }

  // A code of -1 with empty text means the request got no response, because request() returned a
  // negative index.
  struct Answer {
    int code = -1;
    std::string text;
  };
  // Sends one RobotMove and copies the response's common code and message; the tests read 0 as
  // accepted and 2 as refused.
  Answer send(SimTestClient& client, const pbc::RobotMove& move) {
    Answer a;
    int i = client.request(CommunicationType_RobotMove, move);
    if (i >= 0) {
      a.code = client.commonCode(i);
      a.text = client.commonMessage(i);
    }
    return a;
  }
  // The arm's joints with `delta` added.
  void home(const double delta[6], double out[6]) {
    kavisim::ArmSnapshot s = arm().snapshot();
    for (int j = 0; j < 6; ++j)
      out[j] = s.joints[j] + delta[j];
  }
  // The flange pose (position p, quaternion q) from forward kinematics of the arm's current
  // joints, not from any request.
  kavisim::SimPose flange() { return kavisim::SimKinematics::fk(arm().snapshot().joints); }
  // A line that moves the flange down by `drop` keeping its orientation.
  pbc::RobotMove lineDown(double drop) {
    kavisim::SimPose p = flange();
    double goal[3] = {p.p[0], p.p[1], p.p[2] - drop};
    // Speed 0.1 and acceleration 0.5 become the line's limits in the move profile.
    return simtest::lineMove(goal, p.q, 0.1, 0.5);
  }

  // Default-constructed; the tests or a SetUp fill in ranges or floorZ and then restart.
  kavisim::SimLimitsConfig m_limits;
  // False by default, so joint 6 keeps the default 175 deg range that the first cases expect.
  bool m_joint6FullTurn = false;
};

// Declared ahead so the builder in RangeCase can take the fixture, which is defined after it.
class SimJointRangeTest;

// One parameter of the range test; `move` is called once the arm is running, so it can build its
// request from the live pose.
struct RangeCase {
  const char* name;
  std::function<pbc::RobotMove(SimJointRangeTest&)> move;
  const char* joint;  // the text the refusal names, or null: accepted
  // The limit as the refusal prints it, in degrees with one decimal, such as "175.0"; it is null
  // exactly when `joint` is.
  const char* limit;
};

// gtest prints the case by its name instead of dumping the struct's bytes, which include a
// std::function.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class SimJointRangeTest : public SimLimitsTest, public ::testing::WithParamInterface<RangeCase> {
 public:
  // Public for the cases' builders.
  using SimLimitsTest::flange;
  using SimLimitsTest::home;
  // Lets a case's builder place the arm directly with setJoints before it builds its move.
  kavisim::SimArm& theArm() { return arm(); }
};

// A joint move from the arm's pose that sets joint `joint` (0..5) to `value`.
std::function<pbc::RobotMove(SimJointRangeTest&)> jointTo(int joint, double value) {
  // Captured by value, so the lambda stays valid after jointTo returns; the other five joints keep
  // their current values, so only one joint's range is tested.
  return [joint, value](SimJointRangeTest& t) {
    const double d[6] = {0, 0, 0, 0, 0, 0};
    double q[6];
    t.home(d, q);
    q[joint] = value;
    return simtest::jointMove(q, 1.0, 4.0);
  };
}

// An accepted case must answer 0 and already be moving; a refused case must answer 2, name its
// joint and limit, and leave every joint exactly where it was.
TEST_P(SimJointRangeTest, AMoveWhosePathLeavesARangeIsRefusedBeforeItStarts) {
  const RangeCase& c = GetParam();
  SimTestClient client(port());
  // The move is built before `before` is taken because a builder may move the arm with setJoints;
  // reversing the two would compare against a stale pose.
  const pbc::RobotMove move = c.move(*this);
  kavisim::ArmSnapshot before = arm().snapshot();
  Answer a = send(client, move);
  if (!c.joint) {
    EXPECT_EQ(a.code, 0) << c.name << ": " << a.text;
    EXPECT_TRUE(arm().snapshot().moving);
    return;
  }
  EXPECT_EQ(a.code, 2) << c.name << " must be refused with the controller's refusal code";
  EXPECT_NE(a.text.find(c.joint), std::string::npos) << a.text;
  EXPECT_NE(a.text.find(c.limit), std::string::npos) << a.text;
  // A move that was refused in name but still planned would have moved the joints within 0.2 s of
  // simulated time.
  advance(0.2);
  kavisim::ArmSnapshot after = arm().snapshot();
  EXPECT_FALSE(after.moving);
  for (int j = 0; j < 6; ++j)
    EXPECT_EQ(after.joints[j], before.joints[j]) << "joint " << j + 1 << " moved";
}

INSTANTIATE_TEST_SUITE_P(
    Moves,
    SimJointRangeTest,
    ::testing::Values(
        RangeCase{"joint move of joint 1 to 3.2 rad", jointTo(0, 3.2), "joint 1", "175.0"},
        RangeCase{"joint move of joint 1 to 3.0 rad, inside", jointTo(0, 3.0), nullptr, nullptr},
        RangeCase{"joint move of joint 6 to -3.2 rad without the full-turn flag", jointTo(5, -3.2),
                  "joint 6", "-175.0"},
        RangeCase{"joint track whose middle waypoint takes joint 4 out",
                  [](SimJointRangeTest& t) {
                    const double d[6] = {0, 0, 0, 0, 0, 0};
                    double q[6], out[6];
                    t.home(d, q);
                    t.home(d, out);
                    // The first roadpoint takes joint 4 to -3.3 rad, beyond -175 deg (-3.054 rad),
                    // and the track then ends back at the home waypoint, so only the middle of the
                    // path leaves the range.
                    out[3] = -3.3;
                    pbc::RobotMove m = simtest::jointMove(out, 1.0, 4.0);
                    // MODEP with a joint cubic spline submode makes the request a track through
                    // all its roadpoints rather than a single joint target.
                    m.mutable_move_profile()->set_movemode(mc::MODEP);
                    m.mutable_move_profile()->set_submovemode(mc::JIONT_CUBICSPLINE);
                    // The appended home waypoint carries only joint angles; its Cartesian part is
                    // zero with an identity quaternion.
                    const double p[3] = {0, 0, 0}, o[4] = {1, 0, 0, 0};
                    *m.add_roadpointvector() = simtest::waypoint(q, p, o);
                    return m;
                  },
                  "joint 4", "-175.0"},
        RangeCase{"line that turns joint 6 past its range",
                  [](SimJointRangeTest& t) {
                    // Joint 6 is 2.9 rad past its home value; adding 0.4 below takes the goal 3.3
                    // rad past it.
                    const double d[6] = {0, 0, 0, 0, 0, 2.9};
                    double q[6];
                    t.home(d, q);
                    // Places the arm at the start pose without a move, so the line begins close to
                    // the joint 6 limit.
                    t.theArm().setJoints(q);
                    // The same flange position turned 0.4 rad further about its axis.
                    q[5] += 0.4;
                    kavisim::SimPose goal = kavisim::SimKinematics::fk(q);
                    // A line target carries no joint values (lineMove zeros them), so the refusal
                    // can only come from checking the joints along the line's path.
                    return simtest::lineMove(goal.p, goal.q, 0.1, 0.5);
                  },
                  "joint 6", "175.0"}),
    [](const ::testing::TestParamInfo<RangeCase>& i) {
      // gtest test names must be identifiers, so each non-alphanumeric character becomes '_', e.g.
      // "joint 1 to 3.2 rad" becomes "joint_1_to_3_2_rad".
      std::string n;
      for (const char* p = i.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(SimLimitsTest, TheRangeSwitchAndTheFullTurnFlagSetTheRanges) {
  struct Case {
    const char* name;
    std::vector<kavisim::JointRangeSetting> ranges;
    bool joint6FullTurn;
    int joint;          // 0..5
    double target;      // [rad]
    const char* limit;  // the limit the refusal names, or null: it arrives
  };
  // Range entries are {joint 1..6, min deg, max deg}. 0.3 rad is about 17.2 deg, past +10; 3.2 rad
  // is about 183.3 deg, allowed by the flag; 2.0 rad is about 114.6 deg, past the explicit 90.
  const std::vector<Case> cases = {
      {"joint 1 narrowed to +-10 deg: 17 deg is out", {{1, -10, 10}}, false, 0, 0.3, "10.0"},
      {"the full-turn flag lets joint 6 past 175 deg", {}, true, 5, 3.2, nullptr},
      {"a range given for joint 6 wins over the flag", {{6, -90, 90}}, true, 5, 2.0, "90.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_limits.ranges = c.ranges;
    m_joint6FullTurn = c.joint6FullTurn;
    // A fresh simulator for each case, so it reads that case's ranges and flag.
    restart();
    SimTestClient client(port());
    const double none[6] = {0, 0, 0, 0, 0, 0};
    double q[6];
    home(none, q);
    q[c.joint] = c.target;
    // A fast profile (2 rad/s, 8 rad/s^2), so the accepted case arrives well within the 5 s given
    // below.
    Answer a = send(client, simtest::jointMove(q, 2.0, 8.0));
    if (!c.limit) {
      EXPECT_EQ(a.code, 0) << a.text;
      // advanceUntil returns a negative value when the condition does not hold within the limit.
      ASSERT_GE(advanceUntil([&] { return !arm().snapshot().moving; }, 5.0), 0);
      EXPECT_NEAR(arm().snapshot().joints[c.joint], c.target, 1e-9);
      continue;
    }
    EXPECT_EQ(a.code, 2);
    // Joints are indexed from 0 here but numbered from 1 in the text: index 0 is reported as
    // "joint 1".
    EXPECT_NE(a.text.find("joint " + std::to_string(c.joint + 1)), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(c.limit), std::string::npos) << a.text;
  }
}

// The accepted form is "joint:min:max" in degrees, with the joint from 1 to 6, min strictly below
// max, exactly three numeric fields and no trailing characters; the empty string is rejected.
TEST(SimLimitsParse, RangeSwitchTakesJointMinMaxInDegrees) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : {Case{"1:-10:10", true}, Case{"6:-360:360", true}, Case{"3:-5.5:0.5", true},
                        Case{"0:-10:10", false}, Case{"7:-10:10", false}, Case{"2:10:-10", false},
                        Case{"2:10:10", false}, Case{"2:-10", false}, Case{"2:a:b", false},
                        Case{"2:-10:10x", false}, Case{"", false}}) {
    kavisim::JointRangeSetting r;
    std::string why;
    EXPECT_EQ(kavisim::SimLimits::parseRange(c.text, r, &why), c.ok) << c.text;
    // `why` is filled exactly when the text is rejected and stays empty when it is accepted.
    EXPECT_EQ(why.empty(), c.ok) << c.text;
  }
  kavisim::JointRangeSetting r;
  std::string why;
  ASSERT_TRUE(kavisim::SimLimits::parseRange("3:-5.5:0.5", r, &why));
  EXPECT_EQ(r.joint, 3);
  // Exact comparison is sound because -5.5 and 0.5 are exactly representable doubles.
  EXPECT_EQ(r.minDeg, -5.5);
  EXPECT_EQ(r.maxDeg, 0.5);
}

TEST_F(SimLimitsTest, TeachStopsAtTheRangeLimitWithAnEvent) {
  const double d[6] = {0, 0, 0, 0, 0, 0};
  double q[6];
  home(d, q);
  q[0] = 3.0;  // 171.9 deg, 3.1 deg short of the limit
  // Places the arm without a move, so teaching starts 0.054 rad short of the limit.
  arm().setJoints(q);
  SimTestClient client(port());
  pbc::RobotTeachMove teach;
  *teach.mutable_move_profile() = simtest::profile(mc::MODEJ, 0.25, 1.0);
  teach.mutable_move_profile()->set_teachmode(mc::JOINT1);
  teach.mutable_move_profile()->set_circularlooptimes(1);  // the positive direction
  teach.set_coordinatesystemtype(0);
  // Events are looked for only in frames received after this count, so older frames cannot satisfy
  // the wait.
  size_t from = client.count();
  int i = client.request(CommunicationType_RobotTeachMoveStart, teach);
  ASSERT_GE(i, 0);
  ASSERT_EQ(client.commonCode(i), 0);
  ASSERT_TRUE(client.flush());
  // 0.054 rad at 0.25 rad/s: some 0.22 s.
  const double took = advanceUntil([&] { return !arm().snapshot().moving; }, 2.0);
  ASSERT_GE(took, 0) << "the teach motion ran past the limit";
  // (3.0543 - 3.0) / 0.25 gives about 0.217 s, allowed to be off by 0.02 s.
  EXPECT_NEAR(took, (175 * kDeg - 3.0) / 0.25, 0.02);
  // The stop lands on the limit itself, within 1e-9 rad.
  EXPECT_NEAR(arm().snapshot().joints[0], 175 * kDeg, 1e-9);
  // The stop event must name both the joint and its limit.
  int e = client.waitEvent(25, 1000ms, from);
  ASSERT_GE(e, 0) << "no stop event";
  EXPECT_NE(client.frame(e).text.find("joint 1"), std::string::npos);
  EXPECT_NE(client.frame(e).text.find("175.0"), std::string::npos);

  // Back inside, away from the limit, teaching runs again.
  teach.mutable_move_profile()->set_circularlooptimes(0);
  ASSERT_EQ(client.commonCode(client.request(CommunicationType_RobotTeachMoveStart, teach)), 0);
  ASSERT_TRUE(client.flush());
  advance(0.2);
  EXPECT_TRUE(arm().snapshot().moving);
  // At 0.25 rad/s, 0.2 s covers up to 0.05 rad, so more than 0.04 rad back from 175 deg shows that
  // teaching resumed in the new direction.
  EXPECT_LT(arm().snapshot().joints[0], 175 * kDeg - 0.04);
}

TEST_F(SimLimitsTest, ATargetOutOfReachOrALineNeedingAFastJointIsRefusedWithItsReason) {
  SimTestClient client(port());
  kavisim::SimPose start = flange();
  // 5 m along x is beyond the arm's reach from any pose.
  const double far[3] = {5.0, 0, 0.3};
  Answer a = send(client, simtest::lineMove(far, start.q, 0.1, 0.5));
  EXPECT_EQ(a.code, 2);
  EXPECT_NE(a.text.find("out of reach"), std::string::npos) << a.text;

  // Near the wrist singularity (joint 5 close to 0) a short sideways line
  // turns joints 4 and 6 fast.
  const double d[6] = {0, 0, 0, 0, 0, 0};
  double q[6];
  home(d, q);
  // Joint 5 at 0.03 rad sits close to the wrist singularity at 0.
  q[4] = 0.03;
  arm().setJoints(q);
  kavisim::SimPose p = flange();
  // Shifts the flange 2 cm in x and 3 cm in y while keeping height and orientation.
  const double side[3] = {p.p[0] + 0.02, p.p[1] + 0.03, p.p[2]};
  a = send(client, simtest::lineMove(side, p.q, 0.1, 0.5));
  EXPECT_EQ(a.code, 2);
  EXPECT_NE(a.text.find("singularity"), std::string::npos) << a.text;
  // The refusal must give both its cause and a joint speed in rad/s.
  EXPECT_NE(a.text.find("rad/s"), std::string::npos) << a.text;
  EXPECT_FALSE(arm().snapshot().moving);
}

class SimFloorTest : public SimLimitsTest {
 protected:
  // The base SetUp starts the arm so the home flange height can be read; the floor is set from it
  // and restart applies it, and the restarts in each test keep it.
  void SetUp() override {
    SimLimitsTest::SetUp();
    // The floor 8 cm below the flange at home.
    m_limits.floorZ = flange().p[2] - 0.08;
    restart();
  }
  // A tool 5 cm long pointing straight down from the flange at home.
  void toolDown(pbc::RobotMove& m) {
    kavisim::SimPose p = flange();
    // The conjugate of the unit flange quaternion is its inverse, so rotating world down by it
    // expresses a 5 cm straight-down tool in flange coordinates, whatever the flange's
    // orientation.
    const double inv[4] = {p.q[0], -p.q[1], -p.q[2], -p.q[3]};
    const double down[3] = {0, 0, -0.05};
    double t[3];
    kavisim::SimKinematics::rotate(inv, down, t);
    m.mutable_move_profile()->mutable_toolinendposition()->set_x(t[0]);
    m.mutable_move_profile()->mutable_toolinendposition()->set_y(t[1]);
    m.mutable_move_profile()->mutable_toolinendposition()->set_z(t[2]);
  }
};

TEST_F(SimFloorTest, AMoveThatTakesTheToolBelowTheFloorIsRefused) {
  struct Case {
    const char* name;
    double drop;  // [m]
    bool tool;
    const char* refusal;  // null: accepted
  };
  // The floor is 8 cm below: a 4 cm drop clears it by 4 cm, a 10 cm drop goes 2 cm under, and 4 cm
  // plus a 5 cm tool puts the tip 1 cm under. The text names the tool tip even with no tool.
  for (const Case& c : {Case{"line 4 cm down, no tool", 0.04, false, nullptr},
                        Case{"line 10 cm down, no tool", 0.10, false, "the tool tip"},
                        Case{"line 4 cm down with a 5 cm tool", 0.04, true, "the tool tip"}}) {
    SCOPED_TRACE(c.name);
    // Each case restarts from home with the floor from SetUp still in m_limits.
    restart();
    SimTestClient client(port());
    pbc::RobotMove m = lineDown(c.drop);
    if (c.tool)
      toolDown(m);
    Answer a = send(client, m);
    if (!c.refusal) {
      EXPECT_EQ(a.code, 0) << a.text;
      // Accepted moves are not run to completion; the next restart starts again from home.
      continue;
    }
    EXPECT_EQ(a.code, 2);
    EXPECT_NE(a.text.find(c.refusal), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("floor"), std::string::npos) << a.text;
    EXPECT_FALSE(arm().snapshot().moving);
  }

  // A joint move whose path swings the flange through the floor: joint 2
  // turned whichever way lowers the flange by more than 8 cm.
  restart();
  SimTestClient client(port());
  const double none[6] = {0, 0, 0, 0, 0, 0};
  double q[6];
  home(none, q);
  const double z0 = flange().p[2];
  // Joint 2 turns 0.6 rad one way; if that raises the flange, subtracting 1.2 turns it 0.6 rad the
  // other way instead.
  q[1] += 0.6;
  if (kavisim::SimKinematics::fk(q).p[2] > z0)
    q[1] -= 1.2;
  // The target pose itself must sit more than 8 cm lower, or the joint move would not test the
  // floor at all.
  ASSERT_LT(kavisim::SimKinematics::fk(q).p[2], z0 - 0.08);
  Answer a = send(client, simtest::jointMove(q, 1.0, 4.0));
  EXPECT_EQ(a.code, 2);
  EXPECT_NE(a.text.find("floor"), std::string::npos) << a.text;
}

}  // namespace
