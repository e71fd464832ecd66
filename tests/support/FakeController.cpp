// The facade tests' controller: a preset of the rule-driven peer.
#include "FakeController.h"

#include "CannedAnswers.h"
#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "RobotMoveTypes.h"

namespace rskavi_test {

// The login answer is model 0 with its default DH lengths, and the joint-angle answer is six zeros
// (the empty braces value-initialise the array). Stop, pause and continue requests get the "done,
// nothing to wait for" result, and a move gets its response followed by an arrival event.
FakeController::FakeController() {
  // Model 0 with its own default lengths, so nothing changes at login.
  m_rules.answerLogin(kModel0Dh);
  setJoints({});
  for (int type : {CommunicationType_RobotMoveControlType_SlowStop,
                   CommunicationType_RobotMoveControlType_FastStop,
                   CommunicationType_RobotMoveControlType_Pause,
                   CommunicationType_RobotMoveControlType_Continue}) {
    // Done at once, nothing to wait for.
    m_rules.answer(type, moveFuncResult(kavi_robot_namespace::call_robot_motion_func_succ_nowait));
  }
  setMoveReply(MoveReply::ArriveAfterResponse);
}

void FakeController::setMoveReply(MoveReply reply) {
  using namespace kavi_robot_namespace;
  // The arrival event is a single frame; each case below places it before or after the response,
  // or leaves it out.
  const RulePeer::Frames arrival{
      {CommunicationType_Event, eventText(RobotEvent_atTrackTargetPos, 0)}};
  RulePeer::Rule rule;
  rule.text = commonResponse(0);
  // ArriveBeforeResponse sends the event ahead of the response. ErrorAfterResponse sends a
  // controller-error event with code 7 instead of the arrival. Reject answers with code 2 and
  // sends no event. ResponseOnly and CloseAfterResponse add nothing to the rule here.
  switch (reply) {
    case MoveReply::ArriveAfterResponse:
      rule.after = arrival;
      break;
    case MoveReply::ArriveBeforeResponse:
      rule.before = arrival;
      break;
    case MoveReply::ErrorAfterResponse:
      rule.after = {
          {CommunicationType_Event, eventText(RobotEvent_robotControllerError, 7, "joint error")}};
      break;
    case MoveReply::ResponseOnly:
    case MoveReply::CloseAfterResponse:
      break;
    case MoveReply::Reject:
      rule.text = commonResponse(2);
      break;
  }
  // Both request types share one rule, so each call to setMoveReply replaces the rule for both.
  m_rules.setRule(CommunicationType_RobotMove, rule);
  m_rules.setRule(CommunicationType_OfflineTrackMoveStartup, rule);
}

void FakeController::setJoints(const std::array<double, 6>& joints) {
  m_rules.answer(CommunicationType_GetRobotJointAngle, jointAngleText(joints));
}

std::vector<kavi::robot::common::RobotMove> FakeController::moves() const {
  std::vector<kavi::robot::common::RobotMove> out;
  for (const std::string& text : texts(CommunicationType_RobotMove)) {
    kavi::robot::common::RobotMove move;
    // A text that fails to parse is skipped, so the result can hold fewer moves than there were
    // requests.
    if (move.ParseFromString(text))
      out.push_back(move);
  }
  return out;
}

std::string FakeController::commonResponse(int code) {
  return rskavi_test::commonResponse(code);
}

bool FakeController::sendEvent(int type, int code, const std::string& content) {
  // Returns whatever the rule-driven peer's push reports.
  return m_rules.push(CommunicationType_Event, eventText(type, code, content));
}

bool FakeController::sendJointAngles(const std::array<double, 6>& joints) {
  return m_rules.push(CommunicationType_RealTimeRobotJointAngle, jointAngleText(joints));
}

}  // namespace rskavi_test
