// Interface-board IO commands of the simulated controller: all-line and
// one-line reads of digital and analog IO, and setting one output (which
// raises an IO-changed event when the value changes).
#include "RobotEventTypes.h"
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

namespace {

SimReply boardIo(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  switch (f.type) {
    case CommunicationType_GetInterfaceBoardAllDIData:
      return SimReply{ioList(st.read([](const SimStateData& d) { return d.boardDI; }), 0)};
    case CommunicationType_GetInterfaceBoardAllDOData:
      return SimReply{ioList(st.read([](const SimStateData& d) { return d.boardDO; }), 1)};
    case CommunicationType_GetInterfaceBoardAllAIData:
      return SimReply{analogList(st.read([](const SimStateData& d) { return d.boardAI; }), 2)};
    case CommunicationType_GetInterfaceBoardAllAOData:
      return SimReply{analogList(st.read([](const SimStateData& d) { return d.boardAO; }), 3)};
    default:
      break;
  }
  bool analogType = f.type == CommunicationType_GetInterfaceBoardOneAIStatus ||
                    f.type == CommunicationType_GetInterfaceBoardOneAOStatus ||
                    f.type == CommunicationType_SetInterfaceBoardOneAOStatus;
  int addr = -1;
  double value = 0;
  if (analogType) {
    pbm::ProtoCommunicationRobotAnalogIOData req;
    if (parse(req, f.text) && req.iodesc_size() > 0) {
      addr = static_cast<int>(req.iodesc(0).addr());
      value = req.iodesc(0).value();
    }
  } else {
    pbm::ProtoCommunicationRobotDiagnosisIOData req;
    if (parse(req, f.text) && req.iodesc_size() > 0) {
      addr = static_cast<int>(req.iodesc(0).addr());
      value = req.iodesc(0).value();
    }
  }
  if (addr < 0)
    return refuse(f.type, kFormatError, "one IO description expected");
  const int sizes[] = {SimStateData::kDigitalInputs, SimStateData::kDigitalOutputs,
                       SimStateData::kAnalogInputs, SimStateData::kAnalogOutputs};
  // IO kind of the line: 0 DI, 1 DO, 2 AI, 3 AO.
  int kind = (f.type == CommunicationType_GetInterfaceBoardOneDIStatus) ? 0
             : (f.type == CommunicationType_GetInterfaceBoardOneDOStatus ||
                f.type == CommunicationType_SetInterfaceBoardOneDOStatus)
                 ? 1
             : (f.type == CommunicationType_GetInterfaceBoardOneAIStatus) ? 2
                                                                          : 3;
  if (addr >= sizes[kind])
    return refuse(f.type, kProcessFailed, "IO address out of range");
  if (f.type == CommunicationType_SetInterfaceBoardOneDOStatus) {
    int v = value != 0 ? 1 : 0;
    bool changed = st.write([&](SimStateData& d) {
      bool c = d.boardDO[static_cast<size_t>(addr)] != v;
      d.boardDO[static_cast<size_t>(addr)] = v;
      return c;
    });
    if (!changed)
      return SimReply{commonText(0)};
    return SimReply{commonText(0), [&server, addr, v] {
                      server.arm().emit(krn::RobotEvent_InterfacBoardDOChanged, addr,
                                        ioEventText(addr, v));
                    }};
  }
  if (f.type == CommunicationType_SetInterfaceBoardOneAOStatus) {
    float v = static_cast<float>(value);
    bool changed = st.write([&](SimStateData& d) {
      bool c = d.boardAO[static_cast<size_t>(addr)] != v;
      d.boardAO[static_cast<size_t>(addr)] = v;
      return c;
    });
    if (!changed)
      return SimReply{commonText(0)};
    return SimReply{commonText(0), [&server, addr, v] {
                      server.arm().emit(krn::RobotEvent_InterfacBoardAOChanged, addr,
                                        ioEventText(addr, v));
                    }};
  }
  if (kind <= 1) {
    int v = st.read([&](const SimStateData& d) {
      return kind == 0 ? d.boardDI[static_cast<size_t>(addr)]
                       : d.boardDO[static_cast<size_t>(addr)];
    });
    pbm::ProtoCommunicationRobotDiagnosisIOData m;
    m.set_type(kind);
    auto* d = m.add_iodesc();
    d->set_addr(static_cast<uint32_t>(addr));
    d->set_type(static_cast<uint32_t>(kind));
    d->set_value(static_cast<uint32_t>(v));
    return SimReply{finish(m)};
  }
  float v = st.read([&](const SimStateData& d) {
    return kind == 2 ? d.boardAI[static_cast<size_t>(addr)] : d.boardAO[static_cast<size_t>(addr)];
  });
  pbm::ProtoCommunicationRobotAnalogIOData m;
  m.set_type(kind);
  auto* d = m.add_iodesc();
  d->set_addr(static_cast<uint32_t>(addr));
  d->set_type(static_cast<uint32_t>(kind));
  d->set_value(v);
  return SimReply{finish(m)};
}

}  // namespace

void addBoardIoHandlers(SimCommandTable& table) {
  const google::protobuf::Message* digital =
      &pbm::ProtoCommunicationRobotDiagnosisIOData::default_instance();
  const google::protobuf::Message* analog =
      &pbm::ProtoCommunicationRobotAnalogIOData::default_instance();
  table.on(CommunicationType_GetInterfaceBoardAllDIData, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardAllDOData, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardOneDIStatus, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardOneDOStatus, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardAllAIData, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardAllAOData, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardOneAIStatus, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardOneAOStatus, boardIo, analog);
  table.on(CommunicationType_SetInterfaceBoardOneDOStatus, boardIo);
  table.on(CommunicationType_SetInterfaceBoardOneAOStatus, boardIo);
}

}  // namespace kavisim
