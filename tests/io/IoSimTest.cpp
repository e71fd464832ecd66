// Board IO and tool IO through the facade against the embedded simulator:
// every case checks the result and what reached the simulated IO board (or
// that no IO request reached the simulator at all).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CommunicationMateType.h"
#include "LogCapture.h"
#include "RobotControlServices.h"
#include "ServiceInterface.h"
#include "SimFixture.h"
#include "SimIoBoard.h"

using namespace kavi_robot_namespace;
using kavisim::IoEntry;
using kavisim::IoKind;
using kavisim::IoRequest;

namespace {

// Events the facade delivered, waited for with a deadline.
struct Events {
  // Guards seen, which the callback thread writes and waitFor reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RobotEventInfo> seen;

  // Static with a void* argument to fit the plain callback registration; arg must be the Events
  // object registered with it, and *info is copied so the pointer is not kept after the call.
  static void record(const RobotEventInfo* info, void* arg) {
    auto* self = static_cast<Events*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->seen.push_back(*info);
    self->changed.notify_all();
  }
  // The predicate scans every event seen so far, so an event that arrived before the wait began
  // still counts; returns false after 3 seconds without a match.
  bool waitFor(RobotEventType type, int code) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(3), [&] {
      for (const RobotEventInfo& e : seen) {
        if (e.eventType == type && e.eventCode == code)
          return true;
      }
      return false;
    });
  }
};

class IoSim : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    // Logs in to the simulator on loopback at the fixture's port; board requests made during login
    // are cleared, so each test starts with an empty request log.
    ASSERT_EQ(ErrnoSucc, robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"));
    board().clearRequests();
  }
  void TearDown() override {
    // Logs out before the simulator is torn down, so the session does not outlive its server.
    robot.robotServiceLogout();
    SimFixture::TearDown();
  }

  kavisim::SimIoBoard& board() { return sim().ioBoard(); }

  // IO requests of every kind the simulator has received so far (also those
  // a handler would not pass to the board).
  uint64_t ioFrames() {
    // Counts at the simulator's receive level, so this also sees requests that a handler refused
    // or never passed to the board.
    uint64_t n = 0;
    // This loop depends on the IO command codes running consecutively from
    // GetInterfaceBoardAllDIData to SetToolDigitalIOStatus; GetToolAllIoStatus lies outside that
    // range and is added separately.
    for (int type = CommunicationType_GetInterfaceBoardAllDIData;
         type <= CommunicationType_SetToolDigitalIOStatus; ++type) {
      n += sim().receivedCount(type);
    }
    return n + sim().receivedCount(CommunicationType_GetToolAllIoStatus);
  }

  // The one request the board received since the last call, as {command,
  // [addr, value, type]...}.
  IoRequest onlyRequest() {
    // Takes a copy and then clears, so the next call sees only newer requests; the EXPECT reports
    // a wrong count, and an empty list yields a default IoRequest so later comparisons fail
    // instead of reading out of range.
    const std::vector<IoRequest> got = board().requests();
    board().clearRequests();
    EXPECT_EQ(1u, got.size());
    return got.empty() ? IoRequest{} : got.back();
  }
  // Turns each entry into {addr, value, type} as doubles, to compare with Entries literals.
  static std::vector<std::vector<double>> entries(const IoRequest& r) {
    std::vector<std::vector<double>> out;
    for (const IoEntry& e : r.entries)
      out.push_back({static_cast<double>(e.addr), e.value, static_cast<double>(e.type)});
    return out;
  }
  // Drains the request log like onlyRequest, so each call reports only the commands sent since the
  // last drain.
  std::vector<int> commands() {
    std::vector<int> out;
    for (const IoRequest& r : board().requests())
      out.push_back(r.command);
    board().clearRequests();
    return out;
  }

  ServiceInterface robot;
  rskavi_test::LogCapture log;
};

using Entries = std::vector<std::vector<double>>;

// Writing a digital output uses a threshold: values above 0.5 become 1, while 0.5 itself and
// anything below become 0, e.g. 0.5000001 gives 1 and -3.0 gives 0. U_DO_10 is address 40.
TEST_F(IoSim, UserOutputByNameSwitchesOnAboveOneHalf) {
  struct Case {
    double written;
    int expected;
  };
  const Case cases[] = {{0.7, 1}, {0.5, 0}, {1.0, 1}, {0.0, 0}, {0.5000001, 1}, {-3.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserDO,
                                                            std::string("U_DO_10"), c.written));
    const IoRequest sent = onlyRequest();
    EXPECT_EQ(CommunicationType_SetInterfaceBoardOneDOStatus, sent.command);
    // The board receives the rounded 0 or 1, not the double that was written.
    EXPECT_EQ((Entries{{40, static_cast<double>(c.expected), 0}}), entries(sent));
    EXPECT_EQ(c.expected, board().value(IoKind::DO, 40));
    // -5 cannot be mistaken for the 0 or 1 a real read would return.
    double byName = -5, byAddr = -5;
    ASSERT_EQ(ErrnoSucc,
              robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_10"), byName));
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, 40, byAddr));
    // Both reads, by name and by address, use the single-DO read, so the name is turned into
    // address 40 before sending.
    EXPECT_EQ((std::vector<int>{CommunicationType_GetInterfaceBoardOneDOStatus,
                                CommunicationType_GetInterfaceBoardOneDOStatus}),
              commands());
    EXPECT_EQ(c.expected, byName);
    EXPECT_EQ(c.expected, byAddr);
  }
  // Address 41 is never written across all six cases.
  EXPECT_EQ(0, board().value(IoKind::DO, 41));  // the neighbour stays as it was
}

TEST_F(IoSim, OutputsByAddressAndAnalogOutputs) {
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetBoardIOStatus(RobotBoardControllerDO, 27, 1.0));  // LO03
  EXPECT_EQ((Entries{{27, 1, 0}}), entries(onlyRequest()));
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("CO0"), 2.5));
  const IoRequest co0 = onlyRequest();
  EXPECT_EQ(CommunicationType_SetInterfaceBoardOneAOStatus, co0.command);
  // The analog value passes through unrounded, unlike digital writes.
  EXPECT_EQ((Entries{{2, 2.5, 0}}), entries(co0));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, 1, -0.75));  // VO1
  EXPECT_EQ((Entries{{1, -0.75, 0}}), entries(onlyRequest()));
  EXPECT_EQ(2.5, board().value(IoKind::AO, 2));
  EXPECT_EQ(-0.75, board().value(IoKind::AO, 1));
  // VO0 at address 0 was never written, so it keeps its initial 0.
  EXPECT_EQ(0.0, board().value(IoKind::AO, 0));
  double value = 0;
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceGetBoardIOStatus(RobotBoardUserAO, std::string("CO0"), value));
  EXPECT_EQ(2.5, value);
  // A read request carries the address with value 0.
  EXPECT_EQ((Entries{{2, 0, 0}}), entries(onlyRequest()));
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceGetBoardIOStatus(RobotBoardControllerDO, std::string("LO03"), value));
  // Reading LO03 by name returns the 1 written to address 27 earlier, so the name and that address
  // reach the same output.
  EXPECT_EQ(1.0, value);
}

TEST_F(IoSim, InputsReadByNameAndByAddress) {
  // Inputs are set directly on the simulated board, without any library call.
  board().setInput(IoKind::DI, 36, 1);    // U_DI_00
  board().setInput(IoKind::DI, 30, 1);    // F1
  board().setInput(IoKind::AI, 2, 1.25);  // VI2
  struct Case {
    RobotIoType type;
    std::string name;
    int addr;
    int command;
    double expected;
  };
  // U_DI_01 was not set and reads 0; the CI10 and F1 addresses match the catalogue table.
  const Case cases[] = {
      {RobotBoardUserDI, "U_DI_00", 36, CommunicationType_GetInterfaceBoardOneDIStatus, 1.0},
      {RobotBoardUserDI, "U_DI_01", 37, CommunicationType_GetInterfaceBoardOneDIStatus, 0.0},
      {RobotBoardUserDI, "F1", 30, CommunicationType_GetInterfaceBoardOneDIStatus, 1.0},
      {RobotBoardControllerDI, "CI10", 20, CommunicationType_GetInterfaceBoardOneDIStatus, 0.0},
      {RobotBoardUserAI, "VI2", 2, CommunicationType_GetInterfaceBoardOneAIStatus, 1.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double byName = -5, byAddr = -5;
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(c.type, c.name, byName));
    const IoRequest sent = onlyRequest();
    EXPECT_EQ(c.command, sent.command);
    EXPECT_EQ((Entries{{static_cast<double>(c.addr), 0, 0}}), entries(sent));
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(c.type, c.addr, byAddr));
    // The by-address request is dropped unchecked, so the next case's onlyRequest sees exactly one
    // request.
    board().clearRequests();
    EXPECT_EQ(c.expected, byName);
    EXPECT_EQ(c.expected, byAddr);
  }
}

// Covers a filled type, an empty type and a refused mixed list; ioFrames of 0 shows none of them
// sent an IO command.
TEST_F(IoSim, ConfigurationIsAnsweredWithoutAskingTheController) {
  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOConfig({RobotBoardUserAO}, list));
  ASSERT_EQ(4u, list.size());
  EXPECT_STREQ("CO0", list[0].ioName);
  EXPECT_EQ(2, list[0].ioAddr);
  EXPECT_STREQ("VO1", list[3].ioName);
  EXPECT_EQ(1, list[3].ioAddr);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOConfig({RobotBoardControllerAI}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ErrCode_ParamError,
            robot.robotServiceGetBoardIOConfig({RobotBoardUserDI, RobotToolDI}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0u, ioFrames());
}

// An empty type list still reads the board (the four lists) and answers empty.
TEST_F(IoSim, EmptyTypeListReadsTheBoardAndAnswersEmpty) {
  // Unlike the config call, the status call sends the four read-all requests even with an empty
  // type list; the config call afterwards adds none, so the count stays at 4.
  std::vector<RobotIoDesc> list(3);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(std::vector<RobotIoType>{}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(4u, ioFrames());
  list.resize(3);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOConfig(std::vector<RobotIoType>{}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(4u, ioFrames());
}

TEST_F(IoSim, TypeListTakesEachValueFromItsKindsListByAddress) {
  board().setInput(IoKind::DI, 29, 1);  // LI05
  board().setInput(IoKind::DI, 51, 1);  // U_DI_17
  board().setInput(IoKind::AI, 3, 0.5);
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_00"), 1.0));
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("VO1"), 3.5));
  // Drops the two write requests, so commands() below sees only the reads.
  board().clearRequests();
  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(
                           {RobotBoardUserAO, RobotBoardControllerDI, RobotBoardUserDO,
                            RobotBoardUserDI, RobotBoardUserAI, RobotBoardControllerAI},
                           list));
  // One read-all per kind, in the order DI, DO, AI, AO, whatever was asked.
  EXPECT_EQ((std::vector<int>{CommunicationType_GetInterfaceBoardAllDIData,
                              CommunicationType_GetInterfaceBoardAllDOData,
                              CommunicationType_GetInterfaceBoardAllAIData,
                              CommunicationType_GetInterfaceBoardAllAOData}),
            commands());
  std::map<std::string, double> values;
  for (const RobotIoDesc& d : list)
    values[d.ioName] = d.ioValue;
  // 4 user AO + 30 controller DI + 16 user DO + 22 user DI + 4 user AI + 0 controller AI = 76.
  // Each value is taken from its kind's list at the entry's address, e.g. LI05 from DI index 29.
  EXPECT_EQ(4u + 30u + 16u + 22u + 4u, list.size());
  EXPECT_EQ(3.5, values["VO1"]);
  EXPECT_EQ(0.0, values["CO0"]);
  EXPECT_EQ(1.0, values["LI05"]);
  // LI04 at 28, next to the input that was set, must read 0.
  EXPECT_EQ(0.0, values["LI04"]);
  EXPECT_EQ(1.0, values["U_DO_00"]);
  EXPECT_EQ(1.0, values["U_DI_17"]);
  EXPECT_EQ(0.5, values["VI3"]);
  EXPECT_STREQ("CO0", list.front().ioName);  // user AO first, as asked
}

// The DI list now covers addresses 0..31 only. User DI spans 30..51, so F1 (30) and F2 (31) read 1
// and everything from F3 (32) onward reports -1.
TEST_F(IoSim, ShortInputListReportsMinusOneBeyondItsEnd) {
  board().setListLength(IoKind::DI, 32);  // a board that reports 32 inputs
  for (int addr = 0; addr < 32; ++addr)
    board().setInput(IoKind::DI, addr, 1);
  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus({RobotBoardUserDI}, list));
  ASSERT_EQ(22u, list.size());
  for (const RobotIoDesc& d : list) {
    SCOPED_TRACE(d.ioName);
    EXPECT_EQ(d.ioAddr < 32 ? 1.0 : -1.0, d.ioValue);  // F1, F2 inside; F3.. and U_DI_* beyond
  }
  // A single read of an input this board does not have is the controller's refusal.
  double value = 5;
  // U_DI_00 is address 36, beyond the 32 inputs, so the single read gets an error reply and value
  // keeps its 5.
  EXPECT_EQ(ErrCode_ResponseReturnError,
            robot.robotServiceGetBoardIOStatus(RobotBoardUserDI, std::string("U_DI_00"), value));
  EXPECT_EQ(5, value);
}

// Each case must be refused locally with ErrCode_ParamError and its own log line, and no IO frame
// may reach the simulator; value and list stay as set because refused calls write no output.
TEST_F(IoSim, BadInputIsRefusedLoggedAndSendsNothing) {
  double value = 7.0;
  std::vector<RobotIoDesc> list;
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* logLine;
  };
  // The expected log texts must match character for character, including the two spaces after "sdk
  // log:" in the by-address read messages. User DO spans 32..47, so 31 and 48 fall just outside
  // it; there are only four tool lines, 00..03.
  const Case cases[] = {
      {"SO00 as a user output",
       [&] {
         return robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, std::string("SO00"), value);
       },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"unknown user input name",
       [&] {
         return robot.robotServiceGetBoardIOStatus(RobotBoardUserDI, std::string("U_DI_18"), value);
       },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"tool type by board name",
       [&] {
         return robot.robotServiceGetBoardIOStatus(RobotToolDI, std::string("T_DI/O_00"), value);
       },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"type list with a tool type",
       [&] {
         return robot.robotServiceGetBoardIOStatus(
             std::vector<RobotIoType>{RobotBoardUserDI, RobotToolDO}, list);
       },
       "sdk log: Call getBoardIOStatus RobotIoType not Exist."},
      {"read user DO 31",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, 31, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"controller AI has no address",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardControllerAI, 0, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"type 12 by address",
       [&] { return robot.robotServiceGetBoardIOStatus(static_cast<RobotIoType>(12), 0, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"write an input",
       [&] {
         return robot.robotServiceSetBoardIOStatus(RobotBoardUserDI, std::string("U_DI_00"), 1.0);
       },
       "sdk log: Call setBoardIOStatus, type not exist."},
      {"write a name of another type",
       [&] {
         return robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("SO00"), 1.0);
       },
       "sdk log: Call setBoardIOStatus, type addr mismatch."},
      {"write controller AO 0",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardControllerAO, 0, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr AO,  type addr mismatch."},
      {"write user DO 48",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, 48, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr DO, type addr mismatch."},
      {"write an input by address",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDI, 36, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr, type invalid."},
      {"write a tool type by address",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotToolDO, 0, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr, type invalid."},
      {"analog output infinite",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, 0, HUGE_VAL); },
       "sdk log: Call setBoardIOStatusByaddr AO, value not finite."},
      {"analog output not a number",
       [&] {
         return robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("VO0"),
                                                   std::nan(""));
       },
       "sdk log: Call setBoardIOStatusByaddr AO, value not finite."},
      {"tool power by name", [&] { return robot.robotServiceGetToolIoStatus("T_POWER", value); },
       "sdk log: Call getToolIoStatus name error."},
      {"fifth tool line by name",
       [&] { return robot.robotServiceSetToolDOStatus(std::string("T_DI/O_04"), IO_STATUS_VALID); },
       "sdk log: setToolDOStatus name not exist."},
      {"tool line 4 direction",
       [&] {
         return robot.robotServiceSetToolDigitalIOType(static_cast<ToolDigitalIOAddr>(4), IO_OUT);
       },
       "sdk log: setToolDigitalIOType addr error."},
      {"tool line 260 output",
       [&] {
         return robot.robotServiceSetToolDOStatus(static_cast<ToolDigitalIOAddr>(260),
                                                  IO_STATUS_VALID);
       },
       "sdk log: setToolDOStatus addr error."},
      {"tool output value 2",
       [&] {
         return robot.robotServiceSetToolDOStatus(TOOL_DIGITAL_IO_1, static_cast<IO_STATUS>(2));
       },
       "sdk log: setToolDOStatus value error."},
      {"tool power 3",
       [&] { return robot.robotServiceSetToolPowerVoltageType(static_cast<ToolPowerType>(3)); },
       "sdk log: setToolPowerVoltageType type 3 error."},
      {"tool line direction 2",
       [&] {
         return robot.robotServiceSetToolPowerTypeAndDigitalIOType(
             OUT_12V, IO_IN, static_cast<ToolIOType>(2), IO_IN, IO_IN);
       },
       "sdk log: setToolPowerTypeAndDigitalIOType type error."},
  };
  // Clearing per case keeps an earlier case's message from satisfying a later case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_EQ(ErrCode_ParamError, c.call());
    EXPECT_TRUE(log.contains(c.logLine)) << "missing log line: " << c.logLine;
  }
  // Checked once after all cases: not one of the refusals sent an IO frame.
  EXPECT_EQ(0u, ioFrames());
  EXPECT_EQ(7.0, value);
  EXPECT_TRUE(list.empty());
}

// The library never sends these, but a client with a wrong address table
// would: the board has no output there and says so.
TEST_F(IoSim, SimulatorRefusesAnAddressWithNoOutput) {
  // A raw control service skips the facade's checks, so the refusal comes from the simulator
  // itself; 29 is neither a controller DO (0..27) nor a user DO (32..47), and AO 4 is beyond 0..3.
  RobotControlServices control;
  RobotType type;
  RobotDhPara dh;
  ASSERT_EQ(ErrnoSucc, control.loginService("127.0.0.1", port(), "kavi", "123456", type, dh));
  EXPECT_EQ(ErrCode_ResponseReturnError,
            control.setInterfaceBoardDOStatusService(29, IO_STATUS_VALID));
  EXPECT_EQ(ErrCode_ResponseReturnError, control.setInterfaceBoardAOStatusService(4, 1.0));
  EXPECT_EQ(0, board().value(IoKind::DO, 29));
  control.logoutService();
}

TEST_F(IoSim, ToolPowerAndLineDirections) {
  // OUT_24V goes out as value 2 at address 0, and the reported voltage is 24.
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerVoltageType(OUT_24V));
  EXPECT_EQ((Entries{{0, 2, 0}}), entries(onlyRequest()));
  EXPECT_EQ(2, board().toolPowerType());
  ToolPowerType type = OUT_0V;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolPowerVoltageType(type));
  EXPECT_EQ(OUT_24V, type);
  double volts = 0;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolPowerVoltageStatus(volts));
  EXPECT_EQ(24.0, volts);
  // Drops the requests made by the two get calls above.
  board().clearRequests();

  // One request with five entries: first the power code, 1 for OUT_12V, in both value and type;
  // then each line's address with its direction (0 in, 1 out) repeated in value and type.
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerTypeAndDigitalIOType(OUT_12V, IO_IN, IO_OUT,
                                                                          IO_IN, IO_OUT));
  const IoRequest sent = onlyRequest();
  EXPECT_EQ(CommunicationType_SetToolPowerTypeAndDigitalIOType, sent.command);
  EXPECT_EQ((Entries{{0, 1, 1}, {0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {3, 1, 1}}), entries(sent));
  EXPECT_EQ(1, board().toolPowerType());
  EXPECT_EQ(0, board().toolDirection(0));
  EXPECT_EQ(1, board().toolDirection(1));
  EXPECT_EQ(0, board().toolDirection(2));
  EXPECT_EQ(1, board().toolDirection(3));
  // TOOL_DIGITAL_IO_2 is sent as address 2 and changes only that line's direction.
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolDigitalIOType(TOOL_DIGITAL_IO_2, IO_OUT));
  EXPECT_EQ(2, onlyRequest().entries.at(0).addr);
  EXPECT_EQ(1, board().toolDirection(2));
}

TEST_F(IoSim, ToolOutputsOnlyOnLinesConfiguredAsOutputs) {
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerTypeAndDigitalIOType(OUT_24V, IO_IN, IO_OUT,
                                                                          IO_IN, IO_OUT));
  board().clearRequests();
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolDOStatus(TOOL_DIGITAL_IO_3, IO_STATUS_VALID));
  const IoRequest sent = onlyRequest();
  EXPECT_EQ(CommunicationType_SetToolDigitalIOStatus, sent.command);
  EXPECT_EQ((Entries{{3, 1, 0}}), entries(sent));
  EXPECT_EQ(1, board().toolOutput(3));
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetToolDOStatus(std::string("T_DI/O_01"), IO_STATUS_VALID));
  EXPECT_EQ((Entries{{1, 1, 0}}), entries(onlyRequest()));
  // Line 0 is an input: the controller refuses, nothing changes.
  EXPECT_EQ(ErrCode_ResponseReturnError,
            robot.robotServiceSetToolDOStatus(std::string("T_DI/O_00"), IO_STATUS_VALID));
  EXPECT_EQ((Entries{{0, 1, 0}}), entries(onlyRequest()));
  EXPECT_EQ(0, board().toolOutput(0));

  std::string error;
  ASSERT_TRUE(board().setInput("T_DI/O_02", 1, &error)) << error;
  std::vector<RobotIoDesc> lines;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolDigitalIOStatus(lines));
  ASSERT_EQ(4u, lines.size());
  const RobotIoType types[] = {RobotToolDI, RobotToolDO, RobotToolDI, RobotToolDO};
  const double values[] = {0, 1, 1, 1};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("T_DI/O_0" + std::to_string(i), lines[i].ioName);
    EXPECT_EQ(static_cast<int>(i), lines[i].ioAddr);
    EXPECT_EQ(types[i], lines[i].ioType);
    EXPECT_EQ(values[i], lines[i].ioValue);
  }
  double value = -1;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolIoStatus("T_DI/O_02", value));
  EXPECT_EQ(1.0, value);
}

TEST_F(IoSim, ToolLinesBeyondTheFourAreDropped) {
  // The board reports 8 lines, but one read-all yields only the first four.
  board().setToolLineCount(8);  // a flange that also reports lines 4..7
  std::vector<RobotIoDesc> lines;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolDigitalIOStatus(lines));
  EXPECT_EQ((std::vector<int>{CommunicationType_GetToolAllDigitalIOStatus}), commands());
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(3, lines.back().ioAddr);
  EXPECT_STREQ("T_DI/O_03", lines.back().ioName);
}

TEST_F(IoSim, ToolAnalogInputsByNameAndAll) {
  board().setToolAnalog(0, 0.5);
  board().setToolAnalog(1, 1.75);
  double value = 0;
  // A single analog read by name also uses the read-all command and takes index 1 from it.
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolIoStatus("T_AI_01", value));
  EXPECT_EQ(1.75, value);
  EXPECT_EQ((std::vector<int>{CommunicationType_GetToolAllAIStatus}), commands());
  std::vector<RobotIoDesc> inputs;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolAIStatus(inputs));
  ASSERT_EQ(2u, inputs.size());
  EXPECT_STREQ("T_AI_00", inputs[0].ioName);
  EXPECT_EQ(RobotToolAI, inputs[0].ioType);
  EXPECT_EQ(0.5, inputs[0].ioValue);
  EXPECT_EQ(1, inputs[1].ioAddr);

  // A flange that reports only one input: the second is not there.
  board().setToolAnalogCount(1);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolAIStatus(inputs));
  EXPECT_EQ(1u, inputs.size());
  value = -1;
  // With only one input reported, T_AI_01 is missing from the reply, so the call fails and value
  // keeps its -1.
  EXPECT_EQ(ErrCode_ResolveResponseFailed, robot.robotServiceGetToolIoStatus("T_AI_01", value));
  EXPECT_EQ(-1, value);
}

// Event codes are addresses: U_DO_07 is 39, U_DI_05 is 41 and VI1 is 1.
TEST_F(IoSim, ChangesReachTheEventCallback) {
  Events events;
  robot.robotServiceRegisterRobotEventInfoCallback(Events::record, &events);
  ASSERT_EQ(ErrnoSucc,
            robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_07"), 1.0));
  EXPECT_TRUE(events.waitFor(RobotEvent_InterfacBoardDOChanged, 39));
  std::string error;
  ASSERT_TRUE(board().setInput("U_DI_05", 1, &error)) << error;
  EXPECT_TRUE(events.waitFor(RobotEvent_InterfacBoardDIChanged, 41));
  ASSERT_TRUE(board().setInput("VI1", 3.25, &error)) << error;
  EXPECT_TRUE(events.waitFor(RobotEvent_InterfacBoardAIChanged, 1));
  // Unregistering before events goes out of scope keeps the callback from receiving a pointer to a
  // dead local.
  robot.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
}

// After logout, a failed list call still empties its output and scalar outputs keep their values;
// only the catalogue keeps working.
TEST_F(IoSim, ReadsFailCleanlyOnceTheConnectionIsGone) {
  robot.robotServiceLogout();
  std::vector<RobotIoDesc> list(1);
  double value = 9;
  EXPECT_EQ(ErrCode_SocketDisconnect, robot.robotServiceGetBoardIOStatus({RobotBoardUserDO}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ErrCode_SocketDisconnect,
            robot.robotServiceGetBoardIOStatus(RobotBoardUserDI, std::string("F1"), value));
  EXPECT_EQ(ErrCode_SocketDisconnect, robot.robotServiceGetToolIoStatus("T_AI_00", value));
  EXPECT_EQ(9, value);
  list.resize(1);
  EXPECT_EQ(ErrCode_SocketDisconnect, robot.robotServiceGetAllToolDigitalIOStatus(list));
  EXPECT_TRUE(list.empty());
  // The catalogue needs no controller.
  EXPECT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOConfig({RobotBoardUserDO}, list));
  EXPECT_EQ(16u, list.size());
}

}  // namespace
