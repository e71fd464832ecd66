// conveyor_tracking: sets up conveyor tracking (belt, encoder scale, camera
// pose, tracking window), queues three objects as a camera would report them,
// and follows the controller's start-up and catch-up events.
// With kavi-sim the belt runs along the camera frame's x axis; positions
// along the belt are measured from the point nearest the arm's base, and the
// arm starts with an object inside [-upstream, +downstream] and lets it go at
// the track's downstream end (see the simulator's ConveyorFollowPlan).
// Usage: conveyor_tracking <host> <port>. Exits 0 when every object was
// caught up with.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kObjects = 3;
constexpr double kBeltSpeed = 0.05;          // [m/s]
constexpr uint32_t kCountsPerMeter = 20000;  // encoder counts per metre of belt
constexpr double kObjectSpacing = 0.06;      // [m] between objects on the belt

struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int caughtUp = 0;
};

void onEvent(const RobotEventInfo* e, void* arg) {
  auto* p = static_cast<Progress*>(arg);
  std::lock_guard<std::mutex> lock(p->mutex);
  if (e->eventType == RobotEvent_ConveyorTrackRobotStartup) {
    ++p->started;
    std::printf("     event: arm starts following object %d\n", p->started);
  } else if (e->eventType == RobotEvent_ConveyorTrackRobotCatchup) {
    ++p->caughtUp;
    std::printf("     event: arm caught up with object %d\n", p->caughtUp);
  } else {
    return;
  }
  std::fflush(stdout);
  p->changed.notify_all();
}

bool check(const char* step, int ret, ServiceInterface& robot) {
  std::printf("%-4s %-36s %d %s\n", ret == ErrnoSucc ? "ok" : "FAIL", step, ret,
              robot.getErrDescByCode(static_cast<RobotErrorCode>(ret)).c_str());
  std::fflush(stdout);
  return ret == ErrnoSucc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <host> <port>\n", argv[0]);
    return 2;
  }
  ServiceInterface robot;
  Progress progress;
  if (!check("login", robot.robotServiceLogin(argv[1], std::atoi(argv[2]), "kavi", "123456"),
             robot))
    return 1;
  robot.robotServiceRegisterRobotEventInfoCallback(onEvent, &progress);

  ToolDynamicsParam payload;
  ServiceInterface::initToolDynamicsParamDataType(payload);
  ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
  int ret = robot.rootServiceRobotStartup(payload, 6, true, true, 1000, state, true);
  if (ret == ErrnoSucc && state != ROBOT_SERVICE_WORKING)
    ret = ErrCode_Failed;
  bool ok = check("start-up", ret, robot);

  // Place the camera 4 cm upstream of the flange and 5 cm below it, the belt
  // running along base x.
  wayPoint_S here;
  ok = ok && check("read current waypoint", robot.robotServiceGetCurrentWaypointInfo(here), robot);
  const Pos flange = here.cartPos.position;
  RobotCameraCalib camera;
  camera.toolInEndPosition = Pos{flange.x - 0.04, flange.y, flange.z - 0.05};
  camera.toolInEndOrientation = Ori{1, 0, 0, 0};
  const double seen = camera.toolInEndPosition.x;  // where the camera sees objects along the belt
  ToolInEndDesc tool;
  ServiceInterface::initToolInEndDescDataType(tool);

  ok = ok && check("conveyor tool", robot.robotServiceSetRobotTool(tool), robot);
  ok = ok && check("camera calibration", robot.robotServiceSetRobotCameraCalib(camera), robot);
  ok = ok && check("encoder counts per metre",
                   robot.robotServiceSetEncoderValPerMeter(kCountsPerMeter), robot);
  ok = ok && check("belt speed", robot.robotServiceSetConveyorVelc(kBeltSpeed), robot);
  ok = ok && check("belt direction", robot.robotServiceSetConveyorDir(1), robot);
  ok = ok && check("start window upstream",
                   robot.robotServiceSetStartWindowUpstream(-(seen - 0.01)), robot);
  ok = ok && check("start window downstream",
                   robot.robotServiceSetStartWindowDownstream(seen + 0.07), robot);
  ok = ok &&
       check("track downstream", robot.robotServiceSetConveyorTrackDownstream(seen + 0.1), robot);
  ok = ok &&
       check("tracking speed limit", robot.robotServiceSetRobotConveyorTrackMaxVelc(0.5), robot);
  ok = ok && check("tracking acceleration limit",
                   robot.robotServiceSetRobotConveyorTrackMaxAcc(2.0), robot);
  ok = ok && check("system delay", robot.robotServiceSetRobotConveyorSystemDelay(0.0), robot);
  ok = ok && check("encoder reset", robot.robotServiceSetConveyorEncoderReset(), robot);
  ok = ok && check("enable tracking", robot.robotServiceEnableConveyorTrack(), robot);
  ok = ok && check("belt start", robot.robotServiceSetConveyorStartup(), robot);

  // A camera reports each object with the encoder count of its image.
  int stamp = 0;
  ok = ok && check("read encoder", robot.robotServiceGetConveyorEncoderVal(stamp), robot);
  for (int k = 0; ok && k < kObjects; ++k) {
    const Pos inCamera{-kObjectSpacing * k, 0.0, 0.0};
    ok = check("queue object",
               robot.robotServiceAppendObject2ConveyorTrackQueue(inCamera, Ori{1, 0, 0, 0},
                                                                 static_cast<uint32_t>(stamp)),
               robot);
  }

  if (ok) {
    std::unique_lock<std::mutex> lock(progress.mutex);
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    ok = progress.changed.wait_until(lock, deadline, [&] { return progress.caughtUp == kObjects; });
  }
  std::printf("%-4s %-36s\n", ok ? "ok" : "FAIL", "caught up with every object");
  int encoder = 0;
  if (robot.robotServiceGetConveyorEncoderVal(encoder) == ErrnoSucc)
    std::printf("     encoder at %d counts (%.3f m of belt)\n", encoder,
                encoder / double(kCountsPerMeter));
  check("belt stop", robot.robotServiceSetConveyorStop(), robot);

  robot.robotServiceRobotShutdown(true);
  robot.robotServiceLogout();
  std::printf("conveyor_tracking: %s\n", ok ? "all steps succeeded" : "a step failed");
  return ok ? 0 : 1;
}
