"""Records of the rskavi package: joint angles, poses, diagnosis, pushed
samples and events. Units: lengths in m, angles in rad, speeds in m/s and
rad/s, times in s (monotonic clock, comparable with ``time.monotonic()``).

Records are named tuples (or frozen dataclasses): they unpack, compare and
print like tuples. Where numpy is installed (``python3-numpy``), ``.array()``
gives the numbers as a numpy array; without numpy the package works the same
and ``.array()`` raises :class:`rskavi.ParameterError` saying numpy is missing.
"""
from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Any, List, NamedTuple, Sequence, Tuple, Union, cast

try:  # numpy is optional: only .array() needs it.
    import numpy
    HAVE_NUMPY = True
except ImportError:  # pragma: no cover - depends on the machine
    numpy = None  # type: ignore[assignment]
    HAVE_NUMPY = False

from .errors import ParameterError


def as_array(values: Sequence[float]) -> Any:
    """``values`` as a float64 numpy array; ParameterError without numpy."""
    if numpy is None:
        raise ParameterError(0, "array", "numpy is not installed (apt-get install python3-numpy)")
    return numpy.asarray(values, dtype=numpy.float64)


class Joints(NamedTuple):
    """Six joint angles [rad], base joint first."""
    q1: float
    q2: float
    q3: float
    q4: float
    q5: float
    q6: float

    def array(self) -> Any:
        """The six angles as a numpy array [rad]."""
        return as_array(self)


class Quaternion(NamedTuple):
    """A unit quaternion (w, x, y, z); (1, 0, 0, 0) is no rotation."""
    w: float
    x: float
    y: float
    z: float

    def array(self) -> Any:
        return as_array(self)


class Position(NamedTuple):
    """A point in the base frame [m]."""
    x: float
    y: float
    z: float

    def array(self) -> Any:
        return as_array(self)


class Pose(NamedTuple):
    """Position [m] and orientation (unit quaternion w, x, y, z) of a frame,
    by default the flange in the base frame."""
    position: Position
    orientation: Quaternion

    def array(self) -> Any:
        """x, y, z, w, qx, qy, qz as one numpy array."""
        return as_array(tuple(self.position) + tuple(self.orientation))


class Waypoint(NamedTuple):
    """Joint angles [rad] with the flange pose they give."""
    joints: Joints
    pose: Pose


def waypoint_from(values: Sequence[float]) -> Waypoint:
    """A Waypoint from 13 numbers: six angles, x, y, z, w, qx, qy, qz."""
    return Waypoint(Joints(*values[0:6]),
                    Pose(Position(*values[6:9]), Quaternion(*values[9:13])))


class RobotState(enum.IntEnum):
    """Motion state the controller reports."""
    STOPPED = 0
    RUNNING = 1
    PAUSED = 2
    RESUMED = 3


@dataclass(frozen=True)
class Diagnosis:
    """The controller's diagnosis record (units in each field's comment)."""
    arm_canbus_status: int
    arm_power_current: float  #: [A]
    arm_power_voltage: float  #: [V]
    arm_powered: bool
    controller_temperature: int  #: [degC]
    controller_humidity: int  #: [%]
    remote_halt: bool
    soft_emergency: bool
    remote_emergency: bool
    collision: bool
    force_control_mode: bool
    brakes_released: bool
    end_speed: float  #: [m/s]
    max_acceleration: int
    orpe_status: bool
    read_pose_enabled: bool
    mounting_pose_changed: bool
    encoder_error: bool
    static_collision_detect: bool
    joint_collision_detect: int  #: one bit per joint
    encoder_lines_error: bool
    joint_error: bool
    singularity_overspeed: bool
    current_alarm: bool
    tool_io_error: int
    mounting_pose_warning: bool
    target_buffer_size: int
    target_data_size: int
    data_interrupt_warning: int

    @classmethod
    def from_values(cls, v: Sequence[Union[int, float]]) -> "Diagnosis":
        kinds = [f.type for f in cls.__dataclass_fields__.values()]
        args = [bool(x) if k in ("bool", bool) else x for x, k in zip(v, kinds)]
        return cls(*cast(List[Any], args))


class JointStatus(NamedTuple):
    """One joint as the controller reports it."""
    current: float  #: [mA]
    motor_speed: float
    position: float  #: [rad]
    voltage: float  #: [V]
    temperature: float  #: [degC]
    target_current: float  #: [mA]
    target_motor_speed: float
    target_position: float  #: [rad]
    errors: int  #: error bits


class JointStatusSample(NamedTuple):
    """A pushed joint-status record: ``seq`` counts this kind's pushes (1, 2,
    ...; a gap means samples were dropped), ``t`` is the library's receive
    time [s, monotonic]."""
    seq: int
    t: float
    joints: Tuple[JointStatus, ...]

    def positions(self) -> Joints:
        """The six joint angles of the record [rad]."""
        return Joints(*(j.position for j in self.joints))


class WaypointSample(NamedTuple):
    """A pushed waypoint: joint angles [rad] and the flange pose computed from
    them; ``seq`` and ``t`` as in :class:`JointStatusSample`."""
    seq: int
    t: float
    joints: Joints
    pose: Pose


class EndSpeedSample(NamedTuple):
    """A pushed end (flange) speed [m/s]; ``seq`` and ``t`` as above."""
    seq: int
    t: float
    speed: float


Sample = Union[JointStatusSample, WaypointSample, EndSpeedSample]


class EventType(enum.IntEnum):
    """The library's robot event types (an unknown value stays an int)."""
    ARM_CANBUS_ERROR = 0
    REMOTE_HALT = 1
    REMOTE_EMERGENCY_STOP = 2
    JOINT_ERROR = 3
    FORCE_CONTROL = 4
    EXIT_FORCE_CONTROL = 5
    SOFT_EMERGENCY = 6
    EXIT_SOFT_EMERGENCY = 7
    COLLISION = 8
    COLLISION_STATUS_CHANGED = 9
    TCP_PARAMETERS_SUCC = 10
    POWER_CHANGED = 11
    ARM_POWER_OFF = 12
    MOUNTING_POSE_CHANGED = 13
    ENCODER_ERROR = 14
    ENCODER_LINES_ERROR = 15
    SINGULARITY_OVERSPEED = 16
    CURRENT_ALARM = 17
    TOOL_IO_ERROR = 18
    STARTUP_PHASE = 19
    STARTUP_DONE = 20
    SHUTDOWN_DONE = 21
    AT_TRACK_TARGET = 22
    CONTROLLER_STATE_CHANGED = 25
    CONTROLLER_ERROR = 26
    SOCKET_DISCONNECTED = 27
    CONTROL_EXCEPTION = 28
    TRACK_PLAY_INTERRUPTED = 29
    STATIC_COLLISION_STATUS_CHANGED = 30
    MOUNTING_POSE_WARNING = 31
    MAC_DATA_INTERRUPT_WARNING = 32
    TOOL_IO_ERROR_2 = 33
    BOARD_SAFE_IO = 34
    HANDSHAKE_SUCC = 35
    HANDSHAKE_FAILED = 36
    ERROR_INFO = 37
    BOARD_DI_CHANGED = 38
    BOARD_DO_CHANGED = 39
    BOARD_AI_CHANGED = 40
    BOARD_AO_CHANGED = 41
    JOINT6_ROT360_FLAG = 42
    MOVE_CONTROL_DONE = 43
    MOVE_STOP_DONE = 44
    MOVE_PAUSE_DONE = 45
    MOVE_CONTINUE_DONE = 46
    ONLINE_MASTER = 47
    ONLINE_SLAVE = 48
    CONVEYOR_STARTUP = 49
    CONVEYOR_CATCHUP = 50
    EXCEPT_EVENT = 100
    UNKNOWN = 101
    #: The library's own event: automatic reconnection brought the link back
    #: (code: attempts; content: "link restored after N attempt(s), outage M ms").
    LINK_RESTORED = 900


class Event(NamedTuple):
    """A robot event: ``type`` (an :class:`EventType` where the value is
    known, else the int), ``code`` and ``content`` as the library gives them,
    ``seq`` (1, 2, ... per robot; a gap means events were dropped) and ``t``,
    the library's receive time [s, monotonic]."""
    seq: int
    t: float
    type: Union[EventType, int]
    code: int
    content: str


def event_type(value: int) -> Union[EventType, int]:
    try:
        return EventType(value)
    except ValueError:
        return value
