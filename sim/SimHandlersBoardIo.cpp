// Interface-board IO commands of the simulated controller, answered by the IO
// board model: all-line and one-line reads of digital and analog IO, and
// setting one output (an IO-changed event follows the response when the value
// changed). A read or write at an address where the board has no IO of that
// kind is refused; every request is recorded by the board.
#include "RobotEventTypes.h"
#include "SimHandlers.h"
#include "SimIoBoard.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbm = kavi::robot::communication;

namespace {

// Every type not listed, which among the registered commands are the AO reads and the AO set,
// falls to AO.
IoKind kindOf(int type) {
  switch (type) {
    case CommunicationType_GetInterfaceBoardAllDIData:
    case CommunicationType_GetInterfaceBoardOneDIStatus:
      return IoKind::DI;
    case CommunicationType_GetInterfaceBoardAllDOData:
    case CommunicationType_GetInterfaceBoardOneDOStatus:
    case CommunicationType_SetInterfaceBoardOneDOStatus:
      return IoKind::DO;
    case CommunicationType_GetInterfaceBoardAllAIData:
    case CommunicationType_GetInterfaceBoardOneAIStatus:
      return IoKind::AI;
    default:
      return IoKind::AO;
  }
}

bool isAnalog(IoKind kind) {
  return kind == IoKind::AI || kind == IoKind::AO;
}

SimReply boardIo(SimServer& server, SimSession&, const SimFrame& f) {
  SimIoBoard& board = server.ioBoard();
  const IoKind kind = kindOf(f.type);
  // The kind's enum value tags each entry of the answer.
  const int kindNumber = static_cast<int>(kind);
  switch (f.type) {
    case CommunicationType_GetInterfaceBoardAllDIData:
    case CommunicationType_GetInterfaceBoardAllDOData:
    case CommunicationType_GetInterfaceBoardAllAIData:
    case CommunicationType_GetInterfaceBoardAllAOData:
      // Whole-kind reads carry no request body; they are recorded with no entries and answered
      // with every line of that kind.
      board.record(f.type, {});
      return SimReply{isAnalog(kind) ? analogEntries(board.list(kind), kindNumber)
                                     : digitalEntries(board.list(kind), kindNumber)};
    default:
      break;
  }
  std::vector<IoEntry> request;
  const bool parsed =
      isAnalog(kind) ? parseAnalogEntries(f.text, request) : parseDigitalEntries(f.text, request);
  // The request is recorded before it is checked, so malformed or multi-line requests also appear
  // in the board's record.
  board.record(f.type, request);
  // One-line reads and writes take exactly one entry; a body that does not parse, or holds zero or
  // several entries, is a format error.
  if (!parsed || request.size() != 1)
    return refuse(f.type, kFormatError, "one IO description expected");
  const IoEntry& io = request.front();

  if (f.type == CommunicationType_SetInterfaceBoardOneDOStatus ||
      f.type == CommunicationType_SetInterfaceBoardOneAOStatus) {
    std::vector<IoChange> changes;
    const int code = board.write(kind, io.addr, io.value, changes);
    // kIoRefused means the board has no output at that address and becomes a process failure; any
    // other non-OK code is reported as a value out of range.
    if (code != kIoOk) {
      return refuse(f.type, code == kIoRefused ? kProcessFailed : kFormatError,
                    code == kIoRefused ? "no output at address " + std::to_string(io.addr)
                                       : "output value out of range");
    }
    // Writing the value a line already holds yields no change, so no event is raised.
    if (changes.empty())
      return SimReply{commonText(0)};
    // The changes are copied into the callback, which runs after the response is sent, so the
    // client sees the response before each IO-changed event; the server is held by reference.
    return SimReply{commonText(0), [&server, changes] {
                      for (const IoChange& c : changes) {
                        server.broadcastEvent({c.eventType, c.addr, ioEventText(c.addr, c.value)});
                      }
                    }};
  }
  double value = 0;
  // A read at an address without IO of this kind is refused rather than answered with a zero.
  if (board.read(kind, io.addr, value) != kIoOk) {
    return refuse(f.type, kProcessFailed, "no IO at address " + std::to_string(io.addr));
  }
  // The answer echoes the requested address with the board's value, in the same entry format as
  // the whole-kind read.
  const std::vector<IoEntry> answer{{io.addr, value, kindNumber}};
  return SimReply{isAnalog(kind) ? analogEntries(answer, kindNumber)
                                 : digitalEntries(answer, kindNumber)};
}

}  // namespace

void addBoardIoHandlers(SimCommandTable& table) {
  const google::protobuf::Message* digital =
      &pbm::ProtoCommunicationRobotDiagnosisIOData::default_instance();
  const google::protobuf::Message* analog =
      &pbm::ProtoCommunicationRobotAnalogIOData::default_instance();
  // Reads answer in the digital or analog IO message, so refusals and injected errors for them
  // come back in that type too.
  table.on(CommunicationType_GetInterfaceBoardAllDIData, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardAllDOData, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardOneDIStatus, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardOneDOStatus, boardIo, digital);
  table.on(CommunicationType_GetInterfaceBoardAllAIData, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardAllAOData, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardOneAIStatus, boardIo, analog);
  table.on(CommunicationType_GetInterfaceBoardOneAOStatus, boardIo, analog);
  // The two set commands keep the common response.
  table.on(CommunicationType_SetInterfaceBoardOneDOStatus, boardIo);
  table.on(CommunicationType_SetInterfaceBoardOneAOStatus, boardIo);
}

}  // namespace kavisim
