// The meaning of every command the simulated controller understands: the
// command table, filled by the handler groups, and the one place that turns a
// handler's reply (or an injected fault) into the response on the wire.
#ifndef KAVISIM_SIM_DISPATCHER_H
#define KAVISIM_SIM_DISPATCHER_H

#include <string>

#include "SimCommandTable.h"
#include "SimFrameReader.h"

namespace kavisim {

class SimServer;
class SimSession;

class SimDispatcher {
 public:
  explicit SimDispatcher(SimServer& server);

  // Answers one request: exactly one response of the request's type, unless
  // the handler stays silent on purpose.
  void handle(SimSession& session, const SimFrame& frame);
  // A complete response of command `type` carrying controller code `code`.
  std::string errorReply(int type, int code, const std::string& message) const;

 private:
  SimServer& m_server;
  SimCommandTable m_table;
};

}  // namespace kavisim

#endif
