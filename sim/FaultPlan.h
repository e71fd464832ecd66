// Faults the simulated controller injects on request: per command type a
// delayed, dropped or garbled response, a chosen controller error code, or the
// completion event sent ahead of the response; plus the outcome of start-up and
// a close armed for the middle of the next move; hostile-controller faults
// (closing or cutting a response, junk and bad length blocks around it, a
// wrong type, a duplicate) and freezing every connection. Thread-safe.
#ifndef KAVISIM_FAULT_PLAN_H
#define KAVISIM_FAULT_PLAN_H

#include <cstdint>
#include <map>
#include <mutex>

namespace kavisim {

struct CommandFault {
  int delayMs = 0;                   // response goes out this much later
  bool drop = false;                 // no response at all (the command still acts)
  bool garble = false;               // response text replaced by bytes that do not parse
  int errorCode = 0;                 // non-zero: the command is refused with this code
  bool eventBeforeResponse = false;  // the completion event overtakes the response
  int remaining = -1;                // requests still affected; -1 = until cleared
  // Hostile controller: what goes on the wire instead of a plain response.
  bool closeInstead = false;       // close the connection instead of answering
  int cutAfterBytes = -1;          // >= 0: send only this many bytes of the response, then close
  int garbageBefore = 0;           // junk bytes ahead of the response frame
  int garbageInside = 0;           // junk bytes put between command type and text
  bool lengthBlockBefore = false;  // a frame header with badLengthBlock ahead of the response
  int32_t badLengthBlock = 0;
  int answerAsType = -1;     // >= 0: the response goes out with this command type
  bool duplicate = false;    // the response is followed by a second one
  int duplicateCode = 0;     // controller code of that second response
  bool freezeAfter = false;  // every session freezes once the response is out
};

class FaultPlan {
 public:
  void set(int commandType, const CommandFault& fault);
  void clear(int commandType);
  void clearAll();
  // The fault of `commandType` for one request, if any (counts it down).
  bool take(int commandType, CommandFault& fault);

  // Event code of the start-up-done event (ROBOT_SERVICE_WORKING by default).
  void setStartupResult(int code);
  int startupResult() const;

  // Close every connection once the next move is half done.
  void armCloseMidMove(bool armed);
  // True once, when armed (disarms).
  bool takeCloseMidMove();
  bool closeMidMoveArmed() const;

  // A frozen simulator stops reading and writing on every connection without
  // closing it (a controller that hangs); frames wait until it thaws.
  void setFrozen(bool frozen);
  bool frozen() const;

 private:
  mutable std::mutex m_mutex;
  std::map<int, CommandFault> m_faults;
  int m_startupResult = 2;
  bool m_closeMidMove = false;
  bool m_frozen = false;
};

}  // namespace kavisim

#endif
