// Push time stamps.
#include "SimPushStamp.h"

#include <time.h>

#include "robotcommon.pb.h"

namespace kavisim {

int64_t monotonicMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Whole seconds and nanoseconds are folded into one microsecond count.
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::string stampedJointStatusText(const std::string& text, int64_t slot) {
  kavi::robot::common::ProtoRobotAllJointStatusResponse m;
  // The stamps go into entries 1..3, so a message with fewer than four joints is passed on
  // unchanged.
  if (!m.ParseFromString(text) || m.jointstatus_size() < 4)
    return text;
  const int64_t sent = monotonicMicros();
  m.mutable_jointstatus(1)->set_jointtagcurrenti(static_cast<int32_t>(slot));
  // The send time is split into whole seconds and the microseconds within them so each half fits
  // an int32: 12,345,678 us becomes 12 and 345678.
  m.mutable_jointstatus(2)->set_jointtagcurrenti(static_cast<int32_t>(sent / 1000000));
  m.mutable_jointstatus(3)->set_jointtagcurrenti(static_cast<int32_t>(sent % 1000000));
  return m.SerializeAsString();
}

PushStamp pushStampOf(int32_t joint2, int32_t joint3, int32_t joint4) {
  PushStamp s;
  s.slot = joint2;
  // This reverses that split: 12 and 345678 give 12,345,678 us.
  s.sentMicros = static_cast<int64_t>(joint3) * 1000000 + joint4;
  return s;
}

}  // namespace kavisim
