// Figures about the link to the controller, kept by the control service as
// requests and frames pass: requests sent, answered and timed out with their
// round-trip times (over the last minute and since the connect), answers
// dropped as late or duplicate, pushes per kind with their gaps, the last
// controller error event and the reconnects. Recording costs a few relaxed
// atomic operations (and, per answered request, one short leaf lock).
#ifndef RSKAVI_ROBOT_LINK_MONITOR_H
#define RSKAVI_ROBOT_LINK_MONITOR_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "RobotLinkTypes.h"

class RobotLinkMonitor {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the figures of a new connection (the reconnect and error-event
  // figures are kept).
  void connectionOpened();

  void requestSent() { m_sent.fetch_add(1, std::memory_order_relaxed); }
  void requestAnswered(int type, Clock::time_point sentAt);
  void requestTimedOut(int type);
  // An answer of `type` came with nobody waiting for it.
  void answerDropped(int type);

  // A push or event frame of `type` (2, 3, 7 or 11) came at `now`.
  void pushReceived(int type, Clock::time_point now);
  // The push of `type` was switched on or off: its period is learnt afresh.
  void pushSwitched(int type);
  // A controller error event came.
  void errorEvent(int type, int code);
  static bool isErrorEvent(int type);

  void reconnectAttempted() { m_reconnectAttempts.fetch_add(1, std::memory_order_relaxed); }
  void reconnected() { m_reconnects.fetch_add(1, std::memory_order_relaxed); }

  // Everything but the connection's own figures (state, generation, uptime,
  // resynchronisation, time since the last byte), which the transport has.
  void fill(kavi_robot_namespace::RobotLinkStats& stats) const;

  // Round-trip histogram: 16 buckets per power of two of microseconds, up to
  // 2^24 us (about 17 s); longer times fall into the last bucket.
  static constexpr int kBuckets = 16 + 20 * 16;
  static int bucketOf(int64_t micros);
  // Middle of the bucket's range [ms].
  static double bucketValueMs(int bucket);

 private:
  struct Histogram {
    std::array<uint32_t, kBuckets> counts{};
    uint64_t total = 0;
    int64_t maxMicros = 0;
    void clear() { *this = Histogram(); }
    void add(int bucket, int64_t micros) {
      ++counts[static_cast<size_t>(bucket)];
      ++total;
      if (micros > maxMicros)
        maxMicros = micros;
    }
  };
  static kavi_robot_namespace::RobotLinkRoundTrip summarise(const Histogram& h);

  struct PushTrack {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> gaps{0};
    // Written by the receive thread only.
    std::atomic<int64_t> lastNs{0};
    std::atomic<int64_t> periodNs{0};
    std::atomic<int> intervals{0};  // intervals learnt so far (up to a few)
  };
  static int pushIndex(int type);

  std::atomic<uint64_t> m_sent{0};
  std::atomic<uint64_t> m_answered{0};
  std::atomic<uint64_t> m_timedOut{0};
  std::atomic<uint64_t> m_droppedLate{0};
  std::atomic<uint64_t> m_droppedDuplicate{0};
  // Per type: the last request of it timed out (a later answer is late).
  std::array<std::atomic<bool>, CommunicationTypeCount> m_timedOutLast{};
  std::array<PushTrack, 4> m_pushes;

  // Round trips: since the connect, and one histogram per 5-s window of the
  // last minute (with the window's number). A leaf lock.
  static constexpr int kWindows = 12;
  static constexpr int64_t kWindowNs = 5'000'000'000;
  mutable std::mutex m_roundTripMutex;
  Histogram m_sinceConnect;
  std::array<Histogram, kWindows> m_windows;
  std::array<int64_t, kWindows> m_windowIds{};

  std::atomic<int> m_lastErrorType{-1};
  std::atomic<int> m_lastErrorCode{0};
  std::atomic<int64_t> m_lastErrorNs{0};
  std::atomic<uint64_t> m_reconnects{0};
  std::atomic<uint64_t> m_reconnectAttempts{0};
};

#endif
