// Fuzz target: the waypoint-file reader behind
// ServiceInterface::robotServiceOfflineTrackWaypointAppend(fileName). The
// input is the file's content, served from an in-memory file; the facade is
// not logged in, so whatever the reader accepts ends at the send with
// ErrCode_SocketDisconnect.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzWorkDir.h"
#include "RobotErrorCode.h"
#include "ServiceInterface.h"

namespace {

ServiceInterface* g_service = nullptr;
int g_fileFd = -1;
std::string g_fileName;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rskavi_fuzz::enterFuzzWorkDir();
  g_service = new ServiceInterface();
  g_fileFd = memfd_create("waypoints", 0);
  if (g_fileFd < 0) {
    std::perror("fuzz: memfd_create");
    std::abort();
  }
  g_fileName = "/proc/self/fd/" + std::to_string(g_fileFd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(g_fileFd, 0) != 0 ||
      (size > 0 && pwrite(g_fileFd, data, size, 0) != static_cast<ssize_t>(size))) {
    std::perror("fuzz: writing the in-memory file");
    std::abort();
  }
  const int ret = g_service->robotServiceOfflineTrackWaypointAppend(g_fileName.c_str());
  // Not logged in: a file that passed the reader can only fail at the send.
  if (ret == kavi_robot_namespace::ErrnoSucc)
    __builtin_trap();
  return 0;
}
