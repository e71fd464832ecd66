// Joint ranges, the floor plane and the joint speed limit of the simulated arm.
#include "SimLimits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "MotionPlan.h"
#include "SimArmGeometry.h"
#include "SimKinematics.h"

namespace kavisim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
// A checked path is sampled at 0, 5 ms, 10 ms and so on, and then once exactly at its end.
constexpr double kCheckStep = 0.005;  // [s] between the samples of a checked path
constexpr double kSlack = 1e-9;       // rounding a joint or height may carry [rad, m]

// With joint > 0 the joint number is printed first, so fmt must then start with its %d; with the
// default 0, fmt takes only the two doubles.
std::string format(const char* fmt, double a, double b, int joint = 0) {
  char buf[160];
  if (joint > 0)
    std::snprintf(buf, sizeof(buf), fmt, joint, a, b);
  else
    std::snprintf(buf, sizeof(buf), fmt, a, b);
  return buf;
}
}  // namespace

// Every joint starts at plus or minus 175 deg, joint 6 at plus or minus 360 deg while the
// full-turn flag is on. Config ranges then overwrite these in the order given, so the last one for
// a joint wins, and a joint number outside 1..6 is ignored.
SimLimits::SimLimits(const SimLimitsConfig& config, bool joint6FullTurn)
    : m_floor(config.floorZ), m_maxJointSpeed(config.maxJointSpeed) {
  for (int j = 0; j < 6; ++j) {
    double range = (j == 5 && joint6FullTurn ? kJoint6FullTurnDeg : kDefaultRangeDeg) * kDeg;
    m_min[j] = -range;
    m_max[j] = range;
  }
  for (const JointRangeSetting& r : config.ranges) {
    if (r.joint < 1 || r.joint > 6)
      continue;
    m_min[r.joint - 1] = r.minDeg * kDeg;
    m_max[r.joint - 1] = r.maxDeg * kDeg;
  }
}

double SimLimits::lowestPoint(const double q[6], const double tool[3], const char** name) {
  double dh[6];
  SimKinematics::selectedLengths(dh);
  ArmChain c = SimArmGeometry::chain(dh, q);
  // The wrist's two joint centres and the flange; then the tool tip.
  double lowest = c.points[4][2];
  *name = "the wrist";
  if (c.points[5][2] < lowest)
    lowest = c.points[5][2];
  double tip = c.points[6][2];
  // Row 3 of the row-major flange rotation maps the tool offset to its base-frame z, so tip is the
  // flange height plus that offset's height.
  if (tool)
    tip += c.flangeRot[6] * tool[0] + c.flangeRot[7] * tool[1] + c.flangeRot[8] * tool[2];
  if (c.points[6][2] < lowest) {
    lowest = c.points[6][2];
    *name = "the flange";
  }
  // With <=, a tie between the tip and the lowest other point is reported as the tool tip.
  if (tip <= lowest) {
    lowest = tip;
    *name = "the tool tip";
  }
  return lowest;
}

bool SimLimits::allows(const double start[6],
                       const double q[6],
                       const double tool[3],
                       std::string* why) const {
  // A joint is refused only when it is past its limit and also further past it than at start. With
  // a 175 deg maximum and start at 180 deg, q = 178 deg passes while q = 181 deg fails.
  for (int j = 0; j < 6; ++j) {
    if (q[j] > m_max[j] + kSlack && q[j] > start[j] + kSlack) {
      if (why)
        *why = format("joint %d would reach %.1f deg, beyond its limit %.1f deg", q[j] / kDeg,
                      m_max[j] / kDeg, j + 1);
      return false;
    }
    if (q[j] < m_min[j] - kSlack && q[j] < start[j] - kSlack) {
      if (why)
        *why = format("joint %d would reach %.1f deg, beyond its limit %.1f deg", q[j] / kDeg,
                      m_min[j] / kDeg, j + 1);
      return false;
    }
  }
  if (!hasFloor())
    return true;
  const char* name = nullptr;
  const char* startName = nullptr;
  double low = lowestPoint(q, tool, &name);
  // The floor follows the same rule: the lowest point may stay below the floor only if it sinks no
  // lower than its height at start.
  if (low < m_floor - kSlack && low < lowestPoint(start, tool, &startName) - kSlack) {
    if (why)
      *why = std::string(name) +
             format(" would reach z = %.3f m, below the floor at z = %.3f m", low, m_floor);
    return false;
  }
  return true;
}

bool SimLimits::allowsPath(MotionPlan& plan,
                           const double start[6],
                           const double tool[3],
                           std::string* why) const {
  const double duration = plan.duration();
  if (!std::isfinite(duration))
    return true;  // a teach motion is checked as it runs
  double q[6];
  // The last sample is taken at exactly duration. A 12 ms plan is sampled at 0, 5, 10 and 12 ms.
  for (double t = 0;; t += kCheckStep) {
    const bool last = t >= duration;
    plan.sample(last ? duration : t, q);
    if (!allows(start, q, tool, why))
      return false;
    if (last)
      break;
  }
  return true;
}

bool SimLimits::parseRange(const std::string& text, JointRangeSetting& out, std::string* why) {
  int joint = 0;
  double lo = 0, hi = 0;
  char tail = 0;
  // The trailing %c raises the count to 4 for any character after MAX, whitespace included, so
  // "2:-90:90" passes and "2:-90:90x" fails. `why` is written without a null check here, so
  // callers must pass one.
  if (std::sscanf(text.c_str(), "%d:%lf:%lf%c", &joint, &lo, &hi, &tail) != 3) {
    *why = "--joint-range needs J:MIN:MAX (degrees)";
    return false;
  }
  if (joint < 1 || joint > 6) {
    *why = "--joint-range: joint must be 1..6";
    return false;
  }
  // The negated test also refuses NaN bounds, which would make every limit comparison false.
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi)) {
    *why = "--joint-range: MIN must be below MAX";
    return false;
  }
  out.joint = joint;
  out.minDeg = lo;
  out.maxDeg = hi;
  return true;
}

}  // namespace kavisim
