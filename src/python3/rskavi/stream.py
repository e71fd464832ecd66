"""Real-time data and events: :class:`Stream`, :class:`AsyncStream` and
:class:`EventStream`.

Pushes reach the package on the library's receive thread and wait in a
bounded queue (``Robot(..., queue_size=...)``); when the program does not keep
up, the oldest samples are dropped and counted (``stream.dropped``), and the
gap shows in the samples' ``seq`` numbers.
"""
from __future__ import annotations

import asyncio
import collections
import threading
from typing import (TYPE_CHECKING, Any, AsyncIterator, Deque, Iterable, Iterator, List,
                    Optional, Tuple)

from .errors import ConnectionLostError, ParameterError, RobotTimeoutError
from .types import (Event, EndSpeedSample, JointStatus, JointStatusSample, Joints, Pose,
                    Position, Quaternion, Sample, WaypointSample)

if TYPE_CHECKING:
    from .robot import Robot

#: Names of the pushed kinds, in the extension's bit order.
KINDS = ("joint_status", "waypoint", "end_speed")


def kind_mask(kinds: Iterable[str]) -> int:
    mask = 0
    for k in kinds:
        if k not in KINDS:
            raise ParameterError(0, "stream", "unknown kind %r (known: %s)" % (k, ", ".join(KINDS)))
        mask |= 1 << KINDS.index(k)
    if mask == 0:
        raise ParameterError(0, "stream", "no kind asked for")
    return mask


def to_sample(raw: Tuple[int, int, float, Tuple[float, ...]]) -> Sample:
    kind, seq, t, v = raw
    if kind == 0:
        return JointStatusSample(seq, t, tuple(
            JointStatus(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5], v[i + 6],
                        v[i + 7], int(v[i + 8])) for i in range(0, len(v), 9)))
    if kind == 1:
        return WaypointSample(seq, t, Joints(*v[0:6]),
                              Pose(Position(*v[6:9]), Quaternion(*v[9:13])))
    return EndSpeedSample(seq, t, v[0])


class Stream(Iterator[Sample]):
    """Iterator over the samples the controller pushes, oldest first.

    ``next()`` waits up to ``timeout`` seconds for the next sample (other
    Python threads run meanwhile) and raises :class:`RobotTimeoutError` when
    none came: a frozen stream is an error, not a silent wait. After the link
    is lost it yields what arrived before and then raises
    :class:`ConnectionLostError`. ``close()`` (or leaving its ``with`` block)
    switches the pushes off and ends the iteration. One stream per robot at a
    time.
    """

    def __init__(self, robot: "Robot", kinds: Iterable[str], timeout: float, batch: int) -> None:
        if timeout <= 0:
            raise ParameterError(0, "stream", "timeout must be > 0 s")
        self._robot = robot
        self._timeout = float(timeout)
        self._batch = max(1, int(batch))
        self._buffer: Deque[Sample] = collections.deque()
        self._closed = False
        self.kinds = tuple(kinds)
        self._mask = kind_mask(self.kinds)
        robot._open_stream(self, self._mask)

    def __iter__(self) -> "Stream":
        return self

    def __next__(self) -> Sample:
        if self._buffer:
            return self._buffer.popleft()
        batch = self.take(self._batch, self._timeout)
        if not batch:
            if self._closed:
                raise StopIteration
            raise RobotTimeoutError(0, "stream", "no sample within %.3g s" % self._timeout)
        self._buffer.extend(batch[1:])
        return batch[0]

    def take(self, max_samples: int = 256, timeout: float = 0.0) -> List[Sample]:
        """Up to ``max_samples`` queued samples at once, waiting up to
        ``timeout`` seconds for the first; [] when none came (or the stream
        is closed). Raises :class:`ConnectionLostError` once the link is lost
        and nothing is left."""
        if self._closed:
            return []
        channel = self._robot._live_channel("stream")
        try:
            raw = channel.take_samples(max_samples, timeout)
            lost = not raw and channel.link_lost
        except ValueError:  # the robot was closed meanwhile
            return []
        if lost and not self._closed:
            raise ConnectionLostError(10004, "stream", "the controller closed the connection")
        return [to_sample(r) for r in raw]

    @property
    def dropped(self) -> int:
        """Samples dropped by the full queue since the robot connected."""
        return int(self._robot.stream_stats()["dropped"])

    def close(self) -> None:
        """Switches the pushes off and ends the iteration (idempotent)."""
        if not self._closed:
            self._closed = True
            self._robot._close_stream(self)

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


class AsyncStream(AsyncIterator[Sample]):
    """The asyncio form of :class:`Stream` (``async for s in robot.stream_async()``).
    Waits run in the loop's default executor, so the event loop stays free."""

    def __init__(self, stream: Stream) -> None:
        self._stream = stream

    def __aiter__(self) -> "AsyncStream":
        return self

    async def __anext__(self) -> Sample:
        if self._stream._buffer:
            return self._stream._buffer.popleft()
        loop = asyncio.get_running_loop()
        try:
            return await loop.run_in_executor(None, self._stream.__next__)
        except StopIteration:
            raise StopAsyncIteration from None

    @property
    def dropped(self) -> int:
        return self._stream.dropped

    def close(self) -> None:
        self._stream.close()

    async def __aenter__(self) -> "AsyncStream":
        return self

    async def __aexit__(self, *exc: Any) -> None:
        self.close()


class EventStream(Iterator[Event]):
    """Iterator over the robot's events (every type, 22 and 25 included),
    from the moment it was opened. ``next()`` waits up to ``timeout`` seconds
    (None: until the next event or ``close()``) and raises
    :class:`RobotTimeoutError` when none came. Holds up to ``maxlen`` events;
    older ones are dropped and counted in ``dropped``."""

    def __init__(self, robot: "Robot", timeout: Optional[float], maxlen: int) -> None:
        self._robot = robot
        self._timeout = timeout
        self._events: Deque[Event] = collections.deque()
        self._maxlen = max(1, maxlen)
        self._cond = threading.Condition()
        self._closed = False
        self.dropped = 0
        robot._subscribe(self)

    def _put(self, event: Event) -> None:
        with self._cond:
            if len(self._events) >= self._maxlen:
                self._events.popleft()
                self.dropped += 1
            self._events.append(event)
            self._cond.notify_all()

    def __iter__(self) -> "EventStream":
        return self

    def __next__(self) -> Event:
        with self._cond:
            # Bounded: None waits in one-second steps until an event or close().
            while not self._events and not self._closed:
                if not self._cond.wait(self._timeout if self._timeout is not None else 1.0):
                    if self._timeout is not None:
                        raise RobotTimeoutError(0, "events", "no event within %.3g s"
                                                % self._timeout)
            if self._events:
                return self._events.popleft()
            raise StopIteration

    def close(self) -> None:
        """Ends the iteration (idempotent)."""
        with self._cond:
            self._closed = True
            self._cond.notify_all()
        self._robot._unsubscribe(self)

    def __enter__(self) -> "EventStream":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()
