"""Context handles above 32767: the flat interface numbers contexts up to
65535, and every method takes any handle in 0..65535. Runs in its own
interpreter: it moves the process-wide handle counter past 32767."""
import pytest


def test_handles_past_32767_work(k, sim):
    h = k.create_context()
    while h < 32768:  # the counter only grows: each handle is one above the last
        assert k.destory_context(h) == 0
        h = k.create_context()
    assert h == 32768
    try:
        assert k.login(h, sim.host, sim.port) == 0
        assert k.get_login_status(h) == 1
        assert k.get_robot_state(h) is not None
        assert k.logout(h) == 0
    finally:
        assert k.destory_context(h) == 0
    assert k.get_login_status(h) is None  # destroyed: unknown again


@pytest.mark.parametrize("handle,accepted", [
    (0, True), (32767, True), (32768, True), (65535, True),
    (-1, False), (-32768, False), (65536, False), (1 << 40, False), (1.0, False), ("1", False),
])
def test_handle_range(k, trace, handle, accepted):
    # Never created: an accepted handle reaches the library, which answers 1002.
    assert k.logout(handle) == (1002 if accepted else None)
    assert ("parameters error" in trace.errors()) != accepted
