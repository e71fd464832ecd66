// Candidates that the solver marks as exact by construction skip the forward
// position check. Near every threshold that decides the mark (the wrist's
// singular band, the elbow's stretched limit, a single joint-1 value) and on
// random poses of every model: a marked candidate reaches the target, and the
// front end keeps exactly the candidates, in the order, that checking every
// one of them would keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "KinematicsFixture.h"

using namespace kin_test;
using KaviWayPoint = kavi_robot_namespace::wayPoint_S;

namespace {

// Joint `joint` of the generating angles set to one of `values` (the others
// random); joint -1 keeps them all random.
struct BandCase {
  const char* name;
  int joint;
  double values[6];
  int nValues;
};

void PrintTo(const BandCase& c, std::ostream* os) {
  *os << c.name;
}

// Rotation and position of the target, as the front end hands them over.
void targetArrays(const KaviWayPoint& target, double* rot, double* pos) {
  wayPoint_S wp;
  Ikfunc::KaviWayPointToikFunRoadPint(target, wp);
  Ikfunc::posOri2homoArr(wp.cartPos, wp.orientation, rot, pos);
}

// The front end's candidates when every one of them is checked: a column
// whose position misses by more than 1e-4 m, or that is not finite, takes
// the last column's place.
int checkedCandidates(const KaviWayPoint& target, const double* ref, double (*sol)[8]) {
  double rot[9], pos[3], qref[6];
  targetArrays(target, rot, pos);
  for (int j = 0; j < 6; ++j)
    qref[j] = -ref[j];
  int count = ComputeIkLib(qref, rot, pos, sol);
  const auto& p = target.cartPos.position;
  int k = 0;
  while (k < count) {
    double q[6], fpos[3], frot[9];
    bool finite = true;
    for (int j = 0; j < 6; ++j) {
      q[j] = sol[j][k];
      finite = finite && std::isfinite(q[j]);
    }
    ComputeFkLib(q, fpos, frot);
    const double miss =
        std::sqrt((fpos[0] - p.x) * (fpos[0] - p.x) + (fpos[1] - p.y) * (fpos[1] - p.y) +
                  (fpos[2] - p.z) * (fpos[2] - p.z));
    if (finite && miss <= 1e-4) {
      ++k;
      continue;
    }
    for (int j = 0; j < 6; ++j)
      sol[j][k] = sol[j][count - 1];
    --count;
  }
  for (int j = 0; j < 6; ++j)
    for (int c = 0; c < count; ++c)
      sol[j][c] = -sol[j][c];
  return count;
}

class IkExactCandidates : public KinematicsTest, public ::testing::WithParamInterface<BandCase> {};

}  // namespace

TEST_P(IkExactCandidates, ReachTheTargetAndLeaveTheCheckedChoiceAsItIs) {
  const BandCase c = GetParam();
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  int marked = 0;
  for (int model = 0; model < 7; ++model) {
    setDhParaLen(static_cast<kavi_robot_type>(model));
    const unsigned seed = 500 + model;
    std::mt19937_64 rng(seed);
    for (int n = 0; n < 400; ++n) {
      double theta[6], ref[6];
      for (double& t : theta)
        t = angle(rng);
      for (double& r : ref)
        r = angle(rng);
      if (c.joint >= 0)
        theta[c.joint] = c.values[n % c.nValues];
      const std::string where =
          std::string(c.name) + " model " + std::to_string(model) + " sample " + std::to_string(n);
      const KaviWayPoint target = fk(theta);

      double rot[9], pos[3], qref[6], sol[6][8];
      targetArrays(target, rot, pos);
      for (int j = 0; j < 6; ++j)
        qref[j] = -ref[j];
      unsigned exact = 0;
      const int count = ComputeIkLib(qref, rot, pos, sol, &exact);
      for (int k = 0; k < count; ++k) {
        if (((exact >> k) & 1u) == 0)
          continue;
        ++marked;
        double q[6], fpos[3], frot[9];
        for (int j = 0; j < 6; ++j)
          q[j] = sol[j][k];
        ComputeFkLib(q, fpos, frot);
        const kavi_robot_namespace::Pos got{fpos[0], fpos[1], fpos[2]};
        ASSERT_LE(positionError(got, target.cartPos.position), 1e-9) << where << " cand " << k;
      }
      EXPECT_EQ(exact >> count, 0u) << where;

      double expected[6][8], actual[6][8];
      const int expectedCount = checkedCandidates(target, ref, expected);
      wayPoint_S wp;
      Ikfunc::KaviWayPointToikFunRoadPint(target, wp);
      std::memcpy(wp.jointpos, ref, sizeof wp.jointpos);
      ASSERT_EQ(Ikfunc::ComputeIk_new(wp, actual), expectedCount) << where;
      for (int k = 0; k < expectedCount; ++k)
        for (int j = 0; j < 6; ++j)
          ASSERT_EQ(actual[j][k], expected[j][k]) << where << " joint " << j << " cand " << k;
    }
  }
  // Random poses are mostly regular: the mark must be in use there.
  if (c.joint < 0) {
    EXPECT_GT(marked, 7 * 400);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands,
    IkExactCandidates,
    ::testing::Values(
        BandCase{"random", -1, {}, 0},
        // |cos q5| around the singular threshold 0.99999994 (q5 near 3.46e-4).
        BandCase{"wrist_band", 4, {3.4e-4, -3.5e-4, 3.6e-4, kPi - 3.45e-4, -kPi + 4e-4, 1e-3}, 6},
        // |cos q3| around the elbow's single-value limit (q3 near 1e-6).
        BandCase{"elbow_limit", 2, {0.9e-6, -1.1e-6, 2e-6, kPi - 1e-6, -kPi + 1.2e-6, 0.0}, 6},
        // Arm folded back at the elbow's tolerance.
        BandCase{"elbow_folded", 2, {kPi, -kPi + 1e-9, kPi - 1e-4, 1e-4, -1e-4, 5e-5}, 6}),
    [](const ::testing::TestParamInfo<BandCase>& i) { return std::string(i.param.name); });

// Wrist point just off the base axis: the joint-1 pair closes into one value
// (d2 / rho above 0.9999999998), whose candidates are never marked, or stays
// a pair.
TEST_F(KinematicsTest, OneJointOneValueIsNeverMarkedExact) {
  double a2, a3, d1, d2, d5, d6;
  getDhPara(a2, a3, d1, d2, d5, d6, nullptr);
  int single = 0;
  for (const double tilt : {1e-6, 1e-5, 3e-5, 1e-4, 1e-3}) {
    const std::string where = "tilt " + std::to_string(tilt);
    const double theta[6] = {0.3, 0.0, 0.0, tilt, 0.8, -0.4};
    const KaviWayPoint target = fk(theta);
    double rot[9], pos[3], sol[6][8];
    targetArrays(target, rot, pos);
    const double wx = pos[0] - d6 * rot[2], wy = pos[1] - d6 * rot[5];
    const bool oneValue = d2 / std::sqrt(wx * wx + wy * wy) > 0.9999999998;
    double qref[6];
    for (int j = 0; j < 6; ++j)
      qref[j] = -theta[j];
    unsigned exact = 0;
    ASSERT_GT(ComputeIkLib(qref, rot, pos, sol, &exact), 0) << where;
    if (oneValue) {
      ++single;
      EXPECT_EQ(exact, 0u) << where;
    }
    double expected[6][8], actual[6][8];
    const int expectedCount = checkedCandidates(target, theta, expected);
    wayPoint_S wp;
    Ikfunc::KaviWayPointToikFunRoadPint(target, wp);
    std::memcpy(wp.jointpos, theta, sizeof wp.jointpos);
    ASSERT_EQ(Ikfunc::ComputeIk_new(wp, actual), expectedCount) << where;
    for (int k = 0; k < expectedCount; ++k)
      for (int j = 0; j < 6; ++j)
        EXPECT_EQ(actual[j][k], expected[j][k]) << where;
  }
  EXPECT_GT(single, 0);
}
