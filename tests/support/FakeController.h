// A RulePeer preset as the controller of the facade tests: login with the
// model-0 DH lengths, common responses, the current joint angles, move
// control "no wait", and one chosen reaction to each move request.
#ifndef RSKAVI_TEST_FAKE_CONTROLLER_H
#define RSKAVI_TEST_FAKE_CONTROLLER_H

#include <array>
#include <string>
#include <vector>

#include "RulePeer.h"
#include "robotcommon.pb.h"

namespace rskavi_test {

class FakeController {
 public:
  // What the controller does when a move (type 22) or a track start arrives.
  enum class MoveReply {
    ArriveAfterResponse,   // response, then RobotEvent_atTrackTargetPos
    ArriveBeforeResponse,  // the arrival event overtakes the response
    ErrorAfterResponse,    // response, then RobotEvent_robotControllerError
    ResponseOnly,          // response and nothing else
    Reject,                // response with controller code 2
    CloseAfterResponse     // response; the test closes the connection itself
  };

  FakeController();

  RulePeer& rules() { return m_rules; }
  ScriptedPeer& peer() { return m_rules.peer(); }
  uint16_t port() const { return m_rules.port(); }

  void setMoveReply(MoveReply reply);
  // The joint angles [rad] the controller answers with from now on.
  void setJoints(const std::array<double, 6>& joints);

  // Texts of the frames of one command type received so far, in order.
  std::vector<std::string> texts(int commandType) const { return m_rules.texts(commandType); }
  size_t count(int commandType) const { return texts(commandType).size(); }
  // The move requests (type 22) received so far, parsed.
  std::vector<kavi::robot::common::RobotMove> moves() const;

  bool sendEvent(int type, int code, const std::string& content);
  bool sendJointAngles(const std::array<double, 6>& joints);

  static std::string commonResponse(int code);

 private:
  RulePeer m_rules;
};

}  // namespace rskavi_test

#endif
