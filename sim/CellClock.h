// One clock for the arms of a cell: each arm is driven through a channel of
// its own (a SimClock that reads the shared time), and every step of the
// shared clock runs the steps of all arms one after another, so that the arms
// of a cell never drift apart and a test's manual clock moves them all.
#ifndef KAVISIM_CELL_CLOCK_H
#define KAVISIM_CELL_CLOCK_H

#include <memory>
#include <mutex>
#include <vector>

#include "SimClock.h"

namespace kavisim {

class CellClock {
 public:
  explicit CellClock(std::shared_ptr<SimClock> shared);
  // Halts the shared clock; the channels must be halted by then.
  ~CellClock();
  CellClock(const CellClock&) = delete;
  CellClock& operator=(const CellClock&) = delete;

  // A new channel for one arm. It must not outlive this object.
  std::shared_ptr<SimClock> channel();
  SimClock& shared() { return *m_shared; }

 private:
  class Channel;
  void add(const Channel* channel, SimClock::Tick tick);
  void remove(const Channel* channel);
  void step(double dt);

  std::shared_ptr<SimClock> m_shared;
  std::mutex m_mutex;  // held while a step runs
  struct Entry {
    const Channel* channel;
    SimClock::Tick tick;
  };
  std::vector<Entry> m_ticks;
  bool m_running = false;
};

}  // namespace kavisim

#endif
