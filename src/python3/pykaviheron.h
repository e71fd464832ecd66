// Shared declarations of the libpy3kaviheron module's three files: the
// argument readers and the event machinery.
#ifndef RSKAVI_PYKAVIHERON_H
#define RSKAVI_PYKAVIHERON_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "RskaviTraceLog.h"
#include "rsapi.h"

namespace pykaviheron {

// ---- Readers (pykaviheron_readers.cpp) ----
// Each returns true when the object was read completely; otherwise it has
// written its ERROR line, left no Python error pending and returns false.

// A tuple of exactly n numbers (lists and other sequences are rejected).
bool readNumberTuple(PyObject* obj, double* out, Py_ssize_t n);
// The coordinate-system dictionary into a user frame.
bool readCoordDict(PyObject* dict, CoordCalibrate* coord);
// The tool-description dictionary ("pos", "ori").
bool readToolDescDict(PyObject* dict, ToolInEndDesc* tool);
// The tool-dynamics dictionary ("payload", "position", "inertia").
bool readToolDynamicsDict(PyObject* dict, ToolDynamicsParam* tool);
// The offline-track tuple of 6-tuples into *track (caller frees with delete[]).
bool readOfflineTrack(PyObject* tuple, JointParam** track, int* count);

// ---- Event machinery (pykaviheron_event.cpp) ----

// Starts the event thread unless one runs; 0, or 1004 when it cannot start.
int startEventThread();
// Stops the event thread (if one runs) and forgets every registered callable.
// Called with the interpreter lock held; lets it go while waiting.
void stopEventThread();
// The "set_robot_event_callback" method.
PyObject* setRobotEventCallback(PyObject* self, PyObject* args);

}  // namespace pykaviheron

// The module's own result code: the event thread could not be started.
#define PYKAVIHERON_ERR_EVENT_THREAD 1004

#endif
