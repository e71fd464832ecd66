// Collects the trace log's messages while it lives, so a test can assert
// that a rejected call logged its reason. It hangs an appender on the
// library's logger (log4cplus is one shared library in the process).
#ifndef RSKAVI_TEST_IO_LOG_CAPTURE_H
#define RSKAVI_TEST_IO_LOG_CAPTURE_H

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <string>
#include <vector>

#include "RobotTraceLog.h"

namespace rskavi_test {

class IoLogCapture {
 public:
  IoLogCapture() : m_appender(new Sink(*this)) {
    // The first message configures the trace log; only then is it safe to
    // add an appender that the configuration would not reset.
    kavi_robot_logtrace::W_INFO("io tests: log capture on");
    logger().addAppender(m_appender);
  }
  ~IoLogCapture() { logger().removeAppender(m_appender); }

  IoLogCapture(const IoLogCapture&) = delete;
  IoLogCapture& operator=(const IoLogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  bool contains(const std::string& text) const {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  class Sink : public log4cplus::Appender {
   public:
    explicit Sink(IoLogCapture& owner) : m_owner(owner) {}
    ~Sink() override { destructorImpl(); }
    void close() override {}

   protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
      std::lock_guard<std::mutex> lock(m_owner.m_mutex);
      m_owner.m_lines.push_back(event.getMessage());
    }

   private:
    IoLogCapture& m_owner;
  };

  static log4cplus::Logger logger() { return log4cplus::Logger::getInstance("daxrobottrace"); }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  log4cplus::SharedAppenderPtr m_appender;
};

}  // namespace rskavi_test

#endif
