// Shared pieces of the flat-interface tests.
#include "RsapiTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace rsapi_test {

namespace {

// The file is read in binary, so size() counts the same bytes that mark() and since() use as
// offsets. A file that does not exist yet reads as empty, so mark() then returns 0.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points the logger at a file before the first test runs.
class TraceLogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TraceLogFile::instance(); }
};

// gtest runs a global environment's SetUp before the first test. Registering it during static
// initialisation therefore configures the logger before any test writes a line. The pointer is
// kept only to force the registration.
const ::testing::Environment* const kTraceLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new TraceLogEnvironment);

}  // namespace

TraceLogFile& TraceLogFile::instance() {
  static TraceLogFile file;
  return file;
}

TraceLogFile::TraceLogFile() {
  // mkdtemp fills in the XXXXXX of folder in place, so folder holds the created path afterwards.
  char folder[] = "/tmp/rsapi_log_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
    return;
  }
  const std::string dir = folder;
  m_path = dir + "/trace.log";
  mkdir((dir + "/config").c_str(), 0700);
  // The pattern "%p %m%n" gives the "LEVEL message" lines that since() returns and countLines()
  // compares.
  std::ofstream(dir + "/config/tracelog.properties")
      << "log4cplus.rootLogger=TRACE, FILE\n"
         "log4cplus.appender.FILE=log4cplus::FileAppender\n"
         "log4cplus.appender.FILE.File="
      << m_path
      << "\n"
         "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
         "log4cplus.appender.FILE.layout.ConversionPattern=%p %m%n\n";
  // The logger reads ./config/tracelog.properties at its first message.
  char previous[4096];
  if (getcwd(previous, sizeof(previous)) == nullptr || chdir(dir.c_str()) != 0) {
    ADD_FAILURE() << "cannot enter " << dir;
    return;
  }
  // The result is ignored; only the log line the call writes matters.
  rs_logout(65535);  // any message starts the logger
  // The previous working directory is restored so that relative paths used by later tests resolve
  // as before.
  if (chdir(previous) != 0)
    ADD_FAILURE() << "cannot return to " << previous;
}

size_t TraceLogFile::mark() const {
  return readAll(m_path).size();
}

std::string TraceLogFile::since(size_t mark) const {
  const std::string all = readAll(m_path);
  // A mark beyond the current size gives an empty string instead of letting substr throw.
  return mark < all.size() ? all.substr(mark) : std::string();
}

size_t TraceLogFile::countLines(size_t mark, const std::string& line) const {
  std::istringstream in(since(mark));
  size_t count = 0;
  // getline strips the newline, so each line is compared whole. A last line without a newline
  // still counts when it matches.
  for (std::string l; std::getline(in, l);) {
    if (l == line)
      ++count;
  }
  return count;
}

ScopedContext::ScopedContext() {
  // m_created is set only on RS_SUCC, so the destructor never destroys a handle that this object
  // did not create.
  m_created = rs_create_context(&m_handle) == RS_SUCC;
}

ScopedContext::~ScopedContext() {
  if (m_created)
    rs_destory_context(m_handle);
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check follows the deadline, so a predicate that turns true during the final sleep
  // still counts. A zero timeout gives exactly one check.
  return pred();
}

}  // namespace rsapi_test
