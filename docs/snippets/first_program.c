/* First program (C): log in, power the arm up, one joint move, read the pose, log out.
 * Usage: first_program_c HOST PORT */
#include <stdio.h>
#include <stdlib.h>

#include <rskavi/rsapi.h>

int main(int argc, char** argv) {
  const char* host = argc > 1 ? argv[1] : "127.0.0.1";
  int port = argc > 2 ? atoi(argv[2]) : 8899;
  RSHD rshd = 0;

  rs_initialize();
  if (rs_create_context(&rshd) != RS_SUCC)
    return 1;
  int ret = rs_login(rshd, host, port);
  if (ret != RS_SUCC) {
    printf("login failed: %d %s\n", ret, rs_str_error(ret));
    return 1;
  }

  /* Power on and release the brakes; returns once start-up is done. */
  ToolDynamicsParam tool = {0};
  ROBOT_SERVICE_STATE state = ROBOT_SERVICE_READY;
  if (rs_robot_startup(rshd, &tool, 6, true, true, 1000, &state) != RS_SUCC)
    return 1;

  /* A blocking joint move. */
  JointVelcAccParam velc, acc;
  for (int i = 0; i < 6; ++i) {
    velc.jointPara[i] = 1.0; /* [rad/s] */
    acc.jointPara[i] = 1.0;  /* [rad/s^2] */
  }
  rs_init_global_move_profile(rshd);
  rs_set_global_joint_maxvelc(rshd, &velc);
  rs_set_global_joint_maxacc(rshd, &acc);
  double target[6] = {0.0, -0.2, 1.2, 0.3, 1.5708, 0.0}; /* [rad] */
  if (rs_move_joint(rshd, target, true) != RS_SUCC)
    return 1;

  wayPoint_S now;
  rs_get_current_waypoint(rshd, &now);
  printf("flange at x=%.3f y=%.3f z=%.3f m\n", now.cartPos.position.x, now.cartPos.position.y,
         now.cartPos.position.z);

  rs_robot_shutdown(rshd);
  rs_logout(rshd);
  rs_destory_context(rshd);
  rs_uninitialize();
  return 0;
}
