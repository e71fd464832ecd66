// rskavi._ext: what the rskavi package needs beyond libpy3kaviheron (pushes,
// every event, calls that let the interpreter lock go), over the rs_*
// functions only.
#include "FlatCalls.h"
#include "PyChannel.h"

namespace {

PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "rskavi._ext",
                       "Native helpers of the rskavi package (not a public interface).",
                       -1,
                       rskavi_ext::flatCallMethods(),
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__ext(void) {
  kModule.m_methods = rskavi_ext::flatCallMethods();
  PyObject* m = PyModule_Create(&kModule);
  if (m == nullptr)
    return nullptr;
  if (!rskavi_ext::addChannelType(m)) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
