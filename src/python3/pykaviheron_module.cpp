// The libpy3kaviheron module: 89 module-level functions over the flat rs_*
// interface. Every method parses its positional arguments, calls one rs_*
// function and returns an int result, a value, or None; no method raises but
// "set_robot_event_callback" (TypeError for a non-callable). Calls that wait
// for the controller let the interpreter lock go while they wait.
#include <stdarg.h>

#include <vector>

#include "pykaviheron.h"

using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;
namespace krn = kavi_robot_namespace;

namespace {

using namespace pykaviheron;

// Runs a library call with the interpreter lock let go, for calls that wait
// on the controller (requests, moves, start-up, shutdown, connection set-up).
template <typename F>
int withoutGil(F call) {
  // rc is declared outside the block that the two macros open, so its value survives once the
  // thread state is restored. The lambdas capture locals by reference, and withoutGil runs them
  // before it returns, so those locals are still alive. Code inside them must touch no Python
  // object, because another thread may be running the interpreter meanwhile.
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = call();
  Py_END_ALLOW_THREADS return rc;
}

// Py_RETURN_NONE hands back a new reference to None, which the methods use as their usual failure
// value instead of raising.
PyObject* none() {
  Py_RETURN_NONE;
}

// Arguments that do not match the format, or a rejected dictionary.
PyObject* failWith(const char* text) {
  // The pending error is dropped first. A method that returns a value while an exception is still
  // set is reported by the interpreter as a SystemError.
  PyErr_Clear();
  W_ERROR("%s", text);
  Py_RETURN_NONE;
}

// Used both for arguments that do not match the format and for dictionaries that a reader
// rejected; in the second case the reader has already written its own ERROR line, so two lines
// appear.
PyObject* parametersError() {
  return failWith("parameters error");
}

PyObject* intResult(int rc) {
  return PyLong_FromLong(rc);
}

// True when every argument that the format reads as a group "(...)" is a
// tuple: the interpreter's parser takes any sequence there, the module only
// tuples.
bool groupsAreTuples(PyObject* args, const char* format) {
  // index counts the positional arguments consumed so far and moves once per top-level format
  // unit. For "h(ddd)O!", h is argument 0, the group is 1 and O! is 2.
  Py_ssize_t index = 0;
  for (const char* f = format; *f != '\0' && *f != ':' && *f != ';'; ++f) {
    // Without this skip, "O!" would count as two arguments, and every later group check would look
    // at the wrong item of args.
    if (*f == '!')
      continue;  // "O!" is one argument
    // Only groups at the top level are checked. The scan below jumps to the matching ')' so that
    // the units inside the group are not counted as arguments, and nested groups are not checked
    // on their own.
    if (*f == '(') {
      // A missing argument is not reported here: once index is past the end, the parser fails
      // later on the argument count.
      if (index < PyTuple_GET_SIZE(args) && !PyTuple_Check(PyTuple_GET_ITEM(args, index)))
        return false;
      // depth counts the open parentheses. For "((dd)d)" it goes 1, 2, 1, 0 and stops with f on
      // the final ')'.
      int depth = 1;
      while (depth > 0 && *++f != '\0')
        depth += (*f == '(') - (*f == ')');
      // An unbalanced format ends the scan here instead of reading past the terminator.
      if (*f == '\0')
        break;
    }
    // After a group, f rests on its ')' and the loop's ++f steps past it, so the whole group
    // counts as a single argument.
    ++index;
  }
  return true;
}

// The context handle argument: an int (or an object with __index__, such
// as a numpy integer) in 0..65535, the whole range of the library's handles.
bool readHandle(PyObject* obj, RSHD* out) {
  // PyNumber_Index accepts int and any object with __index__ and raises TypeError for float or
  // str, so 3.0 is rejected rather than truncated to 3.
  PyObject* index = PyNumber_Index(obj);
  if (index == nullptr)
    return false;
  // overflow becomes nonzero, without an exception, when the int does not fit a long (for example
  // 2**70). Values like 70000 and -1 fit a long but fail the range test below.
  int overflow = 0;
  const long value = PyLong_AsLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0 || value < 0 || value > 0xffff) {
    // An error already raised by the conversion is kept. Otherwise the range failure gets its own
    // OverflowError, which the methods clear before they return None.
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_OverflowError, "context handle outside 0..65535");
    return false;
  }
  *out = static_cast<RSHD>(value);
  return true;
}

// PyArg_ParseTuple with groups restricted to tuples; false leaves the
// interpreter's error (if any) for the caller to clear. A leading "h" is the
// context handle, read by readHandle into an RSHD: the interpreter's own "h"
// stops at 32767, half of the handles.
bool parse(PyObject* args, const char* format, ...) {
  // The tuple check runs on the full argument tuple and the full format, handle included, so its
  // indexes match the caller's argument positions.
  if (!groupsAreTuples(args, format))
    return false;
  va_list va;
  va_start(va, format);
  bool ok;
  // Example: args (3, (1.0, 2.0, 3.0)) with "h(ddd)". readHandle takes 3, then the slice ((1.0,
  // 2.0, 3.0),) is parsed against "(ddd)".
  if (format[0] == 'h') {
    // The handle's pointer is taken off the va_list first. What remains then lines up with format
    // + 1, as PyArg_VaParse expects.
    RSHD* handle = va_arg(va, RSHD*);
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    // An empty argument tuple fails here without setting a Python error; the callers clear errors
    // either way.
    ok = n >= 1 && readHandle(PyTuple_GET_ITEM(args, 0), handle);
    if (ok) {
      // The slice is a new tuple holding the same items. A string pointer that "s" yields points
      // into an item that args still owns, so it stays valid after rest is released.
      PyObject* rest = PyTuple_GetSlice(args, 1, n);
      ok = rest != nullptr && PyArg_VaParse(rest, format + 1, va) != 0;
      Py_XDECREF(rest);
    }
  } else {
    ok = PyArg_VaParse(args, format, va) != 0;
  }
  va_end(va);
  return ok;
}

// PyList_SET_ITEM steals each new float, so the list owns its items and no per-item reference is
// released here.
PyObject* doubleList(const double* values, int n) {
  PyObject* list = PyList_New(n);
  if (list == nullptr)
    return nullptr;
  for (int i = 0; i < n; ++i)
    PyList_SET_ITEM(list, i, PyFloat_FromDouble(values[i]));
  return list;
}

// The quaternion goes out in the order w, x, y, z, the same order in which the "(dddd)" arguments
// are read.
PyObject* oriList(const Ori& o) {
  const double v[4] = {o.w, o.x, o.y, o.z};
  return doubleList(v, 4);
}

PyObject* posList(const Pos& p) {
  const double v[3] = {p.x, p.y, p.z};
  return doubleList(v, 3);
}

// "joint", "ori", "pos".
PyObject* waypointDict(const wayPoint_S& w) {
  // Each "N" passes a new list to the dictionary without taking another reference, so the
  // dictionary is the lists' only owner.
  return Py_BuildValue("{s:N,s:N,s:N}", "joint", doubleList(w.jointpos, 6), "ori",
                       oriList(w.orientation), "pos", posList(w.cartPos.position));
}

// "ori", "pos".
PyObject* poseDict(const Pos& p, const Ori& o) {
  return Py_BuildValue("{s:N,s:N}", "ori", oriList(o), "pos", posList(p));
}

// Writes 28 trace lines per call: a header, the 3 × 6 joint positions of the frame's three
// waypoints, the seven tool-pose values, the method and the frame type.
void dumpCoord(const CoordCalibrate& c) {
  W_INFO("CoordCalibrate info:");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j)
      W_INFO("CoordCalibrate.point[%d]=%f", i, c.wayPointArray[i].jointPos[j]);
  const Ori& o = c.toolDesc.toolInEndOrientation;
  const Pos& p = c.toolDesc.toolInEndPosition;
  W_INFO("CoordCalibrate.toolDesc.Ori.w=%f", o.w);
  W_INFO("CoordCalibrate.toolDesc.Ori.x=%f", o.x);
  W_INFO("CoordCalibrate.toolDesc.Ori.y=%f", o.y);
  W_INFO("CoordCalibrate.toolDesc.Ori.z=%f", o.z);
  W_INFO("CoordCalibrate.toolDesc.pos.x=%f", p.x);
  W_INFO("CoordCalibrate.toolDesc.pos.y=%f", p.y);
  W_INFO("CoordCalibrate.toolDesc.pos.z=%f", p.z);
  W_INFO("CoordCalibrate.methods=%d", static_cast<int>(c.methods));
  W_INFO("CoordCalibrate.coordType=%d", static_cast<int>(c.coordType));
}

// The offsets are floats and are widened explicitly for the %f conversions.
void dumpRelative(const MoveRelative& r) {
  W_INFO("MoveRelative info:");
  W_INFO("relative.ena=%d", r.ena ? 1 : 0);
  W_INFO("relative.x=%f", static_cast<double>(r.relativePosition[0]));
  W_INFO("relative.y=%f", static_cast<double>(r.relativePosition[1]));
  W_INFO("relative.z=%f", static_cast<double>(r.relativePosition[2]));
}

// Logs the six joints, the quaternion and the three position coordinates of a kinematics result
// before it goes back to Python.
void dumpWaypoint(const wayPoint_S& w) {
  W_INFO("road info:");
  for (int i = 0; i < 6; ++i)
    W_INFO("road.jointpos[%d]=%f", i, w.jointpos[i]);
  W_INFO("road.Ori.w=%f", w.orientation.w);
  W_INFO("road.Ori.x=%f", w.orientation.x);
  W_INFO("road.Ori.y=%f", w.orientation.y);
  W_INFO("road.Ori.z=%f", w.orientation.z);
  W_INFO("road.pos=%f", w.cartPos.position.x);
  W_INFO("road.pos=%f", w.cartPos.position.y);
  W_INFO("road.pos=%f", w.cartPos.position.z);
}

// ---- Method bodies shared by several names ----

// Format "h", int result; `blocking` for calls that wait on the controller.
PyObject* handleOnly(PyObject* args, int (*fn)(RSHD), bool blocking) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // The interpreter lock is let go only when blocking is true. For example, logout and move_stop
  // pass true, while init_global_move_profile and set_base_coord call the library with the lock
  // held.
  return intResult(blocking ? withoutGil([&] { return fn(rshd); }) : fn(rshd));
}

// Never lets the interpreter lock go. It serves the limit setters, the blend radius and the
// arrival-ahead values, with format "hd".
PyObject* handleDouble(PyObject* args, int (*fn)(RSHD, double)) {
  RSHD h = 0;
  double v = 0;
  if (!parse(args, "hd", &h, &v))
    return parametersError();
  return intResult(fn(static_cast<RSHD>(h), v));
}

// Returns the value read as a float, or None when the library returns nonzero; v is ignored in
// that case.
PyObject* getDouble(PyObject* args, int (*fn)(RSHD, double*)) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  double v = 0;
  if (fn(static_cast<RSHD>(h), &v) != 0)
    return none();
  return PyFloat_FromDouble(v);
}

// Format "h(dddddd)".
bool parseJoints(PyObject* args, RSHD* h, double* j) {
  // All six joint values must come as a tuple: a list in that position fails groupsAreTuples
  // before the interpreter's parser sees it.
  return parse(args, "h(dddddd)", h, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5]) != 0;
}

PyObject* setJointLimits(PyObject* args,
                         int (*fn)(RSHD, const JointVelcAccParam*),
                         bool logMismatch) {
  RSHD h = 0;
  // The struct is zeroed first, so a partly parsed tuple leaves no garbage; it is not passed on
  // anyway when parsing fails.
  JointVelcAccParam p{};
  if (!parseJoints(args, &h, p.jointPara)) {
    // logMismatch only decides whether the "parameters error" line is written. set_joint_maxacc
    // logs it, set_joint_maxvelc returns None silently, and both return None.
    if (logMismatch)
      return parametersError();
    PyErr_Clear();
    return none();
  }
  return intResult(fn(static_cast<RSHD>(h), &p));
}

// Returns the six limits as a list of floats, or None when the library read fails.
PyObject* getJointLimits(PyObject* args, int (*fn)(RSHD, JointVelcAccParam*)) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  JointVelcAccParam p{};
  if (fn(static_cast<RSHD>(h), &p) != 0)
    return none();
  return doubleList(p.jointPara, 6);
}

PyObject* moveJoints(PyObject* args, int (*fn)(RSHD, double*, bool)) {
  RSHD h = 0;
  double j[6];
  if (!parseJoints(args, &h, j))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // The move runs with the lock let go, so other Python threads and the event thread can run while
  // the controller executes it; true is passed for the library's bool argument.
  return intResult(withoutGil([&] { return fn(rshd, j, true); }));
}

// Format "hO!" with a coordinate-system dictionary.
PyObject* withUserCoord(PyObject* args, int (*fn)(RSHD, const CoordCalibrate*)) {
  RSHD h = 0;
  PyObject* dict = nullptr;
  // The "O!" unit takes the type first and then the address that receives the object, which must
  // be a dict (subclasses included).
  if (!parse(args, "hO!", &h, &PyDict_Type, &dict))
    return parametersError();
  CoordCalibrate coord;
  if (!readCoordDict(dict, &coord))
    return parametersError();
  // The frame is logged only after the reader accepted it; the library call that follows keeps the
  // interpreter lock.
  dumpCoord(coord);
  return intResult(fn(static_cast<RSHD>(h), &coord));
}

// Format "hO!" with a tool-description dictionary.
PyObject* withToolDesc(PyObject* args, int (*fn)(RSHD, const ToolInEndDesc*), bool blocking) {
  RSHD h = 0;
  PyObject* dict = nullptr;
  if (!parse(args, "hO!", &h, &PyDict_Type, &dict))
    return parametersError();
  ToolInEndDesc tool{};
  if (!readToolDescDict(dict, &tool))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // Both callers, set_tool_end_param and set_tool_kinematics_param, pass blocking true.
  return intResult(blocking ? withoutGil([&] { return fn(rshd, &tool); }) : fn(rshd, &tool));
}

// "move_line_to" / "move_joint_to": format "h(ddd)O!" (handle, tool-end target
// position in the context's user frame, tool dict), blocking.
PyObject* moveTo(PyObject* args, int (*fn)(RSHD, const Pos*, const ToolInEndDesc*, bool)) {
  RSHD h = 0;
  Pos target{};
  PyObject* dict = nullptr;
  // Example: move_line_to(h, (0.4, 0.1, 0.3), {"pos": ..., "ori": ...}). The position must be a
  // 3-tuple and the tool description a dict.
  if (!parse(args, "h(ddd)O!", &h, &target.x, &target.y, &target.z, &PyDict_Type, &dict))
    return parametersError();
  ToolInEndDesc tool{};
  if (!readToolDescDict(dict, &tool))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // Both callers get true as the library's trailing bool, and the wait runs with the lock let go.
  return intResult(withoutGil([&] { return fn(rshd, &target, &tool, true); }));
}

// Format "h", a bool read: 1 or 0, or `onFailure` (null for None).
PyObject* getFlag(PyObject* args, int (*fn)(RSHD, bool*), PyObject* onFailure, bool blocking) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  // flag is only read when rc is 0; on failure the method returns the caller's choice instead.
  bool flag = false;
  RSHD rshd = static_cast<RSHD>(h);
  const int rc = blocking ? withoutGil([&] { return fn(rshd, &flag); }) : fn(rshd, &flag);
  if (rc != 0) {
    if (onFailure == nullptr)
      return none();
    // onFailure is borrowed from the caller, so a new reference is taken for the value handed back
    // to Python.
    Py_INCREF(onFailure);
    return onFailure;
  }
  return PyLong_FromLong(flag ? 1 : 0);
}

// ---- Lifecycle and login ----

PyObject* pykaviheron_initialize(PyObject*, PyObject*) {
  // The event thread is started only after the library came up. If the thread cannot start, the
  // method returns 1004 although rs_initialize succeeded, and the library is not uninitialised
  // here.
  W_INFO("call pykaviheron_initialize");
  int rc = rs_initialize();
  if (rc == 0 && startEventThread() != 0)
    return intResult(PYKAVIHERON_ERR_EVENT_THREAD);
  return intResult(rc);
}

// The library is shut down first with the lock let go. Then stopEventThread, which must be called
// with the lock held, ends the event thread and drops every registered callable and its handle
// cell. The library's own result is returned whatever the stop did.
PyObject* pykaviheron_uninitialize(PyObject*, PyObject*) {
  W_INFO("call pykaviheron_uninitialize");
  int rc = withoutGil([] { return rs_uninitialize(); });
  stopEventThread();
  return intResult(rc);
}

// The argument tuple is ignored. The new handle comes back as an int, or None when the library
// cannot create a context.
PyObject* pykaviheron_create_context(PyObject*, PyObject*) {
  RSHD rshd = 0;
  if (rs_create_context(&rshd) != 0)
    return none();
  W_INFO("creat context succ RSHD=%u", static_cast<unsigned>(rshd));
  return PyLong_FromLong(rshd);
}

// The library's result is dropped: the method returns 0 once the handle parses. A callable
// registered for the handle stays in the event map until uninitialize clears it.
PyObject* pykaviheron_destory_context(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  withoutGil([&] { return rs_destory_context(rshd); });
  return intResult(0);
}

// addr points into the UTF-8 buffer of the argument's str, which args keeps alive during the
// unlocked call. A str with an embedded NUL fails parsing, and the method returns None.
PyObject* pykaviheron_login(PyObject*, PyObject* args) {
  RSHD h = 0;
  const char* addr = nullptr;
  int port = 0;
  if (!parse(args, "hsi", &h, &addr, &port))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] { return rs_login(rshd, addr, port); }));
}

PyObject* pykaviheron_logout(PyObject*, PyObject* args) {
  return handleOnly(args, rs_logout, true);
}

// A plain status read: the interpreter lock stays held, and a library failure gives None rather
// than 0.
PyObject* pykaviheron_get_login_status(PyObject*, PyObject* args) {
  return getFlag(args, rs_get_login_status, nullptr, false);
}

// ---- Move profile ----

PyObject* pykaviheron_init_global_move_profile(PyObject*, PyObject* args) {
  return handleOnly(args, rs_init_global_move_profile, false);
}
// The Python names in the method table drop "global": this body is exported as "set_joint_maxacc".
PyObject* pykaviheron_set_global_joint_maxacc(PyObject*, PyObject* args) {
  return setJointLimits(args, rs_set_global_joint_maxacc, true);
}
PyObject* pykaviheron_set_global_joint_maxvelc(PyObject*, PyObject* args) {
  return setJointLimits(args, rs_set_global_joint_maxvelc, false);
}
PyObject* pykaviheron_get_global_joint_maxacc(PyObject*, PyObject* args) {
  return getJointLimits(args, rs_get_global_joint_maxacc);
}
PyObject* pykaviheron_get_global_joint_maxvelc(PyObject*, PyObject* args) {
  return getJointLimits(args, rs_get_global_joint_maxvelc);
}
PyObject* pykaviheron_set_global_end_max_line_acc(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_global_end_max_line_acc);
}
PyObject* pykaviheron_set_global_end_max_line_velc(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_global_end_max_line_velc);
}
PyObject* pykaviheron_get_global_end_max_line_acc(PyObject*, PyObject* args) {
  return getDouble(args, rs_get_global_end_max_line_acc);
}
PyObject* pykaviheron_get_global_end_max_line_velc(PyObject*, PyObject* args) {
  return getDouble(args, rs_get_global_end_max_line_velc);
}
PyObject* pykaviheron_set_global_end_max_angle_acc(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_global_end_max_angle_acc);
}
PyObject* pykaviheron_set_global_end_max_angle_velc(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_global_end_max_angle_velc);
}
PyObject* pykaviheron_get_global_end_max_angle_acc(PyObject*, PyObject* args) {
  return getDouble(args, rs_get_global_end_max_angle_acc);
}
PyObject* pykaviheron_get_global_end_max_angle_velc(PyObject*, PyObject* args) {
  return getDouble(args, rs_get_global_end_max_angle_velc);
}

// ---- Motion ----

PyObject* pykaviheron_move_joint(PyObject*, PyObject* args) {
  return moveJoints(args, rs_move_joint);
}
PyObject* pykaviheron_move_line(PyObject*, PyObject* args) {
  return moveJoints(args, rs_move_line);
}

PyObject* pykaviheron_move_rotate(PyObject*, PyObject* args) {
  // Format "hO!(ddd)d": handle, frame dictionary, rotation axis and angle, as in move_rotate(h,
  // frame, (0.0, 0.0, 1.0), 1.57).
  RSHD h = 0;
  PyObject* dict = nullptr;
  Move_Rotate_Axis axis{};
  double angle = 0;
  if (!parse(args, "hO!(ddd)d", &h, &PyDict_Type, &dict, &axis.rotateAxis[0], &axis.rotateAxis[1],
             &axis.rotateAxis[2], &angle))
    return parametersError();
  CoordCalibrate coord;
  // A frame the reader rejects is logged with its own text rather than "parameters error", but the
  // result is still None.
  if (!readCoordDict(dict, &coord))
    return failWith("move rotate parameters error!");
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] { return rs_move_rotate(rshd, &coord, &axis, angle, true); }));
}

PyObject* pykaviheron_remove_all_waypoint(PyObject*, PyObject* args) {
  return handleOnly(args, rs_remove_all_waypoint, false);
}

// Unlike move_joint, adding a waypoint keeps the interpreter lock and passes no trailing bool.
PyObject* pykaviheron_add_waypoint(PyObject*, PyObject* args) {
  RSHD h = 0;
  double j[6];
  if (!parseJoints(args, &h, j))
    return parametersError();
  return intResult(rs_add_waypoint(static_cast<RSHD>(h), j));
}

PyObject* pykaviheron_set_blend_radius(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_blend_radius);
}

// times is passed on as given; only a non-int argument is rejected.
PyObject* pykaviheron_set_circular_loop_times(PyObject*, PyObject* args) {
  RSHD h = 0;
  int times = 0;
  if (!parse(args, "hi", &h, &times))
    return parametersError();
  return intResult(rs_set_circular_loop_times(static_cast<RSHD>(h), times));
}

PyObject* pykaviheron_set_user_coord(PyObject*, PyObject* args) {
  return withUserCoord(args, rs_set_user_coord);
}

// Resets the context's user frame to the base frame (rs_set_base_coord).
PyObject* pykaviheron_set_base_coord(PyObject*, PyObject* args) {
  return handleOnly(args, rs_set_base_coord, false);
}

PyObject* pykaviheron_check_user_coord(PyObject*, PyObject* args) {
  return withUserCoord(args, rs_check_user_coord);
}

// Format "h(fff)(dddd)": handle, offset, orientation (w, x, y, z).
bool parseRelative(PyObject* args, const char* format, RSHD* h, MoveRelative* r, PyObject** dict) {
  *r = MoveRelative{};
  // ena is always set, so every offset passed through these two methods is enabled; the struct was
  // zeroed one line earlier.
  r->ena = true;
  Ori& o = r->relativeOri;
  // The offset is read with "f" because the record stores floats, while the orientation uses "d"
  // for the Ori doubles.
  float* p = r->relativePosition;
  // The two calls differ only in the trailing "O!" pair, so format and dict must agree: the base
  // variant passes null and a format without "O!".
  if (dict == nullptr)
    return parse(args, format, h, &p[0], &p[1], &p[2], &o.w, &o.x, &o.y, &o.z) != 0;
  return parse(args, format, h, &p[0], &p[1], &p[2], &o.w, &o.x, &o.y, &o.z, &PyDict_Type, dict) !=
         0;
}

// Example: set_relative_offset_on_base(h, (0.0, 0.0, 0.05), (1.0, 0.0, 0.0, 0.0)), which sets a 5
// cm offset along z with the identity orientation.
PyObject* pykaviheron_set_relative_offset_on_base(PyObject*, PyObject* args) {
  RSHD h = 0;
  MoveRelative r;
  if (!parseRelative(args, "h(fff)(dddd)", &h, &r, nullptr))
    return parametersError();
  dumpRelative(r);
  return intResult(rs_set_relative_offset_on_base(static_cast<RSHD>(h), &r));
}

// Same arguments as the base variant plus a frame dictionary; both records are logged before the
// library call, which keeps the lock.
PyObject* pykaviheron_set_relative_offset_on_user(PyObject*, PyObject* args) {
  RSHD h = 0;
  MoveRelative r;
  PyObject* dict = nullptr;
  if (!parseRelative(args, "h(fff)(dddd)O!", &h, &r, &dict))
    return parametersError();
  CoordCalibrate coord;
  if (!readCoordDict(dict, &coord))
    return parametersError();
  dumpRelative(r);
  dumpCoord(coord);
  return intResult(rs_set_relative_offset_on_user(static_cast<RSHD>(h), &r, &coord));
}

PyObject* pykaviheron_set_no_arrival_ahead(PyObject*, PyObject* args) {
  return handleOnly(args, rs_set_no_arrival_ahead, false);
}
// The three arrival-ahead setters share handleDouble; set_no_arrival_ahead above takes only the
// handle.
PyObject* pykaviheron_set_arrival_ahead_distance(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_arrival_ahead_distance);
}
PyObject* pykaviheron_set_arrival_ahead_time(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_arrival_ahead_time);
}
PyObject* pykaviheron_set_arrival_ahead_blend(PyObject*, PyObject* args) {
  return handleDouble(args, rs_set_arrival_ahead_blend);
}

PyObject* pykaviheron_move_track(PyObject*, PyObject* args) {
  RSHD h = 0;
  int track = 0;
  if (!parse(args, "hi", &h, &track))
    return parametersError();
  // Zero and negative values are rejected before the int is cast to the library's move_track enum;
  // positive values pass unchanged.
  if (track <= 0)
    return failWith("invalid parameters!");
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(
      withoutGil([&] { return rs_move_track(rshd, static_cast<krn::move_track>(track), true); }));
}

PyObject* pykaviheron_move_line_to(PyObject*, PyObject* args) {
  return moveTo(args, rs_move_line_to);
}

PyObject* pykaviheron_move_joint_to(PyObject*, PyObject* args) {
  return moveTo(args, rs_move_joint_to);
}

// ---- Offline track, CAN bus, excitation trajectory ----

PyObject* pykaviheron_clear_offline_track(PyObject*, PyObject* args) {
  return handleOnly(args, rs_clear_offline_track, true);
}

PyObject* pykaviheron_append_offline_track_waypoint(PyObject*, PyObject* args) {
  RSHD h = 0;
  PyObject* tuple = nullptr;
  // The track must be a tuple itself; readOfflineTrack then checks that each element is a 6-tuple
  // of numbers.
  if (!parse(args, "hO!", &h, &PyTuple_Type, &tuple))
    return parametersError();
  JointParam* track = nullptr;
  int count = 0;
  if (!readOfflineTrack(tuple, &track, &count))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // While the lock is let go, the library reads only the C array, never the Python tuple.
  int rc = withoutGil([&] { return rs_append_offline_track_waypoint(rshd, track, count); });
  // The array is freed once the call returns, whether it succeeded or not.
  delete[] track;
  return intResult(rc);
}

PyObject* pykaviheron_append_offline_track_file(PyObject*, PyObject* args) {
  RSHD h = 0;
  const char* file = nullptr;
  if (!parse(args, "hs", &h, &file))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // file points into the argument's UTF-8 buffer, held by args across the unlocked call.
  return intResult(withoutGil([&] { return rs_append_offline_track_file(rshd, file); }));
}

PyObject* pykaviheron_startup_offline_track(PyObject*, PyObject* args) {
  return handleOnly(args, rs_startup_offline_track, true);
}

PyObject* pykaviheron_stop_offline_track(PyObject*, PyObject* args) {
  return handleOnly(args, rs_stop_offline_track, true);
}

PyObject* pykaviheron_enter_tcp2canbus_mode(PyObject*, PyObject* args) {
  return handleOnly(args, rs_enter_tcp2canbus_mode, true);
}

PyObject* pykaviheron_leave_tcp2canbus_mode(PyObject*, PyObject* args) {
  return handleOnly(args, rs_leave_tcp2canbus_mode, true);
}

PyObject* pykaviheron_set_waypoint_to_canbus(PyObject*, PyObject* args) {
  RSHD h = 0;
  double j[6];
  if (!parseJoints(args, &h, j))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] { return rs_set_waypoint_to_canbus(rshd, j); }));
}

PyObject* pykaviheron_startup_excit_traj_track(PyObject*, PyObject* args) {
  RSHD h = 0;
  const char* file = nullptr;
  int type = 0, subtype = 0;
  if (!parse(args, "hsii", &h, &file, &type, &subtype))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] {
    // type and subtype arrive as ints and are narrowed to char for the library.
    return rs_startup_excit_traj_track(rshd, file, static_cast<char>(type),
                                       static_cast<char>(subtype));
  }));
}

PyObject* pykaviheron_get_dynidentify_results(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  std::vector<int> values;
  // failed is declared before the macros because they open a block of their own. Any nonzero
  // library result counts as failure and gives None.
  bool failed;
  Py_BEGIN_ALLOW_THREADS failed = rs_get_dynidentify_results(rshd, values);
  Py_END_ALLOW_THREADS if (failed) return none();
  // The list is sized from what the library filled in, so an empty result gives an empty list
  // rather than None.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr)
    return nullptr;
  for (size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyLong_FromLong(values[i]));
  return list;
}

// ---- Kinematics and coordinates ----

PyObject* pykaviheron_forward_kin(PyObject*, PyObject* args) {
  RSHD h = 0;
  double j[6];
  if (!parseJoints(args, &h, j))
    return parametersError();
  wayPoint_S w{};
  // A failed kinematics call logs the same "parameters error" text as a bad argument, and also
  // returns None.
  if (rs_forward_kin(static_cast<RSHD>(h), j, &w) != 0)
    return failWith("parameters error");
  dumpWaypoint(w);
  return waypointDict(w);
}

PyObject* pykaviheron_inverse_kin(PyObject*, PyObject* args) {
  RSHD h = 0;
  double j[6];
  Pos p{};
  Ori o{};
  // Fourteen values after the handle: six joints, a position (x, y, z) and a quaternion (w, x, y,
  // z), each group a tuple.
  if (!parse(args, "h(dddddd)(ddd)(dddd)", &h, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5], &p.x, &p.y,
             &p.z, &o.w, &o.x, &o.y, &o.z))
    return parametersError();
  wayPoint_S w{};
  if (rs_inverse_kin(static_cast<RSHD>(h), j, &p, &o, &w) != 0)
    return failWith("parameters error");
  dumpWaypoint(w);
  return waypointDict(w);
}

// Format "h(ddd)(dddd)O!O!": position, orientation, user frame, tool.
// The user frame is always a taught frame for these two conversions.
PyObject* convertUser(
    PyObject* args,
    int (
        *fn)(RSHD, const Pos*, const Ori*, const CoordCalibrate*, const ToolInEndDesc*, Pos*, Ori*),
    const char* rejectedText,
    const char* failedText) {
  // rejectedText is logged when a dictionary is refused and failedText when the library call
  // fails; the two wrappers below pick the texts.
  RSHD h = 0;
  Pos p{};
  Ori o{};
  PyObject* coordDict = nullptr;
  PyObject* toolDict = nullptr;
  if (!parse(args, "h(ddd)(dddd)O!O!", &h, &p.x, &p.y, &p.z, &o.w, &o.x, &o.y, &o.z, &PyDict_Type,
             &coordDict, &PyDict_Type, &toolDict))
    return parametersError();
  CoordCalibrate coord;
  ToolInEndDesc tool{};
  if (!readCoordDict(coordDict, &coord) || !readToolDescDict(toolDict, &tool))
    return failWith(rejectedText);
  coord.coordType = krn::WorldCoordinate;
  dumpCoord(coord);
  Pos outP{};
  Ori outO{};
  if (fn(static_cast<RSHD>(h), &p, &o, &coord, &tool, &outP, &outO) != 0)
    return failWith(failedText);
  // On success the result is {"ori": [w, x, y, z], "pos": [x, y, z]}.
  return poseDict(outP, outO);
}

PyObject* pykaviheron_base_to_user(PyObject*, PyObject* args) {
  return convertUser(args, rs_base_to_user, "parameters error", "base to user failed");
}

PyObject* pykaviheron_user_to_base(PyObject*, PyObject* args) {
  return convertUser(args, rs_user_to_base, "user to base failed", "parameters error");
}

// The same conversion shape without a user frame: position, orientation and tool dictionary.
PyObject* pykaviheron_base_to_base_additional_tool(PyObject*, PyObject* args) {
  RSHD h = 0;
  Pos p{};
  Ori o{};
  PyObject* toolDict = nullptr;
  if (!parse(args, "h(ddd)(dddd)O!", &h, &p.x, &p.y, &p.z, &o.w, &o.x, &o.y, &o.z, &PyDict_Type,
             &toolDict))
    return parametersError();
  ToolInEndDesc tool{};
  if (!readToolDescDict(toolDict, &tool))
    return parametersError();
  Pos outP{};
  Ori outO{};
  if (rs_base_to_base_additional_tool(static_cast<RSHD>(h), &p, &o, &tool, &outP, &outO) != 0)
    return failWith("base to base failed!");
  return poseDict(outP, outO);
}

PyObject* pykaviheron_rpy_to_quaternion(PyObject*, PyObject* args) {
  RSHD h = 0;
  Rpy rpy{};
  if (!parse(args, "h(ddd)", &h, &rpy.rx, &rpy.ry, &rpy.rz))
    return parametersError();
  Ori o{};
  if (rs_rpy_to_quaternion(static_cast<RSHD>(h), &rpy, &o) != 0)
    return failWith("rpy to quaternion failed!");
  // The quaternion comes back as the list [w, x, y, z].
  return oriList(o);
}

PyObject* pykaviheron_quaternion_to_rpy(PyObject*, PyObject* args) {
  RSHD h = 0;
  Ori o{};
  if (!parse(args, "h(dddd)", &h, &o.w, &o.x, &o.y, &o.z))
    return parametersError();
  Rpy rpy{};
  if (rs_quaternion_to_rpy(static_cast<RSHD>(h), &o, &rpy) != 0)
    return failWith("quaternion to rpy failed!");
  // The angles come back as the list [rx, ry, rz].
  const double v[3] = {rpy.rx, rpy.ry, rpy.rz};
  return doubleList(v, 3);
}

// ---- Tool parameters ----

PyObject* pykaviheron_set_tool_end_param(PyObject*, PyObject* args) {
  // Blocking: the tool parameters are sent with the lock let go.
  return withToolDesc(args, rs_set_tool_end_param, true);
}

PyObject* pykaviheron_set_none_tool_dynamics_param(PyObject*, PyObject* args) {
  return handleOnly(args, rs_set_none_tool_dynamics_param, true);
}

PyObject* pykaviheron_set_tool_dynamics_param(PyObject*, PyObject* args) {
  RSHD h = 0;
  PyObject* dict = nullptr;
  if (!parse(args, "hO!", &h, &PyDict_Type, &dict))
    return parametersError();
  ToolDynamicsParam tool{};
  if (!readToolDynamicsDict(dict, &tool))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] { return rs_set_tool_dynamics_param(rshd, &tool); }));
}

PyObject* pykaviheron_get_tool_dynamics_param(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  ToolDynamicsParam tool{};
  if (withoutGil([&] { return rs_get_tool_dynamics_param(rshd, &tool); }) != 0)
    return none();
  // The result dict has "position" as three floats, "payload" as one float and "inertia" as six
  // floats in the order xx, xy, xz, yy, yz, zz.
  const double position[3] = {tool.positionX, tool.positionY, tool.positionZ};
  const krn::ToolInertia& in = tool.toolInertia;
  const double inertia[6] = {in.xx, in.xy, in.xz, in.yy, in.yz, in.zz};
  return Py_BuildValue("{s:N,s:d,s:N}", "position", doubleList(position, 3), "payload",
                       tool.payload, "inertia", doubleList(inertia, 6));
}

PyObject* pykaviheron_set_none_tool_kinematics_param(PyObject*, PyObject* args) {
  return handleOnly(args, rs_set_none_tool_kinematics_param, true);
}

PyObject* pykaviheron_set_tool_kinematics_param(PyObject*, PyObject* args) {
  return withToolDesc(args, rs_set_tool_kinematics_param, true);
}

PyObject* pykaviheron_get_tool_kinematics_param(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  ToolKinematicsParam tool{};
  if (withoutGil([&] { return rs_get_tool_kinematics_param(rshd, &tool); }) != 0)
    return none();
  // Returns {"ori", "pos"} built from the tool's end pose, or None when the read fails.
  return poseDict(tool.toolInEndPosition, tool.toolInEndOrientation);
}

// ---- Arm state, status and IO ----

PyObject* pykaviheron_robot_startup(PyObject*, PyObject* args) {
  RSHD h = 0;
  int collisionClass = 0;
  PyObject* dict = nullptr;
  if (!parse(args, "hiO!", &h, &collisionClass, &PyDict_Type, &dict))
    return parametersError();
  ToolDynamicsParam tool{};
  if (!readToolDynamicsDict(dict, &tool))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  krn::ROBOT_SERVICE_STATE state{};
  int rc = withoutGil([&] {
    // collisionClass is narrowed to uint8; the other literal arguments are passed as they stand,
    // and state receives the service state the start-up reached.
    return rs_robot_startup(rshd, &tool, static_cast<uint8>(collisionClass), true, false, 6000,
                            &state);
  });
  // A start-up that ends in a fault state (power, brake, no arm) is a
  // failure too, although the request itself succeeded.
  if (rc != 0 || state != krn::ROBOT_SERVICE_WORKING)
    return none();
  // Success is reported as 0 and failure as None, so a caller tests the result against None rather
  // than against a code.
  return intResult(0);
}

PyObject* pykaviheron_robot_shutdown(PyObject*, PyObject* args) {
  return handleOnly(args, rs_robot_shutdown, true);
}
PyObject* pykaviheron_move_stop(PyObject*, PyObject* args) {
  return handleOnly(args, rs_move_stop, true);
}
PyObject* pykaviheron_move_pause(PyObject*, PyObject* args) {
  return handleOnly(args, rs_move_pause, true);
}
PyObject* pykaviheron_move_continue(PyObject*, PyObject* args) {
  return handleOnly(args, rs_move_continue, true);
}
PyObject* pykaviheron_collision_recover(PyObject*, PyObject* args) {
  return handleOnly(args, rs_collision_recover, true);
}

PyObject* pykaviheron_get_robot_state(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  RobotState state{};
  if (withoutGil([&] { return rs_get_robot_state(rshd, &state); }) != 0)
    return none();
  // The state enum is returned as its plain integer value.
  return PyLong_FromLong(static_cast<long>(state));
}

PyObject* pykaviheron_set_work_mode(PyObject*, PyObject* args) {
  RSHD h = 0;
  int mode = 0;
  if (!parse(args, "hi", &h, &mode))
    return parametersError();
  // Only 0 and 1 reach the library, cast to RobotWorkMode; any other value returns None with
  // "invalid parameter!" logged.
  if (mode != 0 && mode != 1)
    return failWith("invalid parameter!");
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(
      withoutGil([&] { return rs_set_work_mode(rshd, static_cast<RobotWorkMode>(mode)); }));
}

PyObject* pykaviheron_get_work_mode(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  RobotWorkMode mode{};
  if (withoutGil([&] { return rs_get_work_mode(rshd, &mode); }) != 0)
    return none();
  return PyLong_FromLong(static_cast<long>(mode));
}

PyObject* pykaviheron_set_collision_class(PyObject*, PyObject* args) {
  RSHD h = 0;
  int grade = 0;
  if (!parse(args, "hi", &h, &grade))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  if (withoutGil([&] { return rs_set_collision_class(rshd, grade); }) != 0)
    return none();
  // On success the method echoes the requested grade rather than the library's result; on failure
  // it returns None.
  return PyLong_FromLong(grade);
}

PyObject* pykaviheron_is_have_real_robot(PyObject*, PyObject* args) {
  // Both failure and a missing arm read differently: failure gives None, a missing arm gives 0.
  return getFlag(args, rs_is_have_real_robot, nullptr, true);
}

PyObject* pykaviheron_is_online_mode(PyObject*, PyObject* args) {
  // A fresh int is passed as onFailure. getFlag takes its own reference when it returns it, so
  // this one is released either way.
  PyObject* zero = PyLong_FromLong(0);
  PyObject* result = getFlag(args, rs_is_online_mode, zero, true);
  Py_DECREF(zero);
  return result;
}

PyObject* pykaviheron_is_online_master_mode(PyObject*, PyObject* args) {
  // Same pattern as is_online_mode, except that a failed read reports 1.
  PyObject* one = PyLong_FromLong(1);
  PyObject* result = getFlag(args, rs_is_online_master_mode, one, true);
  Py_DECREF(one);
  return result;
}

PyObject* pykaviheron_get_joint_status(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  JointStatus status[6];
  if (withoutGil([&] { return rs_get_joint_status(rshd, status); }) != 0)
    return failWith("get joint status failed!");
  PyObject* dict = PyDict_New();
  if (dict == nullptr)
    return nullptr;
  for (int i = 0; i < 6; ++i) {
    // The records are packed: read each field by value.
    int current = status[i].jointCurrentI;
    double voltage = status[i].jointCurVol;
    double temperature = status[i].jointCurTemp;
    PyObject* joint = Py_BuildValue("{s:i,s:d,s:d}", "current", current, "voltage", voltage,
                                    "temperature", temperature);
    // "joint1" to "joint6" need at most seven bytes with the terminator, so key[8] is large
    // enough.
    char key[8];
    snprintf(key, sizeof(key), "joint%d", i + 1);
    // An allocation failure returns null with the interpreter's error set; releasing dict also
    // frees the joints already stored in it.
    if (joint == nullptr || PyDict_SetItemString(dict, key, joint) != 0) {
      Py_XDECREF(joint);
      Py_DECREF(dict);
      return nullptr;
    }
    // PyDict_SetItemString takes its own reference, so the local one is released here.
    Py_DECREF(joint);
  }
  return dict;
}

PyObject* pykaviheron_get_current_waypoint(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  wayPoint_S w{};
  if (withoutGil([&] { return rs_get_current_waypoint(rshd, &w); }) != 0)
    return failWith("rs_get_current_waypoint failed!");
  return waypointDict(w);
}

PyObject* pykaviheron_get_diagnosis_info(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  RobotDiagnosis info{};
  if (withoutGil([&] { return rs_get_diagnosis_info(rshd, &info); }) != 0)
    return failWith("rs_get_diagnosis_info failed!");
  // The field is copied into a local double before it goes to Py_BuildValue's variadic arguments.
  double current = info.armPowerCurrent;
  return Py_BuildValue("{s:d}", "armPowerCurrent", current);
}

PyObject* pykaviheron_get_board_io_config(PyObject*, PyObject* args) {
  RSHD h = 0;
  int type = 0;
  if (!parse(args, "hi", &h, &type))
    return parametersError();
  // Only IO types 0 through 7 are passed on; anything else returns None with the error logged.
  if (type < 0 || type > 7)
    return failWith("io type parameters error!");
  RSHD rshd = static_cast<RSHD>(h);
  std::vector<RobotIoDesc> config;
  int rc = withoutGil(
      [&] { return rs_get_board_io_config(rshd, static_cast<RobotIoType>(type), &config); });
  // An empty configuration is treated like a failed call and returns None.
  if (rc != 0 || config.empty())
    return failWith("rs_get_board_io_config failed!");
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(config.size()));
  if (list == nullptr)
    return nullptr;
  for (size_t i = 0; i < config.size(); ++i) {
    const RobotIoDesc& d = config[i];
    // strnlen bounds each read to the field's size, so a name that fills its array without a
    // terminator still decodes. "replace" turns invalid bytes into U+FFFD instead of failing.
    PyObject* id = PyUnicode_DecodeUTF8(
        d.ioId, static_cast<Py_ssize_t>(strnlen(d.ioId, sizeof(d.ioId))), "replace");
    PyObject* name = PyUnicode_DecodeUTF8(
        d.ioName, static_cast<Py_ssize_t>(strnlen(d.ioName, sizeof(d.ioName))), "replace");
    // "N" hands id and name to the item dict; addr, type and value are copied by value.
    PyObject* item =
        Py_BuildValue("{s:N,s:N,s:i,s:i,s:d}", "id", id, "name", name, "addr", d.ioAddr, "type",
                      static_cast<int>(d.ioType), "value", d.ioValue);
    if (item == nullptr) {
      // Releasing the list frees the items already set; the empty slots after them are allowed
      // when a list is destroyed.
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyObject* pykaviheron_set_board_io_status(PyObject*, PyObject* args) {
  RSHD h = 0;
  int type = 0;
  const char* name = nullptr;
  double value = 0;
  // Format "hisd": handle, IO type, IO name and the value to write.
  if (!parse(args, "hisd", &h, &type, &name, &value))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] {
    return rs_set_board_io_status_by_name(rshd, static_cast<RobotIoType>(type), name, value);
  }));
}

PyObject* pykaviheron_get_board_io_status(PyObject*, PyObject* args) {
  RSHD h = 0;
  int type = 0;
  const char* name = nullptr;
  // The value read comes back as a float, or None when the library reports failure.
  if (!parse(args, "his", &h, &type, &name))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  double value = 0;
  if (withoutGil([&] {
        return rs_get_board_io_status_by_name(rshd, static_cast<RobotIoType>(type), name, &value);
      }) != 0)
    return none();
  return PyFloat_FromDouble(value);
}

PyObject* pykaviheron_set_tool_power_type(PyObject*, PyObject* args) {
  RSHD h = 0;
  int type = 0;
  if (!parse(args, "hi", &h, &type))
    return parametersError();
  // Only power types 0, 1 and 2 are accepted before the cast to ToolPowerType.
  if (type < 0 || type > 2)
    return failWith("invalid parameters!");
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(
      withoutGil([&] { return rs_set_tool_power_type(rshd, static_cast<ToolPowerType>(type)); }));
}

PyObject* pykaviheron_get_tool_power_type(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  ToolPowerType type{};
  if (withoutGil([&] { return rs_get_tool_power_type(rshd, &type); }) != 0)
    return none();
  return PyLong_FromLong(static_cast<long>(type));
}

PyObject* pykaviheron_set_tool_io_type(PyObject*, PyObject* args) {
  RSHD h = 0;
  int addr = 0, type = 0;
  // addr and type are cast to the library's enums as given.
  if (!parse(args, "hii", &h, &addr, &type))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  return intResult(withoutGil([&] {
    return rs_set_tool_io_type(rshd, static_cast<ToolDigitalIOAddr>(addr),
                               static_cast<ToolIOType>(type));
  }));
}

PyObject* pykaviheron_get_tool_power_voltage(PyObject*, PyObject* args) {
  RSHD h = 0;
  if (!parse(args, "h", &h))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  double v = 0;
  if (withoutGil([&] { return rs_get_tool_power_voltage(rshd, &v); }) != 0)
    return none();
  return PyFloat_FromDouble(v);
}

PyObject* pykaviheron_get_tool_io_status(PyObject*, PyObject* args) {
  RSHD h = 0;
  const char* name = nullptr;
  if (!parse(args, "hs", &h, &name))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  double v = 0;
  if (withoutGil([&] { return rs_get_tool_io_status(rshd, name, &v); }) != 0)
    return none();
  return PyFloat_FromDouble(v);
}

PyObject* pykaviheron_set_tool_do_status(PyObject*, PyObject* args) {
  RSHD h = 0;
  const char* name = nullptr;
  int status = 0;
  if (!parse(args, "hsi", &h, &name, &status))
    return parametersError();
  RSHD rshd = static_cast<RSHD>(h);
  // status is cast to IO_STATUS as given.
  return intResult(withoutGil(
      [&] { return rs_set_tool_do_status(rshd, name, static_cast<IO_STATUS>(status)); }));
}

PyObject* pykaviheron_set_robot_event_callback(PyObject* self, PyObject* args) {
  // This is the only method that raises (TypeError for a non-callable); an argument mismatch there
  // returns 0 rather than None.
  return setRobotEventCallback(self, args);
}

// Every entry is METH_VARARGS, so methods that ignore args, such as initialize, uninitialize and
// create_context, accept any arguments and ignore them.
#define METHOD(pyname, fn) \
  { pyname, fn, METH_VARARGS, nullptr }

PyMethodDef pykaviheron_methods[] = {
    METHOD("initialize", pykaviheron_initialize),
    METHOD("uninitialize", pykaviheron_uninitialize),
    METHOD("create_context", pykaviheron_create_context),
    METHOD("destory_context", pykaviheron_destory_context),
    METHOD("login", pykaviheron_login),
    METHOD("logout", pykaviheron_logout),
    METHOD("get_login_status", pykaviheron_get_login_status),
    METHOD("init_global_move_profile", pykaviheron_init_global_move_profile),
    METHOD("set_joint_maxacc", pykaviheron_set_global_joint_maxacc),
    METHOD("set_joint_maxvelc", pykaviheron_set_global_joint_maxvelc),
    METHOD("get_joint_maxacc", pykaviheron_get_global_joint_maxacc),
    METHOD("get_joint_maxvelc", pykaviheron_get_global_joint_maxvelc),
    METHOD("set_end_max_line_acc", pykaviheron_set_global_end_max_line_acc),
    METHOD("set_end_max_line_velc", pykaviheron_set_global_end_max_line_velc),
    METHOD("get_end_max_line_acc", pykaviheron_get_global_end_max_line_acc),
    METHOD("get_end_max_line_velc", pykaviheron_get_global_end_max_line_velc),
    METHOD("set_end_max_angle_acc", pykaviheron_set_global_end_max_angle_acc),
    METHOD("set_end_max_angle_velc", pykaviheron_set_global_end_max_angle_velc),
    METHOD("get_end_max_angle_acc", pykaviheron_get_global_end_max_angle_acc),
    METHOD("get_end_max_angle_velc", pykaviheron_get_global_end_max_angle_velc),
    METHOD("move_joint", pykaviheron_move_joint),
    METHOD("move_line", pykaviheron_move_line),
    METHOD("move_rotate", pykaviheron_move_rotate),
    METHOD("remove_all_waypoint", pykaviheron_remove_all_waypoint),
    METHOD("add_waypoint", pykaviheron_add_waypoint),
    METHOD("set_blend_radius", pykaviheron_set_blend_radius),
    METHOD("set_circular_loop_times", pykaviheron_set_circular_loop_times),
    METHOD("set_user_coord", pykaviheron_set_user_coord),
    METHOD("set_base_coord", pykaviheron_set_base_coord),
    METHOD("check_user_coord", pykaviheron_check_user_coord),
    METHOD("set_relative_offset_on_base", pykaviheron_set_relative_offset_on_base),
    METHOD("set_relative_offset_on_user", pykaviheron_set_relative_offset_on_user),
    METHOD("set_no_arrival_ahead", pykaviheron_set_no_arrival_ahead),
    METHOD("set_arrival_ahead_distance", pykaviheron_set_arrival_ahead_distance),
    METHOD("set_arrival_ahead_time", pykaviheron_set_arrival_ahead_time),
    METHOD("set_arrival_ahead_blend", pykaviheron_set_arrival_ahead_blend),
    METHOD("move_track", pykaviheron_move_track),
    METHOD("move_line_to", pykaviheron_move_line_to),
    METHOD("move_joint_to", pykaviheron_move_joint_to),
    METHOD("clear_offline_track", pykaviheron_clear_offline_track),
    METHOD("append_offline_track_waypoint", pykaviheron_append_offline_track_waypoint),
    METHOD("append_offline_track_file", pykaviheron_append_offline_track_file),
    METHOD("startup_offline_track", pykaviheron_startup_offline_track),
    METHOD("stop_offline_track", pykaviheron_stop_offline_track),
    METHOD("enter_tcp2canbus_mode", pykaviheron_enter_tcp2canbus_mode),
    METHOD("leave_tcp2canbus_mode", pykaviheron_leave_tcp2canbus_mode),
    METHOD("set_waypoint_to_canbus", pykaviheron_set_waypoint_to_canbus),
    METHOD("startup_excit_traj_track", pykaviheron_startup_excit_traj_track),
    METHOD("get_dynidentify_results", pykaviheron_get_dynidentify_results),
    METHOD("forward_kin", pykaviheron_forward_kin),
    METHOD("inverse_kin", pykaviheron_inverse_kin),
    METHOD("base_to_user", pykaviheron_base_to_user),
    METHOD("user_to_base", pykaviheron_user_to_base),
    METHOD("base_to_base_additional_tool", pykaviheron_base_to_base_additional_tool),
    METHOD("rpy_to_quaternion", pykaviheron_rpy_to_quaternion),
    METHOD("quaternion_to_rpy", pykaviheron_quaternion_to_rpy),
    METHOD("set_tool_end_param", pykaviheron_set_tool_end_param),
    METHOD("set_none_tool_dynamics_param", pykaviheron_set_none_tool_dynamics_param),
    METHOD("set_tool_dynamics_param", pykaviheron_set_tool_dynamics_param),
    METHOD("get_tool_dynamics_param", pykaviheron_get_tool_dynamics_param),
    METHOD("set_none_tool_kinematics_param", pykaviheron_set_none_tool_kinematics_param),
    METHOD("set_tool_kinematics_param", pykaviheron_set_tool_kinematics_param),
    METHOD("get_tool_kinematics_param", pykaviheron_get_tool_kinematics_param),
    METHOD("robot_startup", pykaviheron_robot_startup),
    METHOD("robot_shutdown", pykaviheron_robot_shutdown),
    METHOD("move_stop", pykaviheron_move_stop),
    METHOD("move_pause", pykaviheron_move_pause),
    METHOD("move_continue", pykaviheron_move_continue),
    METHOD("collision_recover", pykaviheron_collision_recover),
    METHOD("get_robot_state", pykaviheron_get_robot_state),
    METHOD("set_work_mode", pykaviheron_set_work_mode),
    METHOD("get_work_mode", pykaviheron_get_work_mode),
    METHOD("set_collision_class", pykaviheron_set_collision_class),
    METHOD("is_have_real_robot", pykaviheron_is_have_real_robot),
    METHOD("is_online_mode", pykaviheron_is_online_mode),
    METHOD("is_online_master_mode", pykaviheron_is_online_master_mode),
    METHOD("get_joint_status", pykaviheron_get_joint_status),
    METHOD("get_current_waypoint", pykaviheron_get_current_waypoint),
    METHOD("get_diagnosis_info", pykaviheron_get_diagnosis_info),
    METHOD("get_board_io_config", pykaviheron_get_board_io_config),
    METHOD("set_board_io_status", pykaviheron_set_board_io_status),
    METHOD("get_board_io_status", pykaviheron_get_board_io_status),
    METHOD("set_tool_power_type", pykaviheron_set_tool_power_type),
    METHOD("get_tool_power_type", pykaviheron_get_tool_power_type),
    METHOD("set_tool_io_type", pykaviheron_set_tool_io_type),
    METHOD("get_tool_power_voltage", pykaviheron_get_tool_power_voltage),
    METHOD("get_tool_io_status", pykaviheron_get_tool_io_status),
    METHOD("set_tool_do_status", pykaviheron_set_tool_do_status),
    METHOD("set_robot_event_callback", pykaviheron_set_robot_event_callback),
    {nullptr, nullptr, 0, nullptr}};

#undef METHOD

// Adding or removing a method without updating this count stops the build, which keeps the table
// and the module description in step.
static_assert(sizeof(pykaviheron_methods) / sizeof(pykaviheron_methods[0]) == 90,
              "89 methods and the terminator");

// m_size -1 keeps all state in C globals (the event thread and the callable map), so the module
// cannot be created once per sub-interpreter; it has no docstring.
PyModuleDef pykaviheron_module = {PyModuleDef_HEAD_INIT,
                                  "libpy3kaviheron",
                                  nullptr,
                                  -1,
                                  pykaviheron_methods,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};

}  // namespace

// The function name must match "libpy3kaviheron" for import to find it, and default visibility
// exports it even when other symbols are hidden. PyModule_Create2 with PYTHON_API_VERSION is what
// PyModule_Create expands to.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_libpy3kaviheron(void) {
  return PyModule_Create2(&pykaviheron_module, PYTHON_API_VERSION);
}
