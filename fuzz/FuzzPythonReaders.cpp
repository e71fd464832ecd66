// Fuzz target: the Python module's dictionary and tuple readers, in process
// with an embedded interpreter. The input is a small program that builds one
// Python object (see ObjectBuilder); the first byte picks the reader, which
// is called as the module calls it (dictionary readers only with a dict,
// the track reader only with a tuple).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzWorkDir.h"
#include "pykaviheron.h"

namespace {

// Helper classes whose instances misbehave where the readers look: numbers
// whose conversion raises or returns the wrong type, and a key equal to
// "pos" whose comparison raises.
const char* const kHelperClasses = R"(
class RaisingFloat:
    def __float__(self): raise ValueError("no float")
    def __index__(self): raise ValueError("no index")
class WrongFloat:
    def __float__(self): return "not a float"
class RaisingEq(str):
    def __eq__(self, other): raise RuntimeError("no compare")
    def __hash__(self): return hash("pos")
class DictChild(dict):
    pass
class TupleChild(tuple):
    pass
class IntChild(int):
    pass
)";

// Key names the readers look up; most keys come from this table.
const char* const kKeys[] = {"coord_type", "calibrate_method", "calibrate_points", "point1",
                             "point2",     "point3",           "tool_desc",        "pos",
                             "ori",        "payload",          "position",         "inertia"};
constexpr unsigned kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

PyObject* g_helpers = nullptr;

// Reads the input as a prefix program: one opcode byte per object, then its
// operands. Every object is a new reference; depth and size are bounded.
class ObjectBuilder {
 public:
  ObjectBuilder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  PyObject* build(int depth) {
    const unsigned op = next();
    switch (op % 18) {
      case 0:
        return PyLong_FromLong(static_cast<int8_t>(next()));
      case 1: {
        int64_t v = 0;
        take(&v, sizeof(v));
        return PyLong_FromLongLong(v);
      }
      case 2: {
        // An integer too wide for a C long.
        uint8_t bytes[24] = {};
        take(bytes, sizeof(bytes));
        return _PyLong_FromByteArray(bytes, sizeof(bytes), 1, 1);
      }
      case 3: {
        double v = 0;
        take(&v, sizeof(v));
        return PyFloat_FromDouble(v);
      }
      case 4:
        return PyBool_FromLong(next() & 1);
      case 5:
        Py_RETURN_NONE;
      case 6:
        return PyUnicode_FromString(kKeys[next() % kKeyCount]);
      case 7: {
        const size_t n = next() % 16;
        char text[16] = {};
        take(text, n);
        return PyUnicode_DecodeLatin1(text, static_cast<Py_ssize_t>(n), nullptr);
      }
      case 8:
      case 9:
        return sequence(depth, true);
      case 10:
        return sequence(depth, false);
      case 11:
      case 12:
        return dict(depth);
      case 13:
        return PyComplex_FromDoubles(1.0, static_cast<int8_t>(next()));
      case 14:
        return helper(next() % 2 == 0 ? "RaisingFloat" : "WrongFloat", nullptr);
      case 15: {
        PyObject* key = PyUnicode_FromString("pos");
        PyObject* obj = helper("RaisingEq", key);
        Py_XDECREF(key);
        return obj;
      }
      case 16: {
        // A subclass of dict or tuple around a built object.
        PyObject* inner = depth < kMaxDepth ? build(depth + 1) : PyTuple_New(0);
        if (inner == nullptr)
          return nullptr;
        PyObject* obj = nullptr;
        if (PyDict_Check(inner))
          obj = helper("DictChild", inner);
        else if (PyTuple_Check(inner))
          obj = helper("TupleChild", inner);
        else if (PyLong_Check(inner))
          obj = helper("IntChild", inner);
        else
          obj = (Py_INCREF(inner), inner);
        Py_DECREF(inner);
        return obj;
      }
      default: {
        // A tuple of n numbers, the shape the readers want.
        const Py_ssize_t n = static_cast<Py_ssize_t>(next() % 8);
        PyObject* tuple = PyTuple_New(n);
        for (Py_ssize_t i = 0; tuple != nullptr && i < n; ++i)
          PyTuple_SET_ITEM(tuple, i, PyFloat_FromDouble(static_cast<int8_t>(next()) / 8.0));
        return tuple;
      }
    }
  }

 private:
  static constexpr int kMaxDepth = 6;

  unsigned next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

  void take(void* out, size_t n) {
    const size_t have = m_pos < m_size ? m_size - m_pos : 0;
    const size_t copy = n < have ? n : have;
    std::memcpy(out, m_data + m_pos, copy);
    m_pos += copy;
  }

  PyObject* sequence(int depth, bool tuple) {
    const Py_ssize_t n = depth < kMaxDepth ? static_cast<Py_ssize_t>(next() % 9) : 0;
    PyObject* seq = tuple ? PyTuple_New(n) : PyList_New(n);
    if (seq == nullptr)
      return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = build(depth + 1);
      if (item == nullptr) {
        Py_DECREF(seq);
        return nullptr;
      }
      if (tuple)
        PyTuple_SET_ITEM(seq, i, item);
      else
        PyList_SET_ITEM(seq, i, item);
    }
    return seq;
  }

  PyObject* dict(int depth) {
    PyObject* d = PyDict_New();
    const int n = depth < kMaxDepth ? static_cast<int>(next() % 8) : 0;
    for (int i = 0; d != nullptr && i < n; ++i) {
      const unsigned keyOp = next();
      PyObject* key =
          keyOp < 200 ? PyUnicode_FromString(kKeys[keyOp % kKeyCount]) : build(depth + 1);
      PyObject* value = build(depth + 1);
      if (key == nullptr || value == nullptr || PyDict_SetItem(d, key, value) != 0) {
        PyErr_Clear();  // an unhashable key: the entry is left out
      }
      Py_XDECREF(key);
      Py_XDECREF(value);
    }
    return d;
  }

  PyObject* helper(const char* name, PyObject* arg) {
    PyObject* cls = PyDict_GetItemString(g_helpers, name);
    if (cls == nullptr)
      return nullptr;
    return arg == nullptr ? PyObject_CallNoArgs(cls) : PyObject_CallOneArg(cls, arg);
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

void failIfErrorPending(const char* reader) {
  // Every reader promises to leave no Python error behind.
  if (PyErr_Occurred()) {
    std::fprintf(stderr, "fuzz: %s left a Python error pending\n", reader);
    PyErr_Print();
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rskavi_fuzz::enterFuzzWorkDir();
  // Python objects from malloc, not from its own arenas: the leak checker
  // then sees (and scans) every object, and a reference the readers leak
  // shows as a leak.
  setenv("PYTHONMALLOC", "malloc", 1);
  Py_InitializeEx(0);
  PyObject* main = PyImport_AddModule("__main__");
  g_helpers = main != nullptr ? PyModule_GetDict(main) : nullptr;
  if (g_helpers == nullptr || PyRun_SimpleString(kHelperClasses) != 0) {
    std::fprintf(stderr, "fuzz: cannot set up the embedded interpreter\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  ObjectBuilder builder(data + 1, size - 1);
  PyObject* obj = builder.build(0);
  PyErr_Clear();  // building may fail half-way; the readers start clean
  if (obj == nullptr)
    return 0;

  switch (data[0] % 5) {
    case 0: {
      double numbers[6];
      const Py_ssize_t n = (data[0] / 5) % 2 == 0 ? 3 : 6;
      pykaviheron::readNumberTuple(obj, numbers, n);
      failIfErrorPending("readNumberTuple");
      break;
    }
    case 1:
      if (PyDict_Check(obj)) {
        CoordCalibrate coord;
        pykaviheron::readCoordDict(obj, &coord);
        failIfErrorPending("readCoordDict");
      }
      break;
    case 2:
      if (PyDict_Check(obj)) {
        ToolInEndDesc tool{};
        pykaviheron::readToolDescDict(obj, &tool);
        failIfErrorPending("readToolDescDict");
      }
      break;
    case 3:
      if (PyDict_Check(obj)) {
        ToolDynamicsParam tool{};
        pykaviheron::readToolDynamicsDict(obj, &tool);
        failIfErrorPending("readToolDynamicsDict");
      }
      break;
    default:
      if (PyTuple_Check(obj)) {
        JointParam* track = nullptr;
        int count = 0;
        if (pykaviheron::readOfflineTrack(obj, &track, &count)) {
          if (count != PyTuple_GET_SIZE(obj))
            __builtin_trap();
          delete[] track;
        }
        failIfErrorPending("readOfflineTrack");
      }
      break;
  }
  Py_DECREF(obj);
  return 0;
}
