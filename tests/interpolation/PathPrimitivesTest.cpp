// Circle through three waypoints, blended polylines, slerp and squad.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "InterpTestUtil.h"

namespace {

using namespace interp_test;

// Point at angle a on the circle of radius r about c in the plane spanned by
// the orthonormal e1, e2.
wayPoint_S onCircle(const Pos& c, double r, const Pos& e1, const Pos& e2, double a) {
  // Returns c + r·(cos a·e1 + sin a·e2) with identity orientation; for a = 0 this is c + r·e1, so
  // a point at angle 0 lies along e1 from the centre.
  return at(c.x + r * (std::cos(a) * e1.x + std::sin(a) * e2.x),
            c.y + r * (std::cos(a) * e1.y + std::sin(a) * e2.y),
            c.z + r * (std::cos(a) * e1.z + std::sin(a) * e2.z));
}

// One row of the horizontal-circle table: three angles on a circle of radius 0.3 about c, the sign
// the z column should take, and the arc angle from P0 through P1 to P2.
struct ArcCase {
  const char* name;
  double a0, a1, a2;  // angles of P0, P1, P2 on the circle [rad]
  double zSign;       // expected z axis: zSign * plane normal
  double arcAngle;    // expected angle from P0 to P2 [rad]
};

// In the second row P1 sits at 1.0 rad and P2 at 0.5 rad. The arc from P0 that reaches P1 before
// P2 therefore runs clockwise and covers 2π − 0.5 ≈ 5.78 rad, a length of about 1.735. The frame's
// z axis, and with it y = z × x, flips to the negative axis.
TEST(CircleThroughThreePoints, HorizontalCircleInBothTurningSenses) {
  const Pos c{1.0, 2.0, 0.5};
  const ArcCase cases[] = {
      {"counter-clockwise", 0.0, 0.5, 1.0, 1.0, 1.0},
      {"reversed order", 0.0, 1.0, 0.5, -1.0, 2.0 * kPi - 0.5},
  };
  for (const ArcCase& k : cases) {
    SCOPED_TRACE(k.name);
    const Pos ex{1, 0, 0}, ey{0, 1, 0};
    std::vector<wayPoint_S> wps = {onCircle(c, 0.3, ex, ey, k.a0), onCircle(c, 0.3, ex, ey, k.a1),
                                   onCircle(c, 0.3, ex, ey, k.a2)};
    double T[4][4];
    double radius = 0, length = 0;
    // Zero is the success code; on success T, radius and length are filled.
    ASSERT_EQ(cartesianTrackArcParaLib(wps, T, radius, length), 0);
    EXPECT_NEAR(radius, 0.3, 1e-12);
    // Length is the arc angle times the radius, e.g. 1.0 × 0.3 = 0.3 for the first row.
    EXPECT_NEAR(length, k.arcAngle * 0.3, 1e-12);
    // Columns: x towards P0, y = z x x, z = the turning normal; then the centre.
    const double expected[4][4] = {
        {1, 0, 0, c.x}, {0, k.zSign, 0, c.y}, {0, 0, k.zSign, c.z}, {0, 0, 0, 1}};
    // Every entry of T is compared, including the bottom row 0 0 0 1; with zSign = −1 the y column
    // is (0, −1, 0).
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(T[r][col], expected[r][col], 1e-12) << r << "," << col;
  }
}

// Random circles in random planes: the frame is orthonormal, the centre and
// radius are the generating ones and the arc length follows the angles.
TEST(CircleThroughThreePoints, RandomCirclesInRandomPlanes) {
  // The fixed seed keeps the 200 random circles reproducible, and the trace prints it with any
  // failure.
  const unsigned seed = 1511;
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  for (int n = 0; n < 200; ++n) {
    // Plane basis from a random rotation.
    const Ori q = [&] {
      Ori r{uni(gen), uni(gen), uni(gen), uni(gen)};
      const double s = 1.0 / norm4(r);
      return Ori{r.w * s, r.x * s, r.y * s, r.z * s};
    }();
    // e1 and e2 are the first two columns of the rotation matrix of the unit q, so they are
    // orthonormal. Their cross product, normal, is the third column.
    const Pos e1{1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z),
                 2 * (q.x * q.z - q.w * q.y)};
    const Pos e2{2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z),
                 2 * (q.y * q.z + q.w * q.x)};
    const Pos normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                     e1.x * e2.y - e1.y * e2.x};
    const Pos c{uni(gen), uni(gen), uni(gen)};
    // uni lies in [−1, 1), so r lies in [0.05, 1.05) and a0 in [−π, π).
    const double r = 0.05 + 0.5 * (uni(gen) + 1.0);
    const double a0 = kPi * uni(gen);
    // d1, the angle from P0 to P1, lies in [0.1, 2.6) rad.
    const double d1 = 0.1 + 2.5 * (uni(gen) + 1.0) / 2.0;
    // d2 lies in [d1 + 0.1, 2π − 0.1). P2 therefore always follows P1 in the e1 → e2 sense and
    // stays at least 0.1 rad from both P0 and P1, which fixes the expected normal as +e1 × e2 and
    // the arc angle as d2.
    const double d2 = d1 + 0.1 + (2.0 * kPi - 0.2 - d1) * (uni(gen) + 1.0) / 2.0;
    // The fourth waypoint lies off the circle; the expectations hold only if it does not affect
    // the result.
    std::vector<wayPoint_S> wps = {onCircle(c, r, e1, e2, a0), onCircle(c, r, e1, e2, a0 + d1),
                                   onCircle(c, r, e1, e2, a0 + d2), at(9, 9, 9)};
    double T[4][4];
    double radius = 0, length = 0;
    ASSERT_EQ(cartesianTrackArcParaLib(wps, T, radius, length), 0) << n;
    EXPECT_NEAR(radius, r, 1e-9);
    // The looser tolerance is needed because any error in the angle is multiplied by r in the
    // length.
    EXPECT_NEAR(length, d2 * r, 1e-8);
    EXPECT_NEAR(T[0][3], c.x, 1e-9);
    EXPECT_NEAR(T[1][3], c.y, 1e-9);
    EXPECT_NEAR(T[2][3], c.z, 1e-9);
    EXPECT_NEAR(T[0][2], normal.x, 1e-9);
    EXPECT_NEAR(T[1][2], normal.y, 1e-9);
    EXPECT_NEAR(T[2][2], normal.z, 1e-9);
    // The 3×3 rotation block of T must have column dot products of 1 on the diagonal and 0
    // elsewhere.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double d = 0;
        for (int k = 0; k < 3; ++k)
          d += T[k][a] * T[k][b];
        EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-9);
      }
  }
}

// The expected codes by case are −2 for (near-)collinear points, −1 for coincident ones, −3 when
// all three lie within 1e-4 m of each other, and kPathBadInput for too few waypoints or a
// non-finite coordinate.
TEST(CircleThroughThreePoints, DegenerateAndBadInput) {
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    int expected;
  };
  // One tenth of a degree in radians. The near-collinear case puts its third point tenth / 2 =
  // 0.05° off the line; the bent path below puts it 0.2° off.
  const double tenth = 0.1 * kPi / 180.0;
  const Case cases[] = {
      {"collinear", {at(0, 0, 0), at(1, 0, 0), at(2, 0, 0)}, -2},
      {"collinear, P2 behind P0", {at(0, 0, 0), at(1, 0, 0), at(-1, 0, 0)}, -2},
      {"0.05 degree from collinear",
       {at(0, 0, 0), at(1, 0, 0), at(2 * std::cos(tenth / 2), 2 * std::sin(tenth / 2), 0)},
       -2},
      {"P0 = P1", {at(0, 0, 0), at(0, 0, 0), at(1, 0, 0)}, -1},
      {"P2 = P0", {at(0, 0, 0), at(1, 0, 0), at(0, 0, 0)}, -1},
      {"all within 1e-4 m", {at(0, 0, 0), at(1e-4, 0, 0), at(0, 1e-4, 0)}, -3},
      {"two waypoints", {at(0, 0, 0), at(1, 0, 0)}, kPathBadInput},
      {"non-finite", {at(0, 0, 0), at(1, 0, 0), at(NAN, 1, 0)}, kPathBadInput},
  };
  for (const Case& k : cases) {
    // Sentinels: only T[0][0] is 7 here and the rest is zero-initialised. Both T[0][0] and radius
    // must stay 7, so a failing call writes nothing.
    double T[4][4] = {{7}};
    double radius = 7, length = 7;
    EXPECT_EQ(cartesianTrackArcParaLib(k.wps, T, radius, length), k.expected) << k.name;
    EXPECT_EQ(radius, 7) << k.name;
    EXPECT_EQ(T[0][0], 7) << k.name;
  }
  // 0.2 degree off the line is a (large) circle.
  std::vector<wayPoint_S> bent = {at(0, 0, 0), at(1, 0, 0),
                                  at(2 * std::cos(2 * tenth), 2 * std::sin(2 * tenth), 0)};
  double T[4][4], radius, length;
  // At 0.2° the three points are accepted as a very large circle, so the collinearity limit lies
  // between 0.05° and 0.2°.
  EXPECT_EQ(cartesianTrackArcParaLib(bent, T, radius, length), 0);
  // A null matrix pointer is refused as bad input.
  EXPECT_EQ(cartesianTrackArcParaLib(bent, nullptr, radius, length), kPathBadInput);
}

// Output buffers of the blended-polyline routine for n waypoints. They hold 2n − 3 cumulative path
// lengths (n − 1 straight pieces and n − 2 corner arcs), n − 2 corner radii and normals, and n − 1
// segment directions.
struct Blend {
  int rc;
  std::vector<double> path;
  std::vector<double> radius;
  std::vector<Pos> dir, normal;
};

// Prefills every buffer with −1 so a test can see which entries the call left unwritten. n must be
// at least 2, since the sizes are computed in size_t.
Blend blend(const std::vector<wayPoint_S>& wps, float r) {
  const std::size_t n = wps.size();
  Blend b;
  b.path.assign(2 * n - 3, -1);
  b.radius.assign(n - 2, -1);
  b.dir.assign(n - 1, Pos{-1, -1, -1});
  b.normal.assign(n - 2, Pos{-1, -1, -1});
  b.rc = cartesianTrackMovepParaLib(wps, r, b.path.data(), b.radius.data(), b.dir.data(),
                                    b.normal.data());
  return b;
}

void expectPos(const Pos& a, const Pos& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

// In the one-corner case the 90° turn gets radius 0.1 / tan 45° = 0.1. The path is 0.9 of
// straight, then a quarter arc of 0.05π ≈ 0.15708, then 0.9 more, ending at 1.95708. In the
// two-corner case the middle segment loses 0.1 at each end and adds 0.8. The left turn gives
// normal +z and the right turn after it −z.
TEST(BlendedPolyline, RightAngleCornersWithPathLengthsAndNormals) {
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    std::vector<double> path;
    std::vector<Pos> dir, normal;
  };
  const Case cases[] = {
      {"one corner",
       {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0)},
       {0.9, 0.9 + 0.05 * kPi, 1.95708},
       {{1, 0, 0}, {0, 1, 0}},
       {{0, 0, 1}}},
      {"two corners turning opposite ways",
       {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(2, 1, 0)},
       {0.9, 1.05708, 1.85708, 2.01416, 2.91416},
       {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       {{0, 0, 1}, {0, 0, -1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Blend b = blend(k.wps, 0.1f);
    ASSERT_EQ(b.rc, 0);
    ASSERT_EQ(b.path.size(), k.path.size());
    // The 5e-6 tolerance covers the five-decimal rounding of the expected lengths.
    for (std::size_t i = 0; i < k.path.size(); ++i)
      EXPECT_NEAR(b.path[i], k.path[i], 5e-6) << i;
    // The float blend distance 0.1f is what the routine widens and uses.
    for (double r : b.radius)
      EXPECT_NEAR(r, 0.1, 1e-8);
    for (std::size_t i = 0; i < k.dir.size(); ++i)
      expectPos(b.dir[i], k.dir[i]);
    for (std::size_t i = 0; i < k.normal.size(); ++i)
      expectPos(b.normal[i], k.normal[i]);
  }
}

// The blend arc touches both segments blendDist from the corner: its centre
// lies arcRadius from both tangent points, perpendicular to each segment.
TEST(BlendedPolyline, ArcTouchesBothSegmentsAtTheBlendDistance) {
  // Four non-planar waypoints give two corners that lie in different planes.
  const std::vector<wayPoint_S> wps = {at(0, 0, 0), at(1, 0.2, 0.1), at(1.3, 1.1, -0.2),
                                       at(2.2, 1.0, 0.4)};
  const double r = 0.12;
  const Blend b = blend(wps, static_cast<float>(r));
  ASSERT_EQ(b.rc, 0);
  // The double that 0.12f widens to, which is the distance the routine actually used.
  const double rf = static_cast<float>(r);
  for (int i = 0; i < 2; ++i) {
    const Pos P = wps[i + 1].cartPos.position;
    const Pos din = b.dir[i], dout = b.dir[i + 1];
    // The tangent points lie rf back along the incoming direction and rf forward along the
    // outgoing one.
    const Pos tin{P.x - rf * din.x, P.y - rf * din.y, P.z - rf * din.z};
    const Pos tout{P.x + rf * dout.x, P.y + rf * dout.y, P.z + rf * dout.z};
    // Centre: from the entry tangent point along n x din (towards the turn).
    const Pos n = b.normal[i];
    // n × din is a unit vector perpendicular to din in the corner's plane; it points to the inside
    // of the turn when n is the turning normal.
    const Pos toC{n.y * din.z - n.z * din.y, n.z * din.x - n.x * din.z, n.x * din.y - n.y * din.x};
    const double R = b.radius[i];
    const Pos C{tin.x + R * toC.x, tin.y + R * toC.y, tin.z + R * toC.z};
    const double dx = tout.x - C.x, dy = tout.y - C.y, dz = tout.z - C.z;
    // The circle built from the entry tangent point must pass through the exit tangent point.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), R, 1e-12) << "corner " << i;
    // The radius at the exit point must be perpendicular to dout, so the arc is also tangent to
    // the outgoing segment.
    EXPECT_NEAR(dx * dout.x + dy * dout.y + dz * dout.z, 0.0, 1e-12) << "corner " << i;
  }
}

// End segments need only the blend distance r = 0.1, while interior ones need 2r because a blend
// eats into both ends. So 0.15 passes at an end and fails inside. −4 marks a corner whose
// direction does not change or reverses. On −2, the expected dir[0] holds the lengths of the
// segments before and after the first failing corner, then that corner's index: (1, 0.15, 0), (1,
// 0.15, 1), (0.05, 1, 0).
TEST(BlendedPolyline, SegmentLengthRuleAndCornerAngleLimits) {
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    int rc;
    Pos diagnostic;  // lineDir[0] for -2
  };
  // Third points at (2, tan θ, 0) turn the second segment by exactly θ = 1° or 3°.
  const double d1 = std::tan(1.0 * kPi / 180.0), d3 = std::tan(3.0 * kPi / 180.0);
  const Case cases[] = {
      {"first segment 0.15 needs only r",
       {at(0, 0, 0), at(0.15, 0, 0), at(0.15, 1, 0), at(1.15, 1, 0)},
       0,
       {}},
      {"last segment 0.15 needs only r",
       {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(1.15, 1, 0)},
       0,
       {}},
      {"interior segment 0.15 needs 2r",
       {at(0, 0, 0), at(1, 0, 0), at(1, 0.15, 0), at(2, 0.15, 0)},
       -2,
       {1, 0.15, 0}},
      {"interior segment 0.15 after the second corner",
       {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(1.15, 1, 0), at(1.15, 2, 0)},
       -2,
       {1, 0.15, 1}},
      {"first segment below r", {at(0, 0, 0), at(0.05, 0, 0), at(0.05, 1, 0)}, -2, {0.05, 1, 0}},
      {"straight continuation", {at(0, 0, 0), at(1, 0, 0), at(2, 0, 0)}, -4, {}},
      {"1 degree bend", {at(0, 0, 0), at(1, 0, 0), at(2, d1, 0)}, 0, {}},
      {"3 degree bend", {at(0, 0, 0), at(1, 0, 0), at(2, d3, 0)}, 0, {}},
      {"reversal", {at(0, 0, 0), at(1, 0, 0), at(0.5, 0, 0)}, -4, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Blend b = blend(k.wps, 0.1f);
    EXPECT_EQ(b.rc, k.rc);
    if (k.rc == -2) {
      EXPECT_NEAR(b.dir[0].x, k.diagnostic.x, 1e-12);
      EXPECT_NEAR(b.dir[0].y, k.diagnostic.y, 1e-12);
      // z is compared exactly, as it holds a whole number in every row.
      EXPECT_EQ(b.dir[0].z, k.diagnostic.z);
    }
    // Any failure leaves the path buffer at its −1 prefill; success gives finite lengths and unit
    // normals.
    if (k.rc != 0) {
      for (double p : b.path)
        EXPECT_EQ(p, -1);  // nothing written
    } else {
      for (double p : b.path)
        EXPECT_TRUE(std::isfinite(p));
      for (const Pos& n : b.normal)
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-12);
    }
  }
}

// A nearly straight corner has a large but finite blend: radius
// r / tan(turn / 2) and an arc of turn * radius, with the corner's plane as
// normal. Only a corner straight within 1e-9 rad is refused.
TEST(BlendedPolyline, NearlyStraightCornersGetTheirFiniteBlend) {
  // 0.1f widened to double, which is the value the routine blends with.
  const double r = static_cast<double>(0.1f);
  struct Case {
    const char* name;
    double turn;  // [rad], the direction change at the corner
    int rc;
  };
  const Case cases[] = {
      {"0.5 degree", 0.5 * kPi / 180.0, 0},
      {"1 degree", kPi / 180.0, 0},
      {"2 degrees", 2.0 * kPi / 180.0, 0},
      {"1e-6 rad", 1e-6, 0},
      {"1e-10 rad", 1e-10, -4},
      {"exactly straight", 0.0, -4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Blend b =
        blend({at(0, 0, 0), at(1, 0, 0), at(1 + std::cos(k.turn), std::sin(k.turn), 0)}, 0.1f);
    ASSERT_EQ(b.rc, k.rc);
    if (k.rc != 0) {
      EXPECT_EQ(b.radius[0], -1);  // nothing written
      EXPECT_EQ(b.path[0], -1);
      continue;
    }
    // Tangent-length rule: turn 1° gives 0.1 / tan 0.5° ≈ 11.46, and turn 1e-6 rad gives about
    // 2e5, hence the ratio check.
    const double radius = r / std::tan(k.turn / 2.0);
    EXPECT_NEAR(b.radius[0] / radius, 1.0, 1e-9);
    expectPos(b.normal[0], Pos{0, 0, 1});
    expectPos(b.dir[0], Pos{1, 0, 0});
    expectPos(b.dir[1], Pos{std::cos(k.turn), std::sin(k.turn), 0});
    EXPECT_NEAR(b.path[0], 1 - r, 1e-12);
    // The arc length turn × r / tan(turn / 2) tends to 2r = 0.2 as turn shrinks. So path[1] stays
    // near 1.1 even for 1e-6 rad.
    EXPECT_NEAR(b.path[1], 1 - r + k.turn * radius, 1e-9);
    // path[2] adds the second segment less its blend distance.
    EXPECT_NEAR(b.path[2], b.path[1] + 1 - r, 1e-12);
  }
}

// Each of these is refused: too few waypoints, a negative or NaN blend distance, a null output
// buffer and an infinite coordinate. The arrays are big enough for three waypoints.
TEST(BlendedPolyline, BadInputIsRefused) {
  double path[8], radius[4];
  Pos dir[4], normal[4];
  const std::vector<wayPoint_S> two = {at(0, 0, 0), at(1, 0, 0)};
  const std::vector<wayPoint_S> three = {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0)};
  EXPECT_EQ(cartesianTrackMovepParaLib(two, 0.1f, path, radius, dir, normal), kPathBadInput);
  EXPECT_EQ(cartesianTrackMovepParaLib(three, -0.1f, path, radius, dir, normal), kPathBadInput);
  EXPECT_EQ(cartesianTrackMovepParaLib(three, NAN, path, radius, dir, normal), kPathBadInput);
  EXPECT_EQ(cartesianTrackMovepParaLib(three, 0.1f, nullptr, radius, dir, normal), kPathBadInput);
  EXPECT_EQ(cartesianTrackMovepParaLib({at(0, 0, 0), at(1, 0, 0), at(1, INFINITY, 0)}, 0.1f, path,
                                       radius, dir, normal),
            kPathBadInput);
}

// Slerp against quaternion identities on seeded random pairs.
TEST(Slerp, UnitNormEndpointsAndConstantAngularSpeed) {
  const unsigned seed = 77;
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::mt19937 gen(seed);
  // Normalised Gaussian 4-vectors give unit quaternions spread uniformly.
  std::normal_distribution<double> g(0.0, 1.0);
  auto randomUnit = [&] {
    Ori q{g(gen), g(gen), g(gen), g(gen)};
    const double s = 1.0 / norm4(q);
    return Ori{q.w * s, q.x * s, q.y * s, q.z * s};
  };
  for (int n = 0; n < 100; ++n) {
    const Ori q0 = randomUnit(), q1 = randomUnit();
    // The angle between the two unit quaternions in 4D, handed to the routine as its angle
    // argument.
    const double angle = std::acos(dot4(q0, q1));
    Ori a, b;
    // t = 0 and t = 1 must reproduce q0 and q1.
    sphericalInterpolationLib(a, q0, q1, angle, 0.0, 0.01, nullptr);
    sphericalInterpolationLib(b, q0, q1, angle, 1.0, 0.01, nullptr);
    EXPECT_ORI_NEAR(a, q0, 1e-12);
    EXPECT_ORI_NEAR(b, q1, 1e-12);
    Ori prev = q0;
    for (int k = 1; k <= 10; ++k) {
      Ori q;
      sphericalInterpolationLib(q, q0, q1, angle, k / 10.0, 0.01, nullptr);
      EXPECT_NEAR(norm4(q), 1.0, 1e-12);
      // Each of the ten equal steps in t must cover a tenth of the angle. fmin guards acos against
      // a dot product rounded above 1, and the 1e-7 tolerance allows for acos losing precision
      // near 1.
      EXPECT_NEAR(std::acos(std::fmin(1.0, dot4(prev, q))), angle / 10.0, 1e-7) << k;
      prev = q;
    }
  }
}

// q1 is q0 turned about x, and angle is half that rotation in radians, the quaternion angle
// between them. At 0.01° with an axis, the result at t = 0.5 is turned half way (0.005°). Without
// an axis it snaps to q1. At 0.003° the angle is 0.0015°, below 0.002°, and it snaps to q1 even
// with an axis.
TEST(Slerp, SmallAnglesTurnAboutTheGivenAxisOrSnapToTheEnd) {
  const Ori q0 = turn(0.7, 0, 0.6, 0.8);
  double axis[3] = {1, 0, 0};
  struct Case {
    const char* name;
    double rotationDeg;  // rotation from q0 to q1 about axis
    bool withAxis;
    double expectedDeg;  // rotation of the result from q0 at t = 0.5
  };
  const Case cases[] = {
      {"below the limit with an axis", 0.01, true, 0.005},
      {"below the limit without an axis", 0.01, false, 0.01},
      {"below 0.002 degree", 0.003, true, 0.003},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ori q1;
    QuaternionMultply(turn(k.rotationDeg * kPi / 180.0, 1, 0, 0), q0, q1);
    const double angle = k.rotationDeg * kPi / 180.0 / 2.0;
    Ori out;
    sphericalInterpolationLib(out, q0, q1, angle, 0.5, 0.01, k.withAxis ? axis : nullptr);
    Ori expected;
    QuaternionMultply(turn(k.expectedDeg * kPi / 180.0, 1, 0, 0), q0, expected);
    EXPECT_ORI_NEAR(out, expected, 1e-12);
  }
}

// A chain of orientations with their squad control points.
struct SquadChain {
  // q holds the orientations and s one control point per orientation.
  std::vector<Ori> q, s;
  explicit SquadChain(std::vector<Ori> qs) : q(std::move(qs)) {
    const int n = static_cast<int>(q.size());
    s.resize(n);
    for (int i = 0; i < n; ++i) {
      // The first waypoint gets flag −1, the last 1 and interior ones 0. At the ends the missing
      // neighbour's index is clamped, so the waypoint itself is passed in its place.
      const char flag = (i == 0) ? -1 : (i == n - 1 ? 1 : 0);
      squadAuxiliaryPoint(q[i > 0 ? i - 1 : 0], q[i], q[i < n - 1 ? i + 1 : i], flag, s[i]);
    }
  }
  // Evaluates segment i, from q[i] to q[i+1], at parameter h, with the q and s angles taken as
  // acos of the clamped dot products; i must be below q.size() − 1.
  Ori at(int i, double h) const {
    Ori out;
    squadInterpolationLib(out, q[i], q[i + 1], std::acos(std::fmin(1.0, dot4(q[i], q[i + 1]))),
                          s[i], s[i + 1], std::acos(std::fmin(1.0, dot4(s[i], s[i + 1]))), h);
    return out;
  }
};

// Five orientations give four segments and three interior waypoints.
SquadChain sampleChain() {
  return SquadChain({turn(0.0, 1, 0, 0), turn(0.4, 0, 0, 1), turn(0.9, 0, 0.6, 0.8),
                     turn(0.5, 0.8, 0.6, 0), turn(0.2, 0, 1, 0)});
}

// h outside [0, 1] is clamped: −0.3 yields q[i] and 1.7 yields q[i+1].
TEST(Squad, EndpointsAndClampedParameter) {
  const SquadChain chain = sampleChain();
  for (int i = 0; i + 1 < static_cast<int>(chain.q.size()); ++i) {
    SCOPED_TRACE(i);
    const struct {
      double h;
      Ori expected;
    } cases[] = {
        {0.0, chain.q[i]}, {1.0, chain.q[i + 1]}, {-0.3, chain.q[i]}, {1.7, chain.q[i + 1]}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.h);
      EXPECT_ORI_NEAR(chain.at(i, k.h), k.expected, 1e-12);
    }
    // The samples h = 0.05, 0.15, …, 0.95 must all stay unit length.
    for (double h = 0.05; h < 1.0; h += 0.1)
      EXPECT_NEAR(norm4(chain.at(i, h)), 1.0, 1e-12);
  }
}

// The interior control points make the curve's derivative continuous where
// two segments meet.
TEST(Squad, DerivativeIsContinuousAtInteriorWaypoints) {
  const SquadChain chain = sampleChain();
  // One-sided differences with step d: a lies just before the joint on segment i − 1, b is the
  // joint itself on segment i, and c lies just after. The 1e-4 tolerance absorbs the O(d) error of
  // the differences.
  const double d = 1e-6;
  for (int i = 1; i + 1 < static_cast<int>(chain.q.size()); ++i) {
    const Ori a = chain.at(i - 1, 1.0 - d), b = chain.at(i, 0.0), c = chain.at(i, d);
    EXPECT_NEAR((b.w - a.w) / d, (c.w - b.w) / d, 1e-4) << i;
    EXPECT_NEAR((b.x - a.x) / d, (c.x - b.x) / d, 1e-4) << i;
    EXPECT_NEAR((b.y - a.y) / d, (c.y - b.y) / d, 1e-4) << i;
    EXPECT_NEAR((b.z - a.z) / d, (c.z - b.z) / d, 1e-4) << i;
  }
}

// A quaternion of norm 0.5 as the start orientation triggers the diagnostic printout.
TEST(Squad, OffUnitInputPrintsTheDiagnosticBlock) {
  const SquadChain chain = sampleChain();
  const Ori half{0.5, 0, 0, 0};
  Ori out;
  const std::string text = printed(
      [&] { squadInterpolationLib(out, half, chain.q[1], 0.5, chain.s[0], chain.s[1], 0.3, 0.5); });
  const char* lines[] = {"squad err:slerp angle ", "squad err:slerp1 ", "squad err:slerp2 ",
                         "squad err:result ",      "angleQ/S ",         "squad err:qi   ",
                         "squad err:qi+1 ",        "squad err:si   ",   "squad err:si+1 "};
  // Each label is searched from where the previous one was found, so the nine labels must appear
  // in this order.
  std::size_t from = 0;
  for (const char* l : lines) {
    const std::size_t where = text.find(l, from);
    ASSERT_NE(where, std::string::npos) << l << " in order in:\n" << text;
    from = where;
  }
  // Nine newlines: each label ends its own line and nothing else is printed.
  EXPECT_EQ(countOf(text, "\n"), 9);
  // A call with unit inputs prints nothing.
  EXPECT_EQ(printed([&] { chain.at(1, 0.5); }), "");
}

}  // namespace
