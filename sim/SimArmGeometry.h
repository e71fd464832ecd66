// Where the simulated arm's joints sit in space, for drawing it: the chain of
// joint centres from the base to the flange and the axis each joint turns
// about, from the model's DH lengths and SDK joint angles. The last point is
// the flange centre that SimKinematics::fk reports.
#ifndef KAVISIM_SIM_ARM_GEOMETRY_H
#define KAVISIM_SIM_ARM_GEOMETRY_H

namespace kavisim {

struct ArmChain {
  // Base origin, shoulder height on the base axis, shoulder (after the lateral
  // offset), elbow, wrist 1, wrist 2, flange centre; base frame [m].
  double points[7][3] = {};
  // Unit axis of joints 1..6 in the base frame.
  double axes[6][3] = {};
  // Flange orientation, row-major; column j is the flange's j-th axis.
  double flangeRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class SimArmGeometry {
 public:
  // dh: A3, A4, D1, D2, D5, D6 [m] (SimKinematics::modelLengths order);
  // theta: SDK joint angles [rad].
  static ArmChain chain(const double dh[6], const double theta[6]);
};

}  // namespace kavisim

#endif
