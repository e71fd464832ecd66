"""Argument conventions of libpy3kaviheron: formats, dictionary readers and
their rejection texts, return conventions. Failures are answered by None (or
the documented value) with the documented ERROR lines and no exception."""
import ast
import os
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, DYNAMICS, HOME, POSE, TOOL, user_coord

METHOD_ORDER = (
    "initialize uninitialize create_context destory_context login logout get_login_status "
    "init_global_move_profile set_joint_maxacc set_joint_maxvelc get_joint_maxacc "
    "get_joint_maxvelc set_end_max_line_acc set_end_max_line_velc get_end_max_line_acc "
    "get_end_max_line_velc set_end_max_angle_acc set_end_max_angle_velc get_end_max_angle_acc "
    "get_end_max_angle_velc move_joint move_line move_rotate remove_all_waypoint add_waypoint "
    "set_blend_radius set_circular_loop_times set_user_coord set_base_coord check_user_coord "
    "set_relative_offset_on_base set_relative_offset_on_user set_no_arrival_ahead "
    "set_arrival_ahead_distance set_arrival_ahead_time set_arrival_ahead_blend move_track "
    "move_line_to move_joint_to clear_offline_track append_offline_track_waypoint "
    "append_offline_track_file startup_offline_track stop_offline_track enter_tcp2canbus_mode "
    "leave_tcp2canbus_mode set_waypoint_to_canbus startup_excit_traj_track "
    "get_dynidentify_results forward_kin inverse_kin base_to_user user_to_base "
    "base_to_base_additional_tool rpy_to_quaternion quaternion_to_rpy set_tool_end_param "
    "set_none_tool_dynamics_param set_tool_dynamics_param get_tool_dynamics_param "
    "set_none_tool_kinematics_param set_tool_kinematics_param get_tool_kinematics_param "
    "robot_startup robot_shutdown move_stop move_pause move_continue collision_recover "
    "get_robot_state set_work_mode get_work_mode set_collision_class is_have_real_robot "
    "is_online_mode is_online_master_mode get_joint_status get_current_waypoint "
    "get_diagnosis_info get_board_io_config set_board_io_status get_board_io_status "
    "set_tool_power_type get_tool_power_type set_tool_io_type get_tool_power_voltage "
    "get_tool_io_status set_tool_do_status set_robot_event_callback").split()

UNKNOWN = 32000  # a handle never created


def test_method_table_in_order(k):
    names = [n for n in vars(k) if not n.startswith("__")]
    assert names == METHOD_ORDER


# Arguments after the handle that do not match the method's format: None and
# "parameters error".
@pytest.mark.parametrize("method,args", [
    ("move_joint", ([0.0] * 6,)),                 # a list where a tuple is due
    ("move_joint", ((0.0,) * 5,)),                # five angles
    ("move_line", (("a",) * 6,)),                 # not numbers
    ("set_joint_maxacc", ((1.0,) * 7,)),
    ("add_waypoint", (None,)),
    ("login", ("127.0.0.1",)),                    # port missing
    ("login", ("127.0.0\0.1", 8899)),            # a NUL inside the text
    ("set_relative_offset_on_base", ((0.0, 0.0, 0.0),)),
    ("inverse_kin", (HOME, [0.1, 0.2, 0.3], (1.0, 0.0, 0.0, 0.0))),
    ("set_user_coord", ([("coord_type", 2)],)),   # not a dict
    ("append_offline_track_waypoint", ([HOME],)),  # a list, not a tuple
    ("get_board_io_config", ("0",)),
    ("robot_startup", (6, [DYNAMICS])),
])
def test_format_mismatch_returns_none_with_parameters_error(k, ctx, trace, method, args):
    assert getattr(k, method)(ctx, *args) is None
    assert trace.errors()[-1] == "parameters error"


def test_handle_outside_16_bits_is_a_format_mismatch(k, trace):
    assert k.get_login_status(70000) is None
    assert trace.errors() == ["parameters error"]


def test_set_joint_maxvelc_mismatch_is_silent(k, ctx, trace):
    assert k.set_joint_maxvelc(ctx, [1.0] * 6) is None
    assert trace.errors() == []


def without(d, key):
    d = dict(d)
    del d[key]
    return d


def coord_with_points(**points):
    coord = user_coord()
    coord["calibrate_points"] = dict(coord["calibrate_points"], **points)
    return coord


def coord_with_tool(**tool):
    coord = user_coord()
    coord["tool_desc"] = dict(coord["tool_desc"], **tool)
    return coord


@pytest.mark.parametrize("coord,text", [
    (without(user_coord(), "coord_type"), "no found coord_type param!"),
    (user_coord(calibrate_method=8), "user_coord.method invalid"),
    (user_coord(calibrate_method="0"), "user_coord.method invalid"),
    (without(user_coord(), "calibrate_points"), "no found calibrate_points param!"),
    (coord_with_points(point1=(0.0,) * 5), "calibrate_points.point1 invalid!"),
    (coord_with_points(point2=[0.0] * 6), "calibrate_points.point2 invalid!"),
    (coord_with_points(point3=(0.0,) * 5 + ("x",)), "calibrate_points.point3 invalid!"),
    (without(user_coord(), "tool_desc"), "no found tool_desc param!"),
    (coord_with_tool(pos=[0.0, 0.0, 0.0]), "calibrate_points.tool_desc.pos invalid!"),
])
def test_coordinate_dictionary_rejections(k, ctx, trace, coord, text):
    assert k.set_user_coord(ctx, coord) is None
    assert trace.errors() == [text, "parameters error"]
    trace.mark()
    assert k.move_rotate(ctx, coord, (0.0, 0.0, 1.0), 0.1) is None
    assert trace.errors() == [text, "move rotate parameters error!"]


def test_coordinate_dictionary_other_rejections_have_a_line(k, ctx, trace):
    for coord in (user_coord(coord_type=3), without(user_coord(), "calibrate_method"),
                  coord_with_tool(ori=(1.0, 0.0, 0.0))):
        trace.mark()
        assert k.check_user_coord(ctx, coord) is None
        errors = trace.errors()
        assert len(errors) == 2 and errors[1] == "parameters error"


@pytest.mark.parametrize("tool,text", [
    (without(TOOL, "pos"), "no found tool desc pos param!"),
    (dict(TOOL, pos=(0.0, 0.0)), "tool desc pos parameters invalid!"),
    (without(TOOL, "ori"), "no found tool desc oir param!"),
    (dict(TOOL, ori=[1.0, 0.0, 0.0, 0.0]), "tool desc ori parameters invalid!"),
])
def test_tool_dictionary_rejections(k, ctx, trace, tool, text):
    assert k.set_tool_kinematics_param(ctx, tool) is None
    assert trace.errors() == [text, "parameters error"]


@pytest.mark.parametrize("dyn,text", [
    (without(DYNAMICS, "payload"), "no found payload param!"),
    (without(DYNAMICS, "position"), "no found tool position param!"),
    (dict(DYNAMICS, position=(0.0, 0.0)), "tool position parameters invalid!"),
    (dict(DYNAMICS, inertia=(0.0,) * 5), "tool inertia parameters invalid!"),
])
def test_tool_dynamics_dictionary_rejections(k, ctx, trace, dyn, text):
    assert k.set_tool_dynamics_param(ctx, dyn) is None
    assert trace.errors() == [text, "parameters error"]
    trace.mark()
    assert k.robot_startup(ctx, 6, dyn) is None
    assert trace.errors() == [text, "parameters error"]


# A number whose conversion removes the dictionary entry that holds it (and
# with it the tuple or dictionary being read, whose other numbers are objects
# of their own), run under the interpreter's debug allocator, which overwrites
# freed memory: a reader that kept only borrowed references reads freed memory.
DROPPING_SCRIPT = r"""
import sys
sys.path.insert(0, sys.argv[1])
import libpy3kaviheron as k


class Num:
    def __init__(self, v):
        self.v = v

    def __float__(self):
        return self.v


class Drops(Num):
    def __init__(self, owner, key):
        Num.__init__(self, 0.25)
        self.owner, self.key = owner, key

    def __float__(self):
        self.owner.pop(self.key, None)
        return self.v


def nums(n, first=None):
    return ((first,) if first else ()) + tuple(Num(0.0) for _ in range(n - bool(first)))


def coord():
    return {"coord_type": 0, "calibrate_method": 0,
            "calibrate_points": {"point1": nums(6), "point2": nums(6), "point3": nums(6)},
            "tool_desc": {"pos": nums(3), "ori": (Num(1.0),) + nums(3)}}


h = k.create_context()
results = []
d = {"payload": Num(1.0), "inertia": nums(6)}
d["position"] = nums(3, Drops(d, "position"))
results.append(k.set_tool_dynamics_param(h, d))
d = {"position": nums(3), "inertia": nums(6)}
d["payload"] = Drops(d, "payload")
results.append(k.set_tool_dynamics_param(h, d))
t = {"ori": (Num(1.0),) + nums(3)}
t["pos"] = nums(3, Drops(t, "pos"))
results.append(k.set_tool_kinematics_param(h, t))
results.append(k.get_tool_kinematics_param(h)["pos"][0])
c = coord()
c["calibrate_points"]["point1"] = nums(6, Drops(c, "calibrate_points"))
results.append(k.check_user_coord(h, c))
c = coord()
c["tool_desc"]["pos"] = nums(3, Drops(c, "tool_desc"))
results.append(k.set_user_coord(h, c))
k.destory_context(h)
print("results", results)
"""


def test_readers_survive_a_number_that_removes_its_entry(k):
    env = dict(os.environ, PYTHONMALLOC="debug")
    out = subprocess.run([sys.executable, "-c", DROPPING_SCRIPT, os.path.join(BUILD_DIR, "lib")],
                         env=env, capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr[-2000:]
    # Each call read the values it was given: the tool-dynamics calls reach the
    # library (10004: not logged in), the tool position reads 0.25 back, the
    # check refuses the base frame as it refuses any (10002), the set keeps it.
    line = [x for x in out.stdout.splitlines() if x.startswith("results ")][-1]
    assert ast.literal_eval(line[len("results "):]) == [10004, 10004, 0, 0.25, 10002, 0]


@pytest.mark.parametrize("method,args,text", [
    ("move_track", (0,), "invalid parameters!"),
    ("move_track", (-3,), "invalid parameters!"),
    ("set_work_mode", (2,), "invalid parameter!"),
    ("get_board_io_config", (8,), "io type parameters error!"),
    ("get_board_io_config", (-1,), "io type parameters error!"),
    ("set_tool_power_type", (3,), "invalid parameters!"),
])
def test_values_checked_by_the_module(k, ctx, trace, method, args, text):
    assert getattr(k, method)(ctx, *args) is None
    assert trace.errors() == [text]


def test_results_on_an_unknown_handle(k, trace):
    assert k.destory_context(UNKNOWN) == 0
    assert k.is_online_mode(UNKNOWN) == 0
    assert k.is_online_master_mode(UNKNOWN) == 1
    assert k.get_login_status(UNKNOWN) is None
    assert k.get_joint_maxacc(UNKNOWN) is None
    assert k.move_track(UNKNOWN, 1) == 1002  # reaches the library
    assert k.logout(UNKNOWN) == 1002
    assert k.set_collision_class(UNKNOWN, 6) is None
    assert k.get_robot_state(UNKNOWN) is None


def test_create_context_gives_up_at_the_33rd(k):
    handles = []
    try:
        while len(handles) < 40:
            h = k.create_context()
            if h is None:
                break
            handles.append(h)
        assert len(handles) == 32
        assert k.create_context("ignored", 1) is None
    finally:
        for h in handles:
            k.destory_context(h)


def test_offline_track_argument(k, ctx, trace):
    assert k.append_offline_track_waypoint(ctx, ()) is None
    assert trace.errors() == ["parameters error"]
    trace.mark()
    assert k.append_offline_track_waypoint(ctx, (HOME, (0.0,) * 5)) is None
    assert trace.errors() == ["offline track waypoint parameters invalid!", "parameters error"]
    trace.mark()
    assert k.append_offline_track_waypoint(ctx, (HOME,) * 3001) == 1003


def test_event_callback_registration_arguments(k, ctx):
    with pytest.raises(TypeError, match="parameter must be callable"):
        k.set_robot_event_callback(ctx, 5)
    assert k.set_robot_event_callback("x", print) == 0   # format mismatch: 0, no log
    assert k.set_robot_event_callback(UNKNOWN, print) == 1002
    assert k.set_robot_event_callback(ctx, print) == 0


# ---- Local computations over a logged-in context ----

def close(a, b, tol=1e-6):
    return all(abs(x - y) <= tol for x, y in zip(a, b)) and len(a) == len(b)


def test_forward_and_inverse_kinematics(k, robot, trace):
    fk = k.forward_kin(robot, POSE)
    assert list(fk) == ["joint", "ori", "pos"]
    assert close(fk["joint"], POSE)
    assert "road info:" in trace.infos()
    ik = k.inverse_kin(robot, POSE, tuple(fk["pos"]), tuple(fk["ori"]))
    assert close(ik["joint"], POSE, 1e-5)
    # A target out of reach.
    trace.mark()
    assert k.inverse_kin(robot, HOME, (5.0, 5.0, 5.0), (1.0, 0.0, 0.0, 0.0)) is None
    assert trace.errors()[-1] == "parameters error"


def test_rpy_and_quaternion_round_trip(k, robot):
    q = k.rpy_to_quaternion(robot, (0.1, -0.2, 0.3))
    assert len(q) == 4 and abs(sum(v * v for v in q) - 1.0) < 1e-9
    assert close(k.quaternion_to_rpy(robot, tuple(q)), [0.1, -0.2, 0.3], 1e-6)


def test_user_frame_conversions_round_trip(k, robot):
    fk = k.forward_kin(robot, POSE)
    pos, ori = tuple(fk["pos"]), tuple(fk["ori"])
    on_user = k.base_to_user(robot, pos, ori, user_coord(), TOOL)
    assert list(on_user) == ["ori", "pos"]
    # A taught user frame away from the base frame moves the point.
    assert not close(on_user["pos"], pos, 1e-3)
    # The user frame given is the one converted from: another frame gives
    # another base pose.
    back = k.user_to_base(robot, tuple(on_user["pos"]), tuple(on_user["ori"]), user_coord(), TOOL)
    other = coord_with_points(point2=(0.3, -0.3, 1.2, 0.0, 1.57, 0.0))
    back_other = k.user_to_base(robot, tuple(on_user["pos"]), tuple(on_user["ori"]), other, TOOL)
    assert list(back) == ["ori", "pos"]
    assert not close(back["pos"], back_other["pos"], 1e-3)
    tool_end = k.base_to_base_additional_tool(robot, pos, ori, TOOL)
    assert not close(tool_end["pos"], pos, 1e-3)


def test_conversion_rejection_texts(k, robot, trace):
    bad = user_coord(calibrate_method=8)
    assert k.base_to_user(robot, (0.0,) * 3, (1.0, 0.0, 0.0, 0.0), bad, TOOL) is None
    assert trace.errors() == ["user_coord.method invalid", "parameters error"]
    trace.mark()
    assert k.user_to_base(robot, (0.0,) * 3, (1.0, 0.0, 0.0, 0.0), bad, TOOL) is None
    assert trace.errors() == ["user_coord.method invalid", "user to base failed"]
    trace.mark()
    assert k.base_to_base_additional_tool(robot, (0.0,) * 3, (1.0, 0.0, 0.0, 0.0), {}) is None
    assert trace.errors() == ["no found tool desc pos param!", "parameters error"]


def test_move_profile_reads_back(k, robot):
    assert k.init_global_move_profile(robot) == 0
    limits = (1.0, 1.1, 1.2, 1.3, 1.4, 1.5)
    assert k.set_joint_maxacc(robot, limits) == 0
    assert k.set_joint_maxvelc(robot, limits) == 0
    assert close(k.get_joint_maxacc(robot), limits)
    assert close(k.get_joint_maxvelc(robot), limits)
    assert k.set_end_max_line_acc(robot, 0.5) == 0
    assert k.get_end_max_line_acc(robot) == pytest.approx(0.5)
    assert k.set_end_max_angle_velc(robot, 0.7) == 0
    assert k.get_end_max_angle_velc(robot) == pytest.approx(0.7)
    assert k.set_blend_radius(robot, 0.1) == 1003
    assert k.set_circular_loop_times(robot, 0) == 1003
    assert k.add_waypoint(robot, HOME) == 0
    assert k.remove_all_waypoint(robot) == 0


def test_user_coordinate_plan(k, robot, trace):
    assert k.set_user_coord(robot, user_coord()) == 0
    assert "CoordCalibrate info:" in trace.infos()
    assert k.check_user_coord(robot, user_coord()) == 0
    assert k.set_base_coord(robot) == 0
    assert k.set_base_coord(UNKNOWN) == 1002
    assert k.set_relative_offset_on_base(robot, (0.0, 0.0, 0.01), (1.0, 0.0, 0.0, 0.0)) == 0
    assert "relative.ena=1" in trace.infos()
