// Simulated time that moves only when advanced: advance() runs the 1-ms steps
// at once in the calling thread, with everything a step does (motion, events,
// scheduled actions, real-time pushes).
#ifndef KAVISIM_MANUAL_CLOCK_H
#define KAVISIM_MANUAL_CLOCK_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "SimClock.h"

namespace kavisim {

class ManualClock : public SimClock {
 public:
  double now() const override;
  void run(Tick tick) override;
  void halt() override;

  // Runs the steps of `seconds` (rounded to whole steps).
  void advance(double seconds);
  // Steps until `done` holds (checked before the first step and after each
  // one) or `limit` seconds have passed. Returns the seconds stepped, or a
  // negative value when the limit was reached first.
  double advanceUntil(const std::function<bool()>& done, double limit);

 private:
  void stepOnce();

  std::mutex m_mutex;  // held while a step runs
  Tick m_tick;
  std::atomic<int64_t> m_steps{0};
};

}  // namespace kavisim

#endif
