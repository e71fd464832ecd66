// rs_get_robot_end_speed copies the diagnosis record's end speed exactly, and
// leaves its out-argument alone when the diagnosis read fails. A scripted
// controller answers the diagnosis request with a chosen speed.
#include <atomic>
#include <future>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "CommunicationMateType.h"
#include "ScriptedPeer.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "rsapi.h"

namespace {

namespace gp = google::protobuf;
namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
using rskavi_test::PeerFrame;
using rskavi_test::ScriptedPeer;

// Sets every required scalar field that is still unset to zero, recursively.
void fillRequired(gp::Message* m) {
  const gp::Descriptor* d = m->GetDescriptor();
  const gp::Reflection* r = m->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    if (!f->is_required())
      continue;
    if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
      fillRequired(r->MutableMessage(m, f));
      continue;
    }
    if (r->HasField(*m, f))
      continue;
    switch (f->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        r->SetInt32(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        r->SetUInt32(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_INT64:
        r->SetInt64(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        r->SetUInt64(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        r->SetDouble(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        r->SetFloat(m, f, 0);
        break;
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        r->SetBool(m, f, false);
        break;
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        r->SetEnum(m, f, f->enum_type()->value(0));
        break;
      case gp::FieldDescriptor::CPPTYPE_STRING:
        r->SetString(m, f, "");
        break;
      default:
        break;
    }
  }
}

class RsapiEndSpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.setFrameHandler([this](ScriptedPeer& p, const PeerFrame& f) { answer(p, f); });
    ASSERT_EQ(rs_create_context(&rshd), RS_SUCC);
    auto login =
        std::async(std::launch::async, [this] { return rs_login(rshd, "127.0.0.1", peer.port()); });
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_EQ(login.get(), RS_SUCC);
  }
  void TearDown() override { EXPECT_EQ(rs_destory_context(rshd), RS_SUCC); }

  void answer(ScriptedPeer& p, const PeerFrame& f) {
    if (f.commandType == CommunicationType_Login) {
      pc::ProtoResponseRobotDhParam r;
      r.set_robottype(0);
      pc::DhParam* dh = r.mutable_dhparam();
      dh->set_a3(0.408);
      dh->set_a4(0.376);
      dh->set_d1(0.0985);
      dh->set_d2(0.1215);
      dh->set_d5(0.1025);
      dh->set_d6(0.094);
      fillRequired(&r);
      p.sendFrame(f.commandType, r.SerializeAsString());
    } else if (f.commandType == CommunicationType_GetRobotDiagnosis) {
      pm::ProtoCommunicationRobotDiagnosisInfo r;
      r.set_num(1);
      r.add_robotdiagnosis()->set_robotendspeed(endSpeed);
      r.add_errorinfo()->set_errorcode(controllerCode);
      fillRequired(&r);
      for (int i = 0; i < r.robotdiagnosis_size(); ++i)
        fillRequired(r.mutable_robotdiagnosis(i));
      for (int i = 0; i < r.errorinfo_size(); ++i)
        fillRequired(r.mutable_errorinfo(i));
      p.sendFrame(f.commandType, r.SerializeAsString());
    } else {
      pm::ProtoCommunicationGeneralData r;  // the joint-6 flag query and anything else
      r.add_property2(false);
      r.add_errorinfo()->set_errorcode(0);
      fillRequired(&r);
      for (int i = 0; i < r.errorinfo_size(); ++i)
        fillRequired(r.mutable_errorinfo(i));
      p.sendFrame(f.commandType, r.SerializeAsString());
    }
  }

  ScriptedPeer peer;
  RSHD rshd = 0;
  std::atomic<float> endSpeed{0.0f};
  std::atomic<int> controllerCode{0};
};

TEST_F(RsapiEndSpeed, CopiesTheDiagnosisRecordsEndSpeed) {
  for (float speed : {0.0f, 0.123456f, 1.75f, 3.4e-5f}) {
    endSpeed = speed;
    RobotDiagnosis diagnosis;
    ASSERT_EQ(rs_get_diagnosis_info(rshd, &diagnosis), RS_SUCC);
    float read = -1.0f;
    ASSERT_EQ(rs_get_robot_end_speed(rshd, &read), RS_SUCC);
    EXPECT_EQ(read, speed);
    EXPECT_EQ(read, diagnosis.robotEndSpeed);
  }
}

TEST_F(RsapiEndSpeed, LeavesTheOutArgumentAloneWhenTheReadFails) {
  endSpeed = 2.5f;
  controllerCode = 2;
  float read = -1.0f;
  EXPECT_EQ(rs_get_robot_end_speed(rshd, &read), kavi_robot_namespace::ErrCode_ResponseReturnError);
  EXPECT_EQ(read, -1.0f);
  controllerCode = 0;
  rs_logout(rshd);
  EXPECT_EQ(rs_get_robot_end_speed(rshd, &read), kavi_robot_namespace::ErrCode_SocketDisconnect);
  EXPECT_EQ(read, -1.0f);
}

}  // namespace
