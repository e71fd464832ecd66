// Time stamps in joint-status pushes, for measuring how late a push reaches
// the application: the slot of the push on the arm's clock and the real time
// it left the simulator, in fields that a reader of JointStatus records can
// see (the target currents of joints 2, 3 and 4).
#ifndef KAVISIM_SIM_PUSH_STAMP_H
#define KAVISIM_SIM_PUSH_STAMP_H

#include <cstdint>
#include <string>

namespace kavisim {

struct PushStamp {
  int64_t slot = 0;        // push number on the arm's clock (clock time x push rate)
  int64_t sentMicros = 0;  // CLOCK_MONOTONIC when it was sent [us]
};

// The joint-status text `text` with `slot` and the current CLOCK_MONOTONIC
// time written into it; `text` unchanged when it does not parse.
std::string stampedJointStatusText(const std::string& text, int64_t slot);

// The stamp of a received push from its joints' target currents [mA]
// (joints 2, 3 and 4, as the JointStatus records carry them).
PushStamp pushStampOf(int32_t joint2, int32_t joint3, int32_t joint4);

// CLOCK_MONOTONIC now [us]: comparable between processes of one machine.
int64_t monotonicMicros();

}  // namespace kavisim

#endif
