"""A whole session through libpy3kaviheron against kavi-sim: login, start-up,
a blocking joint move while another Python thread keeps running, status
dictionaries, IO by name, tool parameters, shutdown, logout."""
import threading

import pytest

from conftest import DYNAMICS, POSE, TOOL, wait_until

TRACK_TARGET, CONTROLLER_STATE = 22, 25
STARTUP_DONE, STOP_DONE, PAUSE_DONE = 20, 44, 45


def close(a, b, tol=1e-6):
    return len(a) == len(b) and all(abs(x - y) <= tol for x, y in zip(a, b))


def test_full_session(k, ctx, sim, sink):
    assert k.set_robot_event_callback(ctx, sink) == 0
    assert k.login(ctx, sim.host, sim.port) == 0
    assert k.get_login_status(ctx) == 1

    assert k.robot_startup(ctx, 6, DYNAMICS) == 0
    assert sink.wait_for_type(STARTUP_DONE)

    assert k.init_global_move_profile(ctx) == 0
    assert k.set_joint_maxacc(ctx, (2.0,) * 6) == 0
    assert k.set_joint_maxvelc(ctx, (2.0,) * 6) == 0

    # The move waits for its arrival with the interpreter lock let go: a
    # counting thread advances meanwhile.
    counter = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counter[0] += 1

    counting = threading.Thread(target=count)
    counting.start()
    try:
        before = counter[0]
        assert k.move_joint(ctx, POSE) == 0
        during = counter[0] - before
    finally:
        done.set()
        counting.join()
    assert during > 1000
    assert close(k.get_current_waypoint(ctx)["joint"], POSE, 1e-4)

    # Move control outside a move still reports its done events.
    assert k.move_stop(ctx) == 0
    assert k.move_pause(ctx) == 0
    assert sink.wait_for_type(PAUSE_DONE)

    status = k.get_joint_status(ctx)
    assert list(status) == ["joint%d" % i for i in range(1, 7)]
    for joint in status.values():
        assert list(joint) == ["current", "voltage", "temperature"]
        assert isinstance(joint["current"], int) and isinstance(joint["voltage"], float)
    assert isinstance(k.get_diagnosis_info(ctx)["armPowerCurrent"], float)
    assert isinstance(k.get_robot_state(ctx), int)
    assert k.get_work_mode(ctx) in (0, 1)
    assert k.set_collision_class(ctx, 6) == 6

    assert k.set_tool_dynamics_param(ctx, DYNAMICS) == 0
    dyn = k.get_tool_dynamics_param(ctx)
    assert list(dyn) == ["position", "payload", "inertia"]
    assert dyn["payload"] == pytest.approx(1.0) and close(dyn["position"], (0, 0, 0.05), 1e-6)
    assert k.set_tool_kinematics_param(ctx, TOOL) == 0
    kin = k.get_tool_kinematics_param(ctx)
    assert close(kin["pos"], TOOL["pos"]) and close(kin["ori"], TOOL["ori"])

    io = k.get_board_io_config(ctx, 5)  # the user digital outputs
    assert io and list(io[0]) == ["id", "name", "addr", "type", "value"]
    assert all(d["type"] == 5 for d in io)
    name = io[0]["name"]
    assert k.set_board_io_status(ctx, 5, name, 1.0) == 0
    assert k.get_board_io_status(ctx, 5, name) == 1.0
    assert k.get_board_io_status(ctx, 5, "no such IO") is None
    assert k.set_tool_power_type(ctx, 2) == 0
    assert k.get_tool_power_type(ctx) == 2
    assert isinstance(k.get_tool_power_voltage(ctx), float)
    assert k.set_tool_io_type(ctx, 0, 1) == 0
    assert k.set_tool_do_status(ctx, "T_DI/O_00", 1) == 0
    assert k.get_tool_io_status(ctx, "T_DI/O_00") == 1.0

    assert k.robot_shutdown(ctx) == 0
    assert k.logout(ctx) == 0
    assert k.get_login_status(ctx) == 0

    types = sink.types()
    assert STOP_DONE in types
    assert TRACK_TARGET not in types and CONTROLLER_STATE not in types
    for event in sink.events:
        assert list(event) == ["type", "code", "content"]
        assert isinstance(event["content"], str)


def test_move_on_a_context_without_connection(k, ctx):
    assert k.move_joint(ctx, POSE) == 10004
    assert k.robot_startup(ctx, 6, DYNAMICS) is None


def test_blocking_move_ends_when_the_controller_goes_away(k, ctx, start_sim):
    sim = start_sim("--close-mid-move")
    assert k.login(ctx, sim.host, sim.port) == 0
    assert k.robot_startup(ctx, 6, DYNAMICS) == 0
    assert k.set_joint_maxvelc(ctx, (1.0,) * 6) == 0
    result = k.move_joint(ctx, POSE)
    assert result is not None and result != 0
    assert wait_until(lambda: k.get_login_status(ctx) in (0, None), 10)


@pytest.mark.parametrize("fault", ["5", "6", "7"])  # power, brake, no arm
def test_start_up_ending_in_a_fault_is_a_failure(k, ctx, start_sim, fault):
    sim = start_sim("--startup-result", fault)
    assert k.login(ctx, sim.host, sim.port) == 0
    assert k.robot_startup(ctx, 6, DYNAMICS) is None
