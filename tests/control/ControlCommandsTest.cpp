// Every status, configuration, safety, IO, firmware, excitation and
// joint-offset command of the control service against the embedded
// simulator: once as the controller answers it (with the value read back
// where there is one), and once with its answer garbled, which must give the
// command's decode-failure code.
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "SimFixture.h"

using namespace kavi_robot_namespace;
using kavisim::SimStateData;

namespace {

// Holds references to the fixture's service and simulator, so a Ctx must not outlive the test that
// builds it.
struct Ctx {
  RobotControlServices& svc;
  kavisim::SimServer& sim;
};

// One control command with its garbling target and the code expected when that answer does not
// decode.
struct CommandCase {
  const char* name;
  // Command whose answer is garbled in the second run.
  int faultType;
  // Result when that answer does not decode.
  int garbledCode;
  // Runs the command (and any read-back); returns the first non-zero result.
  std::function<int(Ctx&)> run;
};

// T must be given explicitly because a lambda cannot be deduced into std::function<T(...)>. The
// lambda runs inside the simulator state's read.
template <typename T>
T simRead(kavisim::SimServer& sim, std::function<T(const SimStateData&)> f) {
  return sim.state().read(f);
}

// Chains results: the first failure wins.
#define RUN(expr)          \
  do {                     \
    const int r_ = (expr); \
    if (r_ != ErrnoSucc)   \
      return r_;           \
  } while (0)

const std::vector<CommandCase>& commandCases() {
  // The table is a function-local static, built on the first call. Test registration takes its
  // size, and each test indexes into it, so an entry's position is its test index.
  static const std::vector<CommandCase> cases = {
      {"joint status", CommunicationType_GetRobotJointStatus, ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         // Three records asked for: the caller's fourth stays as it was.
         JointStatus status[4];
         // All four records are zeroed, and then the fourth gets a marker. Only three are
         // requested, so the marker must survive.
         std::memset(status, 0, sizeof(status));
         status[3].jointCurrentI = 4711;
         RUN(c.svc.getRobotJointStatus(status, 3));
         EXPECT_EQ(4711, int{status[3].jointCurrentI});  // packed member: compare a copy
         JointParam q{};
         RUN(c.svc.getCurrentJointAngle(q));
         // The first three joint angles from the angle query must match the positions in the
         // status records to within 1e-4.
         for (int i = 0; i < 3; ++i)
           EXPECT_NEAR(q.jointPos[i], status[i].jointPosJ, 1e-4);
         return 0;
       }},
      {"joint angle", CommunicationType_GetRobotJointAngle, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         JointParam q{};
         RUN(c.svc.getCurrentJointAngle(q));
         // The angles must match the simulator's arm to within 1e-9.
         const auto snap = c.sim.arm().snapshot();
         for (int i = 0; i < 6; ++i)
           EXPECT_NEAR(snap.joints[i], q.jointPos[i], 1e-9);
         return 0;
       }},
      {"diagnosis", CommunicationType_GetRobotDiagnosis, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         RobotDiagnosis d{};
         RUN(c.svc.getRobotDiagnosisInfo(d));
         // The diagnosis power flag must match whether the simulator's arm is powered.
         EXPECT_EQ(c.sim.arm().snapshot().powered, d.armPowerStatus);
         return 0;
       }},
      {"current state", CommunicationType_GetRobotCurrentState, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // The state starts as RobotPaused so that the read has to write its value.
         RobotState s = RobotPaused;
         RUN(c.svc.getRobotCurrentStateService(s));
         EXPECT_EQ(c.sim.arm().snapshot().robotState, static_cast<int>(s));
         return 0;
       }},
      {"tcp param", CommunicationType_GetRobotTcpParam, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // The byte comparison below requires every float to come back bit-identical to what was
         // set.
         const RobotTcpParam set{{0.01f, 0.02f, 0.03f, 1.5f}, {0.04f, 0.05f, 0.06f, 2.5f}};
         RUN(c.svc.setTcpParamService(set));
         RobotTcpParam got{};
         RUN(c.svc.getTcpParamService(got));
         EXPECT_EQ(0, std::memcmp(&set, &got, sizeof(set)));
         return 0;
       }},
      {"tcp param set", CommunicationType_SetRobotTcpParam, ErrCode_ResolveResponseFailed,
       [](Ctx& c) { return c.svc.setTcpParamService(RobotTcpParam{}); }},
      {"tool dynamics", CommunicationType_GetToolDynamicsParam, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // memcmp requires every double, inertia included, to come back bit-identical.
         const ToolDynamicsParam set{0.1, 0.2, 0.3, 4.5, {0.01, 0.0, 0.0, 0.02, 0.0, 0.03}};
         RUN(c.svc.setToolDynamicsParamService(set));
         ToolDynamicsParam got{};
         RUN(c.svc.getToolDynamicsParamService(got));
         EXPECT_EQ(0, std::memcmp(&set, &got, sizeof(set)));
         return 0;
       }},
      {"work mode", CommunicationType_GetRobotMode, ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         // The mode starts as simulator and real mode is set, so a read that leaves the value
         // unchanged fails.
         RUN(c.svc.setRobotWorkModeService(RobotModeReal));
         RobotWorkMode mode = RobotModeSimulator;
         RUN(c.svc.getRobotWorkModeService(mode));
         EXPECT_EQ(RobotModeReal, mode);
         return 0;
       }},
      {"gravity component", CommunicationType_GetRobotGravityComponent,
       ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         // Only the return code is checked.
         RobotGravityComponent g{};
         return c.svc.getRobotGravityComponent(g);
       }},
      {"collision class", CommunicationType_GetRobotCollisionCurrent, ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         // Class 8 is set. Joint collision entry [2][1] gets 77 before the read and must still be
         // 77 afterwards, while the class is filled in.
         RUN(c.svc.setRobotCollisionClassService(8));
         RobotCollisionCurrent current{};
         current.JointCollisionCurrent[2][1] = 77;
         RUN(c.svc.getRobotCollisionCurrentService(current));
         EXPECT_EQ(8, current.CollisionClass);
         EXPECT_EQ(77, current.JointCollisionCurrent[2][1]);
         return 0;
       }},
      {"real robot", CommunicationType_GetIsRealRobotExist, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // Only the return code is checked.
         bool exists = true;
         return c.svc.getIsRealRobotExist(exists);
       }},
      {"device info", CommunicationType_GetDeviceInfo, ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         RobotDevInfo info;
         // Filling with 'x' leaves no terminator anywhere, so the memchr checks prove the service
         // wrote one inside each field.
         std::memset(&info, 'x', sizeof(info));
         RUN(c.svc.getRobotDevInfoService(info));
         // Every text stays terminated inside its field.
         EXPECT_NE(nullptr, std::memchr(info.revision, '\0', sizeof(info.revision)));
         EXPECT_NE(nullptr, std::memchr(info.desc, '\0', sizeof(info.desc)));
         return 0;
       }},
      {"origin pose", CommunicationType_SetRobotAtOriginPose, ErrCode_ResolveResponseFailed,
       [](Ctx& c) { return c.svc.setRobotAtOriginPoseService(); }},
      {"safety config", CommunicationType_GetRobotSafetyConfig, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // Braced initialisation fills the fields in declaration order. memcmp then requires each
         // one to read back unchanged.
         const RobotSafetyConfig set{{100, 110, 120, 130, 140, 150}, 1000, 150, 25, 300, 1, 2};
         RUN(c.svc.setRobotSafetyConfig(set));
         RobotSafetyConfig got{};
         RUN(c.svc.getRobotSafetyConfig(got));
         EXPECT_EQ(0, std::memcmp(&set, &got, sizeof(set)));
         return 0;
       }},
      {"safety io", CommunicationType_GetOrpeSafetyStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         uint8_t errors[16];
         // The error bytes are 0, 3, …, 45, all distinct, so a shifted or swapped entry fails the
         // comparison.
         for (int i = 0; i < 16; ++i)
           errors[i] = static_cast<uint8_t>(i * 3);
         // The six setters use the distinct values 1 to 5, and each value must reappear in its own
         // status field.
         RUN(c.svc.setRobotOrpePause(1));
         RUN(c.svc.setRobotOrpeStop(2));
         RUN(c.svc.setRobotOrpeError(errors, 16));
         RUN(c.svc.clearSystemEmergencyStop(3));
         RUN(c.svc.clearReducedModeError(4));
         RUN(c.svc.robotSafetyguardResetSucc(5));
         OrpeSafetyStatus s{};
         RUN(c.svc.getOrpeSafetyStatus(s));
         EXPECT_EQ(1, s.orpePause);
         EXPECT_EQ(2, s.orpeStop);
         EXPECT_EQ(0, std::memcmp(errors, s.orpeError, 16));
         EXPECT_EQ(3, s.systemEmergencyStop);
         EXPECT_EQ(4, s.reducedModeError);
         EXPECT_EQ(5, s.safetyguardResetSucc);
         // An empty error list is sent as such.
         RUN(c.svc.setRobotOrpeError(nullptr, 0));
         // After the empty error list, only the success of the read is checked.
         RUN(c.svc.getOrpeSafetyStatus(s));
         return 0;
       }},
      {"excitation trajectory", CommunicationType_GetDynIdentifyResults,
       ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // The simulator stores the request, and its track file, type and subtype are checked
         // against what was passed.
         RUN(c.svc.startupOfflineExcitTrajService("track_a.offt", Dyn_identify_traj_tool, 3));
         const auto sent = simRead<kavi::robot::communication::ProtoCommunicationOfflineExcitTraj>(
             c.sim, [](const SimStateData& d) { return d.excitation; });
         EXPECT_EQ("track_a.offt", sent.trackfile());
         EXPECT_EQ(Dyn_identify_traj_tool, sent.type());
         EXPECT_EQ(3, sent.subtype());
         // The results are there once the trajectory has run.
         std::vector<int> params{42};
         // waitUntil polls while the results answer ErrCode_ResponseReturnError. Its own time-out
         // result is ignored, and RUN reports the last answer.
         int ret = ErrCode_Failed;
         rskavi_test::waitUntil([&] {
           ret = c.svc.getDynIdentifyResultsService(params);
           return ret != ErrCode_ResponseReturnError;
         });
         RUN(ret);
         // params started as {42}, so the comparison also fails if the read leaves the caller's
         // vector unchanged.
         EXPECT_EQ(simRead<std::vector<int>>(
                       c.sim, [](const SimStateData& d) { return d.dynIdentifyResults; }),
                   params);
         return 0;
       }},
      {"firmware", CommunicationType_FirmwareUpdateResult, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         const std::string piece1 = "\x01\x02\x00\x03", piece2 = "tail";
         // The transfer runs as start, two data pieces and end. The simulator's stored firmware
         // must be the two pieces joined in that order.
         RUN(c.svc.updateRobotBoardFirmwareService(update_master_board_firmware_trans_start,
                                                   nullptr, 0));
         RUN(c.svc.updateRobotBoardFirmwareService(update_master_board_firmware_trans_data,
                                                   piece1.data(),
                                                   static_cast<uint16_t>(piece1.size())));
         RUN(c.svc.updateRobotBoardFirmwareService(update_master_board_firmware_trans_data,
                                                   piece2.data(),
                                                   static_cast<uint16_t>(piece2.size())));
         RUN(c.svc.updateRobotBoardFirmwareService(update_master_board_firmware_trans_end, nullptr,
                                                   0));
         EXPECT_EQ(piece1 + piece2,
                   simRead<std::string>(c.sim, [](const SimStateData& d) { return d.firmware; }));
         bool result = false;
         // The result starts false, so true must come from the update-result read.
         RUN(c.svc.getBoardFirmwareUpdateResultService(result));
         EXPECT_TRUE(result);
         return 0;
       }},
      {"ethernet device", CommunicationType_GetRobotEthernetDeviceName, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         std::string name;
         RUN(c.svc.getRobotEthernetDeviceNameService(name));
         // "eth0" is the device name the simulator reports.
         EXPECT_EQ("eth0", name);
         return 0;
       }},
      {"joint offset", CommunicationType_RobotSetJointOffset, ErrCode_ResolveResponseFailed,
       [](Ctx& c) {
         RobotJointOffset offset{{0.01, -0.02, 0.03, -0.04, 0.05, -0.06}};
         // Only the first and last joint offsets of the simulator's stored copy are checked.
         RUN(c.svc.setRobotJointOffsetService(offset));
         const auto got = simRead<kavi::robot::common::RobotJointOffset>(
             c.sim, [](const SimStateData& d) { return d.jointOffset; });
         EXPECT_DOUBLE_EQ(0.01, got.joint1());
         EXPECT_DOUBLE_EQ(-0.06, got.joint6());
         return 0;
       }},
      {"board DI", CommunicationType_GetInterfaceBoardAllDIData, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // DI 5 is set to 1. The vector starts with three entries, and afterwards its size must be
         // the board's default DI count, so the read replaces the caller's entries.
         c.sim.ioBoard().setInput(kavisim::IoKind::DI, 5, 1);
         std::vector<RobotDiagnosisIODesc> all(3);
         RUN(c.svc.getInterfaceBoardAllDIStatusService(all));
         EXPECT_EQ(kavisim::SimIoBoard::kDefaultLength[0], all.size());
         IO_STATUS one = IO_STATUS_INVALID;
         RUN(c.svc.getInterfaceBoardDIStatusService(5, one));
         EXPECT_EQ(IO_STATUS_VALID, one);
         return 0;
       }},
      {"board DI one", CommunicationType_GetInterfaceBoardOneDIStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // The status starts VALID, and only the return code is checked.
         IO_STATUS one = IO_STATUS_VALID;
         return c.svc.getInterfaceBoardDIStatusService(1, one);
       }},
      {"board DO", CommunicationType_GetInterfaceBoardOneDOStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // DO 7 is set valid and read back. The full DO list must then have the board's default DO
         // length.
         RUN(c.svc.setInterfaceBoardDOStatusService(7, IO_STATUS_VALID));
         IO_STATUS one = IO_STATUS_INVALID;
         RUN(c.svc.getInterfaceBoardDOStatusService(7, one));
         EXPECT_EQ(IO_STATUS_VALID, one);
         std::vector<RobotDiagnosisIODesc> all;
         RUN(c.svc.getInterfaceBoardAllDOStatusService(all));
         EXPECT_EQ(kavisim::SimIoBoard::kDefaultLength[1], all.size());
         return 0;
       }},
      {"board DO set", CommunicationType_SetInterfaceBoardOneDOStatus,
       ErrCode_ResolveResponseFailed,
       [](Ctx& c) { return c.svc.setInterfaceBoardDOStatusService(2, IO_STATUS_INVALID); }},
      {"board DO all", CommunicationType_GetInterfaceBoardAllDOData, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         std::vector<RobotDiagnosisIODesc> all;
         return c.svc.getInterfaceBoardAllDOStatusService(all);
       }},
      {"board AI", CommunicationType_GetInterfaceBoardAllAIData, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // 2.25 is exact in binary, so the single AI read must return it exactly.
         c.sim.ioBoard().setInput(kavisim::IoKind::AI, 1, 2.25);
         std::vector<RobotAnalogIODesc> all;
         RUN(c.svc.getInterfaceBoardAllAIStatusService(all));
         EXPECT_EQ(kavisim::SimIoBoard::kDefaultLength[2], all.size());
         double one = 0;
         RUN(c.svc.getInterfaceBoardAIStatusService(1, one));
         EXPECT_DOUBLE_EQ(2.25, one);
         return 0;
       }},
      {"board AI one", CommunicationType_GetInterfaceBoardOneAIStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         double one = 0;
         return c.svc.getInterfaceBoardAIStatusService(0, one);
       }},
      {"board AO", CommunicationType_GetInterfaceBoardOneAOStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // AO 2 is set to 3.5, which is exact in binary, and read back. The full AO list must have
         // the board's default length.
         RUN(c.svc.setInterfaceBoardAOStatusService(2, 3.5));
         double one = 0;
         RUN(c.svc.getInterfaceBoardAOStatusService(2, one));
         EXPECT_DOUBLE_EQ(3.5, one);
         std::vector<RobotAnalogIODesc> all;
         RUN(c.svc.getInterfaceBoardAllAOStatusService(all));
         EXPECT_EQ(kavisim::SimIoBoard::kDefaultLength[3], all.size());
         return 0;
       }},
      {"board AO all", CommunicationType_GetInterfaceBoardAllAOData, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         std::vector<RobotAnalogIODesc> all;
         return c.svc.getInterfaceBoardAllAOStatusService(all);
       }},
      {"board AO set", CommunicationType_SetInterfaceBoardOneAOStatus,
       ErrCode_ResolveResponseFailed,
       [](Ctx& c) { return c.svc.setInterfaceBoardAOStatusService(0, 1.0); }},
      {"tool power type", CommunicationType_GetToolPowerVoltageType, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // 12 V is set, and the read starts from 0 V so that an unchanged value fails.
         RUN(c.svc.setToolPowerVoltageTypeService(OUT_12V));
         ToolPowerType type = OUT_0V;
         RUN(c.svc.getToolPowerVoltageTypeService(type));
         EXPECT_EQ(OUT_12V, type);
         return 0;
       }},
      {"tool power and io types", CommunicationType_GetToolAllIoStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // The directions set are IN, OUT, IN, OUT. Tool IO 2 is then switched to OUT, so IN, OUT,
         // OUT, OUT is expected. IO 1 is then set valid, so the entry at index 1 reads 1; the
         // expectations index the array by the enum's number.
         RUN(c.svc.setToolPowerTypeAndDigitalIOTypeService(OUT_24V, IO_IN, IO_OUT, IO_IN, IO_OUT));
         RUN(c.svc.setToolDigitalIOTypeService(TOOL_DIGITAL_IO_2, IO_OUT));
         RUN(c.svc.setToolDigitalIOStatusService(TOOL_DIGITAL_IO_1, IO_STATUS_VALID));
         RobotToolAllIOStatus status;
         std::memset(&status, 0, sizeof(status));
         RUN(c.svc.getToolAllIOStatusService(status));
         EXPECT_EQ(OUT_24V, status.powerType);
         const ToolIOType directions[4] = {IO_IN, IO_OUT, IO_OUT, IO_OUT};
         for (int i = 0; i < 4; ++i)
           EXPECT_EQ(directions[i], ToolIOType{status.digitalIoStatus[i].ioType}) << i;
         EXPECT_EQ(1, status.digitalIoStatus[1].ioData);
         return 0;
       }},
      {"tool power voltage", CommunicationType_GetToolPowerVoltage, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         // After 24 V is selected, any positive measured voltage passes.
         RUN(c.svc.setToolPowerVoltageTypeService(OUT_24V));
         double volts = -1;
         RUN(c.svc.getToolPowerVoltageStatusService(volts));
         EXPECT_GT(volts, 0.0);
         return 0;
       }},
      {"tool digital io", CommunicationType_GetToolAllDigitalIOStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         std::vector<RobotDiagnosisIODesc> all;
         RUN(c.svc.getToolAllDigitalIOStatusService(all));
         // The simulated tool has four digital IOs and two analog inputs.
         EXPECT_EQ(4u, all.size());
         return 0;
       }},
      {"tool analog io", CommunicationType_GetToolAllAIStatus, ErrCode_CreateRequestFailed,
       [](Ctx& c) {
         std::vector<RobotAnalogIODesc> all;
         RUN(c.svc.getToolAllAIStatusService(all));
         EXPECT_EQ(2u, all.size());
         return 0;
       }},
  };
  return cases;
}

// A control service logged in to a scripted peer that records each request.
class ControlCapturedRequests : public ctl_test::LoggedInControl {};

class ControlCommands : public SimFixture {
 protected:
  // Powered with brakes released, so that motion-like commands are accepted.
  void configure(kavisim::SimConfig& config) override { config.armReady = true; }
  // type and dh are filled by the login but not used here.
  void SetUp() override {
    SimFixture::SetUp();
    RobotType type;
    RobotDhPara dh;
    ASSERT_EQ(ErrnoSucc, svc.loginService("127.0.0.1", port(), "user", "pw", type, dh));
  }
  void TearDown() override {
    svc.logoutService();
    SimFixture::TearDown();
  }
  RobotControlServices svc;
};

// One ctest case per command and outcome, named after the command.
class ControlCommandTable : public ControlCommands, public ::testing::WithParamInterface<size_t> {
 protected:
  // Picks the table entry for this test's parameter.
  const CommandCase& command() const { return commandCases()[GetParam()]; }
};

std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
  // gtest parameter names accept only letters, digits and underscores, so every other character
  // becomes '_'. For example, "board DO all" becomes "board_DO_all".
  std::string name = commandCases()[info.param].name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  }
  return name;
}

TEST_P(ControlCommandTable, AnswersAndReadsBack) {
  Ctx ctx{svc, sim()};
  // In the answered run, every step of the chain must succeed.
  EXPECT_EQ(ErrnoSucc, command().run(ctx));
}

// Only the answer of faultType is garbled, and earlier steps of a chain use other command types.
// The first failing result is therefore that command's decode failure; in "tcp param", for
// example, the set succeeds and the get fails.
TEST_P(ControlCommandTable, GarbledAnswerGivesTheDecodeFailureCode) {
  Ctx ctx{svc, sim()};
  kavisim::CommandFault fault;
  fault.garble = true;
  faults().set(command().faultType, fault);
  EXPECT_EQ(command().garbledCode, command().run(ctx));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand,
                         ControlCommandTable,
                         ::testing::Range<size_t>(0, commandCases().size()),
                         caseName);

// Controller code 4 maps to ErrCode_RealRobotNoExist, and any other refusal here maps to
// ErrCode_ResponseReturnError. Each loop pass replaces the faults set by the pass before.
TEST_F(ControlCommands, RefusedCommandsReportTheControllerCode) {
  for (int code : {2, 4}) {
    kavisim::CommandFault fault;
    fault.errorCode = code;
    faults().set(CommunicationType_SetRobotAtOriginPose, fault);
    faults().set(CommunicationType_GetRobotJointAngle, fault);
    // Both commands must report the same mapped code.
    const int expected = code == 4 ? ErrCode_RealRobotNoExist : ErrCode_ResponseReturnError;
    EXPECT_EQ(expected, svc.setRobotAtOriginPoseService());
    JointParam q{};
    EXPECT_EQ(expected, svc.getCurrentJointAngle(q));
  }
}

TEST_F(ControlCommands, BadArgumentsAreRefusedBeforeSending) {
  // Comparing the request count before and after shows that the out-of-range DI lookups never
  // reach the controller.
  const uint64_t before = sim().receivedCount(CommunicationType_GetInterfaceBoardOneDIStatus);
  IO_STATUS status = IO_STATUS_VALID;
  // DI index 256 and -1 are refused, as is AO index 300.
  EXPECT_EQ(ErrCode_ParamError, svc.getInterfaceBoardDIStatusService(256, status));
  EXPECT_EQ(ErrCode_ParamError, svc.getInterfaceBoardDIStatusService(-1, status));
  EXPECT_EQ(ErrCode_ParamError, svc.setInterfaceBoardAOStatusService(300, 1.0));
  EXPECT_EQ(ErrCode_ParamError, svc.getRobotJointStatus(nullptr, 6));
  EXPECT_EQ(ErrCode_ParamError, svc.setRobotOrpeError(nullptr, 3));
  EXPECT_EQ(ErrCode_ParamError, svc.updateRobotBoardFirmwareService(
                                    update_master_board_firmware_trans_data, nullptr, 10));
  EXPECT_EQ(ErrCode_ParamError,
            svc.startupOfflineExcitTrajService(nullptr, Dyn_identify_traj_robot, 0));
  EXPECT_EQ(before, sim().receivedCount(CommunicationType_GetInterfaceBoardOneDIStatus));
}

// IO writes with one description: the fields the command names carry the
// values, every other field is 0 (as the controller reads them).
TEST_F(ControlCapturedRequests, OneDescriptionIoWritesFillOnlyTheirNamedFields) {
  struct Case {
    const char* name;
    int type;
    std::function<int(RobotControlServices&)> run;
    unsigned addr, value, ioType;
  };
  // Expected values for each call: DO 7 set valid sends addr 7, value 1. 24 V power sends addr 0,
  // value 2. Tool IO 2 set to OUT sends addr 2, value 1. Tool IO 1 set valid sends addr 1, value
  // 1. The type is 0 in every case.
  const Case cases[] = {
      {"board DO", CommunicationType_SetInterfaceBoardOneDOStatus,
       [](RobotControlServices& s) {
         return s.setInterfaceBoardDOStatusService(7, IO_STATUS_VALID);
       },
       7, 1, 0},
      {"tool power type", CommunicationType_SetToolPowerVoltageType,
       [](RobotControlServices& s) { return s.setToolPowerVoltageTypeService(OUT_24V); }, 0, 2, 0},
      {"tool io type", CommunicationType_SetToolDigitalIOType,
       [](RobotControlServices& s) {
         return s.setToolDigitalIOTypeService(TOOL_DIGITAL_IO_2, IO_OUT);
       },
       2, 1, 0},
      {"tool io status", CommunicationType_SetToolDigitalIOStatus,
       [](RobotControlServices& s) {
         return s.setToolDigitalIOStatusService(TOOL_DIGITAL_IO_1, IO_STATUS_VALID);
       },
       1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ErrnoSucc, c.run(svc));
    // The peer keeps each request payload by command type, and each call must have produced
    // exactly one.
    const auto texts = peer.texts(c.type);
    ASSERT_EQ(1u, texts.size());
    ctl_test::comm::ProtoCommunicationRobotDiagnosisIOData request;
    // Each payload must parse as a diagnosis IO message holding exactly one description.
    ASSERT_TRUE(request.ParseFromString(texts[0]));
    ASSERT_EQ(1, request.iodesc_size());
    EXPECT_EQ(c.addr, request.iodesc(0).addr());
    EXPECT_EQ(c.value, request.iodesc(0).value());
    EXPECT_EQ(c.ioType, request.iodesc(0).type());
  }
}

// Descriptors above the 1024 that a select set can hold: login, a request
// and a push all work.
class ControlWithManyOpenFiles : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &m_saved));
    rlimit raised = m_saved;
    // The soft limit is raised to at least 1300, giving room beyond the 1100 open files. If the
    // hard limit is finite and lower, the test is skipped.
    if (raised.rlim_cur < kOpenFiles + 200)
      raised.rlim_cur = kOpenFiles + 200;
    if (raised.rlim_max != RLIM_INFINITY && raised.rlim_cur > raised.rlim_max) {
      GTEST_SKIP() << "descriptor limit " << raised.rlim_max << " is too low";
    }
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
    // New descriptors take the lowest free number. With 1100 of them held open, the socket that
    // login opens gets a number above 1024.
    for (unsigned i = 0; i < kOpenFiles; ++i) {
      // O_CLOEXEC keeps these descriptors from passing into child processes.
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      m_files.push_back(fd);
    }
  }
  // The service logs out before the files are closed, and the saved limit is restored last.
  void TearDown() override {
    svc.logoutService();
    for (int fd : m_files)
      close(fd);
    setrlimit(RLIMIT_NOFILE, &m_saved);
    SimFixture::TearDown();
  }

  static constexpr unsigned kOpenFiles = 1100;
  RobotControlServices svc;
  std::vector<int> m_files;
  rlimit m_saved{};
};

TEST_F(ControlWithManyOpenFiles, RequestAndPushWorkOnAHighDescriptor) {
  RobotType type;
  RobotDhPara dh;
  // Login, one request and a push callback all have to work on the high descriptor.
  ASSERT_EQ(ErrnoSucc, svc.loginService("127.0.0.1", port(), "user", "pw", type, dh));
  JointParam q{};
  EXPECT_EQ(ErrnoSucc, svc.getCurrentJointAngle(q));
  std::atomic<int> pushes{0};
  // A captureless lambda converts to the plain callback pointer. The counter is atomic because the
  // callback runs on another thread.
  svc.robotServiceRegisterRealTimeRoadPointCallbackService(
      [](const wayPoint_S*, void* arg) { ++*static_cast<std::atomic<int>*>(arg); }, &pushes);
  ASSERT_EQ(ErrnoSucc, svc.setRealTimeJointAnglePush(true));
  EXPECT_TRUE(rskavi_test::waitUntil([&] { return pushes.load() > 0; }));
  // Pushing is stopped and the callback unregistered before pushes goes out of scope, because the
  // callback holds its address.
  svc.setRealTimeJointAnglePush(false);
  svc.robotServiceRegisterRealTimeRoadPointCallbackService(nullptr, nullptr);
}

}  // namespace
