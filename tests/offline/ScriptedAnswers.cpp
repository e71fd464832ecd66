// Scripted answers for the offline-track and conveyor tests.
#include "ScriptedAnswers.h"

#include "CannedAnswers.h"
#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "robotcommunication.pb.h"

namespace rskavi_test {

namespace {
// These two start commands are the only types whose rule can carry a follow-up event.
bool isStart(int type) {
  return type == CommunicationType_OfflineTrackMoveStartup ||
         type == CommunicationType_StartupOfflineExcitTraj;
}
}  // namespace

// The start rules are installed before any setter is called, so the default reply (success, then
// arrival) is in force from the start.
ScriptedAnswers::ScriptedAnswers(FakeController& controller) : m_controller(controller) {
  apply(CommunicationType_OfflineTrackMoveStartup);
  apply(CommunicationType_StartupOfflineExcitTraj);
}

// Codes and delays build up per type. Each setter re-applies only its own type's rule, and
// setStartReply re-applies both start rules.
void ScriptedAnswers::setCode(int commandType, int code) {
  m_codes[commandType] = code;
  apply(commandType);
}

void ScriptedAnswers::setDelay(int commandType, std::chrono::milliseconds delay) {
  m_delays[commandType] = delay;
  apply(commandType);
}

void ScriptedAnswers::setStartReply(StartReply reply) {
  m_startReply = reply;
  apply(CommunicationType_OfflineTrackMoveStartup);
  apply(CommunicationType_StartupOfflineExcitTraj);
}

void ScriptedAnswers::setEncoderAnswer(const std::string& text) {
  m_controller.rules().answer(CommunicationType_getConveyorEncoderVal, text);
}

std::string ScriptedAnswers::intVectorAnswer(const std::vector<int>& values, int code) {
  kavi::robot::communication::ProtoCommunicationIntVectorResponse r;
  // num is set to the number of values given.
  r.set_num(static_cast<int>(values.size()));
  for (int v : values)
    r.add_value(v);
  r.mutable_errorinfo()->set_errorcode(code);
  r.mutable_errorinfo()->set_errormsg("");
  return serialize(r);
}

// Rebuilds the whole rule for the type from the stored state and replaces the previous rule. A
// code that was never set counts as 0, and a delay that was never set leaves the rule's default.
void ScriptedAnswers::apply(int type) {
  using namespace kavi_robot_namespace;
  RulePeer::Rule rule;
  const int code = m_codes.count(type) ? m_codes[type] : 0;
  rule.text = commonResponse(code);
  if (m_delays.count(type))
    rule.delay = m_delays[type];
  // An event is attached only when the code is 0. For example, with ErrorAfterResponse chosen and
  // setCode(start, 2), the start gets a response with code 2 and no event.
  if (isStart(type) && code == 0) {
    switch (m_startReply) {
      case StartReply::ArriveAfterResponse:
        rule.after = {{CommunicationType_Event, eventText(RobotEvent_atTrackTargetPos, 0)}};
        break;
      case StartReply::ErrorAfterResponse:
        rule.after = {{CommunicationType_Event,
                       eventText(RobotEvent_robotControllerError, 7, "joint error")}};
        break;
      case StartReply::ResponseOnly:
        break;
    }
  }
  m_controller.rules().setRule(type, rule);
}

}  // namespace rskavi_test
