// The simulated arm's currents: they follow the payload the application set
// and the motion (gravity at rest, inertia while accelerating), and a push
// from outside above the collision class's threshold stops the arm with a
// collision. Read over the wire, as a client sees them; on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CommunicationMateType.h"
#include "SimFixture.h"
#include "SimMessages.h"
#include "SimTestClient.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

class SimCurrentsTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }
  bool useManualClock() const override { return true; }

  // The six motor currents [mA] of a joint-status answer.
  std::vector<double> currents(SimTestClient& client) {
    pbc::ProtoRobotAllJointStatusResponse m;
    int i = client.request(CommunicationType_GetRobotJointStatus, "");
    EXPECT_GE(i, 0);
    EXPECT_TRUE(i >= 0 && m.ParseFromString(client.frame(i).text));
    std::vector<double> out(6, 0.0);
    for (int j = 0; j < 6 && j < m.jointstatus_size(); ++j)
      out[static_cast<size_t>(j)] = m.jointstatus(j).jointcurrenti();
    return out;
  }
  double armCurrent(SimTestClient& client) {
    pbm::ProtoCommunicationRobotDiagnosisInfo m;
    int i = client.request(CommunicationType_GetRobotDiagnosis, "");
    EXPECT_GE(i, 0);
    EXPECT_TRUE(i >= 0 && m.ParseFromString(client.frame(i).text) && m.robotdiagnosis_size() == 1);
    return m.robotdiagnosis_size() ? m.robotdiagnosis(0).armpowercurrent() : -1;
  }
  // The collision threshold of each joint [mA] for the class in force.
  std::vector<double> thresholds(SimTestClient& client) {
    pbc::ProtoResponseRobotCollisionCurrent m;
    int i = client.request(CommunicationType_GetRobotCollisionCurrent, "");
    EXPECT_GE(i, 0);
    EXPECT_TRUE(i >= 0 && m.ParseFromString(client.frame(i).text) && m.collisioncurrent_size());
    std::vector<double> out(6, 0.0);
    for (int j = 0; j < 6 && m.collisioncurrent_size() &&
                    m.collisioncurrent(0).jointcollisioncurrent_size() >= 4 * (j + 1);
         ++j)
      out[static_cast<size_t>(j)] = m.collisioncurrent(0).jointcollisioncurrent(4 * j);
    return out;
  }
  void setPayload(SimTestClient& client, int command, double kg) {
    int i = -1;
    if (command == CommunicationType_SetRobotTcpParam) {
      pbm::RobotTcpParam p;
      for (auto* t : {p.mutable_paramautorun(), p.mutable_parammanual()}) {
        t->set_positionx(0);
        t->set_positiony(0);
        t->set_positionz(0.05f);
        t->set_payload(static_cast<float>(kg));
      }
      i = client.request(command, p);
    } else {
      pbc::ToolParam p;
      auto* d = p.add_tooldynamicsparam();
      d->set_positionx(0);
      d->set_positiony(0);
      d->set_positionz(0.05);
      d->set_payload(kg);
      auto* in = d->mutable_toolinertia();
      for (auto set :
           {&pbc::ToolInertia::set_xx, &pbc::ToolInertia::set_xy, &pbc::ToolInertia::set_xz,
            &pbc::ToolInertia::set_yy, &pbc::ToolInertia::set_yz, &pbc::ToolInertia::set_zz})
        (in->*set)(0);
      p.mutable_errorinfo()->set_errorcode(0);
      p.mutable_errorinfo()->set_errormsg("");
      i = client.request(command, p);
    }
    ASSERT_GE(i, 0);
    ASSERT_EQ(client.commonCode(i), 0);
  }
  void setClass(SimTestClient& client, int grade) {
    ASSERT_EQ(client.commonCode(client.request(CommunicationType_SetRobotCollisionGrade,
                                               simtest::generalData(grade))),
              0);
  }
  void startJoint1Move(SimTestClient& client, double delta, double v, double a) {
    double q[6];
    kavisim::ArmSnapshot s = arm().snapshot();
    for (int j = 0; j < 6; ++j)
      q[j] = s.joints[j];
    q[0] += delta;
    ASSERT_EQ(
        client.commonCode(client.request(CommunicationType_RobotMove, simtest::jointMove(q, v, a))),
        0);
    ASSERT_TRUE(client.flush());
  }
};

TEST_F(SimCurrentsTest, Joint2HoldingCurrentGrowsLinearlyWithThePayload) {
  SimTestClient client(port());
  // The library sets the payload with the TCP parameters; the tool-dynamics
  // command carries it too.
  for (int command : {CommunicationType_SetRobotTcpParam, CommunicationType_SetToolDynamicsParam}) {
    SCOPED_TRACE(command);
    std::vector<double> held;
    for (double kg : {0.0, 2.5, 5.0}) {
      setPayload(client, command, kg);
      advance(0.05);
      held.push_back(std::fabs(currents(client)[1]));
    }
    // Some 0.1 A per kilogram at the lever the home pose has, and a straight line.
    EXPECT_GT(held[1] - held[0], 250) << held[0] << " " << held[1];
    EXPECT_NEAR(held[2] - held[1], held[1] - held[0], 0.02 * (held[1] - held[0]) + 2);
  }
  // A tool on the flange leaves joint 1 (vertical axis) without holding current.
  EXPECT_LT(std::fabs(currents(client)[0]), 1.0);
}

TEST_F(SimCurrentsTest, CurrentsPeakWhileTheArmAccelerates) {
  SimTestClient client(port());
  advance(0.05);
  const double restJoint1 = std::fabs(currents(client)[0]);
  const double restArm = armCurrent(client);
  // Joint 1 by 1 rad at 1 rad/s and 4 rad/s^2: 0.25 s accelerating, 0.75 s
  // at constant speed, 0.25 s braking.
  startJoint1Move(client, 1.0, 1.0, 4.0);
  double peak = 0, peakAt = -1, cruise = 0, cruiseArm = 0, accelArm = 0;
  for (int k = 1; k <= 120; ++k) {
    advance(0.01);
    const double t = 0.01 * k;
    const double i1 = std::fabs(currents(client)[0]);
    if (i1 > peak) {
      peak = i1;
      peakAt = t;
    }
    if (k == 20)
      accelArm = armCurrent(client);
    if (k == 60) {
      cruise = i1;
      cruiseArm = armCurrent(client);
    }
  }
  EXPECT_GT(peakAt, 0.0);
  EXPECT_LE(peakAt, 0.27) << "the peak came after the acceleration phase";
  EXPECT_GT(peak, 1.5 * cruise) << "peak " << peak << " mA, at constant speed " << cruise;
  EXPECT_GT(cruise, restJoint1) << "friction while moving";
  EXPECT_GT(accelArm, cruiseArm);
  EXPECT_GT(cruiseArm, restArm);
}

TEST_F(SimCurrentsTest, APushAboveTheClassThresholdRaisesACollisionAndStopsTheArm) {
  // The current a push adds per newton, measured at rest with a small one.
  const double down[3] = {0, 0, -1};
  std::vector<double> perNewton(6, 0.0), limits6;
  {
    SimTestClient client(port());
    advance(0.05);
    const std::vector<double> before = currents(client);
    const double small[3] = {0, 0, -10};
    size_t from = client.count();
    arm().push(small, 0.1);
    advance(0.02);
    const std::vector<double> during = currents(client);
    for (size_t j = 0; j < 6; ++j)
      perNewton[j] = std::fabs(during[j] - before[j]) / 10;
    ASSERT_TRUE(client.flush());
    EXPECT_EQ(client.waitEvent(8, 0ms, from), -1) << "a 10 N push is no collision";
    EXPECT_GT(perNewton[1], 1.0) << "a push on the tool must show on joint 2";
    limits6 = thresholds(client);
  }
  // The force at which the first joint reaches the class-6 threshold.
  double atThreshold = 1e9;
  for (size_t j = 0; j < 6; ++j)
    if (perNewton[j] > 0)
      atThreshold = std::min(atThreshold, limits6[j] / perNewton[j]);
  ASSERT_LT(atThreshold, 1e9);

  struct Case {
    int grade;
    double push;  // of the class-6 threshold force
    bool collides;
  };
  for (const Case& c :
       {Case{6, 0.8, false}, Case{6, 1.25, true}, Case{10, 0.8, true}, Case{0, 1.25, false}}) {
    SCOPED_TRACE(testing::Message() << "class " << c.grade << ", push " << c.push);
    restart();
    SimTestClient client(port());
    setClass(client, c.grade);
    const std::vector<double> limits = thresholds(client);
    if (c.grade > 6) {
      EXPECT_LT(limits[1], limits6[1]) << "a higher class is more sensitive";
    } else if (c.grade < 6) {
      EXPECT_GT(limits[1], limits6[1]);
    }
    startJoint1Move(client, 0.8, 0.5, 2.0);
    advance(0.3);
    size_t from = client.count();
    const double force[3] = {down[0] * c.push * atThreshold, down[1] * c.push * atThreshold,
                             down[2] * c.push * atThreshold};
    arm().push(force, 0.05);
    advance(0.1);
    ASSERT_TRUE(client.flush());
    if (!c.collides) {
      EXPECT_EQ(client.waitEvent(8, 0ms, from), -1);
      EXPECT_TRUE(arm().snapshot().moving);
      continue;
    }
    EXPECT_GE(client.waitEvent(8, 0ms, from), 0) << "no collision event";
    EXPECT_GE(client.waitEvent(25, 0ms, from), 0) << "no stop event";
    EXPECT_FALSE(arm().snapshot().moving);
    EXPECT_TRUE(arm().snapshot().collision);
  }
}

}  // namespace
