// Conveyor tracking through the facade against a scripted controller: the
// request of every setting, the object record and the encoder read.
#include <gtest/gtest.h>

#include <functional>

#include "FacadeTestSupport.h"
#include "ScriptedAnswers.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace kavi_robot_namespace;
using rskavi_test::ScriptedAnswers;

namespace {

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;

// Message types whose request bodies the tests read back from the controller.
constexpr int kEncoderRead = 104;
constexpr int kAppendObject = 105;

class ConveyorTrack : public rskavi_test::FacadeWithController {
 protected:
  void SetUp() override { FacadeWithController::SetUp(); }

  // Expects exactly one request of this type. If there is none it returns an empty string, and if
  // there are several it returns the last.
  std::string onlyText(int type) {
    auto texts = controller.texts(type);
    EXPECT_EQ(texts.size(), 1u) << "type " << type;
    return texts.empty() ? std::string() : texts.back();
  }

  // Scripts the controller's replies: the result codes and the encoder answer.
  ScriptedAnswers answers{controller};
};

// The orientation is left unnormalised, so the test shows it is sent as given rather than
// corrected.
ToolInEndDesc pose(double x, double w) {
  ToolInEndDesc t;
  t.toolInEndPosition = Pos{x, -0.2, 0.35};
  t.toolInEndOrientation = Ori{w, 0.1, -0.3, 0.2};
  return t;
}

TEST_F(ConveyorTrack, EverySettingSendsItsValueUnchanged) {
  // Which message, if any, the request body must parse as.
  enum class Payload { None, Int, Double, Tool };
  struct Case {
    int type;
    Payload payload;
    std::function<int(ServiceInterface&)> call;
    // Compared after casting to int for Int payloads, so type 99's 4294967295 arrives as -1.
    double number;  // expected int or double value
    ToolInEndDesc tool;
  };
  const ToolInEndDesc camera = pose(0.8, 0.5);
  const ToolInEndDesc tool = pose(0.01, 0.9);
  // Each row pairs a request type with one facade call and the value it must carry. Type 99's
  // unsigned maximum goes into an int field, so it reads back as -1 in two's complement.
  const Case cases[] = {
      {93,
       Payload::None,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorEncoderReset(); },
       0,
       {}},
      {94,
       Payload::None,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorStartup(); },
       0,
       {}},
      {95,
       Payload::None,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorStop(); },
       0,
       {}},
      {96,
       Payload::Int,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorDir(-1); },
       -1,
       {}},
      {97, Payload::Tool,
       [&](ServiceInterface& r) { return r.robotServiceSetRobotCameraCalib(camera); }, 0, camera},
      {98,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorVelc(0.125); },
       0.125,
       {}},
      {99,
       Payload::Int,
       [](ServiceInterface& r) { return r.robotServiceSetEncoderValPerMeter(4294967295u); },
       -1,
       {}},
      {100,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetStartWindowUpstream(-0.4); },
       -0.4,
       {}},
      {101,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetStartWindowDownstream(0.3); },
       0.3,
       {}},
      {102,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetConveyorTrackDownstream(0.7); },
       0.7,
       {}},
      {103,
       Payload::None,
       [](ServiceInterface& r) { return r.robotServiceEnableConveyorTrack(); },
       0,
       {}},
      {106,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetRobotConveyorTrackMaxVelc(1.5); },
       1.5,
       {}},
      {107,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetRobotConveyorTrackMaxAcc(9.5); },
       9.5,
       {}},
      {108,
       Payload::Double,
       [](ServiceInterface& r) { return r.robotServiceSetRobotConveyorSystemDelay(0.02); },
       0.02,
       {}},
      {109, Payload::Tool, [&](ServiceInterface& r) { return r.robotServiceSetRobotTool(tool); }, 0,
       tool},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    // The first call must succeed under the default scripted answer.
    ASSERT_EQ(c.call(robot), ErrnoSucc);
    // Read before the refusal below, which sends a second request of the same type.
    const std::string text = onlyText(c.type);
    switch (c.payload) {
      case Payload::None:
        // Settings without an argument send an empty body.
        EXPECT_TRUE(text.empty());
        break;
      case Payload::Int: {
        pm::ProtoCommunicationIntVector m;
        ASSERT_TRUE(m.ParseFromString(text));
        ASSERT_EQ(m.value_size(), 1);
        // num repeats the count of values, one here.
        EXPECT_EQ(m.num(), 1);
        EXPECT_EQ(m.value(0), static_cast<int>(c.number));
        break;
      }
      case Payload::Double: {
        pm::ProtoCommunicationDoubleVector m;
        ASSERT_TRUE(m.ParseFromString(text));
        ASSERT_EQ(m.value_size(), 1);
        EXPECT_EQ(m.num(), 1);
        EXPECT_EQ(m.value(0), c.number);
        break;
      }
      case Payload::Tool: {
        pc::ToolKinematicsParam m;
        ASSERT_TRUE(m.ParseFromString(text));
        EXPECT_EQ(m.toolposition().x(), c.tool.toolInEndPosition.x);
        EXPECT_EQ(m.toolposition().y(), c.tool.toolInEndPosition.y);
        EXPECT_EQ(m.toolposition().z(), c.tool.toolInEndPosition.z);
        EXPECT_EQ(m.toolori().w(), c.tool.toolInEndOrientation.w);
        EXPECT_EQ(m.toolori().x(), c.tool.toolInEndOrientation.x);
        EXPECT_EQ(m.toolori().y(), c.tool.toolInEndOrientation.y);
        EXPECT_EQ(m.toolori().z(), c.tool.toolInEndOrientation.z);
        break;
      }
    }
    // A refusal comes back as the controller's code.
    answers.setCode(c.type, 2);
    // The scripted code 2 for this type turns the same call into ErrCode_ResponseReturnError.
    EXPECT_EQ(c.call(robot), ErrCode_ResponseReturnError);
  }
}

TEST_F(ConveyorTrack, ObjectKeepsPoseAndTimeStampBits) {
  const Pos pos{0.51, -0.125, 0.0375};
  const Ori ori{0.7071067811865476, 0.0, 0.0, 0.7071067811865475};
  // Stamps at and above 2^31 check that the top bit survives the trip through the message's
  // timestamp field.
  const uint32_t stamps[] = {0u, 123456789u, 0x80000000u, 0xFFFFFFF0u};
  for (uint32_t stamp : stamps) {
    ASSERT_EQ(robot.robotServiceAppendObject2ConveyorTrackQueue(pos, ori, stamp), ErrnoSucc);
  }
  auto texts = controller.texts(kAppendObject);
  // One message per append, in call order.
  ASSERT_EQ(texts.size(), 4u);
  for (size_t i = 0; i < texts.size(); ++i) {
    pc::ProtoConveyorTrackValuePoint m;
    ASSERT_TRUE(m.ParseFromString(texts[i]));
    // Casting back to uint32_t recovers the stamp whatever signedness the field has.
    EXPECT_EQ(static_cast<uint32_t>(m.timestamp()), stamps[i]);
    EXPECT_EQ(m.position().x(), pos.x);
    EXPECT_EQ(m.position().y(), pos.y);
    EXPECT_EQ(m.position().z(), pos.z);
    EXPECT_EQ(m.ori().w(), ori.w);
    EXPECT_EQ(m.ori().x(), ori.x);
    EXPECT_EQ(m.ori().y(), ori.y);
    EXPECT_EQ(m.ori().z(), ori.z);
  }
}

TEST_F(ConveyorTrack, EncoderReadByTheAnswer) {
  struct Case {
    const char* name;
    std::string answer;
    int expected;
    // Expected value after the call; 555 means it was left untouched.
    int value;  // starts at 555
  };
  // The first listed value is taken and 7 is ignored. An empty list still succeeds and leaves the
  // value alone. Code 4 reports no arm yet still writes 12. Code 3 is a refusal, and bytes that
  // fail to parse give ErrCode_ResolveResponseFailed.
  const Case cases[] = {
      {"count", ScriptedAnswers::intVectorAnswer({-40213, 7}, 0), ErrnoSucc, -40213},
      {"empty list", ScriptedAnswers::intVectorAnswer({}, 0), ErrnoSucc, 555},
      {"no arm", ScriptedAnswers::intVectorAnswer({12}, 4), ErrCode_RealRobotNoExist, 12},
      {"refused", ScriptedAnswers::intVectorAnswer({}, 3), ErrCode_ResponseReturnError, 555},
      {"garbled", std::string("\x0a\xff\xff", 3), ErrCode_ResolveResponseFailed, 555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.setEncoderAnswer(c.answer);
    int value = 555;
    EXPECT_EQ(robot.robotServiceGetConveyorEncoderVal(value), c.expected);
    EXPECT_EQ(value, c.value);
  }
  // The encoder read sends no request body.
  for (const std::string& text : controller.texts(kEncoderRead))
    EXPECT_TRUE(text.empty());
}

TEST(ConveyorTrackOffline, CallsWithoutAConnectionSendNothing) {
  // Never logged in, so each call reports a disconnected socket and leaves its output untouched.
  ServiceInterface robot;
  int value = 9;
  EXPECT_EQ(robot.robotServiceGetConveyorEncoderVal(value), ErrCode_SocketDisconnect);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(robot.robotServiceSetConveyorVelc(0.1), ErrCode_SocketDisconnect);
  EXPECT_EQ(robot.robotServiceOfflineTrackMoveStartup(true), ErrCode_SocketDisconnect);
}

}  // namespace
