/* A C program over the flat interface: log in, power the arm up, make a
 * blocking joint move, read an input, receive events through the callback,
 * log out.   Usage: rsapi_example [host [port]]   (default 127.0.0.1 8899) */
#define _POSIX_C_SOURCE 200809L

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "rsapi.h"

static atomic_int g_startupDone = 0;
static atomic_int g_arrivals = 0;

/* Runs on the connection's receive thread: keep it short. */
static void onRobotEvent(const RobotEventInfo* event, void* arg) {
  (void)arg;
  if (event->eventType == RobotEvent_robotStartupDoneResult)
    atomic_store(&g_startupDone, 1);
  if (event->eventType == RobotEvent_atTrackTargetPos)
    atomic_fetch_add(&g_arrivals, 1);
  printf("event %d code %d%s%s\n", (int)event->eventType, event->eventCode,
         event->eventContent.length > 0 ? " text " : "",
         event->eventContent.length > 0 ? event->eventContent.text : "");
}

/* Waits up to 3 s for *counter to reach at least `least`. */
static int waitFor(atomic_int* counter, int least) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 300 && atomic_load(counter) < least; ++i)
    nanosleep(&step, NULL);
  return atomic_load(counter) >= least;
}

static int check(const char* what, int result) {
  if (result != RS_SUCC)
    fprintf(stderr, "%s failed: %d (%s)\n", what, result, rs_str_error(result));
  return result == RS_SUCC;
}

int main(int argc, char** argv) {
  const char* host = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = argc > 2 ? atoi(argv[2]) : 8899;
  RSHD rshd = 0;
  int ok = 1;

  rs_initialize();
  if (!check("rs_create_context", rs_create_context(&rshd)))
    return 1;
  ok = ok &&
       check("rs_setcallback_robot_event", rs_setcallback_robot_event(rshd, onRobotEvent, NULL));
  ok = ok && check("rs_login", rs_login(rshd, host, port));

  if (ok) {
    ToolDynamicsParam tool = {0};
    ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
    ok = check("rs_robot_startup", rs_robot_startup(rshd, &tool, 6, true, true, 1000, &state));
    printf("start-up state %d\n", (int)state);
  }
  if (ok) {
    JointVelcAccParam limits;
    for (int i = 0; i < 6; ++i)
      limits.jointPara[i] = 1.5; /* rad/s, rad/s^2 */
    ok = check("rs_set_global_joint_maxacc", rs_set_global_joint_maxacc(rshd, &limits)) &&
         check("rs_set_global_joint_maxvelc", rs_set_global_joint_maxvelc(rshd, &limits));
  }
  if (ok) {
    double target[6] = {0.2, -0.2, 1.6, 0.3, 1.5, 0.1};
    wayPoint_S here;
    ok = check("rs_move_joint", rs_move_joint(rshd, target, true)) &&
         check("rs_get_current_waypoint", rs_get_current_waypoint(rshd, &here));
    if (ok) {
      printf("flange at (%.4f, %.4f, %.4f) m\n", here.cartPos.position.x, here.cartPos.position.y,
             here.cartPos.position.z);
    }
  }
  if (ok) {
    double value = -1;
    ok = check("rs_get_board_io_status_by_name",
               rs_get_board_io_status_by_name(rshd, RobotBoardUserDI, "U_DI_00", &value));
    printf("U_DI_00 = %.0f\n", value);
  }
  if (ok)
    ok = check("rs_robot_shutdown", rs_robot_shutdown(rshd));

  /* The events reach the callback on the receive thread, possibly just after
   * the call they completed has returned. */
  if (ok && (!waitFor(&g_startupDone, 1) || !waitFor(&g_arrivals, 1))) {
    fprintf(stderr, "events missing: start-up done %d, arrivals %d\n", atomic_load(&g_startupDone),
            atomic_load(&g_arrivals));
    ok = 0;
  }

  rs_logout(rshd);
  rs_destory_context(rshd);
  rs_uninitialize();
  printf(ok ? "done\n" : "failed\n");
  return ok ? 0 : 1;
}
