// Faults the simulated controller injects on request.
#include "FaultPlan.h"

namespace kavisim {

void FaultPlan::set(int commandType, const CommandFault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A new fault for a command type replaces any earlier one.
  m_faults[commandType] = fault;
}

void FaultPlan::clear(int commandType) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.erase(commandType);
}

void FaultPlan::clearAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
  // The start-up result returns to the value the member starts with, and the close and freeze
  // switches are disarmed.
  m_startupResult = 2;
  m_closeMidMove = false;
  m_frozen = false;
}

bool FaultPlan::take(int commandType, CommandFault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_faults.find(commandType);
  if (it == m_faults.end())
    return false;
  fault = it->second;
  // A positive remaining count is spent once per request, and the fault is removed when it reaches
  // zero, so remaining 2 affects two requests. A count of -1, or of 0, never counts down and stays
  // until cleared.
  if (it->second.remaining > 0 && --it->second.remaining == 0)
    m_faults.erase(it);
  return true;
}

void FaultPlan::setStartupResult(int code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_startupResult = code;
}

int FaultPlan::startupResult() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_startupResult;
}

void FaultPlan::armCloseMidMove(bool armed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closeMidMove = armed;
}

bool FaultPlan::takeCloseMidMove() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Reading and disarming under one lock lets only one caller see the armed close.
  bool armed = m_closeMidMove;
  m_closeMidMove = false;
  return armed;
}

bool FaultPlan::closeMidMoveArmed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_closeMidMove;
}

}  // namespace kavisim

namespace kavisim {

void FaultPlan::setFrozen(bool frozen) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frozen = frozen;
}

bool FaultPlan::frozen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frozen;
}

}  // namespace kavisim
