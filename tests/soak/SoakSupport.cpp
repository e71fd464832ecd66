/*
 * Reads the run's scale from RSKAVI_SOAK and keeps one test's figures as a single line. When a
 * Figures object is destroyed, that line is printed and also merged into soak.json under a file
 * lock: the destructor reads the rows already there, drops the one with the same test and run,
 * appends its own and rewrites the whole file. SimProcess spawns the simulator with its standard
 * output on a pipe, reads the port from the first line it prints, and is killed and reaped by
 * kill() or its destructor.
 */
#include "SoakSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace soak {

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The current time in UTC, to the second, with a Z suffix.
std::string utcNow() {
  char buf[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Rows of an earlier soak.json written by writeRows, one row a line, so that
// each test (a process of its own under ctest) replaces only its own row.
std::vector<std::string> readRows(const std::string& path) {
  std::vector<std::string> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with two spaces and '[' are rows, which is the indentation writeRows
    // gives them; the header lines and the closing " ]," never match. The trailing comma is
    // stripped so that a row can later be written in any position.
    if (line.rfind("  [", 0) == 0) {
      if (line.back() == ',')
        line.pop_back();
      rows.push_back(line.substr(2));
    }
  }
  return rows;
}

void writeRows(const std::string& path, const std::vector<std::string>& rows) {
  std::ofstream out(path, std::ios::trunc);
  out << "{\"section\": \"Soak and churn tests\",\n"
      << " \"generated\": " << jsonString(utcNow()) << ",\n"
      << " \"columns\": [\"test\", \"run\", \"amount\", \"figures\", \"result\"],\n"
      << " \"rows\": [\n";
  // Every row except the last gets a comma after it, so the array stays valid JSON.
  for (size_t i = 0; i < rows.size(); ++i)
    out << "  " << rows[i] << (i + 1 < rows.size() ? ",\n" : "\n");
  out << " ],\n \"notes\": [\"Short run: the soak-short tests of every ./dev test run; full run: "
         "ctest -L '^soak$' (sets RSKAVI_SOAK=full).\", \"Descriptors and threads are counted in "
         "/proc/self/fd and /proc/self/task of the test process.\"]}\n";
}

}  // namespace

// Any other value, or an unset variable, means the short run.
bool fullRun() {
  const char* v = std::getenv("RSKAVI_SOAK");
  return v != nullptr && std::strcmp(v, "full") == 0;
}

int scaled(int brief, int full) {
  return fullRun() ? full : brief;
}

Figures::Figures(std::string test, std::string amount)
    : m_test(std::move(test)), m_amount(std::move(amount)) {}

void Figures::add(const std::string& name, const std::string& value) {
  if (!m_figures.empty())
    m_figures += ", ";
  m_figures += name + " " + value;
}

void Figures::add(const std::string& name, double value) {
  char buf[32];
  // %.6g keeps six significant digits: 12.3456789 becomes "12.3457", and a whole count such as 400
  // prints as "400" with no decimals.
  std::snprintf(buf, sizeof(buf), "%.6g", value);
  add(name, std::string(buf));
}

Figures::~Figures() {
  // This line is printed even when no output folder is set.
  std::printf("soak figures: %s (%s): %s\n", m_test.c_str(), m_amount.c_str(), m_figures.c_str());
  const char* folder = std::getenv("RSKAVI_RELIABILITY_OUT");
  if (folder == nullptr || *folder == '\0')
    return;
  const std::string path = std::string(folder) + "/soak.json";
  const std::string run = fullRun() ? "full" : "short";
  const std::string row = "[" + jsonString(m_test) + ", " + jsonString(run) + ", " +
                          jsonString(m_amount) + ", " + jsonString(m_figures) + ", " +
                          jsonString(::testing::Test::HasFailure() ? "FAILED" : "passed") + "]";
  // Tests run as parallel processes: read, replace and write under a lock.
  const int lockFd = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  // If the lock file cannot be opened, the row is not written; the printed line above still holds
  // the figures.
  if (lockFd < 0)
    return;
  ::flock(lockFd, LOCK_EX);
  std::vector<std::string> rows;
  // The key stops after the run column, so the short and full rows of one test are kept apart,
  // while a rerun of the same test and run replaces its earlier row.
  const std::string key = "[" + jsonString(m_test) + ", " + jsonString(run) + ",";
  for (const std::string& r : readRows(path)) {
    if (r.rfind(key, 0) != 0)
      rows.push_back(r);
  }
  // The new row goes last, and the rows of other tests keep their order.
  rows.push_back(row);
  writeRows(path, rows);
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
}

SimProcess::SimProcess(const std::string& program, const std::string& extraArg) {
  // Both pipe ends are close-on-exec, so the child ends up holding only the dup2 copy on its
  // standard output.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return;
  std::vector<std::string> args = {program, "--host", "127.0.0.1", "--port", "0"};
  // Splits on whitespace with no quoting, so a single argument cannot contain a space.
  std::istringstream extra(extraArg);
  for (std::string a; extra >> a;)
    args.push_back(a);
  std::vector<char*> argv;
  // &a[0] gives posix_spawn a writable char* into the strings of args, which outlive the spawn
  // call.
  for (std::string& a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The program path is used as given; PATH is not searched.
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    m_pid = -1;
    ::close(out[0]);
    return;
  }
  // "listening on 127.0.0.1:PORT", within a bound (a sanitized build starts slowly).
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop stops at the first newline or at the deadline; the 100 ms poll timeout lets it
  // recheck the deadline while the child prints nothing.
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof(buf));
    // End of file or a read error ends the wait early.
    if (n <= 0)
      break;
    text.append(buf, static_cast<size_t>(n));
  }
  // The simulator writes nothing more to standard output; a closed pipe is fine.
  ::close(out[0]);
  // atoi stops at the first non-digit, so the newline after the port is ignored. Without this line
  // m_port stays 0 and started() is false, but the child keeps running until kill().
  const size_t colon = text.find("listening on 127.0.0.1:");
  if (colon != std::string::npos)
    m_port = std::atoi(text.c_str() + colon + std::strlen("listening on 127.0.0.1:"));
}

SimProcess::~SimProcess() {
  kill();
}

void SimProcess::kill() {
  // m_pid is -1 after a failed spawn or an earlier kill, so a second call does nothing.
  if (m_pid <= 0)
    return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  // waitpid is retried after EINTR so that the child is always reaped.
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

}  // namespace soak
