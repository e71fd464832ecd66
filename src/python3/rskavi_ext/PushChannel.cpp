// The bounded push and event queues of one context (see PushChannel.h).
#include "PushChannel.h"

#include <time.h>

#include <algorithm>
#include <chrono>

namespace rskavi_ext {

namespace {
// The library's event for a connection that the controller (or the network) closed.
constexpr int kSocketDisconnected = 27;
// The library's "link restored" event: automatic reconnection brought the link back.
constexpr int kLinkRestored = 900;
}  // namespace

double monotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // tv_sec 12 and tv_nsec 500000000 give 12.5 seconds.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A capacity of 0 is raised to 1. The channel passes itself as the callback argument, so it must
// stay at this address while registered, which is why copying is deleted.
PushChannel::PushChannel(RSHD handle, size_t capacity, size_t eventCapacity, int* rc)
    : m_handle(handle),
      m_capacity(std::max<size_t>(capacity, 1)),
      m_eventCapacity(std::max<size_t>(eventCapacity, 1)) {
  *rc = rs_setcallback_robot_event(m_handle, &PushChannel::onEvent, this);
  // Only a successful registration is remembered, so detach unregisters events only when they were
  // actually registered.
  m_eventsRegistered = *rc == 0;
}

PushChannel::~PushChannel() {
  detach();
}

int PushChannel::enable(int mask) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mask is stored and m_wakeups bumped under the lock before notifying. A reader waiting in
    // takeSamples sees the change and returns, and a later reader with mask 0 does not wait at
    // all.
    m_enabled = mask;
    ++m_wakeups;
  }
  m_sampleCv.notify_all();
  // The library takes its callback-slot mutex to swap a callback, so once a
  // null registration returns no call of the old one is still running.
  const int a = rs_setcallback_realtime_joint_status(
      m_handle, (mask & (1 << kJointStatus)) ? &PushChannel::onJointStatus : nullptr, this);
  const int b = rs_setcallback_realtime_roadpoint(
      m_handle, (mask & (1 << kWaypoint)) ? &PushChannel::onWaypoint : nullptr, this);
  const int c = rs_setcallback_realtime_end_speed(
      m_handle, (mask & (1 << kEndSpeed)) ? &PushChannel::onEndSpeed : nullptr, this);
  // The first nonzero result in the order joint status, waypoint, end speed is returned.
  return a != 0 ? a : b != 0 ? b : c;
}

void PushChannel::detach() {
  bool events;
  int enabled;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flags are copied under the lock, and m_eventsRegistered is cleared so a second detach
    // skips the event unregistration.
    events = m_eventsRegistered;
    enabled = m_enabled;
    m_eventsRegistered = false;
  }
  // enable takes m_mutex itself, so it is called only after the lock above is released.
  if (enabled != 0)
    enable(0);
  if (events)
    rs_setcallback_robot_event(m_handle, nullptr, nullptr);
  wake();
}

template <typename Fill>
void PushChannel::push(int kind, Fill fill) {
  // The receive time is read before taking the lock, so time spent waiting for the lock is not
  // counted in it.
  const double now = monotonicNow();
  bool notify;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stats.received[kind];
    // With capacity 2 holding samples 1 and 2, a third push drops 1 and leaves 2 and 3, adding one
    // to dropped.
    if (m_samples.size() >= m_capacity) {
      m_samples.pop_front();
      ++m_stats.dropped;
    }
    m_samples.emplace_back();
    Sample& s = m_samples.back();
    s.kind = kind;
    // The number is kept per kind, so joint-status and end-speed samples count independently.
    s.seq = ++m_seq[kind];
    s.receivedAt = now;
    // fill runs under the lock and writes the values straight into the queued sample.
    fill(s);
    notify = m_sampleWaiters > 0;
  }
  // Waiters are notified only when some are counted, and the notification is sent after the lock
  // is released.
  if (notify)
    m_sampleCv.notify_all();
}

void PushChannel::onJointStatus(const JointStatus* status, int size, void* arg) {
  if (status == nullptr || arg == nullptr)
    return;
  // size is clamped to 0..6 so at most 6*kJointStatusFields values are written. A size of 8 keeps
  // six records, and -1 gives an empty sample.
  const int n = std::min(std::max(size, 0), 6);
  static_cast<PushChannel*>(arg)->push(kJointStatus, [&](Sample& s) {
    double* v = s.values;
    for (int j = 0; j < n; ++j) {
      const JointStatus& js = status[j];
      *v++ = js.jointCurrentI;
      *v++ = js.jointSpeedMoto;
      *v++ = js.jointPosJ;
      *v++ = js.jointCurVol;
      *v++ = js.jointCurTemp;
      *v++ = js.jointTagCurrentI;
      *v++ = js.jointTagSpeedMoto;
      *v++ = js.jointTagPosJ;
      *v++ = js.jointErrorNum;
    }
    // With three joints, count is 27.
    s.count = n * kJointStatusFields;
  });
}

void PushChannel::onWaypoint(const wayPoint_S* wp, void* arg) {
  if (wp == nullptr || arg == nullptr)
    return;
  static_cast<PushChannel*>(arg)->push(kWaypoint, [&](Sample& s) {
    double* v = s.values;
    for (int j = 0; j < 6; ++j)
      *v++ = wp->jointpos[j];
    *v++ = wp->cartPos.position.x;
    *v++ = wp->cartPos.position.y;
    *v++ = wp->cartPos.position.z;
    *v++ = wp->orientation.w;
    *v++ = wp->orientation.x;
    *v++ = wp->orientation.y;
    *v++ = wp->orientation.z;
    s.count = 13;
  });
}

void PushChannel::onEndSpeed(double speed, void* arg) {
  if (arg == nullptr)
    return;
  static_cast<PushChannel*>(arg)->push(kEndSpeed, [&](Sample& s) {
    s.values[0] = speed;
    s.count = 1;
  });
}

void PushChannel::onEvent(const RobotEventInfo* event, void* arg) {
  if (event == nullptr || arg == nullptr)
    return;
  auto* self = static_cast<PushChannel*>(arg);
  // The event is timestamped before the lock, like a sample, and its content text is copied into
  // the queued Event.
  const double now = monotonicNow();
  bool lost = false;
  {
    std::lock_guard<std::mutex> lock(self->m_mutex);
    ++self->m_stats.events;
    if (self->m_events.size() >= self->m_eventCapacity) {
      self->m_events.pop_front();
      ++self->m_stats.eventsDropped;
    }
    self->m_events.emplace_back();
    Event& e = self->m_events.back();
    e.seq = ++self->m_eventSeq;
    e.receivedAt = now;
    e.type = static_cast<int>(event->eventType);
    e.code = event->eventCode;
    e.content = event->eventContent;
    // A lost link also bumps m_wakeups and wakes sample readers, so a blocked takeSamples returns
    // instead of waiting for pushes that will not come. A restored link only clears the flag.
    if (e.type == kSocketDisconnected) {
      self->m_linkLost = true;
      ++self->m_wakeups;
      lost = true;
    } else if (e.type == kLinkRestored) {
      self->m_linkLost = false;
    }
  }
  // Event waiters are notified for every event, without the waiter count that push checks.
  self->m_eventCv.notify_all();
  if (lost)
    self->m_sampleCv.notify_all();
}

bool PushChannel::waitFor(std::condition_variable& cv,
                          std::unique_lock<std::mutex>& lock,
                          double timeout,
                          const std::deque<Sample>* samples,
                          const std::deque<Event>* events) {
  // m_wakeups is captured first, so any wake(), enable or lost link after this point ends the
  // wait.
  const uint64_t wakeups = m_wakeups;
  auto ready = [&] {
    return (samples != nullptr && !samples->empty()) || (events != nullptr && !events->empty()) ||
           m_wakeups != wakeups || m_linkLost;
  };
  if (ready())
    return true;
  // A timeout of zero or less only polls the current state.
  if (timeout <= 0)
    return false;
  // Bounded: a caller's time-out is capped at one hour.
  const auto span = std::chrono::duration<double>(std::min(timeout, 3600.0));
  // A timeout of 1e9 seconds waits at most 3600. The result is not used by the callers, which
  // judge success by what is queued.
  return cv.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(span), ready);
}

bool PushChannel::takeSamples(size_t max, double timeout, std::vector<Sample>* out) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // With every push switched off nothing will come: no wait (this is also how
  // closing a stream ends a reader that had not started waiting yet).
  if (m_enabled != 0) {
    // The waiter count lets push skip notifying when nobody is waiting.
    ++m_sampleWaiters;
    waitFor(m_sampleCv, lock, timeout, &m_samples, nullptr);
    --m_sampleWaiters;
  }
  // Whatever is queued is still handed over when no push is enabled. A max of 0 takes nothing and
  // returns false.
  const size_t n = std::min(max, m_samples.size());
  for (size_t i = 0; i < n; ++i) {
    out->push_back(m_samples.front());
    m_samples.pop_front();
  }
  m_stats.taken += n;
  return n > 0;
}

bool PushChannel::takeEvents(size_t max, double timeout, std::vector<Event>* out) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Unlike samples, events are waited for whatever the enable mask is.
  ++m_eventWaiters;
  waitFor(m_eventCv, lock, timeout, nullptr, &m_events);
  --m_eventWaiters;
  const size_t n = std::min(max, m_events.size());
  for (size_t i = 0; i < n; ++i) {
    // Events are moved rather than copied, which avoids copying their content strings; they are
    // not counted in m_stats.taken.
    out->push_back(std::move(m_events.front()));
    m_events.pop_front();
  }
  return n > 0;
}

void PushChannel::wake() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bumping m_wakeups is what makes waiters whose queue is still empty return.
    ++m_wakeups;
  }
  m_sampleCv.notify_all();
  m_eventCv.notify_all();
}

bool PushChannel::linkLost() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_linkLost;
}

void PushChannel::resetLink() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_linkLost = false;
  // Queued samples from before the new login are discarded, while queued events are kept.
  m_samples.clear();
}

ChannelStats PushChannel::stats() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The counters are returned as a copy taken under the lock, so they are consistent with one
  // another.
  return m_stats;
}

}  // namespace rskavi_ext
