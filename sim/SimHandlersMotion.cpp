// Motion commands of the simulated controller: joint, line and track moves
// (with the profile's relative offset), teach moves, and move control (stop,
// pause, continue).
#include <algorithm>
#include <cmath>
#include <memory>

#include "JointPlan.h"
#include "LinePlan.h"
#include "SimHandlers.h"
#include "SimKinematics.h"
#include "SimLimits.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "TeachPlan.h"
#include "TrackPlan.h"
#include "robotcommon.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;

namespace {

// The position comes from the first entry of `position`, else from the first three numbers of
// `positionvector`, else stays at the origin.
SimPose poseOf(const pbc::ProtoRoadPoint& wp) {
  SimPose p;
  const auto& c = wp.cartpos();
  if (c.position_size() > 0) {
    p.p[0] = c.position(0).x();
    p.p[1] = c.position(0).y();
    p.p[2] = c.position(0).z();
  } else if (c.positionvector_size() >= 3) {
    for (int i = 0; i < 3; ++i)
      p.p[i] = c.positionvector(i);
  }
  p.q[0] = wp.orientation().w();
  p.q[1] = wp.orientation().x();
  p.q[2] = wp.orientation().y();
  p.q[3] = wp.orientation().z();
  // The orientation is taken w, x, y, z and normalized, so a quaternion that is not unit length is
  // still accepted.
  SimKinematics::normalize(p.q);
  return p;
}

// The profile's relative offset: a base-frame shift and rotation, or, with w
// raised into 5..7, an absolute flange target.
struct Offset {
  bool enabled = false;
  bool absolute = false;
  double p[3] = {0, 0, 0};
  double q[4] = {1, 0, 0, 0};

  explicit Offset(const pbc::RobotMoveProfile& profile) {
    const auto& rel = profile.relativemove();
    enabled = rel.ena();
    if (!enabled)
      return;
    // Missing position entries stay zero, and with no orientation given the rotation stays the
    // identity.
    for (int i = 0; i < 3 && i < rel.relativeposition_size(); ++i)
      p[i] = rel.relativeposition(i);
    const auto& o = rel.relativeorientation();
    if (o.orientation_size() > 0) {
      q[0] = o.orientation(0).w();
      q[1] = o.orientation(0).x();
      q[2] = o.orientation(0).y();
      q[3] = o.orientation(0).z();
    } else if (o.quaternionvector_size() >= 4) {
      for (int i = 0; i < 4; ++i)
        q[i] = o.quaternionvector(i);
    }
    // A w between 5 and 7 marks an absolute target and is shifted back by 6; w = 6.5 becomes 0.5
    // and is then normalized together with x, y, z.
    if (q[0] > 5 && q[0] < 7) {
      absolute = true;
      q[0] -= 6;
    }
    SimKinematics::normalize(q);
  }

  // A relative offset adds the position and left-multiplies the rotation onto the target's
  // orientation; an absolute one replaces the target outright, ignoring the waypoint.
  SimPose apply(const SimPose& target) const {
    if (!enabled)
      return target;
    SimPose out;
    if (absolute) {
      for (int i = 0; i < 3; ++i)
        out.p[i] = p[i];
      for (int i = 0; i < 4; ++i)
        out.q[i] = q[i];
      return out;
    }
    for (int i = 0; i < 3; ++i)
      out.p[i] = target.p[i] + p[i];
    SimKinematics::quatMul(q, target.q, out.q);
    SimKinematics::normalize(out.q);
    return out;
  }
};

// All six joints need a velocity and an acceleration that are positive and finite; fewer than six
// entries, a zero or a NaN fails.
bool jointLimits(const pbc::RobotMoveProfile& profile, double v[6], double a[6]) {
  if (profile.maxvelc().jointpara_size() < 6 || profile.maxacc().jointpara_size() < 6)
    return false;
  for (int j = 0; j < 6; ++j) {
    v[j] = profile.maxvelc().jointpara(j);
    a[j] = profile.maxacc().jointpara(j);
    if (!(v[j] > 0 && a[j] > 0 && std::isfinite(v[j]) && std::isfinite(a[j])))
      return false;
  }
  return true;
}

bool lineLimits(const pbc::RobotMoveProfile& profile, LineLimits& l) {
  // jointpara is used when it has at least two entries, otherwise cartpara; entry 0 is the linear
  // limit and entry 1 the angular one, and all four must be positive.
  const auto& v = profile.maxvelc().jointpara_size() >= 2 ? profile.maxvelc().jointpara()
                                                          : profile.maxvelc().cartpara();
  const auto& a = profile.maxacc().jointpara_size() >= 2 ? profile.maxacc().jointpara()
                                                         : profile.maxacc().cartpara();
  if (v.size() < 2 || a.size() < 2)
    return false;
  l.lineVelc = v.Get(0);
  l.angleVelc = v.Get(1);
  l.lineAcc = a.Get(0);
  l.angleAcc = a.Get(1);
  return l.lineVelc > 0 && l.angleVelc > 0 && l.lineAcc > 0 && l.angleAcc > 0;
}

// The arm's limits now: the joint-6 range follows the full-turn flag.
SimLimits limitsOf(SimServer& server) {
  return SimLimits(server.config().limits,
                   server.state().read([](const SimStateData& d) { return d.joint6Rot360; }));
}

SimReply move(SimServer& server, SimSession&, const SimFrame& f) {
  pbc::RobotMove req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "move request does not parse");
  const pbc::RobotMoveProfile& profile = req.move_profile();
  if (req.roadpointvector_size() == 0)
    return refuse(f.type, kFormatError, "move without a waypoint");
  SimArm& arm = server.arm();
  const char* reason = nullptr;
  if (!arm.canMove(&reason))
    return refuse(f.type, kProcessFailed, reason);
  ArmSnapshot now = arm.snapshot();
  Offset offset(profile);
  double tool[3] = {profile.toolinendposition().x(), profile.toolinendposition().y(),
                    profile.toolinendposition().z()};
  const double* toolTip = profile.tooltrack() ? tool : nullptr;
  const SimLimits armLimits = limitsOf(server);
  std::string why;
  int mode = profile.movemode();
  int sub = profile.submovemode();
  // Retargeting is asked for in the tracking submode, except for track moves.
  bool retarget =
      sub == kavi::robot::movecondition::TRACKING && mode != kavi::robot::movecondition::MODEP;
  std::unique_ptr<MotionPlan> plan;

  // Target joints of one waypoint, with the profile's offset applied.
  auto jointTarget = [&](const pbc::ProtoRoadPoint& wp, double q[6]) {
    if (!jointsOf(wp, q))
      return false;
    if (!offset.enabled)
      return true;
    double ref[6];
    for (int j = 0; j < 6; ++j)
      ref[j] = q[j];
    return SimKinematics::ik(offset.apply(SimKinematics::fk(ref)), ref, q);
  };

  // A joint move uses only the last waypoint; earlier ones are ignored, as in the line move below.
  if (mode == kavi::robot::movecondition::MODEJ) {
    double v[6], a[6], target[6];
    if (!jointLimits(profile, v, a))
      return refuse(f.type, kFormatError, "joint limits missing or not positive");
    if (!jointTarget(req.roadpointvector(req.roadpointvector_size() - 1), target))
      return refuse(f.type, kProcessFailed, "joint target invalid or out of reach");
    plan = std::make_unique<JointPlan>(now.joints, target, v, a);
  } else if (mode == kavi::robot::movecondition::MODEL) {
    LineLimits limits;
    if (!lineLimits(profile, limits))
      return refuse(f.type, kFormatError, "end limits missing or not positive");
    // Line and track plans are also held to the arm's joint speed limit.
    limits.maxJointSpeed = armLimits.maxJointSpeed();
    const pbc::ProtoRoadPoint& wp = req.roadpointvector(req.roadpointvector_size() - 1);
    SimPose target;
    // In this teach mode the waypoint's w is the rotation angle and x, y, z the base-frame axis.
    if (profile.teachmode() == kavi::robot::movecondition::ROT_Y) {
      // Rotate move: the waypoint's orientation slot carries angle and base axis.
      target = SimKinematics::fk(now.joints);
      double axis[3] = {wp.orientation().x(), wp.orientation().y(), wp.orientation().z()};
      double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      if (!(n > 1e-9))
        return refuse(f.type, kFormatError, "rotation axis is zero");
      // The axis-angle quaternion uses half the angle; a quarter turn (w = pi/2) about z gives dq
      // = (0.707, 0, 0, 0.707).
      double half = 0.5 * wp.orientation().w();
      double dq[4] = {std::cos(half), std::sin(half) * axis[0] / n, std::sin(half) * axis[1] / n,
                      std::sin(half) * axis[2] / n};
      double q[4];
      // dq is multiplied on the left of the current flange orientation, turning it about the base
      // axis, while the flange position stays where it is.
      SimKinematics::quatMul(dq, target.q, q);
      for (int i = 0; i < 4; ++i)
        target.q[i] = q[i];
    } else {
      target = offset.apply(poseOf(wp));
    }
    plan = LinePlan::build(now.joints, target, limits, toolTip, &why);
    if (!plan)
      return refuse(f.type, kProcessFailed, why);
  } else if (mode == kavi::robot::movecondition::MODEP) {
    auto track = std::make_unique<TrackPlan>();
    // Submodes from ARC_CIR to CARTESIAN_UBSPLINEINTP build straight-line segments; all others
    // build joint segments.
    bool cartesian = sub >= kavi::robot::movecondition::ARC_CIR &&
                     sub <= kavi::robot::movecondition::CARTESIAN_UBSPLINEINTP;
    double from[6];
    for (int j = 0; j < 6; ++j)
      from[j] = now.joints[j];
    double v[6], a[6];
    LineLimits limits;
    if (cartesian ? !lineLimits(profile, limits) : !jointLimits(profile, v, a))
      return refuse(f.type, kFormatError, "track limits missing or not positive");
    limits.maxJointSpeed = armLimits.maxJointSpeed();
    // Every waypoint becomes one segment that starts where the previous one ended, beginning at
    // the arm's current joints.
    for (const auto& wp : req.roadpointvector()) {
      std::unique_ptr<MotionPlan> segment;
      double to[6];
      if (cartesian) {
        segment = LinePlan::build(from, offset.apply(poseOf(wp)), limits, toolTip, &why);
        if (!segment)
          return refuse(f.type, kProcessFailed, why);
        // The end joints of a line segment are taken by sampling it at its own duration, to seed
        // the next segment.
        segment->sample(segment->duration(), to);
      } else {
        if (!jointTarget(wp, to))
          return refuse(f.type, kProcessFailed, "track waypoint invalid or out of reach");
        segment = std::make_unique<JointPlan>(from, to, v, a);
      }
      track->append(std::move(segment));
      for (int j = 0; j < 6; ++j)
        from[j] = to[j];
    }
    plan = std::move(track);
  } else {
    return refuse(f.type, kFormatError, "unknown move mode");
  }
  // The whole path keeps the joint ranges and the floor, or nothing moves.
  if (!armLimits.allowsPath(*plan, now.joints, tool, &why))
    return refuse(f.type, kProcessFailed, why);
  // The limit check above used the tool offset even when tool tracking is off; startMove may still
  // refuse, with its own code.
  int code = arm.startMove(std::move(plan), retarget, &reason, true);
  if (code != 0)
    return refuse(f.type, code, reason ? reason : "move refused");
  // The arm starts moving only after the response is sent.
  return SimReply{commonText(0), [&arm] { arm.go(); }};
}

SimReply teach(SimServer& server, SimSession&, const SimFrame& f) {
  SimArm& arm = server.arm();
  // Stop carries no body to parse; the teach move ends in the after-callback.
  if (f.type == CommunicationType_RobotTeachMoveStop)
    return SimReply{commonText(0), [&arm] { arm.teachStop(); }};
  pbc::RobotTeachMove req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "teach request does not parse");
  const pbc::RobotMoveProfile& profile = req.move_profile();
  int mode = profile.teachmode();
  // Only modes 1 to 12 are accepted.
  if (mode < 1 || mode > 12)
    return refuse(f.type, kFormatError, "unknown teach mode");
  // Teach speeds: a fraction of the profile's limits, never fast.
  double speed;
  const auto& v = profile.maxvelc().jointpara();
  // Modes 1..6 use that joint's velocity capped at 0.25, 7..9 entry 0 capped at 0.05, 10..12 entry
  // 1 capped at 0.25; a missing or non-positive entry gives the cap, so mode 3 with 0.4 gives
  // 0.25.
  if (mode <= 6)
    speed = std::min(0.25, v.size() >= mode && v.Get(mode - 1) > 0 ? v.Get(mode - 1) : 0.25);
  else if (mode <= 9)
    speed = std::min(0.05, v.size() >= 1 && v.Get(0) > 0 ? v.Get(0) : 0.05);
  else
    speed = std::min(0.25, v.size() >= 2 && v.Get(1) > 0 ? v.Get(1) : 0.25);
  ArmSnapshot now = arm.snapshot();
  const char* reason = nullptr;
  const double tool[3] = {profile.toolinendposition().x(), profile.toolinendposition().y(),
                          profile.toolinendposition().z()};
  int code =
      arm.startMove(std::make_unique<TeachPlan>(now.joints, mode, profile.circularlooptimes() == 1,
                                                speed, limitsOf(server), tool),
                    false, &reason, true);
  if (code != 0)
    return refuse(f.type, code, reason ? reason : "teach refused");
  return SimReply{commonText(0), [&arm] { arm.go(); }};
}

SimReply moveControl(SimServer& server, SimSession&, const SimFrame& f) {
  SimArm& arm = server.arm();
  pbc::ProtoRobotMoveFuncResult m;
  m.set_ret(1);  // call_robot_motion_func_succ_wait_done: the done event follows
  int type = f.type;
  // The action runs after the response; each registered type matches exactly one of the branches
  // below.
  return SimReply{finish(m), [&arm, type] {
                    if (type == CommunicationType_RobotMoveControlType_SlowStop)
                      arm.stopMove(false, true);
                    if (type == CommunicationType_RobotMoveControlType_FastStop)
                      arm.stopMove(true, true);
                    if (type == CommunicationType_RobotMoveControlType_Pause)
                      arm.pause();
                    if (type == CommunicationType_RobotMoveControlType_Continue)
                      arm.resume();
                  }};
}

}  // namespace

void addMotionHandlers(SimCommandTable& table) {
  // The control commands answer, and are refused, in the move-result type; move and teach keep the
  // common response.
  const google::protobuf::Message* moveResult = &pbc::ProtoRobotMoveFuncResult::default_instance();
  table.on(CommunicationType_RobotMove, move);
  table.on(CommunicationType_RobotTeachMoveStart, teach);
  table.on(CommunicationType_RobotTeachMoveStop, teach);
  table.on(CommunicationType_RobotMoveControlType_SlowStop, moveControl, moveResult);
  table.on(CommunicationType_RobotMoveControlType_FastStop, moveControl, moveResult);
  table.on(CommunicationType_RobotMoveControlType_Pause, moveControl, moveResult);
  table.on(CommunicationType_RobotMoveControlType_Continue, moveControl, moveResult);
}

}  // namespace kavisim
