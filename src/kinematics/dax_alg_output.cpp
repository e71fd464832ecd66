// Routes the routines' diagnostic text to standard output or an installed sink.
#include "dax_alg_output.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Constant-initialised, so a sink installed during another library's static
// initialisation is never overwritten.
std::atomic<dax_alg_output_sink> g_sink{nullptr};

}  // namespace

void dax_alg_set_output_sink(dax_alg_output_sink sink) {
  g_sink.store(sink);
}

void dax_alg_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const dax_alg_output_sink sink = g_sink.load();
  if (sink == nullptr) {
    std::vprintf(format, args);
  } else {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    sink(text);
  }
  va_end(args);
}
