// Arm models, DH lengths, forward kinematics and the quaternion/matrix
// conversions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "KinematicsFixture.h"
#include "RobotErrorCode.h"

using namespace kin_test;
using KaviWayPoint = kavi_robot_namespace::wayPoint_S;

namespace {

struct DhLengths {
  double a2, a3, d1, d2, d5, d6, d4;
};

// Keeps d2 from the first call, made without a d4 pointer, and takes only d4 from the second call.
// The d2 of the second call is discarded because it can differ: for model 6 the first call gives
// 0.1215 and the second gives 0.1405. The second call overwrites the other five fields.
DhLengths readLengths() {
  DhLengths l{};
  getDhPara(l.a2, l.a3, l.d1, l.d2, l.d5, l.d6, nullptr);
  double d2Joint2;
  getDhPara(l.a2, l.a3, l.d1, d2Joint2, l.d5, l.d6, &l.d4);
  return l;
}

// Independent forward kinematics: the arm as a chain of elementary rotations
// about the joint axes of the zero pose (arm straight up) and link offsets,
// in SDK angles. Checked against the closed form.
struct Mat3 {
  // Row-major 3x3: element (i, j) sits at index 3 * i + j.
  double m[9];
};

// r starts zeroed so each element can be summed directly; returns a * b.
Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
  return r;
}

// Writes out = a * v. out must not alias v, because out[0] is written before v[1] and v[2] are
// read for the later rows.
void apply(const Mat3& a, const double* v, double* out) {
  for (int i = 0; i < 3; ++i)
    out[i] = a.m[3 * i] * v[0] + a.m[3 * i + 1] * v[1] + a.m[3 * i + 2] * v[2];
}

// Right-handed rotation by a radians about y, row-major; rotZ below is the same about z.
Mat3 rotY(double a) {
  return {{std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}};
}
Mat3 rotZ(double a) {
  return {{std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}};
}

// Each step composes the running rotation with joint i's rotation and then adds link i, expressed
// in that rotated frame, to the position. At all-zero angles the links add straight up: p = (0,
// -(d2 + d6), d1 + a2 + a3 + d5). pos receives 3 values and rot 9 row-major values.
void chainFk(const double* theta, const DhLengths& l, double* pos, double* rot) {
  // SDK axes: joint 1 about +z, joints 2 and 4 about -y, joint 3 about +y,
  // joint 5 about +z, joint 6 about -y (all at the zero pose).
  const Mat3 rots[6] = {rotZ(theta[0]),  rotY(-theta[1]), rotY(theta[2]),
                        rotY(-theta[3]), rotZ(theta[4]),  rotY(-theta[5])};
  // Row i is the offset from joint i to the next frame, measured in the frame after joint i has
  // turned; the sixth is zero, so the flange sits at the last joint.
  const double links[6][3] = {{0, 0, l.d1},     {0, 0, l.a2},  {0, 0, l.a3},
                              {0, -l.d2, l.d5}, {0, -l.d6, 0}, {0, 0, 0}};
  Mat3 r{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  double p[3] = {0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    // Right-multiplying applies each axis in the frame left by the earlier joints, which is how
    // the zero-pose axes above compose.
    r = mul(r, rots[i]);
    double step[3];
    apply(r, links[i], step);
    for (int k = 0; k < 3; ++k)
      p[k] += step[k];
  }
  // Fixed flange frame, a +90 degree turn about x; it is why the zero pose reports the quaternion
  // (sqrt(0.5), sqrt(0.5), 0, 0).
  const Mat3 flange{{1, 0, 0, 0, 0, -1, 0, 1, 0}};
  r = mul(r, flange);
  std::memcpy(pos, p, sizeof p);
  std::memcpy(rot, r.m, sizeof r.m);
}

}  // namespace

// ---- Model table and DH lengths ----

struct ModelCase {
  // Model number handed to setDhParaLen.
  int type;
  // Expected return value of setDhParaLen.
  bool accepted;
  // Model that getRobotType must report afterwards.
  int activeType;
  // Expected a2 of the active table afterwards.
  double a2;
};

// Lets gtest name a failing row by its model number.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << "model " << c.type;
}

class ModelSelection : public KinematicsTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelSelection, LoadsTheRowAndReportsUnknownModels) {
  const ModelCase c = GetParam();
  setDhParaLen(kavi_stork);  // something else first, so the row really changes
  // The first call switches to kavi_stork, so rows 7 and -1 show that a refused model falls back
  // to model 0 rather than keeping the previous one.
  EXPECT_EQ(setDhParaLen(static_cast<kavi_robot_type>(c.type)), c.accepted);
  EXPECT_EQ(getRobotType(), c.activeType);
  EXPECT_DOUBLE_EQ(readLengths().a2, c.a2);
}

// Models 0, 3 and 6 are accepted with their own a2. Models 7 and -1 are refused, yet model 0 and
// its a2 of 0.408 become active.
INSTANTIATE_TEST_SUITE_P(Table,
                         ModelSelection,
                         ::testing::Values(ModelCase{0, true, 0, 0.408},
                                           ModelCase{7, false, 0, 0.408},
                                           ModelCase{-1, false, 0, 0.408},
                                           ModelCase{3, true, 3, 0.229},
                                           ModelCase{6, true, 6, 0.608}));

TEST_F(KinematicsTest, DhParametersOfTheRailModelKeepTheTableAndD4) {
  // d4 is not among the arguments: the -0.019 checked below comes from model 6's own table.
  Ikfunc::setDhParameters(static_cast<kavi_robot_type>(6), 0.608, 0.6395, 0.1215, 0.1215, 0.1025,
                          0.094);
  EXPECT_EQ(getRobotType(), 6);
  const DhLengths l = readLengths();
  EXPECT_DOUBLE_EQ(l.a2, 0.608);
  EXPECT_DOUBLE_EQ(l.a3, 0.6395);
  EXPECT_DOUBLE_EQ(l.d1, 0.1215);
  EXPECT_DOUBLE_EQ(l.d2, 0.1215);
  EXPECT_DOUBLE_EQ(l.d5, 0.1025);
  EXPECT_DOUBLE_EQ(l.d6, 0.094);
  EXPECT_DOUBLE_EQ(l.d4, -0.019);
  double a2, a3, d1, d2, d5, d6, d4;
  getDhPara(a2, a3, d1, d2, d5, d6, &d4);
  // The call with d4 reports d2 minus d4: 0.1215 - (-0.019) = 0.1405. That sum is not exact in
  // double, hence the tolerance instead of DOUBLE_EQ.
  EXPECT_NEAR(d2, 0.1405, 1e-15);
  EXPECT_DOUBLE_EQ(d4, -0.019);
}

TEST_F(KinematicsTest, ControllerLengthsAreImposedUpToFloatRoundingOfTheDifference) {
  const kavi_robot_namespace::RobotDhPara dh{0.6, 0.5, 0.17, 0.18, 0.11, 0.09};
  // The controller's fields map A3 to a2 and A4 to a3; D1, D2, D5 and D6 keep their names.
  RobotUtilService::setRobotDhParam(1, dh);
  const DhLengths l = readLengths();
  EXPECT_EQ(getRobotType(), 1);
  EXPECT_NEAR(l.a2, dh.A3, 1e-8);
  EXPECT_NEAR(l.a3, dh.A4, 1e-8);
  EXPECT_NEAR(l.d1, dh.D1, 1e-8);
  EXPECT_NEAR(l.d2, dh.D2, 1e-8);
  EXPECT_NEAR(l.d5, dh.D5, 1e-8);
  EXPECT_NEAR(l.d6, dh.D6, 1e-8);
  // Model 1 has no d4 offset, so this stays exactly 0.
  EXPECT_DOUBLE_EQ(l.d4, 0.0);

  // An unknown model works on the model-0 table.
  RobotUtilService::setRobotDhParam(9, dh);
  EXPECT_EQ(getRobotType(), 0);
  // The given lengths still apply under the fallback, while d4 comes from model 0's table.
  EXPECT_NEAR(readLengths().a2, 0.6, 1e-8);
  EXPECT_DOUBLE_EQ(readLengths().d4, -0.019);
}

TEST_F(KinematicsTest, ModifyMovesD2AndD4ByTheFourthOffset) {
  // Entries of 9 mark slots the call must not read: da[0], da[1], da[4], da[5] and dd[2].
  float da[6] = {9, 9, 0.01f, 0.02f, 9, 9};
  float dd[6] = {0.001f, 0.002f, 9, 0.004f, 0.005f, 0.006f};
  // Adds da[2] and da[3] to a2 and a3. It adds dd[0], dd[1], dd[4] and dd[5] to d1, d2, d5 and d6.
  // dd[3] is added to both d2 and d4. The starting values are model 0's.
  modifyDhParaLen(da, dd);
  const DhLengths l = readLengths();
  EXPECT_DOUBLE_EQ(l.a2, 0.408 + 0.01f);
  EXPECT_DOUBLE_EQ(l.a3, 0.376 + 0.02f);
  EXPECT_DOUBLE_EQ(l.d1, 0.0985 + 0.001f);
  // The float offsets are summed in float before being added, which is why the expectation groups
  // them the same way.
  EXPECT_DOUBLE_EQ(l.d2, 0.1215 + (0.002f + 0.004f));
  EXPECT_DOUBLE_EQ(l.d4, -0.019 + 0.004f);
  EXPECT_DOUBLE_EQ(l.d5, 0.1025 + 0.005f);
  EXPECT_DOUBLE_EQ(l.d6, 0.094 + 0.006f);
  modifyDhParaLen(nullptr, dd);  // ignored
  EXPECT_DOUBLE_EQ(readLengths().a2, 0.408 + 0.01f);
}

// ---- Forward kinematics ----

TEST_F(KinematicsTest, ZeroPoseOfModel0) {
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  // With model 0 the zero pose is y = -(0.1215 + 0.094) = -0.2155 and z = 0.0985 + 0.408 + 0.376 +
  // 0.1025 = 0.985, matching chainFk.
  const KaviWayPoint wp = fk(zero);
  EXPECT_NEAR(wp.cartPos.position.x, 0.0, 1e-15);
  EXPECT_NEAR(wp.cartPos.position.y, -0.2155, 1e-15);
  EXPECT_NEAR(wp.cartPos.position.z, 0.985, 1e-15);
  EXPECT_NEAR(wp.orientation.w, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(wp.orientation.x, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(wp.orientation.y, 0.0, 1e-15);
  EXPECT_NEAR(wp.orientation.z, 0.0, 1e-15);
}

TEST_F(KinematicsTest, FkRejectsAnythingButSixAnglesAndLeavesTheWaypoint) {
  const double joints[7] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  // Too short, too long, zero and negative sizes must all be refused.
  for (int size : {5, 7, 0, -6}) {
    KaviWayPoint wp;
    // A byte pattern that any write would disturb, so the memcmp below can prove the waypoint was
    // left untouched.
    std::memset(&wp, 0x5a, sizeof wp);
    KaviWayPoint before = wp;
    EXPECT_EQ(RobotUtilService::robotFk(joints, size, wp), kavi_robot_namespace::ErrCode_ParamError)
        << "size " << size;
    EXPECT_EQ(std::memcmp(&wp, &before, sizeof wp), 0);
  }
  KaviWayPoint wp{};
  // A null joint array is refused even when the size is right.
  EXPECT_EQ(RobotUtilService::robotFk(nullptr, 6, wp), kavi_robot_namespace::ErrCode_ParamError);
}

// The closed form against an elementary chain, for every model, and the
// quaternion of robotFk against the matrix of the library (theta = -q).
TEST_F(KinematicsTest, ClosedFormMatchesAChainOfRotationsForEveryModel) {
  // Fixed seed, reported with every failure so a run can be repeated.
  const unsigned seed = 20240611;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  // Models 0 to 6 in turn, each checked against its own lengths.
  for (int model = 0; model <= 6; ++model) {
    setDhParaLen(static_cast<kavi_robot_type>(model));
    const DhLengths l = readLengths();
    for (int n = 0; n < 500; ++n) {
      double theta[6], q[6];
      for (int i = 0; i < 6; ++i) {
        theta[i] = angle(rng);
        // The library function takes the negated angles, q = -theta.
        q[i] = -theta[i];
      }
      double pos[3], rot[9], refPos[3], refRot[9];
      ComputeFkLib(q, pos, rot);
      chainFk(theta, l, refPos, refRot);
      for (int i = 0; i < 3; ++i)
        ASSERT_NEAR(pos[i], refPos[i], 1e-12) << "seed " << seed << " model " << model;
      for (int i = 0; i < 9; ++i)
        ASSERT_NEAR(rot[i], refRot[i], 1e-12) << "seed " << seed << " model " << model;

      // fk is also handed theta, so its quaternion, its matrix and the library matrix must all
      // describe one pose.
      const KaviWayPoint wp = fk(theta);
      Ori o{wp.orientation.w, wp.orientation.x, wp.orientation.y, wp.orientation.z};
      double fromQuat[9];
      Ikfunc::QuaternionToOriMatrix(o, fromQuat);
      for (int i = 0; i < 9; ++i)
        ASSERT_NEAR(fromQuat[i], rot[i], 1e-12) << "seed " << seed;
      // The quaternion's sign is fixed with w non-negative.
      ASSERT_GE(wp.orientation.w, 0.0);
      for (int i = 0; i < 6; ++i)
        ASSERT_EQ(wp.jointpos[i], theta[i]);
    }
  }
}

TEST_F(KinematicsTest, NullOutputsLeaveFkAlone) {
  const double q[6] = {0, 0, 0, 0, 0, 0};
  double pos[3] = {7, 7, 7};
  // With rot null the call writes nothing, not even the position.
  ComputeFkLib(q, pos, nullptr);
  EXPECT_EQ(pos[0], 7.0);
}

// ---- Quaternion and matrix conversions ----

struct MatrixCase {
  // Used as the test name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
  const char* name;
  double r[9];
  Ori q;
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
  *os << c.name;
}

class MatrixToQuaternion : public KinematicsTest,
                           public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixToQuaternion, GivesTheUnitQuaternionWithNonNegativeW) {
  const MatrixCase c = GetParam();
  double r[9];
  std::memcpy(r, c.r, sizeof r);
  // Filled with 9s so a component left unwritten cannot pass for the expected one.
  Ori out{9, 9, 9, 9};
  ASSERT_TRUE(Ikfunc::OriMatrixToQuaternion(r, out));
  EXPECT_NEAR(out.w, c.q.w, 1e-15);
  EXPECT_NEAR(out.x, c.q.x, 1e-15);
  EXPECT_NEAR(out.y, c.q.y, 1e-15);
  EXPECT_NEAR(out.z, c.q.z, 1e-15);
  double back[9];
  // Converting back must reproduce the original matrix, including for the w = 0 rows.
  Ikfunc::QuaternionToOriMatrix(out, back);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(back[i], c.r[i], 1e-15);
}

// In the w = 0 rows the expected sign puts the largest of |x|, |y|, |z| positive. On a tie the
// earlier component is the positive one, as in the x_minus_y row.
INSTANTIATE_TEST_SUITE_P(
    Table,
    MatrixToQuaternion,
    ::testing::Values(MatrixCase{"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0}},
                      MatrixCase{"pi_about_x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 1, 0, 0}},
                      MatrixCase{"pi_about_y", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0}},
                      MatrixCase{"pi_about_z", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 1}},
                      MatrixCase{"half_pi_about_z",
                                 {0, -1, 0, 1, 0, 0, 0, 0, 1},
                                 {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}},
                      MatrixCase{"minus_half_pi_about_y",
                                 {0, 0, -1, 0, 1, 0, 1, 0, 0},
                                 {std::sqrt(0.5), 0, -std::sqrt(0.5), 0}},
                      // Half-turns about axes with mixed signs: w = 0 and every
                      // off-diagonal difference vanishes, so no sign may come
                      // from those differences.
                      MatrixCase{"pi_about_x_minus_y",
                                 {0, -1, 0, -1, 0, 0, 0, 0, -1},
                                 {0, std::sqrt(0.5), -std::sqrt(0.5), 0}},
                      MatrixCase{"pi_about_minus_y_plus_z",
                                 {-1, 0, 0, 0, 0, -1, 0, -1, 0},
                                 {0, 0, std::sqrt(0.5), -std::sqrt(0.5)}}),
    [](const ::testing::TestParamInfo<MatrixCase>& i) { return std::string(i.param.name); });

// Ordinary rotations (w well away from 0) convert to the quaternion they
// always gave (the expected values are the earlier conversion's output for
// these matrices), and every component is within rounding of the exact one.
// Where a component is small the earlier conversion (a root of a difference
// of squares) was off by up to 3.5e-15; those rows are checked against the
// exact value only.
TEST_F(KinematicsTest, OrdinaryRotationsKeepTheirEarlierQuaternion) {
  struct Row {
    // Built into a matrix without normalising, so the conversion must also absorb its length.
    Ori source;  // unnormalised; the matrix is built from it
    // Checked to 1e-15, while the exact normalised value is checked to 5e-16.
    Ori earlier;
  };
  const Row rows[] = {
      {{0.9, 0.1, -0.3, 0.2},
       {0.92338051687663869, 0.10259783520851502, -0.30779350562554619, 0.20519567041703088}},
      {{0.7, -0.4, 0.5, -0.3},
       {0.70352647068144847, -0.40201512610368489, 0.50251890762960605, -0.30151134457776368}},
      {{0.5, 0.5, -0.5, 0.5}, {0.5, 0.5, -0.5, 0.5}},
      {{0.2, 0.9, -0.3, 0.1},
       {0.20519567041703154, 0.92338051687663858, -0.30779350562554619, 0.1025978352085153}},
      {{0.3, -0.2, 0.85, -0.4},
       {0.29814239699997142, -0.19876159799998136, 0.84473679149992065, -0.39752319599996272}},
      {{0.25, 0.1, 0.2, -0.95},
       {0.24814583349273292, 0.099258333397092821, 0.198516666794186, -0.94295416727238368}},
  };
  // Rows with a component near zero (w 0.05, or x, y and z at a few hundredths).
  const Ori smallComponents[] = {{0.05, 0.6, 0.7, -0.38}, {0.999, 0.02, -0.03, 0.01}};
  auto convert = [](const Ori& source) {
    double r[9];
    // The matrix is built from the unnormalised quaternion; QuaternionToOriMatrix normalises
    // first, as tested further down.
    Ikfunc::QuaternionToOriMatrix(source, r);
    Ori out{9, 9, 9, 9};
    EXPECT_TRUE(Ikfunc::OriMatrixToQuaternion(r, out));
    return out;
  };
  auto expectNear = [](const Ori& a, const Ori& b, double tol) {
    EXPECT_NEAR(a.w, b.w, tol);
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  };
  auto normalised = [](const Ori& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return Ori{q.w / n, q.x / n, q.y / n, q.z / n};
  };
  for (const Row& row : rows) {
    // Tags any failure with the row's w.
    SCOPED_TRACE(row.source.w);
    const Ori out = convert(row.source);
    expectNear(out, row.earlier, 1e-15);
    expectNear(out, normalised(row.source), 5e-16);
  }
  for (const Ori& source : smallComponents) {
    SCOPED_TRACE(source.w);
    expectNear(convert(source), normalised(source), 5e-16);
  }
}

// matrix -> quaternion -> matrix over seeded rotations: a third uniformly
// random, a third exact half-turns about random axes (R = 2 n n^T - I, where
// w = 0), a third within 1e-3..1e-15 rad of a half-turn.
TEST_F(KinematicsTest, MatrixQuaternionMatrixRoundTripHoldsAtAndNearHalfTurns) {
  const unsigned seed = 2601;
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::mt19937_64 gen(seed);
  // A normal 4-vector normalised is a uniformly random rotation. The exponent range puts the
  // near-half-turns 1e-15 to 1e-3 rad short of pi.
  std::normal_distribution<double> g(0.0, 1.0);
  std::uniform_real_distribution<double> exponent(-15.0, -3.0);
  // Redraws vectors shorter than 1e-3 so the division never amplifies a tiny length.
  auto unitAxis = [&](double n[3]) {
    double len = 0.0;
    do {
      for (int i = 0; i < 3; ++i)
        n[i] = g(gen);
      len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    } while (len < 1e-3);
    for (int i = 0; i < 3; ++i)
      n[i] /= len;
  };
  // k % 3 splits the 10000 rotations into 3334 random ones, 3333 exact half-turns and 3333 near
  // ones.
  const int kCount = 10000;
  int halfTurns = 0, nearHalfTurns = 0;
  double worst = 0.0;
  for (int k = 0; k < kCount; ++k) {
    double r[9];
    double n[3];
    // The axis is drawn on every pass, so the sequence of draws is the same whichever branch runs.
    unitAxis(n);
    if (k % 3 == 0) {
      Ori q{g(gen), g(gen), g(gen), g(gen)};
      Ikfunc::QuaternionToOriMatrix(q, r);
    } else if (k % 3 == 1) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          r[3 * i + j] = 2.0 * n[i] * n[j] - (i == j ? 1.0 : 0.0);
      ++halfTurns;
    } else {
      // Rodrigues: R = I + sin(a) K + (1 - cos(a)) K^2, K the cross-product
      // matrix of n.
      const double a = kPi - std::pow(10.0, exponent(gen));
      const double s = std::sin(a), c1 = 1.0 - std::cos(a);
      const double K[9] = {0, -n[2], n[1], n[2], 0, -n[0], -n[1], n[0], 0};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double k2 = 0.0;
          for (int m = 0; m < 3; ++m)
            k2 += K[3 * i + m] * K[3 * m + j];
          r[3 * i + j] = (i == j ? 1.0 : 0.0) + s * K[3 * i + j] + c1 * k2;
        }
      ++nearHalfTurns;
    }
    Ori q{9, 9, 9, 9};
    // Every matrix must convert, with w >= 0 and unit length to 1e-15.
    ASSERT_TRUE(Ikfunc::OriMatrixToQuaternion(r, q)) << "rotation " << k;
    ASSERT_GE(q.w, 0.0) << "rotation " << k;
    ASSERT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0, 1e-15) << "rotation " << k;
    double back[9];
    Ikfunc::QuaternionToOriMatrix(q, back);
    double err = 0.0;
    // err is the largest element difference between the round trip and the input.
    for (int i = 0; i < 9; ++i)
      err = std::max(err, std::fabs(back[i] - r[i]));
    worst = std::max(worst, err);
    ASSERT_LE(err, 1e-12) << "rotation " << k << " q=(" << q.w << ", " << q.x << ", " << q.y << ", "
                          << q.z << ")";
    // Only exact half-turns whose w came out exactly 0 are checked; rounding can leave w slightly
    // positive, and then the w >= 0 rule alone fixes the sign.
    if (k % 3 == 1 && q.w == 0.0) {
      // The fixed sign at w = 0: the largest of |x|, |y|, |z| is positive.
      const double v[3] = {q.x, q.y, q.z};
      int big = 0;
      // The strict > keeps the earlier index on a tie, matching the table rows above.
      for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) > std::fabs(v[big]))
          big = i;
      EXPECT_GT(v[big], 0.0) << "rotation " << k;
    }
  }
  // Reports the counts and the worst round-trip error.
  std::printf("matrix round trip: %d rotations (%d exact half-turns, %d near), worst %.3g\n",
              kCount, halfTurns, nearHalfTurns, worst);
}

TEST_F(KinematicsTest, NonFiniteMatrixIsRefusedWithoutWriting) {
  double r[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
  // Its pre-set values must survive the refusal.
  Ori out{0.5, 0.5, 0.5, 0.5};
  EXPECT_FALSE(Ikfunc::OriMatrixToQuaternion(r, out));
  EXPECT_EQ(out.w, 0.5);
  EXPECT_EQ(out.x, 0.5);
}

TEST_F(KinematicsTest, QuaternionIsNormalisedBeforeConversion) {
  double r[9];
  Ikfunc::QuaternionToOriMatrix(Ori{2, 0, 0, 2}, r);  // half turn about z, length 2.83
  // (2, 0, 0, 2) normalised is (sqrt(0.5), 0, 0, sqrt(0.5)), a +90 degree turn about z, whose
  // matrix this is.
  const double expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(r[i], expected[i], 1e-15);
}

// ---- Joint text and tools ----

struct JointTextCase {
  const char* text;
  // Expected joints; those not read stay 0.
  double joints[6];
};

void PrintTo(const JointTextCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class JointText : public KinematicsTest, public ::testing::WithParamInterface<JointTextCase> {};

TEST_P(JointText, FillsTheJointsReadAndTheirPose) {
  const JointTextCase c = GetParam();
  KaviWayPoint wp;
  std::memset(&wp, 0x5a, sizeof wp);
  // Parsing succeeds for every row, including the empty and non-numeric ones.
  EXPECT_TRUE(RobotUtilService::jointStringToWaypoint(c.text, wp));
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(wp.jointpos[i], c.joints[i]) << i;
  const KaviWayPoint expected = fk(c.joints);
  // Apart from the joints, the whole waypoint must equal fk of those joints byte for byte.
  EXPECT_EQ(std::memcmp(&wp, &expected, sizeof wp), 0);
}

// Commas and semicolons both separate values, and spaces around a value are skipped. Missing
// joints become 0 and values past the sixth are dropped. Reading stops at the first value that is
// not a number, so "1,x,3" keeps only 1.
INSTANTIATE_TEST_SUITE_P(Table,
                         JointText,
                         ::testing::Values(JointTextCase{"0.1,0.2,0.3,0.4,0.5,0.6",
                                                         {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
                                           JointTextCase{"0.1,-0.2", {0.1, -0.2, 0, 0, 0, 0}},
                                           JointTextCase{" 1 ; 2 ;3 ", {1, 2, 3, 0, 0, 0}},
                                           JointTextCase{"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}},
                                           JointTextCase{"1,x,3", {1, 0, 0, 0, 0, 0}},
                                           JointTextCase{"", {0, 0, 0, 0, 0, 0}}));

TEST(RobotUtilServiceTools, NoneToolWithinTolerance) {
  using kavi_robot_namespace::ToolInEndDesc;
  // The tolerance lies between 9e-6, which is accepted, and 2e-5, which is refused, for both the
  // offset and the quaternion components.
  EXPECT_TRUE(RobotUtilService::isNoneTool(ToolInEndDesc{{0, 0, 0}, {1, 0, 0, 0}}));
  EXPECT_TRUE(
      RobotUtilService::isNoneTool(ToolInEndDesc{{9e-6, -9e-6, 0}, {1 - 9e-6, 0, 9e-6, 0}}));
  EXPECT_FALSE(RobotUtilService::isNoneTool(ToolInEndDesc{{0, 0, 2e-5}, {1, 0, 0, 0}}));
  // A half-turn about z is not the identity, even with zero offset.
  EXPECT_FALSE(RobotUtilService::isNoneTool(ToolInEndDesc{{0, 0, 0}, {0, 0, 0, 1}}));
  EXPECT_FALSE(RobotUtilService::isNoneTool(ToolInEndDesc{{0, 0, 0}, {1, 0, 0, -2e-5}}));
}
