// offline_track: fills the controller's offline track with a joint-space
// sweep computed here, plays it back with a blocking start and waits for the
// arrival, then runs a short CAN-bus stream. The controller plays one
// waypoint per control period (kavi-sim: 10 ms), so the track below lasts
// about 3 s.
// Usage: offline_track <host> <port>. Exits 0 when every step succeeded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ServiceInterface.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWaypoints = 301;  // 300 control periods
constexpr size_t kBatch = 5000;  // largest batch one append takes
constexpr double kSweep = 0.3;   // [rad] joint 1 turns this far and back
constexpr double kPi = 3.14159265358979323846;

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
  if (!check("login", robot.robotServiceLogin(argv[1], std::atoi(argv[2]), "kavi", "123456"),
             robot))
    return 1;

  ToolDynamicsParam payload;
  ServiceInterface::initToolDynamicsParamDataType(payload);
  ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
  int ret = robot.rootServiceRobotStartup(payload, 6, true, true, 1000, state, true);
  if (ret == ErrnoSucc && state != ROBOT_SERVICE_WORKING)
    ret = ErrCode_Failed;
  bool ok = check("start-up", ret, robot);

  // The sweep starts where the arm stands, so playback needs no approach.
  wayPoint_S here;
  ok = ok && check("read current waypoint", robot.robotServiceGetCurrentWaypointInfo(here), robot);
  std::vector<wayPoint_S> track;
  for (int k = 0; ok && k < kWaypoints; ++k) {
    double q[6];
    for (int j = 0; j < 6; ++j)
      q[j] = here.jointpos[j];
    q[0] += kSweep * std::sin(kPi * k / (kWaypoints - 1));  // out and back
    wayPoint_S w;
    ok = robot.robotServiceRobotFk(q, 6, w) == ErrnoSucc;
    track.push_back(w);
  }

  ok = ok && check("clear offline track", robot.robotServiceOfflineTrackWaypointClear(), robot);
  for (size_t first = 0; ok && first < track.size(); first += kBatch) {
    std::vector<wayPoint_S> batch(
        track.begin() + static_cast<std::ptrdiff_t>(first),
        track.begin() + static_cast<std::ptrdiff_t>(std::min(track.size(), first + kBatch)));
    ok = check("append waypoints", robot.robotServiceOfflineTrackWaypointAppend(batch), robot);
  }
  if (ok) {
    const auto start = Clock::now();
    ok = check("play offline track (blocking)", robot.robotServiceOfflineTrackMoveStartup(true),
               robot);
    std::printf("     playback took %.2f s for %d waypoints\n",
                std::chrono::duration<double>(Clock::now() - start).count(), kWaypoints);
  }

  // CAN-bus streaming: the joints follow each position as it arrives; the
  // application sets the pace.
  ok = ok && check("enter CAN-bus mode", robot.robotServiceEnterTcp2CanbusMode(), robot);
  for (int k = 0; ok && k < 50; ++k) {
    double q[6];
    for (int j = 0; j < 6; ++j)
      q[j] = here.jointpos[j];
    q[5] += 0.002 * k;
    wayPoint_S w;
    robot.robotServiceRobotFk(q, 6, w);
    ok = robot.robotServiceSetRobotPosData2Canbus(std::vector<wayPoint_S>{w}) == ErrnoSucc;
  }
  ok = check("stream 50 positions", ok ? ErrnoSucc : ErrCode_Failed, robot) && ok;
  ok = check("leave CAN-bus mode", robot.robotServiceLeaveTcp2CanbusMode(), robot) && ok;

  robot.robotServiceRobotShutdown(true);
  robot.robotServiceLogout();
  std::printf("offline_track: %s\n", ok ? "all steps succeeded" : "a step failed");
  return ok ? 0 : 1;
}
