// Stores of the simulated controller, and the conveyor belt model.
#include "SimState.h"

#include <cmath>

#include "RobotEventTypes.h"

namespace kavisim {

// Gives every store a defined value that reads back before any client writes it: zero offsets and
// payloads, identity tool orientations, and fixed reduced-mode safety limits.
SimStateData::SimStateData() {
  for (auto* p : {tcpParam.mutable_paramautorun(), tcpParam.mutable_parammanual()}) {
    p->set_positionx(0);
    p->set_positiony(0);
    p->set_positionz(0);
    p->set_payload(0);
  }
  toolDynamics.set_positionx(0);
  toolDynamics.set_positiony(0);
  toolDynamics.set_positionz(0);
  toolDynamics.set_payload(0);
  auto* inertia = toolDynamics.mutable_toolinertia();
  inertia->set_xx(0);
  inertia->set_xy(0);
  inertia->set_xz(0);
  inertia->set_yy(0);
  inertia->set_yz(0);
  inertia->set_zz(0);
  for (auto* t : {&robotTool, &conveyor.cameraCalib}) {
    auto* p = t->mutable_toolposition();
    p->set_x(0);
    p->set_y(0);
    p->set_z(0);
    auto* o = t->mutable_toolori();
    // w = 1 with x, y, z = 0 is the identity quaternion, so the tool and the camera calibration
    // start unrotated.
    o->set_w(1);
    o->set_x(0);
    o->set_y(0);
    o->set_z(0);
  }
  // One reduced joint speed per joint, six in all.
  for (int i = 0; i < 6; ++i)
    safetyConfig.add_robotreducedconfigjointspeed(180);
  safetyConfig.set_robotreducedconfigtcpspeed(1500);
  safetyConfig.set_robotreducedconfigtcpforce(150);
  safetyConfig.set_robotreducedconfigmomentum(25);
  safetyConfig.set_robotreducedconfigpower(300);
  safetyConfig.set_robotsafeguradresetconfig(0);
  safetyConfig.set_robotoperationalmodeconfig(0);
  // Copied after the defaults are set, so a stale read-back before the first write reports the
  // same configuration as a fresh one.
  safetyConfigBefore = safetyConfig;
  orpeStatus.set_orpepause(0);
  orpeStatus.set_orpestop(0);
  orpeStatus.set_systememergencystop(0);
  orpeStatus.set_reducedmodeerror(0);
  orpeStatus.set_safetyguardresetsucc(0);
  jointOffset.set_joint1(0);
  jointOffset.set_joint2(0);
  jointOffset.set_joint3(0);
  jointOffset.set_joint4(0);
  jointOffset.set_joint5(0);
  jointOffset.set_joint6(0);
}

// The encoder moves by direction × velocity × counts per metre × dt, for example 1 × 0.5 m/s ×
// 10000 counts/m × 0.01 s = 50 counts; a direction of -1 counts down, and a stopped belt keeps its
// count.
void SimState::advanceConveyor(double dt, std::vector<SimEvent>& events) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ConveyorState& c = m_data.conveyor;
  if (c.running)
    c.encoder += c.direction * c.velocity * c.encoderPerMeter * dt;
  for (ConveyorObject& o : c.objects) {
    // The reported flag stays set, so each object yields its start-up event at most once, however
    // many steps follow.
    if (o.started && !o.startReported) {
      o.startReported = true;
      events.push_back({kavi_robot_namespace::RobotEvent_ConveyorTrackRobotStartup, 0,
                        "conveyor track: robot starts following the object"});
    }
    if (o.caughtUp && !o.catchupReported) {
      o.catchupReported = true;
      events.push_back({kavi_robot_namespace::RobotEvent_ConveyorTrackRobotCatchup, 0,
                        "conveyor track: robot caught up with the object"});
    }
  }
}

namespace {
// TCP parameters and tool dynamics name their fields alike.
template <class Tool>
SimPayload payloadFields(const Tool& t) {
  SimPayload p;
  // Mass comes from the payload field and the centre of mass from positionx, positiony and
  // positionz.
  p.mass = t.payload();
  p.com[0] = t.positionx();
  p.com[1] = t.positiony();
  p.com[2] = t.positionz();
  return p;
}
}  // namespace

SimPayload payloadOf(const kavi::robot::communication::RobotTcpParam& tcp) {
  // Only the automatic-run parameters are used; the manual set does not affect the payload.
  return payloadFields(tcp.paramautorun());
}

SimPayload payloadOf(const kavi::robot::common::ToolDynamicsParam& tool) {
  return payloadFields(tool);
}

}  // namespace kavisim
