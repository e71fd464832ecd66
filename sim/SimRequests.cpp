// Request reading of the simulated controller.
#include "SimRequests.h"

#include <cmath>
#include <vector>

#include "robotcommunication.pb.h"

namespace kavisim {

namespace gp = google::protobuf;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

// ParsePartialFromString accepts missing required fields. Afterwards, only the field named by
// optional may be missing. FindInitializationErrors reports nested fields as dotted paths, so only
// a top-level name can match.
bool parse(gp::Message& m, const std::string& text, const char* optional) {
  if (!m.ParsePartialFromString(text))
    return false;
  if (m.IsInitialized())
    return true;
  if (!optional)
    return false;
  std::vector<std::string> missing;
  m.FindInitializationErrors(&missing);
  for (const std::string& name : missing)
    if (name != optional)
      return false;
  return true;
}

// Cleared first so that a failed parse leaves out empty.
bool parseDigitalEntries(const std::string& text, std::vector<IoEntry>& out) {
  out.clear();
  pbm::ProtoCommunicationRobotDiagnosisIOData m;
  if (!parse(m, text))
    return false;
  for (const auto& d : m.iodesc())
    out.push_back(
        {static_cast<int>(d.addr()), static_cast<double>(d.value()), static_cast<int>(d.type())});
  return true;
}

bool parseAnalogEntries(const std::string& text, std::vector<IoEntry>& out) {
  out.clear();
  pbm::ProtoCommunicationRobotAnalogIOData m;
  if (!parse(m, text))
    return false;
  for (const auto& d : m.iodesc())
    out.push_back(
        {static_cast<int>(d.addr()), static_cast<double>(d.value()), static_cast<int>(d.type())});
  return true;
}

// Positions past the sixth are ignored. On a non-finite angle, q may already be partly written
// when false is returned.
bool jointsOf(const pbc::ProtoRoadPoint& wp, double q[6]) {
  if (wp.jointpos_size() < 6)
    return false;
  for (int j = 0; j < 6; ++j) {
    q[j] = wp.jointpos(j);
    if (!std::isfinite(q[j]))
      return false;
  }
  return true;
}

}  // namespace kavisim
