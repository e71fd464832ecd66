// The board and tool catalogues as the IO service reports them, without a
// controller: names, addresses, order, and the rejected type lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "RobotControlServices.h"
#include "RobotIoService.h"

using namespace kavi_robot_namespace;

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Flattens descriptors into (name, address) pairs, so one EXPECT_EQ checks order and addresses
// together and prints the whole list when they differ.
Entries entriesOf(const std::vector<RobotIoDesc>& list) {
  Entries out;
  for (const RobotIoDesc& d : list)
    out.emplace_back(d.ioName, d.ioAddr);
  return out;
}

// The control service is never logged in, so every catalogue answer checked here comes from the IO
// service's own tables and not from a controller.
class IoCatalogue : public ::testing::Test {
 protected:
  // Not connected: any request would fail with ErrCode_SocketDisconnect.
  RobotControlServices control;
  // Members are built in declaration order, so control exists before io receives its address;
  // swapping the two declarations would hand io a pointer to an unconstructed object.
  RobotIoService io{&control};
  rskavi_test::LogCapture log;
};

// The expected order is by name bytes, not by address: CO0 sits at address 2 but still comes
// before VO0 at address 0, because 'C' sorts before 'V'.
TEST_F(IoCatalogue, UserAnalogOutputsInByteOrderWithTheirAddresses) {
  // If the call appended instead of replacing, the three default elements would stay in front and
  // the list would hold 7 entries instead of 4.
  std::vector<RobotIoDesc> list(3);  // stale content must go
  ASSERT_EQ(ErrnoSucc, io.getBoardIOConfig({RobotBoardUserAO}, list));
  EXPECT_EQ((Entries{{"CO0", 2}, {"CO1", 3}, {"VO0", 0}, {"VO1", 1}}), entriesOf(list));
  for (const RobotIoDesc& d : list) {
    // Catalogue entries carry the name as their id as well, and -1 as their value.
    EXPECT_STREQ(d.ioName, d.ioId);
    EXPECT_EQ(RobotBoardUserAO, d.ioType);
    EXPECT_EQ(-1.0, d.ioValue);
  }
}

// Each type: its size, its first and last entries in name order, and the
// addresses at the edges of every name group.
TEST_F(IoCatalogue, EveryBoardTypeHoldsTheTableEntries) {
  // Only the entries named in someEntries have their addresses checked; first and last pin the two
  // ends of the sorted list.
  struct Case {
    RobotIoType type;
    size_t size;
    std::map<std::string, int> someEntries;
    std::string first, last;
  };
  // The names and addresses run on different counts: SI07 is at 7 and SI10 at 8, so names jump
  // from 07 to 10 while addresses stay consecutive. Controller DI holds 16 SI, 8 CI and 6 LI
  // entries, 30 in all; controller AI and AO hold none.
  const Case cases[] = {
      {RobotBoardControllerDI,
       30,
       {{"SI00", 0},
        {"SI07", 7},
        {"SI10", 8},
        {"SI17", 15},
        {"CI00", 16},
        {"CI03", 19},
        {"CI10", 20},
        {"CI13", 23},
        {"LI00", 24},
        {"LI05", 29}},
       "CI00",
       "SI17"},
      {RobotBoardControllerDO,
       28,
       {{"SO00", 0},
        {"SO17", 15},
        {"CO00", 16},
        {"CO03", 19},
        {"CO10", 20},
        {"CO13", 23},
        {"LO00", 24},
        {"LO03", 27}},
       "CO00",
       "SO17"},
      {RobotBoardControllerAI, 0, {}, "", ""},
      {RobotBoardControllerAO, 0, {}, "", ""},
      {RobotBoardUserDI,
       22,
       {{"F1", 30}, {"F6", 35}, {"U_DI_00", 36}, {"U_DI_07", 43}, {"U_DI_10", 44}, {"U_DI_17", 51}},
       "F1",
       "U_DI_17"},
      {RobotBoardUserDO,
       16,
       {{"U_DO_00", 32}, {"U_DO_07", 39}, {"U_DO_10", 40}, {"U_DO_17", 47}},
       "U_DO_00",
       "U_DO_17"},
      {RobotBoardUserAI, 4, {{"VI0", 0}, {"VI1", 1}, {"VI2", 2}, {"VI3", 3}}, "VI0", "VI3"},
  };
  for (const Case& c : cases) {
    // Prints the numeric type, so a failure shows which case it came from.
    SCOPED_TRACE(static_cast<int>(c.type));
    std::vector<RobotIoDesc> list;
    ASSERT_EQ(ErrnoSucc, io.getBoardIOConfig({c.type}, list));
    // An ASSERT inside the loop leaves the whole test, so a wrong size also skips the types that
    // follow.
    ASSERT_EQ(c.size, list.size());
    // Types with no entries skip the front() and back() checks, which would be undefined on an
    // empty vector.
    if (list.empty())
      continue;
    EXPECT_EQ(c.first, list.front().ioName);
    EXPECT_EQ(c.last, list.back().ioName);
    std::set<int> addrs;
    std::string previous;
    for (const RobotIoDesc& d : list) {
      // previous starts empty and so sorts before any name, which lets the first entry pass; the
      // comparison is byte-wise, which puts "F6" before "U_DI_00" and "CI13" before "LI00".
      EXPECT_LT(previous, std::string(d.ioName));  // strictly increasing, byte-wise
      previous = d.ioName;
      // set::insert returns false in .second when the address is already present.
      EXPECT_TRUE(addrs.insert(d.ioAddr).second) << "address used twice: " << d.ioAddr;
      const auto expected = c.someEntries.find(d.ioName);
      if (expected != c.someEntries.end()) {
        EXPECT_EQ(expected->second, d.ioAddr) << d.ioName;
      }
    }
    // The first loop only checks the names it meets, so this pass is what catches an expected name
    // that is missing from the list.
    for (const auto& e : c.someEntries) {
      EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const RobotIoDesc& d) {
        return e.first == d.ioName;
      })) << e.first;
    }
  }
}

// 104 = 30 + 28 + 0 + 0 + 22 + 16 + 4 + 4, the sizes of the eight types taken one by one.
TEST_F(IoCatalogue, TypesComeInTheOrderAskedAndTwiceWhenAskedTwice) {
  std::vector<RobotIoDesc> all;
  ASSERT_EQ(ErrnoSucc,
            io.getBoardIOConfig({RobotBoardControllerDI, RobotBoardControllerDO,
                                 RobotBoardControllerAI, RobotBoardControllerAO, RobotBoardUserDI,
                                 RobotBoardUserDO, RobotBoardUserAI, RobotBoardUserAO},
                                all));
  EXPECT_EQ(104u, all.size());

  std::vector<RobotIoDesc> list;
  ASSERT_EQ(ErrnoSucc,
            io.getBoardIOConfig({RobotBoardUserAI, RobotBoardUserAO, RobotBoardUserAI}, list));
  // Three blocks of 4: index 4 starts the user AO block and index 8 starts the repeated AI block,
  // so a repeated type is listed again and not merged.
  ASSERT_EQ(12u, list.size());
  EXPECT_STREQ("VI0", list[0].ioName);
  EXPECT_STREQ("CO0", list[4].ioName);
  EXPECT_STREQ("VI0", list[8].ioName);
  EXPECT_EQ(RobotBoardUserAI, list[11].ioType);
}

// Each list holds at least one type outside the board group. The call fails as a whole, so even
// the valid RobotBoardUserDI in the first list yields no entries.
TEST_F(IoCatalogue, ListsWithANonBoardTypeAreRefusedWhole) {
  const std::vector<std::vector<RobotIoType>> refused = {
      {RobotBoardUserDI, RobotToolDI},  // board and tool mixed
      {RobotToolAO},
      {static_cast<RobotIoType>(-1)},
      {RobotBoardUserAO, static_cast<RobotIoType>(12)},
  };
  for (const auto& types : refused) {
    SCOPED_TRACE(types.size());
    // Cleared for each case, so a log line left by an earlier case cannot satisfy this case's
    // check.
    log.clear();
    // Two stale elements show that a refusal empties the output instead of leaving it as it was.
    std::vector<RobotIoDesc> list(2);
    EXPECT_EQ(ErrCode_ParamError, io.getBoardIOConfig(types, list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.contains("sdk log: Call getBoardIOConfig IO type")) << "no log line";
  }
}

// A list built at run time may be empty: that is an empty answer, not an error.
TEST_F(IoCatalogue, EmptyTypeListGivesAnEmptyConfiguration) {
  // Stale elements again: success with nothing asked must still clear the list.
  std::vector<RobotIoDesc> list(2);
  EXPECT_EQ(ErrnoSucc, io.getBoardIOConfig({}, list));
  EXPECT_TRUE(list.empty());
}

// Filling d with 0x5a first means any byte the initialiser does not write stays non-zero and fails
// the zero checks below.
TEST_F(IoCatalogue, RecordInitialiserCutsLongNamesAndZeroesTheRest) {
  RobotIoDesc d;
  std::memset(&d, 0x5a, sizeof(d));
  const std::string longName(40, 'n');
  RobotIoService::initRobotIoDesc(d, "id", RobotBoardUserDO, longName, 33, 0.25);
  EXPECT_STREQ("id", d.ioId);
  // A 40-character name comes back as its first 31 characters.
  EXPECT_EQ(std::string(31, 'n'), d.ioName);
  // Starts at 3: "id" takes bytes 0 and 1, and byte 2 is the terminator that STREQ already
  // checked; every later byte must be zero, not 0x5a.
  for (size_t i = 3; i < sizeof(d.ioId); ++i)
    EXPECT_EQ(0, d.ioId[i]) << i;
  EXPECT_EQ(RobotBoardUserDO, d.ioType);
  EXPECT_EQ(33, d.ioAddr);
  EXPECT_EQ(0.25, d.ioValue);
}

// Without a connection every request fails with 10004: valid names and
// addresses get that far.
TEST_F(IoCatalogue, GoodCallsReachTheControlService) {
  // Had an argument been refused, the result would be ErrCode_ParamError; getting the disconnect
  // code instead shows that validation passed.
  double value = 0;
  std::vector<RobotIoDesc> list;
  EXPECT_EQ(ErrCode_SocketDisconnect,
            io.getBoardIOStatus(RobotBoardUserDO, std::string("U_DO_17"), value));
  EXPECT_EQ(ErrCode_SocketDisconnect, io.getBoardIOStatus(RobotBoardUserAI, 3, value));
  EXPECT_EQ(ErrCode_SocketDisconnect,
            io.getBoardIOStatus(std::vector<RobotIoType>{RobotBoardUserDI}, list));
  EXPECT_EQ(ErrCode_SocketDisconnect,
            io.setBoardIOStatus(RobotBoardControllerDO, std::string("LO03"), 1.0));
  EXPECT_EQ(ErrCode_SocketDisconnect, io.getToolIoStatusByName("T_AI_01", value));
  EXPECT_EQ(ErrCode_SocketDisconnect, io.setToolDigitalIOType(TOOL_DIGITAL_IO_3, IO_OUT));
}

}  // namespace
