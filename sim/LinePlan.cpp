// Cartesian line planner.
#include "LinePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavisim {

namespace {
constexpr double kGridStep = 0.005;     // [s] between precomputed joint samples
constexpr double kMaxJointJump = 0.35;  // [rad] per sample: more means a singular flip
constexpr double kMaxDuration = 600;    // [s]
}  // namespace

std::unique_ptr<MotionPlan> LinePlan::build(const double from[6],
                                            const SimPose& target,
                                            const LineLimits& limits,
                                            const double* toolInFlange,
                                            std::string* reason) {
  std::string dummy;
  // Errors are written through reason, so a null one is pointed at a local string.
  if (!reason)
    reason = &dummy;
  // The negated conjunction refuses NaN limits as well as zero and negative ones.
  if (!(limits.lineVelc > 0 && limits.lineAcc > 0 && limits.angleVelc > 0 && limits.angleAcc > 0)) {
    *reason = "line limits must be positive";
    return nullptr;
  }
  double tool[3] = {0, 0, 0};
  if (toolInFlange)
    for (int i = 0; i < 3; ++i)
      tool[i] = toolInFlange[i];
  // Length is measured between the tool tips at start and target. Each tip is the flange position
  // plus the tool offset turned by that pose's orientation.
  SimPose start = SimKinematics::fk(from);
  double off0[3], off1[3], tip0[3], tip1[3];
  SimKinematics::rotate(start.q, tool, off0);
  SimKinematics::rotate(target.q, tool, off1);
  double length = 0;
  for (int i = 0; i < 3; ++i) {
    tip0[i] = start.p[i] + off0[i];
    tip1[i] = target.p[i] + off1[i];
    length += (tip1[i] - tip0[i]) * (tip1[i] - tip0[i]);
  }
  length = std::sqrt(length);
  double angle = SimKinematics::angleBetween(start.q, target.q);
  double tLin = TrapezoidProfile::minTime(length, limits.lineVelc, limits.lineAcc);
  double tAng = TrapezoidProfile::minTime(angle, limits.angleVelc, limits.angleAcc);
  // The slower of the linear and angular profiles sets the duration. For example, 0.03 m at 0.03
  // m/s and 0.03 m/s^2 is triangular and takes 2 s.
  double total = std::max(tLin, tAng);
  if (total > kMaxDuration) {
    *reason = "line move too long";
    return nullptr;
  }
  double endJoints[6];
  // The end pose is checked first, so an unreachable target fails before any sampling.
  if (!SimKinematics::ik(target, from, endJoints)) {
    *reason = "target out of reach";
    return nullptr;
  }
  std::vector<JointSample> samples;
  JointSample prev;
  for (int j = 0; j < 6; ++j)
    prev[j] = from[j];
  samples.push_back(prev);
  // With no distance and no turn the plan holds one sample and lasts 0 s. This also keeps the
  // limiting profile's length or angle from being zero in the division below.
  if (total <= 0)
    return std::make_unique<SampledPlan>(kGridStep, samples);

  // Normalised path parameter s in 0..1 on the limiting of the two profiles.
  double sAccel = tLin >= tAng ? limits.lineAcc / length : limits.angleAcc / angle;
  // s runs from 0 to 1 with the limiting profile's acceleration divided by its distance, so
  // position and orientation both follow that profile's shape.
  TrapezoidProfile profile = TrapezoidProfile::fit(1.0, sAccel, total);
  size_t steps = static_cast<size_t>(std::ceil(total / kGridStep));
  // The period is shrunk so that whole steps end exactly at total: 2.001 s gives 401 steps of
  // about 4.99 ms.
  double period = total / static_cast<double>(steps);
  samples.reserve(steps + 1);
  for (size_t k = 1; k <= steps; ++k) {
    double s = profile.position(period * static_cast<double>(k));
    SimPose pose;
    SimKinematics::slerp(start.q, target.q, s, pose.q);
    double off[3];
    SimKinematics::rotate(pose.q, tool, off);
    for (int i = 0; i < 3; ++i)
      pose.p[i] = tip0[i] + s * (tip1[i] - tip0[i]) - off[i];
    JointSample next;
    // Seeding IK with the previous sample keeps the solution on the same branch from point to
    // point.
    if (!SimKinematics::ik(pose, prev.data(), next.data())) {
      *reason = "a point of the line is out of reach";
      return nullptr;
    }
    for (int j = 0; j < 6; ++j) {
      const double step = std::fabs(next[j] - prev[j]);
      if (step > kMaxJointJump) {
        *reason = "the line passes a singularity";
        return nullptr;
      }
      // A step larger than maxJointSpeed times period is too fast: 1 rad/s over 5 ms allows 0.005
      // rad.
      if (step > limits.maxJointSpeed * period) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "the line needs joint %d at %.2f rad/s, above its limit %.2f rad/s: it "
                      "passes too near a singularity at this speed",
                      j + 1, step / period, limits.maxJointSpeed);
        *reason = text;
        return nullptr;
      }
    }
    samples.push_back(next);
    prev = next;
  }
  return std::make_unique<SampledPlan>(period, std::move(samples), 1.5);
}

}  // namespace kavisim
