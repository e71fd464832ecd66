// How the simulated controller answers: the reply record a command handler
// returns, and the builders of response texts (controller code in errorInfo,
// every required field set so the client can parse it).
#ifndef KAVISIM_SIM_REPLIES_H
#define KAVISIM_SIM_REPLIES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SimIoBoard.h"

namespace google {
namespace protobuf {
class Message;
}
}  // namespace google

namespace kavisim {

struct ArmSnapshot;

// Controller codes a refusal carries.
constexpr int kFormatError = 1;    // RobotResponseCode_RequestFormatError
constexpr int kProcessFailed = 2;  // RobotResponseCode_ProcessRequesFailed

// What a handler gives back: the response text, an effect that runs once the
// response is queued (it may raise events), or no response at all. A refusal
// carries only its code and reason; the dispatcher turns it into the error
// answer of the command's own response type.
struct SimReply {
  SimReply() = default;
  explicit SimReply(std::string t, std::function<void()> a = nullptr, bool s = false)
      : text(std::move(t)), after(std::move(a)), silent(s) {}
  std::string text;             // the response, or the refusal's reason
  std::function<void()> after;  // runs once the response is queued
  bool silent = false;          // no response at all
  bool refused = false;         // answer with `code` and `text` as the error message
  int code = 0;
};

// Logs the refusal of command `type` on standard error and returns it.
SimReply refuse(int type, int code, const std::string& why);

// Puts the controller code into the message's errorInfo (or into the message
// itself for the common response), fills the missing required fields and
// serialises.
std::string finish(google::protobuf::Message& m, int code = 0, const std::string& text = "");
// The common response with `code`.
std::string commonText(int code, const std::string& text = "");

// Digital (`ProtoCommunicationRobotDiagnosisIOData`) and analog lists of IO
// descriptions as given (address, value, type byte); `type` is the list's own.
std::string digitalEntries(const std::vector<IoEntry>& entries, int type);
std::string analogEntries(const std::vector<IoEntry>& entries, int type);
// A general-data answer with the given integers and flags.
std::string generalData(std::vector<int> ints, std::vector<bool> flags);
// The JSON text of an IO-changed event.
std::string ioEventText(int addr, double value);

// Texts of the joint-status and joint-angle answers, shared by the queries
// and the real-time pushes.
// With `number` >= 0, joint 1's target current carries it (numbered pushes).
std::string jointStatusText(const ArmSnapshot& snapshot, int32_t number = -1);
std::string jointAngleText(const ArmSnapshot& snapshot);

}  // namespace kavisim

#endif
