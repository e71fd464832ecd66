// The simulated interface board and tool flange IO.
#include "SimIoBoard.h"

#include <cmath>

#include "RobotEventTypes.h"

namespace kavisim {

namespace krn = kavi_robot_namespace;

namespace {

// IoKind values serve directly as indexes into m_values, which the constructor fills for four
// kinds.
size_t index(IoKind kind) {
  return static_cast<size_t>(kind);
}

// The board's IO names. Two-digit names count in two groups of equal size
// that follow each other: "SI17" is address 15, "CI10" address 20.
std::vector<SimIoBoard::Named> buildNames() {
  std::vector<SimIoBoard::Named> out;
  struct Block {
    const char* prefix;
    IoKind kind;
    int first;     // address of "<prefix>00"
    int perGroup;  // names in each of the two groups
  };
  // Besides the examples above: "U_DO_13" is 32 + 8·1 + 3 = 43, and "CO13" is 16 + 4·1 + 3 = 23.
  const Block blocks[] = {
      {"SI", IoKind::DI, 0, 8},  {"CI", IoKind::DI, 16, 4},    {"SO", IoKind::DO, 0, 8},
      {"CO", IoKind::DO, 16, 4}, {"U_DI_", IoKind::DI, 36, 8}, {"U_DO_", IoKind::DO, 32, 8},
  };
  for (const Block& b : blocks) {
    for (int group = 0; group < 2; ++group) {
      for (int unit = 0; unit < b.perGroup; ++unit) {
        out.push_back({std::string(b.prefix) + std::to_string(group) + std::to_string(unit), b.kind,
                       b.first + b.perGroup * group + unit});
      }
    }
  }
  // With these, named DI addresses run 0..15 (SI), 16..23 (CI), 24..29 (LI), 30..35 (F1..F6) and
  // 36..51 (U_DI_). Named DO addresses are 0..27 and 32..47, which leaves 28..31 without a name.
  for (int i = 0; i < 6; ++i)
    out.push_back({"LI0" + std::to_string(i), IoKind::DI, 24 + i});
  for (int i = 0; i < 4; ++i)
    out.push_back({"LO0" + std::to_string(i), IoKind::DO, 24 + i});
  for (int i = 0; i < 6; ++i)
    out.push_back({"F" + std::to_string(i + 1), IoKind::DI, 30 + i});
  // Analog inputs VI0..VI3 sit at 0..3. Analog outputs VO0 and VO1 sit at 0 and 1, and CO0 and CO1
  // at 2 and 3. The analog CO names are one digit shorter than the digital CO00..CO13.
  for (int i = 0; i < 4; ++i)
    out.push_back({"VI" + std::to_string(i), IoKind::AI, i});
  out.push_back({"VO0", IoKind::AO, 0});
  out.push_back({"VO1", IoKind::AO, 1});
  out.push_back({"CO0", IoKind::AO, 2});
  out.push_back({"CO1", IoKind::AO, 3});
  return out;
}

bool toolLineName(const std::string& name, int& line) {
  if (name.size() != 9 || name.compare(0, 8, "T_DI/O_0") != 0)
    return false;
  line = name[8] - '0';
  return line >= 0 && line < SimIoBoard::kToolLines;
}

}  // namespace

const std::vector<SimIoBoard::Named>& SimIoBoard::names() {
  // The function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe.
  static const std::vector<Named> table = buildNames();
  return table;
}

// Scans the whole name table on each call. presentLocked runs this scan while holding the board
// lock.
bool SimIoBoard::isNamed(IoKind kind, int addr) {
  for (const Named& n : names()) {
    if (n.kind == kind && n.addr == addr)
      return true;
  }
  return false;
}

// Each of the four lists starts with kDefaultLength entries for its kind, all zero.
SimIoBoard::SimIoBoard() {
  for (size_t k = 0; k < 4; ++k)
    m_values[k].assign(kDefaultLength[k], 0.0);
}

int SimIoBoard::eventOf(IoKind kind) {
  switch (kind) {
    case IoKind::DI:
      return krn::RobotEvent_InterfacBoardDIChanged;
    case IoKind::DO:
      return krn::RobotEvent_InterfacBoardDOChanged;
    case IoKind::AI:
      return krn::RobotEvent_InterfacBoardAIChanged;
    default:
      return krn::RobotEvent_InterfacBoardAOChanged;
  }
}

// An address counts as present only when it lies inside the list's current length and also has a
// name. The caller must hold m_mutex.
bool SimIoBoard::presentLocked(IoKind kind, int addr) const {
  return addr >= 0 && static_cast<size_t>(addr) < m_values[index(kind)].size() &&
         isNamed(kind, addr);
}

std::vector<IoEntry> SimIoBoard::list(IoKind kind) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<IoEntry> out;
  const auto& values = m_values[index(kind)];
  for (size_t i = 0; i < values.size(); ++i) {
    out.push_back({static_cast<int>(i), values[i], static_cast<int>(kind)});
  }
  return out;
}

// An unnamed or out-of-range address gives kIoRefused and leaves value untouched.
int SimIoBoard::read(IoKind kind, int addr, double& value) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!presentLocked(kind, addr))
    return kIoRefused;
  value = m_values[index(kind)][static_cast<size_t>(addr)];
  return kIoOk;
}

// The checks run in order: kind, then finiteness, then the 0/1 rule for DO, then presence under
// the lock. Inputs are never written here, only through setInput. A change is appended to the
// caller's vector only when the stored value differs, and the vector is never cleared, so a caller
// can batch several writes into one list.
int SimIoBoard::write(IoKind kind, int addr, double value, std::vector<IoChange>& changes) {
  if (kind != IoKind::DO && kind != IoKind::AO)
    return kIoRefused;
  if (!std::isfinite(value))
    return kIoFormatError;
  if (kind == IoKind::DO && value != 0 && value != 1)
    return kIoFormatError;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!presentLocked(kind, addr))
    return kIoRefused;
  // An analog output holds what a float holds.
  const double held = kind == IoKind::AO ? static_cast<double>(static_cast<float>(value)) : value;
  double& slot = m_values[index(kind)][static_cast<size_t>(addr)];
  if (slot != held)
    changes.push_back({eventOf(kind), addr, held});
  slot = held;
  return kIoOk;
}

int SimIoBoard::toolPowerType() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_toolPower;
}

int SimIoBoard::toolVoltage() const {
  static const int kVolts[3] = {0, 12, 24};
  std::lock_guard<std::mutex> lock(m_mutex);
  // The setters store only 0..2, which is the valid index range of kVolts: type 1 gives 12 V and
  // type 2 gives 24 V.
  return kVolts[m_toolPower];
}

std::vector<IoEntry> SimIoBoard::toolLines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<IoEntry> out;
  // The number of lines listed follows m_toolLineCount, which can exceed kToolLines up to
  // kMaxToolLines.
  for (int i = 0; i < m_toolLineCount; ++i) {
    out.push_back({i, static_cast<double>(m_toolValue[static_cast<size_t>(i)]),
                   m_toolDirection[static_cast<size_t>(i)]});
  }
  return out;
}

std::vector<IoEntry> SimIoBoard::toolAnalog() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<IoEntry> out;
  for (int i = 0; i < m_toolAnalogCount; ++i)
    out.push_back({i, m_toolAI[static_cast<size_t>(i)], 0});
  return out;
}

double SimIoBoard::toolTemperature() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_toolTemperature;
}

int SimIoBoard::setToolPower(int type) {
  if (type < 0 || type > 2)
    return kIoFormatError;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_toolPower = type;
  return kIoOk;
}

// All checks run before the lock is taken, so a rejected call changes nothing. directions must
// hold exactly kToolLines values.
int SimIoBoard::setToolPowerAndDirections(int type, const std::vector<int>& directions) {
  if (type < 0 || type > 2 || directions.size() != kToolLines)
    return kIoFormatError;
  for (int d : directions) {
    if (d != 0 && d != 1)
      return kIoFormatError;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_toolPower = type;
  for (size_t i = 0; i < kToolLines; ++i) {
    m_toolDirection[i] = directions[i];
    if (directions[i] == 0)
      m_toolValue[i] = 0;  // an input no longer holds a driven level
  }
  return kIoOk;
}

// An out-of-range line gives kIoRefused and a bad direction gives kIoFormatError. Switching a line
// to output (1) keeps its current level.
int SimIoBoard::setToolDirection(int addr, int direction) {
  if (addr < 0 || addr >= kToolLines)
    return kIoRefused;
  if (direction != 0 && direction != 1)
    return kIoFormatError;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_toolDirection[static_cast<size_t>(addr)] = direction;
  if (direction == 0)
    m_toolValue[static_cast<size_t>(addr)] = 0;
  return kIoOk;
}

int SimIoBoard::setToolOutput(int addr, int value) {
  if (addr < 0 || addr >= kToolLines)
    return kIoRefused;
  if (value != 0 && value != 1)
    return kIoFormatError;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only a line configured as output (direction 1) accepts a level. setInput enforces the mirror
  // rule for input lines.
  if (m_toolDirection[static_cast<size_t>(addr)] != 1)
    return kIoRefused;
  m_toolValue[static_cast<size_t>(addr)] = value;
  return kIoOk;
}

// Names are resolved in order: tool lines first, then the two tool analog inputs, then the board's
// name table.
bool SimIoBoard::setInput(const std::string& name, double value, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    return false;
  };
  if (!std::isfinite(value))
    return fail("value of " + name + " is not a number");
  int line = 0;
  if (toolLineName(name, line)) {
    if (value != 0 && value != 1)
      return fail(name + " takes 0 or 1");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_toolDirection[static_cast<size_t>(line)] != 0)
      return fail(name + " is configured as output");
    m_toolValue[static_cast<size_t>(line)] = static_cast<int>(value);
    return true;
  }
  if (name == "T_AI_00" || name == "T_AI_01") {
    // name[6] is the final digit, giving index 0 or 1. This path neither informs the listener nor
    // looks at m_toolAnalogCount.
    setToolAnalog(name[6] - '0', value);
    return true;
  }
  for (const Named& n : names()) {
    if (n.name != name)
      continue;
    if (n.kind != IoKind::DI && n.kind != IoKind::AI)
      return fail(name + " is an output");
    if (n.kind == IoKind::DI && value != 0 && value != 1)
      return fail(name + " takes 0 or 1");
    // A named address can lie beyond the list after setListLength has shortened it. The
    // kind/address overload then returns false.
    if (!setInput(n.kind, n.addr, value))
      return fail(name + " is not on this board (list too short)");
    return true;
  }
  return fail("no input named " + name);
}

// Unlike write, this overload checks only the list length, not the name table. The listener is
// copied under the lock and called after the lock is released, so a listener can call back into
// the board without blocking on the non-recursive std::mutex.
bool SimIoBoard::setInput(IoKind kind, int addr, double value) {
  std::function<void(const IoChange&)> listener;
  IoChange change{eventOf(kind), addr, value};
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& values = m_values[index(kind)];
    if (addr < 0 || static_cast<size_t>(addr) >= values.size())
      return false;  // no IO there
    // AI values are rounded through float before the comparison, in the same way write does for
    // AO, so the change test and the stored value agree.
    if (kind == IoKind::AI)
      change.value = value = static_cast<double>(static_cast<float>(value));
    changed = values[static_cast<size_t>(addr)] != value;
    values[static_cast<size_t>(addr)] = value;
    listener = m_listener;
  }
  if (changed && listener)
    listener(change);
  return true;
}

void SimIoBoard::setListLength(IoKind kind, size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Growing the list pads it with zeros. Shrinking it drops the values past the new length, and
  // those addresses then count as absent for read and write.
  m_values[index(kind)].resize(length, 0.0);
}

void SimIoBoard::setToolLineCount(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count is clamped to kToolLines..kMaxToolLines, so for example a count of 2 becomes
  // kToolLines.
  m_toolLineCount = count < kToolLines ? kToolLines : count > kMaxToolLines ? kMaxToolLines : count;
}

void SimIoBoard::setToolAnalogCount(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count is clamped to 0..2, so for example 5 becomes 2.
  m_toolAnalogCount = count < 0 ? 0 : count > 2 ? 2 : count;
}

void SimIoBoard::setToolAnalog(int index, double value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index >= 0 && index < 2)
    m_toolAI[static_cast<size_t>(index)] = value;
}

void SimIoBoard::setChangeListener(std::function<void(const IoChange&)> listener) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listener = std::move(listener);
}

double SimIoBoard::value(IoKind kind, int addr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto& values = m_values[index(kind)];
  // Returns -1 for an address beyond the list, and performs no name check.
  if (addr < 0 || static_cast<size_t>(addr) >= values.size())
    return -1;
  return values[static_cast<size_t>(addr)];
}

int SimIoBoard::toolDirection(int line) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The bound is kMaxToolLines rather than the listed count, so lines beyond toolLines() still
  // answer here.
  return line >= 0 && line < kMaxToolLines ? m_toolDirection[static_cast<size_t>(line)] : -1;
}

int SimIoBoard::toolOutput(int line) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return line >= 0 && line < kMaxToolLines ? m_toolValue[static_cast<size_t>(line)] : -1;
}

void SimIoBoard::record(int command, std::vector<IoEntry> entries) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The log grows with every request until clearRequests is called.
  m_requests.push_back({command, std::move(entries)});
}

std::vector<IoRequest> SimIoBoard::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy of the log taken under the lock, so the caller can read it while requests keep
  // arriving.
  return m_requests;
}

void SimIoBoard::clearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
}

}  // namespace kavisim
