// Reading the requests the simulated controller receives: strict parsing and
// the waypoint fields several command groups share.
#ifndef KAVISIM_SIM_REQUESTS_H
#define KAVISIM_SIM_REQUESTS_H

#include <string>

#include "robotcommon.pb.h"

namespace kavisim {

// Parses a request; every required field must be there except `optional`.
bool parse(google::protobuf::Message& m, const std::string& text, const char* optional = nullptr);

// The six joint angles of a waypoint [rad]; false when fewer or not finite.
bool jointsOf(const kavi::robot::common::ProtoRoadPoint& wp, double q[6]);

}  // namespace kavisim

#endif
