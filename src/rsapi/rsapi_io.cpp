// Flat functions over board IO and tool IO.
#include <string>
#include <vector>

#include "rsapi_internal.h"

using namespace kavi_robot_namespace;

// The single type goes into a one-element list because the facade takes a list of types. The type
// is range-checked as a raw int before that list is built, so an out-of-range value from a C
// caller returns 10002 and is never stored as a RobotIoType.
int rs_get_board_io_config(RSHD rshd, RobotIoType type, std::vector<RobotIoDesc>* config) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, config);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  const std::vector<RobotIoType> types{type};
  return prs->robotServiceGetBoardIOConfig(types, *config);
}

// A variant for callers without std::vector. It copies at most `capacity` entries into `config`
// and always reports the full number found in `count`. For example, 5 entries with capacity 3 fill
// config[0..2] and set count to 5, so count greater than capacity means the list was cut short.
// Capacity 0 with a null config works as a size query.
int rs_get_board_io_config_array(RSHD rshd,
                                 RobotIoType type,
                                 RobotIoDesc* config,
                                 int capacity,
                                 int* count) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, count);
  // `config` may be null only when nothing can be written to it, that is, when capacity is zero or
  // negative.
  if (capacity > 0)
    RS_REQUIRE_POINTERS(rshd, config);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  const std::vector<RobotIoType> types{type};
  std::vector<RobotIoDesc> entries;
  const int result = prs->robotServiceGetBoardIOConfig(types, entries);
  // When the facade fails, neither `config` nor `count` is touched.
  if (result != ErrnoSucc)
    return result;
  // A negative capacity counts as no room rather than being converted to a huge size_t.
  const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  for (size_t i = 0; i < entries.size() && i < room; ++i)
    config[i] = entries[i];
  *count = static_cast<int>(entries.size());
  return RS_SUCC;
}

int rs_set_board_io_status_by_name(RSHD rshd, RobotIoType type, const char* name, double val) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, name);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  return prs->robotServiceSetBoardIOStatus(type, std::string(name), val);
}

// The address is passed on without any range check at this layer.
int rs_set_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double val) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  return prs->robotServiceSetBoardIOStatus(type, addr, val);
}

int rs_get_board_io_status_by_name(RSHD rshd, RobotIoType type, const char* name, double* val) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, name, val);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  return prs->robotServiceGetBoardIOStatus(type, std::string(name), *val);
}

int rs_get_board_io_status_by_addr(RSHD rshd, RobotIoType type, int addr, double* val) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, val);
  RS_REQUIRE_ENUM(type, RobotBoardControllerDI, RobotToolAO);
  return prs->robotServiceGetBoardIOStatus(type, addr, *val);
}

int rs_set_tool_power_type(RSHD rshd, ToolPowerType type) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // Only the two ends of the enumeration, OUT_0V through OUT_24V, are accepted; anything else
  // returns 10002 before the facade is called.
  RS_REQUIRE_ENUM(type, OUT_0V, OUT_24V);
  return prs->robotServiceSetToolPowerVoltageType(type);
}

int rs_get_tool_power_type(RSHD rshd, ToolPowerType* type) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, type);
  return prs->robotServiceGetToolPowerVoltageType(*type);
}

int rs_set_tool_io_type(RSHD rshd, ToolDigitalIOAddr addr, ToolIOType type) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  // The address is checked before the type, so when both are out of range the ERROR line names
  // `addr`.
  RS_REQUIRE_ENUM(addr, TOOL_DIGITAL_IO_0, TOOL_DIGITAL_IO_3);
  RS_REQUIRE_ENUM(type, IO_IN, IO_OUT);
  return prs->robotServiceSetToolDigitalIOType(addr, type);
}

int rs_get_tool_power_voltage(RSHD rshd, double* voltage) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, voltage);
  return prs->robotServiceGetToolPowerVoltageStatus(*voltage);
}

// Unlike the board functions, no IO type is given; the name alone selects the tool IO.
int rs_get_tool_io_status(RSHD rshd, const char* name, double* val) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, name, val);
  return prs->robotServiceGetToolIoStatus(std::string(name), *val);
}

int rs_set_tool_do_status(RSHD rshd, const char* name, IO_STATUS status) {
  RS_SERVICE_OR_RETURN(prs, rshd);
  RS_REQUIRE_POINTERS(rshd, name);
  // The status is checked as a raw int against IO_STATUS_INVALID..IO_STATUS_VALID before it is
  // passed on as IO_STATUS.
  RS_REQUIRE_ENUM(status, IO_STATUS_INVALID, IO_STATUS_VALID);
  return prs->robotServiceSetToolDOStatus(std::string(name), status);
}
