"""10,000 rounds of a representative set of methods (successes, failures,
dictionary readers, rejected arguments) leave the interpreter's reference
count unchanged on a debug interpreter, and otherwise its allocated blocks and
gc-tracked objects flat."""
import gc
import sys

from conftest import DYNAMICS, HOME, POSE, TOOL, user_coord

ROUNDS = 10000
# Per-round growth of one object would add ROUNDS blocks; the bound leaves room
# for caches the interpreter fills once (interned strings, free lists).
BLOCK_BOUND = 500
OBJECT_BOUND = 100


def one_round(k, h):
    k.get_login_status(h)
    k.get_joint_maxacc(h)
    k.get_end_max_line_acc(h)
    k.forward_kin(h, POSE)
    k.inverse_kin(h, POSE, (0.3, -0.2, 0.9), (1.0, 0.0, 0.0, 0.0))
    k.rpy_to_quaternion(h, (0.1, 0.2, 0.3))
    k.base_to_user(h, (0.3, -0.2, 0.9), (1.0, 0.0, 0.0, 0.0), user_coord(), TOOL)
    k.check_user_coord(h, user_coord(calibrate_method=8))       # rejected dictionary
    k.set_tool_kinematics_param(h, {"pos": (0.0, 0.0)})         # rejected dictionary
    k.set_user_coord(h, user_coord())
    k.move_joint(h, [0.0] * 6)                                  # format mismatch
    k.set_joint_maxvelc(h, (1.0,) * 5)                          # silent mismatch
    k.append_offline_track_waypoint(h, (HOME, HOME))
    k.set_tool_dynamics_param(31000, DYNAMICS)                  # unknown handle
    k.get_current_waypoint(31000)                               # failure, logged
    k.is_online_master_mode(31000)
    try:
        k.set_robot_event_callback(h, 5)
    except TypeError:
        pass


def measure():
    gc.collect()
    if hasattr(sys, "gettotalrefcount"):
        return sys.gettotalrefcount(), 0
    return sys.getallocatedblocks(), len(gc.get_objects())


def test_no_reference_leaks(k, robot):
    for _ in range(200):  # warm the interpreter's caches
        one_round(k, robot)
    before = measure()
    for _ in range(ROUNDS):
        one_round(k, robot)
    after = measure()
    if hasattr(sys, "gettotalrefcount"):
        assert after[0] - before[0] < 100
    else:
        assert after[0] - before[0] < BLOCK_BOUND, "allocated blocks grew"
        assert after[1] - before[1] < OBJECT_BOUND, "gc objects grew"
