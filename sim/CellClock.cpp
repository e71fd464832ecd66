// The shared clock of a cell and its per-arm channels.
#include "CellClock.h"

#include <algorithm>

namespace kavisim {

class CellClock::Channel : public SimClock {
 public:
  explicit Channel(CellClock& cell) : m_cell(cell) {}
  double now() const override { return m_cell.m_shared->now(); }
  void run(Tick tick) override { m_cell.add(this, std::move(tick)); }
  // Taking the cell's step lock waits for a step under way to end.
  void halt() override { m_cell.remove(this); }

 private:
  CellClock& m_cell;
};

CellClock::CellClock(std::shared_ptr<SimClock> shared) : m_shared(std::move(shared)) {}

CellClock::~CellClock() {
  m_shared->halt();
}

std::shared_ptr<SimClock> CellClock::channel() {
  return std::make_shared<Channel>(*this);
}

void CellClock::add(const Channel* channel, SimClock::Tick tick) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& e : m_ticks)
      if (e.channel == channel)
        return;  // already driven, as SimClock::run promises
    m_ticks.push_back({channel, std::move(tick)});
    first = !m_running;
    m_running = true;
  }
  // The shared clock runs from the first arm's start to the cell's end; an
  // arm that stops and starts again only leaves and rejoins the step.
  if (first)
    m_shared->run([this](double dt) { step(dt); });
}

void CellClock::remove(const Channel* channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ticks.erase(std::remove_if(m_ticks.begin(), m_ticks.end(),
                               [channel](const Entry& e) { return e.channel == channel; }),
                m_ticks.end());
}

void CellClock::step(double dt) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& e : m_ticks)
    e.tick(dt);
}

}  // namespace kavisim
