// The simulator's own kinematics and the library's robotFk are written apart
// on purpose (the simulator must be able to catch the library's mistakes);
// this checks that they describe the same arms: for every model, seeded
// random joint sets give the same flange pose in both, and both hold the same
// model lengths.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "KinematicsFixture.h"
#include "SimKinematics.h"
#include "dax_alg_model.h"

using namespace kin_test;
using kavisim::SimKinematics;
using kavisim::SimPose;

namespace {

// Selects the model in both, and puts the simulator back on model 0 after.
class SimAgreement : public KinematicsTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    double dh[6];
    SimKinematics::selectModel(0, dh);
    KinematicsTest::TearDown();
  }
};

TEST_P(SimAgreement, SameModelLengths) {
  const int model = GetParam();
  setDhParaLen(static_cast<kavi_robot_type>(model));
  double sim[6];
  ASSERT_TRUE(SimKinematics::modelLengths(model, sim));
  double a2, a3, d1, d2, d5, d6;
  getDhPara(a2, a3, d1, d2, d5, d6, nullptr);  // d2: the total lateral offset
  const double lib[6] = {a2, a3, d1, d2, d5, d6};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(lib[i], sim[i]) << "model " << model << " length " << i;
}

TEST_P(SimAgreement, SameFlangePoseForRandomJoints) {
  const int model = GetParam();
  setDhParaLen(static_cast<kavi_robot_type>(model));
  double dh[6];
  ASSERT_TRUE(SimKinematics::selectModel(model, dh));
  const unsigned seed = 2000 + static_cast<unsigned>(model);
  std::mt19937_64 rng(seed);
  // Beyond one turn as well: both must wrap the same way.
  std::uniform_real_distribution<double> angle(-2 * kPi, 2 * kPi);
  for (int n = 0; n < 2000; ++n) {
    double theta[6];
    for (double& t : theta)
      t = angle(rng);
    const std::string where = "model " + std::to_string(model) + " seed " + std::to_string(seed) +
                              " sample " + std::to_string(n);
    const kavi_robot_namespace::wayPoint_S lib = fk(theta);
    const SimPose sim = SimKinematics::fk(theta);
    const kavi_robot_namespace::Pos simPos{sim.p[0], sim.p[1], sim.p[2]};
    const kavi_robot_namespace::Ori simOri{sim.q[0], sim.q[1], sim.q[2], sim.q[3]};
    ASSERT_LE(positionError(lib.cartPos.position, simPos), 1e-12) << where;
    ASSERT_LE(quaternionError(lib.orientation, simOri), 1e-9) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SimAgreement, ::testing::Range(0, 7));

}  // namespace
