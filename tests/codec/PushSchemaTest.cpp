// The pushed messages as the controller sends them: field numbers, types and
// labels of the three push messages and the records inside them. A change to
// the schema here would break the wire with every controller in the field,
// and the simulator (built from the same schema) would not notice.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>

#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// "name=number:type:label" for every field, in declaration order.
std::string layout(const Descriptor* d) {
  std::string out;
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    const char* label = f->is_required() ? "required" : f->is_repeated() ? "repeated" : "optional";
    std::string type = f->type_name();
    if (f->message_type() != nullptr)
      type += "(" + f->message_type()->full_name() + ")";
    out +=
        (i ? " " : "") + f->name() + "=" + std::to_string(f->number()) + ":" + type + ":" + label;
  }
  return out;
}

TEST(PushSchema, PushedMessagesKeepTheirWireLayout) {
  namespace pc = kavi::robot::common;
  namespace pm = kavi::robot::communication;
  const struct {
    const Descriptor* message;
    const char* expected;
  } cases[] = {
      {pc::ProtoRobotAllJointStatusResponse::descriptor(),
       "jointCount=1:uint32:required "
       "jointStatus=2:message(kavi.robot.common.ProtoJointStatus):repeated "
       "errorInfo=3:message(kavi.robot.common.RobotCommonResponse):repeated"},
      {pc::ProtoJointStatus::descriptor(),
       "jointCurrentI=1:int32:required jointSpeedMoto=2:int32:required "
       "jointPosJ=3:float:required jointCurVol=4:float:required jointCurTemp=5:float:required "
       "jointTagCurrentI=6:int32:required jointTagSpeedMoto=7:float:required "
       "jointTagPosJ=8:float:required jointErrorNum=9:uint32:required"},
      {pc::ProtoJointAngleResponse::descriptor(),
       "jointAngle=1:message(kavi.robot.common.ProtoJointAngle):required "
       "errorInfo=2:message(kavi.robot.common.RobotCommonResponse):repeated"},
      {pc::ProtoJointAngle::descriptor(),
       "joint1=1:double:required joint2=2:double:required joint3=3:double:required "
       "joint4=4:double:required joint5=5:double:required joint6=6:double:required"},
      {pm::ProtoCommunicationGeneralData::descriptor(),
       "property1=1:int32:repeated property2=2:bool:repeated "
       "errorInfo=3:message(kavi.robot.communication.ProtoRobotCommonResponse):repeated "
       "type=4:int32:required"},
      {pc::RobotCommonResponse::descriptor(),
       "errorCode=1:int32:required errorMsg=2:string:required"},
      {pm::ProtoRobotCommonResponse::descriptor(),
       "errorCode=1:int32:required errorMsg=2:string:required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message->full_name());
    EXPECT_EQ(c.expected, layout(c.message));
  }
}

}  // namespace
