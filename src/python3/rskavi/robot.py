"""The :class:`Robot`: one connection to one arm's controller."""
from __future__ import annotations

import enum
import logging
import threading
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import libpy3kaviheron

from . import _ext
from .errors import ConnectionLostError, ParameterError, RobotError, make_error
from .io import IoMap
from .motion import Motion
from .stream import AsyncStream, EventStream, KINDS, Stream
from .types import (Diagnosis, Event, Joints, Pose, RobotState, Waypoint, event_type,
                    waypoint_from)

log = logging.getLogger("rskavi")

#: The account the library logs in with (the flat interface has no other).
DEFAULT_USER = "QEXOR7"
DEFAULT_PASSWORD = "QEXOR7"

EventCallback = Callable[[Event], Any]

# Operations of _ext.command (calls that take only the handle).
STOP, PAUSE, CONTINUE, FAST_STOP, COLLISION_RECOVER, SHUTDOWN, LOGOUT = range(7)


class TrackMode(enum.IntEnum):
    """How :meth:`Robot.move_track` passes through its points."""
    ARC_CIR = 2
    CARTESIAN_MOVEP = 3
    CARTESIAN_CUBICSPLINE = 4
    CARTESIAN_UBSPLINEINTP = 5
    JOINT_CUBICSPLINE = 7
    JOINT_UBSPLINEINTP = 8


def _joints(q: Sequence[float], what: str) -> Tuple[float, ...]:
    try:
        out = tuple(float(v) for v in q)
    except (TypeError, ValueError):
        raise ParameterError(0, what, "expected six joint angles [rad]") from None
    if len(out) != 6:
        raise ParameterError(0, what, "expected six joint angles [rad], got %d" % len(out))
    return out


class Robot:
    """One arm's controller, reached over TCP.

    Typical use::

        with rskavi.Robot("127.0.0.1") as robot:   # connect() ... close()
            robot.startup()
            robot.move_joint([0, 0, 1.57, 0, 1.57, 0])        # rad, blocks
            print(robot.joint_positions, robot.flange_pose)   # rad; m + quaternion
            with robot.stream() as s:                         # pushed samples
                for sample in s: ...

    Errors are exceptions (:class:`rskavi.RobotError` and its subclasses);
    no call fails silently. Every call that waits for the controller lets the
    interpreter lock go, so other Python threads run meanwhile. One
    ``Robot`` per arm; any number of them may be used at once, from any
    threads. After a lost link, ``connect()`` connects again.

    Args:
        host: controller address (IPv4 text).
        port: controller TCP port.
        user, password: the controller account. The library logs in with its
            fixed account; another value raises ParameterError rather than
            being ignored.
        queue_size: samples the stream queue holds before it drops the oldest.
        event_queue_size: events held before the oldest is dropped.
        reconnect: after a lost link the library connects and logs in again by
            itself, with waits doubling from 0.1 s up to ``max_backoff`` [s];
            the event callbacks go on (``SOCKET_DISCONNECTED``, then
            ``LINK_RESTORED`` mark the outage) and the pushes come again. A
            move under way still fails with ConnectionLostError and is never
            resumed; calls during the outage raise ConnectionLostError.
        max_backoff: longest wait between two reconnection attempts [s]
            (0.1 .. 3600).
    """

    def __init__(self, host: str = "127.0.0.1", port: int = 8899, user: str = DEFAULT_USER,
                 password: str = DEFAULT_PASSWORD, *, queue_size: int = 8192,
                 event_queue_size: int = 1024, reconnect: bool = False,
                 max_backoff: float = 2.0) -> None:
        if (user, password) != (DEFAULT_USER, DEFAULT_PASSWORD):
            raise ParameterError(0, "Robot", "the library logs in with its fixed account only")
        if not isinstance(port, int) or not 0 < port < 65536:
            raise ParameterError(0, "Robot", "port must be 1..65535")
        if queue_size < 1 or event_queue_size < 1:
            raise ParameterError(0, "Robot", "queue sizes must be at least 1")
        if not 0.1 <= max_backoff <= 3600:
            raise ParameterError(0, "Robot", "max_backoff must be 0.1 .. 3600 s")
        self.reconnect = bool(reconnect)
        self._max_backoff_ms = int(round(max_backoff * 1000))
        self.host = host
        self.port = port
        self._queue_size = queue_size
        self._event_queue_size = event_queue_size
        self._handle: Optional[int] = None
        self._channel: Optional[_ext.Channel] = None
        self._lock = threading.RLock()
        self._stream: Optional[Stream] = None
        self._subscribers: List[EventStream] = []
        self._callbacks: List[EventCallback] = []
        self._dispatcher: Optional[threading.Thread] = None
        self._stopping = threading.Event()
        self.io = IoMap(self)

    # ---- connection ----

    def connect(self) -> "Robot":
        """Connects and logs in (a no-op when already connected). After the
        link was lost it logs out and connects again. Raises
        :class:`ConnectionLostError` when the controller cannot be reached."""
        with self._lock:
            if self._handle is None:
                h = libpy3kaviheron.create_context()
                if h is None:
                    raise RobotError(1001, "connect", "no free context (32 live)")
                self._handle = h
                channel = _ext.Channel(h, self._queue_size, self._event_queue_size)
                self._channel = channel
                self._stopping.clear()
                self._dispatcher = threading.Thread(target=self._dispatch_events,
                                                    name="rskavi-events-%d" % h, daemon=True)
                self._dispatcher.start()
            else:
                channel = self._live_channel("connect")
                if self.connected:
                    return self
                _ext.command(self._handle, LOGOUT)
                channel.reset_link()
            code = _ext.login(self._handle, self.host, self.port)
            if code != 0:
                raise make_error(code, "connect", "%s:%d" % (self.host, self.port),
                                 link_lost=code in (10003, 10004))
            channel.reset_link()
            self._check(_ext.auto_reconnect(self._handle, self.reconnect, self._max_backoff_ms),
                        "connect")
            return self

    @property
    def link_stats(self) -> Dict[str, Any]:
        """Figures about the link, from the library (no request is sent):
        ``state`` ("connected", "disconnected" or "reconnecting"),
        ``connection_generation``, ``uptime_s``, ``requests_sent`` /
        ``_answered`` / ``_timed_out``, ``round_trip_last_minute`` and
        ``round_trip_since_connect`` (dicts of ``count``, ``p50_ms``,
        ``p99_ms``, ``max_ms``), ``resync_bytes_skipped``, ``resyncs``,
        ``frames_dropped_late`` / ``_duplicate``, ``joint_status_pushes``,
        ``joint_angle_pushes``, ``end_speed_pushes`` and ``events`` (dicts of
        ``frames``, ``gaps``, ``period_ms``), ``ms_since_last_byte``,
        ``last_error_event_type`` / ``_code`` / ``_age_ms`` and
        ``reconnects``, ``reconnect_attempts``."""
        code, stats = _ext.link_stats(self._h("link_stats"))
        self._check(code, "link_stats")
        assert stats is not None
        stats["state"] = ("disconnected", "connected", "reconnecting")[stats["state"]]
        return stats

    @property
    def connected(self) -> bool:
        """True while logged in and the link is up (asks the library, not the controller)."""
        if self._handle is None or self._channel is None or self._channel.link_lost:
            return False
        code, up = _ext.login_status(self._handle)
        return code == 0 and bool(up)

    def close(self) -> None:
        """Logs out and releases the context (idempotent). Open streams and
        event iterators end; pending ``wait=False`` moves end with an error."""
        with self._lock:
            if self._handle is None:
                return
            h, channel = self._handle, self._channel
            self._handle = None
            self._channel = None
            if self._stream is not None:
                self._stream._closed = True
                self._stream = None
            for sub in list(self._subscribers):
                sub.close()
            self._stopping.set()
            if channel is not None:
                channel.close()
            if self._dispatcher is not None:
                self._dispatcher.join(5.0)
                self._dispatcher = None
            _ext.command(h, LOGOUT)
            libpy3kaviheron.destory_context(h)

    def __enter__(self) -> "Robot":
        return self.connect()

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return "<rskavi.Robot %s:%d %s>" % (self.host, self.port,
                                            "connected" if self.connected else "not connected")

    # ---- internal call helpers ----

    def _h(self, operation: str) -> int:
        if self._handle is None:
            raise ConnectionLostError(10004, operation, "not connected (call connect())")
        return self._handle

    def _live_channel(self, operation: str) -> _ext.Channel:
        ch = self._channel
        if ch is None:
            raise ConnectionLostError(10004, operation, "not connected (call connect())")
        return ch

    def _fail(self, code: int, operation: str) -> RobotError:
        """The error of a failed call. A call that failed on a lost link is a
        ConnectionLostError whatever its code: the library may wake a move
        (10021) before its disconnect event arrives, so the connection state
        is asked too."""
        ch, h = self._channel, self._handle
        lost = ch is not None and ch.link_lost
        if not lost and h is not None:
            status, up = _ext.login_status(h)
            lost = status == 0 and not up
        return make_error(code, operation, link_lost=lost)

    def _check(self, code: int, operation: str) -> None:
        if code != 0:
            raise self._fail(code, operation)

    def _command(self, operation: str, op: int) -> None:
        self._check(_ext.command(self._h(operation), op), operation)

    def _read(self, operation: str, fn: Callable[[int], Tuple[int, Any]]) -> Any:
        """A state read: never answers from before a lost link."""
        h = self._h(operation)
        if self._live_channel(operation).link_lost:
            raise ConnectionLostError(10004, operation, "the link to the controller is lost")
        code, value = fn(h)
        self._check(code, operation)
        return value

    def _run(self, operation: str, call: Callable[[int], int], wait: bool) -> Optional[Motion]:
        h = self._h(operation)

        def blocking() -> None:
            self._check(call(h), operation)

        if wait:
            blocking()
            return None
        return Motion(operation, blocking)

    # ---- arm lifecycle ----

    def startup(self, collision_class: int = 6, payload: float = 0.0,
                center_of_mass: Sequence[float] = (0.0, 0.0, 0.0),
                inertia: Sequence[float] = (0.0,) * 6) -> None:
        """Powers the arm up and releases its brakes; blocks until the
        controller reports the start-up done (at most 60 s).

        Args:
            collision_class: collision sensitivity 0..10.
            payload: tool mass [kg].
            center_of_mass: the tool's centre of mass in the flange frame [m].
            inertia: xx, xy, xz, yy, yz, zz [kg m^2].
        """
        if not 0 <= collision_class <= 10:
            raise ParameterError(0, "startup", "collision_class must be 0..10")
        h = self._h("startup")
        code, _state = _ext.startup(h, collision_class, float(payload), tuple(center_of_mass),
                                    tuple(inertia))
        self._check(code, "startup")

    def shutdown(self) -> None:
        """Powers the arm down; blocks until the controller reports it (at most 30 s)."""
        self._command("shutdown", SHUTDOWN)

    # ---- motion ----

    def set_joint_limits(self, speed: Optional[Sequence[float]] = None,
                         acceleration: Optional[Sequence[float]] = None) -> None:
        """Joint speed [rad/s] and acceleration [rad/s^2] limits of the
        following moves, six values each. The library keeps one move profile
        per process: it applies to every Robot of the program."""
        v = None if speed is None else _joints(speed, "set_joint_limits")
        a = None if acceleration is None else _joints(acceleration, "set_joint_limits")
        self._check(_ext.set_joint_limits(self._h("set_joint_limits"), v, a), "set_joint_limits")

    def set_line_limits(self, speed: float, acceleration: float) -> None:
        """Tool speed [m/s] and acceleration [m/s^2] of straight-line moves
        (process-wide, like :meth:`set_joint_limits`)."""
        self._check(_ext.set_end_limits(self._h("set_line_limits"), float(speed),
                                        float(acceleration)), "set_line_limits")

    def move_joint(self, q: Sequence[float], wait: bool = True) -> Optional[Motion]:
        """Moves every joint to ``q`` (six angles, rad), all joints arriving
        together.

        With ``wait=True`` it blocks until the arm arrives (other Python
        threads run) and raises on failure; with ``wait=False`` it returns a
        :class:`Motion` at once.
        """
        q6 = _joints(q, "move_joint")
        return self._run("move_joint", lambda h: _ext.move(h, 0, q6), wait)

    def move_line(self, q: Sequence[float], wait: bool = True) -> Optional[Motion]:
        """Moves the flange on a straight line [m] to the pose of joint
        angles ``q`` (six, rad). ``wait`` as in :meth:`move_joint`."""
        q6 = _joints(q, "move_line")
        return self._run("move_line", lambda h: _ext.move(h, 1, q6), wait)

    def move_line_to(self, xyz: Sequence[float], tool: Sequence[float] = (0.0, 0.0, 0.0),
                     wait: bool = True) -> Optional[Motion]:
        """Moves the tool end on a straight line to the base-frame point
        ``xyz`` [m], keeping the current orientation; ``tool`` is the tool
        end in the flange frame [m]. ``wait`` as in :meth:`move_joint`."""
        p = tuple(float(v) for v in xyz)
        t = tuple(float(v) for v in tool)
        if len(p) != 3 or len(t) != 3:
            raise ParameterError(0, "move_line_to", "expected x, y, z [m]")
        return self._run("move_line_to",
                         lambda h: _ext.move_to(h, 0, p, t, (1.0, 0.0, 0.0, 0.0)), wait)

    def move_track(self, points: Sequence[Sequence[float]],
                   mode: Union[TrackMode, int] = TrackMode.JOINT_CUBICSPLINE,
                   wait: bool = True) -> Optional[Motion]:
        """Moves through ``points`` (rows of six joint angles, rad) along a
        track of the given :class:`TrackMode`. The library keeps one waypoint
        list per process: track moves of several robots run one after the
        other. ``wait`` as in :meth:`move_joint`."""
        rows = [_joints(p, "move_track") for p in points]
        if len(rows) < 2:
            raise ParameterError(0, "move_track", "a track needs at least two points")
        m = int(mode)
        return self._run("move_track", lambda h: _ext.move_track(h, rows, m), wait)

    def stop(self) -> None:
        """Stops the current move (decelerating); its waiter raises
        :class:`MotionInterruptedError` or returns, as the controller reports it."""
        self._command("stop", STOP)

    def pause(self) -> None:
        """Holds the current move; :meth:`resume` continues it."""
        self._command("pause", PAUSE)

    def resume(self) -> None:
        """Continues a paused move."""
        self._command("resume", CONTINUE)

    def fast_stop(self) -> None:
        """Stops the current move as fast as the arm can."""
        self._command("fast_stop", FAST_STOP)

    def collision_recover(self) -> None:
        """Clears a collision stop so the arm can move again."""
        self._command("collision_recover", COLLISION_RECOVER)

    # ---- state (asked of the controller at each read) ----

    @property
    def waypoint(self) -> Waypoint:
        """Current joint angles [rad] and flange pose (m, quaternion)."""
        return waypoint_from(self._read("waypoint", _ext.current_waypoint))

    @property
    def joint_positions(self) -> Joints:
        """Current joint angles [rad]; ``.array()`` gives a numpy array."""
        return self.waypoint.joints

    @property
    def flange_pose(self) -> Pose:
        """Current flange pose in the base frame: position [m] and
        orientation (unit quaternion w, x, y, z)."""
        return self.waypoint.pose

    @property
    def diagnosis(self) -> Diagnosis:
        """The controller's diagnosis record."""
        return Diagnosis.from_values(self._read("diagnosis", _ext.diagnosis))

    @property
    def state(self) -> RobotState:
        """Motion state: stopped, running, paused or resumed."""
        return RobotState(self._read("state", _ext.robot_state))

    # ---- IO ----

    def _read_io(self, io_type: int, name: str) -> float:
        return float(self._read("io[%r]" % name, lambda h: _ext.io_get(h, io_type, name)))

    def _write_io(self, io_type: int, name: str, value: float) -> None:
        h = self._h("io[%r]" % name)
        self._check(_ext.io_set(h, io_type, name, value), "io[%r] = %g" % (name, value))

    def set_tool_io_direction(self, line: int, output: bool) -> None:
        """Makes tool digital line 0..3 ("T_DI/O_0n") an output or an input."""
        if line not in (0, 1, 2, 3):
            raise ParameterError(0, "set_tool_io_direction", "line must be 0..3")
        self._check(_ext.tool_io_type(self._h("set_tool_io_direction"), line, bool(output)),
                    "set_tool_io_direction")

    @property
    def tool_power(self) -> int:
        """Tool supply: 0 (off), 1 (12 V) or 2 (24 V); assignable."""
        return int(self._read("tool_power", _ext.tool_power))

    @tool_power.setter
    def tool_power(self, kind: int) -> None:
        if kind not in (0, 1, 2):
            raise ParameterError(0, "tool_power", "0 (0 V), 1 (12 V) or 2 (24 V)")
        code, _ = _ext.tool_power(self._h("tool_power"), kind)
        self._check(code, "tool_power")

    # ---- real-time data ----

    def stream(self, kinds: Sequence[str] = KINDS, timeout: float = 1.0,
               batch: int = 256) -> Stream:
        """Switches the controller's pushes of ``kinds`` on ("joint_status",
        "waypoint", "end_speed") and returns an iterator of the samples as
        they arrive (see :class:`rskavi.Stream`). ``timeout`` [s]: longest
        wait for one sample before :class:`RobotTimeoutError`."""
        return Stream(self, kinds, timeout, batch)

    def stream_async(self, kinds: Sequence[str] = KINDS, timeout: float = 1.0,
                     batch: int = 256) -> AsyncStream:
        """:meth:`stream` for ``async for``."""
        return AsyncStream(self.stream(kinds, timeout, batch))

    def stream_stats(self) -> Dict[str, Any]:
        """Counters since connect: ``received`` (per kind), ``dropped``,
        ``taken``, ``events``, ``events_dropped``."""
        stats: Dict[str, Any] = self._live_channel("stream_stats").stats()
        return stats

    def _open_stream(self, stream: Stream, mask: int) -> None:
        with self._lock:
            if self._stream is not None:
                raise ParameterError(0, "stream", "this robot already has an open stream")
            channel = self._live_channel("stream")
            if channel.link_lost:
                raise ConnectionLostError(10004, "stream", "the link to the controller is lost")
            code = channel.enable(mask)
            if code != 0:
                channel.enable(0)
                raise self._fail(code, "stream")
            self._stream = stream

    def _close_stream(self, stream: Stream) -> None:
        with self._lock:
            if self._stream is stream:
                self._stream = None
                if self._channel is not None:
                    self._channel.enable(0)
                    self._channel.wake()

    # ---- events ----

    def events(self, timeout: Optional[float] = None, maxlen: int = 1024) -> EventStream:
        """An iterator over every robot event from now on (see
        :class:`rskavi.EventStream`)."""
        self._live_channel("events")
        return EventStream(self, timeout, maxlen)

    def on_event(self, callback: EventCallback) -> EventCallback:
        """Calls ``callback(event)`` for every event, on the robot's event
        thread (not the library's receive thread: a slow callback delays
        later events, never the controller's data). Returns the callback, so
        it works as a decorator. An exception in it is logged and dropped."""
        if not callable(callback):
            raise ParameterError(0, "on_event", "callback must be callable")
        with self._lock:
            self._callbacks.append(callback)
        return callback

    def remove_event_callback(self, callback: EventCallback) -> None:
        with self._lock:
            if callback in self._callbacks:
                self._callbacks.remove(callback)

    def _subscribe(self, sub: EventStream) -> None:
        with self._lock:
            self._subscribers.append(sub)

    def _unsubscribe(self, sub: EventStream) -> None:
        with self._lock:
            if sub in self._subscribers:
                self._subscribers.remove(sub)

    def _dispatch_events(self) -> None:
        channel = self._channel
        while not self._stopping.is_set() and channel is not None:
            try:
                raw = channel.take_events(64, 0.5)
                lost = not raw and channel.link_lost
            except ValueError:  # the channel was closed
                return
            for seq, t, etype, code, content in raw:
                event = Event(seq, t, event_type(etype), code, content)
                with self._lock:
                    subs = list(self._subscribers)
                    callbacks = list(self._callbacks)
                for sub in subs:
                    sub._put(event)
                for cb in callbacks:
                    try:
                        cb(event)
                    except Exception:
                        log.exception("event callback %r failed", cb)
            if lost:
                # Woken by the lost link: wait for the next event or close().
                self._stopping.wait(0.2)
