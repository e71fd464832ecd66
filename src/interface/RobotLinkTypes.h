// The link to the controller as the library sees it: whether it is up, and
// the figures it keeps about it (RobotLinkStats, read with
// ServiceInterface::robotServiceGetLinkStats or rs_get_link_stats).
#ifndef RSKAVI_ROBOT_LINK_TYPES_H
#define RSKAVI_ROBOT_LINK_TYPES_H

#include <cstdint>

namespace kavi_robot_namespace {

enum RobotLinkState : int {
  RobotLink_Disconnected = 0,  // no connection, and none is being made
  RobotLink_Connected = 1,     // connected
  RobotLink_Reconnecting = 2   // lost; automatic reconnection is trying
};

// Figures of one real-time push kind (or of the events).
struct RobotLinkPushStats {
  uint64_t frames;  // frames received since the connect
  // Gaps: times more than 2.5 push periods passed without a push of this
  // kind while it was switched on (the period is learnt from the stream).
  // Always 0 for events, which have no period.
  uint64_t gaps;
  double periodMs;  // the push period learnt so far [ms]; 0 before two frames came
};

// Round-trip times of answered requests [ms]: from the send to the answer.
// Percentiles have a resolution of about 6 %; 0 when nothing was answered.
struct RobotLinkRoundTrip {
  uint64_t count;
  double p50Ms;
  double p99Ms;
  double maxMs;
};

struct RobotLinkStats {
  RobotLinkState state;
  // Counts the connections made by this object (1 after the first login).
  uint64_t connectionGeneration;
  double uptimeS;  // [s] since the current connection was made; 0 without one
  // Requests of the current connection.
  uint64_t requestsSent;
  uint64_t requestsAnswered;
  uint64_t requestsTimedOut;
  RobotLinkRoundTrip roundTripLastMinute;
  RobotLinkRoundTrip roundTripSinceConnect;
  // Stray bytes passed over to find the next start marker, and how many
  // times that happened (both since the connect).
  uint64_t resyncBytesSkipped;
  uint64_t resyncs;
  // Answers dropped because their request had already timed out (late) or
  // had already been answered (duplicate).
  uint64_t framesDroppedLate;
  uint64_t framesDroppedDuplicate;
  RobotLinkPushStats jointStatusPushes;
  RobotLinkPushStats jointAnglePushes;
  RobotLinkPushStats endSpeedPushes;
  RobotLinkPushStats events;
  // [ms] since the last byte came from the controller; -1 without a connection.
  double msSinceLastByte;
  // The last controller error event (types 0, 3, 8, 14, 15, 17, 18, 26, 28,
  // 33, 37) since this object was made: its type and code and how long ago
  // it came [ms]; type -1 and age -1 when there was none.
  int lastErrorEventType;
  int lastErrorEventCode;
  double lastErrorEventAgeMs;
  // Links brought back by automatic reconnection, and attempts made, since
  // this object was made.
  uint64_t reconnects;
  uint64_t reconnectAttempts;
};

}  // namespace kavi_robot_namespace

#endif
