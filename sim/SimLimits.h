// What the simulated arm refuses, like a controller: joint ranges, an
// optional floor plane the tool tip and the wrist must stay above, and the
// joint speed a Cartesian path may ask for. A planned move is checked whole
// before it starts; a teach motion is checked at every step.
#ifndef KAVISIM_SIM_LIMITS_H
#define KAVISIM_SIM_LIMITS_H

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavisim {

class MotionPlan;

// A joint range set on the command line (--joint-range J:MIN:MAX).
struct JointRangeSetting {
  int joint = 0;      // 1..6
  double minDeg = 0;  // [deg]
  double maxDeg = 0;  // [deg]
};

struct SimLimitsConfig {
  // Ranges that replace the defaults (the last one given for a joint wins).
  std::vector<JointRangeSetting> ranges;
  // Height of the floor plane in the base frame [m]; NaN: no floor.
  double floorZ = std::numeric_limits<double>::quiet_NaN();
  // Joint speed a line or Cartesian track may need [rad/s]. The wire's line
  // profile carries only the end limits, so this is the arm's own limit.
  double maxJointSpeed = 3.14159265358979323846;
};

class SimLimits {
 public:
  // Default range of every joint [deg]; joint 6 turns kJoint6FullTurnDeg
  // while the joint-6 full-turn flag is on. Ranges given in `config` win.
  static constexpr double kDefaultRangeDeg = 175;
  static constexpr double kJoint6FullTurnDeg = 360;

  SimLimits(const SimLimitsConfig& config, bool joint6FullTurn);

  double minimum(int joint) const { return m_min[joint]; }  // joint 0..5 [rad]
  double maximum(int joint) const { return m_max[joint]; }  // [rad]
  bool hasFloor() const { return !std::isnan(m_floor); }
  double maxJointSpeed() const { return m_maxJointSpeed; }

  // True when the pose q keeps every limit, or leaves one no further than the
  // pose `start` already did (an arm outside a limit may move back). Otherwise
  // false with `why` naming the joint or the point and the limit. `tool` is the
  // tool tip in the flange frame [m] (null: none).
  bool allows(const double start[6],
              const double q[6],
              const double tool[3],
              std::string* why) const;
  // Samples the whole plan (every 5 ms of its clock, and its end) from the
  // arm's joints `start`; false with `why` at the first sample that breaks a
  // limit. Call it before the plan runs.
  bool allowsPath(MotionPlan& plan,
                  const double start[6],
                  const double tool[3],
                  std::string* why) const;

  // Parses "J:MIN:MAX" (joint 1..6, degrees, MIN < MAX); false with `why`.
  static bool parseRange(const std::string& text, JointRangeSetting& out, std::string* why);

 private:
  // Lowest of the tool tip, flange and wrist at q [m], and which one it is.
  static double lowestPoint(const double q[6], const double tool[3], const char** name);

  double m_min[6];
  double m_max[6];
  double m_floor;
  double m_maxJointSpeed;
};

}  // namespace kavisim

#endif
