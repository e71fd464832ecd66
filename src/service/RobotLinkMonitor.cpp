// Link figures of the control service (see RobotLinkMonitor.h).
#include "RobotLinkMonitor.h"

#include <algorithm>
#include <cmath>

using namespace kavi_robot_namespace;

namespace {

// Nanoseconds on the steady clock. A zero result serves as "no frame yet" in PushTrack::lastNs,
// and dividing by kWindowNs numbers the 5-s windows.
int64_t toNs(RobotLinkMonitor::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A push later than this many periods after the one before is a gap.
constexpr double kGapPeriods = 2.5;
// Intervals averaged for the period before gaps are looked for.
constexpr int kLearnIntervals = 4;

}  // namespace

// Log-linear bucket: below 16 us each microsecond has its own bucket, and negative times count as
// 0. Above that, the highest set bit picks the power of two and the next four bits pick one of its
// 16 sub-buckets. Example: 100 us is 1100100 in binary, so the highest bit is 6, (100 >> 2) & 15 =
// 9, and the bucket is 16 + 2 * 16 + 9 = 57.
int RobotLinkMonitor::bucketOf(int64_t micros) {
  if (micros < 16)
    return static_cast<int>(std::max<int64_t>(micros, 0));
  int exponent = 63 - __builtin_clzll(static_cast<unsigned long long>(micros));
  // A highest bit above 23 means 2^24 us or more. Without this step the index would pass kBuckets
  // - 1 = 335, which is the bucket of exponent 23, sub-bucket 15.
  if (exponent > 23)
    return kBuckets - 1;
  const int sub = static_cast<int>((micros >> (exponent - 4)) & 15);
  return 16 + (exponent - 4) * 16 + sub;
}

// Inverse of bucketOf. Buckets below 16 give their exact microsecond; the others give the middle
// of their range. Example: bucket 57 gives exponent 6, sub 9 and width 4 us, so the range is
// 100..103 us and the value is 102 us = 0.102 ms.
double RobotLinkMonitor::bucketValueMs(int bucket) {
  if (bucket < 16)
    return bucket / 1000.0;
  const int exponent = 4 + (bucket - 16) / 16;
  const int sub = (bucket - 16) % 16;
  const double width = std::ldexp(1.0, exponent - 4);
  const double low = std::ldexp(1.0, exponent) + sub * width;
  return (low + width / 2) / 1000.0;
}

// The atomic figures are reset without the lock. Only the histograms, which requestAnswered and
// fill read under m_roundTripMutex, need it. A window id of 0 marks an unused slot for fill.
void RobotLinkMonitor::connectionOpened() {
  m_sent = 0;
  m_answered = 0;
  m_timedOut = 0;
  m_droppedLate = 0;
  m_droppedDuplicate = 0;
  for (auto& flag : m_timedOutLast)
    flag = false;
  for (PushTrack& track : m_pushes) {
    track.frames = 0;
    track.gaps = 0;
    track.lastNs = 0;
    track.periodNs = 0;
    track.intervals = 0;
  }
  std::lock_guard<std::mutex> lock(m_roundTripMutex);
  m_sinceConnect.clear();
  for (Histogram& h : m_windows)
    h.clear();
  m_windowIds.fill(0);
}

void RobotLinkMonitor::requestAnswered(int type, Clock::time_point sentAt) {
  m_answered.fetch_add(1, std::memory_order_relaxed);
  // A fresh answer of this type means that a later dropped answer of it counts as a duplicate, not
  // as a late one.
  if (type >= 0 && type < CommunicationTypeCount)
    m_timedOutLast[static_cast<size_t>(type)].store(false, std::memory_order_relaxed);
  // One clock read serves the round trip and the minute window.
  const Clock::time_point now = Clock::now();
  const int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now - sentAt).count();
  const int bucket = bucketOf(micros);
  // The window number counts from the clock's epoch, and the slot is that number modulo 12.
  // Example: windows 1000 and 1012 share slot 4; the second finds id 1000 there and clears the
  // slot before adding, so a slot never mixes windows a minute apart.
  const int64_t window = toNs(now) / kWindowNs;
  const size_t slot = static_cast<size_t>(window % kWindows);
  std::lock_guard<std::mutex> lock(m_roundTripMutex);
  m_sinceConnect.add(bucket, micros);
  if (m_windowIds[slot] != window) {
    m_windows[slot].clear();
    m_windowIds[slot] = window;
  }
  m_windows[slot].add(bucket, micros);
}

void RobotLinkMonitor::requestTimedOut(int type) {
  m_timedOut.fetch_add(1, std::memory_order_relaxed);
  if (type >= 0 && type < CommunicationTypeCount)
    m_timedOutLast[static_cast<size_t>(type)].store(true, std::memory_order_relaxed);
}

void RobotLinkMonitor::answerDropped(int type) {
  // Frames carry no request number: an answer after a time-out of its type
  // is taken as late, any other as a duplicate.
  if (type >= 0 && type < CommunicationTypeCount &&
      m_timedOutLast[static_cast<size_t>(type)].exchange(false, std::memory_order_relaxed)) {
    // Reached once per time-out, because the exchange reset the flag: a second dropped answer of
    // the same type counts as a duplicate.
    m_droppedLate.fetch_add(1, std::memory_order_relaxed);
  } else {
    m_droppedDuplicate.fetch_add(1, std::memory_order_relaxed);
  }
}

// Maps each data push and its enable and disable commands to one track, so pushSwitched resets the
// same track that pushReceived fills. All other types share track 3, the events.
int RobotLinkMonitor::pushIndex(int type) {
  switch (type) {
    case CommunicationType_RealTimeJointStatus:
    case CommunicationType_EnableRealTimeJointStatusPush:
    case CommunicationType_DisableRealTimeJointStatusPush:
      return 0;
    case CommunicationType_RealTimeRobotJointAngle:
    case CommunicationType_EnableRealTimeJointAnglePush:
    case CommunicationType_DisableRealTimeJointAnglePush:
      return 1;
    case CommunicationType_RealTimeRobotEndSpeed:
    case CommunicationType_EnableRealTimeEndSpeedPush:
    case CommunicationType_DisableRealTimeEndSpeedPush:
      return 2;
    default:
      return 3;
  }
}

void RobotLinkMonitor::pushReceived(int type, Clock::time_point now) {
  const int index = pushIndex(type);
  PushTrack& track = m_pushes[static_cast<size_t>(index)];
  track.frames.fetch_add(1, std::memory_order_relaxed);
  if (index == 3)
    return;  // events come when they come
  const int64_t nowNs = toNs(now);
  // Stores this frame's time and yields the previous one. A previous value of 0 means this is the
  // first frame since the connect or a switch, which gives no interval.
  const int64_t last = track.lastNs.exchange(nowNs, std::memory_order_relaxed);
  if (last == 0)
    return;
  const int64_t interval = nowNs - last;
  // After learning, an interval over 2.5 periods counts as a gap and leaves the period unchanged:
  // with a 4 ms period, 11 ms is a gap and 10 ms is not. Any other interval moves the period an
  // eighth of the way, so 4 ms and 6 ms give 4.25 ms.
  const int64_t period = track.periodNs.load(std::memory_order_relaxed);
  const int learnt = track.intervals.load(std::memory_order_relaxed);
  // Running mean over the first four intervals. Example: intervals of 2 ms then 8 ms give a period
  // of 2 ms, then (2 * 1 + 8) / 2 = 5 ms. The max with 1 keeps the period above zero.
  if (learnt < kLearnIntervals) {
    // The mean of the first few intervals: frames read together (a short
    // interval, then a long one) do not set the period on their own.
    track.periodNs.store(std::max<int64_t>((period * learnt + interval) / (learnt + 1), 1),
                         std::memory_order_relaxed);
    track.intervals.store(learnt + 1, std::memory_order_relaxed);
  } else if (interval > kGapPeriods * static_cast<double>(period)) {
    // A gap does not teach the period.
    track.gaps.fetch_add(1, std::memory_order_relaxed);
  } else {
    // Smoothed over the last few pushes; a late one is absorbed slowly.
    track.periodNs.store(std::max<int64_t>(period + (interval - period) / 8, 1),
                         std::memory_order_relaxed);
  }
}

// Frame and gap counts are kept and only the timing restarts. The first frame after the switch
// gives no interval, and the period is learnt again from four intervals.
void RobotLinkMonitor::pushSwitched(int type) {
  PushTrack& track = m_pushes[static_cast<size_t>(pushIndex(type))];
  track.lastNs = 0;
  track.periodNs = 0;
  track.intervals = 0;
}

// Only these event types are taken as controller errors; the caller decides whether to call
// errorEvent.
bool RobotLinkMonitor::isErrorEvent(int type) {
  switch (type) {
    case RobotEvent_armCanbusError:
    case RobotEvent_jointError:
    case RobotEvent_collision:
    case RobotEvent_encoderError:
    case RobotEvent_encoderLinesError:
    case RobotEvent_currentAlarm:
    case RobotEvent_toolioError:
    case RobotEvent_robotControllerError:
    case RobotEvent_robotControlException:
    case RobotEvent_ToolIoError:
    case RobotEvent_RobotErrorInfoNotify:
      return true;
    default:
      return false;
  }
}

// Overwrites the previous error. The type is stored last, and fill reads it first to tell whether
// any error was recorded; it stays -1 until then.
void RobotLinkMonitor::errorEvent(int type, int code) {
  m_lastErrorCode.store(code, std::memory_order_relaxed);
  m_lastErrorNs.store(toNs(Clock::now()), std::memory_order_relaxed);
  m_lastErrorType.store(type, std::memory_order_relaxed);
}

RobotLinkRoundTrip RobotLinkMonitor::summarise(const Histogram& h) {
  RobotLinkRoundTrip out{};
  out.count = h.total;
  if (h.total == 0)
    return out;
  // The percentile is the first bucket where the running count reaches ceil(fraction * total).
  // Example: with 200 answers the p99 rank is 198; if the buckets up to 60 hold 197 and bucket 61
  // holds 2, the result is bucket 61.
  auto percentile = [&h](double fraction) {
    const double rank = std::ceil(fraction * static_cast<double>(h.total));
    uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
      seen += h.counts[static_cast<size_t>(b)];
      if (static_cast<double>(seen) >= rank)
        return b;
    }
    return kBuckets - 1;
  };
  const double maxMs = static_cast<double>(h.maxMicros) / 1000.0;
  // A bucket's middle may lie above the largest time in it.
  out.p50Ms = std::min(bucketValueMs(percentile(0.50)), maxMs);
  out.p99Ms = std::min(bucketValueMs(percentile(0.99)), maxMs);
  out.maxMs = maxMs;
  return out;
}

void RobotLinkMonitor::fill(RobotLinkStats& stats) const {
  stats.requestsSent = m_sent.load(std::memory_order_relaxed);
  stats.requestsAnswered = m_answered.load(std::memory_order_relaxed);
  stats.requestsTimedOut = m_timedOut.load(std::memory_order_relaxed);
  stats.framesDroppedLate = m_droppedLate.load(std::memory_order_relaxed);
  stats.framesDroppedDuplicate = m_droppedDuplicate.load(std::memory_order_relaxed);
  // Same order as pushIndex: tracks 0..3 are joint status, joint angle, end speed and events.
  RobotLinkPushStats* out[4] = {&stats.jointStatusPushes, &stats.jointAnglePushes,
                                &stats.endSpeedPushes, &stats.events};
  for (size_t i = 0; i < 4; ++i) {
    out[i]->frames = m_pushes[i].frames.load(std::memory_order_relaxed);
    out[i]->gaps = m_pushes[i].gaps.load(std::memory_order_relaxed);
    out[i]->periodMs =
        static_cast<double>(m_pushes[i].periodNs.load(std::memory_order_relaxed)) / 1e6;
  }
  {
    std::lock_guard<std::mutex> lock(m_roundTripMutex);
    stats.roundTripSinceConnect = summarise(m_sinceConnect);
    // The minute is the current window and the 11 before it. Slots with id 0, or 12 or more
    // windows old, are left out, so stale slots count nothing even though requestAnswered clears
    // them only on reuse.
    const int64_t current = toNs(Clock::now()) / kWindowNs;
    Histogram minute;
    for (size_t w = 0; w < static_cast<size_t>(kWindows); ++w) {
      if (m_windowIds[w] == 0 || current - m_windowIds[w] >= kWindows)
        continue;
      for (size_t b = 0; b < static_cast<size_t>(kBuckets); ++b)
        minute.counts[b] += m_windows[w].counts[b];
      minute.total += m_windows[w].total;
      minute.maxMicros = std::max(minute.maxMicros, m_windows[w].maxMicros);
    }
    stats.roundTripLastMinute = summarise(minute);
  }
  stats.lastErrorEventType = m_lastErrorType.load(std::memory_order_relaxed);
  // With no error event recorded, the code reads 0 and the age reads -1 ms.
  stats.lastErrorEventCode = stats.lastErrorEventType < 0 ? 0 : m_lastErrorCode.load();
  stats.lastErrorEventAgeMs =
      stats.lastErrorEventType < 0
          ? -1.0
          : static_cast<double>(toNs(Clock::now()) - m_lastErrorNs.load()) / 1e6;
  stats.reconnects = m_reconnects.load(std::memory_order_relaxed);
  stats.reconnectAttempts = m_reconnectAttempts.load(std::memory_order_relaxed);
}
