// Readers of the dictionaries and tuples that module methods accept. Nested
// sequences must be tuples; items must be numbers. Each reader writes one
// ERROR line naming what it rejected and leaves no Python error pending.
//
// Reading a number may run Python code (its __float__), which may change or
// empty the dictionaries being read: every dictionary value is held by a
// strong reference for as long as it is read, never borrowed.
#include <new>

#include "pykaviheron.h"

using kavi_robot_logtrace::W_ERROR;

namespace pykaviheron {

namespace {

// One strong reference, released at the end of the scope.
class OwnedRef {
 public:
  explicit OwnedRef(PyObject* object) : m_object(object) {}
  ~OwnedRef() { Py_XDECREF(m_object); }
  OwnedRef(const OwnedRef&) = delete;
  OwnedRef& operator=(const OwnedRef&) = delete;
  PyObject* get() const { return m_object; }

 private:
  PyObject* m_object;
};

// The dictionary's value for `key` with a reference of its own, or null when
// the key is missing.
PyObject* newItem(PyObject* dict, const char* key) {
  PyObject* item = PyDict_GetItemString(dict, key);
  Py_XINCREF(item);
  return item;
}

// An int item of the dictionary in [lo, hi]; false for a missing key too.
bool readIntInRange(PyObject* obj, long lo, long hi, long* out) {
  if (obj == nullptr || !PyLong_Check(obj))
    return false;
  int overflow = 0;
  long v = PyLong_AsLongAndOverflow(obj, &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  if (v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

bool readNumber(PyObject* obj, double* out) {
  if (obj == nullptr || !PyNumber_Check(obj))
    return false;
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

bool readNumberTuple(PyObject* obj, double* out, Py_ssize_t n) {
  if (obj == nullptr || !PyTuple_Check(obj) || PyTuple_GET_SIZE(obj) != n)
    return false;
  // A tuple cannot change, so its items live as long as it does.
  Py_INCREF(obj);
  const OwnedRef tuple(obj);
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!readNumber(PyTuple_GET_ITEM(obj, i), &out[i]))
      return false;
  }
  return true;
}

bool readCoordDict(PyObject* dict, CoordCalibrate* coord) {
  *coord = CoordCalibrate{};
  coord->coordType = kavi_robot_namespace::WorldCoordinate;

  const OwnedRef coordType(newItem(dict, "coord_type"));
  long value = 0;
  if (coordType.get() == nullptr) {
    W_ERROR("no found coord_type param!");
    return false;
  }
  if (!readIntInRange(coordType.get(), 0, 2, &value)) {
    W_ERROR("user_coord.coord_type invalid");
    return false;
  }
  coord->coordType = static_cast<kavi_robot_namespace::coordinate_refer>(value);

  const OwnedRef method(newItem(dict, "calibrate_method"));
  if (method.get() == nullptr) {
    W_ERROR("no found calibrate_method param!");
    return false;
  }
  if (!readIntInRange(method.get(), 0, 7, &value)) {
    W_ERROR("user_coord.method invalid");
    return false;
  }
  coord->methods = static_cast<kavi_robot_namespace::CoordCalibrateMathod>(value);

  const OwnedRef points(newItem(dict, "calibrate_points"));
  if (points.get() == nullptr) {
    W_ERROR("no found calibrate_points param!");
    return false;
  }
  if (!PyDict_Check(points.get())) {
    W_ERROR("calibrate_points invalid!");
    return false;
  }
  static const char* const kPointKeys[3] = {"point1", "point2", "point3"};
  for (int i = 0; i < 3; ++i) {
    const OwnedRef point(newItem(points.get(), kPointKeys[i]));
    if (!readNumberTuple(point.get(), coord->wayPointArray[i].jointPos, 6)) {
      W_ERROR("calibrate_points.%s invalid!", kPointKeys[i]);
      return false;
    }
  }

  const OwnedRef tool(newItem(dict, "tool_desc"));
  if (tool.get() == nullptr) {
    W_ERROR("no found tool_desc param!");
    return false;
  }
  if (!PyDict_Check(tool.get())) {
    W_ERROR("calibrate_points.tool_desc invalid!");
    return false;
  }
  double pos[3];
  const OwnedRef posItem(newItem(tool.get(), "pos"));
  if (!readNumberTuple(posItem.get(), pos, 3)) {
    W_ERROR("calibrate_points.tool_desc.pos invalid!");
    return false;
  }
  coord->toolDesc.toolInEndPosition = {pos[0], pos[1], pos[2]};
  double ori[4];
  const OwnedRef oriItem(newItem(tool.get(), "ori"));
  if (!readNumberTuple(oriItem.get(), ori, 4)) {
    W_ERROR("calibrate_points.tool_desc.ori invalid!");
    return false;
  }
  coord->toolDesc.toolInEndOrientation = {ori[0], ori[1], ori[2], ori[3]};
  return true;
}

bool readToolDescDict(PyObject* dict, ToolInEndDesc* tool) {
  const OwnedRef posItem(newItem(dict, "pos"));
  if (posItem.get() == nullptr) {
    W_ERROR("no found tool desc pos param!");
    return false;
  }
  double pos[3];
  if (!readNumberTuple(posItem.get(), pos, 3)) {
    W_ERROR("tool desc pos parameters invalid!");
    return false;
  }
  const OwnedRef oriItem(newItem(dict, "ori"));
  if (oriItem.get() == nullptr) {
    W_ERROR("no found tool desc oir param!");
    return false;
  }
  double ori[4];
  if (!readNumberTuple(oriItem.get(), ori, 4)) {
    W_ERROR("tool desc ori parameters invalid!");
    return false;
  }
  tool->toolInEndPosition = {pos[0], pos[1], pos[2]};
  tool->toolInEndOrientation = {ori[0], ori[1], ori[2], ori[3]};
  return true;
}

bool readToolDynamicsDict(PyObject* dict, ToolDynamicsParam* tool) {
  const OwnedRef payloadItem(newItem(dict, "payload"));
  if (payloadItem.get() == nullptr) {
    W_ERROR("no found payload param!");
    return false;
  }
  double payload = 0;
  if (!readNumber(payloadItem.get(), &payload)) {
    W_ERROR("tool payload parameters invalid!");
    return false;
  }
  const OwnedRef positionItem(newItem(dict, "position"));
  if (positionItem.get() == nullptr) {
    W_ERROR("no found tool position param!");
    return false;
  }
  double position[3];
  if (!readNumberTuple(positionItem.get(), position, 3)) {
    W_ERROR("tool position parameters invalid!");
    return false;
  }
  const OwnedRef inertiaItem(newItem(dict, "inertia"));
  if (inertiaItem.get() == nullptr) {
    W_ERROR("no found tool inertia param!");
    return false;
  }
  double inertia[6];
  if (!readNumberTuple(inertiaItem.get(), inertia, 6)) {
    W_ERROR("tool inertia parameters invalid!");
    return false;
  }
  tool->payload = payload;
  tool->positionX = position[0];
  tool->positionY = position[1];
  tool->positionZ = position[2];
  tool->toolInertia = {inertia[0], inertia[1], inertia[2], inertia[3], inertia[4], inertia[5]};
  return true;
}

bool readOfflineTrack(PyObject* tuple, JointParam** track, int* count) {
  Py_ssize_t n = PyTuple_GET_SIZE(tuple);
  // The library takes an int count; anything near INT_MAX is refused by it
  // long before, so the cap only keeps the narrowing exact.
  if (n < 1 || n > 0x7fffffff)
    return false;
  JointParam* points = new (std::nothrow) JointParam[static_cast<size_t>(n)];
  if (points == nullptr)
    return false;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!readNumberTuple(PyTuple_GET_ITEM(tuple, i), points[i].jointPos, 6)) {
      W_ERROR("offline track waypoint parameters invalid!");
      delete[] points;
      return false;
    }
  }
  *track = points;
  *count = static_cast<int>(n);
  return true;
}

}  // namespace pykaviheron
