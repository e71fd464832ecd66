// The simulated controller's table of commands: for every command type of
// the catalogue, the handler that answers it and the message type its
// response has (so that a refusal or an injected error answers in the same
// type). Each handler group fills in its own rows (see SimHandlers.h).
#ifndef KAVISIM_SIM_COMMAND_TABLE_H
#define KAVISIM_SIM_COMMAND_TABLE_H

#include <array>

#include "CommunicationMateType.h"
#include "SimFrameReader.h"
#include "SimReplies.h"

namespace kavisim {

class SimServer;
class SimSession;

class SimCommandTable {
 public:
  // Parses the request, acts on the server's arm and stores, and returns the
  // reply; effects that raise events go into the reply's `after`.
  using Handler = SimReply (*)(SimServer& server, SimSession& session, const SimFrame& frame);

  // Every type starts without a handler and with the common response.
  SimCommandTable();

  // Lets `handler` answer `type`; `response` is the prototype of its response
  // message (nullptr: the common response).
  void on(CommunicationCommandType type,
          Handler handler,
          const google::protobuf::Message* response = nullptr);

  // The handler of `type`; nullptr when it has none or lies outside the catalogue.
  Handler handler(int type) const;
  // The response prototype of `type`; the common response outside the catalogue.
  const google::protobuf::Message& response(int type) const;

 private:
  struct Entry {
    Handler handler = nullptr;
    const google::protobuf::Message* response = nullptr;
  };

  static bool inCatalogue(int type) { return type >= 0 && type < CommunicationTypeCount; }

  std::array<Entry, CommunicationTypeCount> m_entries;
};

}  // namespace kavisim

#endif
