// The simulator's live view: the arm geometry it draws, the paths it answers,
// its fault buttons, and its stream, including a browser that never reads.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "CommunicationMateType.h"
#include "JointPlan.h"
#include "SimArmGeometry.h"
#include "SimFixture.h"
#include "SimKinematics.h"
#include "SimTestClient.h"
#include "SimWebServer.h"
#include "WaitUntil.h"

using namespace kavisim;
using rskavi_test::waitUntil;
using std::chrono::milliseconds;

namespace {

double dist(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(SimArmGeometryTest, ChainEndsAtTheForwardPoseWithLinksOfTheModelsLengths) {
  const double poses[][6] = {{0, 0, 0, 0, 0, 0},
                             {0.4, -0.7, 1.1, 0.3, -1.2, 2.0},
                             {-2.5, 1.3, -0.4, 2.2, 0.9, -3.0},
                             {3.1, -1.5, 2.6, -2.9, 1.57, 0.1}};
  for (int model : {0, 3, 6}) {
    double dh[6];
    ASSERT_TRUE(SimKinematics::selectModel(model, dh));
    for (const auto& theta : poses) {
      SCOPED_TRACE("model " + std::to_string(model) + ", theta1 " + std::to_string(theta[0]));
      const ArmChain c = SimArmGeometry::chain(dh, theta);
      const SimPose pose = SimKinematics::fk(theta);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c.points[6][k], pose.p[k], 1e-9);
      double r[9];
      SimKinematics::quatToMatrix(pose.q, r);
      for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(c.flangeRot[k], r[k], 1e-9);
      // Base, shoulder height, lateral offset, upper arm, forearm, wrist, flange.
      const double lengths[6] = {dh[2], dh[3], dh[0], dh[1], dh[4], dh[5]};
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(dist(c.points[i], c.points[i + 1]), lengths[i], 1e-9) << "link " << i;
      // Joints 2..4 turn about one lateral axis; joint 6 about the flange z.
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(c.axes[1][k], c.axes[3][k], 1e-12);
        EXPECT_NEAR(c.axes[5][k], r[3 * k + 2], 1e-12);
      }
    }
  }
  double dh[6];
  SimKinematics::selectModel(0, dh);
}

// Reads from a raw socket until `needle` shows up or the time runs out.
bool readUntil(int fd, const std::string& needle, std::string& got, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  timeval tv{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char buf[4096];
  while (got.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n == 0)
      return false;
    if (n > 0)
      got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

int connectTo(int port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void sendText(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), 0), ssize_t(text.size()));
}

class SimWebTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    startView(false);
  }
  void TearDown() override {
    m_view.reset();
    SimFixture::TearDown();
  }
  void startView(bool control) {
    m_view.reset();
    SimWebConfig c;
    c.webRoot = KAVISIM_WEB_SOURCE_DIR;
    c.control = control;
    m_view = std::make_unique<SimWebServer>(sim(), c);
    std::string error;
    ASSERT_TRUE(m_view->start(&error)) << error;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", m_view->port());
    c.set_read_timeout(5, 0);
    return c;
  }
  rapidjson::Document frame() {
    rapidjson::Document d;
    d.Parse(m_view->frameJson().c_str());
    return d;
  }
  std::unique_ptr<SimWebServer> m_view;
};

TEST_F(SimWebTest, AnswersOnlyItsOwnPaths) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* bodyHas;
  };
  const Case cases[] = {
      {"GET", "/", 200, "<canvas id=\"plot\""},
      {"GET", "/app.js", 200, "EventSource"},
      {"GET", "/style.css", 200, "#panel"},
      {"GET", "/three/three.min.js", 200, "REVISION"},
      {"GET", "/three/OrbitControls.js", 200, "OrbitControls"},
      {"GET", "/api/model", 200, "\"D6\":0.094"},
      {"GET", "/api/frame", 200, "\"joints\":"},
      {"GET", "/index.html", 404, nullptr},
      {"GET", "/../../etc/passwd", 404, nullptr},
      {"GET", "/three/../../../../etc/passwd", 404, nullptr},
      {"GET", "/three/three.module.js", 404, nullptr},
      {"POST", "/api/control/estop", 404, nullptr},  // read-only unless asked
      {"POST", "/", 404, nullptr},
  };
  auto http = client();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto res =
        std::string(c.method) == "GET" ? http.Get(c.path) : http.Post(c.path, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.bodyHas) {
      EXPECT_NE(res->body.find(c.bodyHas), std::string::npos);
    }
  }
  EXPECT_FALSE(arm().snapshot().softEmergency);
}

TEST_F(SimWebTest, RefusesAHostNameThatIsNotLoopback) {
  auto http = client();
  auto bad = http.Get("/api/frame", {{"Host", "attacker.example:8080"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 403);
  for (const char* host : {"localhost:1", "127.0.0.1", "[::1]:80"}) {
    auto ok = http.Get("/api/frame", {{"Host", host}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << host;
  }
}

TEST_F(SimWebTest, FaultButtonsTripTheSwitchesOnlyFromThePage) {
  startView(true);
  auto http = client();
  auto forged =
      http.Post("/api/control/estop", "", "text/plain");  // as a form from elsewhere would
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403);
  EXPECT_FALSE(arm().snapshot().softEmergency);

  const httplib::Headers page = {{"X-Kavi-Control", "1"}};
  ASSERT_EQ(http.Post("/api/control/estop", page, "", "text/plain")->status, 200);
  EXPECT_TRUE(arm().snapshot().softEmergency);
  ASSERT_EQ(http.Post("/api/control/estop-release", page, "", "text/plain")->status, 200);
  EXPECT_FALSE(arm().snapshot().softEmergency);
  ASSERT_EQ(http.Post("/api/control/collision", page, "", "text/plain")->status, 200);
  EXPECT_TRUE(arm().snapshot().collision);

  const int controller = connectTo(port());
  ASSERT_GE(controller, 0);
  ASSERT_TRUE(waitUntil([&] { return sim().sessionCount() == 1; }));
  ASSERT_EQ(http.Post("/api/control/drop", page, "", "text/plain")->status, 200);
  std::string got;
  EXPECT_FALSE(readUntil(controller, "never", got, milliseconds(3000)));  // closed: recv gives 0
  EXPECT_TRUE(waitUntil([&] { return sim().sessionCount() == 0; }));
  close(controller);
}

TEST_F(SimWebTest, StreamCarriesJointsStateEventsAndOutputs) {
  const double q[6] = {0.1, -0.2, 0.3, -0.4, 0.5, -0.6};
  arm().setJoints(q);
  std::vector<IoChange> changes;
  ASSERT_EQ(sim().ioBoard().write(IoKind::DO, 0, 1, changes), kIoOk);
  sim().pushEvent(7, 42, "hello \"view\"");

  const int fd = connectTo(m_view->port());
  ASSERT_GE(fd, 0);
  sendText(fd, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  ASSERT_TRUE(readUntil(fd, "\n\n", got, milliseconds(5000))) << got;
  EXPECT_NE(got.find("text/event-stream"), std::string::npos);
  ASSERT_TRUE(readUntil(fd, "}\n\n", got, milliseconds(5000))) << got;
  close(fd);

  const size_t start = got.find("data: ");
  ASSERT_NE(start, std::string::npos);
  const std::string json = got.substr(start + 6, got.find("\n\n", start) - start - 6);
  rapidjson::Document d;
  ASSERT_FALSE(d.Parse(json.c_str()).HasParseError()) << json;
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(d["joints"][i].GetDouble(), q[i], 1e-6);
  EXPECT_NEAR(d["points"][6][2].GetDouble(), SimKinematics::fk(q).p[2], 1e-5);
  EXPECT_FALSE(d["state"]["moving"].GetBool());
  const auto& events = d["events"];
  ASSERT_GT(events.Size(), 0u);
  const auto& last = events[events.Size() - 1];
  EXPECT_EQ(last["code"].GetInt(), 42);
  EXPECT_STREQ(last["text"].GetString(), "hello \"view\"");
  ASSERT_GT(d["outputs"].Size(), 0u);
  EXPECT_EQ(d["outputs"][0]["value"].GetDouble(), 1.0);
}

TEST_F(SimWebTest, ABrowserThatNeverReadsSlowsNeitherTheArmNorTheControllerConnections) {
  arm().makeReady();
  SimTestClient controller(port());
  ASSERT_GE(controller.request(CommunicationType_EnableRealTimeJointAnglePush, ""), 0);
  const double from[6] = {0, 0, 0, 0, 0, 0};
  const double to[6] = {1.2, -0.8, 1.0, 0.6, -0.9, 1.5};
  const double v[6] = {1, 1, 1, 1, 1, 1};
  const double a[6] = {2, 2, 2, 2, 2, 2};
  auto runMove = [&](const double* target, const double* start) {
    const char* reason = nullptr;
    auto plan = std::make_unique<JointPlan>(start, target, v, a);
    const double planned = plan->duration();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(arm().startMove(std::move(plan), false, &reason), 0) << (reason ? reason : "");
    EXPECT_TRUE(waitUntil([&] { return !arm().snapshot().moving; }, milliseconds(20000)));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - planned;
  };

  // Several never-reading browsers with tiny receive windows, open during the move.
  int stalled[3];
  for (int& fd : stalled) {
    fd = connectTo(m_view->port(), 1024);
    ASSERT_GE(fd, 0);
    sendText(fd, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  ASSERT_TRUE(waitUntil([&] { return m_view->streamCount() == 3; }));
  const size_t pushesBefore = controller.countType(CommunicationType_RealTimeRobotJointAngle);
  const auto t0 = std::chrono::steady_clock::now();
  const double late = runMove(to, from);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The arm keeps to its plan: only the machine's scheduling may add a little.
  EXPECT_LT(late, 0.3) << "the move took " << late << " s longer than planned";
  // The controller connection kept its push rate meanwhile.
  const double rate =
      (controller.countType(CommunicationType_RealTimeRobotJointAngle) - pushesBefore) / seconds;
  EXPECT_NEAR(rate, sim().config().pushHz, 0.15 * sim().config().pushHz);
  EXPECT_TRUE(waitUntil([&] { return m_view->droppedFrames() > 0; }, milliseconds(5000)));

  // A reading browser still gets fresh frames meanwhile.
  const int reader = connectTo(m_view->port());
  ASSERT_GE(reader, 0);
  sendText(reader, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  EXPECT_TRUE(readUntil(reader, "\"joints\":[1.2", got, milliseconds(5000)));
  close(reader);
  for (int fd : stalled)
    close(fd);
  // Vanished browsers are forgotten.
  EXPECT_TRUE(waitUntil([&] { return m_view->streamCount() == 0; }, milliseconds(10000)));
}

}  // namespace
