"""Exceptions of the rskavi package.

Every error the package raises is a :class:`RobotError`; its subclasses name
the groups a program handles differently. ``.code`` is the library's result
code (0 for an error the package found itself before calling the library)
and ``.text`` the library's description of that code.
"""
from __future__ import annotations

from typing import Dict, Optional, Type

from . import _ext

#: Codes of a link that is down or went down during the call.
CONNECTION_CODES = frozenset({10003, 10004, 10008})
#: The controller did not answer in time.
TIMEOUT_CODES = frozenset({10007})
#: A rejected argument (the library's parameter error and range check).
PARAMETER_CODES = frozenset({10002, 1003, 10022})
#: The controller answered with a refusal.
REFUSED_CODES = frozenset({10023, 10024, 10025, 10026, 10027, 10028})
#: A move ended by an event (stop, collision, emergency stop) before its target.
INTERRUPTED_CODES = frozenset({10021})
#: Forward or inverse kinematics, calibration or frame conversion failed.
KINEMATICS_CODES = frozenset({10011, 10012, 10013, 10014, 10015, 10016, 10017})


class RobotError(Exception):
    """Base class of every error the package raises.

    Attributes:
        code: the library's result code (``RobotErrorCode`` or a flat-interface
            code such as 1002); 0 when the package itself rejected the call.
        text: the library's description of ``code``.
        operation: what the package was doing, e.g. ``"move_joint"``.
    """

    def __init__(self, code: int, operation: str = "", detail: str = "") -> None:
        self.code = code
        self.text = describe(code) if code else ""
        self.operation = operation
        self.detail = detail
        parts = [p for p in (operation, detail) if p]
        where = ": ".join(parts)
        if code:
            message = "%s failed with %d (%s)" % (where or "call", code, self.text)
        else:
            message = where or "robot error"
        super().__init__(message)


class ConnectionLostError(RobotError, ConnectionError):
    """The link to the controller is down: not connected, connect or send
    failed, or the controller closed the connection. Recover with
    :meth:`rskavi.Robot.connect` (no new process needed)."""


class RobotTimeoutError(RobotError, TimeoutError):
    """The controller did not answer in time (the library waits 0.8 s for an
    answer), or a wait of the package (``Motion.wait``, a stream) ran out."""


class ParameterError(RobotError, ValueError):
    """An argument was rejected, by the package (code 0) or by the library."""


class RefusedError(RobotError):
    """The controller refused the command (it answered with an error)."""


class MotionInterruptedError(RobotError):
    """A move ended before its target: stopped, collision or emergency stop."""


class KinematicsError(RobotError):
    """Forward or inverse kinematics or a frame conversion had no solution."""


_GROUPS: Dict[frozenset[int], Type[RobotError]] = {
    CONNECTION_CODES: ConnectionLostError,
    TIMEOUT_CODES: RobotTimeoutError,
    PARAMETER_CODES: ParameterError,
    REFUSED_CODES: RefusedError,
    INTERRUPTED_CODES: MotionInterruptedError,
    KINEMATICS_CODES: KinematicsError,
}


def describe(code: int) -> str:
    """The library's description of a result code."""
    return _ext.str_error(int(code))


def error_class(code: int) -> Type[RobotError]:
    """The exception class that stands for a result code."""
    for codes, cls in _GROUPS.items():
        if code in codes:
            return cls
    return RobotError


def make_error(code: int, operation: str, detail: str = "",
               link_lost: bool = False) -> RobotError:
    """The exception for a failed call; a call that failed while the link was
    lost is a :class:`ConnectionLostError` whatever its code."""
    cls = error_class(code)
    if link_lost:
        cls = ConnectionLostError
    return cls(code, operation, detail)


def check(code: int, operation: str, link_lost: Optional[bool] = None) -> None:
    """Raises the matching exception unless ``code`` is 0."""
    if code != 0:
        raise make_error(code, operation, link_lost=bool(link_lost))
