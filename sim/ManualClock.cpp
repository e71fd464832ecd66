// Simulated time stepped by the caller.
#include "ManualClock.h"

#include <cmath>

namespace kavisim {

double ManualClock::now() const {
  return static_cast<double>(m_steps.load()) * kStep;
}

void ManualClock::run(Tick tick) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tick = std::move(tick);
}

void ManualClock::halt() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tick = nullptr;
}

void ManualClock::stepOnce() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The step count rises before the tick, so now() inside a tick already reads the new time.
  // Holding the lock makes run() and halt() wait for a step under way.
  ++m_steps;
  if (m_tick)
    m_tick(kStep);
}

void ManualClock::advance(double seconds) {
  // With 1-ms steps, 0.0104 s rounds to 10 steps.
  const auto n = static_cast<int64_t>(std::llround(seconds / kStep));
  for (int64_t i = 0; i < n; ++i)
    stepOnce();
}

double ManualClock::advanceUntil(const std::function<bool()>& done, double limit) {
  const auto n = static_cast<int64_t>(std::llround(limit / kStep));
  // done is checked n + 1 times around n steps, so a condition that already holds returns 0
  // without stepping.
  for (int64_t i = 0; i <= n; ++i) {
    if (done())
      return static_cast<double>(i) * kStep;
    if (i < n)
      stepOnce();
  }
  return -1;
}

}  // namespace kavisim
