/// @file RobotLinkTypes.h
/// The link to the controller as the library sees it: whether it is up, and
/// the figures it keeps about it (RobotLinkStats, read with
/// ServiceInterface::robotServiceGetLinkStats or rs_get_link_stats).
#ifndef RSKAVI_ROBOT_LINK_TYPES_H
#define RSKAVI_ROBOT_LINK_TYPES_H

#include <cstdint>

namespace kavi_robot_namespace {

/// Whether the link is up (ServiceInterface::robotServiceGetLinkState).
enum RobotLinkState : int {
  RobotLink_Disconnected = 0,  ///< no connection, and none is being made
  RobotLink_Connected = 1,     ///< connected
  RobotLink_Reconnecting = 2   ///< lost; automatic reconnection is trying
};

/// Figures of one real-time push kind (or of the events).
struct RobotLinkPushStats {
  uint64_t frames;  ///< frames received since the connect
  /// Gaps: times more than 2.5 push periods passed without a push of this
  /// kind while it was switched on (the period is learnt from the stream).
  /// Always 0 for events, which have no period.
  uint64_t gaps;
  double periodMs;  ///< the push period learnt so far [ms]; 0 before two frames came
};

/// Round-trip times of answered requests [ms]: from the send to the answer.
/// Percentiles have a resolution of about 6 %; 0 when nothing was answered.
struct RobotLinkRoundTrip {
  uint64_t count;  ///< answered requests counted
  double p50Ms;    ///< median [ms]
  double p99Ms;    ///< 99th percentile [ms]
  double maxMs;    ///< longest [ms]
};

/// The link figures (ServiceInterface::robotServiceGetLinkStats, rs_get_link_stats).
/// Request, resynchronisation, drop and push figures count since the current
/// connection was made; error-event and reconnect figures since the object was.
struct RobotLinkStats {
  RobotLinkState state;           ///< connected, disconnected or reconnecting
  uint64_t connectionGeneration;  ///< connections made by this object (1 after the first login)
  double uptimeS;                 ///< [s] since the current connection was made; 0 without one
  uint64_t requestsSent;          ///< requests sent on the current connection
  uint64_t requestsAnswered;      ///< of those, answered
  uint64_t requestsTimedOut;      ///< of those, ended by the 0.8-s time-out
  RobotLinkRoundTrip roundTripLastMinute;    ///< round trips of the last minute
  RobotLinkRoundTrip roundTripSinceConnect;  ///< round trips since the connect
  uint64_t resyncBytesSkipped;           ///< stray bytes passed over to find the next start marker
  uint64_t resyncs;                      ///< times that happened
  uint64_t framesDroppedLate;            ///< answers dropped: their request had already timed out
  uint64_t framesDroppedDuplicate;       ///< answers dropped: their request was already answered
  RobotLinkPushStats jointStatusPushes;  ///< joint-status pushes
  RobotLinkPushStats jointAnglePushes;   ///< joint-angle (waypoint) pushes
  RobotLinkPushStats endSpeedPushes;     ///< end-speed pushes
  RobotLinkPushStats events;             ///< robot events
  double msSinceLastByte;  ///< [ms] since the last byte came from the controller; -1 without a
                           ///< connection
  /// Type of the last controller error event (types 0, 3, 8, 14, 15, 17, 18,
  /// 26, 28, 33, 37) since this object was made; -1 when there was none.
  int lastErrorEventType;
  int lastErrorEventCode;      ///< its code
  double lastErrorEventAgeMs;  ///< [ms] since it came; -1 when there was none
  uint64_t reconnects;         ///< links brought back by automatic reconnection
  uint64_t reconnectAttempts;  ///< reconnection attempts made
};

}  // namespace kavi_robot_namespace

#endif
