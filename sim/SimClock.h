// The time the simulated arm runs on. A clock drives the arm's fixed step:
// the wall clock from a thread of its own in real time, a manual clock only
// when a test advances it, so that motion and timing tests neither sleep nor
// depend on machine load.
#ifndef KAVISIM_SIM_CLOCK_H
#define KAVISIM_SIM_CLOCK_H

#include <functional>

namespace kavisim {

class SimClock {
 public:
  // Called once per step with the step's length [s].
  using Tick = std::function<void(double dt)>;
  static constexpr double kStep = 0.001;  // simulation step [s]

  virtual ~SimClock() = default;
  // Seconds since the clock was made.
  virtual double now() const = 0;
  // Starts driving `tick`; at most one tick runs at a time.
  virtual void run(Tick tick) = 0;
  // Stops driving; returns once no tick runs any more.
  virtual void halt() = 0;
};

}  // namespace kavisim

#endif
