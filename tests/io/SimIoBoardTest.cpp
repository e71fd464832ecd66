// The simulated IO board on its own: its own name table, the addresses it
// refuses, inputs driven by name, tool line directions, and the change
// reports that become IO-changed events.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "RobotEventTypes.h"
#include "SimIoBoard.h"

using kavisim::IoChange;
using kavisim::IoKind;
using kavisim::SimIoBoard;

namespace {

// One board serves every case, so state carries over: the last write below repeats the value the
// first case already set on DO 27. An accepted write must return kIoOk, add exactly one change
// record and leave the value readable; a refused or malformed write must add none.
TEST(SimIoBoard, WritesOnlyWhereAnOutputIsNamed) {
  SimIoBoard board;
  struct Case {
    IoKind kind;
    int addr;
    double value;
    int code;
  };
  // DO 32 and 47 are accepted, so the refusal of 33 with value 2 comes from the value, not the
  // address: a digital output takes 1 but reports a format error for 2.
  const Case cases[] = {
      {IoKind::DO, 27, 1, kavisim::kIoOk},       // LO03
      {IoKind::DO, 28, 1, kavisim::kIoRefused},  // between LO03 and U_DO_00: nothing there
      {IoKind::DO, 31, 1, kavisim::kIoRefused},
      {IoKind::DO, 32, 1, kavisim::kIoOk},  // U_DO_00
      {IoKind::DO, 47, 1, kavisim::kIoOk},  // U_DO_17
      {IoKind::DO, 48, 1, kavisim::kIoRefused},
      {IoKind::DO, 33, 2, kavisim::kIoFormatError},
      {IoKind::AO, 3, 1.5, kavisim::kIoOk},  // CO1
      {IoKind::AO, 4, 1.5, kavisim::kIoRefused},
      {IoKind::DI, 36, 1, kavisim::kIoRefused},  // an input is not written by command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.addr));
    std::vector<IoChange> changes;
    EXPECT_EQ(c.code, board.write(c.kind, c.addr, c.value, changes));
    // Compares as unsigned because changes.size() is unsigned: 1u for kIoOk, 0u for kIoRefused or
    // kIoFormatError.
    EXPECT_EQ(c.code == kavisim::kIoOk ? 1u : 0u, changes.size());
    if (c.code == kavisim::kIoOk) {
      EXPECT_EQ(c.value, board.value(c.kind, c.addr));
    }
  }
  // DO 27 already holds 1 from the first case, so the write still succeeds but adds no change
  // record.
  std::vector<IoChange> changes;
  EXPECT_EQ(kavisim::kIoOk, board.write(IoKind::DO, 27, 1, changes));
  EXPECT_TRUE(changes.empty()) << "writing the same value is no change";
}

// Default lengths are 52 digital inputs, 48 digital outputs and 4 of each analog kind; shortening
// the input list to 32 also makes the board refuse addresses past the new end.
TEST(SimIoBoard, ListLengthsAndShortenedLists) {
  SimIoBoard board;
  EXPECT_EQ(52u, board.list(IoKind::DI).size());
  EXPECT_EQ(48u, board.list(IoKind::DO).size());
  EXPECT_EQ(4u, board.list(IoKind::AI).size());
  EXPECT_EQ(4u, board.list(IoKind::AO).size());
  board.setListLength(IoKind::DI, 32);
  const auto di = board.list(IoKind::DI);
  ASSERT_EQ(32u, di.size());
  // The last entry keeps address 31, so the list is cut from its end and the remaining entries are
  // not renumbered.
  EXPECT_EQ(31, di.back().addr);
  double value = 0;
  EXPECT_EQ(kavisim::kIoOk, board.read(IoKind::DI, 31, value));       // F2
  EXPECT_EQ(kavisim::kIoRefused, board.read(IoKind::DI, 36, value));  // U_DI_00 not on this board
}

// Four calls give only two reports: the repeated U_DI_03 changes nothing, and T_AI_01 updates
// toolAnalog() without reaching this listener.
TEST(SimIoBoard, InputsDrivenByNameReportTheirChange) {
  SimIoBoard board;
  std::vector<IoChange> seen;
  board.setChangeListener([&](const IoChange& c) { seen.push_back(c); });
  std::string error;
  ASSERT_TRUE(board.setInput("U_DI_03", 1, &error)) << error;
  ASSERT_TRUE(board.setInput("U_DI_03", 1, &error)) << error;  // unchanged: no report
  ASSERT_TRUE(board.setInput("VI1", 2.25, &error)) << error;
  ASSERT_TRUE(board.setInput("T_AI_01", 4.5, &error)) << error;
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(kavi_robot_namespace::RobotEvent_InterfacBoardDIChanged, seen[0].eventType);
  // U_DI_03 maps to DI address 39, three past U_DI_00 at 36.
  EXPECT_EQ(39, seen[0].addr);
  EXPECT_EQ(kavi_robot_namespace::RobotEvent_InterfacBoardAIChanged, seen[1].eventType);
  EXPECT_EQ(1, seen[1].addr);
  EXPECT_EQ(2.25, seen[1].value);
  EXPECT_EQ(1.0, board.value(IoKind::DI, 39));
  EXPECT_EQ(4.5, board.toolAnalog().at(1).value);

  // Each entry must fail and fill the error text: outputs such as U_DO_00 or CO0 cannot be driven
  // as inputs, and the other entries are refused for their name or their value (2 on a digital
  // input, NaN on an analog one).
  const std::pair<const char*, double> refused[] = {{"U_DO_00", 1}, {"CO0", 1},
                                                    {"U_DI_18", 1}, {"U_DI_00", 2},
                                                    {"T_POWER", 1}, {"VI0", std::nan("")}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.first);
    error.clear();
    EXPECT_FALSE(board.setInput(r.first, r.second, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(SimIoBoard, ToolLinesFollowTheirDirection) {
  SimIoBoard board;
  // All lines start as inputs: none can be driven by command.
  EXPECT_EQ(kavisim::kIoRefused, board.setToolOutput(0, 1));
  ASSERT_EQ(kavisim::kIoOk, board.setToolPowerAndDirections(2, {0, 1, 0, 1}));
  EXPECT_EQ(24, board.toolVoltage());
  EXPECT_EQ(kavisim::kIoOk, board.setToolOutput(1, 1));
  EXPECT_EQ(kavisim::kIoRefused, board.setToolOutput(2, 1));
  std::string error;
  EXPECT_TRUE(board.setInput("T_DI/O_02", 1, &error))
      << error;                                          // an input line is driven from outside
  EXPECT_FALSE(board.setInput("T_DI/O_01", 0, &error));  // an output is not
  // With four lines, index 4 is refused. Power type 3 and direction 2 are format errors, and the
  // power type stays 2.
  EXPECT_EQ(kavisim::kIoRefused, board.setToolDirection(4, 1));
  EXPECT_EQ(kavisim::kIoFormatError, board.setToolPowerAndDirections(3, {0, 0, 0, 0}));
  EXPECT_EQ(kavisim::kIoFormatError, board.setToolPowerAndDirections(1, {0, 2, 0, 0}));
  EXPECT_EQ(2, board.toolPowerType());  // a refused setting changes nothing

  const auto lines = board.toolLines();
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(1, lines[1].type);
  EXPECT_EQ(1.0, lines[1].value);
  EXPECT_EQ(1.0, lines[2].value);
  // Raising the count to 8 adds lines up to address 7.
  board.setToolLineCount(8);
  EXPECT_EQ(7, board.toolLines().back().addr);
}

}  // namespace
