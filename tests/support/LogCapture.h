// Collects the trace log's messages (logger "daxrobottrace") while it lives,
// so that a test can assert on the lines a call logged. It hangs an appender
// on the library's logger (log4cplus is one shared library in the process).
#ifndef RSKAVI_TEST_LOG_CAPTURE_H
#define RSKAVI_TEST_LOG_CAPTURE_H

#include <log4cplus/appender.h>
#include <log4cplus/loglevel.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace rskavi_test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // True when a line containing text was logged (at level, when given).
  bool contains(const std::string& text) const;
  bool containsAt(log4cplus::LogLevel level, const std::string& text) const;
  // Lines containing text.
  size_t count(const std::string& text) const;
  // Waits (bounded) until a line containing text was logged.
  bool waitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  void clear();

 private:
  struct Line {
    log4cplus::LogLevel level;
    std::string text;
  };
  class Sink;

  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
  log4cplus::SharedAppenderPtr m_appender;
};

}  // namespace rskavi_test

#endif
