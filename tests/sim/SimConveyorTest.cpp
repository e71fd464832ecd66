// The simulated conveyor: the belt's encoder, the settings as stored, and
// conveyor tracking that brings the arm's flange onto each queued object.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "CommunicationMateType.h"
#include "ConveyorFollowPlan.h"
#include "RobotEventTypes.h"
#include "SimFixture.h"
#include "SimKinematics.h"
#include "SimMessages.h"
#include "SimTestClient.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

// Short aliases for the request types the tests send, plus two robot event numbers (startup and
// catch-up of tracking) that the tests wait for.
constexpr int kEncoderReset = CommunicationType_setConveyorEncoderReset;
constexpr int kBeltStartup = CommunicationType_setConveyorStartup;
constexpr int kBeltStop = CommunicationType_setConveyorStop;
constexpr int kDirection = CommunicationType_setConveyorDir;
constexpr int kCameraCalib = CommunicationType_setRobotCameraCalib;
constexpr int kVelocity = CommunicationType_setConveyorVelc;
constexpr int kEncoderPerMeter = CommunicationType_setEncoderValPerMeter;
constexpr int kWindowUpstream = CommunicationType_setStartWindowUpstream;
constexpr int kWindowDownstream = CommunicationType_setStartWindowDownstream;
constexpr int kTrackDownstream = CommunicationType_setConveyorTrackDownstream;
constexpr int kEnableTracking = CommunicationType_enableConveyorTrack;
constexpr int kEncoderRead = CommunicationType_getConveyorEncoderVal;
constexpr int kAppendObject = CommunicationType_appendObject2ConveyorTrackQueue;
constexpr int kMaxVelc = CommunicationType_setRobotConveyorTrackMaxVelc;
constexpr int kMaxAcc = CommunicationType_setRobotConveyorTrackMaxAcc;
constexpr int kSystemDelay = CommunicationType_setRobotConveyorSystemDelay;
constexpr int kMove = CommunicationType_RobotMove;
constexpr int kStartupEvent = kavi_robot_namespace::RobotEvent_ConveyorTrackRobotStartup;
constexpr int kCatchupEvent = kavi_robot_namespace::RobotEvent_ConveyorTrackRobotCatchup;

// Wraps one integer in an int-vector message with its count set to 1, the payload for
// single-integer settings such as counts per meter or direction.
std::string ints(int v) {
  pbm::ProtoCommunicationIntVector m;
  m.set_num(1);
  m.add_value(v);
  return m.SerializeAsString();
}

// Wraps one number in a double-vector message with its count set to 1, the payload for settings
// such as belt velocity and window edges.
std::string doubles(double v) {
  pbm::ProtoCommunicationDoubleVector m;
  m.set_num(1);
  m.add_value(v);
  return m.SerializeAsString();
}

// Packs a position and a quaternion into a tool kinematics message; q is taken w first, so q[0] is
// w and q[1..3] are x, y and z.
std::string pose(const double p[3], const double q[4]) {
  pbc::ToolKinematicsParam m;
  m.mutable_toolposition()->set_x(p[0]);
  m.mutable_toolposition()->set_y(p[1]);
  m.mutable_toolposition()->set_z(p[2]);
  m.mutable_toolori()->set_w(q[0]);
  m.mutable_toolori()->set_x(q[1]);
  m.mutable_toolori()->set_y(q[2]);
  m.mutable_toolori()->set_z(q[3]);
  return m.SerializeAsString();
}

std::string object(const double p[3], int32_t stamp) {
  pbc::ProtoConveyorTrackValuePoint m;
  m.mutable_position()->set_x(p[0]);
  m.mutable_position()->set_y(p[1]);
  m.mutable_position()->set_z(p[2]);
  m.mutable_ori()->set_w(1);
  m.mutable_ori()->set_x(0);
  m.mutable_ori()->set_y(0);
  m.mutable_ori()->set_z(0);
  m.set_timestamp(stamp);
  return m.SerializeAsString();
}

// Every simulator starts with armReady set, so tracking can drive the arm without a start-up
// exchange first.
class SimConveyorTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }

  // Returns the common result code of one request, 0 meaning accepted, or -1 when no answer came,
  // which also fails the test.
  int code(SimTestClient& client, int type, const std::string& text = std::string()) {
    int i = client.request(type, text);
    EXPECT_GE(i, 0) << "no answer to " << type;
    return i < 0 ? -1 : client.commonCode(i);
  }

  // The encoder count and the time it was answered.
  int encoder(SimTestClient& client, SimTestClient::Clock::time_point* at = nullptr) {
    // A failed request, unparsable answer or nonzero error code fails the test, but a value is
    // still returned so the caller goes on.
    int i = client.request(kEncoderRead, "");
    EXPECT_GE(i, 0);
    if (i < 0)
      return 0;
    pbm::ProtoCommunicationIntVectorResponse r;
    EXPECT_TRUE(r.ParseFromString(client.frame(i).text));
    EXPECT_EQ(r.errorinfo().errorcode(), 0);
    if (at)
      *at = client.frame(i).at;
    // An answer without values reads as a count of 0.
    return r.value_size() > 0 ? r.value(0) : 0;
  }
};

// The belt on the manual clock: exact counts, independent of the machine's load.
class SimConveyorClockTest : public SimConveyorTest {
 protected:
  // Belt time moves only through advance(), so encoder counts do not depend on how fast the test
  // runs.
  bool useManualClock() const override { return true; }
};

TEST_F(SimConveyorClockTest, EncoderFollowsBeltSpeedAndDirection) {
  SimTestClient client(port());
  // 20000 counts/m at 0.1 m/s gives 2000 counts/s, so 0.5 s of belt travel is 1000 counts; the
  // tolerance of 1 absorbs rounding.
  ASSERT_EQ(code(client, kEncoderPerMeter, ints(20000)), 0);
  ASSERT_EQ(code(client, kVelocity, doubles(0.1)), 0);  // 2000 counts/s
  ASSERT_EQ(code(client, kEncoderReset), 0);
  EXPECT_EQ(encoder(client), 0);
  // Setting velocity and resetting the encoder do not start the belt; only the start-up command
  // does.
  advance(0.1);
  EXPECT_EQ(encoder(client), 0) << "the belt has not been started";

  struct Leg {
    int direction;
    int counts;  // in 0.5 s
  };
  // Direction -1 runs the count backwards, so the same 0.5 s gives -1000; each leg starts the
  // belt, then stops it and checks the count holds.
  for (const Leg& leg : {Leg{1, 1000}, Leg{-1, -1000}}) {
    SCOPED_TRACE(leg.direction);
    ASSERT_EQ(code(client, kDirection, ints(leg.direction)), 0);
    ASSERT_EQ(code(client, kBeltStartup), 0);
    const int e0 = encoder(client);
    advance(0.5);
    EXPECT_NEAR(encoder(client) - e0, leg.counts, 1);
    ASSERT_EQ(code(client, kBeltStop), 0);
    const int held = encoder(client);
    advance(0.1);
    EXPECT_EQ(encoder(client), held) << "the stopped belt moved";
  }
  // Reset brings the count back to 0 even after the belt has moved.
  ASSERT_EQ(code(client, kEncoderReset), 0);
  EXPECT_EQ(encoder(client), 0);
}

TEST_F(SimConveyorTest, SettingsAreStoredAsSent) {
  SimTestClient client(port());
  const double p[3] = {0.61, -0.25, 0.02}, q[4] = {0.5, 0.5, -0.5, 0.5};
  ASSERT_EQ(code(client, kCameraCalib, pose(p, q)), 0);
  // The integer -1 is kept bit for bit; read back as uint32 it is 4294967295, so the value is
  // neither clamped nor refused.
  ASSERT_EQ(code(client, kEncoderPerMeter, ints(-1)), 0);  // 4294967295 as the SDK sends it
  ASSERT_EQ(code(client, kWindowUpstream, doubles(0.3)), 0);
  ASSERT_EQ(code(client, kWindowDownstream, doubles(0.1)), 0);
  ASSERT_EQ(code(client, kTrackDownstream, doubles(0.4)), 0);
  ASSERT_EQ(code(client, kMaxVelc, doubles(0.8)), 0);
  ASSERT_EQ(code(client, kMaxAcc, doubles(3.0)), 0);
  ASSERT_EQ(code(client, kSystemDelay, doubles(0.015)), 0);
  // Velocity takes a double vector, so an int vector sent in its place must be refused with a
  // nonzero code.
  EXPECT_NE(code(client, kVelocity, ints(3)), 0) << "an int list where a number list belongs";

  // Reads the conveyor settings straight from the simulator's state, a copy taken inside the read
  // call.
  kavisim::ConveyorState c =
      state().read([](const kavisim::SimStateData& d) { return d.conveyor; });
  EXPECT_EQ(c.cameraCalib.toolposition().x(), p[0]);
  EXPECT_EQ(c.cameraCalib.toolposition().y(), p[1]);
  EXPECT_EQ(c.cameraCalib.toolposition().z(), p[2]);
  EXPECT_EQ(c.cameraCalib.toolori().w(), q[0]);
  EXPECT_EQ(c.cameraCalib.toolori().z(), q[3]);
  EXPECT_EQ(static_cast<uint32_t>(c.encoderPerMeter), 4294967295u);
  EXPECT_EQ(c.startWindowUpstream, 0.3);
  EXPECT_EQ(c.startWindowDownstream, 0.1);
  EXPECT_EQ(c.trackDownstream, 0.4);
  EXPECT_EQ(c.robotMaxVelc, 0.8);
  EXPECT_EQ(c.robotMaxAcc, 3.0);
  EXPECT_EQ(c.systemDelay, 0.015);
}

// The arm's flange follows two objects in turn; the belt runs along base x.
TEST_F(SimConveyorTest, ArmCatchesUpWithEachObjectInsideTheWindow) {
  SimTestClient client(port());
  // Forward kinematics of the current joints gives the flange pose; the camera and every limit
  // below are placed relative to it.
  const kavisim::SimPose flange = kavisim::SimKinematics::fk(arm().snapshot().joints);
  // The camera sees objects 4 cm upstream of the flange and 5 cm below it.
  const double camera[3] = {flange.p[0] - 0.04, flange.p[1], flange.p[2] - 0.05};
  const double identity[4] = {1, 0, 0, 0};
  // s0 is the camera's coordinate along base x, the belt's travel axis; the window spans s0-0.01
  // to s0+0.07 and tracking ends at s0+0.1, with the upstream edge sent negated.
  const double s0 = camera[0];
  ASSERT_EQ(code(client, kCameraCalib, pose(camera, identity)), 0);
  ASSERT_EQ(code(client, kEncoderPerMeter, ints(20000)), 0);
  // 0.05 m/s at 20000 counts/m is 1000 counts/s.
  ASSERT_EQ(code(client, kVelocity, doubles(0.05)), 0);
  ASSERT_EQ(code(client, kDirection, ints(1)), 0);
  ASSERT_EQ(code(client, kWindowUpstream, doubles(-(s0 - 0.01))), 0);
  ASSERT_EQ(code(client, kWindowDownstream, doubles(s0 + 0.07)), 0);
  ASSERT_EQ(code(client, kTrackDownstream, doubles(s0 + 0.1)), 0);
  ASSERT_EQ(code(client, kMaxVelc, doubles(0.5)), 0);
  ASSERT_EQ(code(client, kMaxAcc, doubles(2.0)), 0);
  // Reset comes before tracking and the belt start, so the stamp read below counts from 0.
  ASSERT_EQ(code(client, kEncoderReset), 0);
  ASSERT_EQ(code(client, kEnableTracking), 0);
  ASSERT_EQ(code(client, kBeltStartup), 0);

  // Frames received up to here are skipped when waiting for events, so only events of these
  // objects count.
  size_t from = client.count();
  const int stamp = encoder(client);
  // With identity calibration, b sits 5 cm behind a along the belt, so at 0.05 m/s it reaches each
  // point about 1 s after a.
  const double a[3] = {0, 0, 0}, b[3] = {-0.05, 0, 0};  // b enters the window later
  ASSERT_EQ(code(client, kAppendObject, object(a, stamp)), 0);
  ASSERT_EQ(code(client, kAppendObject, object(b, stamp)), 0);
  double goal[6];
  for (int j = 0; j < 6; ++j)
    goal[j] = arm().snapshot().joints[j] + 0.1;
  // Tracking owns the arm: a joint move, here every joint plus 0.1 rad, must be refused.
  EXPECT_NE(code(client, kMove, simtest::jointMove(goal, 1, 4).SerializeAsString()), 0)
      << "a move while tracking";

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "first object" : "second object");
    // Each object must give a start-up event and then a catch-up event; the search starts after
    // the previous catch-up, so the second object cannot reuse the first one's events.
    int started = client.waitEvent(kStartupEvent, 3000ms, from);
    ASSERT_GE(started, 0);
    int caught = client.waitEvent(kCatchupEvent, 3000ms, static_cast<size_t>(started));
    ASSERT_GE(caught, 0);
    from = static_cast<size_t>(caught) + 1;
    // While the object is in the tracking range the flange stays on it.
    double worst = 0;
    int samples = 0;
    // Up to 20 samples 25 ms apart compare the flange with where the tracking plan puts the object
    // now, stopping once the object is done.
    for (int i = 0; i < 20; ++i) {
      kavisim::ArmSnapshot s = arm().snapshot();
      kavisim::ConveyorState c =
          state().read([](const kavisim::SimStateData& d) { return d.conveyor; });
      const kavisim::ConveyorObject& o = c.objects[static_cast<size_t>(k)];
      if (o.done)
        break;
      double p[3];
      kavisim::ConveyorFollowPlan::objectPosition(c, o, p);
      kavisim::SimPose f = kavisim::SimKinematics::fk(s.joints);
      worst = std::max(worst, std::hypot(f.p[0] - p[0], f.p[1] - p[1], f.p[2] - p[2]));
      ++samples;
      std::this_thread::sleep_for(25ms);
    }
    // More than 5 samples means the flange stayed on the object for over 0.125 s, and within 2 mm
    // throughout.
    EXPECT_GT(samples, 5);
    EXPECT_LT(worst, 0.002) << "flange off the object";
    // It lets the object go at the end of the tracking range.
    ASSERT_TRUE([&] {
      for (int i = 0; i < 300; ++i) {
        bool done = state().read(
            [k](const kavisim::SimStateData& d) { return d.conveyor.objects[k].done; });
        if (done)
          return true;
        std::this_thread::sleep_for(10ms);
      }
      return false;
    }());
    kavisim::ConveyorState c =
        state().read([](const kavisim::SimStateData& d) { return d.conveyor; });
    // Done and not missed means the object was followed to the end.
    EXPECT_FALSE(c.objects[static_cast<size_t>(k)].missed);
    double p[3], u[3];
    kavisim::ConveyorFollowPlan::objectPosition(c, c.objects[static_cast<size_t>(k)], p);
    kavisim::ConveyorFollowPlan::travelDirection(c, u);
    // The object's final position along the travel direction must equal the tracking end s0+0.1
    // within 5 mm.
    EXPECT_NEAR(p[0] * u[0] + p[1] * u[1] + p[2] * u[2], s0 + 0.1, 0.005);
  }
  // The belt's stop ends tracking: moves are accepted again.
  ASSERT_EQ(code(client, kBeltStop), 0);
  // Waits up to 2 s, 200 polls of 10 ms, for the arm to come to rest.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200 && arm().snapshot().moving; ++i)
      std::this_thread::sleep_for(10ms);
    return !arm().snapshot().moving;
  }());
  EXPECT_FALSE(
      state().read([](const kavisim::SimStateData& d) { return d.conveyor.trackingEnabled; }));
}

TEST_F(SimConveyorTest, ObjectPastTheWindowIsSkipped) {
  SimTestClient client(port());
  const kavisim::SimPose flange = kavisim::SimKinematics::fk(arm().snapshot().joints);
  // The camera sits 5 cm below the flange; the window spans 0.1 m either side of it and tracking
  // ends 0.2 m downstream.
  const double camera[3] = {flange.p[0], flange.p[1], flange.p[2] - 0.05};
  const double identity[4] = {1, 0, 0, 0};
  ASSERT_EQ(code(client, kCameraCalib, pose(camera, identity)), 0);
  ASSERT_EQ(code(client, kEncoderPerMeter, ints(20000)), 0);
  ASSERT_EQ(code(client, kWindowUpstream, doubles(-(camera[0] - 0.1))), 0);
  ASSERT_EQ(code(client, kWindowDownstream, doubles(camera[0] + 0.1)), 0);
  ASSERT_EQ(code(client, kTrackDownstream, doubles(camera[0] + 0.2)), 0);
  ASSERT_EQ(code(client, kEnableTracking), 0);
  size_t from = client.count();
  // Seen 0.15 m ago in belt travel: already past the window's downstream edge.
  const double past[3] = {0, 0, 0};
  // The belt is never started, so the count stays put; a stamp of -3000 counts at 20000 counts/m
  // puts the object 0.15 m downstream, past the window's 0.1 m edge.
  ASSERT_EQ(code(client, kAppendObject, object(past, -3000)), 0);
  // Waits up to 1 s for the object to be marked missed.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 100; ++i) {
      if (state().read([](const kavisim::SimStateData& d) { return d.conveyor.objects[0].missed; }))
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }());
  // A missed object starts no tracking, so no start-up event may follow.
  EXPECT_EQ(client.waitEvent(kStartupEvent, 100ms, from), -1);
  ASSERT_EQ(code(client, kBeltStop), 0);
}

}  // namespace
