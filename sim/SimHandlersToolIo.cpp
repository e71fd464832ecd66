// Tool power and tool IO commands of the simulated controller.
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbm = kavi::robot::communication;

namespace {

SimReply toolIo(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  static const int kVolts[3] = {0, 12, 24};
  switch (f.type) {
    case CommunicationType_GetToolPowerVoltageType:
      return SimReply{ioList({st.read([](const SimStateData& d) { return d.toolPowerType; })}, 0)};
    case CommunicationType_GetToolPowerVoltage:
      return SimReply{
          ioList({kVolts[st.read([](const SimStateData& d) { return d.toolPowerType; })]}, 0)};
    case CommunicationType_GetToolAllDigitalIOStatus: {
      pbm::ProtoCommunicationRobotDiagnosisIOData m;
      m.set_type(0);
      st.read([&](const SimStateData& d) {
        for (int i = 0; i < 4; ++i) {
          auto* io = m.add_iodesc();
          io->set_addr(static_cast<uint32_t>(i));
          io->set_type(static_cast<uint32_t>(d.toolDirection[i]));
          io->set_value(static_cast<uint32_t>(d.toolValue[i]));
        }
        return 0;
      });
      return SimReply{finish(m)};
    }
    case CommunicationType_GetToolAllAIStatus: {
      std::vector<float> ai = st.read([](const SimStateData& d) {
        return std::vector<float>{static_cast<float>(d.toolAI[0]), static_cast<float>(d.toolAI[1])};
      });
      return SimReply{analogList(ai, 0)};
    }
    case CommunicationType_GetToolAllIoStatus: {
      pbm::ProtoCommunicationToolAllIOStatusInfoResponse m;
      auto* s = m.mutable_tooliostatus();
      st.read([&](const SimStateData& d) {
        s->set_powertype(static_cast<uint32_t>(d.toolPowerType));
        s->set_systemvoltage(kVolts[d.toolPowerType] == 0 ? 0.0 : kVolts[d.toolPowerType] + 0.02);
        s->set_systemtemperature(d.toolTemperature);
        s->set_errorstatus(0);
        for (int i = 0; i < 4; ++i) {
          auto* io = s->add_digitaliostatus();
          io->set_iotype(static_cast<uint32_t>(d.toolDirection[i]));
          io->set_iodata(static_cast<uint32_t>(d.toolValue[i]));
        }
        s->add_aidata(d.toolAI[0]);
        s->add_aidata(d.toolAI[1]);
        return 0;
      });
      return SimReply{finish(m)};
    }
    default:
      break;
  }
  pbm::ProtoCommunicationRobotDiagnosisIOData req;
  if (!parse(req, f.text) || req.iodesc_size() < 1)
    return refuse(f.type, kFormatError, "IO description expected");
  const auto& first = req.iodesc(0);
  if (f.type == CommunicationType_SetToolPowerVoltageType ||
      f.type == CommunicationType_SetToolPowerTypeAndDigitalIOType) {
    if (first.value() > 2)
      return refuse(f.type, kFormatError, "tool power type must be 0..2");
    if (f.type == CommunicationType_SetToolPowerTypeAndDigitalIOType && req.iodesc_size() < 5)
      return refuse(f.type, kFormatError, "power type and four line types expected");
    for (int i = 1; i < req.iodesc_size() && i < 5; ++i)
      if (req.iodesc(i).addr() > 3)
        return refuse(f.type, kFormatError, "tool line address must be 0..3");
    st.write([&](SimStateData& d) {
      d.toolPowerType = static_cast<int>(first.value());
      for (int i = 1; i < req.iodesc_size() && i < 5; ++i) {
        const auto& io = req.iodesc(i);
        d.toolDirection[io.addr()] = (io.value() != 0 || io.type() != 0) ? 1 : 0;
      }
    });
    return SimReply{commonText(0)};
  }
  if (first.addr() > 3)
    return refuse(f.type, kFormatError, "tool line address must be 0..3");
  int addr = static_cast<int>(first.addr());
  if (f.type == CommunicationType_SetToolDigitalIOType) {
    st.write([&](SimStateData& d) {
      d.toolDirection[addr] = (first.value() != 0 || first.type() != 0) ? 1 : 0;
    });
    return SimReply{commonText(0)};
  }
  // Set a tool output: only a line configured as output can be driven.
  bool isOutput = st.read([&](const SimStateData& d) { return d.toolDirection[addr] == 1; });
  if (!isOutput)
    return refuse(f.type, kProcessFailed, "tool line is configured as input");
  st.write([&](SimStateData& d) { d.toolValue[addr] = first.value() != 0 ? 1 : 0; });
  return SimReply{commonText(0)};
}

}  // namespace

void addToolIoHandlers(SimCommandTable& table) {
  const google::protobuf::Message* digital =
      &pbm::ProtoCommunicationRobotDiagnosisIOData::default_instance();
  table.on(CommunicationType_GetToolPowerVoltageType, toolIo, digital);
  table.on(CommunicationType_GetToolPowerVoltage, toolIo, digital);
  table.on(CommunicationType_GetToolAllDigitalIOStatus, toolIo, digital);
  table.on(CommunicationType_GetToolAllAIStatus, toolIo,
           &pbm::ProtoCommunicationRobotAnalogIOData::default_instance());
  table.on(CommunicationType_GetToolAllIoStatus, toolIo,
           &pbm::ProtoCommunicationToolAllIOStatusInfoResponse::default_instance());
  table.on(CommunicationType_SetToolPowerVoltageType, toolIo);
  table.on(CommunicationType_SetToolPowerTypeAndDigitalIOType, toolIo);
  table.on(CommunicationType_SetToolDigitalIOType, toolIo);
  table.on(CommunicationType_SetToolDigitalIOStatus, toolIo);
}

}  // namespace kavisim
