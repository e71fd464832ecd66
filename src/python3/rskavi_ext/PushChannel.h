// One context's real-time pushes and events, taken from the flat interface's
// callbacks on the library's receive thread and kept in two bounded queues
// until Python takes them. The receive thread never waits for Python: a full
// queue drops its oldest entry and counts it.
#ifndef RSKAVI_EXT_PUSH_CHANNEL_H
#define RSKAVI_EXT_PUSH_CHANNEL_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "rsapi.h"

namespace rskavi_ext {

// Kinds of pushed sample; also the bits of PushChannel::enable's mask.
enum SampleKind : int { kJointStatus = 0, kWaypoint = 1, kEndSpeed = 2, kSampleKinds = 3 };

// Values per joint-status record in Sample::values (see PushChannel.cpp).
constexpr int kJointStatusFields = 9;

// One pushed record as it arrived: its kind, its number within its kind
// (1, 2, ...; numbers taken by dropped samples leave a gap), the monotonic
// receive time [s], and its values.
struct Sample {
  int kind = 0;
  uint64_t seq = 0;
  double receivedAt = 0;
  int count = 0;  // values used
  double values[6 * kJointStatusFields] = {};
};

// One robot event, with its number and receive time like a sample.
struct Event {
  uint64_t seq = 0;
  double receivedAt = 0;
  int type = 0;
  int code = 0;
  std::string content;
};

// Counters of one channel since it was made.
struct ChannelStats {
  uint64_t received[kSampleKinds] = {};  // pushes that reached the callbacks
  uint64_t dropped = 0;                  // samples discarded by a full queue
  uint64_t taken = 0;                    // samples handed to Python
  uint64_t events = 0;                   // events that reached the callback
  uint64_t eventsDropped = 0;            // events discarded by a full queue
};

class PushChannel {
 public:
  // Registers the event callback of `handle`; `capacity` and `eventCapacity`
  // bound the two queues (at least 1 each). *rc is the registration's result.
  PushChannel(RSHD handle, size_t capacity, size_t eventCapacity, int* rc);
  // Unregisters every callback first, so none runs on a freed channel.
  ~PushChannel();
  PushChannel(const PushChannel&) = delete;
  PushChannel& operator=(const PushChannel&) = delete;

  // Registers the push callbacks of the kinds in `mask` (bit i = kind i) and
  // unregisters the others (which switches the controller's pushes of those
  // kinds off). Returns the first failing result, or 0.
  int enable(int mask);
  // Unregisters every callback, events included; idempotent.
  void detach();

  // Waits up to `timeout` seconds for a sample, then moves up to `max` of them
  // into *out (oldest first). False when none came in time. Wakes early, with
  // nothing taken, when the link is lost, the pushes are switched (enable) or
  // wake() is called; does not wait at all while every push is off.
  bool takeSamples(size_t max, double timeout, std::vector<Sample>* out);
  bool takeEvents(size_t max, double timeout, std::vector<Event>* out);
  // Wakes every waiter of both queues (used when closing).
  void wake();

  bool linkLost() const;
  // Clears the lost-link flag after a new login, and drops what was queued.
  void resetLink();
  ChannelStats stats() const;
  RSHD handle() const { return m_handle; }

  // The flat interface's callbacks; `arg` is the channel.
  static void onJointStatus(const JointStatus* status, int size, void* arg);
  static void onWaypoint(const wayPoint_S* waypoint, void* arg);
  static void onEndSpeed(double speed, void* arg);
  static void onEvent(const RobotEventInfo* event, void* arg);

 private:
  // Appends a sample filled by `fill` under the lock; drops the oldest when full.
  template <typename Fill>
  void push(int kind, Fill fill);
  bool waitFor(std::condition_variable& cv,
               std::unique_lock<std::mutex>& lock,
               double timeout,
               const std::deque<Sample>* samples,
               const std::deque<Event>* events);

  const RSHD m_handle;
  const size_t m_capacity;
  const size_t m_eventCapacity;
  mutable std::mutex m_mutex;
  std::condition_variable m_sampleCv;
  std::condition_variable m_eventCv;
  std::deque<Sample> m_samples;
  std::deque<Event> m_events;
  uint64_t m_seq[kSampleKinds] = {};
  uint64_t m_eventSeq = 0;
  ChannelStats m_stats;
  int m_enabled = 0;
  bool m_eventsRegistered = false;
  bool m_linkLost = false;
  uint64_t m_wakeups = 0;  // bumped by wake() and a lost link
  int m_sampleWaiters = 0;
  int m_eventWaiters = 0;
};

// Seconds on the monotonic clock (the clock of Python's time.monotonic()).
double monotonicNow();

}  // namespace rskavi_ext

#endif
