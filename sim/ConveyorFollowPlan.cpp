// Conveyor tracking of the simulated arm.
#include "ConveyorFollowPlan.h"

#include <algorithm>
#include <cmath>

namespace kavisim {

namespace {

constexpr double kDefaultMaxVelc = 1.0;  // [m/s]
constexpr double kDefaultMaxAcc = 10.0;  // [m/s^2]
// With this gain a tip 10 mm from its target asks for 0.1 m/s on top of the belt speed, before the
// speed limit is applied.
constexpr double kGain = 10.0;           // [1/s] position error to speed

double norm(const double v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v down to length at most limit.
void clampLength(double v[3], double limit) {
  double n = norm(v);
  // The n > 0 test keeps a zero vector from dividing by zero; a vector of length 2 with limit 1
  // has every component scaled by 0.5.
  if (n > limit && n > 0) {
    for (int i = 0; i < 3; ++i)
      v[i] *= limit / n;
  }
}

void cameraOri(const ConveyorState& c, double q[4]) {
  const auto& o = c.cameraCalib.toolori();
  q[0] = o.w();
  q[1] = o.x();
  q[2] = o.y();
  q[3] = o.z();
  // A zero quaternion has no direction to normalise, so an all-zero calibration is read as the
  // identity rotation.
  if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0)
    q[0] = 1;  // not calibrated yet
  SimKinematics::normalize(q);
}

}  // namespace

void ConveyorFollowPlan::travelDirection(const ConveyorState& c, double out[3]) {
  double q[4];
  cameraOri(c, q);
  const double x[3] = {1, 0, 0};
  SimKinematics::rotate(q, x, out);
  // The camera's x axis in the base frame is the travel for direction +1; any negative direction
  // flips it.
  if (c.direction < 0) {
    for (int i = 0; i < 3; ++i)
      out[i] = -out[i];
  }
}

void ConveyorFollowPlan::objectPosition(const ConveyorState& c,
                                        const ConveyorObject& o,
                                        double out[3]) {
  double q[4];
  cameraOri(c, q);
  SimKinematics::rotate(q, o.position, out);
  const auto& t = c.cameraCalib.toolposition();
  out[0] += t.x();
  out[1] += t.y();
  out[2] += t.z();
  // Without an encoder scale the object stays where the camera saw it. Otherwise it moves along
  // the camera x axis by the counts since its stamp divided by counts per metre: encoder 1500,
  // stamp 1000 and 10000 per metre give 0.05 m.
  if (c.encoderPerMeter == 0)
    return;
  const double x[3] = {1, 0, 0};
  double axis[3];
  SimKinematics::rotate(q, x, axis);
  double shift =
      (c.encoder - static_cast<double>(o.timestamp)) / static_cast<double>(c.encoderPerMeter);
  for (int i = 0; i < 3; ++i)
    out[i] += axis[i] * shift;
}

ConveyorFollowPlan::ConveyorFollowPlan(SimState& state, const double from[6]) : m_state(state) {
  for (int j = 0; j < 6; ++j)
    m_q[j] = from[j];
  // The flange orientation of the starting joints is held for the whole plan. The tip starts at
  // the flange position plus the tool offset turned into the base frame.
  SimPose pose = SimKinematics::fk(m_q);
  for (int i = 0; i < 4; ++i)
    m_ori[i] = pose.q[i];
  double tool[3];
  m_state.read([&](const SimStateData& d) {
    tool[0] = d.robotTool.toolposition().x();
    tool[1] = d.robotTool.toolposition().y();
    tool[2] = d.robotTool.toolposition().z();
    return 0;
  });
  double offset[3];
  SimKinematics::rotate(m_ori, tool, offset);
  for (int i = 0; i < 3; ++i)
    m_tip[i] = pose.p[i] + offset[i];
}

ConveyorFollowPlan::~ConveyorFollowPlan() {
  m_state.write([](SimStateData& d) {
    d.conveyor.trackingEnabled = false;
    return 0;
  });
}

bool ConveyorFollowPlan::sample(double t, double q[6]) {
  // A time that does not move forward gives dt 0, so on that sample the tip neither moves nor
  // changes speed. m_lastT starts at 0, so the first sample's dt is the plan time itself.
  const double dt = std::max(0.0, t - m_lastT);
  m_lastT = t;

  double target[3] = {0, 0, 0};
  double beltVelc[3] = {0, 0, 0};
  double maxVelc = kDefaultMaxVelc, maxAcc = kDefaultMaxAcc;
  double tool[3] = {0, 0, 0};
  bool following = false;
  m_state.write([&](SimStateData& d) {
    ConveyorState& c = d.conveyor;
    // Non-positive maxima in the store fall back to 1 m/s and 10 m/s^2.
    if (c.robotMaxVelc > 0)
      maxVelc = c.robotMaxVelc;
    if (c.robotMaxAcc > 0)
      maxAcc = c.robotMaxAcc;
    tool[0] = d.robotTool.toolposition().x();
    tool[1] = d.robotTool.toolposition().y();
    tool[2] = d.robotTool.toolposition().z();
    double u[3];
    travelDirection(c, u);
    // The sign of travel comes from u alone, so only the magnitude of the belt speed is used. A
    // belt that is not running adds no feed-forward.
    if (c.running) {
      for (int i = 0; i < 3; ++i)
        beltVelc[i] = u[i] * std::fabs(c.velocity);
    }
    auto along = [&](const ConveyorObject& o) {
      double p[3];
      objectPosition(c, o, p);
      return dot(p, u);
    };
    if (m_current >= 0) {
      ConveyorObject& o = c.objects[static_cast<size_t>(m_current)];
      // The followed object is let go and marked done once its s reaches trackDownstream.
      if (along(o) >= c.trackDownstream) {
        o.done = true;
        m_current = -1;
      }
    }
    if (m_current < 0) {
      // Objects are scanned in queue order. One still upstream of the window is left for a later
      // sample and the scan moves on. With windows of 0.2 upstream and 0.1 downstream, s = -0.3
      // waits, s = 0.15 is missed and s = 0.05 is taken.
      for (size_t k = 0; k < c.objects.size(); ++k) {
        ConveyorObject& o = c.objects[k];
        if (o.done || o.started)
          continue;
        double s = along(o);
        if (s > c.startWindowDownstream) {
          o.done = true;  // passed the window while the arm was busy: missed
          o.missed = true;
        } else if (s >= -c.startWindowUpstream) {
          o.started = true;
          m_current = static_cast<int>(k);
          break;
        }
      }
    }
    if (m_current >= 0) {
      objectPosition(c, c.objects[static_cast<size_t>(m_current)], target);
      following = true;
    }
    return 0;
  });

  double desired[3] = {0, 0, 0};
  double error[3] = {0, 0, 0};
  if (following) {
    for (int i = 0; i < 3; ++i) {
      error[i] = target[i] - m_tip[i];
      // Belt velocity is fed forward and the position error is added through kGain. With no object
      // followed, desired stays zero, so the tip brakes to rest.
      desired[i] = beltVelc[i] + kGain * error[i];
    }
    clampLength(desired, maxVelc);
  }
  double change[3];
  for (int i = 0; i < 3; ++i)
    change[i] = desired[i] - m_tipVelc[i];
  // The change of tip velocity per sample is capped at maxAcc times dt: 10 m/s^2 over 1 ms allows
  // 0.01 m/s.
  clampLength(change, maxAcc * dt);
  double next[3];
  for (int i = 0; i < 3; ++i) {
    m_tipVelc[i] += change[i];
    next[i] = m_tip[i] + m_tipVelc[i] * dt;
  }

  double offset[3];
  SimKinematics::rotate(m_ori, tool, offset);
  SimPose flange;
  for (int i = 0; i < 4; ++i)
    flange.q[i] = m_ori[i];
  // The flange target is the next tip position less the tool offset, at the held orientation.
  for (int i = 0; i < 3; ++i)
    flange.p[i] = next[i] - offset[i];
  double solved[6];
  // IK is seeded with the current joints. The tip advances only when a solution exists, which
  // keeps m_tip on the pose of m_q.
  if (SimKinematics::ik(flange, m_q, solved)) {
    for (int j = 0; j < 6; ++j)
      m_q[j] = solved[j];
    for (int i = 0; i < 3; ++i)
      m_tip[i] = next[i];
  } else {
    // Out of reach: the arm halts and lets the object go.
    for (double& v : m_tipVelc)
      v = 0;
    if (m_current >= 0) {
      // The first store write has ended, so the store lock is taken again to mark the object.
      m_state.write([&](SimStateData& d) {
        ConveyorObject& o = d.conveyor.objects[static_cast<size_t>(m_current)];
        o.done = true;
        o.missed = true;
        return 0;
      });
      m_current = -1;
      following = false;
    }
  }

  if (following) {
    double relVelc[3], err[3];
    for (int i = 0; i < 3; ++i) {
      relVelc[i] = m_tipVelc[i] - beltVelc[i];
      err[i] = target[i] - m_tip[i];
    }
    // Caught up needs the tip within 1 mm of the object and its velocity relative to the belt
    // under 5 mm/s. The mark is set again on every sample that meets both.
    if (norm(err) < kCatchupDistance && norm(relVelc) < kCatchupSpeed) {
      m_state.write([&](SimStateData& d) {
        d.conveyor.objects[static_cast<size_t>(m_current)].caughtUp = true;
        return 0;
      });
    }
  }
  for (int j = 0; j < 6; ++j)
    q[j] = m_q[j];
  // The plan never reports an end. After an unreachable step, q holds the last reachable joints.
  return true;
}

}  // namespace kavisim
