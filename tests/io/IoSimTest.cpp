// Board IO and tool IO through the facade against the embedded simulator:
// every case checks the result and what reached the simulated board (or that
// no IO request reached it at all).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CommunicationMateType.h"
#include "IoLogCapture.h"
#include "ServiceInterface.h"
#include "SimFixture.h"

using namespace kavi_robot_namespace;

namespace {

class IoSim : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(ErrnoSucc, robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"));
  }
  void TearDown() override {
    robot.robotServiceLogout();
    SimFixture::TearDown();
  }

  // IO requests of every kind the simulator has received so far.
  uint64_t ioRequests() {
    uint64_t n = 0;
    for (int type = CommunicationType_GetInterfaceBoardAllDIData;
         type <= CommunicationType_SetToolDigitalIOStatus; ++type) {
      n += sim().receivedCount(type);
    }
    return n + sim().receivedCount(CommunicationType_GetToolAllIoStatus);
  }
  uint64_t received(int type) { return sim().receivedCount(type); }

  // ---- The simulated board ----
  void setDigitalInputs(const std::vector<int>& values) {
    state().write([&](kavisim::SimStateData& d) { d.boardDI = values; });
  }
  void setDigitalInput(int addr, int value) {
    state().write([&](kavisim::SimStateData& d) { d.boardDI.at(static_cast<size_t>(addr)) = value; });
  }
  void setAnalogInput(int addr, float value) {
    state().write([&](kavisim::SimStateData& d) { d.boardAI.at(static_cast<size_t>(addr)) = value; });
  }
  int digitalOutput(int addr) {
    return state().read([&](const kavisim::SimStateData& d) { return d.boardDO.at(static_cast<size_t>(addr)); });
  }
  float analogOutput(int addr) {
    return state().read([&](const kavisim::SimStateData& d) { return d.boardAO.at(static_cast<size_t>(addr)); });
  }
  void setToolAnalogInputs(double ai0, double ai1) {
    state().write([&](kavisim::SimStateData& d) {
      d.toolAI[0] = ai0;
      d.toolAI[1] = ai1;
    });
  }
  int toolDirection(int line) {
    return state().read([&](const kavisim::SimStateData& d) { return d.toolDirection[line]; });
  }
  int toolOutput(int line) {
    return state().read([&](const kavisim::SimStateData& d) { return d.toolValue[line]; });
  }
  int toolPower() {
    return state().read([&](const kavisim::SimStateData& d) { return d.toolPowerType; });
  }

  ServiceInterface robot;
  rskavi_test::IoLogCapture log;
};

TEST_F(IoSim, UserOutputByNameSwitchesOnAboveOneHalf) {
  struct Case {
    double written;
    int expected;
  };
  const Case cases[] = {{0.7, 1}, {0.5, 0}, {1.0, 1}, {0.0, 0}, {0.5000001, 1}, {-3.0, 0}, {1.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const uint64_t sets = received(CommunicationType_SetInterfaceBoardOneDOStatus);
    ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_10"), c.written));
    EXPECT_EQ(sets + 1, received(CommunicationType_SetInterfaceBoardOneDOStatus));
    EXPECT_EQ(c.expected, digitalOutput(40));
    double byName = -5, byAddr = -5;
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_10"), byName));
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, 40, byAddr));
    EXPECT_EQ(c.expected, byName);
    EXPECT_EQ(c.expected, byAddr);
  }
  EXPECT_EQ(0, digitalOutput(41));  // the neighbour stays as it was
}

TEST_F(IoSim, OutputsByAddressAndAnalogOutputs) {
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardControllerDO, 27, 1.0));  // LO03
  EXPECT_EQ(1, digitalOutput(27));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("CO0"), 2.5));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, 1, -0.75));  // VO1
  EXPECT_EQ(2.5f, analogOutput(2));
  EXPECT_EQ(-0.75f, analogOutput(1));
  EXPECT_EQ(0.0f, analogOutput(0));
  double value = 0;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(RobotBoardUserAO, std::string("CO0"), value));
  EXPECT_EQ(2.5, value);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(RobotBoardControllerDO, std::string("LO03"), value));
  EXPECT_EQ(1.0, value);
}

TEST_F(IoSim, InputsReadByNameAndByAddress) {
  setDigitalInput(36, 1);  // U_DI_00
  setDigitalInput(30, 1);  // F1
  setAnalogInput(2, 1.25f);  // VI2
  struct Case {
    RobotIoType type;
    std::string name;
    int addr;
    double expected;
  };
  const Case cases[] = {{RobotBoardUserDI, "U_DI_00", 36, 1.0},
                        {RobotBoardUserDI, "U_DI_01", 37, 0.0},
                        {RobotBoardUserDI, "F1", 30, 1.0},
                        {RobotBoardControllerDI, "SI00", 0, 0.0},
                        {RobotBoardUserAI, "VI2", 2, 1.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double byName = -5, byAddr = -5;
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(c.type, c.name, byName));
    ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(c.type, c.addr, byAddr));
    EXPECT_EQ(c.expected, byName);
    EXPECT_EQ(c.expected, byAddr);
  }
}

TEST_F(IoSim, TypeListTakesEachValueFromItsKindsListByAddress) {
  setDigitalInput(29, 1);  // LI05
  setDigitalInput(51, 1);  // U_DI_17
  setAnalogInput(3, 0.5f);
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("U_DO_00"), 1.0));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("VO1"), 3.5));
  const uint64_t before = ioRequests();
  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus(
                           {RobotBoardUserAO, RobotBoardControllerDI, RobotBoardUserDO, RobotBoardUserDI,
                            RobotBoardUserAI, RobotBoardControllerAI},
                           list));
  EXPECT_EQ(4u, ioRequests() - before);  // one read-all per kind, whatever was asked
  std::map<std::string, double> values;
  for (const RobotIoDesc& d : list) values[d.ioName] = d.ioValue;
  EXPECT_EQ(4u + 30u + 16u + 22u + 4u, list.size());
  EXPECT_EQ(3.5, values["VO1"]);
  EXPECT_EQ(0.0, values["CO0"]);
  EXPECT_EQ(1.0, values["LI05"]);
  EXPECT_EQ(0.0, values["LI04"]);
  EXPECT_EQ(1.0, values["U_DO_00"]);
  EXPECT_EQ(1.0, values["U_DI_17"]);
  EXPECT_EQ(0.5, values["VI3"]);
  EXPECT_STREQ("CO0", list.front().ioName);  // user AO first, as asked
}

TEST_F(IoSim, ShortInputListReportsMinusOneBeyondItsEnd) {
  std::vector<int> di(32, 1);  // a board that reports 32 inputs
  setDigitalInputs(di);
  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetBoardIOStatus({RobotBoardUserDI}, list));
  ASSERT_EQ(22u, list.size());
  for (const RobotIoDesc& d : list) {
    SCOPED_TRACE(d.ioName);
    EXPECT_EQ(d.ioAddr < 32 ? 1.0 : -1.0, d.ioValue);  // F1, F2 inside; F3.. and U_DI_* beyond
  }
}

TEST_F(IoSim, BadInputIsRefusedLoggedAndSendsNothing) {
  double value = 7.0;
  std::vector<RobotIoDesc> list;
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* logLine;
  };
  const Case cases[] = {
      {"SO00 as a user output",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, std::string("SO00"), value); },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"type list with a tool type",
       [&] { return robot.robotServiceGetBoardIOStatus(std::vector<RobotIoType>{RobotBoardUserDI, RobotToolDO}, list); },
       "sdk log: Call getBoardIOStatus RobotIoType not Exist."},
      {"empty type list",
       [&] { return robot.robotServiceGetBoardIOStatus(std::vector<RobotIoType>{}, list); },
       "sdk log: Call getBoardIOStatus RobotIoType list empty."},
      {"read user DO 31", [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardUserDO, 31, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"write an input", [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDI, std::string("U_DI_00"), 1.0); },
       "sdk log: Call setBoardIOStatus, type not exist."},
      {"write controller AO 0", [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardControllerAO, 0, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr AO,  type addr mismatch."},
      {"write user DO 48", [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, 48, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr DO, type addr mismatch."},
      {"analog output infinite",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, 0, HUGE_VAL); },
       "sdk log: Call setBoardIOStatusByaddr AO, value not finite."},
      {"tool power by name", [&] { return robot.robotServiceGetToolIoStatus("T_POWER", value); },
       "sdk log: Call getToolIoStatus name error."},
      {"fifth tool line by name", [&] { return robot.robotServiceSetToolDOStatus(std::string("T_DI/O_04"), IO_STATUS_VALID); },
       "sdk log: setToolDOStatus name not exist."},
      {"tool line 4 direction",
       [&] { return robot.robotServiceSetToolDigitalIOType(static_cast<ToolDigitalIOAddr>(4), IO_OUT); },
       "sdk log: setToolDigitalIOType addr error."},
      {"tool line 260 output",
       [&] { return robot.robotServiceSetToolDOStatus(static_cast<ToolDigitalIOAddr>(260), IO_STATUS_VALID); },
       "sdk log: setToolDOStatus addr error."},
      {"tool power 3", [&] { return robot.robotServiceSetToolPowerVoltageType(static_cast<ToolPowerType>(3)); },
       "sdk log: setToolPowerVoltageType type 3 error."},
      {"unknown user input name",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardUserDI, std::string("U_DI_18"), value); },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"tool type by board name",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotToolDI, std::string("T_DI/O_00"), value); },
       "sdk log: Call getBoardIOStatus, type name mismatch."},
      {"controller AI has no address",
       [&] { return robot.robotServiceGetBoardIOStatus(RobotBoardControllerAI, 0, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"type 12 by address",
       [&] { return robot.robotServiceGetBoardIOStatus(static_cast<RobotIoType>(12), 0, value); },
       "sdk log:  Call getBoardIOStatus, type addr mismatch."},
      {"write a name of another type",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDO, std::string("SO00"), 1.0); },
       "sdk log: Call setBoardIOStatus, type addr mismatch."},
      {"write an input by address", [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserDI, 36, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr, type invalid."},
      {"write a tool type by address", [&] { return robot.robotServiceSetBoardIOStatus(RobotToolDO, 0, 1.0); },
       "sdk log: Call setBoardIOStatusByaddr, type invalid."},
      {"analog output not a number",
       [&] { return robot.robotServiceSetBoardIOStatus(RobotBoardUserAO, std::string("VO0"), std::nan("")); },
       "sdk log: Call setBoardIOStatusByaddr AO, value not finite."},
      {"tool output value 2",
       [&] { return robot.robotServiceSetToolDOStatus(TOOL_DIGITAL_IO_1, static_cast<IO_STATUS>(2)); },
       "sdk log: setToolDOStatus value error."},
      {"tool line direction 2", [&] {
         return robot.robotServiceSetToolPowerTypeAndDigitalIOType(OUT_12V, IO_IN, static_cast<ToolIOType>(2), IO_IN, IO_IN);
       },
       "sdk log: setToolPowerTypeAndDigitalIOType type error."},
  };
  const uint64_t before = ioRequests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_EQ(ErrCode_ParamError, c.call());
    EXPECT_TRUE(log.contains(c.logLine)) << "missing log line: " << c.logLine;
  }
  EXPECT_EQ(before, ioRequests());
  EXPECT_EQ(7.0, value);
  EXPECT_TRUE(list.empty());
}

TEST_F(IoSim, ToolPowerAndLineDirections) {
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerVoltageType(OUT_24V));
  EXPECT_EQ(2, toolPower());
  ToolPowerType type = OUT_0V;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolPowerVoltageType(type));
  EXPECT_EQ(OUT_24V, type);
  double volts = 0;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolPowerVoltageStatus(volts));
  EXPECT_EQ(24.0, volts);

  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerTypeAndDigitalIOType(OUT_12V, IO_IN, IO_OUT, IO_IN, IO_OUT));
  EXPECT_EQ(1, toolPower());
  EXPECT_EQ(0, toolDirection(0));
  EXPECT_EQ(1, toolDirection(1));
  EXPECT_EQ(0, toolDirection(2));
  EXPECT_EQ(1, toolDirection(3));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolDigitalIOType(TOOL_DIGITAL_IO_2, IO_OUT));
  EXPECT_EQ(1, toolDirection(2));
}

TEST_F(IoSim, ToolOutputsOnlyOnLinesConfiguredAsOutputs) {
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolPowerTypeAndDigitalIOType(OUT_24V, IO_IN, IO_OUT, IO_IN, IO_OUT));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolDOStatus(TOOL_DIGITAL_IO_3, IO_STATUS_VALID));
  EXPECT_EQ(1, toolOutput(3));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceSetToolDOStatus(std::string("T_DI/O_01"), IO_STATUS_VALID));
  EXPECT_EQ(1, toolOutput(1));
  // Line 0 is an input: the controller refuses, nothing changes.
  EXPECT_EQ(ErrCode_ResponseReturnError, robot.robotServiceSetToolDOStatus(std::string("T_DI/O_00"), IO_STATUS_VALID));
  EXPECT_EQ(0, toolOutput(0));

  std::vector<RobotIoDesc> lines;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolDigitalIOStatus(lines));
  ASSERT_EQ(4u, lines.size());
  const RobotIoType types[] = {RobotToolDI, RobotToolDO, RobotToolDI, RobotToolDO};
  const double values[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("T_DI/O_0" + std::to_string(i), lines[static_cast<size_t>(i)].ioName);
    EXPECT_EQ(i, lines[static_cast<size_t>(i)].ioAddr);
    EXPECT_EQ(types[i], lines[static_cast<size_t>(i)].ioType);
    EXPECT_EQ(values[i], lines[static_cast<size_t>(i)].ioValue);
  }
  double value = -1;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolIoStatus("T_DI/O_03", value));
  EXPECT_EQ(1.0, value);
}

TEST_F(IoSim, ToolAnalogInputsByNameAndAll) {
  setToolAnalogInputs(0.5, 1.75);
  const uint64_t reads = received(CommunicationType_GetToolAllAIStatus);
  double value = 0;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetToolIoStatus("T_AI_01", value));
  EXPECT_EQ(1.75, value);
  EXPECT_EQ(reads + 1, received(CommunicationType_GetToolAllAIStatus));
  std::vector<RobotIoDesc> inputs;
  ASSERT_EQ(ErrnoSucc, robot.robotServiceGetAllToolAIStatus(inputs));
  ASSERT_EQ(2u, inputs.size());
  EXPECT_STREQ("T_AI_00", inputs[0].ioName);
  EXPECT_EQ(RobotToolAI, inputs[0].ioType);
  EXPECT_EQ(0.5, inputs[0].ioValue);
  EXPECT_EQ(1, inputs[1].ioAddr);
}

TEST_F(IoSim, ReadsFailCleanlyOnceTheConnectionIsGone) {
  robot.robotServiceLogout();
  std::vector<RobotIoDesc> list(1);
  double value = 9;
  EXPECT_EQ(ErrCode_SocketDisconnect, robot.robotServiceGetBoardIOStatus({RobotBoardUserDO}, list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ErrCode_SocketDisconnect, robot.robotServiceGetBoardIOStatus(RobotBoardUserDI, std::string("F1"), value));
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
