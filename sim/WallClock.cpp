// Real-time stepping thread.
#include "WallClock.h"

namespace kavisim {

namespace {
constexpr int64_t kMaxBacklog = 200;  // steps made up for at most [1 ms each]
}  // namespace

WallClock::~WallClock() {
  halt();
}

double WallClock::now() const {
  return static_cast<double>(m_steps.load()) * kStep;
}

void WallClock::run(Tick tick) {
  if (m_run.exchange(true))
    return;
  m_thread = std::thread([this, t = std::move(tick)] { loop(t); });
}

void WallClock::halt() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_run.exchange(false))
      return;
  }
  m_wake.notify_all();
  if (m_thread.joinable())
    m_thread.join();
}

void WallClock::loop(Tick tick) {
  const auto step =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStep));
  // Real time of simulated time 0 at this start; moved forward when a
  // backlog is dropped.
  Clock::time_point origin = Clock::now() - m_steps.load() * step;
  while (m_run) {
    const int64_t done = m_steps.load();
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait_until(lock, origin + (done + 1) * step, [this] { return !m_run.load(); });
    }
    if (!m_run)
      break;
    int64_t behind = (Clock::now() - origin) / step - done;
    if (behind > kMaxBacklog) {
      origin += (behind - 1) * step;
      behind = 1;
    }
    for (int64_t i = 0; i < behind && m_run; ++i) {
      ++m_steps;
      tick(kStep);
    }
  }
}

}  // namespace kavisim
