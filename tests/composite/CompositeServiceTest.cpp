// Composite facade operations against the embedded simulator: online-mode
// checks from the controller inputs, the safety configuration on both board
// generations with its read-back, collision class, tool dynamics, the
// waypoint file (checked on what the simulator received) and one position to
// the CAN-bus stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "CompositeSimFixture.h"
#include "LogCapture.h"
#include "SimRequests.h"

using namespace kavi_robot_namespace;
using rskavi_test::CompositeSim;

namespace {

// ---- Online mode ----

// A controller input of the simulated board, by its name.
void driveControllerInput(kavisim::SimServer& sim, const char* name, int value) {
  // The error text is filled only when the simulated board refuses the input. Because this is an
  // ASSERT inside a void helper, a refusal ends only this helper, and the calling test goes on to
  // its next step.
  std::string error;
  ASSERT_TRUE(sim.ioBoard().setInput(name, value, &error)) << name << ": " << error;
}

// Each row sets both controller inputs and expects online mode to follow CI00 and master mode to
// follow CI01. For example, Row{1, 0, true, false} means CI00=1 gives online true, and CI01=0
// gives master false.
TEST_F(CompositeSim, OnlineModesFollowTheControllerInputs) {
  struct Row {
    int ci00, ci01;
    bool online, master;
  };
  for (const Row& r : {Row{0, 0, false, false}, Row{1, 0, true, false}, Row{0, 1, false, true},
                       Row{1, 1, true, true}}) {
    SCOPED_TRACE("CI00=" + std::to_string(r.ci00) + " CI01=" + std::to_string(r.ci01));
    driveControllerInput(sim(), "CI00", r.ci00);
    driveControllerInput(sim(), "CI01", r.ci01);
    // Each out-parameter starts as the opposite of the expected value. A call that reports success
    // without writing its result therefore fails the checks below.
    bool online = !r.online, master = !r.master;
    EXPECT_EQ(robot.robotServiceIsOnlineMode(online), ErrnoSucc);
    EXPECT_EQ(robot.robotServiceIsOnlineMasterMode(master), ErrnoSucc);
    EXPECT_EQ(online, r.online);
    EXPECT_EQ(master, r.master);
  }
}

// With CI00=1 and CI01=0 a live connection would report online true and master false. After logout
// the test expects the opposite values, so they cannot have come from the board.
TEST_F(CompositeSim, OnAClosedConnectionOnlineIsFalseAndMasterIsTrue) {
  driveControllerInput(sim(), "CI00", 1);
  driveControllerInput(sim(), "CI01", 0);
  ASSERT_EQ(robot.robotServiceLogout(), ErrnoSucc);
  // The opposite priming of online and master makes the expected false and true visible as values
  // the calls wrote.
  bool online = true, master = false;
  EXPECT_EQ(robot.robotServiceIsOnlineMode(online), ErrCode_SocketDisconnect);
  EXPECT_EQ(robot.robotServiceIsOnlineMasterMode(master), ErrCode_SocketDisconnect);
  EXPECT_FALSE(online);
  EXPECT_TRUE(master);
  // Only the return code is checked here, and the grade stays primed at -1.
  int grade = -1;
  EXPECT_EQ(robot.robotServiceGetRobotCollisionCurrentService(grade), ErrCode_SocketDisconnect);
}

// ---- Safety configuration ----

RobotSafetyConfig sampleSafetyConfig() {
  // Every byte is zeroed first, so any field that is not set below, including the operational mode
  // before its assignment, is 0.
  RobotSafetyConfig c;
  std::memset(&c, 0, sizeof(c));
  // Joint speeds become 100, 110, …, 150; joint 3, for example, gets 100 + 10·3 = 130. The
  // simulator-side check in SafetyConfigWrite recomputes the same formula.
  for (int i = 0; i < 6; ++i)
    c.robotReducedConfigJointSpeed[i] = static_cast<uint16_t>(100 + 10 * i);
  c.robotReducedConfigTcpSpeed = 1200;
  c.robotReducedConfigTcpForce = 100;
  c.robotReducedConfigMomentum = 20;
  c.robotReducedConfigPower = 250;
  c.robotSafeguradResetConfig = 1;
  c.robotOperationalModeConfig = 1;
  return c;
}

// One board scenario for the safety-configuration write, with the results it must produce.
struct SafetyCase {
  const char* name;
  // The device revision that the simulator reports for the board.
  const char* revision;
  int staleReads;  // read-backs that still show the old configuration
  int skew;        // added to the first joint speed of every read-back
  // Each refuse flag makes the simulator answer that command with controller error code 2.
  bool refuseDevInfo, refuseSet, refuseGet;
  // The return code expected from robotServiceSetRobotSafetyConfig.
  int expected;
  uint64_t sets, gets;  // requests the simulator received
};

void PrintTo(const SafetyCase& c, std::ostream* os) {
  *os << c.name;
}

// Gives the logged-in simulator fixture a SafetyCase parameter.
class SafetyConfigWrite : public CompositeSim, public ::testing::WithParamInterface<SafetyCase> {};

TEST_P(SafetyConfigWrite, SendsOnlyToSupportingBoardsAndConfirmsByReadBack) {
  const SafetyCase& c = GetParam();
  // The board scenario goes into the simulator's state before the call, so the revision and
  // read-back behaviour are in place when the facade first asks.
  state().write([&](kavisim::SimStateData& d) {
    d.deviceRevision = c.revision;
    d.safetyConfigStaleReads = c.staleReads;
    d.safetyConfigReadBackSkew = c.skew;
  });
  // Error code 2 is the refusal value. In the WriteRefused case it surfaces as
  // ErrCode_ResponseReturnError.
  kavisim::CommandFault refuse;
  refuse.errorCode = 2;
  if (c.refuseDevInfo)
    faults().set(CommunicationType_GetDeviceInfo, refuse);
  if (c.refuseSet)
    faults().set(CommunicationType_SetRobotSafetyConfig, refuse);
  if (c.refuseGet)
    faults().set(CommunicationType_GetRobotSafetyConfig, refuse);

  const RobotSafetyConfig wanted = sampleSafetyConfig();
  // The return code alone does not show what was sent. The two request counts pin down how many
  // writes and read-backs the facade actually issued.
  EXPECT_EQ(robot.robotServiceSetRobotSafetyConfig(wanted), c.expected);
  EXPECT_EQ(received(CommunicationType_SetRobotSafetyConfig), c.sets);
  EXPECT_EQ(received(CommunicationType_GetRobotSafetyConfig), c.gets);
  // The stored configuration is examined only when a write reached the simulator and was accepted.
  // The stored copy is the simulator's message form, so it is checked through size and index
  // accessors.
  if (c.sets == 1 && !c.refuseSet) {
    const auto stored = state().read([](const kavisim::SimStateData& d) { return d.safetyConfig; });
    ASSERT_EQ(stored.robotreducedconfigjointspeed_size(), 6);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(stored.robotreducedconfigjointspeed(i), 100 + 10 * i);
    EXPECT_EQ(stored.robotreducedconfigpower(), 250);
  }
}

// Boards reporting V2.5.0 or V3.0.2 get no request at all and still succeed. V3.1.0 and V4.0.0 get
// one write and one read-back. If the device info cannot be read, the call succeeds without
// sending anything. Two stale reads lead to three read-backs before a match. A skewed or refused
// read-back is tried six times and then gives ErrCode_Failed. A refused write gets no read-back at
// all.
INSTANTIATE_TEST_SUITE_P(
    Boards,
    SafetyConfigWrite,
    ::testing::Values(
        SafetyCase{"RevisionTwoSendsNothing", "V2.5.0", 0, 0, false, false, false, ErrnoSucc, 0, 0},
        SafetyCase{"RevisionThreeZeroSendsNothing", "V3.0.2", 0, 0, false, false, false, ErrnoSucc,
                   0, 0},
        SafetyCase{"UnreadableDeviceSendsNothing", "V3.1.0", 0, 0, true, false, false, ErrnoSucc, 0,
                   0},
        SafetyCase{"RevisionThreeOne", "V3.1.0", 0, 0, false, false, false, ErrnoSucc, 1, 1},
        SafetyCase{"RevisionFour", "V4.0.0", 0, 0, false, false, false, ErrnoSucc, 1, 1},
        SafetyCase{"AppliedAfterTwoStaleReads", "V3.1.0", 2, 0, false, false, false, ErrnoSucc, 1,
                   3},
        SafetyCase{"ReadBackDiffersInOneJointSpeed", "V3.1.0", 0, 1, false, false, false,
                   ErrCode_Failed, 1, 6},
        SafetyCase{"WriteRefused", "V3.1.0", 0, 0, false, true, false, ErrCode_ResponseReturnError,
                   1, 0},
        SafetyCase{"ReadBackRefused", "V3.1.0", 0, 0, false, false, true, ErrCode_Failed, 1, 6}),
    [](const ::testing::TestParamInfo<SafetyCase>& i) { return std::string(i.param.name); });

// Each of the eleven compared fields, changed by one on its own, must make the two configurations
// unequal. Indices 0–5 are the joint speeds, 6 is TCP speed, 7 is force, 8 is momentum, 9 is power
// and 10 is the safeguard reset.
TEST(SafetyConfigEquality, EveryComparedFieldCounts) {
  const RobotSafetyConfig base = sampleSafetyConfig();
  EXPECT_TRUE(robotSafetyConfigIsEqual(base, base));
  for (int field = 0; field < 11; ++field) {
    RobotSafetyConfig other = base;
    if (field < 6)
      other.robotReducedConfigJointSpeed[field] += 1;
    else if (field == 6)
      other.robotReducedConfigTcpSpeed += 1;
    else if (field == 7)
      other.robotReducedConfigTcpForce += 1;
    else if (field == 8)
      other.robotReducedConfigMomentum += 1;
    else if (field == 9)
      other.robotReducedConfigPower += 1;
    else
      other.robotSafeguradResetConfig += 1;
    EXPECT_FALSE(robotSafetyConfigIsEqual(base, other)) << "field " << field;
  }
  // The operational mode goes from 1 to 0 and is checked outside the loop as a separate field.
  RobotSafetyConfig mode = base;
  mode.robotOperationalModeConfig = 0;
  EXPECT_FALSE(robotSafetyConfigIsEqual(base, mode));
}

// ---- Collision class and tool dynamics ----

TEST_F(CompositeSim, CollisionClassIsTheOneLastSet) {
  // Setting 4 and then 9 shows that the read returns the latest grade, not the first one set.
  for (int grade : {4, 9}) {
    ASSERT_EQ(robot.robotServiceSetRobotCollisionClass(grade), ErrnoSucc);
    int read = -1;
    EXPECT_EQ(robot.robotServiceGetRobotCollisionCurrentService(read), ErrnoSucc);
    EXPECT_EQ(read, grade);
  }
}

TEST_F(CompositeSim, ToolDynamicsComeBackAsFloatsWithoutInertia) {
  const ToolDynamicsParam sent{0.01, 0.02, 0.03, 1.5, {1, 2, 3, 4, 5, 6}};
  ASSERT_EQ(robot.robotServiceSetToolDynamicsParam(sent), ErrnoSucc);
  // Every field starts at 9, so each value checked below must have been written by the read.
  ToolDynamicsParam back{9, 9, 9, 9, {9, 9, 9, 9, 9, 9}};
  ASSERT_EQ(robot.robotServiceGetToolDynamicsParam(back), ErrnoSucc);
  EXPECT_EQ(back.positionX, static_cast<double>(0.01f));
  EXPECT_EQ(back.positionY, static_cast<double>(0.02f));
  EXPECT_EQ(back.positionZ, static_cast<double>(0.03f));
  EXPECT_EQ(back.payload, 1.5);
  const double inertia[6] = {back.toolInertia.xx, back.toolInertia.xy, back.toolInertia.xz,
                             back.toolInertia.yy, back.toolInertia.yz, back.toolInertia.zz};
  for (double v : inertia)
    EXPECT_EQ(v, 0.0);

  // A refused read leaves the caller's record as it was.
  kavisim::CommandFault refuse;
  refuse.errorCode = 2;
  // Refusing the TCP-parameter command makes the tool-dynamics read fail, so that read goes
  // through this command type.
  faults().set(CommunicationType_GetRobotTcpParam, refuse);
  ToolDynamicsParam untouched{7, 7, 7, 7, {7, 7, 7, 7, 7, 7}};
  EXPECT_EQ(robot.robotServiceGetToolDynamicsParam(untouched), ErrCode_ResponseReturnError);
  EXPECT_EQ(untouched.positionX, 7.0);
  EXPECT_EQ(untouched.toolInertia.zz, 7.0);
}

// ---- Waypoint file ----

// A folder for the test's files, removed afterwards.
class TempFolder {
 public:
  // mkdtemp rewrites the X's in its buffer, which is why the pattern is a writable char array
  // rather than a string literal.
  TempFolder() {
    char pattern[] = "/tmp/rskavi_waypoints_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    m_path = made ? made : "/tmp";
  }
  // The error_code overload of remove_all keeps a failed removal from throwing out of the
  // destructor.
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // The file is written in binary mode, so "\r\n" and other content reaches the file byte for
  // byte. The temporary stream is closed at the end of the statement, so the file is complete
  // before its path is returned.
  std::string write(const std::string& name, const std::string& content) const {
    const std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string path(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// The joint angles of waypoint k of a generated file [rad].
void generatedJoints(int k, double q[6]) {
  // Each waypoint starts from the parking pose. Joint 1 rises by 1e-4 per index and joint 6 falls
  // by 2e-4; for k=3 that gives q[0]=0.0003 and q[5]=-0.0006. Every line is distinct, so a
  // reordered or dropped waypoint is detected.
  for (int j = 0; j < 6; ++j)
    q[j] = rskavi_test::kParkJoints[j];
  q[0] += 1e-4 * k;
  q[5] -= 2e-4 * k;
}

std::string jointLine(const double q[6]) {
  char line[256];
  // With 17 significant digits a double parses back to the same value, which allows exact
  // comparison of what the simulator received.
  std::snprintf(line, sizeof(line), "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", q[0], q[1], q[2], q[3],
                q[4], q[5]);
  return line;
}

// Produces one newline-terminated line per waypoint, for indices 0 to lines-1.
std::string generatedFile(int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) {
    double q[6];
    generatedJoints(k, q);
    text += jointLine(q);
  }
  return text;
}

class WaypointFile : public CompositeSim {
 protected:
  // Returns the size of every append request the simulator received, in order of arrival.
  std::vector<size_t> appends() {
    return state().read([](const kavisim::SimStateData& d) { return d.offlineTrackAppends; });
  }
  // The six joint angles of every waypoint on the simulator's track.
  std::vector<std::vector<double>> track() {
    // Converts each waypoint held by the simulator back into six joint angles.
    return state().read([](const kavisim::SimStateData& d) {
      std::vector<std::vector<double>> out;
      for (const auto& wp : d.offlineTrack) {
        std::vector<double> q(6);
        kavisim::jointsOf(wp, q.data());
        out.push_back(q);
      }
      return out;
    });
  }

  // The folder is a fixture member, so the test's files are removed after each test.
  TempFolder folder;
};

// 4500 lines are sent as two full batches of 2000 followed by the remaining 500. Because the
// values round-trip, each received angle must equal the generated one exactly.
TEST_F(WaypointFile, FourThousandFiveHundredLinesGoInBatchesOf2000InFileOrder) {
  const std::string file = folder.write("track.txt", generatedFile(4500));
  ASSERT_EQ(robot.robotServiceOfflineTrackWaypointAppend(file.c_str()), ErrnoSucc);
  EXPECT_EQ(appends(), (std::vector<size_t>{2000, 2000, 500}));
  const auto received = track();
  ASSERT_EQ(received.size(), 4500u);
  for (int k = 0; k < 4500; ++k) {
    double q[6];
    generatedJoints(k, q);
    for (int j = 0; j < 6; ++j)
      ASSERT_EQ(received[static_cast<size_t>(k)][static_cast<size_t>(j)], q[j])
          << "waypoint " << k << " joint " << j;
  }
}

// One file content and the outcome it must produce.
struct FileCase {
  const char* name;
  std::string content;
  int expected;
  // The expected batch sizes. An empty list means no append request was made.
  std::vector<size_t> appends;
  const char* log;  // expected log text, or nullptr
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class WaypointFileCases : public WaypointFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(WaypointFileCases, AppendsOnlyWellFormedFiles) {
  const FileCase& c = GetParam();
  // The capture is opened before the call, so log lines written during the append are seen.
  rskavi_test::LogCapture log;
  const std::string file = folder.write("track.txt", c.content);
  EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(file.c_str()), c.expected);
  // Every rejected file expects no batches, even BadLineAfterTheFirstBatch with 2500 good lines
  // first. The whole file must be checked before anything is sent.
  EXPECT_EQ(appends(), c.appends);
  if (c.log != nullptr) {
    EXPECT_TRUE(log.contains(c.log)) << "no log line with: " << c.log;
  }
}

// A single well-formed line of six angles.
const char* const kGood = "0.1,0.2,0.3,0.4,0.5,0.6\n";

INSTANTIATE_TEST_SUITE_P(
    Files,
    WaypointFileCases,
    ::testing::Values(
        FileCase{"Empty", "", ErrCode_Failed, {}, "holds no waypoints"},
        FileCase{"OnlyBlankLines", "\n   \n\t\r\n", ErrCode_Failed, {}, "holds no waypoints"},
        FileCase{"BlankLinesSkipped",
                 "\n0.1,0.2,0.3,0.4,0.5,0.6\n  \n -0.1 , +0.2,0.3e0 ,0.4;0.5,6e-1\r\n\n0,0,0,0,0,0",
                 ErrnoSucc,
                 {3},
                 nullptr},
        // Exports that close every line with a separator.
        FileCase{
            "TrailingSeparator",
            "0.1,-0.26,1.74,0.44,1.57,0,\n0.1,0.2,0.3,0.4,0.5,0.6 , \t\r\n" + std::string(kGood),
            ErrnoSucc,
            {3},
            nullptr},
        FileCase{"TwoTrailingSeparators",
                 std::string(kGood) + "0.1,0.2,0.3,0.4,0.5,0.6,,\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"SevenNumbersWithTrailingSeparator",
                 std::string(kGood) + "0.1,0.2,0.3,0.4,0.5,0.6,0.7,\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"FiveNumbers",
                 std::string(kGood) + "0.1,0.2,0.3,0.4,0.5\n" + kGood,
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold six joint angles"},
        FileCase{"SevenNumbers",
                 std::string(kGood) + "0.1,0.2,0.3,0.4,0.5,0.6,0.7\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"Letters",
                 std::string(kGood) + "0.1,0.2,abc,0.4,0.5,0.6\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"EmptyField",
                 std::string(kGood) + "0.1,,0.3,0.4,0.5,0.6\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"BlankSeparated",
                 std::string(kGood) + "0.1 0.2 0.3 0.4 0.5 0.6\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"NotANumber",
                 std::string(kGood) + "0.1,0.2,nan,0.4,0.5,0.6\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"DoubleSign",
                 std::string(kGood) + "0.1,+-0.2,0.3,0.4,0.5,0.6\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"TrailingText",
                 std::string(kGood) + "0.1,0.2,0.3,0.4,0.5,0.6x\n",
                 ErrCode_ParamError,
                 {},
                 "line 2 does not hold"},
        FileCase{"BadLineAfterTheFirstBatch",
                 generatedFile(2500) + "0.1,0.2\n" + kGood,
                 ErrCode_ParamError,
                 {},
                 "line 2501 does not hold"}),
    [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// Both a missing file and a null path give ErrCode_ParamError, and neither sends an append
// request.
TEST_F(WaypointFile, MissingFileIsAParameterError) {
  rskavi_test::LogCapture log;
  EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(folder.path("absent.txt").c_str()),
            ErrCode_ParamError);
  EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(static_cast<const char*>(nullptr)),
            ErrCode_ParamError);
  EXPECT_TRUE(log.contains("sdk log: file not exist."));
  EXPECT_EQ(received(CommunicationType_OfflineTrackWaypointAppend), 0u);
}

// A fault with remaining = 1 hits only the first append. A refusal leaves the track empty and
// gives ErrCode_ResponseReturnError. A dropped answer still appends 2000 waypoints but gives
// ErrCode_RequestTimeout. In both cases exactly one request arrives, so neither the failed batch
// nor any later batch is sent.
TEST_F(WaypointFile, AFailedBatchIsNotSentAgain) {
  const std::string file = folder.write("track.txt", generatedFile(4500));
  struct Row {
    const char* name;
    bool drop;  // the controller appends but its answer is lost
    int expected;
    std::vector<size_t> appends;
  };
  for (const Row& r : {Row{"refused", false, ErrCode_ResponseReturnError, {}},
                       Row{"answer lost", true, ErrCode_RequestTimeout, {2000}}}) {
    SCOPED_TRACE(r.name);
    // The track and batch record are cleared so that appends() reflects only this row.
    state().write([](kavisim::SimStateData& d) {
      d.offlineTrack.clear();
      d.offlineTrackAppends.clear();
    });
    // The received count accumulates across rows, so the row is measured as a difference from this
    // starting value.
    const uint64_t before = received(CommunicationType_OfflineTrackWaypointAppend);
    kavisim::CommandFault fault;
    fault.errorCode = r.drop ? 0 : 2;
    fault.drop = r.drop;
    fault.remaining = 1;
    faults().set(CommunicationType_OfflineTrackWaypointAppend, fault);
    EXPECT_EQ(robot.robotServiceOfflineTrackWaypointAppend(file.c_str()), r.expected);
    EXPECT_EQ(received(CommunicationType_OfflineTrackWaypointAppend) - before, 1u);
    EXPECT_EQ(appends(), r.appends);
    // The fault is removed so it cannot carry into the next row.
    faults().clear(CommunicationType_OfflineTrackWaypointAppend);
  }
}

// ---- One position to the CAN bus ----

TEST_F(CompositeSim, CanbusPositionPutsTheArmThere) {
  double q[6];
  // Targets are the parking angles plus 0.01·(i+1); for example, joint 3 becomes 1.74 + 0.03 =
  // 1.77.
  for (int i = 0; i < 6; ++i)
    q[i] = rskavi_test::kParkJoints[i] + 0.01 * (i + 1);
  // Before the CAN-bus mode is entered, the controller refuses the position.
  EXPECT_EQ(robot.robotServiceSetRobotPosData2Canbus(q), ErrCode_ResponseReturnError)
      << "accepted outside the CAN-bus mode";
  ASSERT_EQ(robot.robotServiceEnterTcp2CanbusMode(), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetRobotPosData2Canbus(q), ErrnoSucc);
  // Right after the call returns, the simulator's arm must stand at exactly the sent angles.
  const kavisim::ArmSnapshot s = arm().snapshot();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(s.joints[i], q[i]) << "joint " << i;
  // A null position array is refused with ErrCode_ParamError.
  EXPECT_EQ(robot.robotServiceSetRobotPosData2Canbus(static_cast<double*>(nullptr)),
            ErrCode_ParamError);
  // The mode is left again, and that step must also succeed.
  EXPECT_EQ(robot.robotServiceLeaveTcp2CanbusMode(), ErrnoSucc);
}

}  // namespace
