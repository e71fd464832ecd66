// rskavi._ext's functions over the rs_* interface. Each returns the rs_*
// result code (an int), or a (code, value) tuple for a read; the Python
// package turns codes into exceptions. Arguments are checked here only for
// shape (a wrong shape raises TypeError/ValueError before any call).
#include "FlatCalls.h"

#include <mutex>
#include <string>
#include <vector>

#include "rsapi.h"

namespace rskavi_ext {

namespace krn = kavi_robot_namespace;

namespace {

// Reads a sequence of exactly n numbers into out.
bool readNumbers(PyObject* obj, double* out, Py_ssize_t n, const char* what) {
  // PySequence_Fast gives a list or tuple to index directly, or fails with `what` as the TypeError
  // message when obj is not iterable. A wrong length raises ValueError, and nothing is written to
  // out past the first bad item.
  PyObject* seq = PySequence_Fast(obj, what);
  if (seq == nullptr)
    return false;
  const Py_ssize_t got = PySequence_Fast_GET_SIZE(seq);
  if (got != n) {
    Py_DECREF(seq);
    PyErr_Format(PyExc_ValueError, "%s: expected %zd numbers, got %zd", what, n, got);
    return false;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Any object with __float__ or __index__ converts, so ints and numpy scalars work. -1.0 is
    // also a valid value, so only a set error marks a failure.
    out[i] = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(seq, i));
    if (out[i] == -1.0 && PyErr_Occurred()) {
      Py_DECREF(seq);
      return false;
    }
  }
  Py_DECREF(seq);
  return true;
}

// Builds an n-tuple of Python floats from v; the caller keeps ownership of v.
PyObject* floats(const double* v, int n) {
  PyObject* t = PyTuple_New(n);
  if (t == nullptr)
    return nullptr;
  for (int i = 0; i < n; ++i)
    PyTuple_SET_ITEM(t, i, PyFloat_FromDouble(v[i]));
  return t;
}

// (code, (j1..j6, x, y, z, w, qx, qy, qz)) of a waypoint.
PyObject* waypointResult(int rc, const wayPoint_S& wp) {
  // The 13 values are the six joint angles, then x, y, z, then the quaternion as w, x, y, z.
  // PushChannel::onWaypoint fills Sample::values in the same order.
  double v[13];
  for (int j = 0; j < 6; ++j)
    v[j] = wp.jointpos[j];
  v[6] = wp.cartPos.position.x;
  v[7] = wp.cartPos.position.y;
  v[8] = wp.cartPos.position.z;
  v[9] = wp.orientation.w;
  v[10] = wp.orientation.x;
  v[11] = wp.orientation.y;
  v[12] = wp.orientation.z;
  // "N" hands the new tuple's reference to the result instead of adding one. The values come from
  // wp even when rc is nonzero, so a failed read yields the zero-initialised waypoint.
  return Py_BuildValue("(iN)", rc, floats(v, 13));
}

// Only the low 16 bits of the Python integer become the handle: 0x10005 and 5 both give handle 5.
RSHD handleOf(int h) {
  return static_cast<RSHD>(h & 0xFFFF);
}

// The process-wide waypoint list of track moves is shared by every context:
// a track move holds this lock from clearing the list until it has finished.
std::mutex g_trackMutex;

PyObject* login(PyObject*, PyObject* args) {
  int h, port;
  const char* host;
  if (!PyArg_ParseTuple(args, "isi", &h, &host, &port))
    return nullptr;
  // The call runs without the interpreter lock, so it is handed its own copy of the host text
  // rather than the pointer into the Python string.
  std::string addr(host);
  int rc;
  // Py_BEGIN_ALLOW_THREADS opens a block that Py_END_ALLOW_THREADS closes. rc is declared before
  // it so the result outlives the block, and no Python object may be touched between the two.
  Py_BEGIN_ALLOW_THREADS rc = rs_login(handleOf(h), addr.c_str(), port);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

PyObject* loginStatus(PyObject*, PyObject* args) {
  int h;
  if (!PyArg_ParseTuple(args, "i", &h))
    return nullptr;
  bool up = false;
  int rc;
  // up starts false, so a failed status read reports the link as down alongside the code.
  Py_BEGIN_ALLOW_THREADS rc = rs_get_login_status(handleOf(h), &up);
  Py_END_ALLOW_THREADS return Py_BuildValue("(iO)", rc, up ? Py_True : Py_False);
}

PyObject* autoReconnect(PyObject*, PyObject* args) {
  int h, enable, maxBackoffMs;
  // "p" takes any Python truth value for enable.
  if (!PyArg_ParseTuple(args, "ipi", &h, &enable, &maxBackoffMs))
    return nullptr;
  // Does not block: the interpreter lock is kept.
  return PyLong_FromLong(rs_set_auto_reconnect(handleOf(h), enable != 0, maxBackoffMs));
}

// {"p50_ms", "p99_ms", "max_ms", "count"} of one round-trip summary.
PyObject* roundTripDict(const krn::RobotLinkRoundTrip& r) {
  // "K" needs an unsigned long long, so the count is cast to match the varargs format exactly.
  return Py_BuildValue("{s:K,s:d,s:d,s:d}", "count", static_cast<unsigned long long>(r.count),
                       "p50_ms", r.p50Ms, "p99_ms", r.p99Ms, "max_ms", r.maxMs);
}

PyObject* pushDict(const krn::RobotLinkPushStats& p) {
  return Py_BuildValue("{s:K,s:K,s:d}", "frames", static_cast<unsigned long long>(p.frames), "gaps",
                       static_cast<unsigned long long>(p.gaps), "period_ms", p.periodMs);
}

PyObject* linkStats(PyObject*, PyObject* args) {
  int h;
  if (!PyArg_ParseTuple(args, "i", &h))
    return nullptr;
  // This call runs with the interpreter lock held. On failure the second element is None rather
  // than a dict of zeroed fields.
  krn::RobotLinkStats s{};
  const int rc = rs_get_link_stats(handleOf(h), &s);
  if (rc != 0)
    return Py_BuildValue("(iO)", rc, Py_None);
  using ull = unsigned long long;
  // Each format letter must match its argument's type: i for the int casts, K for the unsigned
  // long long casts, d for doubles, and N for the nested dicts. N passes their new references into
  // the result.
  return Py_BuildValue(
      "(i{s:i,s:K,s:d,s:K,s:K,s:K,s:N,s:N,s:K,s:K,s:K,s:K,s:N,s:N,s:N,s:N,s:d,s:i,s:i,s:d,s:K,"
      "s:K})",
      rc, "state", static_cast<int>(s.state), "connection_generation",
      static_cast<ull>(s.connectionGeneration), "uptime_s", s.uptimeS, "requests_sent",
      static_cast<ull>(s.requestsSent), "requests_answered", static_cast<ull>(s.requestsAnswered),
      "requests_timed_out", static_cast<ull>(s.requestsTimedOut), "round_trip_last_minute",
      roundTripDict(s.roundTripLastMinute), "round_trip_since_connect",
      roundTripDict(s.roundTripSinceConnect), "resync_bytes_skipped",
      static_cast<ull>(s.resyncBytesSkipped), "resyncs", static_cast<ull>(s.resyncs),
      "frames_dropped_late", static_cast<ull>(s.framesDroppedLate), "frames_dropped_duplicate",
      static_cast<ull>(s.framesDroppedDuplicate), "joint_status_pushes",
      pushDict(s.jointStatusPushes), "joint_angle_pushes", pushDict(s.jointAnglePushes),
      "end_speed_pushes", pushDict(s.endSpeedPushes), "events", pushDict(s.events),
      "ms_since_last_byte", s.msSinceLastByte, "last_error_event_type", s.lastErrorEventType,
      "last_error_event_code", s.lastErrorEventCode, "last_error_event_age_ms",
      s.lastErrorEventAgeMs, "reconnects", static_cast<ull>(s.reconnects), "reconnect_attempts",
      static_cast<ull>(s.reconnectAttempts));
}

PyObject* startup(PyObject*, PyObject* args) {
  int h, colli;
  double payload;
  PyObject *cog, *inertia;
  if (!PyArg_ParseTuple(args, "iidOO", &h, &colli, &payload, &cog, &inertia))
    return nullptr;
  double c[3], in[6];
  // Both sequences are checked before anything is sent, so a wrong-length centre of mass or
  // inertia never reaches the controller.
  if (!readNumbers(cog, c, 3, "centre of mass") || !readNumbers(inertia, in, 6, "inertia"))
    return nullptr;
  ToolDynamicsParam tool{};
  tool.payload = payload;
  tool.positionX = c[0];
  tool.positionY = c[1];
  tool.positionZ = c[2];
  // The six inertia numbers are read in the order xx, xy, xz, yy, yz, zz.
  tool.toolInertia.xx = in[0];
  tool.toolInertia.xy = in[1];
  tool.toolInertia.xz = in[2];
  tool.toolInertia.yy = in[3];
  tool.toolInertia.yz = in[4];
  tool.toolInertia.zz = in[5];
  ROBOT_SERVICE_STATE state{};
  int rc;
  // colli is cast to uint8, which keeps its low 8 bits. The remaining arguments, true, false and
  // 6000, are fixed here and cannot be set from Python.
  Py_BEGIN_ALLOW_THREADS rc =
      rs_robot_startup(handleOf(h), &tool, static_cast<uint8>(colli), true, false, 6000, &state);
  // The state is returned together with the code, even when the code is nonzero.
  Py_END_ALLOW_THREADS return Py_BuildValue("(ii)", rc, static_cast<int>(state));
}

// move(handle, kind, q): kind 0 joint move, 1 straight line; blocks until done.
PyObject* move(PyObject*, PyObject* args) {
  int h, kind;
  PyObject* qObj;
  if (!PyArg_ParseTuple(args, "iiO", &h, &kind, &qObj))
    return nullptr;
  double q[6];
  if (!readNumbers(qObj, q, 6, "joint angles"))
    return nullptr;
  int rc;
  Py_BEGIN_ALLOW_THREADS rc =
      kind == 0 ? rs_move_joint(handleOf(h), q, true) : rs_move_line(handleOf(h), q, true);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// move_to(handle, kind, xyz, tool_xyz, tool_wxyz): tool-end target; blocks.
PyObject* moveTo(PyObject*, PyObject* args) {
  int h, kind;
  PyObject *pObj, *tpObj, *toObj;
  if (!PyArg_ParseTuple(args, "iiOOO", &h, &kind, &pObj, &tpObj, &toObj))
    return nullptr;
  double p[3], tp[3], to[4];
  if (!readNumbers(pObj, p, 3, "position") || !readNumbers(tpObj, tp, 3, "tool position") ||
      !readNumbers(toObj, to, 4, "tool orientation"))
    return nullptr;
  Pos target{p[0], p[1], p[2]};
  ToolInEndDesc tool{};
  tool.toolInEndPosition = Pos{tp[0], tp[1], tp[2]};
  tool.toolInEndOrientation = Ori{to[0], to[1], to[2], to[3]};
  int rc;
  // Here kind 0 calls rs_move_line_to and any other value calls rs_move_joint_to.
  Py_BEGIN_ALLOW_THREADS rc = kind == 0 ? rs_move_line_to(handleOf(h), &target, &tool, true)
                                        : rs_move_joint_to(handleOf(h), &target, &tool, true);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// move_track(handle, points, mode): the points (rows of six joint angles)
// become the waypoint list; the track move then blocks until done.
PyObject* moveTrack(PyObject*, PyObject* args) {
  int h, mode;
  PyObject* pointsObj;
  if (!PyArg_ParseTuple(args, "iOi", &h, &pointsObj, &mode))
    return nullptr;
  // Every row is parsed into `rows` before the controller is contacted. A malformed row therefore
  // raises without clearing the controller's waypoint list.
  PyObject* seq = PySequence_Fast(pointsObj, "points must be a sequence of joint-angle rows");
  if (seq == nullptr)
    return nullptr;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  // The rows are stored flat, six per point: point i starts at index i*6.
  std::vector<double> rows(static_cast<size_t>(n) * 6);
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!readNumbers(PySequence_Fast_GET_ITEM(seq, i), &rows[static_cast<size_t>(i) * 6], 6,
                     "track point")) {
      Py_DECREF(seq);
      return nullptr;
    }
  }
  Py_DECREF(seq);
  int rc = 0;
  // The lock is taken only after the interpreter lock is released. A track move already holding it
  // can run for a long time, and other Python threads keep running meanwhile. The guard is
  // released when the allow-threads block closes.
  Py_BEGIN_ALLOW_THREADS std::lock_guard<std::mutex> lock(g_trackMutex);
  // The list is cleared and refilled under the same lock, so two track moves cannot interleave
  // their points. An empty points sequence still clears the list and starts the track move with no
  // points added.
  rc = rs_remove_all_waypoint(handleOf(h));
  // Adding stops at the first failing rs_add_waypoint, and that failure code is returned without
  // moving.
  for (Py_ssize_t i = 0; rc == 0 && i < n; ++i)
    rc = rs_add_waypoint(handleOf(h), &rows[static_cast<size_t>(i) * 6]);
  if (rc == 0)
    rc = rs_move_track(handleOf(h), static_cast<move_track>(mode), true);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// command(handle, op), the calls that take nothing but the handle: 0 stop,
// 1 pause, 2 continue, 3 fast stop, 4 collision recover, 5 shutdown (blocks
// until done), 6 logout.
PyObject* command(PyObject*, PyObject* args) {
  int h, op;
  if (!PyArg_ParseTuple(args, "ii", &h, &op))
    return nullptr;
  // The table's order defines the op numbers listed above, so a new entry must go at the end to
  // keep existing numbers valid.
  static int (*const kOps[])(RSHD) = {rs_move_stop,      rs_move_pause,        rs_move_continue,
                                      rs_move_fast_stop, rs_collision_recover, rs_robot_shutdown,
                                      rs_logout};
  // The valid range is 0 to one less than the table size; op 7 or -1 raises ValueError without
  // calling the library.
  if (op < 0 || op >= static_cast<int>(sizeof kOps / sizeof kOps[0])) {
    PyErr_SetString(PyExc_ValueError, "unknown command");
    return nullptr;
  }
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = kOps[op](handleOf(h));
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// set_joint_limits(handle, velocity6, acceleration6) [rad/s, rad/s^2]; either may be None.
PyObject* setJointLimits(PyObject*, PyObject* args) {
  int h;
  PyObject *velObj, *accObj;
  if (!PyArg_ParseTuple(args, "iOO", &h, &velObj, &accObj))
    return nullptr;
  // Both structures are zero-initialised and are filled only for an argument that is not None.
  JointVelcAccParam vel{}, acc{};
  if ((velObj != Py_None && !readNumbers(velObj, vel.jointPara, 6, "joint speeds")) ||
      (accObj != Py_None && !readNumbers(accObj, acc.jointPara, 6, "joint accelerations")))
    return nullptr;
  int rc = 0;
  // The velocity is set first. The acceleration is set only if that succeeded, and the first
  // failure code is returned. With both arguments None no call is made and 0 is returned.
  Py_BEGIN_ALLOW_THREADS if (velObj != Py_None) rc = rs_set_global_joint_maxvelc(handleOf(h), &vel);
  if (rc == 0 && accObj != Py_None)
    rc = rs_set_global_joint_maxacc(handleOf(h), &acc);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// set_end_limits(handle, speed, acceleration) [m/s, m/s^2] of straight-line moves.
PyObject* setEndLimits(PyObject*, PyObject* args) {
  int h;
  double v, a;
  if (!PyArg_ParseTuple(args, "idd", &h, &v, &a))
    return nullptr;
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = rs_set_global_end_max_line_velc(handleOf(h), v);
  // The acceleration is sent only if the speed was accepted.
  if (rc == 0)
    rc = rs_set_global_end_max_line_acc(handleOf(h), a);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

PyObject* currentWaypoint(PyObject*, PyObject* args) {
  int h;
  if (!PyArg_ParseTuple(args, "i", &h))
    return nullptr;
  wayPoint_S wp{};
  int rc;
  // On a nonzero code the returned values are those of the zero-initialised wp.
  Py_BEGIN_ALLOW_THREADS rc = rs_get_current_waypoint(handleOf(h), &wp);
  Py_END_ALLOW_THREADS return waypointResult(rc, wp);
}

PyObject* robotState(PyObject*, PyObject* args) {
  int h;
  if (!PyArg_ParseTuple(args, "i", &h))
    return nullptr;
  RobotState state{};
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = rs_get_robot_state(handleOf(h), &state);
  Py_END_ALLOW_THREADS return Py_BuildValue("(ii)", rc, static_cast<int>(state));
}

// diagnosis(handle) -> (code, tuple of the diagnosis record's fields in order).
PyObject* diagnosis(PyObject*, PyObject* args) {
  int h;
  if (!PyArg_ParseTuple(args, "i", &h))
    return nullptr;
  RobotDiagnosis d{};
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = rs_get_diagnosis_info(handleOf(h), &d);
  // Every field is cast explicitly so each matches its i or d format letter. The letters must stay
  // in step with this argument list when fields are added.
  Py_END_ALLOW_THREADS return Py_BuildValue(
      "(i(iddiiiiiiiiidiiiiiiiiiiiiiiii))", rc, static_cast<int>(d.armCanbusStatus),
      static_cast<double>(d.armPowerCurrent), static_cast<double>(d.armPowerVoltage),
      static_cast<int>(d.armPowerStatus), static_cast<int>(d.contorllerTemp),
      static_cast<int>(d.contorllerHumidity), static_cast<int>(d.remoteHalt),
      static_cast<int>(d.softEmergency), static_cast<int>(d.remoteEmergency),
      static_cast<int>(d.robotCollision), static_cast<int>(d.forceControlMode),
      static_cast<int>(d.brakeStuats), static_cast<double>(d.robotEndSpeed),
      static_cast<int>(d.robotMaxAcc), static_cast<int>(d.orpeStatus),
      static_cast<int>(d.enableReadPose), static_cast<int>(d.robotMountingPoseChanged),
      static_cast<int>(d.encoderErrorStatus), static_cast<int>(d.staticCollisionDetect),
      static_cast<int>(d.jointCollisionDetect), static_cast<int>(d.encoderLinesError),
      static_cast<int>(d.jointErrorStatus), static_cast<int>(d.singularityOverSpeedAlarm),
      static_cast<int>(d.robotCurrentAlarm), static_cast<int>(d.toolIoError),
      static_cast<int>(d.robotMountingPoseWarning), static_cast<int>(d.macTargetPosBufferSize),
      static_cast<int>(d.macTargetPosDataSize), static_cast<int>(d.macDataInterruptWarning));
}

// io_get(handle, type, name) -> (code, value): tool types (8..11) read the tool IO.
PyObject* ioGet(PyObject*, PyObject* args) {
  int h, type;
  const char* name;
  if (!PyArg_ParseTuple(args, "iis", &h, &type, &name))
    return nullptr;
  std::string n(name);
  double value = 0;
  int rc;
  // Types at or above krn::RobotToolDI use the tool read, which takes no type. Lower types read
  // the board IO by name. value stays 0 if the read fails.
  Py_BEGIN_ALLOW_THREADS rc =
      type >= krn::RobotToolDI
          ? rs_get_tool_io_status(handleOf(h), n.c_str(), &value)
          : rs_get_board_io_status_by_name(handleOf(h), static_cast<RobotIoType>(type), n.c_str(),
                                           &value);
  Py_END_ALLOW_THREADS return Py_BuildValue("(id)", rc, value);
}

// io_set(handle, type, name, value): board outputs by name; tool outputs (type 9) on/off.
PyObject* ioSet(PyObject*, PyObject* args) {
  int h, type;
  const char* name;
  double value;
  if (!PyArg_ParseTuple(args, "iisd", &h, &type, &name, &value))
    return nullptr;
  std::string n(name);
  int rc;
  // Only type krn::RobotToolDO goes to the tool output, and any nonzero value (0.5 included) sets
  // IO_STATUS_VALID. Every other type, including other tool types, goes to the board write with
  // the value unchanged.
  Py_BEGIN_ALLOW_THREADS rc =
      type == krn::RobotToolDO
          ? rs_set_tool_do_status(handleOf(h), n.c_str(),
                                  value != 0 ? krn::IO_STATUS_VALID : krn::IO_STATUS_INVALID)
          : rs_set_board_io_status_by_name(handleOf(h), static_cast<RobotIoType>(type), n.c_str(),
                                           value);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// tool_io_type(handle, addr, output): a tool line's direction.
PyObject* toolIoType(PyObject*, PyObject* args) {
  // "p" turns any truth value into output, which selects IO_OUT when true and IO_IN otherwise.
  int h, addr, output;
  if (!PyArg_ParseTuple(args, "iip", &h, &addr, &output))
    return nullptr;
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = rs_set_tool_io_type(handleOf(h), static_cast<ToolDigitalIOAddr>(addr),
                                                  output ? krn::IO_OUT : krn::IO_IN);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

PyObject* toolPower(PyObject*, PyObject* args) {
  // type defaults to -1 when omitted, which turns the call into a read. A value of 0 or more is a
  // write.
  int h, type = -1;
  if (!PyArg_ParseTuple(args, "i|i", &h, &type))
    return nullptr;
  int rc;
  ToolPowerType now = krn::OUT_0V;
  Py_BEGIN_ALLOW_THREADS rc =
      type >= 0 ? rs_set_tool_power_type(handleOf(h), static_cast<ToolPowerType>(type))
                : rs_get_tool_power_type(handleOf(h), &now);
  // After a write the requested type is echoed back, not read back. After a failed read the result
  // is the OUT_0V that now started with.
  Py_END_ALLOW_THREADS return Py_BuildValue("(ii)", rc, type >= 0 ? type : static_cast<int>(now));
}

// forward_kin(handle, q) -> (code, waypoint values); local computation.
PyObject* forwardKin(PyObject*, PyObject* args) {
  int h;
  PyObject* qObj;
  if (!PyArg_ParseTuple(args, "iO", &h, &qObj))
    return nullptr;
  double q[6];
  if (!readNumbers(qObj, q, 6, "joint angles"))
    return nullptr;
  wayPoint_S wp{};
  // This call runs with the interpreter lock held.
  const int rc = rs_forward_kin(handleOf(h), q, &wp);
  return waypointResult(rc, wp);
}

// inverse_kin(handle, near_q, xyz, wxyz) -> (code, waypoint values).
PyObject* inverseKin(PyObject*, PyObject* args) {
  int h;
  PyObject *qObj, *pObj, *oObj;
  if (!PyArg_ParseTuple(args, "iOOO", &h, &qObj, &pObj, &oObj))
    return nullptr;
  double q[6], p[3], o[4];
  if (!readNumbers(qObj, q, 6, "reference joint angles") || !readNumbers(pObj, p, 3, "position") ||
      !readNumbers(oObj, o, 4, "orientation"))
    return nullptr;
  Pos pos{p[0], p[1], p[2]};
  Ori ori{o[0], o[1], o[2], o[3]};
  wayPoint_S wp{};
  // q is the reference set of joint angles passed to rs_inverse_kin along with the target pose.
  const int rc = rs_inverse_kin(handleOf(h), q, &pos, &ori, &wp);
  return waypointResult(rc, wp);
}

// frame_convert(handle, to_user, xyz, wxyz, points, method, tool_xyz, tool_wxyz)
// -> (code, (x, y, z, w, qx, qy, qz)): a pose between the base frame and the
// user frame taught by three rows of joint angles; local computation.
PyObject* frameConvert(PyObject*, PyObject* args) {
  int h, toUser, method;
  PyObject *pObj, *oObj, *pointsObj, *tpObj, *toObj;
  if (!PyArg_ParseTuple(args, "ipOOOiOO", &h, &toUser, &pObj, &oObj, &pointsObj, &method, &tpObj,
                        &toObj))
    return nullptr;
  double p[3], o[4], tp[3], to[4];
  CoordCalibrate frame{};
  // All four fixed-size arguments are validated before the three frame rows are read.
  if (!readNumbers(pObj, p, 3, "position") || !readNumbers(oObj, o, 4, "orientation") ||
      !readNumbers(tpObj, tp, 3, "tool position") || !readNumbers(toObj, to, 4, "tool orientation"))
    return nullptr;
  PyObject* rows = PySequence_Fast(pointsObj, "frame points must be three joint-angle rows");
  if (rows == nullptr)
    return nullptr;
  // With a count other than three the loop does not run at all, and the error is raised only after
  // the sequence reference is released.
  const bool three = PySequence_Fast_GET_SIZE(rows) == 3;
  for (Py_ssize_t i = 0; three && i < 3; ++i) {
    if (!readNumbers(PySequence_Fast_GET_ITEM(rows, i), frame.wayPointArray[i].jointPos, 6,
                     "frame point")) {
      Py_DECREF(rows);
      return nullptr;
    }
  }
  Py_DECREF(rows);
  if (!three) {
    PyErr_SetString(PyExc_ValueError, "expected three frame points");
    return nullptr;
  }
  // The three taught rows always describe a frame of type krn::WorldCoordinate here. method is
  // cast to the library's calibration-method enum without a range check.
  frame.coordType = krn::WorldCoordinate;
  frame.methods = static_cast<krn::CoordCalibrateMathod>(method);
  ToolInEndDesc tool{};
  tool.toolInEndPosition = Pos{tp[0], tp[1], tp[2]};
  tool.toolInEndOrientation = Ori{to[0], to[1], to[2], to[3]};
  const Pos pos{p[0], p[1], p[2]};
  const Ori ori{o[0], o[1], o[2], o[3]};
  Pos outPos{};
  Ori outOri{};
  // This call runs with the interpreter lock held. toUser selects the direction: base to user when
  // true, user to base otherwise.
  const int rc = toUser ? rs_base_to_user(handleOf(h), &pos, &ori, &frame, &tool, &outPos, &outOri)
                        : rs_user_to_base(handleOf(h), &pos, &ori, &frame, &tool, &outPos, &outOri);
  // The output is laid out as position x, y, z, then orientation w, x, y, z; on failure these are
  // the zeroed outPos and outOri.
  const double v[7] = {outPos.x, outPos.y, outPos.z, outOri.w, outOri.x, outOri.y, outOri.z};
  return Py_BuildValue("(iN)", rc, floats(v, 7));
}

PyObject* strError(PyObject*, PyObject* args) {
  int code;
  if (!PyArg_ParseTuple(args, "i", &code))
    return nullptr;
  const char* text = rs_str_error(code);
  // A null description from the library becomes an empty string rather than an error.
  return PyUnicode_FromString(text != nullptr ? text : "");
}

// Each entry is METH_VARARGS, so the function receives its positional arguments as a tuple for
// PyArg_ParseTuple. The all-null last entry ends the table for Python.
PyMethodDef kMethods[] = {
    {"login", login, METH_VARARGS, "login(handle, host, port) -> code"},
    {"login_status", loginStatus, METH_VARARGS, "login_status(handle) -> (code, up)"},
    {"auto_reconnect", autoReconnect, METH_VARARGS,
     "auto_reconnect(handle, enable, max_backoff_ms) -> code"},
    {"link_stats", linkStats, METH_VARARGS, "link_stats(handle) -> (code, dict or None)"},
    {"startup", startup, METH_VARARGS,
     "startup(handle, collision_class, payload, cog, inertia) -> (code, state)"},
    {"move", move, METH_VARARGS, "move(handle, kind, q) -> code (blocks)"},
    {"move_to", moveTo, METH_VARARGS, "move_to(handle, kind, xyz, tool_xyz, tool_wxyz) -> code"},
    {"move_track", moveTrack, METH_VARARGS, "move_track(handle, points, mode) -> code (blocks)"},
    {"command", command, METH_VARARGS, "command(handle, op) -> code"},
    {"set_joint_limits", setJointLimits, METH_VARARGS,
     "set_joint_limits(handle, velocity, acceleration) -> code"},
    {"set_end_limits", setEndLimits, METH_VARARGS,
     "set_end_limits(handle, speed, acceleration) -> code"},
    {"current_waypoint", currentWaypoint, METH_VARARGS, "current_waypoint(handle) -> (code, v)"},
    {"robot_state", robotState, METH_VARARGS, "robot_state(handle) -> (code, state)"},
    {"diagnosis", diagnosis, METH_VARARGS, "diagnosis(handle) -> (code, fields)"},
    {"io_get", ioGet, METH_VARARGS, "io_get(handle, type, name) -> (code, value)"},
    {"io_set", ioSet, METH_VARARGS, "io_set(handle, type, name, value) -> code"},
    {"tool_io_type", toolIoType, METH_VARARGS, "tool_io_type(handle, addr, output) -> code"},
    {"tool_power", toolPower, METH_VARARGS, "tool_power(handle[, type]) -> (code, type)"},
    {"forward_kin", forwardKin, METH_VARARGS, "forward_kin(handle, q) -> (code, v)"},
    {"inverse_kin", inverseKin, METH_VARARGS, "inverse_kin(handle, q, xyz, wxyz) -> (code, v)"},
    {"frame_convert", frameConvert, METH_VARARGS,
     "frame_convert(handle, to_user, xyz, wxyz, points, method, tool_xyz, tool_wxyz)"},
    {"str_error", strError, METH_VARARGS, "str_error(code) -> description"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// Returns the static table itself: it lives for the whole process and must not be freed or changed
// by the caller.
PyMethodDef* flatCallMethods() {
  return kMethods;
}

}  // namespace rskavi_ext
