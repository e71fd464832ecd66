// The one bounded wait of the tests: polls a condition until it holds or a
// deadline passes, never a fixed settle-sleep.
#ifndef RSKAVI_TEST_WAIT_UNTIL_H
#define RSKAVI_TEST_WAIT_UNTIL_H

#include <chrono>
#include <functional>
#include <thread>

namespace rskavi_test {

// True as soon as pred holds; false when it still does not hold at the
// deadline (pred is asked once more then).
inline bool waitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace rskavi_test

#endif
