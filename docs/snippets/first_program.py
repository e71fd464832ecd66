# First program (Python): log in, power the arm up, one joint move, read the pose, log out.
# Usage: python3 first_program.py HOST PORT
import sys

import libpy3kaviheron as kavi

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 8899

kavi.initialize()
rshd = kavi.create_context()
ret = kavi.login(rshd, host, port)
if ret != 0:
    sys.exit("login failed: %s" % ret)

# Power on and release the brakes; returns once start-up is done.
tool = {"payload": 0.0, "position": (0.0, 0.0, 0.0), "inertia": (0.0,) * 6}
if kavi.robot_startup(rshd, 6, tool) != 0:
    sys.exit("start-up failed")

# A blocking joint move.
kavi.init_global_move_profile(rshd)
kavi.set_joint_maxvelc(rshd, (1.0,) * 6)  # [rad/s]
kavi.set_joint_maxacc(rshd, (1.0,) * 6)   # [rad/s^2]
if kavi.move_joint(rshd, (0.0, -0.2, 1.2, 0.3, 1.5708, 0.0)) != 0:
    sys.exit("move failed")

now = kavi.get_current_waypoint(rshd)
print("flange at x=%.3f y=%.3f z=%.3f m" % tuple(now["pos"]))

kavi.robot_shutdown(rshd)
kavi.logout(rshd)
kavi.destory_context(rshd)
kavi.uninitialize()
