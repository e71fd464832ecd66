"""The event thread of libpy3kaviheron: delivery to the registered callable,
filtering, replacement, exceptions, bursts, and stopping with "uninitialize".
Events are pushed by kavi-sim right after the login answer (--on-login)."""
import os
import sys
import threading
import time

import pytest

from conftest import EventSink, wait_until

BOARD_DI_CHANGED = 38


def on_login_events(*events):
    args = []
    for e in events:
        args += ["--on-login", e]
    return args


def os_threads():
    return len(os.listdir("/proc/self/task"))


def login_with(k, ctx, sim, callable_):
    assert k.set_robot_event_callback(ctx, callable_) == 0
    assert k.login(ctx, sim.host, sim.port) == 0


def test_burst_of_1000_events_delivered_in_order(k, ctx, start_sim, sink):
    sim = start_sim(*on_login_events(*["event:38:%d" % i for i in range(1000)]))
    login_with(k, ctx, sim, sink)
    assert wait_until(lambda: len(sink.events) >= 1000, 60)
    assert [e["code"] for e in sink.events] == list(range(1000))
    assert set(sink.types()) == {BOARD_DI_CHANGED}


def test_filtering_and_content_decoding(k, ctx, start_sim, sink):
    sim = start_sim(*on_login_events("event:22:1", "event:25:2", b"event:38:3:\xff\xfeok",
                                     "event:37:4:plain", "event:38:5:end"))
    login_with(k, ctx, sim, sink)
    assert wait_until(lambda: 5 in [e["code"] for e in sink.events])
    codes = [e["code"] for e in sink.events]
    assert 1 not in codes and 2 not in codes     # types 22 and 25 stay in the library
    by_code = {e["code"]: e for e in sink.events}
    assert by_code[3] == {"type": 38, "code": 3, "content": "\ufffd\ufffdok"}
    assert by_code[5]["content"] == "end"


def test_second_registration_replaces_the_first(k, ctx, start_sim):
    sim = start_sim(*on_login_events("event:38:7"))
    first, second = EventSink(), EventSink()
    assert k.set_robot_event_callback(ctx, first) == 0
    login_with(k, ctx, sim, second)
    assert wait_until(lambda: second.events)
    time.sleep(0.2)  # room for a wrong delivery to the first
    assert first.events == []
    assert [e["code"] for e in second.events] == [7]


def test_raising_callable_is_reported_and_delivery_goes_on(k, ctx, start_sim, trace):
    sim = start_sim(*on_login_events("event:38:1", "event:38:2", "event:38:3"))
    seen, reported = [], []

    def callback(event):
        if event["type"] != BOARD_DI_CHANGED:
            return  # the disconnection at the end
        seen.append(event["code"])
        raise RuntimeError("boom %d" % event["code"])

    old_hook = sys.unraisablehook
    sys.unraisablehook = lambda unraisable: reported.append(unraisable.exc_value)
    try:
        login_with(k, ctx, sim, callback)
        assert wait_until(lambda: len(reported) == 3)
    finally:
        sys.unraisablehook = old_hook
    assert seen == [1, 2, 3]
    assert [str(e) for e in reported] == ["boom 1", "boom 2", "boom 3"]
    assert "event callback raised RuntimeError: boom 1" in trace.errors()


def test_uninitialize_while_a_callable_runs(k, ctx, start_sim):
    sim = start_sim(*on_login_events(*["event:38:%d" % i for i in range(5)]))
    started = threading.Event()
    seen = []

    def slow(event):
        started.set()
        time.sleep(0.5)  # lets the interpreter lock go: uninitialize proceeds meanwhile
        seen.append(event["code"])

    login_with(k, ctx, sim, slow)
    assert started.wait(10)
    begin = time.monotonic()
    assert k.uninitialize() == 0
    assert time.monotonic() - begin < 5
    # The delivery under way finished; the events still queued were dropped.
    assert seen == [0]
    time.sleep(0.6)
    assert seen == [0]


def test_uninitialize_idle_and_initialize_again(k):
    before = os_threads()
    begin = time.monotonic()
    assert k.uninitialize() == 0
    assert time.monotonic() - begin < 2.5
    assert wait_until(lambda: os_threads() == before - 1, 5)
    # One thread however often "initialize" is called.
    assert k.initialize() == 0
    assert k.initialize() == 0
    assert wait_until(lambda: os_threads() == before, 5)


def test_events_flow_after_a_restart(k, start_sim, sink):
    assert k.uninitialize() == 0
    assert k.initialize() == 0
    sim = start_sim(*on_login_events("event:38:9"))
    ctx = k.create_context()
    try:
        login_with(k, ctx, sim, sink)
        assert wait_until(lambda: sink.events)
        assert sink.events[0]["code"] == 9
    finally:
        k.logout(ctx)
        k.destory_context(ctx)


def test_registration_for_an_unknown_handle(k):
    assert k.set_robot_event_callback(31000, EventSink()) == 1002


def test_uninitialize_from_the_callable_itself(k, ctx, start_sim):
    sim = start_sim(*on_login_events("event:38:1", "event:38:2"))
    results = []

    def stop_from_inside(event):
        results.append(k.uninitialize())

    login_with(k, ctx, sim, stop_from_inside)
    assert wait_until(lambda: results)
    assert results == [0]
    # The stopped thread ends by itself; a new one starts when asked for.
    assert wait_until(lambda: k.initialize() == 0, 10)
    sink = EventSink()
    sim2 = start_sim(*on_login_events("event:38:3"))
    h = k.create_context()
    try:
        login_with(k, h, sim2, sink)
        assert wait_until(lambda: sink.events)
    finally:
        k.logout(h)
        k.destory_context(h)
