// Real time: a thread runs the 1-ms steps as real time passes. A step that
// comes late is made up for by running the missed steps at once, so that
// simulated durations match real ones on a busy machine; a backlog longer
// than a fifth of a second (the process was stopped, say) is dropped instead.
#ifndef KAVISIM_WALL_CLOCK_H
#define KAVISIM_WALL_CLOCK_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "SimClock.h"

namespace kavisim {

class WallClock : public SimClock {
 public:
  WallClock() = default;
  ~WallClock() override;
  WallClock(const WallClock&) = delete;
  WallClock& operator=(const WallClock&) = delete;

  // Simulated time: the steps run so far (a dropped backlog is not counted).
  double now() const override;
  void run(Tick tick) override;
  void halt() override;

 private:
  using Clock = std::chrono::steady_clock;
  void loop(Tick tick);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  std::atomic<bool> m_run{false};
  std::atomic<int64_t> m_steps{0};
};

}  // namespace kavisim

#endif
