// Command dispatch of the simulated controller.
#include "SimDispatcher.h"

#include <google/protobuf/message.h>

#include <memory>
#include <string>

#include "SimHandlers.h"
#include "SimServer.h"
#include "SimSession.h"

namespace kavisim {

SimDispatcher::SimDispatcher(SimServer& server) : m_server(server) {
  addSessionHandlers(m_table);
  addMotionHandlers(m_table);
  addStatusHandlers(m_table);
  addSafetyHandlers(m_table);
  addBoardIoHandlers(m_table);
  addToolIoHandlers(m_table);
  addOfflineHandlers(m_table);
  addConveyorHandlers(m_table);
}

std::string SimDispatcher::errorReply(int type, int code, const std::string& message) const {
  std::unique_ptr<google::protobuf::Message> m(m_table.response(type).New());
  return finish(*m, code, message);
}

void SimDispatcher::handle(SimSession& session, const SimFrame& frame) {
  // A connection that has not logged in can do nothing but log in: a
  // stranger on the port must not be able to move or power off the arm.
  if (!session.loggedIn && frame.type != CommunicationType_Login) {
    const SimReply refused =
        refuse(frame.type, kProcessFailed,
               "client " + std::to_string(session.id()) + " has not logged in");
    session.sendResponse(frame.type, errorReply(frame.type, refused.code, refused.text), nullptr,
                         nullptr);
    return;
  }
  CommandFault fault;
  bool faulty = m_server.faults().take(frame.type, fault);
  SimReply reply;
  if (faulty && fault.errorCode != 0) {
    reply.text = errorReply(frame.type, fault.errorCode, "refused on request");
  } else if (SimCommandTable::Handler handler = m_table.handler(frame.type)) {
    reply = handler(m_server, session, frame);
  } else {
    // Every request gets exactly one answer, even one the simulator does not know.
    reply = refuse(frame.type, kProcessFailed, "command not supported by the simulator");
  }
  if (reply.silent)
    return;
  // A refusal answers in the command's own response type.
  if (reply.refused)
    reply.text = errorReply(frame.type, reply.code, reply.text);
  std::string duplicateText;
  if (faulty && fault.duplicate)
    duplicateText = fault.duplicateCode != 0
                        ? errorReply(frame.type, fault.duplicateCode, "duplicated answer")
                        : reply.text;
  session.sendResponse(frame.type, reply.text, std::move(reply.after), faulty ? &fault : nullptr,
                       duplicateText);
}

}  // namespace kavisim
