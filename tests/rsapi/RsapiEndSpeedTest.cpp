// rs_get_robot_end_speed copies the diagnosis record's end speed exactly, and
// leaves its out-argument alone when the diagnosis read fails. A scripted
// controller answers the diagnosis request with a chosen speed.
#include <atomic>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "CommunicationMateType.h"
#include "ScriptedPeer.h"
#include "SimReplies.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "rsapi.h"

namespace {

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
using rskavi_test::PeerFrame;
using rskavi_test::ScriptedPeer;

// Uses a scripted peer instead of the simulator, so that each test sets the diagnosis reply's end
// speed and result code itself.
class RsapiEndSpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler is installed before login so the login request is already answered.
    peer.setFrameHandler([this](ScriptedPeer& p, const PeerFrame& f) { answer(p, f); });
    ASSERT_EQ(rs_create_context(&rshd), RS_SUCC);
    // rs_login runs on another thread so that this thread can wait for the peer to see the client;
    // login.get() then collects the result.
    auto login =
        std::async(std::launch::async, [this] { return rs_login(rshd, "127.0.0.1", peer.port()); });
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_EQ(login.get(), RS_SUCC);
  }
  void TearDown() override { EXPECT_EQ(rs_destory_context(rshd), RS_SUCC); }

  void answer(ScriptedPeer& p, const PeerFrame& f) {
    if (f.commandType == CommunicationType_Login) {
      pc::ProtoResponseRobotDhParam r;
      // The login reply carries robot type 0 and these DH lengths.
      r.set_robottype(0);
      pc::DhParam* dh = r.mutable_dhparam();
      dh->set_a3(0.408);
      dh->set_a4(0.376);
      dh->set_d1(0.0985);
      dh->set_d2(0.1215);
      dh->set_d5(0.1025);
      dh->set_d6(0.094);
      p.sendFrame(f.commandType, kavisim::finish(r));
    } else if (f.commandType == CommunicationType_GetRobotDiagnosis) {
      pm::ProtoCommunicationRobotDiagnosisInfo r;
      r.set_num(1);
      r.add_robotdiagnosis()->set_robotendspeed(endSpeed);
      // The reply's result code comes from controllerCode, so a nonzero value makes the diagnosis
      // read fail.
      p.sendFrame(f.commandType, kavisim::finish(r, controllerCode));
    } else {
      pm::ProtoCommunicationGeneralData r;  // the joint-6 flag query and anything else
      r.add_property2(false);
      p.sendFrame(f.commandType, kavisim::finish(r));
    }
  }

  ScriptedPeer peer;
  RSHD rshd = 0;
  // Atomic because the test body writes these values while the frame handler reads them when it
  // answers.
  std::atomic<float> endSpeed{0.0f};
  std::atomic<int> controllerCode{0};
};

TEST_F(RsapiEndSpeed, CopiesTheDiagnosisRecordsEndSpeed) {
  // Exact equality is expected even for 3.4e-5, since the value is copied and not computed.
  for (float speed : {0.0f, 0.123456f, 1.75f, 3.4e-5f}) {
    endSpeed = speed;
    RobotDiagnosis diagnosis;
    ASSERT_EQ(rs_get_diagnosis_info(rshd, &diagnosis), RS_SUCC);
    float read = -1.0f;
    ASSERT_EQ(rs_get_robot_end_speed(rshd, &read), RS_SUCC);
    EXPECT_EQ(read, speed);
    // A copy: EXPECT_EQ takes references, and the packed record's member is
    // not aligned for one.
    const float inRecord = diagnosis.robotEndSpeed;
    EXPECT_EQ(read, inRecord);
  }
}

TEST_F(RsapiEndSpeed, LeavesTheOutArgumentAloneWhenTheReadFails) {
  endSpeed = 2.5f;
  // A nonzero controller code makes the read fail with ErrCode_ResponseReturnError.
  controllerCode = 2;
  float read = -1.0f;
  EXPECT_EQ(rs_get_robot_end_speed(rshd, &read), kavi_robot_namespace::ErrCode_ResponseReturnError);
  EXPECT_EQ(read, -1.0f);
  controllerCode = 0;
  rs_logout(rshd);
  // With no connection the call fails with ErrCode_SocketDisconnect, again leaving read at -1.
  EXPECT_EQ(rs_get_robot_end_speed(rshd, &read), kavi_robot_namespace::ErrCode_SocketDisconnect);
  EXPECT_EQ(read, -1.0f);
}

}  // namespace
