"""rskavi.Robot against kavi-sim: connection and context manager, errors as
exceptions of the right class and code, blocking and background moves,
state records, recovery after a lost link, two robots at once."""
import asyncio
import socket
import threading

import libpy3kaviheron
import pytest
import rskavi

from conftest import FAR, HOME, POSE, ROBOT_MOVE, slow_moves, wait_until


def close_to(a, b, tol=1e-4):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def test_context_manager_logs_out_and_releases_the_context_on_an_exception(sim):
    with pytest.raises(ZeroDivisionError):
        with rskavi.Robot(sim.host, sim.port) as robot:
            handle = robot._handle
            assert robot.connected
            1 / 0
    assert not robot.connected
    # The context is gone from the library's table: the module answers None (1002).
    assert libpy3kaviheron.get_login_status(handle) is None
    with pytest.raises(rskavi.ConnectionLostError):
        robot.joint_positions


def test_connect_to_a_closed_port_raises_connection_lost():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()  # nobody listens there now
    robot = rskavi.Robot("127.0.0.1", port)
    with pytest.raises(rskavi.ConnectionLostError) as e:
        robot.connect()
    assert e.value.code == 10003 and e.value.text == rskavi.describe(10003)
    robot.close()


@pytest.mark.parametrize("sim_args, call, cls, code", [
    # The controller refuses the move.
    (["--fault-error", "%d:3" % ROBOT_MOVE], "move", rskavi.RefusedError, 10023),
    # The controller never answers the move.
    (["--fault-drop", str(ROBOT_MOVE)], "move", rskavi.RobotTimeoutError, 10007),
    # The library rejects the argument.
    ([], "short_q", rskavi.ParameterError, None),
])
def test_a_failed_call_raises_its_class_with_the_library_code(start_sim, sim_args, call, cls,
                                                              code):
    sim = start_sim(*sim_args)
    with rskavi.Robot(sim.host, sim.port) as robot:
        robot.startup()
        with pytest.raises(cls) as e:
            if call == "move":
                robot.move_joint(POSE)
            else:
                robot.move_joint(POSE[:5])
        assert isinstance(e.value, rskavi.RobotError)
        if code is not None:
            assert e.value.code == code and e.value.text == rskavi.describe(code)
        assert e.value.operation == "move_joint"
        # The same error comes back from a background move.
        if call == "move":
            motion = robot.move_joint(POSE, wait=False)
            with pytest.raises(cls):
                motion.wait(10)
            assert motion.done() and isinstance(motion.exception(), cls)


def test_a_dropped_connection_fails_the_move_reads_and_stream_then_connect_recovers(start_sim):
    sim = start_sim("--close-mid-move")
    with rskavi.Robot(sim.host, sim.port) as robot:
        robot.startup()
        slow_moves(robot)
        stream = robot.stream(["waypoint"], timeout=5.0)
        with pytest.raises(rskavi.ConnectionLostError):
            robot.move_joint(FAR)
        # No read answers from before the loss.
        assert not robot.connected
        for read in (lambda: robot.joint_positions, lambda: robot.diagnosis,
                     lambda: robot.io["U_DI_00"]):
            with pytest.raises(rskavi.ConnectionLostError):
                read()
        with pytest.raises(rskavi.ConnectionLostError):
            for _ in stream:  # what came before the loss, then the error
                pass
        stream.close()
        # Recovery in the same process: log in again, read, stream.
        robot.connect()
        assert robot.connected
        assert len(robot.joint_positions) == 6
        with robot.stream(["waypoint"]) as again:
            assert isinstance(next(again), rskavi.WaypointSample)


def test_blocking_move_lets_other_threads_run_and_state_reads_match(robot):
    slow_moves(robot)
    ticks = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks[0] += 1

    t = threading.Thread(target=count)
    t.start()
    try:
        robot.move_joint(POSE)
    finally:
        done.set()
        t.join()
    assert ticks[0] > 1000
    q = robot.joint_positions
    assert isinstance(q, rskavi.Joints) and close_to(q, POSE)
    pose = robot.flange_pose
    assert close_to(pose.position, rskavi.fk(POSE).position, 1e-5)
    assert abs(sum(c * c for c in pose.orientation) - 1.0) < 1e-6
    d = robot.diagnosis
    assert isinstance(d, rskavi.Diagnosis) and isinstance(d.arm_powered, bool)
    assert robot.state == rskavi.RobotState.STOPPED


def test_background_move_with_stop_pause_resume(robot):
    slow_moves(robot)
    motion = robot.move_joint(FAR, wait=False)
    assert isinstance(motion, rskavi.Motion)
    assert wait_until(lambda: robot.state == rskavi.RobotState.RUNNING, 5)
    assert not motion.done()
    with pytest.raises(rskavi.RobotTimeoutError):
        motion.wait(0.05)  # still moving: the wait's own time-out
    robot.pause()
    assert wait_until(lambda: robot.state == rskavi.RobotState.PAUSED, 5)
    held = robot.joint_positions
    robot.resume()
    motion.wait(30)
    assert not close_to(held, FAR) and close_to(robot.joint_positions, FAR)

    motion = robot.move_joint(HOME, wait=False)
    assert wait_until(lambda: robot.state == rskavi.RobotState.RUNNING, 5)
    robot.stop()
    try:
        motion.wait(10)
    except rskavi.MotionInterruptedError:
        pass
    assert motion.done() and not close_to(robot.joint_positions, HOME)


def test_line_moves_and_track(robot):
    robot.set_joint_limits(speed=(2.0,) * 6, acceleration=(6.0,) * 6)
    robot.set_line_limits(speed=1.0, acceleration=4.0)
    robot.move_joint(FAR)
    robot.move_line(POSE)
    assert close_to(robot.joint_positions, POSE)
    x, y, z = robot.flange_pose.position
    # POSE holds the arm nearly stretched upright: straight down at 1 m/s the
    # elbow would have to turn faster than an arm's joints can (pi rad/s).
    robot.set_line_limits(speed=0.1, acceleration=1.0)
    robot.move_line_to((x, y, z - 0.05))
    assert close_to(robot.flange_pose.position, (x, y, z - 0.05), 1e-3)
    robot.move_track([POSE, FAR, HOME])
    assert close_to(robot.joint_positions, HOME, 1e-3)
    with pytest.raises(rskavi.ParameterError):
        robot.move_track([POSE])


def test_await_a_background_move(robot):
    async def main():
        await robot.move_joint(POSE, wait=False)

    asyncio.run(main())
    assert close_to(robot.joint_positions, POSE)


def test_two_robots_on_two_simulators_move_at_once(start_sim):
    a, b = start_sim(), start_sim()
    with rskavi.Robot(a.host, a.port) as ra, rskavi.Robot(b.host, b.port) as rb:
        ra.startup()
        rb.startup()
        ma = ra.move_joint(POSE, wait=False)
        mb = rb.move_joint(FAR, wait=False)
        ma.wait(30)
        mb.wait(30)
        assert close_to(ra.joint_positions, POSE) and close_to(rb.joint_positions, FAR)


def test_the_fixed_account_only():
    with pytest.raises(rskavi.ParameterError):
        rskavi.Robot("127.0.0.1", user="someone", password="secret")
