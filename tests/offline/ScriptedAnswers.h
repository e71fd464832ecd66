// Answers of the facade tests' controller for the offline-track, CAN-bus,
// excitation and conveyor tests, set as rules of its peer: per command type a
// controller code and a delay, a chosen reaction to the two start commands
// (offline track, excitation), and a scripted answer to the encoder read.
#ifndef RSKAVI_TEST_SCRIPTED_ANSWERS_H
#define RSKAVI_TEST_SCRIPTED_ANSWERS_H

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "FakeController.h"

namespace rskavi_test {

class ScriptedAnswers {
 public:
  enum class StartReply {
    ArriveAfterResponse,  // response, then RobotEvent_atTrackTargetPos
    ErrorAfterResponse,   // response, then RobotEvent_robotControllerError
    ResponseOnly,         // response and no event
  };

  // Both starts answer with success and the arrival event until told otherwise.
  explicit ScriptedAnswers(FakeController& controller);

  void setCode(int commandType, int code);
  void setDelay(int commandType, std::chrono::milliseconds delay);
  void setStartReply(StartReply reply);
  // The text answered to the encoder read.
  void setEncoderAnswer(const std::string& text);

  // An int-vector answer with an error code.
  static std::string intVectorAnswer(const std::vector<int>& values, int code);

 private:
  void apply(int commandType);

  FakeController& m_controller;
  std::map<int, int> m_codes;
  std::map<int, std::chrono::milliseconds> m_delays;
  StartReply m_startReply = StartReply::ArriveAfterResponse;
};

}  // namespace rskavi_test

#endif
