// Bounded waits for a condition: tests wait for what they need, with a
// deadline, never for a fixed time.
#ifndef RSKAVI_TESTS_WAIT_UNTIL_H
#define RSKAVI_TESTS_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace rskavi_test {

// Polls `done` until it holds or `timeout` passes; returns its last value.
template <class Pred>
bool waitUntil(Pred done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000),
               std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return done();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace rskavi_test

#endif
