"""IO by name: ``robot.io["U_DO_03"] = 1``, ``robot.io["U_DI_00"]``.

Names are the library's catalogue: controller IO ("SI00", "CO10", ...), user
IO ("U_DI_00", "U_DO_17", "F1", "VI0", "VO1", ...) and the tool's ("T_DI/O_00"
... "T_DI/O_03", "T_AI_00", "T_AI_01"). Inputs are read-only.
"""
from __future__ import annotations

import difflib
import threading
from typing import TYPE_CHECKING, Dict, Iterator, List, Mapping, NamedTuple, Optional

import libpy3kaviheron

from .errors import ParameterError, RobotError

if TYPE_CHECKING:
    from .robot import Robot

#: Board IO types of the library (RobotIoType) and whether they can be written.
BOARD_TYPES = {0: False, 1: True, 2: False, 3: True, 4: False, 5: True, 6: False, 7: True}
TOOL_DIGITAL, TOOL_DO, TOOL_ANALOG = 8, 9, 10


class IoInfo(NamedTuple):
    """One catalogue entry: name, the library's IO type, address, writable."""
    name: str
    type: int
    addr: int
    writable: bool


_catalogue: Optional[Dict[str, IoInfo]] = None
_lock = threading.Lock()


def catalogue() -> Mapping[str, IoInfo]:
    """Every IO name the library knows, with its type and address (no
    connection needed)."""
    global _catalogue
    with _lock:
        if _catalogue is None:
            from .kinematics import _context
            h = _context()
            names: Dict[str, IoInfo] = {}
            for t, writable in BOARD_TYPES.items():
                for d in libpy3kaviheron.get_board_io_config(h, t) or []:
                    names.setdefault(d["name"], IoInfo(d["name"], t, d["addr"], writable))
            for i in range(4):
                n = "T_DI/O_%02d" % i
                names[n] = IoInfo(n, TOOL_DIGITAL, i, True)
            for i in range(2):
                n = "T_AI_%02d" % i
                names[n] = IoInfo(n, TOOL_ANALOG, i, False)
            _catalogue = names
        return _catalogue


def lookup(name: str) -> IoInfo:
    """The catalogue entry of ``name``; ParameterError for an unknown name."""
    info = catalogue().get(name) if isinstance(name, str) else None
    if info is None:
        upper = {n.upper(): n for n in catalogue()}
        close = difflib.get_close_matches(str(name).upper(), list(upper), 3)
        close = [upper[c] for c in close]
        hint = " (did you mean %s?)" % ", ".join(close) if close else ""
        raise ParameterError(0, "io", "unknown IO name %r%s" % (name, hint))
    return info


class IoMap:
    """The robot's IO as a mapping from catalogue names to values (0/1 for
    digital IO, volts for analog IO). Reading asks the controller each time
    (never a cached value); writing a digital output takes 0/1 (or a bool).
    Unknown names and writes to inputs raise :class:`ParameterError`."""

    def __init__(self, robot: "Robot") -> None:
        self._robot = robot

    def __getitem__(self, name: str) -> float:
        info = lookup(name)
        t = info.type
        return self._robot._read_io(t, name)

    def __setitem__(self, name: str, value: float) -> None:
        info = lookup(name)
        if not info.writable:
            raise ParameterError(0, "io", "%s is an input: it cannot be written" % name)
        t = TOOL_DO if info.type == TOOL_DIGITAL else info.type
        self._robot._write_io(t, name, float(value))

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and name in catalogue()

    def __iter__(self) -> Iterator[str]:
        return iter(catalogue())

    def names(self, writable: Optional[bool] = None) -> List[str]:
        """The catalogue's names (only outputs or only inputs if asked)."""
        return [n for n, i in catalogue().items() if writable is None or i.writable == writable]

    def __repr__(self) -> str:
        return "<IoMap of %d names>" % len(catalogue())


__all__ = ["IoMap", "IoInfo", "catalogue", "lookup", "RobotError"]
