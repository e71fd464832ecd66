// Reading the requests the simulated controller receives: strict parsing and
// the waypoint fields several command groups share.
#ifndef KAVISIM_SIM_REQUESTS_H
#define KAVISIM_SIM_REQUESTS_H

#include <string>
#include <vector>

#include "SimIoBoard.h"
#include "robotcommon.pb.h"

namespace kavisim {

// Parses a request; every required field must be there except `optional`.
bool parse(google::protobuf::Message& m, const std::string& text, const char* optional = nullptr);

// The IO descriptions of a digital (analog) IO request, in order. False when
// the text does not parse; `out` then holds nothing.
bool parseDigitalEntries(const std::string& text, std::vector<IoEntry>& out);
bool parseAnalogEntries(const std::string& text, std::vector<IoEntry>& out);

// The six joint angles of a waypoint [rad]; false when fewer or not finite.
bool jointsOf(const kavi::robot::common::ProtoRoadPoint& wp, double q[6]);

}  // namespace kavisim

#endif
