/*
 * Counts the entries of a /proc folder, skipping names that begin with a dot, and checks
 * flat-interface results. CallCheck counts every failure in the shared atomic but keeps only the
 * thread's first one as text.
 */
#include "ConcurrencySupport.h"

#include <dirent.h>

#include "rsapi.h"

namespace rskavi_test {

namespace {

size_t entriesIn(const char* folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.')
        ++count;
    }
    closedir(dir);
  }
  return count;
}

}  // namespace

size_t openDescriptors() {
  return entriesIn("/proc/self/fd");
}

size_t threadCount() {
  return entriesIn("/proc/self/task");
}

bool CallCheck::operator()(const char* what, int result) {
  if (result == RS_SUCC)
    return true;
  // Later failures are counted but leave the first message as it is.
  if (m_firstFailure.empty())
    m_firstFailure = std::string(what) + " = " + std::to_string(result);
  ++m_failures;
  return false;
}

}  // namespace rskavi_test
