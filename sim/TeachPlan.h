// Teach (jog) motion: one joint, or the flange along or about a base axis,
// at a constant teach speed until stopped, until the workspace ends, or
// until a limit of the arm (joint range, floor) is reached.
#ifndef KAVISIM_TEACH_PLAN_H
#define KAVISIM_TEACH_PLAN_H

#include "MotionPlan.h"
#include <string>

#include "SimKinematics.h"
#include "SimLimits.h"

namespace kavisim {

class TeachPlan : public MotionPlan {
 public:
  // mode: 1..6 joint, 7..9 move along x/y/z, 10..12 rotate about x/y/z.
  // speed: [rad/s] for joints and rotations, [m/s] for translations.
  // `tool`: the tool tip in the flange frame [m], for the floor (null: none).
  TeachPlan(const double from[6],
            int mode,
            bool positive,
            double speed,
            const SimLimits& limits,
            const double tool[3]);

  double duration() const override { return kForever; }
  // A joint reaching its range stops exactly at the limit.
  bool sample(double t, double q[6]) override;
  const char* haltReason() const override { return m_halt.empty() ? nullptr : m_halt.c_str(); }

 private:
  double m_from[6];
  double m_last[6];
  SimPose m_start;
  int m_mode;
  double m_speed;  // signed
  SimLimits m_limits;
  double m_tool[3] = {0, 0, 0};
  std::string m_halt;
};

}  // namespace kavisim

#endif
