// Cubic and quintic B-spline trajectory routines: sample counts and
// rounding, interpolation through the waypoints, derivatives against finite
// differences, the squad orientation of the Cartesian routine, printed
// lines, failures, and that nothing allocates with enough scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "InterpTestUtil.h"

namespace {

using namespace interp_test;
using rskavi_test::CountAllocations;

// Derivatives of component c are read at c*S + k, so each buffer must hold 6*S values; 20000 per
// component is well above the largest S used in these tests.
constexpr int kDerivRoom = 20000;  // samples per component in the derivative buffers

// Three placeholder samples that a successful call must replace and a failing call must clear,
// since the failure tests expect an empty output.
std::vector<wayPoint_S> junk() {
  return std::vector<wayPoint_S>(3, joints({9, 9, 9, 9, 9, 9}));
}

// ---------------------------------------------------------------- cubic

struct CubicRun {
  int rc;
  std::vector<wayPoint_S> out;
};

CubicRun cubic(const std::vector<wayPoint_S>& wps, float segTime, unsigned period, int maxCount) {
  std::vector<double> work(10 * wps.size() + 12);
  CubicRun r{0, junk()};
  // Only the first maxCount samples are allowed; the cases below show that a larger count is a
  // failure, not a truncation.
  r.rc = uBSpline3InterpLib(wps, &r.out, segTime, false, period, work.data(), maxCount);
  return r;
}

std::vector<wayPoint_S> randomJointWaypoints(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uni(-1.5, 1.5);
  std::vector<wayPoint_S> wps(n);
  for (wayPoint_S& wp : wps) {
    wp = joints({uni(gen), uni(gen), uni(gen), uni(gen), uni(gen), uni(gen)});
  }
  return wps;
}

// With 0.0004 per segment and period 1 each of the five segments gets three samples, and the last
// sample of segment w-1, index 3w-1, must land on waypoint w.
TEST(UniformCubic, SixWaypointsGiveThreeSamplesPerSegmentEndingOnEachWaypoint) {
  const std::vector<wayPoint_S> wps = randomJointWaypoints(6, 6);
  const CubicRun r = cubic(wps, 0.0004f, 1, 100);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.out.size(), 15u);
  for (int w = 1; w <= 5; ++w)
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(r.out[3 * w - 1].jointpos[j], wps[w].jointpos[j], 1e-12) << w;
  // Joint-space output leaves the Cartesian position and the orientation at zero.
  for (const wayPoint_S& s : r.out) {
    EXPECT_EQ(s.cartPos.position.x, 0.0);
    EXPECT_EQ(s.orientation.w, 0.0);
  }
}

// The samples are the clamped cubic through the waypoints at u = 0..N-1 with
// P0 = P1 = q0 and PN = PN+1 = qN-1, built here from the textbook basis.
TEST(UniformCubic, SamplesFollowTheTextbookClampedSpline) {
  // The reference knots are four zeros, 1..n-2, and four copies of n-1: for n = 7 that is 13 knots
  // and 9 control points, of which 5 are unknown.
  const int n = 7;
  const std::vector<wayPoint_S> wps = randomJointWaypoints(n, 7);
  const CubicRun r = cubic(wps, 0.0005f, 1, 1000);  // m = 5
  ASSERT_EQ(r.rc, 0);
  const int m = 5;
  ASSERT_EQ(r.out.size(), static_cast<std::size_t>(m * (n - 1)));
  std::vector<double> t = {0, 0, 0, 0};
  for (int s = 1; s < n - 1; ++s)
    t.push_back(s);
  for (int k = 0; k < 4; ++k)
    t.push_back(n - 1);
  for (int j = 0; j < 6; ++j) {
    // Unknowns P2..P(N-1): the curve at u = i is q_i for i = 1..N-2.
    const int unknowns = n - 2;
    std::vector<double> A(unknowns * unknowns), b(unknowns);
    // Each row enforces the curve passing through waypoint i at u = i; the basis terms of the four
    // fixed end control points move to the right-hand side.
    for (int i = 1; i <= n - 2; ++i) {
      b[i - 1] = wps[i].jointpos[j];
      for (int c = 0; c < n + 2; ++c) {
        const double basis = coxDeBoor(c, 3, t, i);
        if (c <= 1)
          b[i - 1] -= basis * wps[0].jointpos[j];
        else if (c >= n)
          b[i - 1] -= basis * wps[n - 1].jointpos[j];
        else
          A[(i - 1) * unknowns + (c - 2)] = basis;
      }
    }
    const std::vector<double> inner = denseSolve(A, b);
    std::vector<double> P = {wps[0].jointpos[j], wps[0].jointpos[j]};
    P.insert(P.end(), inner.begin(), inner.end());
    P.push_back(wps[n - 1].jointpos[j]);
    P.push_back(wps[n - 1].jointpos[j]);
    for (int s = 0; s < n - 1; ++s)
      for (int k = 0; k < m; ++k) {
        // Sample k of segment s sits at u = s + (k+1)/m, so u = 0 is never sampled and each
        // segment's last sample lands on the next waypoint.
        const double u = s + (k + 1.0) / m;
        EXPECT_NEAR(r.out[s * m + k].jointpos[j], curve(P, 3, t, u), 1e-12)
            << "joint " << j << " u " << u;
      }
  }
}

// The cases show that at least five waypoints are needed, that both the waypoint count and the
// sample count are limited by maxCount, and that any failure leaves the output empty.
TEST(UniformCubic, CountsLimitsAndFailures) {
  const std::vector<wayPoint_S> six = randomJointWaypoints(6, 1);
  std::vector<wayPoint_S> withNan = six;
  withNan[2].jointpos[3] = NAN;
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    float segTime;
    unsigned period;
    int maxCount;
    int rc;
    std::size_t samples;
  };
  const Case cases[] = {
      {"four waypoints", randomJointWaypoints(4, 2), 0.0004f, 1, 100, kUBSplineBadCount, 0},
      {"five waypoints", randomJointWaypoints(5, 3), 0.0004f, 1, 100, 0, 12},
      {"more waypoints than maxCount", six, 0.0004f, 1, 5, kUBSplineBadCount, 0},
      {"15 samples, maxCount 14", six, 0.0004f, 1, 14, kUBSplineBadCount, 0},
      {"15 samples, maxCount 15", six, 0.0004f, 1, 15, 0, 15},
      {"period 2 halves m", six, 0.0004f, 2, 100, 0, 5},
      {"m = 0", six, 0.00005f, 1, 100, 0, 0},
      {"period 0", six, 0.0004f, 0, 100, kUBSplineBadCount, 0},
      {"negative segTime", six, -1.0f, 1, 100, kUBSplineBadCount, 0},
      {"non-finite waypoint", withNan, 0.0004f, 1, 100, kUBSplineSolverFailed, 0},
  };
  for (const Case& k : cases) {
    const CubicRun r = cubic(k.wps, k.segTime, k.period, k.maxCount);
    EXPECT_EQ(r.rc, k.rc) << k.name;
    EXPECT_EQ(r.out.size(), k.samples) << k.name;
  }
  // A null output vector or a null work buffer both give kUBSplineNoOutput.
  std::vector<double> work(80);
  EXPECT_EQ(uBSpline3InterpLib(six, nullptr, 0.0004f, false, 1, work.data(), 100),
            kUBSplineNoOutput);
  std::vector<wayPoint_S> out;
  EXPECT_EQ(uBSpline3InterpLib(six, &out, 0.0004f, false, 1, nullptr, 100), kUBSplineNoOutput);
}

// A clamped spline reproduces constant data, so a joint held fixed at every waypoint must stay
// fixed in every sample.
TEST(UniformCubic, ConstantJointStaysConstant) {
  std::vector<wayPoint_S> wps = randomJointWaypoints(8, 8);
  for (wayPoint_S& wp : wps)
    wp.jointpos[4] = 0.4321;
  const CubicRun r = cubic(wps, 0.0010f, 1, 1000);
  ASSERT_EQ(r.rc, 0);
  for (const wayPoint_S& s : r.out)
    EXPECT_NEAR(s.jointpos[4], 0.4321, 1e-15);
}

// ---------------------------------------------------------------- quintic, joint space

struct QuinticRun {
  unsigned char rc;
  std::vector<wayPoint_S> out;
  std::vector<double> vel, acc;
  std::string text;
  // Velocities and accelerations are stored component by component, each block of length S.
  int S() const { return static_cast<int>(out.size()); }
  double v(int component, int k) const { return vel[component * S() + k]; }
  double a(int component, int k) const { return acc[component * S() + k]; }
};

struct Boundary {
  double startVel, endVel, startAcc, endAcc;
};

QuinticRun joint5(const std::vector<wayPoint_S>& wps,
                  const double* maxVel,
                  std::vector<double> ts,
                  Boundary b = {0, 0, 0, 0}) {
  QuinticRun r{0, junk(), std::vector<double>(6 * kDerivRoom, 7.0),
               std::vector<double>(6 * kDerivRoom, 7.0), ""};
  // The scratch size 8n + 40 exceeds the 8n + 38 that the allocation test shows to be enough for
  // 12 waypoints.
  std::vector<double> work(8 * wps.size() + 40);
  r.text = printed([&] {
    r.rc = gnuBSpline5InterpLib(wps, &r.out, const_cast<double*>(maxVel),
                                ts.empty() ? nullptr : ts.data(), work.data(),
                                static_cast<int>(work.size()), b.startVel, b.endVel, b.startAcc,
                                b.endAcc, r.vel.data(), r.acc.data());
  });
  return r;
}

// Central differences of the samples of `component` (spacing dt) against the
// routine's velocity and acceleration, relative to their largest magnitude.
template <class Value>
void expectDerivativesMatch(const QuinticRun& r, int component, double dt, Value value) {
  // Tolerances scale with the largest derivative magnitude, so a component with little motion is
  // not held to a tighter absolute bound.
  double vMax = 0, aMax = 0;
  for (int k = 0; k < r.S(); ++k) {
    vMax = std::fmax(vMax, std::fabs(r.v(component, k)));
    aMax = std::fmax(aMax, std::fabs(r.a(component, k)));
  }
  // The first and last samples are skipped because central differences need a neighbour on each
  // side.
  for (int k = 1; k + 1 < r.S(); ++k) {
    const double fv = (value(k + 1) - value(k - 1)) / (2 * dt);
    const double fa = (value(k + 1) - 2 * value(k) + value(k - 1)) / (dt * dt);
    EXPECT_NEAR(r.v(component, k), fv, 2e-3 * vMax) << "component " << component << " sample " << k;
    EXPECT_NEAR(r.a(component, k), fa, 2e-3 * aMax) << "component " << component << " sample " << k;
  }
}

// The run ends at 0.12 s and gives 24 samples; the first matches waypoint 0 within rounding and
// the last equals waypoint 3 exactly. Six "chase5 OK!" lines appear, one per joint, and the text
// starts with the first joint's first value.
TEST(QuinticJoint, FourWaypointsGive24SamplesFromFirstToLast) {
  const std::vector<wayPoint_S> wps = randomJointWaypoints(4, 4);
  const QuinticRun r = joint5(wps, nullptr, {0, 0.04, 0.09, 0.12});
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.S(), 24);
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(r.out[0].jointpos[j], wps[0].jointpos[j], 1e-12);
    EXPECT_EQ(r.out[23].jointpos[j], wps[3].jointpos[j]);
  }
  EXPECT_EQ(countOf(r.text, "chase5 OK!\n"), 6);
  char head[64];
  std::snprintf(head, sizeof head, "%f ", wps[0].jointpos[0]);
  EXPECT_EQ(r.text.rfind(head, 0), 0u) << r.text;
}

// Waypoint times on the sample grid T/(S-1): every waypoint is a sample, and
// the derivative outputs are those of the position samples and meet the
// boundary values at both ends.
TEST(QuinticJoint, PassesThroughEveryWaypointWithMatchingDerivatives) {
  // T/0.005 = 200.5 rounds up to S = 201, and samples are spaced T/(S-1) = T/200, so a waypoint at
  // grid index k is sample k.
  const double T = 1.0025;  // S = ceil(200.5) = 201, grid T/200
  const int at[] = {0, 37, 80, 121, 160, 200};
  std::vector<double> ts;
  for (int k : at)
    ts.push_back(k * T / 200.0);
  // The last stamp is set to T itself so that it is not off by the rounding in 200*T/200.
  ts.back() = T;
  const std::vector<wayPoint_S> wps = randomJointWaypoints(6, 11);
  for (const Boundary& b : {Boundary{0, 0, 0, 0}, Boundary{0.3, -0.2, 1.0, -0.5}}) {
    SCOPED_TRACE("start velocity " + std::to_string(b.startVel));
    const QuinticRun r = joint5(wps, nullptr, ts, b);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.S(), 201);
    for (int w = 0; w < 6; ++w)
      for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(r.out[at[w]].jointpos[j], wps[w].jointpos[j], 1e-9) << w;
    for (int j = 0; j < 6; ++j) {
      expectDerivativesMatch(r, j, T / 200.0, [&](int k) { return r.out[k].jointpos[j]; });
      EXPECT_NEAR(r.v(j, 0), b.startVel, 1e-9);
      EXPECT_NEAR(r.a(j, 0), b.startAcc, 1e-7);
      EXPECT_NEAR(r.v(j, 200), b.endVel, 1e-9);
      EXPECT_NEAR(r.a(j, 200), b.endAcc, 1e-7);
    }
  }
}

TEST(QuinticJoint, IdenticalWaypointsTakeTheMarginDurations) {
  // 0.08 + 0.055 + 0.005 + 0.055 + 0.08 sums to just above 0.275: S = 56.
  const std::vector<wayPoint_S> wps(6, joints({0.1, -0.2, 0.3, -0.4, 0.5, -0.6}));
  const double maxVel[6] = {1, 1, 1, 1, 1, 1};
  const QuinticRun r = joint5(wps, maxVel, {});
  ASSERT_EQ(r.rc, 0);
  // With no motion every velocity must be zero, and each sample equals the common waypoint.
  ASSERT_EQ(r.S(), 56);
  for (int k = 0; k < 56; ++k)
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(r.out[k].jointpos[j], wps[0].jointpos[j], 1e-12);
      EXPECT_NEAR(r.v(j, k), 0.0, 1e-9);
    }
}

TEST(QuinticJoint, FailuresLeaveNoSamples) {
  const std::vector<wayPoint_S> four = randomJointWaypoints(4, 5);
  const double maxVel[6] = {1, 1, 1, 1, 1, 1};
  const double zeroVel[6] = {1, 1, 0, 1, 1, 1};
  std::vector<wayPoint_S> withNan = four;
  withNan[1].jointpos[0] = NAN;
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    const double* maxVel;
    std::vector<double> ts;
    unsigned char rc;
    const char* text;
  };
  // The first case spans 0.004 s, only 0.8 of a 0.005 s sample; the singular case puts two knots
  // 1e-9 apart.
  const Case cases[] = {
      {"time stamps end at 0.004", four, nullptr, {0, 0.001, 0.002, 0.004}, kBSplineTooShort, ""},
      {"neither limits nor time stamps",
       four,
       nullptr,
       {},
       kBSplineBadInput,
       "bs: wrong input 5 4 6"},
      {"one waypoint", {four[0]}, maxVel, {}, kBSplineBadInput, "bs: wrong input 5 1 6"},
      {"time stamps not from 0",
       four,
       nullptr,
       {0.1, 0.2, 0.3, 0.4},
       kBSplineBadInput,
       "bs: wrong input 5 4 6"},
      {"time stamps going back",
       four,
       nullptr,
       {0, 0.2, 0.1, 0.4},
       kBSplineBadInput,
       "bs: wrong input 5 4 6"},
      {"zero speed limit", four, zeroVel, {}, kBSplineBadInput, "bs: wrong input 5 4 6"},
      {"non-finite joint", withNan, maxVel, {}, kBSplineBadInput, "bs: wrong input 5 4 6"},
      // Knots 1e-9 apart count as one: two interpolation rows coincide.
      {"singular system",
       four,
       nullptr,
       {0, 0.1, 0.1 + 1e-9, 0.2},
       kBSplineSolverFailed,
       "chase5 failed!\n"},
  };
  for (const Case& k : cases) {
    const QuinticRun r = joint5(k.wps, k.maxVel, k.ts);
    EXPECT_EQ(r.rc, k.rc) << k.name;
    EXPECT_TRUE(r.out.empty()) << k.name;
    EXPECT_EQ(r.text, k.text) << k.name;
  }
  // The same four waypoints with limits succeed, so the failures above come only from the altered
  // input.
  const QuinticRun ok = joint5(four, maxVel, {});
  EXPECT_EQ(ok.rc, 0);
  std::vector<double> work(100);
  // A null output vector is rejected with the same message as other wrong input.
  EXPECT_EQ(printed([&] {
              EXPECT_EQ(gnuBSpline5InterpLib(four, nullptr, const_cast<double*>(maxVel), nullptr,
                                             work.data(), 100, 0, 0, 0, 0, nullptr, nullptr),
                        kBSplineBadInput);
            }),
            "bs: wrong input 5 4 6");
}

// ---------------------------------------------------------------- quintic, Cartesian

std::vector<wayPoint_S> cartesianWaypoints(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uni(-0.5, 0.5);
  std::vector<wayPoint_S> wps;
  Ori q{1, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    // Joint values 10i + j mark waypoint i, so tests can tell which waypoint's joints a sample
    // carries.
    wayPoint_S wp = at(uni(gen), uni(gen), uni(gen));
    for (int j = 0; j < 6; ++j)
      wp.jointpos[j] = 10.0 * i + j;  // marks the waypoint
    const double len = std::sqrt(3.0);
    Ori next;
    // Each orientation is the previous one multiplied by a new turn and renormalised, keeping
    // consecutive quaternions close.
    QuaternionMultply(turn(0.3 + uni(gen), uni(gen) / len + 0.5, uni(gen) / len, 0.5), q, next);
    const double s = 1.0 / norm4(next);
    q = Ori{next.w * s, next.x * s, next.y * s, next.z * s};
    wp.orientation = q;
    wps.push_back(wp);
  }
  return wps;
}

QuinticRun cart5(const std::vector<wayPoint_S>& wps,
                 const double* maxVel,
                 std::vector<double> ts,
                 char mode = 1,
                 Boundary b = {0, 0, 0, 0}) {
  // mode defaults to 1; mode 0 interpolates the joints instead, as the joint-mode test shows.
  // Boundary values come after the derivative buffers in this call.
  QuinticRun r{0, junk(), std::vector<double>(6 * kDerivRoom, 7.0),
               std::vector<double>(6 * kDerivRoom, 7.0), ""};
  std::vector<double> work(8 * wps.size() + 40);
  r.text = printed([&] {
    r.rc = gnuBSpline5InterpCartesianLib(wps, &r.out, const_cast<double*>(maxVel),
                                         ts.empty() ? nullptr : ts.data(), work.data(),
                                         static_cast<int>(work.size()), mode, r.vel.data(),
                                         r.acc.data(), b.startVel, b.endVel, b.startAcc, b.endAcc);
  });
  return r;
}

// Positions and orientations must agree to 1e-15 while joint values must be identical, over the
// first count samples only.
void expectSameSamples(const std::vector<wayPoint_S>& a,
                       const std::vector<wayPoint_S>& b,
                       std::size_t count) {
  ASSERT_GE(a.size(), count);
  ASSERT_GE(b.size(), count);
  for (std::size_t l = 0; l < count; ++l) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a[l].cartPos.positionVector[c], b[l].cartPos.positionVector[c], 1e-15) << l;
    EXPECT_ORI_NEAR(a[l].orientation, b[l].orientation, 1e-15);
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(a[l].jointpos[j], b[l].jointpos[j]) << l;
  }
}

double positionMiss(const wayPoint_S& a, const wayPoint_S& b) {
  const Pos& p = a.cartPos.position;
  const Pos& q = b.cartPos.position;
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                   (p.z - q.z) * (p.z - q.z));
}

// Cartesian samples start one period in, at t = 0.005 to 0.045, so S = 9 and waypoint w at t =
// 0.015w is sample 3w - 1.
TEST(QuinticCartesian, FourWaypointsEveryFiveMilliseconds) {
  const std::vector<wayPoint_S> wps = cartesianWaypoints(4, 21);
  const QuinticRun r = cart5(wps, nullptr, {0, 0.015, 0.03, 0.045});
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.S(), 9);
  // Samples at t = 0.005 .. 0.045: waypoints 1, 2, 3 are samples 2, 5, 8.
  const int sampleOf[] = {-1, 2, 5, 8};
  for (int w = 1; w <= 3; ++w) {
    EXPECT_LT(positionMiss(r.out[sampleOf[w]], wps[w]), 1e-9) << w;
    EXPECT_LT(rotationAngle(r.out[sampleOf[w]].orientation, wps[w].orientation), 1e-6) << w;
  }
  // The last sample takes the last waypoint's stored quaternion exactly.
  EXPECT_EQ(r.out[8].orientation.w, wps[3].orientation.w);
  for (int j = 0; j < 6; ++j) {
    // A sample carries the joints of the waypoint starting its segment: sample 8 lies in segment
    // 2, samples 0 and 1 in segment 0.
    EXPECT_EQ(r.out[8].jointpos[j], wps[2].jointpos[j]);
    EXPECT_EQ(r.out[0].jointpos[j], wps[0].jointpos[j]);
    EXPECT_EQ(r.out[1].jointpos[j], wps[0].jointpos[j]);
  }
  for (const wayPoint_S& s : r.out)
    EXPECT_NEAR(norm4(s.orientation), 1.0, 1e-9);
  // Each of the three segments prints one "squadSi:1st" and one region line, and each of the three
  // position coordinates one "chase5 OK!".
  EXPECT_EQ(countOf(r.text, "squadSi:1st "), 3);
  EXPECT_EQ(countOf(r.text, "squadSi: region "), 3);
  EXPECT_NE(r.text.find("squadSi: region 0 start 0 "), std::string::npos) << r.text;
  EXPECT_EQ(countOf(r.text, "chase5 OK!\n"), 3);
}

TEST(QuinticCartesian, TimeStampRounding) {
  const std::vector<wayPoint_S> five = cartesianWaypoints(5, 22), three = cartesianWaypoints(3, 23);
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    std::vector<double> ts;
    unsigned char rc;
    int S;
    std::vector<double> sameAs;  // the time stamps that give the same samples
  };
  // 0.0412/0.005 = 8.24 rounds up to 9 samples, the same as ending at 0.045; 0.0074/0.005 = 1.48
  // rounds up to 2, the same as ending at 0.01; 0.004 gives only 0.8 and is too short.
  const Case cases[] = {
      {"8.24 samples lengthened to 9",
       five,
       {0, 0.013, 0.021, 0.033, 0.0412},
       0,
       9,
       {0, 0.013, 0.021, 0.033, 0.045}},
      {"1.48 samples lengthened to 2", three, {0, 0.0037, 0.0074}, 0, 2, {0, 0.0037, 0.01}},
      {"0.8 samples", three, {0, 0.002, 0.004}, kBSplineTooShort, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QuinticRun r = cart5(k.wps, nullptr, k.ts);
    EXPECT_EQ(r.rc, k.rc);
    ASSERT_EQ(r.S(), k.S);
    if (k.sameAs.empty())
      continue;
    expectSameSamples(r.out, cart5(k.wps, nullptr, k.sameAs).out, k.S);
    // Even with the stretched end, the last sample reaches the last waypoint's position.
    EXPECT_LT(positionMiss(r.out.back(), k.wps.back()), 1e-15);
  }
}

// A negated quaternion is the same rotation, so every sample but the last is unchanged; the last
// copies the stored quaternion, sign included.
TEST(QuinticCartesian, StoredQuaternionSignChangesOnlyTheLastSample) {
  const std::vector<wayPoint_S> wps = cartesianWaypoints(5, 24);
  const std::vector<double> ts = {0, 0.05, 0.12, 0.16, 0.25};
  const QuinticRun base = cart5(wps, nullptr, ts);
  ASSERT_EQ(base.rc, 0);
  for (int flipped = 1; flipped < 5; ++flipped) {
    SCOPED_TRACE("negated waypoint " + std::to_string(flipped));
    std::vector<wayPoint_S> other = wps;
    Ori& q = other[flipped].orientation;
    q = Ori{-q.w, -q.x, -q.y, -q.z};
    const QuinticRun r = cart5(other, nullptr, ts);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.S(), base.S());
    expectSameSamples(r.out, base.out, base.S() - 1);
    EXPECT_EQ(r.out.back().orientation.w, other.back().orientation.w);
  }
}

TEST(QuinticCartesian, OrientationDominatedDurations) {
  std::vector<wayPoint_S> wps;
  for (int i = 0; i < 3; ++i) {
    wayPoint_S wp = at(0.001 * i, 0, 0);
    wp.orientation = turn(0.1 * i, 0, 0, 1);
    wps.push_back(wp);
  }
  // The positions move only 0.001 per segment, so the printed lines show that each segment's
  // duration comes from the orientation change.
  const double maxVel[3] = {5, 5, 5};
  const QuinticRun r = cart5(wps, maxVel, {});
  ASSERT_EQ(r.rc, 0);
  // Two segments of 0.365 s give 0.73/0.005 = 146 samples.
  EXPECT_EQ(r.S(), 146);  // 2 x 0.365 s
  EXPECT_EQ(countOf(r.text, "squad orient(pi/6) dominated 0.000200 0.047746 s\n"), 2) << r.text;
  // The middle waypoint is at t = 0.365, sample 72.
  EXPECT_LT(positionMiss(r.out[72], wps[1]), 1e-12);
  EXPECT_LT(rotationAngle(r.out[72].orientation, wps[1].orientation), 1e-6);
}

// The stamps end at 1.0, giving 200 samples 0.005 apart; only the end values are checked because
// the first sample lies at t = 0.005, not 0.
TEST(QuinticCartesian, DerivativesMatchThePositionSamples) {
  const std::vector<wayPoint_S> wps = cartesianWaypoints(6, 25);
  const std::vector<double> ts = {0, 0.2, 0.45, 0.6, 0.8, 1.0};
  for (const Boundary& b : {Boundary{0, 0, 0, 0}, Boundary{0.2, -0.1, 0.5, 0.3}}) {
    SCOPED_TRACE("start velocity " + std::to_string(b.startVel));
    const QuinticRun r = cart5(wps, nullptr, ts, 1, b);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.S(), 200);
    for (int c = 0; c < 3; ++c) {
      expectDerivativesMatch(r, c, 0.005,
                             [&](int l) { return r.out[l].cartPos.positionVector[c]; });
      EXPECT_NEAR(r.v(c, 199), b.endVel, 1e-9);
      EXPECT_NEAR(r.a(c, 199), b.endAcc, 1e-7);
    }
  }
}

// In mode 0 every sample keeps the first waypoint's position and orientation, the joints reach the
// last waypoint exactly, nothing squad-related is printed, and each of the six joints prints one
// "chase5 OK!".
TEST(QuinticCartesian, JointModeKeepsTheFirstPose) {
  std::vector<wayPoint_S> wps = cartesianWaypoints(4, 26);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 6; ++j)
      wps[i].jointpos[j] = 0.1 * i * (j + 1) - 0.2 * j;
  const double maxVel[6] = {1, 1, 1, 1, 1, 1};
  const QuinticRun r = cart5(wps, maxVel, {}, 0);
  ASSERT_EQ(r.rc, 0);
  ASSERT_GE(r.S(), 2);
  for (const wayPoint_S& s : r.out) {
    EXPECT_EQ(s.cartPos.position.x, wps[0].cartPos.position.x);
    EXPECT_EQ(s.orientation.z, wps[0].orientation.z);
  }
  for (int j = 0; j < 6; ++j)
    EXPECT_EQ(r.out.back().jointpos[j], wps[3].jointpos[j]);
  EXPECT_EQ(r.text.find("squad"), std::string::npos);
  EXPECT_EQ(countOf(r.text, "chase5 OK!\n"), 6);
  for (int j = 0; j < 6; ++j)
    expectDerivativesMatch(r, j, 0.005, [&](int l) { return r.out[l].jointpos[j]; });
}

// Squad of segment i at h, from the waypoint orientations (all dot products
// positive here, so no sign changes are needed).
Ori expectedSquad(const std::vector<wayPoint_S>& wps, int i, double h) {
  const int n = static_cast<int>(wps.size());
  auto q = [&](int k) { return wps[k].orientation; };
  Ori si, si1;
  if (i == 0)
    squadAuxiliaryPoint(q(0), q(0), q(1), -1, si);
  else
    squadAuxiliaryPoint(q(i - 1), q(i), q(i + 1), 0, si);
  if (i + 2 < n)
    squadAuxiliaryPoint(q(i), q(i + 1), q(i + 2), 0, si1);
  else
    squadAuxiliaryPoint(q(i), q(i + 1), q(i + 1), 1, si1);
  Ori out;
  // The dot products are capped at 1 so rounding just above 1 cannot make acos return NaN.
  squadInterpolationLib(out, q(i), q(i + 1), std::acos(std::fmin(1.0, dot4(q(i), q(i + 1)))), si,
                        si1, std::acos(std::fmin(1.0, dot4(si, si1))), h);
  return out;
}

TEST(QuinticCartesian, SegmentsWithoutSamplesStillAdvanceTheOrientation) {
  std::vector<wayPoint_S> wps;
  const double angles[] = {0.0, 0.6, 1.2, 1.5};
  for (int i = 0; i < 4; ++i) {
    wayPoint_S wp = at(0.1 * i, 0.05 * i * i, 0);
    wp.jointpos[0] = i;
    wp.orientation = turn(angles[i], 0, 0.6, 0.8);
    wps.push_back(wp);
  }
  struct Case {
    const char* name;
    std::vector<double> ts;
    int sample;   // first sample after the short segment
    int segment;  // the segment it lies in
  };
  // T = 0.2 gives 40 samples at t = (k+1)/200. The 0.002 s and 0.003 s segments hold no sample:
  // sample 20 at t = 0.105 lies in segment 2, and sample 0 at t = 0.005 in segment 1.
  const Case cases[] = {
      {"short interior segment", {0, 0.1, 0.102, 0.2}, 20, 2},
      {"short first segment", {0, 0.003, 0.1, 0.2}, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QuinticRun r = cart5(wps, nullptr, k.ts);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.S(), 40);
    // h is the sample's fraction of its own segment, which the squad of that segment must match.
    const double t = (k.sample + 1) / 200.0;
    const double h = (t - k.ts[k.segment]) / (k.ts[k.segment + 1] - k.ts[k.segment]);
    EXPECT_ORI_NEAR(r.out[k.sample].orientation, expectedSquad(wps, k.segment, h), 1e-9);
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(r.out[k.sample].jointpos[j], wps[k.segment].jointpos[j]);
    EXPECT_EQ(countOf(r.text, "squadSi:1st |si|^2"), 1);
  }
}

// Without time stamps an interior waypoint equal to its predecessor gets no
// time; the result is that of the list without the repeat.
TEST(QuinticCartesian, RepeatedInteriorWaypointIsMerged) {
  // With identity orientations the repeated waypoint is equal in Cartesian mode too; joint mode
  // uses the original random orientations.
  std::vector<wayPoint_S> identityOriented = cartesianWaypoints(7, 27);
  for (wayPoint_S& wp : identityOriented)
    wp.orientation = Ori{1, 0, 0, 0};
  const double maxVel[6] = {3, 3, 3, 3, 3, 3};
  for (char mode : {0, 1}) {
    SCOPED_TRACE(mode ? "Cartesian" : "joints");
    const std::vector<wayPoint_S> seven = mode ? identityOriented : cartesianWaypoints(7, 27);
    std::vector<wayPoint_S> eight = seven;
    // Inserting seven[3] at index 4 makes waypoints 3 and 4 identical.
    eight.insert(eight.begin() + 4, seven[3]);
    const QuinticRun merged = cart5(eight, maxVel, {}, mode);
    const QuinticRun plain = cart5(seven, maxVel, {}, mode);
    ASSERT_EQ(merged.rc, 0);
    ASSERT_EQ(plain.rc, 0);
    ASSERT_EQ(merged.S(), plain.S());
    expectSameSamples(merged.out, plain.out, plain.S());
  }
}

TEST(QuinticCartesian, WrongInputIsAFailure) {
  const std::vector<wayPoint_S> wps = cartesianWaypoints(4, 28);
  std::vector<wayPoint_S> zeroQuat = wps;
  zeroQuat[2].orientation = Ori{0, 0, 0, 0};
  const double maxVel[3] = {1, 1, 1};
  struct Case {
    const char* name;
    std::vector<wayPoint_S> wps;
    const double* maxVel;
    char mode;
    const char* text;
  };
  // Missing limits and time stamps, a single waypoint, and a zero quaternion are all rejected with
  // a printed message and no samples.
  const Case cases[] = {
      {"no limits, no times, Cartesian", wps, nullptr, 1, "bs: wrong input 5 4 3"},
      {"no limits, no times, joints", wps, nullptr, 0, "bs: wrong input 5 4 6"},
      {"one waypoint", {wps[0]}, maxVel, 1, "bs: wrong input 5 1 3"},
      {"zero quaternion", zeroQuat, maxVel, 1, "bs: wrong input 5 4 3"},
  };
  for (const Case& k : cases) {
    const QuinticRun r = cart5(k.wps, k.maxVel, {}, k.mode);
    EXPECT_EQ(r.rc, kBSplineBadInput) << k.name;
    EXPECT_TRUE(r.out.empty()) << k.name;
    EXPECT_EQ(r.text, k.text) << k.name;
  }
}

// ---------------------------------------------------------------- allocation

TEST(Allocation, NoneWithEnoughScratchAndReservedOutput) {
  const std::vector<wayPoint_S> jointsIn = randomJointWaypoints(12, 31);
  const std::vector<wayPoint_S> cartIn = cartesianWaypoints(12, 32);
  std::vector<double> ts;
  // The step of 0.1 exceeds the 0.02 range of the added offset, so the stamps strictly increase;
  // the last, 1.12 s, gives about 224 samples, within the reserved output and the 400 per
  // component of vel and acc.
  for (int i = 0; i < 12; ++i)
    ts.push_back(0.1 * i + 0.01 * (i % 3));
  std::vector<double> work(8 * 12 + 38), cubicWork(10 * 12 + 12);
  std::vector<double> vel(6 * 400), acc(6 * 400);
  std::vector<wayPoint_S> out;
  out.reserve(1000);
  // Printing once here means any allocation the stream makes on its first output falls outside the
  // counting windows.
  std::printf("allocation test: standard output set up\n");

  struct Call {
    const char* name;
    const std::vector<wayPoint_S>* input;
    std::function<int(std::vector<wayPoint_S>&&)> run;
  };
  const std::vector<Call> calls = {
      {"uBSpline3InterpLib", &jointsIn,
       [&](std::vector<wayPoint_S>&& in) {
         return uBSpline3InterpLib(std::move(in), &out, 0.0010f, false, 1, cubicWork.data(), 1000);
       }},
      {"gnuBSpline5InterpLib", &jointsIn,
       [&](std::vector<wayPoint_S>&& in) {
         return gnuBSpline5InterpLib(std::move(in), &out, nullptr, ts.data(), work.data(),
                                     static_cast<int>(work.size()), 0, 0, 0, 0, vel.data(),
                                     acc.data());
       }},
      {"gnuBSpline5InterpCartesianLib", &cartIn,
       [&](std::vector<wayPoint_S>&& in) {
         return gnuBSpline5InterpCartesianLib(std::move(in), &out, nullptr, ts.data(), work.data(),
                                              static_cast<int>(work.size()), 1, vel.data(),
                                              acc.data(), 0, 0, 0, 0);
       }},
  };
  for (const Call& c : calls) {
    // The routines take the waypoints by value, so the copy is made before the window and moved
    // in.
    std::vector<wayPoint_S> arg = *c.input;  // the by-value copy is the caller's
    std::size_t count;
    int rc;
    {
      CountAllocations window;
      rc = c.run(std::move(arg));
      count = window.count();
    }
    EXPECT_EQ(rc, 0) << c.name;
    EXPECT_GT(out.size(), 100u) << c.name;
    EXPECT_EQ(count, 0u) << c.name;
  }
  std::vector<wayPoint_S> arg = jointsIn;
  // The counter does see the routine's own scratch when work is too small.
  std::size_t count;
  {
    CountAllocations window;
    // Scratch one double short of the 8*12 + 38 that suffices must show exactly one allocation, so
    // the counter does detect the routine's own buffer.
    gnuBSpline5InterpLib(std::move(arg), &out, nullptr, ts.data(), work.data(), 8 * 12 + 37, 0, 0,
                         0, 0, nullptr, nullptr);
    count = window.count();
  }
  EXPECT_EQ(count, 1u);
}

}  // namespace
