// Joint torques and motor currents of the simulated arm.
#include "SimArmDynamics.h"

#include <algorithm>
#include <cmath>

#include "SimArmGeometry.h"
#include "SimKinematics.h"

namespace kavisim {

namespace {
constexpr double kGravity = 9.81;  // [m/s^2]
// Heron (model 0) reaches a2 + a3 = 0.784 m; the other models' masses scale
// with their reach.
constexpr double kReferenceReach = 0.784;  // [m]
constexpr double kLinkDensity = 4.0;       // upper arm and forearm [kg/m]
constexpr double kElbowDrive = 2.0;        // joint-3 drive at the elbow [kg]
constexpr double kWristDrive = 1.0;        // each of the three wrist drives [kg]
// Per joint: torque per motor current at the joint, behind the gear [Nm/A];
// rotor inertia seen at the joint [kg m^2]; viscous [Nm s/rad] and dry [Nm]
// friction.
constexpr double kTorquePerAmp[6] = {25, 25, 18, 6, 6, 6};
constexpr double kRotorInertia[6] = {1.2, 1.2, 0.6, 0.15, 0.15, 0.1};
constexpr double kViscous[6] = {1.5, 1.5, 1.0, 0.3, 0.3, 0.3};
constexpr double kDry[6] = {2.0, 2.0, 1.5, 0.5, 0.5, 0.4};
constexpr double kDrySpeed = 0.02;  // [rad/s] over which dry friction builds up
// Collision thresholds at class 0 is twice, at class 10 half of this [mA].
constexpr double kThreshold[6] = {2500, 3000, 2500, 1000, 1000, 800};
constexpr double kSupplyVolts = 48;
constexpr double kElectronicsAmps = 0.6;  // controller and drives at rest [A]
constexpr double kWindingOhms = 0.4;

constexpr int kMasses = 7;  // upper arm, elbow, forearm, three wrist drives, payload

// Positions [m] and masses [kg] of the point masses at theta; index 6 is the
// flange centre with the payload's mass at its centre of mass.
void masses(const double dh[6],
            const double theta[6],
            const SimPayload& load,
            double p[kMasses][3],
            double m[kMasses],
            double flange[3]) {
  const ArmChain c = SimArmGeometry::chain(dh, theta);
  const double scale = (dh[0] + dh[1]) / kReferenceReach;
  for (int k = 0; k < 3; ++k) {
    p[0][k] = 0.5 * (c.points[2][k] + c.points[3][k]);
    p[1][k] = c.points[3][k];
    p[2][k] = 0.5 * (c.points[3][k] + c.points[4][k]);
    p[3][k] = c.points[4][k];
    p[4][k] = c.points[5][k];
    p[5][k] = c.points[6][k];
    flange[k] = c.points[6][k];
    const double* r = c.flangeRot + 3 * k;
    p[6][k] = c.points[6][k] + r[0] * load.com[0] + r[1] * load.com[1] + r[2] * load.com[2];
  }
  m[0] = kLinkDensity * scale * dh[0];
  m[1] = kElbowDrive * scale;
  m[2] = kLinkDensity * scale * dh[1];
  m[3] = m[4] = m[5] = kWristDrive * scale;
  m[6] = std::max(0.0, load.mass);
}
}  // namespace

JointEffort SimArmDynamics::effort(const double dh[6],
                                   const double theta[6],
                                   const double qd[6],
                                   const double qdd[6],
                                   const SimPayload& load,
                                   const double force[3]) {
  // Jacobians of every point mass and of the flange by central differences
  // give the mass matrix (sum of m J^T J), the gravity torque (dV/dtheta)
  // and the joint torques of the push (J^T F), all in SDK angles.
  constexpr double kStep = 1e-6;
  double p0[kMasses][3], m[kMasses], f0[3];
  masses(dh, theta, load, p0, m, f0);
  double jac[kMasses][3][6];
  double flangeJac[3][6];
  for (int j = 0; j < 6; ++j) {
    double plus[6], minus[6];
    for (int i = 0; i < 6; ++i)
      plus[i] = minus[i] = theta[i];
    plus[j] += kStep;
    minus[j] -= kStep;
    double pp[kMasses][3], pm[kMasses][3], mm[kMasses], fp[3], fm[3];
    masses(dh, plus, load, pp, mm, fp);
    masses(dh, minus, load, pm, mm, fm);
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < kMasses; ++i)
        jac[i][k][j] = (pp[i][k] - pm[i][k]) / (2 * kStep);
      flangeJac[k][j] = (fp[k] - fm[k]) / (2 * kStep);
    }
  }
  JointEffort e;
  for (int j = 0; j < 6; ++j) {
    double inertia = kRotorInertia[j] * qdd[j];
    double gravity = 0;
    for (int i = 0; i < kMasses; ++i) {
      gravity += m[i] * kGravity * jac[i][2][j];
      for (int l = 0; l < 6; ++l) {
        double mjl = 0;
        for (int k = 0; k < 3; ++k)
          mjl += jac[i][k][j] * jac[i][k][l];
        inertia += m[i] * mjl * qdd[l];
      }
    }
    const double friction = kViscous[j] * qd[j] + kDry[j] * std::tanh(qd[j] / kDrySpeed);
    double push = 0;
    for (int k = 0; k < 3; ++k)
      push += flangeJac[k][j] * force[k];
    // The motor supplies what the push does not.
    e.torque[j] = inertia + gravity + friction - push;
    e.current[j] = 1000 * e.torque[j] / kTorquePerAmp[j];
    e.external[j] = -1000 * push / kTorquePerAmp[j];
  }
  return e;
}

double SimArmDynamics::collisionThreshold(int joint, int collisionClass) {
  const int grade = std::min(10, std::max(0, collisionClass));
  return kThreshold[std::min(5, std::max(0, joint))] * (2.0 - 0.15 * grade);
}

double SimArmDynamics::supplyCurrent(const JointEffort& effort, const double qd[6]) {
  double watts = 0;
  for (int j = 0; j < 6; ++j) {
    const double amps = effort.current[j] / 1000;
    watts += std::max(0.0, effort.torque[j] * qd[j]) + kWindingOhms * amps * amps;
  }
  return kElectronicsAmps + watts / kSupplyVolts;
}

}  // namespace kavisim
