// The module functions of rskavi._ext that call the flat interface: each one
// lets the interpreter lock go for the call, so blocking moves and controller
// round trips never stop other Python threads.
#ifndef RSKAVI_EXT_FLAT_CALLS_H
#define RSKAVI_EXT_FLAT_CALLS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace rskavi_ext {

// The method table (terminated by an empty entry).
PyMethodDef* flatCallMethods();

}  // namespace rskavi_ext

#endif
