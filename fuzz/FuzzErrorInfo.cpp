// Fuzz target: translation of the controller's error-info JSON text into the
// described JSON, with the shipped config/robot_error_info.conf, as the
// receive thread does for every error-info event.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ErrorInfoService.h"
#include "FuzzWorkDir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rskavi_fuzz::enterFuzzWorkDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::string dest = "untouched";
  const int ret = ErrorInfoService::robotErrorInfoNotifyEventResolve(source, dest);
  if (ret != kavi_robot_namespace::ErrnoSucc && dest != "untouched")
    __builtin_trap();  // a failed translation must leave the text alone
  return 0;
}
