// Request reading of the simulated controller.
#include "SimRequests.h"

#include <cmath>
#include <vector>

namespace kavisim {

namespace gp = google::protobuf;
namespace pbc = kavi::robot::common;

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
