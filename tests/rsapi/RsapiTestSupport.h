// Shared pieces of the flat-interface tests: the trace log written to a file
// of this test process (so tests can look for the lines a call writes), a
// context that is destroyed with the test, and bounded waits.
#ifndef RSKAVI_TESTS_RSAPI_TEST_SUPPORT_H
#define RSKAVI_TESTS_RSAPI_TEST_SUPPORT_H

#include <chrono>
#include <functional>
#include <string>

#include "rsapi.h"

namespace rsapi_test {

// The trace log of this process, as "LEVEL message" lines. The first use
// points the library's logger at a file of a temporary folder; that must
// happen before anything else in the process writes to the log.
class TraceLogFile {
 public:
  static TraceLogFile& instance();
  // Current end of the file: pass it to since().
  size_t mark() const;
  // Everything written after the mark.
  std::string since(size_t mark) const;
  // Number of whole lines equal to `line` written after the mark.
  size_t countLines(size_t mark, const std::string& line) const;

 private:
  TraceLogFile();
  std::string m_path;
};

// A context created for one test and destroyed with it.
class ScopedContext {
 public:
  ScopedContext();
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  RSHD handle() const { return m_handle; }
  bool created() const { return m_created; }

 private:
  RSHD m_handle = 0;
  bool m_created = false;
};

// Polls pred until it holds or the deadline passes.
bool eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace rsapi_test

#endif
