// The sample arm and the controller's canned answers of the tests: model 0's
// DH lengths, and the response, event and push texts a controller sends,
// built from the message classes.
#ifndef RSKAVI_TEST_CANNED_ANSWERS_H
#define RSKAVI_TEST_CANNED_ANSWERS_H

#include <array>
#include <string>
#include <vector>

#include "RobotGeometryTypes.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace rskavi_test {

// Model-0 DH lengths A3, A4, D1, D2, D5, D6 [m], the ones the library starts
// with.
inline const kavi_robot_namespace::RobotDhPara kModel0Dh{0.408,  0.376,  0.0985,
                                                         0.1215, 0.1025, 0.094};

template <typename Message>
std::string serialize(const Message& message) {
  std::string text;
  message.SerializePartialToString(&text);
  return text;
}

inline std::string commonResponse(int code, const std::string& msg = "") {
  kavi::robot::communication::ProtoRobotCommonResponse response;
  response.set_errorcode(code);
  response.set_errormsg(msg);
  return serialize(response);
}

inline std::string eventText(int type, int code, const std::string& content = "") {
  kavi::robot::communication::ProtoCommunicationRobotEvent event;
  event.set_eventtype(type);
  event.set_eventcode(code);
  event.set_eventcontent(content);
  return serialize(event);
}

// General data with the given ints and bools, type 1 and one error entry.
inline std::string generalData(const std::vector<int>& ints,
                               const std::vector<bool>& bools,
                               int code = 0) {
  kavi::robot::communication::ProtoCommunicationGeneralData data;
  data.set_type(1);
  for (int v : ints)
    data.add_property1(v);
  for (bool v : bools)
    data.add_property2(v);
  auto* info = data.add_errorinfo();
  info->set_errorcode(code);
  info->set_errormsg("");
  return serialize(data);
}

// The login answer: arm model and DH lengths.
inline std::string dhResponse(int robotType,
                              const kavi_robot_namespace::RobotDhPara& dh,
                              int code = 0) {
  kavi::robot::common::ProtoResponseRobotDhParam response;
  response.set_robottype(robotType);
  auto* p = response.mutable_dhparam();
  p->set_a3(dh.A3);
  p->set_a4(dh.A4);
  p->set_d1(dh.D1);
  p->set_d2(dh.D2);
  p->set_d5(dh.D5);
  p->set_d6(dh.D6);
  response.mutable_errorinfo()->set_errorcode(code);
  response.mutable_errorinfo()->set_errormsg("");
  return serialize(response);
}

// The answer to a move-control request (ret: call_robot_motion_func_result).
inline std::string moveFuncResult(int ret, int code = 0) {
  kavi::robot::common::ProtoRobotMoveFuncResult result;
  result.set_ret(ret);
  result.mutable_errorinfo()->set_errorcode(code);
  result.mutable_errorinfo()->set_errormsg("");
  return serialize(result);
}

// Joint-status text with count entries; entry i carries i + 1 in every field.
inline std::string jointStatusText(int count) {
  kavi::robot::common::ProtoRobotAllJointStatusResponse response;
  response.set_jointcount(count);
  for (int i = 0; i < count; ++i) {
    auto* s = response.add_jointstatus();
    s->set_jointcurrenti(i + 1);
    s->set_jointspeedmoto(i + 1);
    s->set_jointposj(static_cast<float>(i + 1));
    s->set_jointcurvol(static_cast<float>(i + 1));
    s->set_jointcurtemp(static_cast<float>(i + 1));
    s->set_jointtagcurrenti(i + 1);
    s->set_jointtagspeedmoto(static_cast<float>(i + 1));
    s->set_jointtagposj(static_cast<float>(i + 1));
    s->set_jointerrornum(static_cast<uint32_t>(i + 1));
  }
  return serialize(response);
}

// A joint-angle answer or push [rad]: the same text for both.
inline std::string jointAngleText(const double (&q)[6], bool withErrorInfo = true) {
  kavi::robot::common::ProtoJointAngleResponse response;
  auto* a = response.mutable_jointangle();
  a->set_joint1(q[0]);
  a->set_joint2(q[1]);
  a->set_joint3(q[2]);
  a->set_joint4(q[3]);
  a->set_joint5(q[4]);
  a->set_joint6(q[5]);
  if (withErrorInfo) {
    auto* info = response.add_errorinfo();
    info->set_errorcode(0);
    info->set_errormsg("");
  }
  return serialize(response);
}

inline std::string jointAngleText(const std::array<double, 6>& q) {
  double raw[6];
  for (size_t i = 0; i < 6; ++i)
    raw[i] = q[i];
  return jointAngleText(raw);
}

}  // namespace rskavi_test

#endif
