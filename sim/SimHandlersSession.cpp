// Session and lifecycle commands of the simulated controller: login, the
// real-time push switches, start-up and shut-down, power and brakes, robot
// control and the handshake.
#include "RobotEventTypes.h"
#include "SimHandlers.h"
#include "SimKinematics.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "SimSession.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

namespace {

// The login request is parsed only to check that it is well formed; none of its fields are used.
// The reply carries the model type and its DH lengths. loggedIn is set before the reply is built,
// and runLoginActions is deferred to the reply's callback.
SimReply login(SimServer& server, SimSession& session, const SimFrame& f) {
  pbm::ProtoRequestLogin req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "login request does not parse");
  double dh[6];
  // The field mapping below relies on modelLengths filling dh in the order a3, a4, d1, d2, d5, d6.
  SimKinematics::modelLengths(server.config().model, dh);
  pbc::ProtoResponseRobotDhParam m;
  m.set_robottype(server.config().model);
  auto* p = m.mutable_dhparam();
  p->set_a3(dh[0]);
  p->set_a4(dh[1]);
  p->set_d1(dh[2]);
  p->set_d2(dh[3]);
  p->set_d5(dh[4]);
  p->set_d6(dh[5]);
  session.loggedIn = true;
  return SimReply{finish(m), [&server, &session] { server.runLoginActions(session); }};
}

// The flags live on the session, so switching a push on or off affects only the connection that
// asked. No body is parsed. The default branch is DisableRealTimeEndSpeedPush.
SimReply pushSwitch(SimServer&, SimSession& session, const SimFrame& f) {
  switch (f.type) {
    case CommunicationType_EnableRealTimeJointStatusPush:
      session.pushJointStatus = true;
      break;
    case CommunicationType_DisableRealTimeJointStatusPush:
      session.pushJointStatus = false;
      break;
    case CommunicationType_EnableRealTimeJointAnglePush:
      session.pushJointAngle = true;
      break;
    case CommunicationType_DisableRealTimeJointAnglePush:
      session.pushJointAngle = false;
      break;
    case CommunicationType_EnableRealTimeEndSpeedPush:
      session.pushEndSpeed = true;
      break;
    default:
      session.pushEndSpeed = false;
      break;
  }
  return SimReply{commonText(0)};
}

// Every arm action here is deferred to the reply's callback instead of running inside the handler.
// Only start-up and power requests parse a body.
SimReply lifecycle(SimServer& server, SimSession&, const SimFrame& f) {
  SimArm& arm = server.arm();
  const SimConfig& cfg = server.config();
  switch (f.type) {
    case CommunicationType_RobotStartup: {
      pbm::ProtoCommunicationRobotStartupProfile req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "start-up profile does not parse");
      // The start-up profile is stored whole, and its fields are copied into the separate state
      // fields that other handlers read: payload for gravity, collisionClass for collision
      // current, readPose and staticCollisionDetect for diagnosis. Later RobotControl or
      // SetRobotCollisionGrade commands change those copies without touching startupProfile.
      server.state().write([&](SimStateData& d) {
        d.startupProfile = req;
        d.tcpParam = req.tcpparam();
        d.payload = payloadOf(req.tcpparam());
        d.collisionClass = req.collisionclass();
        d.readPose = req.readpose();
        d.staticCollisionDetect = req.staticcollisiondetect();
      });
      double seconds = cfg.startupSeconds;
      return SimReply{commonText(0), [&arm, seconds] { arm.startup(seconds); }};
    }
    case CommunicationType_RobotShutdown: {
      double seconds = cfg.shutdownSeconds;
      return SimReply{commonText(0), [&arm, seconds] { arm.shutdown(seconds); }};
    }
    case CommunicationType_CollisionRecover:
      return SimReply{commonText(0), [&arm] { arm.collisionRecover(); }};
    case CommunicationType_SetRobotPowerStatus: {
      pbm::ProtoCommunicationGeneralData req;
      if (!parse(req, f.text) || req.property2_size() < 1)
        return refuse(f.type, kFormatError, "power request needs one flag");
      // Only the first flag is used; any extra flags are ignored.
      bool on = req.property2(0);
      return SimReply{commonText(0), [&arm, on] { arm.setPower(on); }};
    }
    case CommunicationType_SetRobotReleaseBrake:
      // Power is checked when the request arrives; the release itself runs in the callback.
      if (!arm.snapshot().powered)
        return refuse(f.type, kProcessFailed, "arm not powered");
      return SimReply{commonText(0), [&arm] { arm.releaseBrake(); }};
    default:  // handshake
      // Reached by RobotHandShake, the only remaining registered type.
      return SimReply{commonText(0), [&arm] {
                        arm.emit(krn::RobotEvent_RobotHandShakeSucc, 0, "handshake done");
                      }};
  }
}

// The command is checked against the enum range RobotRelease..ClearRobotCurrentAlarm. RobotRelease
// is also refused when the arm is unpowered. Every accepted command is appended to
// robotControlCommands, even one that changes no state.
SimReply robotControl(SimServer& server, SimSession&, const SimFrame& f) {
  pbm::ProtoCommunicationGeneralData req;
  if (!parse(req, f.text) || req.property1_size() < 1)
    return refuse(f.type, kFormatError, "robot control needs one command");
  int cmd = req.property1(0);
  if (cmd < krn::RobotRelease || cmd > krn::ClearRobotCurrentAlarm)
    return refuse(f.type, kFormatError, "unknown robot control command");
  SimArm& arm = server.arm();
  if (cmd == krn::RobotRelease && !arm.snapshot().powered)
    return refuse(f.type, kProcessFailed, "arm not powered");
  server.state().write([&](SimStateData& d) {
    d.robotControlCommands.push_back(cmd);
    switch (cmd) {
      case krn::DisableForceControl:
        d.forceControl = false;
        break;
      case krn::EnableForceControl:
        d.forceControl = true;
        break;
      case krn::OrpeOpen:
        d.orpeOpen = true;
        break;
      case krn::OrpeClose:
        d.orpeOpen = false;
        break;
      case krn::EnableReadPose:
        d.readPose = true;
        break;
      case krn::DisableReadPose:
        d.readPose = false;
        break;
      case krn::MountingPoseChanged:
        d.mountingPoseChanged = true;
        break;
      case krn::MountingPoseUnChanged:
        d.mountingPoseChanged = false;
        break;
      case krn::EnableStaticCollisionDetect:
        d.staticCollisionDetect = true;
        break;
      case krn::DisableStaticCollisionDetect:
        d.staticCollisionDetect = false;
        break;
      default:
        break;
    }
  });
  // The state is written before this callback exists. So when the force-control events fire,
  // forceControl already holds the new value. Brake commands act on the arm only here, not in the
  // state.
  return SimReply{commonText(0), [&arm, cmd] {
                    if (cmd == krn::RobotRelease)
                      arm.releaseBrake();
                    if (cmd == krn::RobotBrake)
                      arm.engageBrake();
                    if (cmd == krn::EnableForceControl)
                      arm.emit(krn::RobotEvent_forceControl, 0, "force control on");
                    if (cmd == krn::DisableForceControl)
                      arm.emit(krn::RobotEvent_exitForceControl, 0, "force control off");
                  }};
}

}  // namespace

void addSessionHandlers(SimCommandTable& table) {
  table.on(CommunicationType_Login, login, &pbc::ProtoResponseRobotDhParam::default_instance());
  table.on(CommunicationType_EnableRealTimeJointStatusPush, pushSwitch);
  table.on(CommunicationType_DisableRealTimeJointStatusPush, pushSwitch);
  table.on(CommunicationType_EnableRealTimeJointAnglePush, pushSwitch);
  table.on(CommunicationType_DisableRealTimeJointAnglePush, pushSwitch);
  table.on(CommunicationType_EnableRealTimeEndSpeedPush, pushSwitch);
  table.on(CommunicationType_DisableRealTimeEndSpeedPush, pushSwitch);
  table.on(CommunicationType_RobotStartup, lifecycle);
  table.on(CommunicationType_RobotShutdown, lifecycle);
  table.on(CommunicationType_CollisionRecover, lifecycle);
  table.on(CommunicationType_SetRobotPowerStatus, lifecycle);
  table.on(CommunicationType_SetRobotReleaseBrake, lifecycle);
  table.on(CommunicationType_RobotHandShake, lifecycle);
  table.on(CommunicationType_RobotControl, robotControl);
}

}  // namespace kavisim
