"""The link features of rskavi.Robot against kavi-sim: reconnect=True brings a
lost link back by itself (events SOCKET_DISCONNECTED then LINK_RESTORED, the
same Robot goes on), and link_stats reports what the link did."""
import threading

import pytest

import rskavi
from conftest import Sim, wait_until


def test_reconnect_brings_the_link_back_after_the_controller_restarts(start_sim):
    sim = start_sim("--arm-ready")
    seen = []
    lock = threading.Lock()
    with rskavi.Robot(sim.host, sim.port, reconnect=True, max_backoff=0.4) as robot:

        @robot.on_event
        def record(event):
            with lock:
                seen.append(event.type)

        assert len(robot.joint_positions) == 6
        sim.stop()
        assert wait_until(lambda: rskavi.EventType.SOCKET_DISCONNECTED in seen, 5.0)
        assert robot.link_stats["state"] == "reconnecting"
        with pytest.raises(rskavi.ConnectionLostError):
            robot.joint_positions
        again = Sim("--port", str(sim.port), "--arm-ready")
        try:
            assert wait_until(lambda: rskavi.EventType.LINK_RESTORED in seen, 10.0)
            with lock:
                link = [t for t in seen if t in (rskavi.EventType.SOCKET_DISCONNECTED,
                                                 rskavi.EventType.LINK_RESTORED)]
            assert link == [rskavi.EventType.SOCKET_DISCONNECTED,
                            rskavi.EventType.LINK_RESTORED]
            assert robot.connected
            assert len(robot.joint_positions) == 6
            stats = robot.link_stats
            assert stats["state"] == "connected"
            assert stats["reconnects"] == 1
            assert stats["connection_generation"] >= 2
        finally:
            robot.close()
            again.stop()


def test_without_reconnect_the_link_stays_down(start_sim):
    sim = start_sim()
    with rskavi.Robot(sim.host, sim.port) as robot:
        sim.stop()
        assert wait_until(lambda: not robot.connected, 5.0)
        again = Sim("--port", str(sim.port))
        try:
            assert not wait_until(lambda: robot.connected, 1.0)
            assert robot.link_stats["reconnect_attempts"] == 0
        finally:
            robot.close()
            again.stop()


def test_link_stats_count_requests_round_trips_and_pushes(sim):
    with rskavi.Robot(sim.host, sim.port) as robot:
        before = robot.link_stats
        for _ in range(20):
            robot.joint_positions
        with robot.stream(["waypoint"]) as stream:
            for _ in range(30):
                next(stream)
        stats = robot.link_stats
        assert stats["state"] == "connected"
        assert stats["requests_answered"] - before["requests_answered"] >= 20
        assert stats["requests_sent"] >= stats["requests_answered"]
        assert stats["requests_timed_out"] == 0
        rt = stats["round_trip_since_connect"]
        assert rt["count"] == stats["requests_answered"]
        assert 0 < rt["p50_ms"] <= rt["p99_ms"] <= rt["max_ms"] < 800
        assert stats["joint_angle_pushes"]["frames"] >= 30
        assert stats["ms_since_last_byte"] >= 0


def test_bad_max_backoff_is_refused():
    with pytest.raises(rskavi.ParameterError):
        rskavi.Robot(reconnect=True, max_backoff=0.01)
