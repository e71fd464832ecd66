// Safety commands of the simulated controller: the safety configuration,
// the safety status and the safety-IO settings.
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

// safety serves the two reads, the configuration write, and every safety-IO setter. The setters
// all fall through to one shared parse of protoSafeCommunicationParam.
SimReply safety(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  if (f.type == CommunicationType_GetRobotSafetyConfig) {
    pbc::ProtoResponseRobotSafetyConfig m;
    *m.add_safetyconfig() = st.write([](SimStateData& d) {
      pbc::ProtoRobotSafetyConfig c = d.safetyConfig;
      if (d.safetyConfigStaleLeft > 0) {
        --d.safetyConfigStaleLeft;
        c = d.safetyConfigBefore;
      }
      if (d.safetyConfigReadBackSkew != 0 && c.robotreducedconfigjointspeed_size() > 0)
        c.set_robotreducedconfigjointspeed(
            0, c.robotreducedconfigjointspeed(0) + d.safetyConfigReadBackSkew);
      return c;
    });
    return SimReply{finish(m)};
  }
  if (f.type == CommunicationType_GetOrpeSafetyStatus) {
    pbc::ProtoResponseOrpeSafetyStatus m;
    *m.add_safetystatus() = st.read([](const SimStateData& d) { return d.orpeStatus; });
    return SimReply{finish(m)};
  }
  if (f.type == CommunicationType_SetRobotSafetyConfig) {
    pbc::ProtoResponseRobotSafetyConfig req;
    if (!parse(req, f.text) || req.safetyconfig_size() < 1)
      return refuse(f.type, kFormatError, "safety configuration does not parse");
    // Only the first config in the request is used. It must carry exactly six reduced joint
    // speeds.
    if (req.safetyconfig(0).robotreducedconfigjointspeed_size() != 6)
      return refuse(f.type, kFormatError, "six reduced joint speeds expected");
    st.write([&](SimStateData& d) {
      // The old config is saved before it is overwritten so that stale reads have something to
      // return. The stale counter restarts from safetyConfigStaleReads on every set.
      d.safetyConfigBefore = d.safetyConfig;
      d.safetyConfigStaleLeft = d.safetyConfigStaleReads;
      d.safetyConfig = req.safetyconfig(0);
    });
    return SimReply{commonText(0)};
  }
  pbm::protoSafeCommunicationParam req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "safety IO parameters do not parse");
  // setRobotOrpeError may carry zero values, which clears all errors. Every other setter needs at
  // least one value and uses only param(0). More than 16 values is refused for all of them.
  if (f.type != CommunicationType_SafetyIoAbout_setRobotOrpeError && req.param_size() < 1)
    return refuse(f.type, kFormatError, "one value expected");
  if (req.param_size() > 16)
    return refuse(f.type, kFormatError, "at most 16 values");
  st.write([&](SimStateData& d) {
    auto& o = d.orpeStatus;
    // v falls back to 0 only when there are no params, which the check above allows only for the
    // Orpe error setter, and that setter does not use v.
    int v = req.param_size() > 0 ? static_cast<int>(req.param(0)) : 0;
    switch (f.type) {
      case CommunicationType_SafetyIoAbout_setRobotOrpePause:
        o.set_orpepause(v);
        break;
      case CommunicationType_SafetyIoAbout_setRobotOrpeStop:
        o.set_orpestop(v);
        break;
      case CommunicationType_SafetyIoAbout_setRobotOrpeError:
        o.clear_orpeerror();
        for (uint32_t e : req.param())
          o.add_orpeerror(e);
        break;
      case CommunicationType_SafetyIoAbout_clearSystemEmergencyStop:
        o.set_systememergencystop(v);
        break;
      case CommunicationType_SafetyIoAbout_clearReducedModeError:
        o.set_reducedmodeerror(v);
        break;
      // Reached by robotSafetyguardResetSucc, the only remaining registered type.
      default:
        o.set_safetyguardresetsucc(v);
        break;
    }
  });
  return SimReply{commonText(0)};
}

}  // namespace

void addSafetyHandlers(SimCommandTable& table) {
  table.on(CommunicationType_GetRobotSafetyConfig, safety,
           &pbc::ProtoResponseRobotSafetyConfig::default_instance());
  table.on(CommunicationType_GetOrpeSafetyStatus, safety,
           &pbc::ProtoResponseOrpeSafetyStatus::default_instance());
  table.on(CommunicationType_SetRobotSafetyConfig, safety);
  table.on(CommunicationType_SafetyIoAbout_setRobotOrpePause, safety);
  table.on(CommunicationType_SafetyIoAbout_setRobotOrpeStop, safety);
  table.on(CommunicationType_SafetyIoAbout_setRobotOrpeError, safety);
  table.on(CommunicationType_SafetyIoAbout_clearSystemEmergencyStop, safety);
  table.on(CommunicationType_SafetyIoAbout_clearReducedModeError, safety);
  table.on(CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc, safety);
}

}  // namespace kavisim
