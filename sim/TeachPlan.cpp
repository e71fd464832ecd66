// Teach (jog) motion at constant speed.
#include "TeachPlan.h"

#include <cmath>
#include <cstdio>

namespace kavisim {

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180;
}

// The sign of `positive` is folded into m_speed, m_last starts at `from`, and the Cartesian modes
// offset the flange pose of `from` (m_start) by speed·t rather than stepping from the previous
// sample; without `tool` the tip stays at zero.
TeachPlan::TeachPlan(const double from[6],
                     int mode,
                     bool positive,
                     double speed,
                     const SimLimits& limits,
                     const double tool[3])
    : m_mode(mode), m_speed(positive ? speed : -speed), m_limits(limits) {
  for (int j = 0; j < 6; ++j)
    m_from[j] = m_last[j] = from[j];
  if (tool)
    for (int i = 0; i < 3; ++i)
      m_tool[i] = tool[i];
  m_start = SimKinematics::fk(from);
}

bool TeachPlan::sample(double t, double q[6]) {
  // q is filled with the last accepted position first, so every false return leaves the arm where
  // it last was.
  for (int j = 0; j < 6; ++j)
    q[j] = m_last[j];
  if (!m_halt.empty())
    return false;
  if (m_mode >= 1 && m_mode <= 6) {
    int j = m_mode - 1;
    double a = m_from[j] + m_speed * t;
    // A joint that starts inside its range stops on the limit itself.
    const double hi = m_limits.maximum(j), lo = m_limits.minimum(j);
    double limit = a;
    // Clamp only a joint that starts inside its range: from 1.0, hi 1.2, speed 0.1 and t 3 give a
    // = 1.3, so q[j] = 1.2 and the plan halts.
    if (a > hi && m_from[j] <= hi)
      limit = hi;
    else if (a < lo && m_from[j] >= lo)
      limit = lo;
    q[j] = limit;
    if (limit != a) {
      char text[96];
      std::snprintf(text, sizeof(text), "joint %d stopped at its limit %.1f deg", j + 1,
                    limit / kDeg);
      m_halt = text;
    }
  } else if (m_mode >= 7 && m_mode <= 12) {
    SimPose pose = m_start;
    int axis = (m_mode - 7) % 3;
    if (m_mode <= 9) {
      pose.p[axis] += m_speed * t;
    } else {
      // Half-angle quaternion of a turn by speed·t about a base axis; multiplied on the left of
      // the start orientation.
      double half = 0.5 * m_speed * t;
      double dq[4] = {std::cos(half), 0, 0, 0};
      dq[1 + axis] = std::sin(half);
      SimKinematics::quatMul(dq, m_start.q, pose.q);
    }
    double next[6];
    if (!SimKinematics::ik(pose, m_last, next))
      return false;
    for (int j = 0; j < 6; ++j) {
      // A jump over 0.2 rad from the last sample means the solver switched branch.
      if (std::fabs(next[j] - m_last[j]) > 0.2)
        return false;  // a singular flip
      q[j] = next[j];
    }
  } else {
    return false;
  }
  std::string why;
  // A halt just set by the joint clamp skips this check, keeps the clamped value in m_last and
  // returns false.
  if (m_halt.empty() && !m_limits.allows(m_from, q, m_tool, &why)) {
    for (int j = 0; j < 6; ++j)
      q[j] = m_last[j];
    m_halt = "teach stopped: " + why;
    return false;
  }
  for (int j = 0; j < 6; ++j)
    m_last[j] = q[j];
  return m_halt.empty();
}

}  // namespace kavisim
