// The simulated controller's table of commands.
#include "SimCommandTable.h"

#include "robotcommunication.pb.h"

namespace kavisim {

namespace gp = google::protobuf;

SimCommandTable::SimCommandTable() {
  // Every row points at the common response from the start, so response() always has a prototype
  // to dereference, even for types that no handler group registers.
  for (Entry& e : m_entries)
    e.response = &kavi::robot::communication::ProtoRobotCommonResponse::default_instance();
}

void SimCommandTable::on(CommunicationCommandType type,
                         Handler handler,
                         const gp::Message* response) {
  // Types outside the catalogue are ignored, so no row can be written past the end of the array.
  if (!inCatalogue(type))
    return;
  Entry& e = m_entries[static_cast<size_t>(type)];
  e.handler = handler;
  // A null response keeps the prototype the row already had, so a later on() for the same type can
  // swap the handler without losing its response type.
  if (response)
    e.response = response;
}

SimCommandTable::Handler SimCommandTable::handler(int type) const {
  return inCatalogue(type) ? m_entries[static_cast<size_t>(type)].handler : nullptr;
}

const gp::Message& SimCommandTable::response(int type) const {
  if (!inCatalogue(type))
    return kavi::robot::communication::ProtoRobotCommonResponse::default_instance();
  return *m_entries[static_cast<size_t>(type)].response;
}

}  // namespace kavisim
