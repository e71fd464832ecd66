#!/usr/bin/python3
"""The demo session in Python: log in to a controller (or kavi-sim), start the
arm up, move it, read its status, shut it down, log out. Robot events are
printed by a callable the module calls from its own thread.

Usage (from the repository root, so the library finds ./config):
    PYTHONPATH=build/lib /usr/bin/python3 examples/python/demo.py HOST PORT
"""
import sys
import threading
import time

import libpy3kaviheron as robot

POSES = [(0.0, -0.26, 1.74, 0.44, 1.57, 0.0),
         (0.5, -0.10, 1.50, 0.05, 1.57, 0.3),
         (-0.3, -0.30, 1.60, 0.30, 1.40, -0.2)]
NO_TOOL = {"payload": 0.0, "position": (0.0, 0.0, 0.0), "inertia": (0.0,) * 6}
JIONT_CUBICSPLINE = 7

failures = 0
events = []


def on_event(event):
    """Runs on the module's event thread with one dict per event."""
    events.append(event)
    say("     event type %d code %d %s" % (event["type"], event["code"], event["content"]))


def say(line):
    """One write per line: the event thread prints too."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def step(name, result, ok=lambda r: r == 0):
    """Prints one step's outcome; a step fails on a non-zero code or None."""
    global failures
    good = result is not None and ok(result)
    failures += 0 if good else 1
    shown = result if isinstance(result, int) or result is None else ""
    say("%-4s %-44s %s" % ("ok" if good else "FAIL", name, shown))
    return good


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: %s <host> <port>" % sys.argv[0])
    host, port = sys.argv[1], int(sys.argv[2])
    say("demo.py: controller %s:%d" % (host, port))

    step("initialize", robot.initialize())
    h = robot.create_context()
    if not step("create context", h, ok=lambda r: True):
        return 1
    step("register event callback", robot.set_robot_event_callback(h, on_event))
    if not step("login", robot.login(h, host, port)):
        return 1

    step("start-up (blocking)", robot.robot_startup(h, 6, NO_TOOL))
    step("init move profile", robot.init_global_move_profile(h))
    step("set joint max acceleration", robot.set_joint_maxacc(h, (1.5,) * 6))
    step("set joint max velocity", robot.set_joint_maxvelc(h, (1.2,) * 6))
    step("set end max line acceleration", robot.set_end_max_line_acc(h, 0.5))
    step("set end max line velocity", robot.set_end_max_line_velc(h, 0.3))
    step("set end max angle acceleration", robot.set_end_max_angle_acc(h, 1.5))
    step("set end max angle velocity", robot.set_end_max_angle_velc(h, 1.0))

    for i, pose in enumerate(POSES):
        step("joint move to pose %d (blocking)" % (i + 1), robot.move_joint(h, pose))

    # A short straight line: the target joints come from inverse kinematics of
    # the current pose moved 5 cm along base x.
    here = robot.get_current_waypoint(h)
    if step("read current waypoint", here, ok=lambda r: True):
        goal = (here["pos"][0] + 0.05, here["pos"][1], here["pos"][2])
        target = robot.inverse_kin(h, tuple(here["joint"]), goal, tuple(here["ori"]))
        if step("inverse kinematics 5 cm along x", target, ok=lambda r: True):
            step("line move 5 cm along x (blocking)", robot.move_line(h, tuple(target["joint"])))

    step("clear waypoints", robot.remove_all_waypoint(h))
    for pose in POSES:
        robot.add_waypoint(h, pose)
    step("track move through 3 waypoints (blocking)", robot.move_track(h, JIONT_CUBICSPLINE))

    step("relative offset +3 cm z", robot.set_relative_offset_on_base(h, (0.0, 0.0, 0.03),
                                                                        (1.0, 0.0, 0.0, 0.0)))
    step("relative move +3 cm z (blocking)", robot.move_joint(h, POSES[0]))
    step("relative offset off", robot.set_relative_offset_on_base(h, (0.0, 0.0, 0.0),
                                                                    (1.0, 0.0, 0.0, 0.0)))

    # A blocking move in another Python thread, paused and continued from this
    # one: the module lets the interpreter lock go while the move runs.
    result = []
    mover = threading.Thread(target=lambda: result.append(robot.move_joint(h, POSES[1])))
    mover.start()
    time.sleep(0.3)
    step("pause", robot.move_pause(h))
    time.sleep(0.3)
    step("continue", robot.move_continue(h))
    mover.join(60)
    step("move from another thread (blocking)", result[0] if result else None)

    status = robot.get_joint_status(h)
    if step("joint status", status, ok=lambda r: True):
        j1 = status["joint1"]
        say("     joint 1: current %d, %.1f V, %.1f degC"
            % (j1["current"], j1["voltage"], j1["temperature"]))
    diagnosis = robot.get_diagnosis_info(h)
    if step("diagnosis", diagnosis, ok=lambda r: True):
        say("     arm power current %.2f A" % diagnosis["armPowerCurrent"])
    here = robot.get_current_waypoint(h)
    if step("current waypoint", here, ok=lambda r: True):
        say("     joints [%s] pos (%s)" % (" ".join("%.3f" % v for v in here["joint"]),
                                           " ".join("%.3f" % v for v in here["pos"])))

    step("shutdown (blocking)", robot.robot_shutdown(h))
    time.sleep(0.2)  # room for the shutdown events; "uninitialize" drops what is queued
    step("logout", robot.logout(h))
    robot.destory_context(h)
    step("uninitialize", robot.uninitialize())

    say("events received: %d" % len(events))
    say("demo.py: %s (%d failed steps)"
        % ("all steps succeeded" if failures == 0 else "FAILED", failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
