// A rigid-body estimate of what the simulated arm's motors carry: gravity at
// rest, inertia and friction while moving, and what a push from outside
// adds, turned into motor currents by a per-joint constant. The links are
// point masses placed from the model's DH lengths (estimates, not a vendor's
// data); the payload is a point mass at its centre of mass. Coriolis terms
// and the tool's own inertia tensor are left out.
#ifndef KAVISIM_SIM_ARM_DYNAMICS_H
#define KAVISIM_SIM_ARM_DYNAMICS_H

namespace kavisim {

// The tool's dynamics as the application set them.
struct SimPayload {
  double mass = 0;            // [kg]
  double com[3] = {0, 0, 0};  // centre of mass in the flange frame [m]
};

struct JointEffort {
  double torque[6] = {0, 0, 0, 0, 0, 0};    // motor torque at the joint [Nm]
  double current[6] = {0, 0, 0, 0, 0, 0};   // motor current [mA]
  double external[6] = {0, 0, 0, 0, 0, 0};  // current a push adds [mA]
};

class SimArmDynamics {
 public:
  // Effort of the arm with lengths `dh` (SimKinematics order) at SDK joint
  // angles theta [rad], speeds qd [rad/s] and accelerations qdd [rad/s^2],
  // carrying `load`, pushed by `force` [N, base frame] at the flange centre.
  static JointEffort effort(const double dh[6],
                            const double theta[6],
                            const double qd[6],
                            const double qdd[6],
                            const SimPayload& load,
                            const double force[3]);
  // Current above which a push counts as a collision [mA] for joint 0..5 at
  // collision class 0..10: a higher class is more sensitive.
  static double collisionThreshold(int joint, int collisionClass);
  // Current the arm draws from its 48-V supply [A].
  static double supplyCurrent(const JointEffort& effort, const double qd[6]);
};

}  // namespace kavisim

#endif
