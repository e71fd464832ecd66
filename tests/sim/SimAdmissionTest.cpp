// Who the simulated controller serves: nothing but a login before a login,
// at most the configured number of connections, and a burst of connections
// accepted at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "CommunicationMateType.h"
#include "SimFixture.h"
#include "SimTestClient.h"
#include "WaitUntil.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

using namespace std::chrono_literals;
namespace pbm = kavi::robot::communication;
using rskavi_test::waitUntil;

namespace {

constexpr int kProcessFailed = 2;  // the controller's "request failed" code

class SimLoginGateTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.armReady = true; }
  bool useManualClock() const override { return true; }
};

TEST_F(SimLoginGateTest, EveryCommandButLoginIsRefusedUntilTheConnectionLogsIn) {
  SimTestClient stranger(port(), false);
  ASSERT_TRUE(stranger.connected());
  pbm::ProtoCommunicationGeneralData powerOff;
  powerOff.set_type(0);
  powerOff.add_property2(false);
  struct Case {
    int type;
    std::string text;
  };
  const Case cases[] = {
      {CommunicationType_RobotShutdown, ""},
      {CommunicationType_SetRobotPowerStatus, powerOff.SerializeAsString()},
      {CommunicationType_EnableRealTimeJointAnglePush, ""},
      {CommunicationType_RobotHandShake, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.type));
    const int i = stranger.request(c.type, c.text);
    ASSERT_GE(i, 0) << "no answer";
    EXPECT_EQ(stranger.commonCode(i), kProcessFailed);
  }
  // A query is refused in its own response type.
  const int q = stranger.request(CommunicationType_GetRobotJointAngle, "");
  ASSERT_GE(q, 0);
  kavi::robot::common::ProtoJointAngleResponse angles;
  ASSERT_TRUE(angles.ParseFromString(stranger.frame(q).text));
  ASSERT_GT(angles.errorinfo_size(), 0);
  EXPECT_EQ(angles.errorinfo(0).errorcode(), kProcessFailed);

  // Nothing of it took effect: still powered, no pushes.
  const size_t from = stranger.count();
  advance(1.0);
  ASSERT_TRUE(arm().snapshot().powered);
  EXPECT_EQ(stranger.countType(CommunicationType_RealTimeRobotJointAngle, from), 0u);

  // After a login the same connection is served.
  pbm::ProtoRequestLogin login;
  login.set_username("a");
  login.set_passwd("b");
  ASSERT_GE(stranger.request(CommunicationType_Login, login), 0);
  const int s = stranger.request(CommunicationType_RobotShutdown, "");
  ASSERT_GE(s, 0);
  EXPECT_EQ(stranger.commonCode(s), 0);
  ASSERT_TRUE(stranger.flush());  // the shut-down has begun
  advance(1.0);
  EXPECT_FALSE(arm().snapshot().powered);
}

class SimClientLimitTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override { c.maxClients = 2; }
};

TEST_F(SimClientLimitTest, TheConnectionBeyondTheLimitIsClosedAndItsPlaceFreesWhenOneLeaves) {
  auto first = std::make_unique<SimTestClient>(port());
  SimTestClient second(port());
  ASSERT_TRUE(first->flush());
  ASSERT_TRUE(second.flush());
  SimTestClient third(port(), false);
  ASSERT_TRUE(third.connected());
  EXPECT_TRUE(third.waitClosed(3000ms)) << "a third connection was kept open";
  EXPECT_EQ(sim().sessionCount(), 2u);

  first.reset();
  ASSERT_TRUE(waitUntil([&] { return sim().sessionCount() == 1; }));
  SimTestClient next(port());
  EXPECT_TRUE(next.flush()) << "the freed place was not given to the next connection";
}

class SimLoginDeadlineTest : public SimFixture {
 protected:
  void configure(kavisim::SimConfig& c) override {
    c.maxClients = 2;
    c.loginSeconds = 1.0;
  }
  bool useManualClock() const override { return true; }
};

TEST_F(SimLoginDeadlineTest, AConnectionThatDoesNotLogInInTimeIsClosedAndFreesItsPlace) {
  SimTestClient stranger(port(), false);
  SimTestClient member(port());
  ASSERT_TRUE(member.flush());
  ASSERT_TRUE(waitUntil([&] { return sim().sessionCount() == 2; }));
  advance(0.5);
  EXPECT_FALSE(stranger.waitClosed(100ms)) << "closed before its time was up";
  advance(1.0);
  EXPECT_TRUE(stranger.waitClosed(3000ms)) << "a connection that never logged in was kept";
  EXPECT_TRUE(member.flush()) << "the logged-in connection was closed too";
  SimTestClient next(port());
  EXPECT_TRUE(next.flush()) << "the place was not freed";
}

// Connects `count` sockets at once; the seconds the slowest one took to be
// connected, or a negative value when one had not connected after 5 s.
double burstConnect(int port, int count) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> fds;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    fds.push_back({fd, POLLOUT, 0});
  }
  size_t open = fds.size();
  double slowest = 0;
  const auto deadline = start + 5s;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds.data(), fds.size(), 50) <= 0)
      continue;
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0)
        continue;
      slowest = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      close(p.fd);
      p.fd = -1;  // poll skips it from now on
      --open;
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0)
      close(p.fd);
  return open == 0 ? slowest : -1;
}

TEST_F(SimFixture, ABurstOfConnectionsIsAcceptedWithoutWaitingForRetransmits) {
  // A connection attempt that finds the listen queue full waits a second for
  // its retransmit; a burst of 300 must fit.
  const double slowest = burstConnect(port(), 300);
  ASSERT_GE(slowest, 0) << "not every connection was accepted within 5 s";
  EXPECT_LT(slowest, 0.9) << "the slowest connection took " << slowest << " s";
}

}  // namespace
