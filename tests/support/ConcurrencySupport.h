// Shared pieces of the tests that run many contexts at once: the process's
// descriptor and thread counts (to show nothing leaks), and the check of one
// thread's calls that keeps the first failure for the report.
#ifndef RSKAVI_TESTS_CONCURRENCY_SUPPORT_H
#define RSKAVI_TESTS_CONCURRENCY_SUPPORT_H

#include <atomic>
#include <cstddef>
#include <string>

namespace rskavi_test {

// Entries of /proc/self/fd and /proc/self/task.
size_t openDescriptors();
size_t threadCount();

// Checks the results of one thread's flat-interface calls: a result other
// than RS_SUCC is counted in `failures`, and the first one of the thread is
// kept in `firstFailure` as "call = code".
class CallCheck {
 public:
  CallCheck(std::string& firstFailure, std::atomic<int>& failures)
      : m_firstFailure(firstFailure), m_failures(failures) {}
  // True when `result` is RS_SUCC.
  bool operator()(const char* what, int result);

 private:
  std::string& m_firstFailure;
  std::atomic<int>& m_failures;
};

}  // namespace rskavi_test

#endif
