// The arms of a cell: their configurations and their start and stop.
#include "SimCell.h"

#include "WallClock.h"

namespace kavisim {

std::vector<SimConfig> cellConfigs(const SimConfig& base,
                                   size_t arms,
                                   const std::vector<int>& models,
                                   std::string* error) {
  // Every failure returns an empty vector and, when the caller passed a string, leaves the reason
  // in `error`.
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    return std::vector<SimConfig>();
  };
  if (arms == 0)
    return fail("a cell needs at least one arm");
  // No models keeps each arm's base model, and a single model is shared by all arms, so only a
  // list of two or more must match the arm count.
  if (models.size() > 1 && models.size() != arms)
    return fail("one model for every arm, or " + std::to_string(arms) + " models, not " +
                std::to_string(models.size()));
  // With port 0 every arm takes a free port, so only a fixed base port is range-checked; base
  // 65530 with 10 arms would end at 65539 and fails.
  if (base.port != 0 && base.port + static_cast<long>(arms) - 1 > 65535)
    return fail("ports " + std::to_string(base.port) + ".." +
                std::to_string(base.port + static_cast<long>(arms) - 1) + " pass 65535");
  std::vector<SimConfig> out(arms, base);
  // Each arm starts as a copy of base; with 4 arms the push phases come out 0, 0.25, 0.5 and 0.75
  // of the period.
  for (size_t k = 0; k < arms; ++k) {
    if (base.port != 0)
      out[k].port = base.port + static_cast<int>(k);
    // The arms' pushes spread over the period instead of leaving in one burst.
    out[k].pushPhase = static_cast<double>(k) / static_cast<double>(arms);
    if (!models.empty())
      out[k].model = models.size() == 1 ? models[0] : models[k];
    // The range is checked after the models are applied, so a base model outside 0..6 fails even
    // when no models are given.
    if (out[k].model < 0 || out[k].model > 6)
      return fail("arm model must be 0..6, not " + std::to_string(out[k].model));
  }
  return out;
}

SimCell::SimCell(std::vector<SimConfig> arms, std::shared_ptr<SimClock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<WallClock>()) {
  for (SimConfig& config : arms)
    m_servers.push_back(std::make_unique<SimServer>(std::move(config), m_clock.channel()));
}

SimCell::~SimCell() {
  stop();
}

bool SimCell::start(std::string* error) {
  for (size_t k = 0; k < m_servers.size(); ++k) {
    std::string why;
    if (!m_servers[k]->start(&why)) {
      if (error)
        *error = "arm " + std::to_string(k) + ": " + why;
      // stop() goes over every server, including the ones after arm k that were never started.
      stop();
      return false;
    }
  }
  return true;
}

void SimCell::stop() {
  for (auto& s : m_servers)
    s->stop();
}

std::vector<SimServer*> SimCell::servers() {
  std::vector<SimServer*> out;
  for (auto& s : m_servers)
    out.push_back(s.get());
  return out;
}

}  // namespace kavisim
