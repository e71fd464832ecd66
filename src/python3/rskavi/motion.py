"""Moves that run while the program goes on: :class:`Motion`."""
from __future__ import annotations

import asyncio
import concurrent.futures
import threading
from typing import Any, Callable, Generator, Optional

from .errors import RobotError, RobotTimeoutError


class Motion:
    """A move started with ``wait=False``.

    The move runs on a thread of its own (the library call lets the
    interpreter lock go, so the program keeps running). ``done()`` tells
    whether it has ended; ``wait(timeout)`` blocks until it has and re-raises
    the move's own error (a :class:`rskavi.RobotError`); ``await motion``
    does the same in asyncio. Stop, pause or resume it through the robot
    (``robot.stop()``): a stopped move ends with
    :class:`rskavi.MotionInterruptedError`, or without error where the
    controller reports the stop as an arrival.
    """

    def __init__(self, name: str, call: Callable[[], None]) -> None:
        self.name = name
        self._future: concurrent.futures.Future[None] = concurrent.futures.Future()
        self._thread = threading.Thread(target=self._run, args=(call,),
                                        name="rskavi-" + name, daemon=True)
        self._thread.start()

    def _run(self, call: Callable[[], None]) -> None:
        try:
            call()
        except BaseException as e:  # handed to the waiter, never lost
            self._future.set_exception(e)
        else:
            self._future.set_result(None)

    def done(self) -> bool:
        """True once the move has ended (arrived or failed)."""
        return self._future.done()

    def wait(self, timeout: Optional[float] = None) -> None:
        """Blocks until the move has ended, at most ``timeout`` seconds.

        Raises the move's error if it failed, and :class:`RobotTimeoutError`
        if it is still running after ``timeout`` seconds (the move goes on).
        """
        try:
            self._future.result(timeout)
        except concurrent.futures.TimeoutError:
            raise RobotTimeoutError(0, self.name, "still moving after %.3g s" % (timeout or 0.0)) from None

    def result(self, timeout: Optional[float] = None) -> None:
        """Same as :meth:`wait` (the future-like name)."""
        self.wait(timeout)

    def exception(self) -> Optional[RobotError]:
        """The move's error once it has ended with one, else None."""
        if not self._future.done():
            return None
        e = self._future.exception()
        return e if isinstance(e, RobotError) else None

    def __await__(self) -> Generator[Any, None, None]:
        return asyncio.wrap_future(self._future).__await__()

    def __repr__(self) -> str:
        return "<Motion %s %s>" % (self.name, "done" if self.done() else "running")
