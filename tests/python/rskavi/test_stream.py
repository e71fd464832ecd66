"""Real-time data and events through rskavi: pushes keep flowing while the
main thread runs a blocking move, numbered and timed; a full queue drops and
counts; a frozen stream raises; events of every type reach the iterator and
the callbacks."""
import asyncio
import threading
import time

import pytest
import rskavi

from conftest import FAR, slow_moves, wait_until

ENABLE_END_SPEED_PUSH = 12  # wire command type


def test_stream_flows_during_a_blocking_move_on_another_thread(start_sim):
    sim = start_sim("--push-hz", "1000")
    with rskavi.Robot(sim.host, sim.port) as robot:
        robot.startup()
        slow_moves(robot)
        samples = []
        with robot.stream(["waypoint"]) as stream:
            def read():
                for s in stream:
                    samples.append(s)

            reader = threading.Thread(target=read)
            reader.start()
            t0 = time.monotonic()
            robot.move_joint(FAR)  # blocks this thread for a few seconds
            t1 = time.monotonic()
        reader.join(10)
        assert not reader.is_alive()
        during = [s for s in samples if t0 <= s.t <= t1]
        # Pushed at 1 kHz: nearly every millisecond of the move has its sample.
        assert len(during) >= 0.8 * (t1 - t0) * 1000
        seqs = [s.seq for s in samples]
        assert seqs == list(range(seqs[0], seqs[0] + len(seqs)))  # no gap: nothing dropped
        assert robot.stream_stats()["dropped"] == 0
        assert all(a.t <= b.t for a, b in zip(samples, samples[1:]))
        assert all(isinstance(s, rskavi.WaypointSample) for s in samples)
        moving = [s.joints.q1 for s in during]
        assert moving[0] < moving[-1]  # the arm's joints as it moved
        assert abs(samples[-1].joints.q1 - FAR[0]) < 1e-3


def test_every_kind_with_its_own_numbering(robot):
    with robot.stream() as stream:
        seen = {}
        for s in stream:
            seen.setdefault(type(s), []).append(s)
            if len(seen) == 3 and all(len(v) >= 3 for v in seen.values()):
                break
    status = seen[rskavi.JointStatusSample][0]
    assert len(status.joints) == 6 and isinstance(status.joints[0], rskavi.JointStatus)
    assert len(status.positions()) == 6
    assert isinstance(seen[rskavi.EndSpeedSample][0].speed, float)
    for kind in seen.values():
        assert [s.seq for s in kind[:3]] == [1, 2, 3]


def test_a_full_queue_drops_the_oldest_and_counts_them(start_sim):
    sim = start_sim("--push-hz", "1000")
    with rskavi.Robot(sim.host, sim.port, queue_size=16) as robot:
        with robot.stream(["end_speed"]) as stream:
            assert wait_until(lambda: robot.stream_stats()["dropped"] >= 50, 10)
            robot._channel.enable(0)  # no more pushes: the counts hold still
            got = stream.take(1000)
            stats = robot.stream_stats()
            # The newest 16 were kept; the gap before them is exactly what was dropped.
            assert len(got) == 16 and got[-1].seq == stats["received"][2]
            assert got[0].seq - 1 == stats["dropped"] == stream.dropped


def test_a_frozen_controller_fails_the_stream_and_the_reads_with_a_time_out(start_sim):
    # The simulator answers the end-speed push switch, then neither reads nor writes.
    sim = start_sim("--fault-freeze-after", str(ENABLE_END_SPEED_PUSH))
    with rskavi.Robot(sim.host, sim.port) as robot:
        with robot.stream(["end_speed"], timeout=0.3) as stream:
            with pytest.raises(rskavi.RobotTimeoutError):
                next(stream)
            with pytest.raises(rskavi.RobotTimeoutError) as e:
                robot.joint_positions
            assert e.value.code == 10007


def test_one_stream_at_a_time_and_close_ends_a_waiting_reader(robot):
    stream = robot.stream(["waypoint"], timeout=30)
    with pytest.raises(rskavi.ParameterError):
        robot.stream()
    ended = threading.Event()

    def read():
        for _ in stream:
            pass
        ended.set()

    threading.Thread(target=read, daemon=True).start()
    stream.close()
    assert ended.wait(5)
    with robot.stream(["waypoint"]) as again:
        assert isinstance(next(again), rskavi.WaypointSample)


def test_async_stream(robot):
    async def main():
        got = []
        async with robot.stream_async(["waypoint"]) as stream:
            async for s in stream:
                got.append(s)
                if len(got) == 5:
                    break
        return got

    got = asyncio.run(main())
    assert [s.seq for s in got] == [got[0].seq + i for i in range(5)]


def test_events_of_every_type_reach_the_iterator_and_the_callbacks(robot):
    slow_moves(robot)
    called = []
    robot.on_event(called.append)
    failing = robot.on_event(lambda e: 1 / 0)  # logged, does not stop delivery
    with robot.events(timeout=10) as events:
        motion = robot.move_joint(FAR, wait=False)
        assert wait_until(lambda: robot.state == rskavi.RobotState.RUNNING, 5)
        robot.pause()
        assert wait_until(lambda: robot.state == rskavi.RobotState.PAUSED, 5)
        robot.resume()
        motion.wait(30)
        types = []
        for e in events:
            types.append(e.type)
            if rskavi.EventType.AT_TRACK_TARGET in types:
                break
    assert rskavi.EventType.MOVE_PAUSE_DONE in types
    assert rskavi.EventType.CONTROLLER_STATE_CHANGED in types  # 25: not filtered here
    assert rskavi.EventType.AT_TRACK_TARGET in types  # 22 likewise
    assert wait_until(lambda: rskavi.EventType.MOVE_PAUSE_DONE in [e.type for e in called])
    assert all(isinstance(e, rskavi.Event) and e.seq > 0 for e in called)
    seqs = [e.seq for e in called]
    assert seqs == sorted(seqs)
    robot.remove_event_callback(failing)


def test_an_event_iterator_waits_with_a_bound(robot):
    with robot.events(timeout=0.3) as events:
        with pytest.raises(rskavi.RobotTimeoutError):
            while True:  # what start-up left queued, then the bound
                next(events)
