// A cell of simulated arms in one process: N independent controllers (each a
// SimServer with its own port, arm, stores, IO board, faults and clients),
// stepped by one clock.
#ifndef KAVISIM_SIM_CELL_H
#define KAVISIM_SIM_CELL_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CellClock.h"
#include "SimServer.h"

namespace kavisim {

// The configurations of `arms` arms made from one: arm k listens on
// base.port + k (every arm on a free port when base.port is 0) and reports
// models[k] at login, or models[0] for every arm when one model is given;
// arm k pushes at k/arms of the push period, so that the arms' pushes do not
// all leave in the same step.
// Empty with `error` set when the ports or the models do not fit.
std::vector<SimConfig> cellConfigs(const SimConfig& base,
                                   size_t arms,
                                   const std::vector<int>& models,
                                   std::string* error = nullptr);

class SimCell {
 public:
  // Without a clock the cell runs in real time (one WallClock for all arms).
  explicit SimCell(std::vector<SimConfig> arms, std::shared_ptr<SimClock> clock = nullptr);
  ~SimCell();
  SimCell(const SimCell&) = delete;
  SimCell& operator=(const SimCell&) = delete;

  // Starts every arm; on a failure the arms already started are stopped and
  // `error` names the arm.
  bool start(std::string* error = nullptr);
  void stop();

  size_t size() const { return m_servers.size(); }
  // Arm k's controller (k < size()).
  SimServer& server(size_t k) { return *m_servers.at(k); }
  std::vector<SimServer*> servers();
  SimClock& clock() { return m_clock.shared(); }

 private:
  CellClock m_clock;  // outlives the servers, which hold its channels
  std::vector<std::unique_ptr<SimServer>> m_servers;
};

}  // namespace kavisim

#endif
