# First program with the rskavi package: connect, power the arm up, move,
# read the state, stream a few pushed samples, log out.
# Usage: python3 first_program_rskavi.py HOST PORT
import sys

import rskavi

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 8899

try:
    with rskavi.Robot(host, port) as robot:          # logs out on leaving, also on an error
        robot.startup()                               # power on, brakes off; blocks
        robot.set_joint_limits(speed=(1.0,) * 6,      # rad/s
                               acceleration=(1.0,) * 6)  # rad/s^2
        robot.move_joint([0.0, -0.2, 1.2, 0.3, 1.5708, 0.0])  # rad; blocks
        x, y, z = robot.flange_pose.position
        print("flange at x=%.3f y=%.3f z=%.3f m" % (x, y, z))

        with robot.stream(["waypoint"]) as samples:   # pushed by the controller
            for sample in samples:
                print("sample %d at t=%.3f s: q1=%.4f rad" % (sample.seq, sample.t,
                                                              sample.joints.q1))
                if sample.seq >= 3:
                    break
except rskavi.RobotError as e:
    sys.exit("robot error %d (%s): %s" % (e.code, e.text, e))
