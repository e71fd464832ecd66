// Churn: many login/logout cycles on one facade, and a controller killed while
// a request or a blocking move waits. After either, the process holds no more
// descriptors or threads than before, and no call waited past its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "CommunicationMateType.h"
#include "ConcurrencySupport.h"
#include "ServiceInterface.h"
#include "SimFixture.h"
#include "SoakSupport.h"
#include "WaitUntil.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;
using rskavi_test::waitUntil;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits (bounded) for the process's descriptors and threads to come back to
// the baseline and records both in the figures.
void expectBaseline(soak::Figures& figures, size_t fds, size_t threads) {
  const bool fdsBack =
      waitUntil([&] { return rskavi_test::openDescriptors() <= fds; }, std::chrono::seconds(10));
  const bool threadsBack =
      waitUntil([&] { return rskavi_test::threadCount() <= threads; }, std::chrono::seconds(10));
  figures.add("descriptors",
              std::to_string(fds) + "->" + std::to_string(rskavi_test::openDescriptors()));
  figures.add("threads",
              std::to_string(threads) + "->" + std::to_string(rskavi_test::threadCount()));
  EXPECT_TRUE(fdsBack) << rskavi_test::openDescriptors() << " descriptors, " << fds << " before";
  EXPECT_TRUE(threadsBack) << rskavi_test::threadCount() << " threads, " << threads << " before";
}

class SoakChurn : public SimFixture {};

TEST_F(SoakChurn, LoginLogoutCyclesKeepDescriptorsAndThreadsAtTheBaseline) {
  const int cycles = soak::scaled(50, 1000);
  soak::Figures figures("login/logout cycles", std::to_string(cycles) + " cycles");
  ServiceInterface robot;
  // The first login of the process installs the arm model and opens the
  // trace log: the baseline is taken after it.
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogin("127.0.0.1", port(), "soak", "soak"));
  ASSERT_EQ(ErrnoSucc, robot.robotServiceLogout());
  ASSERT_TRUE(waitUntil([&] { return sim().sessionCount() == 0; }, std::chrono::seconds(10)));
  const size_t fds = rskavi_test::openDescriptors();
  const size_t threads = rskavi_test::threadCount();

  std::map<std::string, int> failures;
  const auto start = Clock::now();
  for (int i = 0; i < cycles; ++i) {
    const int login = robot.robotServiceLogin("127.0.0.1", port(), "soak", "soak");
    if (login != ErrnoSucc) {
      ++failures["login " + std::to_string(login)];
      continue;
    }
    // Every tenth cycle also asks something, so the connection is used.
    RobotDiagnosis diagnosis;
    if (i % 10 == 0) {
      const int read = robot.robotServiceGetRobotDiagnosisInfo(diagnosis);
      if (read != ErrnoSucc)
        ++failures["diagnosis " + std::to_string(read)];
    }
    const int logout = robot.robotServiceLogout();
    if (logout != ErrnoSucc)
      ++failures["logout " + std::to_string(logout)];
  }
  const double ms = msSince(start);
  figures.add("ms per cycle", ms / cycles);
  EXPECT_TRUE(failures.empty()) << failures.size() << " kinds of failure, first: "
                                << (failures.empty() ? "" : failures.begin()->first);
  figures.add("failed calls", static_cast<double>(failures.size()));
  EXPECT_TRUE(waitUntil([&] { return sim().sessionCount() == 0; }, std::chrono::seconds(10)));
  expectBaseline(figures, fds, threads);
}

// One cycle against a kavi-sim process killed while `call` waits inside the
// library. Returns the call's result and the time from the kill to its return.
struct KillCycle {
  int result = -1;
  double msAfterKill = -1;
  bool ended = false;
};

KillCycle killDuringCall(const std::string& simArgs,
                         const std::function<int(ServiceInterface&)>& call,
                         std::chrono::milliseconds inside) {
  KillCycle out;
  soak::SimProcess sim(RSKAVI_SIM_PROGRAM, simArgs);
  if (!sim.started())
    return out;
  auto robot = std::make_unique<ServiceInterface>();
  if (robot->robotServiceLogin("127.0.0.1", sim.port(), "soak", "soak") != ErrnoSucc)
    return out;
  std::promise<int> result;
  std::future<int> done = result.get_future();
  std::thread caller([&] { result.set_value(call(*robot)); });
  // The call sends at once and then waits (a dropped answer waits 0.8 s, the
  // move several seconds); the kill lands inside that wait.
  std::this_thread::sleep_for(inside);
  const auto killed = Clock::now();
  sim.kill();
  out.ended = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!out.ended) {
    caller.detach();  // stuck: cannot be joined; the test fails on `ended`
    robot.release();
    return out;
  }
  out.msAfterKill = msSince(killed);
  caller.join();
  out.result = done.get();
  robot->robotServiceLogout();
  return out;
}

TEST(SoakKill, SimulatorKilledMidRequestEndsTheCallAndLeavesNothingBehind) {
  const int cycles = soak::scaled(6, 100);
  soak::Figures figures("simulator killed mid-request", std::to_string(cycles) + " cycles");
  const std::string dropDiagnosis =
      "--fault-drop " + std::to_string(CommunicationType_GetRobotDiagnosis);
  auto diagnosis = [](ServiceInterface& r) {
    RobotDiagnosis d;
    return r.robotServiceGetRobotDiagnosisInfo(d);
  };
  auto slowMove = [](ServiceInterface& r) {
    // About five seconds of motion: the kill comes well before arrival.
    JointVelcAccParam slow;
    for (double& v : slow.jointPara)
      v = 0.2;
    r.robotServiceInitGlobalMoveProfile();
    r.robotServiceSetGlobalMoveJointMaxVelc(slow);
    r.robotServiceSetGlobalMoveJointMaxAcc(slow);
    double target[6] = {1.0, 0, 0, 0, 0, 0};
    return r.robotServiceJointMove(target, true);
  };
  struct Case {
    const char* name;
    std::string simArgs;
    std::function<int(ServiceInterface&)> call;
    std::chrono::milliseconds inside;
  };
  const Case cases[] = {
      {"request whose answer never comes", dropDiagnosis, diagnosis,
       std::chrono::milliseconds(150)},
      {"blocking move", "--arm-ready", slowMove, std::chrono::milliseconds(500)},
  };

  // A first cycle warms up the process (trace log, arm model); the baseline follows it.
  KillCycle warm = killDuringCall(cases[0].simArgs, cases[0].call, cases[0].inside);
  ASSERT_TRUE(warm.ended);
  const size_t fds = rskavi_test::openDescriptors();
  const size_t threads = rskavi_test::threadCount();

  std::map<std::string, int> outcomes;
  double worstMs = 0;
  for (int i = 0; i < cycles; ++i) {
    const Case& c = cases[i % 2];
    SCOPED_TRACE(c.name);
    KillCycle k = killDuringCall(c.simArgs, c.call, c.inside);
    ASSERT_TRUE(k.ended) << "cycle " << i << ": the call still waits 5 s after the kill";
    worstMs = std::max(worstMs, k.msAfterKill);
    ++outcomes[std::string(c.name) + " -> " + std::to_string(k.result)];
    // The move ends as interrupted or as a lost connection; the request as a
    // lost connection (never its 0.8-s time-out, 10007).
    if (i % 2 == 0)
      EXPECT_EQ(ErrCode_SocketDisconnect, k.result) << "cycle " << i;
    else
      EXPECT_TRUE(k.result == ErrCode_SocketDisconnect ||
                  k.result == ErrCode_MotionInterruptedByEvent)
          << "cycle " << i << ": " << k.result;
  }
  std::string seen;
  for (const auto& o : outcomes)
    seen += (seen.empty() ? "" : "; ") + o.first + " x" + std::to_string(o.second);
  figures.add("outcomes", seen);
  figures.add("worst ms from kill to return", worstMs);
  expectBaseline(figures, fds, threads);
}

}  // namespace
