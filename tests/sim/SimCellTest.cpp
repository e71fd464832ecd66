// A cell of simulated arms in one process: each arm answers on its own port
// with its own model, state, IO board and faults, events reach only its own
// clients, and one clock steps them all.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CommunicationMateType.h"
#include "ManualClock.h"
#include "RobotEventTypes.h"
#include "SimCell.h"
#include "SimTestClient.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace {

using namespace std::chrono_literals;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

// The arm model a controller reports at login.
int loginModel(int port) {
  SimTestClient client(port, false);
  pbm::ProtoRequestLogin login;
  login.set_username("u");
  login.set_passwd("p");
  const int i = client.request(CommunicationType_Login, login);
  pbc::ProtoResponseRobotDhParam dh;
  return i >= 0 && dh.ParseFromString(client.frame(i).text) ? dh.robottype() : -1;
}

class SimCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavisim::SimConfig base;
    base.port = 0;
    std::string error;
    auto configs = kavisim::cellConfigs(base, 3, {0, 3, 5}, &error);
    ASSERT_EQ(3u, configs.size()) << error;
    m_cell = std::make_unique<kavisim::SimCell>(configs, m_clock);
    ASSERT_TRUE(m_cell->start(&error)) << error;
  }
  kavisim::SimServer& arm(size_t k) { return m_cell->server(k); }

  std::shared_ptr<kavisim::ManualClock> m_clock = std::make_shared<kavisim::ManualClock>();
  std::unique_ptr<kavisim::SimCell> m_cell;
};

TEST_F(SimCellTest, EachArmIsAControllerOfItsOwn) {
  ASSERT_EQ(3u, m_cell->size());
  const int models[] = {0, 3, 5};
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(models[k], loginModel(arm(k).port())) << "arm " << k;

  SimTestClient c0(arm(0).port()), c1(arm(1).port()), c2(arm(2).port());
  ASSERT_TRUE(c0.connected() && c1.connected() && c2.connected());

  // An input driven on arm 1 is reported to arm 1's clients and read back
  // there only.
  ASSERT_TRUE(arm(1).ioBoard().setInput("U_DI_00", 1));
  EXPECT_GE(c1.waitEvent(krn::RobotEvent_InterfacBoardDIChanged, 2000ms), 0);
  auto firstDi = [](SimTestClient& c) {
    pbm::ProtoCommunicationRobotDiagnosisIOData di;
    const int i = c.request(CommunicationType_GetInterfaceBoardAllDIData, "");
    return i >= 0 && di.ParseFromString(c.frame(i).text) && di.iodesc_size() > 36
               ? static_cast<int>(di.iodesc(36).value())
               : -1;
  };
  EXPECT_EQ(1, firstDi(c1));
  EXPECT_EQ(0, firstDi(c0));
  EXPECT_EQ(0, firstDi(c2));

  // A fault of arm 2 refuses on arm 2 only.
  kavisim::CommandFault refuse;
  refuse.errorCode = 7;
  arm(2).faults().set(CommunicationType_CollisionRecover, refuse);
  SimTestClient* clients[] = {&c0, &c1, &c2};
  for (size_t k = 0; k < 3; ++k) {
    const int i = clients[k]->request(CommunicationType_CollisionRecover, "");
    ASSERT_GE(i, 0) << "arm " << k;
    EXPECT_EQ(k == 2 ? 7 : 0, clients[k]->commonCode(i)) << "arm " << k;
  }

  // An event raised on arm 0 reaches arm 0's clients alone.
  arm(0).pushEvent(krn::RobotEvent_RobotErrorInfoNotify, 0, "{}");
  EXPECT_GE(c0.waitEvent(krn::RobotEvent_RobotErrorInfoNotify, 2000ms), 0);
  ASSERT_TRUE(c1.flush());
  ASSERT_TRUE(c2.flush());
  EXPECT_LT(c1.waitEvent(krn::RobotEvent_RobotErrorInfoNotify, 0ms), 0);
  EXPECT_LT(c2.waitEvent(krn::RobotEvent_RobotErrorInfoNotify, 0ms), 0);
}

TEST_F(SimCellTest, OneClockStepsEveryArm) {
  int ran[3] = {0, 0, 0};
  for (size_t k = 0; k < 3; ++k)
    arm(k).arm().schedule(0.010, [&ran, k] { ++ran[k]; });
  m_clock->advance(0.009);
  EXPECT_EQ(0, ran[0] + ran[1] + ran[2]);
  m_clock->advance(0.002);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(1, ran[k]) << "arm " << k;

  // An arm that stops leaves the step; the others go on.
  arm(1).stop();
  for (size_t k = 0; k < 3; k += 2)
    arm(k).arm().schedule(0.005, [&ran, k] { ++ran[k]; });
  m_clock->advance(0.006);
  EXPECT_EQ(2, ran[0]);
  EXPECT_EQ(2, ran[2]);
}

// Independent controllers do not push in step with each other: the arms of
// a cell spread their pushes over the push period instead of sending them all
// in one burst.
TEST_F(SimCellTest, ArmsPushAtDifferentStepsOfThePeriod) {
  std::vector<std::unique_ptr<SimTestClient>> clients;
  for (size_t k = 0; k < 3; ++k) {
    clients.push_back(std::make_unique<SimTestClient>(arm(k).port()));
    ASSERT_GE(clients[k]->request(CommunicationType_EnableRealTimeJointStatusPush, ""), 0);
  }
  // The step (of the 5-ms period at 200 Hz) of each arm's first push.
  int firstPush[3] = {-1, -1, -1};
  for (int step = 0; step < 10; ++step) {
    m_clock->advance(0.001);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_TRUE(clients[k]->flush());
      if (firstPush[k] < 0 && clients[k]->countType(CommunicationType_RealTimeJointStatus) > 0)
        firstPush[k] = step % 5;
    }
  }
  for (size_t k = 0; k < 3; ++k)
    ASSERT_GE(firstPush[k], 0) << "arm " << k << " did not push";
  EXPECT_NE(firstPush[0], firstPush[1]);
  EXPECT_NE(firstPush[1], firstPush[2]);
  EXPECT_NE(firstPush[0], firstPush[2]);
}

}  // namespace
