// Offline tracks and conveyor tracking through the facade against the
// embedded simulator: blocking starts in real time, and a conveyor run whose
// objects the flange follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ConveyorFollowPlan.h"
#include "FacadeTestSupport.h"
#include "SimFixture.h"
#include "WaitUntil.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

// The simulator runs on the wall clock: a push delivered late shows the belt
// moved on (5 cm/s: 0.05 mm per millisecond). A busy machine can deliver a
// single push a hundred milliseconds late (5.6 mm seen in a plain build), a
// sanitized build several times slower more often. So 99 % of the pushes must
// meet the tight bound and only the worst single one is allowed 20 mm.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kP99FlangeError = 0.020;
#else
constexpr double kP99FlangeError = 0.005;
#endif
constexpr double kWorstFlangeError = 0.020;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class OfflineSim : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }

  void SetUp() override {
    SimFixture::SetUp();
    rskavi_test::restoreDefaultProfile(robot);
    ASSERT_EQ(robot.robotServiceLogin("127.0.0.1", port(), "kavi", "123456"), ErrnoSucc);
    ASSERT_EQ(robot.robotServiceGetCurrentWaypointInfo(home), ErrnoSucc);
  }
  void TearDown() override {
    robot.robotServiceLogout();
    rskavi_test::restoreDefaultProfile(robot);
    SimFixture::TearDown();
  }

  // Fills the controller's track with n waypoints from the current pose,
  // joint 1 turning 1 mrad per waypoint, in batches of at most 5000.
  void fillTrack(int n) {
    ASSERT_EQ(robot.robotServiceOfflineTrackWaypointClear(), ErrnoSucc);
    std::vector<wayPoint_S> batch;
    for (int k = 0; k < n; ++k) {
      double q[6];
      std::copy(home.jointpos, home.jointpos + 6, q);
      q[0] += 0.001 * k;
      wayPoint_S w;
      ASSERT_EQ(robot.robotServiceRobotFk(q, 6, w), ErrnoSucc);
      batch.push_back(w);
      if (batch.size() == 5000 || k == n - 1) {
        ASSERT_EQ(robot.robotServiceOfflineTrackWaypointAppend(batch), ErrnoSucc);
        batch.clear();
      }
    }
  }

  ServiceInterface robot;
  wayPoint_S home;
};

TEST_F(OfflineSim, BlockingStartReturnsWhenThePlaybackHasEnded) {
  fillTrack(201);  // 200 intervals of 10 ms
  // The playback's real duration as the simulated arm moved: a loaded
  // machine may stall the simulator's step and stretch it beyond 2 s.
  std::atomic<bool> watching{true}, ended{false};
  Clock::time_point moveStart{}, moveEnd{};  // read after the join
  std::thread watcher([&] {
    bool moved = false;
    while (watching) {
      const bool moving = arm().snapshot().moving;
      if (moving && !moved)
        moveStart = Clock::now();
      if (!moving && moved) {
        moveEnd = Clock::now();
        ended = true;
        return;
      }
      moved = moved || moving;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = Clock::now();
  const int ret = robot.robotServiceOfflineTrackMoveStartup(true);
  const double took = secondsSince(start);
  rskavi_test::waitUntil([&] { return ended.load(); }, std::chrono::milliseconds(500));
  watching = false;
  watcher.join();
  ASSERT_EQ(ret, ErrnoSucc);
  ASSERT_TRUE(ended) << "the arm never came to rest";
  const double played = std::chrono::duration<double>(moveEnd - moveStart).count();
  EXPECT_GE(played, 1.95) << "one waypoint per 10 ms";
  EXPECT_NEAR(took, played, 0.1 * played);
  wayPoint_S end;
  ASSERT_EQ(robot.robotServiceGetCurrentWaypointInfo(end), ErrnoSucc);
  EXPECT_NEAR(end.jointpos[0], home.jointpos[0] + 0.2, 1e-9);
}

TEST_F(OfflineSim, StopOrDroppedConnectionEndsABlockingStartAtOnce) {
  fillTrack(301);  // 3 s
  // A stop from another thread: the arm brakes (joint 1 turns at 0.1 rad/s,
  // so within a few tens of milliseconds) and the start reports the
  // interruption.
  Clock::time_point stopped;
  auto stopper = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stopped = Clock::now();
    return robot.robotServiceOfflineTrackMoveStop();
  });
  EXPECT_EQ(robot.robotServiceOfflineTrackMoveStartup(true), ErrCode_MotionInterruptedByEvent);
  const double afterStop = secondsSince(stopped);
  EXPECT_EQ(stopper.get(), ErrnoSucc);
  EXPECT_LT(afterStop, 1.0);

  // The controller drops the connection half-way (at 1.5 s of 3 s).
  fillTrack(301);
  faults().armCloseMidMove(true);
  const auto start = Clock::now();
  EXPECT_EQ(robot.robotServiceOfflineTrackMoveStartup(true), ErrCode_MotionInterruptedByEvent);
  EXPECT_GT(secondsSince(start), 1.3);
  // The simulated arm plays on after the drop: the start did not wait for it.
  EXPECT_TRUE(arm().snapshot().moving) << "returned only after the playback";
}

// What the application sees of a conveyor run: the pushed flange poses with
// the simulator's belt at that moment, and the conveyor events.
struct ConveyorWatch {
  std::mutex mutex;
  std::vector<int> events;
  std::vector<double> errors;  // flange to followed object [m], after its catch-up
  int following = -1;          // object index whose catch-up was reported
  kavisim::SimState* state = nullptr;

  static void onEvent(const RobotEventInfo* e, void* arg) {
    auto* w = static_cast<ConveyorWatch*>(arg);
    std::lock_guard<std::mutex> lock(w->mutex);
    if (e->eventType == RobotEvent_ConveyorTrackRobotStartup ||
        e->eventType == RobotEvent_ConveyorTrackRobotCatchup) {
      w->events.push_back(e->eventType);
      if (e->eventType == RobotEvent_ConveyorTrackRobotCatchup)
        ++w->following;
    }
  }
  static void onWaypoint(const wayPoint_S* p, void* arg) {
    auto* w = static_cast<ConveyorWatch*>(arg);
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->following < 0)
      return;
    kavisim::ConveyorState c =
        w->state->read([](const kavisim::SimStateData& d) { return d.conveyor; });
    const auto k = static_cast<size_t>(w->following);
    if (k >= c.objects.size() || c.objects[k].done)
      return;
    double o[3];
    kavisim::ConveyorFollowPlan::objectPosition(c, c.objects[k], o);
    const Pos& f = p->cartPos.position;
    w->errors.push_back(std::hypot(f.x - o[0], f.y - o[1], f.z - o[2]));
  }
};

TEST_F(OfflineSim, ConveyorRunFlangeFollowsEachObject) {
  ConveyorWatch watch;
  watch.state = &state();
  ASSERT_EQ(robot.robotServiceRegisterRobotEventInfoCallback(&ConveyorWatch::onEvent, &watch),
            ErrnoSucc);
  ASSERT_EQ(robot.robotServiceRegisterRealTimeRoadPointCallback(&ConveyorWatch::onWaypoint, &watch),
            ErrnoSucc);

  // Belt along base x at 5 cm/s; the camera sees objects 4 cm upstream of
  // the flange and 5 cm below it.
  const Pos flange = home.cartPos.position;
  RobotCameraCalib camera;
  camera.toolInEndPosition = Pos{flange.x - 0.04, flange.y, flange.z - 0.05};
  camera.toolInEndOrientation = Ori{1, 0, 0, 0};
  const double s0 = camera.toolInEndPosition.x;
  ToolInEndDesc noTool;
  ServiceInterface::initToolInEndDescDataType(noTool);
  ASSERT_EQ(robot.robotServiceSetRobotTool(noTool), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetRobotCameraCalib(camera), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetEncoderValPerMeter(20000), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetConveyorVelc(0.05), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetConveyorDir(1), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetStartWindowUpstream(-(s0 - 0.01)), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetStartWindowDownstream(s0 + 0.07), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetConveyorTrackDownstream(s0 + 0.1), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetRobotConveyorTrackMaxVelc(0.5), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetRobotConveyorTrackMaxAcc(2.0), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetRobotConveyorSystemDelay(0.0), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetConveyorEncoderReset(), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceEnableConveyorTrack(), ErrnoSucc);
  ASSERT_EQ(robot.robotServiceSetConveyorStartup(), ErrnoSucc);

  int stamp = -1;
  ASSERT_EQ(robot.robotServiceGetConveyorEncoderVal(stamp), ErrnoSucc);
  EXPECT_GE(stamp, 0);
  const Ori upright{1, 0, 0, 0};
  ASSERT_EQ(robot.robotServiceAppendObject2ConveyorTrackQueue(Pos{0, 0, 0}, upright, stamp),
            ErrnoSucc);
  ASSERT_EQ(robot.robotServiceAppendObject2ConveyorTrackQueue(Pos{-0.05, 0, 0}, upright, stamp),
            ErrnoSucc);

  // Both objects are let go at the end of the tracking range (about 3 s).
  ASSERT_TRUE(rskavi_test::waitUntil(
      [&] {
        return state().read([](const kavisim::SimStateData& d) {
          return d.conveyor.objects.size() == 2 && d.conveyor.objects[1].done;
        });
      },
      std::chrono::milliseconds(8000)));
  ASSERT_EQ(robot.robotServiceSetConveyorStop(), ErrnoSucc);

  std::lock_guard<std::mutex> lock(watch.mutex);
  EXPECT_EQ(watch.events,
            (std::vector<int>{
                RobotEvent_ConveyorTrackRobotStartup, RobotEvent_ConveyorTrackRobotCatchup,
                RobotEvent_ConveyorTrackRobotStartup, RobotEvent_ConveyorTrackRobotCatchup}));
  ASSERT_GT(watch.errors.size(), 100u) << "pushed waypoints while following";
  std::vector<double> sorted = watch.errors;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p99 = sorted[sorted.size() * 99 / 100];
  const double worst = sorted.back();
  std::printf(
      "flange to object after catch-up: median %.3f mm, 99 %% %.3f mm, worst %.3f mm over %zu "
      "pushed waypoints\n",
      median * 1000, p99 * 1000, worst * 1000, sorted.size());
  // The push is sampled before the belt moves on by the delivery delay
  // (5 cm/s: 0.05 mm per millisecond), hence the room above the 1 mm of the
  // catch-up.
  EXPECT_LT(median, 0.0015);
  EXPECT_LT(p99, kP99FlangeError);
  EXPECT_LT(worst, kWorstFlangeError);
  for (const auto& o :
       state().read([](const kavisim::SimStateData& d) { return d.conveyor.objects; })) {
    EXPECT_FALSE(o.missed);
  }
}

}  // namespace
