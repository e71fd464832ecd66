// The Python type rskavi._ext.Channel: a PushChannel as a Python object.
#ifndef RSKAVI_EXT_PY_CHANNEL_H
#define RSKAVI_EXT_PY_CHANNEL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace rskavi_ext {

// Adds the type to `module`; false with a Python error set on failure.
bool addChannelType(PyObject* module);

}  // namespace rskavi_ext

#endif
