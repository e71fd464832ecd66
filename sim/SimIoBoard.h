// The simulated controller's IO: the interface board (digital and analog
// inputs and outputs, each kind one address space with a fixed list length)
// and the tool flange (supply voltage, four lines whose direction is set by
// command, two analog inputs). It keeps its own table of IO names so that it
// can be driven by name and can refuse an address no IO sits at: a wrong
// address in a client shows up as a refusal, never as a silent write.
// It records every IO request it is handed, so tests can see what arrived.
// Thread-safe: one mutex over everything.
#ifndef KAVISIM_SIM_IO_BOARD_H
#define KAVISIM_SIM_IO_BOARD_H

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kavisim {

// The four address spaces of the interface board.
enum class IoKind : int { DI = 0, DO = 1, AI = 2, AO = 3 };

// One IO description as it travels on the wire (address, value, type byte).
struct IoEntry {
  int addr = 0;
  double value = 0;
  int type = 0;
};

// A change the board reports to every client as a robot event.
struct IoChange {
  int eventType = 0;  // RobotEvent_InterfacBoardDIChanged .. AOChanged
  int addr = 0;
  double value = 0;
};

// One IO request as it reached the board.
struct IoRequest {
  int command = 0;
  std::vector<IoEntry> entries;
};

// Response codes of the board's operations (the controller's codes).
enum IoResult : int { kIoOk = 0, kIoFormatError = 1, kIoRefused = 2 };

class SimIoBoard {
 public:
  // List lengths a real board reports: every catalogue address has its entry.
  static constexpr size_t kDefaultLength[4] = {52, 48, 4, 4};
  static constexpr int kToolLines = 4;  // lines whose direction can be set
  static constexpr int kMaxToolLines = 8;

  SimIoBoard();

  // ---- Requests (the handlers call these) ----
  // The whole list of a kind: entry i is address i.
  std::vector<IoEntry> list(IoKind kind) const;
  // One IO; kIoRefused when no IO of that kind sits at addr.
  int read(IoKind kind, int addr, double& value) const;
  // Outputs only (DO, AO); a change is appended to `changes`.
  int write(IoKind kind, int addr, double value, std::vector<IoChange>& changes);

  int toolPowerType() const;
  // Measured supply voltage [V] for the current power type.
  int toolVoltage() const;
  // Lines with direction as type byte (0 input, 1 output) and value.
  std::vector<IoEntry> toolLines() const;
  std::vector<IoEntry> toolAnalog() const;
  double toolTemperature() const;
  int setToolPower(int type);
  // Power type and the four line directions at once (all checked first).
  int setToolPowerAndDirections(int type, const std::vector<int>& directions);
  int setToolDirection(int addr, int direction);
  // A line configured as input refuses to be driven.
  int setToolOutput(int addr, int value);

  // ---- Driving the board (tests, kavi-sim --set-input) ----
  // Sets an input by name: a board DI or AI ("U_DI_00", "VI2"), a tool analog
  // input ("T_AI_01") or a tool line configured as input ("T_DI/O_02").
  // False with `error` set for an unknown name, an output, or a bad value.
  bool setInput(const std::string& name, double value, std::string* error = nullptr);
  // False when the kind's list has no entry at addr.
  bool setInput(IoKind kind, int addr, double value);
  // Shortens or lengthens the list a kind reports (addresses beyond it vanish).
  void setListLength(IoKind kind, size_t length);
  // Tool lines reported by the read-all (4..8; lines above 3 are fixed inputs).
  void setToolLineCount(int count);
  // Tool analog inputs reported (0..2).
  void setToolAnalogCount(int count);
  void setToolAnalog(int index, double value);
  // Called with every input change made through setInput (outside the lock).
  void setChangeListener(std::function<void(const IoChange&)> listener);

  // ---- Inspection ----
  double value(IoKind kind, int addr) const;
  int toolDirection(int line) const;
  int toolOutput(int line) const;
  void record(int command, std::vector<IoEntry> entries);
  std::vector<IoRequest> requests() const;
  void clearRequests();

  // The board's IO names with kind and address (own table, not the SDK's).
  struct Named {
    std::string name;
    IoKind kind;
    int addr;
  };
  static const std::vector<Named>& names();
  // True when an IO of `kind` is named at addr (writes and single reads need one).
  static bool isNamed(IoKind kind, int addr);

 private:
  static int eventOf(IoKind kind);
  bool presentLocked(IoKind kind, int addr) const;

  mutable std::mutex m_mutex;
  std::array<std::vector<double>, 4> m_values;
  int m_toolPower = 0;
  std::array<int, kMaxToolLines> m_toolDirection{};
  std::array<int, kMaxToolLines> m_toolValue{};
  int m_toolLineCount = kToolLines;
  std::array<double, 2> m_toolAI{};
  int m_toolAnalogCount = 2;
  double m_toolTemperature = 31.5;
  std::vector<IoRequest> m_requests;
  std::function<void(const IoChange&)> m_listener;
};

}  // namespace kavisim

#endif
