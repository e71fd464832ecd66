/*
 * Collects the messages of the "daxrobottrace" log4cplus logger into a mutex-guarded list while a
 * LogCapture exists. The nested Sink appender is attached in the constructor, after one message
 * has been logged first, and removed in the destructor. It pushes each event's level and message,
 * and the queries take the same mutex and match by substring. waitFor polls contains() every 2 ms
 * until the timeout passes.
 */
#include "LogCapture.h"

#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>

#include "RobotTraceLog.h"
#include "WaitUntil.h"

namespace rskavi_test {

class LogCapture::Sink : public log4cplus::Appender {
 public:
  explicit Sink(LogCapture& owner) : m_owner(owner) {}
  // log4cplus appender subclasses call destructorImpl from their own destructor so the appender is
  // closed while the derived part still exists.
  ~Sink() override { destructorImpl(); }
  void close() override {}

 protected:
  // Runs on whichever thread logs, so it takes the owner's mutex that the test-side queries also
  // hold.
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> lock(m_owner.m_mutex);
    m_owner.m_lines.push_back(Line{event.getLogLevel(), event.getMessage()});
  }

 private:
  LogCapture& m_owner;
};

namespace {

log4cplus::Logger traceLogger() {
  return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("daxrobottrace"));
}

}  // namespace

LogCapture::LogCapture() : m_appender(new Sink(*this)) {
  // The first message configures the trace log; only then is it safe to add
  // an appender that the configuration would not reset.
  kavi_robot_logtrace::W_INFO("test log capture attached");
  traceLogger().addAppender(m_appender);
}

LogCapture::~LogCapture() {
  // After removal no further event reaches this capture, which is about to be destroyed along with
  // the list Sink writes into.
  traceLogger().removeAppender(m_appender);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> out;
  for (const Line& l : m_lines)
    out.push_back(l.text);
  return out;
}

bool LogCapture::contains(const std::string& text) const {
  return count(text) > 0;
}

bool LogCapture::containsAt(log4cplus::LogLevel level, const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::any_of(m_lines.begin(), m_lines.end(), [&](const Line& l) {
    // The level must match exactly, not "at or above", and the text may appear anywhere in the
    // message.
    return l.level == level && l.text.find(text) != std::string::npos;
  });
}

size_t LogCapture::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& l) {
    return l.text.find(text) != std::string::npos;
  }));
}

bool LogCapture::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  // Polls every 2 ms rather than waiting on a signal from Sink.
  return waitUntil([&] { return contains(text); }, timeout, std::chrono::milliseconds(2));
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the collected lines go; the appender stays attached and keeps collecting.
  m_lines.clear();
}

}  // namespace rskavi_test
