// rskavi._ext.Channel: every wait lets the interpreter lock go, so other
// Python threads run while a stream or an event reader waits for the next item.
#include "PyChannel.h"

#include <memory>
#include <vector>

#include "PushChannel.h"

namespace rskavi_ext {

namespace {

// A call that waits with the interpreter lock released holds its own
// reference, so close() from another thread never frees a channel in use.
struct ChannelObject {
  // Null until __init__ succeeds and null again after close(); every method reaches the
  // PushChannel through live() and never through this field directly.
  PyObject_HEAD std::shared_ptr<PushChannel>* channel;
};

// Returns a copy of the shared pointer, so the caller keeps the PushChannel alive while it works
// without the interpreter lock, even if closeChannel deletes the holder meanwhile. A null result
// comes with a ValueError already set, which the caller just passes up.
std::shared_ptr<PushChannel> live(ChannelObject* self) {
  if (self->channel == nullptr) {
    PyErr_SetString(PyExc_ValueError, "channel is closed");
    return nullptr;
  }
  return *self->channel;
}

int channelInit(ChannelObject* self, PyObject* args, PyObject* kwargs) {
  static const char* kwlist[] = {"handle", "capacity", "event_capacity", nullptr};
  int handle = 0;
  Py_ssize_t capacity = 8192, eventCapacity = 1024;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i|nn", const_cast<char**>(kwlist), &handle,
                                   &capacity, &eventCapacity))
    return -1;
  // Checked before anything is built. For example, Channel(70000) or Channel(3, capacity=0) raises
  // ValueError and no PushChannel is created.
  if (handle < 0 || handle > 0xFFFF || capacity < 1 || eventCapacity < 1) {
    PyErr_SetString(PyExc_ValueError, "handle must be 0..65535 and capacities at least 1");
    return -1;
  }
  // A second __init__ on a live object is refused, so an existing channel is never replaced or
  // leaked.
  if (self->channel != nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "channel already initialised");
    return -1;
  }
  int rc = 0;
  PushChannel* ch = nullptr;
  // Both construction and the cleanup delete run with the interpreter lock released. A nonzero rc
  // means the constructor returned a channel that must not be used, so it is deleted before the
  // OSError is raised.
  Py_BEGIN_ALLOW_THREADS ch =
      new PushChannel(static_cast<RSHD>(handle), static_cast<size_t>(capacity),
                      static_cast<size_t>(eventCapacity), &rc);
  Py_END_ALLOW_THREADS if (rc != 0) {
    Py_BEGIN_ALLOW_THREADS delete ch;
    Py_END_ALLOW_THREADS PyErr_Format(PyExc_OSError, "event callback registration failed: %d", rc);
    return -1;
  }
  // The shared_ptr lives on the heap because Python allocates ChannelObject as zeroed C memory and
  // never runs C++ constructors or destructors on it.
  self->channel = new std::shared_ptr<PushChannel>(ch);
  return 0;
}

// Unregisters the callbacks and wakes the waiters; the last reference frees.
void closeChannel(ChannelObject* self) {
  // The field is cleared first, with the interpreter lock held, so a repeated close() or the later
  // dealloc finds null and does nothing. Deleting the holder drops only this reference; a take()
  // still waiting keeps its own copy.
  std::shared_ptr<PushChannel>* ch = self->channel;
  self->channel = nullptr;
  if (ch != nullptr) {
    Py_BEGIN_ALLOW_THREADS(*ch)->detach();
    delete ch;
    Py_END_ALLOW_THREADS
  }
}

// Also runs for an object whose __init__ failed or never ran; closeChannel then sees null and
// skips the detach.
void channelDealloc(ChannelObject* self) {
  closeChannel(self);
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(reinterpret_cast<PyObject*>(self));
  Py_DECREF(type);  // a heap type: each instance holds a reference to it
}

PyObject* channelClose(ChannelObject* self, PyObject*) {
  closeChannel(self);
  Py_RETURN_NONE;
}

PyObject* channelEnable(ChannelObject* self, PyObject* args) {
  int mask = 0;
  if (!PyArg_ParseTuple(args, "i", &mask))
    return nullptr;
  std::shared_ptr<PushChannel> ch = live(self);
  if (ch == nullptr)
    return nullptr;
  int rc;
  Py_BEGIN_ALLOW_THREADS rc = ch->enable(mask);
  Py_END_ALLOW_THREADS return PyLong_FromLong(rc);
}

// PyTuple_SET_ITEM takes over each float's reference. On a failed float, Py_DECREF(values) frees
// the ones already stored. The N format hands the values tuple to the result without adding a
// reference.
PyObject* sampleTuple(const Sample& s) {
  PyObject* values = PyTuple_New(s.count);
  if (values == nullptr)
    return nullptr;
  for (int i = 0; i < s.count; ++i) {
    PyObject* v = PyFloat_FromDouble(s.values[i]);
    if (v == nullptr) {
      Py_DECREF(values);
      return nullptr;
    }
    PyTuple_SET_ITEM(values, i, v);
  }
  return Py_BuildValue("(iKdN)", s.kind, static_cast<unsigned long long>(s.seq), s.receivedAt,
                       values);
}

PyObject* eventTuple(const Event& e) {
  // Content that is not UTF-8 is kept, with the bad bytes replaced.
  PyObject* text =
      PyUnicode_DecodeUTF8(e.content.data(), static_cast<Py_ssize_t>(e.content.size()), "replace");
  if (text == nullptr)
    return nullptr;
  return Py_BuildValue("(KdiiN)", static_cast<unsigned long long>(e.seq), e.receivedAt, e.type,
                       e.code, text);
}

// This is the common body of take_samples and take_events. Items are collected into a C++ vector
// without the interpreter lock, then turned into Python objects once the lock is held again. The
// timeout is passed through unchanged.
template <typename Item, typename Take, typename Convert>
PyObject* take(ChannelObject* self, PyObject* args, Take takeFn, Convert convert) {
  Py_ssize_t max = 0;
  double timeout = 0;
  if (!PyArg_ParseTuple(args, "nd", &max, &timeout))
    return nullptr;
  std::shared_ptr<PushChannel> ch = live(self);
  if (ch == nullptr)
    return nullptr;
  std::vector<Item> items;
  // A non-positive max becomes 0, and the reservation is capped. For example, max=100000 reserves
  // 4096 slots, while max=-5 reserves nothing and asks the channel for 0 items.
  items.reserve(static_cast<size_t>(max > 0 ? std::min<Py_ssize_t>(max, 4096) : 0));
  Py_BEGIN_ALLOW_THREADS((*ch).*takeFn)(static_cast<size_t>(max > 0 ? max : 0), timeout, &items);
  Py_END_ALLOW_THREADS PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (list == nullptr)
    return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* t = convert(items[i]);
    // Slots not yet filled are null, so Py_DECREF(list) frees only the tuples already stored.
    if (t == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), t);
  }
  return list;
}

PyObject* channelTakeSamples(ChannelObject* self, PyObject* args) {
  return take<Sample>(self, args, &PushChannel::takeSamples, sampleTuple);
}

PyObject* channelTakeEvents(ChannelObject* self, PyObject* args) {
  return take<Event>(self, args, &PushChannel::takeEvents, eventTuple);
}

// Unlike enable and take, wake and resetLink run while the interpreter lock is held.
PyObject* channelWake(ChannelObject* self, PyObject*) {
  if (std::shared_ptr<PushChannel> ch = live(self))
    ch->wake();
  else
    return nullptr;
  Py_RETURN_NONE;
}

PyObject* channelResetLink(ChannelObject* self, PyObject*) {
  if (std::shared_ptr<PushChannel> ch = live(self))
    ch->resetLink();
  else
    return nullptr;
  Py_RETURN_NONE;
}

// A getter, so reading link_lost on a closed channel raises ValueError instead of returning False.
PyObject* channelLinkLost(ChannelObject* self, void*) {
  std::shared_ptr<PushChannel> ch = live(self);
  if (ch == nullptr)
    return nullptr;
  return PyBool_FromLong(ch->linkLost());
}

PyObject* channelStats(ChannelObject* self, PyObject*) {
  std::shared_ptr<PushChannel> ch = live(self);
  if (ch == nullptr)
    return nullptr;
  const ChannelStats s = ch->stats();
  // received becomes a 3-tuple of received[0..2]. Every counter is widened to unsigned long long
  // to match the K format.
  return Py_BuildValue(
      "{s:(KKK),s:K,s:K,s:K,s:K}", "received", static_cast<unsigned long long>(s.received[0]),
      static_cast<unsigned long long>(s.received[1]),
      static_cast<unsigned long long>(s.received[2]), "dropped",
      static_cast<unsigned long long>(s.dropped), "taken", static_cast<unsigned long long>(s.taken),
      "events", static_cast<unsigned long long>(s.events), "events_dropped",
      static_cast<unsigned long long>(s.eventsDropped));
}

// The METH_NOARGS entries still take a second, unused parameter, which is why all the functions
// share the PyCFunction cast.
PyMethodDef kMethods[] = {
    {"enable", reinterpret_cast<PyCFunction>(channelEnable), METH_VARARGS,
     "enable(mask) -> int: register the push callbacks of the kinds in mask"},
    {"take_samples", reinterpret_cast<PyCFunction>(channelTakeSamples), METH_VARARGS,
     "take_samples(max, timeout) -> list of (kind, seq, t, values)"},
    {"take_events", reinterpret_cast<PyCFunction>(channelTakeEvents), METH_VARARGS,
     "take_events(max, timeout) -> list of (seq, t, type, code, content)"},
    {"wake", reinterpret_cast<PyCFunction>(channelWake), METH_NOARGS, "wake every waiter"},
    {"reset_link", reinterpret_cast<PyCFunction>(channelResetLink), METH_NOARGS,
     "clear the lost-link flag and the queued samples"},
    {"stats", reinterpret_cast<PyCFunction>(channelStats), METH_NOARGS, "counters as a dict"},
    {"close", reinterpret_cast<PyCFunction>(channelClose), METH_NOARGS,
     "unregister every callback and free the queues"},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef kGetSet[] = {{"link_lost", reinterpret_cast<getter>(channelLinkLost), nullptr,
                          "True once the library reported the connection closed", nullptr},
                         {nullptr, nullptr, nullptr, nullptr, nullptr}};

// PyType_GenericNew only allocates the zeroed object, so channel starts null and all setup happens
// in tp_init.
PyType_Slot kSlots[] = {
    {Py_tp_doc,
     const_cast<char*>("Channel(handle, capacity=8192, event_capacity=1024): pushes and events")},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void*>(channelInit)},
    {Py_tp_dealloc, reinterpret_cast<void*>(channelDealloc)},
    {Py_tp_methods, kMethods},
    {Py_tp_getset, kGetSet},
    {0, nullptr}};

// Without Py_TPFLAGS_BASETYPE the type cannot be subclassed from Python.
PyType_Spec kSpec = {"rskavi._ext.Channel", sizeof(ChannelObject), 0, Py_TPFLAGS_DEFAULT, kSlots};

}  // namespace

bool addChannelType(PyObject* module) {
  PyObject* type = PyType_FromSpec(&kSpec);
  if (type == nullptr)
    return false;
  // PyModule_AddObject takes over the reference only on success, so the type is released here only
  // when adding it fails.
  if (PyModule_AddObject(module, "Channel", type) < 0) {
    Py_DECREF(type);
    return false;
  }
  return true;
}

}  // namespace rskavi_ext
