// The standard-output switch of the library (RSKAVI_STDOUT=off).
#include "LibraryStdout.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RobotTraceLog.h"
#include "dax_alg_output.h"

namespace {

// Trace-log text keeps no trailing line ends: the log's layout adds its own.
void logLine(const char* text) {
  char line[2048];
  std::snprintf(line, sizeof(line), "%s", text);
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
    line[--n] = '\0';
  kavi_robot_logtrace::W_INFO("%s", line);
}

// The path routines print on their own; their text follows the switch too.
[[maybe_unused]] const bool g_kinematicsRouted = [] {
  if (LibraryStdout::isOff())
    dax_alg_set_output_sink(&logLine);
  return true;
}();

}  // namespace

bool LibraryStdout::isOff() {
  static const bool off = [] {
    const char* value = std::getenv("RSKAVI_STDOUT");
    return value != nullptr && strcasecmp(value, "off") == 0;
  }();
  return off;
}

void LibraryStdout::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (isOff()) {
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    logLine(text);
  } else {
    std::vprintf(format, args);
  }
  va_end(args);
}
