// Status and configuration commands of the simulated controller: joint
// status and angles, diagnosis, state and device queries, tool and arm
// parameters, and the firmware transfer.
#include <cstdio>

#include "RobotEventTypes.h"
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

namespace {

// The joint-status and angle queries take a fresh snapshot on each request and parse no body.
SimReply jointStatus(SimServer& server, SimSession&, const SimFrame&) {
  return SimReply(jointStatusText(server.arm().snapshot()));
}

SimReply jointAngle(SimServer& server, SimSession&, const SimFrame&) {
  return SimReply(jointAngleText(server.arm().snapshot()));
}

SimReply diagnosis(SimServer& server, SimSession&, const SimFrame&) {
  // The diagnosis combines one arm snapshot with stored state. Arm values are current, voltage (48
  // when powered, else 0), soft emergency, collision, brakes and end speed. Stored values are
  // CAN-bus mode, force control, Orpe, read pose, mounting pose and static collision detection.
  // maxacc is 0 when the start-up profile lacks it, and the remaining fields are constants.
  ArmSnapshot s = server.arm().snapshot();
  pbm::ProtoCommunicationRobotDiagnosisInfo m;
  m.set_num(1);
  auto* d = m.add_robotdiagnosis();
  server.state().read([&](const SimStateData& st) {
    d->set_armcanbusstatus(st.canbusMode ? 1 : 0);
    d->set_armpowercurrent(static_cast<float>(s.supplyCurrent));
    d->set_armpowervoltage(s.powered ? 48.0f : 0.0f);
    d->set_armpowerstatus(s.powered);
    d->set_contorllertemp(38);
    d->set_contorllerhumidity(40);
    d->set_remotehalt(false);
    d->set_softemergency(s.softEmergency);
    d->set_remoteemergency(false);
    d->set_robotcollision(s.collision);
    d->set_forcecontrolmode(st.forceControl);
    d->set_brakestuats(!s.brakeReleased);  // true = brakes engaged
    d->set_robotendspeed(static_cast<float>(s.endSpeed));
    d->set_robotmaxacc(st.startupProfile.has_maxacc() ? st.startupProfile.maxacc() : 0);
    d->set_orpestatus(st.orpeOpen);
    d->set_enablereadpose(st.readPose);
    d->set_robotmountingposechanged(st.mountingPoseChanged);
    d->set_encodererrorstatus(false);
    d->set_staticcollisiondetect(st.staticCollisionDetect);
    d->set_jointcollisiondetect(0);
    d->set_encoderlineserror(false);
    d->set_jointerrorstatus(false);
    d->set_singularityoverspeedalarm(false);
    d->set_robotcurrentalarm(false);
    d->set_toolioerror(0);
    d->set_robotmountingposewarning(false);
    d->set_mactargetposbuffersize(1024);
    d->set_mactargetposdatasize(0);
    d->set_macdatainterruptwarning(0);
  });
  return SimReply{finish(m)};
}

// One snapshot is taken up front, but only GetRobotCurrentState uses it.
SimReply statusQuery(SimServer& server, SimSession&, const SimFrame& f) {
  ArmSnapshot s = server.arm().snapshot();
  const SimConfig& cfg = server.config();
  switch (f.type) {
    case CommunicationType_GetRobotCurrentState:
      return SimReply{generalData({s.robotState}, {})};
    case CommunicationType_GetRobotMode:
      return SimReply{
          generalData({server.state().read([](const SimStateData& d) { return d.workMode; })}, {})};
    case CommunicationType_GetIsRealRobotExist:
      return SimReply{generalData({}, {false})};  // a simulator, not an arm
    case CommunicationType_getEnableJoint6Rot360Flag:
      // With joint6Silent configured, the flag is not sent. The reply is built with empty text, no
      // callback, and the third argument set.
      if (cfg.joint6Silent)
        return SimReply("", nullptr, true);
      return SimReply{generalData(
          {}, {server.state().read([](const SimStateData& d) { return d.joint6Rot360; })})};
    case CommunicationType_GetRobotEthernetDeviceName: {
      pbm::ProtoCommunicationEthernetDeviceNameResponse m;
      m.set_name(server.state().read([](const SimStateData& d) { return d.ethernetDeviceName; }));
      return SimReply{finish(m)};
    }
    case CommunicationType_GetDeviceInfo: {
      pbc::ProtoResponseRobotDevInfo m;
      auto* d = m.add_devinfo();
      d->set_type(static_cast<uint32_t>(cfg.model));
      d->set_revision(
          server.state().read([](const SimStateData& st) { return st.deviceRevision; }));
      d->set_manuid("KAVI-SIM");
      d->set_jointtype("SIM-J");
      // Each of the six joints gets the same version strings and an id SIMJ0001..SIMJ0006,
      // formatted into a 16-byte buffer.
      for (int j = 0; j < 6; ++j) {
        auto* v = d->add_jointver();
        v->set_hwversion("HW1.0");
        v->set_swversion("SW2.4.1");
        char id[16];
        std::snprintf(id, sizeof(id), "SIMJ%04d", j + 1);
        d->add_jointproductid(id);
      }
      d->set_desc("kavi-sim");
      d->set_slavedevversion("SLV1.2.0");
      d->set_extendioboardversion("EXT1.0");
      return SimReply{finish(m)};
    }
    case CommunicationType_GetRobotGravityComponent: {
      double payload = server.state().read([](const SimStateData& d) { return d.payload.mass; });
      pbc::ProtoResponseRobotGravityComponent m;
      auto* g = m.add_gravitycomponent();
      g->set_x(0);
      g->set_y(0);
      // Only z is set, to -9.81 times the payload mass. For example, 2 kg gives -19.62, while x
      // and y stay 0.
      g->set_z(static_cast<float>(-9.81 * payload));
      return SimReply{finish(m)};
    }
    // Reached by GetRobotCollisionCurrent. The reply holds 24 values: each joint's
    // collisionThreshold for the stored class, repeated four times.
    default: {  // collision current
      int grade = server.state().read([](const SimStateData& d) { return d.collisionClass; });
      pbc::ProtoResponseRobotCollisionCurrent m;
      auto* c = m.add_collisioncurrent();
      // The threshold in force, four times per joint [mA].
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 4; ++k)
          c->add_jointcollisioncurrent(
              static_cast<uint32_t>(SimArmDynamics::collisionThreshold(j, grade)));
      c->set_collisionclass(static_cast<uint32_t>(grade));
      return SimReply{finish(m)};
    }
  }
}

// configStore validates each body and writes it to state. Only the TCP setter also emits an event,
// and only from its callback.
SimReply configStore(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  switch (f.type) {
    case CommunicationType_SetRobotTcpParam: {
      pbm::RobotTcpParam req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "TCP parameters do not parse");
      // Both the TCP setter and the tool-dynamics setter overwrite payload, so the payload comes
      // from whichever of the two was set last.
      st.write([&](SimStateData& d) {
        d.tcpParam = req;
        d.payload = payloadOf(req);
      });
      return SimReply{commonText(0), [&server] {
                        server.arm().emit(krn::RobotEvent_tcpParametersSucc, 0,
                                          "tcp parameters set");
                      }};
    }
    case CommunicationType_SetToolDynamicsParam: {
      pbc::ToolParam req;
      // The library's request carries no errorInfo.
      if (!parse(req, f.text, "errorInfo") || req.tooldynamicsparam_size() < 1)
        return refuse(f.type, kFormatError, "tool dynamics do not parse");
      st.write([&](SimStateData& d) {
        d.toolDynamics = req.tooldynamicsparam(0);
        d.payload = payloadOf(d.toolDynamics);
      });
      return SimReply{commonText(0)};
    }
    case CommunicationType_SetRobotMode:
    case CommunicationType_SetRobotCollisionGrade: {
      pbm::ProtoCommunicationGeneralData req;
      if (!parse(req, f.text) || req.property1_size() < 1)
        return refuse(f.type, kFormatError, "one value expected");
      int v = req.property1(0);
      // Work mode must be 0 or 1, and collision class 0..10 inclusive. An out-of-range value is
      // refused before any state changes.
      if (f.type == CommunicationType_SetRobotMode) {
        if (v != 0 && v != 1)
          return refuse(f.type, kFormatError, "work mode must be 0 or 1");
        st.write([&](SimStateData& d) { d.workMode = v; });
      } else {
        if (v < 0 || v > 10)
          return refuse(f.type, kFormatError, "collision class must be 0..10");
        st.write([&](SimStateData& d) { d.collisionClass = v; });
      }
      return SimReply{commonText(0)};
    }
    case CommunicationType_RobotSetJointOffset: {
      pbc::RobotJointOffset req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "joint offsets do not parse");
      st.write([&](SimStateData& d) { d.jointOffset = req; });
      return SimReply{commonText(0)};
    }
    case CommunicationType_setRobotTool: {
      pbc::ToolKinematicsParam req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "tool does not parse");
      st.write([&](SimStateData& d) { d.robotTool = req; });
      return SimReply{commonText(0)};
    }
    // Reached by SetRobotAtOriginPose, which is accepted without parsing a body or changing state.
    default:  // origin pose
      return SimReply{commonText(0)};
  }
}

SimReply configRead(SimServer& server, SimSession&, const SimFrame& f) {
  // Any type other than GetRobotTcpParam gets the stored tool dynamics; only GetToolDynamicsParam
  // is registered for that path.
  if (f.type == CommunicationType_GetRobotTcpParam) {
    pbc::ProtoResponseRobotTcpParam m;
    *m.add_tcpparam() = server.state().read([](const SimStateData& d) { return d.tcpParam; });
    return SimReply{finish(m)};
  }
  pbc::ToolParam m;
  *m.add_tooldynamicsparam() =
      server.state().read([](const SimStateData& d) { return d.toolDynamics; });
  return SimReply{finish(m)};
}

// Firmware commands 1 and 4 start a transfer by clearing the buffer and the result. Commands 2 and
// 5 append a chunk, and 3 and 6 finish it, setting the result to true only if some bytes arrived.
// For example, 1, 2 "ab", 2 "c", 3 leaves "abc" and true, while 1 followed by 3 gives false.
SimReply firmware(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  if (f.type == CommunicationType_FirmwareUpdateResult)
    return SimReply{
        generalData({}, {st.read([](const SimStateData& d) { return d.firmwareResult; })})};
  pbm::ProtoCommunicationRobotBoardFirmware req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "firmware piece does not parse");
  int cmd = req.command();
  if (cmd < 1 || cmd > 6)
    return refuse(f.type, kFormatError, "unknown firmware command");
  // The declared size must equal the content length for every command, including those that carry
  // no chunk.
  if (static_cast<size_t>(req.firmwarecontentsize()) != req.firmwarecontent().size())
    return refuse(f.type, kFormatError, "firmware size does not match its content");
  st.write([&](SimStateData& d) {
    d.firmwareCommand = cmd;
    if (cmd == 1 || cmd == 4) {
      d.firmware.clear();
      d.firmwareResult = false;
    } else if (cmd == 2 || cmd == 5) {
      d.firmware += req.firmwarecontent();
    } else {
      d.firmwareResult = !d.firmware.empty();
    }
  });
  return SimReply{commonText(0)};
}

}  // namespace

void addStatusHandlers(SimCommandTable& table) {
  // A single GeneralData default instance is shared by every query that answers through
  // generalData.
  const google::protobuf::Message* general =
      &pbm::ProtoCommunicationGeneralData::default_instance();
  table.on(CommunicationType_GetRobotJointStatus, jointStatus,
           &pbc::ProtoRobotAllJointStatusResponse::default_instance());
  table.on(CommunicationType_GetRobotJointAngle, jointAngle,
           &pbc::ProtoJointAngleResponse::default_instance());
  table.on(CommunicationType_GetRobotDiagnosis, diagnosis,
           &pbm::ProtoCommunicationRobotDiagnosisInfo::default_instance());
  table.on(CommunicationType_GetRobotCurrentState, statusQuery, general);
  table.on(CommunicationType_GetRobotMode, statusQuery, general);
  table.on(CommunicationType_GetIsRealRobotExist, statusQuery, general);
  table.on(CommunicationType_getEnableJoint6Rot360Flag, statusQuery, general);
  table.on(CommunicationType_GetRobotEthernetDeviceName, statusQuery,
           &pbm::ProtoCommunicationEthernetDeviceNameResponse::default_instance());
  table.on(CommunicationType_GetDeviceInfo, statusQuery,
           &pbc::ProtoResponseRobotDevInfo::default_instance());
  table.on(CommunicationType_GetRobotGravityComponent, statusQuery,
           &pbc::ProtoResponseRobotGravityComponent::default_instance());
  table.on(CommunicationType_GetRobotCollisionCurrent, statusQuery,
           &pbc::ProtoResponseRobotCollisionCurrent::default_instance());
  table.on(CommunicationType_SetRobotTcpParam, configStore);
  table.on(CommunicationType_SetToolDynamicsParam, configStore);
  table.on(CommunicationType_SetRobotMode, configStore);
  table.on(CommunicationType_SetRobotCollisionGrade, configStore);
  table.on(CommunicationType_SetRobotAtOriginPose, configStore);
  table.on(CommunicationType_RobotSetJointOffset, configStore);
  table.on(CommunicationType_setRobotTool, configStore);
  table.on(CommunicationType_GetRobotTcpParam, configRead,
           &pbc::ProtoResponseRobotTcpParam::default_instance());
  table.on(CommunicationType_GetToolDynamicsParam, configRead, &pbc::ToolParam::default_instance());
  table.on(CommunicationType_UpdateRobotBoardFirmware, firmware);
  table.on(CommunicationType_FirmwareUpdateResult, firmware, general);
}

}  // namespace kavisim
