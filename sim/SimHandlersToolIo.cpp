// Tool power and tool IO commands of the simulated controller, answered by
// the IO board model: power type and measured voltage, the lines with their
// directions, the analog inputs, and the settings. A line configured as input
// refuses to be driven. Every request is recorded by the board.
#include "SimHandlers.h"
#include "SimIoBoard.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbm = kavi::robot::communication;

namespace {

// Maps a board result to a reply code. kIoRefused (for example, driving a line configured as
// input) becomes kProcessFailed, and any other failure code becomes kFormatError.
SimReply refuseTool(int type, int code, const std::string& why) {
  return refuse(type, code == kIoRefused ? kProcessFailed : kFormatError, why);
}

// Every frame's text is parsed as digital entries and recorded on the board before any branch.
// Reads without a payload are therefore logged too, and a set whose text fails to parse still
// leaves its entry list in the log. Reads return from the first switch, so only the set commands
// reach the checks after it.
SimReply toolIo(SimServer& server, SimSession&, const SimFrame& f) {
  SimIoBoard& board = server.ioBoard();
  std::vector<IoEntry> request;
  const bool parsed = parseDigitalEntries(f.text, request);
  board.record(f.type, request);
  switch (f.type) {
    case CommunicationType_GetToolPowerVoltageType:
      // The single value is carried in the value field of one entry at address 0.
      return SimReply{digitalEntries({{0, static_cast<double>(board.toolPowerType()), 0}}, 0)};
    case CommunicationType_GetToolPowerVoltage:
      return SimReply{digitalEntries({{0, static_cast<double>(board.toolVoltage()), 0}}, 0)};
    case CommunicationType_GetToolAllDigitalIOStatus:
      return SimReply{digitalEntries(board.toolLines(), 0)};
    case CommunicationType_GetToolAllAIStatus:
      return SimReply{analogEntries(board.toolAnalog(), 0)};
    case CommunicationType_GetToolAllIoStatus: {
      pbm::ProtoCommunicationToolAllIOStatusInfoResponse m;
      auto* s = m.mutable_tooliostatus();
      s->set_powertype(static_cast<uint32_t>(board.toolPowerType()));
      const int volts = board.toolVoltage();
      // Nonzero voltages are reported 0.02 above nominal. For example, power type 2 gives 24 V and
      // reports 24.02, while power type 0 reports exactly 0.0.
      s->set_systemvoltage(volts == 0 ? 0.0 : volts + 0.02);
      s->set_systemtemperature(board.toolTemperature());
      s->set_errorstatus(0);
      const std::vector<IoEntry> lines = board.toolLines();
      // At most kToolLines entries go into the message, even when setToolLineCount has raised the
      // board's line count towards kMaxToolLines.
      for (size_t i = 0; i < lines.size() && i < SimIoBoard::kToolLines; ++i) {
        auto* io = s->add_digitaliostatus();
        io->set_iotype(static_cast<uint32_t>(lines[i].type));
        io->set_iodata(static_cast<uint32_t>(lines[i].value));
      }
      for (const IoEntry& ai : board.toolAnalog())
        s->add_aidata(ai.value);
      return SimReply{finish(m)};
    }
    default:
      break;
  }
  // Every set command needs at least one parsed entry, and only the first entry's address and
  // value are used below, except by the combined power and direction command.
  if (!parsed || request.empty())
    return refuse(f.type, kFormatError, "IO description expected");
  const IoEntry& first = request.front();
  int code = kIoOk;
  switch (f.type) {
    case CommunicationType_SetToolPowerVoltageType:
      code = board.setToolPower(static_cast<int>(first.value));
      if (code != kIoOk)
        return refuseTool(f.type, code, "tool power type must be 0..2");
      break;
    case CommunicationType_SetToolPowerTypeAndDigitalIOType: {
      // The power type, then lines 0..3 in order, each with its direction.
      if (request.size() != 5)
        return refuse(f.type, kFormatError, "power type and four line types expected");
      std::vector<int> directions;
      for (size_t i = 1; i < 5; ++i) {
        if (request[i].addr != static_cast<int>(i) - 1) {
          return refuse(f.type, kFormatError, "line types must come for lines 0..3 in order");
        }
        directions.push_back(static_cast<int>(request[i].value));
      }
      code = board.setToolPowerAndDirections(static_cast<int>(first.value), directions);
      if (code != kIoOk)
        return refuseTool(f.type, code, "power type 0..2 and line types 0..1 expected");
      break;
    }
    case CommunicationType_SetToolDigitalIOType:
      code = board.setToolDirection(first.addr, static_cast<int>(first.value));
      if (code != kIoOk)
        return refuseTool(f.type, code, "tool line 0..3 and type 0..1 expected");
      break;
    // The handler is registered for exactly four set commands, so any set frame reaching this
    // branch is SetToolDigitalIOStatus.
    default:  // CommunicationType_SetToolDigitalIOStatus
      code = board.setToolOutput(first.addr, static_cast<int>(first.value));
      if (code != kIoOk) {
        // setToolOutput returns kIoRefused both for a line configured as input and for an address
        // outside 0..3, so both cases get the "not an output" text.
        return refuseTool(f.type, code,
                          code == kIoRefused
                              ? "tool line " + std::to_string(first.addr) + " is not an output"
                              : "tool output value must be 0 or 1");
      }
      break;
  }
  return SimReply{commonText(0)};
}

}  // namespace

// The read commands pass a default message instance that describes their reply. The set commands
// pass none and answer with commonText(0).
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
