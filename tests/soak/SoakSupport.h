// Shared pieces of the soak and churn tests: the run's scale (short for CI,
// full when RSKAVI_SOAK=full), the figures each test leaves in soak.json, and
// a kavi-sim child process that a test can kill.
#ifndef RSKAVI_TESTS_SOAK_SUPPORT_H
#define RSKAVI_TESTS_SOAK_SUPPORT_H

#include <sys/types.h>

#include <string>

namespace soak {

// True when RSKAVI_SOAK=full (the "soak" label); otherwise the short run.
bool fullRun();
// `full` in a full run, `brief` otherwise.
int scaled(int brief, int full);

// The figures of one test; written as its row of soak.json (in the folder
// named by RSKAVI_RELIABILITY_OUT, when set) when the object goes, with
// "passed" or "FAILED" from the test's state at that time.
class Figures {
 public:
  Figures(std::string test, std::string amount);
  ~Figures();
  Figures(const Figures&) = delete;
  Figures& operator=(const Figures&) = delete;
  // Adds "name value" to the figures column.
  void add(const std::string& name, const std::string& value);
  void add(const std::string& name, double value);

 private:
  std::string m_test;
  std::string m_amount;
  std::string m_figures;
};

// kavi-sim as a child process on a free loopback port.
class SimProcess {
 public:
  // Starts `program` with --host 127.0.0.1 --port 0 and `extraArgs` (one
  // argument per element) and waits for its "listening on" line.
  explicit SimProcess(const std::string& program, const std::string& extraArg = "");
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  bool started() const { return m_port > 0; }
  int port() const { return m_port; }
  // SIGKILL, then reaps the child.
  void kill();

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace soak

#endif
