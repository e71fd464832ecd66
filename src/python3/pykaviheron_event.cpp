// Robot events to Python: the library's receive thread queues a copy of each
// event (callback_robot_event); the module's own thread takes the queue under
// the mutex, lets the mutex go, and calls the Python callable registered for
// the event's context with the interpreter lock held. The receive thread thus
// never waits for Python code, and the event thread never waits for the mutex
// while it holds the interpreter lock.
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pykaviheron.h"

using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;
using kavi_robot_namespace::RobotEventInfo;

namespace pykaviheron {

namespace {

// The callable registered for a context, and the cell holding the context's
// handle whose address the library passes back to callback_robot_event.
struct RS_EVENT_CALLBACK {
  PyObject* callback;
  RSHD* p_rshd;
};

// One queued event: the library's record copied (the library keeps its own).
struct QueuedEvent {
  RSHD rshd;
  int type;
  int code;
  std::string content;
};

// The two containers are allocated once and never destroyed: a receive
// thread of a context still open at process exit may queue an event after
// static destructors have run.

// Read and written only with the interpreter lock held.
std::map<RSHD, RS_EVENT_CALLBACK>& g_python_callback_robot_event =
    *new std::map<RSHD, RS_EVENT_CALLBACK>;

// Guarded by g_event_mutex.
std::vector<QueuedEvent>& g_rs_event = *new std::vector<QueuedEvent>;
bool g_exit_system = true;
bool g_thread_finished = true;
bool g_thread_delivering = false;
// A stop is under way: "uninitialize" waits for the thread (with the
// interpreter lock let go), or the thread, stopped from its own callable, has
// yet to end.
bool g_thread_stopping = false;
bool g_thread_stops_itself = false;

// Written with the interpreter lock held (initialize / uninitialize).
pthread_t g_robot_event_thread_handle;
bool g_thread_running = false;

pthread_mutex_t g_event_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_event_cond = PTHREAD_COND_INITIALIZER;

constexpr int kRobotEventAtTrackTargetPos = 22;
constexpr int kRobotEventControllerStateChanged = 25;
// The event thread and "uninitialize" wait in steps of this many seconds.
constexpr time_t kWaitStepSeconds = 2;

timespec deadlineInSeconds(time_t seconds) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  timespec deadline;
  deadline.tv_sec = now.tv_sec + seconds;
  deadline.tv_nsec = 0;
  return deadline;
}

void emit_robot_event(RSHD rshd, const RobotEventInfo* event) {
  int type = static_cast<int>(event->eventType);
  // Arrival and controller-state events are the library's business only.
  if (type == kRobotEventAtTrackTargetPos || type == kRobotEventControllerStateChanged)
    return;
  pthread_mutex_lock(&g_event_mutex);
  W_INFO("emit event type:%d code:%d str:%s, rshd=%u", type, event->eventCode,
         event->eventContent.c_str(), static_cast<unsigned>(rshd));
  g_rs_event.push_back(QueuedEvent{rshd, type, event->eventCode, event->eventContent});
  pthread_mutex_unlock(&g_event_mutex);
  pthread_cond_signal(&g_event_cond);
}

void callback_robot_event(const RobotEventInfo* eventInfo, void* arg) {
  if (eventInfo != nullptr && arg != nullptr) {
    emit_robot_event(*static_cast<RSHD*>(arg), eventInfo);
  }
}

RS_EVENT_CALLBACK* get_robot_event_callback(RSHD rshd) {
  auto it = g_python_callback_robot_event.find(rshd);
  return it == g_python_callback_robot_event.end() ? nullptr : &it->second;
}

// Stores the cell and a new reference to the callable in the handle's entry;
// returns the cell the entry held before (null if none), which the caller
// frees once the library no longer uses it.
RSHD* set_robot_event_callback(RSHD* p_rshd, PyObject* python_callback) {
  Py_INCREF(python_callback);
  RS_EVENT_CALLBACK& entry = g_python_callback_robot_event[*p_rshd];
  RSHD* oldCell = entry.p_rshd;
  Py_XDECREF(entry.callback);
  entry.callback = python_callback;
  entry.p_rshd = p_rshd;
  return oldCell;
}

// Reports an exception the callable raised, with its text in the trace log and
// through the interpreter's unraisable-exception hook, and clears it.
void reportCallbackError(PyObject* callable) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* text = value != nullptr ? PyObject_Str(value) : nullptr;
  const char* utf8 = text != nullptr ? PyUnicode_AsUTF8(text) : nullptr;
  if (utf8 == nullptr)
    PyErr_Clear();
  const char* typeName = type != nullptr && PyType_Check(type)
                             ? reinterpret_cast<PyTypeObject*>(type)->tp_name
                             : "exception";
  W_ERROR("event callback raised %s: %s", typeName, utf8 != nullptr ? utf8 : "");
  Py_XDECREF(text);
  PyErr_Restore(type, value, traceback);
  PyErr_WriteUnraisable(callable);
}

bool exitRequested() {
  pthread_mutex_lock(&g_event_mutex);
  bool exit = g_exit_system;
  pthread_mutex_unlock(&g_event_mutex);
  return exit;
}

// Delivers a batch taken from the queue, oldest first. Stops (dropping the
// rest) as soon as a stop is requested.
void process_robot_event(std::vector<QueuedEvent>& batch) {
  PyGILState_STATE gil = PyGILState_Ensure();
  for (const QueuedEvent& ev : batch) {
    if (exitRequested())
      break;
    RS_EVENT_CALLBACK* entry = get_robot_event_callback(ev.rshd);
    if (entry == nullptr || entry->callback == nullptr)
      continue;
    // The callable may replace its own registration; keep it alive for the call.
    PyObject* callable = entry->callback;
    Py_INCREF(callable);
    PyObject* dict =
        Py_BuildValue("{s:i,s:i,s:N}", "type", ev.type, "code", ev.code, "content",
                      PyUnicode_DecodeUTF8(ev.content.data(),
                                           static_cast<Py_ssize_t>(ev.content.size()), "replace"));
    W_INFO("call event_callback, type:%d code:%d str:%s", ev.type, ev.code, ev.content.c_str());
    if (dict == nullptr) {
      W_ERROR("cannot build the event dictionary, event type:%d dropped", ev.type);
      PyErr_Clear();
      Py_DECREF(callable);
      continue;
    }
    PyObject* args = PyTuple_New(1);
    if (args == nullptr) {
      PyErr_Clear();
      Py_DECREF(dict);
      Py_DECREF(callable);
      continue;
    }
    PyTuple_SET_ITEM(args, 0, dict);  // the tuple takes the dictionary over
    PyObject* result = PyObject_CallObject(callable, args);
    if (result == nullptr) {
      reportCallbackError(callable);
    }
    Py_XDECREF(result);
    Py_DECREF(args);
    Py_DECREF(callable);
  }
  batch.clear();
  PyGILState_Release(gil);
}

void cleanup_handler(void*) {
  W_INFO("robot event thread be canceled.");
  pthread_mutex_unlock(&g_event_mutex);
}

void* robot_event_thread(void*) {
  pthread_cleanup_push(cleanup_handler, nullptr);
  std::vector<QueuedEvent> batch;
  pthread_mutex_lock(&g_event_mutex);
  for (;;) {
    // Waits only while nothing is queued: whatever was queued while the
    // thread delivered, or between two waits, goes out at once.
    while (g_rs_event.empty() && !g_exit_system) {
      timespec deadline = deadlineInSeconds(kWaitStepSeconds);
      pthread_cond_timedwait(&g_event_cond, &g_event_mutex, &deadline);
    }
    if (g_exit_system) {
      W_INFO("g_exit_system=%d.", g_exit_system ? 1 : 0);
      break;
    }
    batch.swap(g_rs_event);
    g_thread_delivering = true;
    pthread_mutex_unlock(&g_event_mutex);
    process_robot_event(batch);
    pthread_mutex_lock(&g_event_mutex);
    g_thread_delivering = false;
  }
  // Events still queued at the stop are discarded.
  g_rs_event.clear();
  g_thread_finished = true;
  if (g_thread_stops_itself) {
    g_thread_stops_itself = false;
    g_thread_stopping = false;
  }
  pthread_mutex_unlock(&g_event_mutex);
  pthread_cond_broadcast(&g_event_cond);
  W_INFO("robot_event_thread exit.");
  pthread_cleanup_pop(0);
  return nullptr;
}

}  // namespace

int startEventThread() {
  if (g_thread_running)
    return 0;
  if (g_thread_stopping && pthread_equal(pthread_self(), g_robot_event_thread_handle)) {
    // The event callable stopped its own thread and now wants a new one: it
    // would wait for itself.
    W_ERROR("create event thread failed! %s", "the event thread is still stopping");
    return PYKAVIHERON_ERR_EVENT_THREAD;
  }
  // Another Python thread may be inside "uninitialize", waiting for the old
  // thread; the new one starts once the old one is gone.
  Py_BEGIN_ALLOW_THREADS pthread_mutex_lock(&g_event_mutex);
  while (g_thread_stopping)
    pthread_cond_wait(&g_event_cond, &g_event_mutex);
  pthread_mutex_unlock(&g_event_mutex);
  Py_END_ALLOW_THREADS if (g_thread_running) return 0;
  pthread_mutex_lock(&g_event_mutex);
  g_exit_system = false;
  g_thread_finished = false;
  g_thread_delivering = false;
  g_rs_event.clear();
  pthread_mutex_unlock(&g_event_mutex);
  int rc = pthread_create(&g_robot_event_thread_handle, nullptr, robot_event_thread, nullptr);
  if (rc != 0) {
    char buffer[128];
    const char* text = strerror_r(rc, buffer, sizeof(buffer));
    W_ERROR("create event thread failed! %s", text);
    pthread_mutex_lock(&g_event_mutex);
    g_exit_system = true;
    g_thread_finished = true;
    pthread_mutex_unlock(&g_event_mutex);
    return PYKAVIHERON_ERR_EVENT_THREAD;
  }
  g_thread_running = true;
  return 0;
}

void stopEventThread() {
  if (g_thread_running) {
    pthread_t thread = g_robot_event_thread_handle;
    g_thread_running = false;
    pthread_mutex_lock(&g_event_mutex);
    g_exit_system = true;
    g_thread_stopping = true;
    pthread_mutex_unlock(&g_event_mutex);
    pthread_cond_broadcast(&g_event_cond);

    if (pthread_equal(thread, pthread_self())) {
      // Called from an event callable: the thread ends once the callable
      // returns; nobody is left to join it.
      pthread_mutex_lock(&g_event_mutex);
      g_thread_stops_itself = true;
      pthread_mutex_unlock(&g_event_mutex);
      pthread_detach(thread);
    } else {
      // The interpreter lock goes while waiting, so a delivery in progress can
      // finish. A thread still delivering is waited for (cancelling it inside
      // Python code would leave the interpreter lock taken for good); a thread
      // that neither finished nor delivers is cancelled after the wait.
      Py_BEGIN_ALLOW_THREADS pthread_mutex_lock(&g_event_mutex);
      bool cancel = false;
      for (;;) {
        timespec deadline = deadlineInSeconds(kWaitStepSeconds);
        int rc = 0;
        while (!g_thread_finished && rc != ETIMEDOUT) {
          rc = pthread_cond_timedwait(&g_event_cond, &g_event_mutex, &deadline);
        }
        if (g_thread_finished)
          break;
        if (!g_thread_delivering) {
          cancel = true;
          break;
        }
        W_INFO("waiting for the event callable to return");
      }
      pthread_mutex_unlock(&g_event_mutex);
      if (cancel) {
        W_INFO("cancel robot event thread...");
        pthread_cancel(thread);
      }
      pthread_join(thread, nullptr);
      Py_END_ALLOW_THREADS pthread_mutex_lock(&g_event_mutex);
      g_thread_stopping = false;
      pthread_mutex_unlock(&g_event_mutex);
      pthread_cond_broadcast(&g_event_cond);
    }
  }

  for (auto& item : g_python_callback_robot_event) {
    delete item.second.p_rshd;
    Py_XDECREF(item.second.callback);
  }
  g_python_callback_robot_event.clear();
}

PyObject* setRobotEventCallback(PyObject*, PyObject* args) {
  int handle = 0;
  PyObject* callable = nullptr;
  if (!PyArg_ParseTuple(args, "iO:setcallback_robot_event", &handle, &callable)) {
    PyErr_Clear();
    return PyLong_FromLong(0);
  }
  if (!PyCallable_Check(callable)) {
    PyErr_SetString(PyExc_TypeError, "parameter must be callable");
    return nullptr;
  }
  RSHD* cell = new RSHD(static_cast<RSHD>(handle));
  RSHD rshd = *cell;
  RSHD* oldCell = set_robot_event_callback(cell, callable);
  int rc;
  // Holds the interpreter lock: the library waits for a delivery of this
  // context's callback slot in progress, which needs only the queue mutex.
  rc = rs_setcallback_robot_event(rshd, callback_robot_event, cell);
  // The library holds the new cell now; the old one is no longer used.
  delete oldCell;
  return PyLong_FromLong(rc);
}

}  // namespace pykaviheron
