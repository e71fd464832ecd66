// The simulator's live view: the arm geometry it draws, the paths it answers,
// its fault buttons, and its stream, including a browser that never reads.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommunicationMateType.h"
#include "JointPlan.h"
#include "SimArmGeometry.h"
#include "SimCell.h"
#include "SimFixture.h"
#include "SimKinematics.h"
#include "SimTestClient.h"
#include "SimWebServer.h"
#include "WaitUntil.h"

using namespace kavisim;
using rskavi_test::waitUntil;
using std::chrono::milliseconds;

namespace {

// Euclidean distance between two 3-vectors; the chain test uses it to measure each drawn link.
double dist(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// For three models and four poses, the drawn chain must end where forward kinematics puts the
// flange, carry the same flange rotation, have segments whose lengths come from the model's DH
// entries, and keep the expected relations between joint axes.
TEST(SimArmGeometryTest, ChainEndsAtTheForwardPoseWithLinksOfTheModelsLengths) {
  const double poses[][6] = {{0, 0, 0, 0, 0, 0},
                             {0.4, -0.7, 1.1, 0.3, -1.2, 2.0},
                             {-2.5, 1.3, -0.4, 2.2, 0.9, -3.0},
                             {3.1, -1.5, 2.6, -2.9, 1.57, 0.1}};
  // fk below takes no DH table, so it works from the model selectModel made current; chain gets
  // the same table through dh, and both must agree for every pose.
  for (int model : {0, 3, 6}) {
    double dh[6];
    ASSERT_TRUE(SimKinematics::selectModel(model, dh));
    for (const auto& theta : poses) {
      SCOPED_TRACE("model " + std::to_string(model) + ", theta1 " + std::to_string(theta[0]));
      const ArmChain c = SimArmGeometry::chain(dh, theta);
      const SimPose pose = SimKinematics::fk(theta);
      // points holds seven entries, base to flange, so points[6] is the flange end compared with
      // the fk position.
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c.points[6][k], pose.p[k], 1e-9);
      // The quaternion from fk becomes a 3x3 matrix so the chain's flangeRot can be compared entry
      // by entry; r[3*k+2] later picks component k of the flange z axis.
      double r[9];
      SimKinematics::quatToMatrix(pose.q, r);
      for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(c.flangeRot[k], r[k], 1e-9);
      // Base, shoulder height, lateral offset, upper arm, forearm, wrist, flange.
      const double lengths[6] = {dh[2], dh[3], dh[0], dh[1], dh[4], dh[5]};
      // Seven points give six segments, so i + 1 reaches 6 at most.
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(dist(c.points[i], c.points[i + 1]), lengths[i], 1e-9) << "link " << i;
      // Joints 2..4 turn about one lateral axis; joint 6 about the flange z.
      for (int k = 0; k < 3; ++k) {
        // axes[1] and axes[3] belong to joints 2 and 4; equal components mean the same axis
        // direction, not only parallel lines.
        EXPECT_NEAR(c.axes[1][k], c.axes[3][k], 1e-12);
        EXPECT_NEAR(c.axes[5][k], r[3 * k + 2], 1e-12);
      }
    }
  }
  // The loop leaves model 6 selected; choosing model 0 again keeps later tests, which call fk
  // without choosing a model, from inheriting it.
  double dh[6];
  SimKinematics::selectModel(0, dh);
}

// Reads from a raw socket until `needle` shows up or the time runs out.
bool readUntil(int fd, const std::string& needle, std::string& got, milliseconds timeout) {
  // The deadline covers the whole wait, however many recv calls it takes.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A 100 ms receive time-out makes recv return even when nothing arrives, so the deadline is
  // checked at least that often.
  timeval tv{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char buf[4096];
  // The search runs over everything gathered so far, including text from earlier calls that share
  // `got`, so a needle split across two reads is still found.
  while (got.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    // A zero return is an orderly close by the peer; a negative return (time-out or error) just
    // loops until the deadline.
    if (n == 0)
      return false;
    if (n > 0)
      got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Returns a connected loopback socket or -1.
int connectTo(int port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The receive buffer is set before connect so the window offered from the handshake on is
  // already small; a peer that never reads then fills it after about that many bytes.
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
  // A send that takes only part of the text counts as a failure; no retry is made.
  ASSERT_EQ(send(fd, text.data(), text.size(), 0), ssize_t(text.size()));
}

// What came back for one request on a fresh connection.
struct Exchange {
  int status = 0;       // of the answer's status line; 0 when none came
  bool closed = false;  // the server closed the connection after it
  double seconds = -1;  // until the answer's head arrived; -1 when none came
};

// Sends `request` on a new connection and reads the answer until the server
// closes the connection or `timeout` passes.
Exchange exchange(int port, const std::string& request, milliseconds timeout) {
  // With the defaults an unreachable view reads as no answer: status 0, seconds -1, not closed.
  Exchange x;
  const int fd = connectTo(port);
  if (fd < 0)
    return x;
  // Timing starts before sending, so seconds includes the time the request took to go out.
  const auto start = std::chrono::steady_clock::now();
  // The server may close before it has read everything (that is the point).
  for (size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a write to a connection the server already closed into an error return
    // instead of a SIGPIPE that would end the test process; the loop also resumes after partial
    // sends.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  std::string got;
  // Only a head that starts with "HTTP/1.1 " counts; atoi then reads the code after those nine
  // characters, so "HTTP/1.1 431 Request Header Fields Too Large" gives 431.
  if (readUntil(fd, "\r\n\r\n", got, timeout) && got.rfind("HTTP/1.1 ", 0) == 0) {
    x.status = std::atoi(got.c_str() + 9);
    x.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // readUntil gives up at the deadline as well as at the close.
  const auto left =
      std::chrono::duration_cast<milliseconds>(start + timeout - std::chrono::steady_clock::now());
  // The needle can never appear, so readUntil returns false either at the close or at the
  // deadline; the time check separates the two. With 3000 ms and a close at 60 ms it returns at 60
  // ms and closed is true; if the server keeps the connection open it returns at the deadline and
  // the check fails.
  x.closed = left.count() > 0 && !readUntil(fd, "\x01never", got, left) &&
             std::chrono::steady_clock::now() < start + timeout;
  close(fd);
  return x;
}

class SimWebTest : public SimFixture {
 protected:
  // Every test starts with a read-only view; tests that need the fault buttons call
  // startView(true), which replaces it.
  void SetUp() override {
    SimFixture::SetUp();
    startView(false);
  }
  void TearDown() override {
    // The view was built on sim(), so it is destroyed before the fixture tears the simulator down.
    m_view.reset();
    SimFixture::TearDown();
  }
  void startView(bool control, const std::string& host = "127.0.0.1") {
    // The old view is destroyed before the new one is made, so at most one view runs at a time.
    m_view.reset();
    SimWebConfig c;
    c.host = host;
    // Page files such as "/" and "/app.js" are served from this directory.
    c.webRoot = KAVISIM_WEB_SOURCE_DIR;
    c.control = control;
    m_view = std::make_unique<SimWebServer>(sim(), c);
    std::string error;
    ASSERT_TRUE(m_view->start(&error)) << error;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", m_view->port());
    // A five-second read time-out makes an answer that never comes fail the request instead of
    // hanging the test.
    c.set_read_timeout(5, 0);
    return c;
  }
  // Reads the view's current frame directly, with no HTTP; a parse error is not checked here, so a
  // bad frame shows up as a failed member lookup.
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
  // "/" serves the page but "/index.html" does not, traversal paths and unlisted files get 404,
  // and a control POST is 404 because this view was started without control.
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
    // A failed connection leaves no status to compare, so it ends the test.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.bodyHas) {
      EXPECT_NE(res->body.find(c.bodyHas), std::string::npos);
    }
  }
  // The refused estop POST must have left the arm untouched.
  EXPECT_FALSE(arm().snapshot().softEmergency);
}

TEST_F(SimWebTest, AnswersOnlyLoopbackNamesAndItsOwnAddressAsHost) {
  // A name that merely starts like a loopback address can resolve anywhere
  // (DNS rebinding), so only exact names pass.
  struct Case {
    const char* host;
    int status;
  };
  // Names are matched without regard to case and with any port; IPv6 loopback passes only in
  // brackets, and an empty Host is refused.
  const Case cases[] = {
      {"localhost", 200},
      {"localhost:1", 200},
      {"LocalHost:8080", 200},
      {"127.0.0.1", 200},
      {"127.0.0.1:8080", 200},
      {"[::1]", 200},
      {"[::1]:80", 200},
      {"attacker.example:8080", 403},
      {"127.evil.example", 403},
      {"127.0.0.1.nip.io", 403},
      {"127.0.0.1.nip.io:80", 403},
      {"localhost.evil.example", 403},
      {"127.0.0.2", 403},
      {"[::1].evil", 403},
      {"::1", 403},
      {"", 403},
  };
  auto http = client();
  for (const Case& c : cases) {
    // Each request carries the case's name as its Host header; the path itself is always allowed.
    auto res = http.Get("/api/frame", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << "Host: " << c.host;
  }
}

TEST_F(SimWebTest, AViewOnAnotherLoopbackAddressAlsoAnswersThatAddress) {
  startView(false, "127.0.0.2");
  httplib::Client http("127.0.0.2", m_view->port());
  http.set_read_timeout(5, 0);
  const std::string own = "127.0.0.2:" + std::to_string(m_view->port());
  for (const auto& c : {std::make_pair(own.c_str(), 200), std::make_pair("127.0.0.2", 200),
                        std::make_pair("localhost", 200), std::make_pair("127.0.0.3", 403),
                        std::make_pair("127.0.0.2.evil", 403)}) {
    auto res = http.Get("/api/frame", {{"Host", c.first}});
    ASSERT_TRUE(res) << c.first;
    EXPECT_EQ(res->status, c.second) << "Host: " << c.first;
  }
}

TEST_F(SimWebTest, FaultButtonsTripTheSwitchesOnlyFromThePage) {
  startView(true);
  auto http = client();
  // Without the control header the POST is refused with 403 and the soft emergency stays off.
  auto forged =
      http.Post("/api/control/estop", "", "text/plain");  // as a form from elsewhere would
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403);
  EXPECT_FALSE(arm().snapshot().softEmergency);

  // This header marks requests from the view's own page; a plain cross-site form cannot add a
  // custom header.
  const httplib::Headers page = {{"X-Kavi-Control", "1"}};
  ASSERT_EQ(http.Post("/api/control/estop", page, "", "text/plain")->status, 200);
  EXPECT_TRUE(arm().snapshot().softEmergency);
  ASSERT_EQ(http.Post("/api/control/estop-release", page, "", "text/plain")->status, 200);
  EXPECT_FALSE(arm().snapshot().softEmergency);
  ASSERT_EQ(http.Post("/api/control/collision", page, "", "text/plain")->status, 200);
  EXPECT_TRUE(arm().snapshot().collision);

  // A raw controller connection is opened, and the session count is awaited, so "drop" has a
  // session to close.
  const int controller = connectTo(port());
  ASSERT_GE(controller, 0);
  ASSERT_TRUE(waitUntil([&] { return sim().sessionCount() == 1; }));
  ASSERT_EQ(http.Post("/api/control/drop", page, "", "text/plain")->status, 200);
  std::string got;
  EXPECT_FALSE(readUntil(controller, "never", got, milliseconds(3000)));  // closed: recv gives 0
  // The simulator must also have forgotten the dropped session.
  EXPECT_TRUE(waitUntil([&] { return sim().sessionCount() == 0; }));
  close(controller);
}

TEST_F(SimWebTest, AControlPostWithoutABodyIsAnsweredAtOnce) {
  startView(true);
  // One request has no Content-Length and one announces zero; both must be answered within a
  // second, so the server must not wait for a body in either.
  for (const char* length : {"", "Content-Length: 0\r\n"}) {
    SCOPED_TRACE(length);
    // Each round starts with the emergency cleared, so its softEmergency check reflects only its
    // own request.
    arm().clearSoftEmergency();
    const Exchange x =
        exchange(m_view->port(),
                 std::string("POST /api/control/estop HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "X-Kavi-Control: 1\r\nConnection: close\r\n") +
                     length + "\r\n",
                 milliseconds(3000));
    EXPECT_EQ(x.status, 200);
    EXPECT_LT(x.seconds, 1.0) << "answered after " << x.seconds << " s";
    EXPECT_TRUE(arm().snapshot().softEmergency);
  }
}

TEST_F(SimWebTest, OversizedHeadsAndUnwantedBodiesAreRefusedWithoutBeingRead) {
  startView(true);
  std::string manyHeaders = "GET /api/frame HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // A hundred short header lines.
  for (int i = 0; i < 100; ++i)
    manyHeaders += "X-Pad-" + std::to_string(i) + ": 1\r\n";
  std::string bigHeaders = "GET /api/frame HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Eight 8000-byte header lines, about 64 kB of head in all.
  for (int i = 0; i < 8; ++i)
    bigHeaders += "X-Pad-" + std::to_string(i) + ": " + std::string(8000, 'a') + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::string control = "X-Kavi-Control: 1\r\n";
  const Case cases[] = {
      {"100 headers", manyHeaders + "\r\n", 431},
      {"64 kB of headers", bigHeaders + "\r\n", 431},
      {"a 64 MB body announced to a control path from elsewhere",
       "POST /api/control/estop HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 67108864\r\n\r\n",
       403},
      {"a 64 MB body announced to a control path from the page",
       "POST /api/control/estop HTTP/1.1\r\nHost: 127.0.0.1\r\n" + control +
           "Content-Length: 67108864\r\n\r\n",
       413},
      {"a body on a control path",
       "POST /api/control/collision HTTP/1.1\r\nHost: 127.0.0.1\r\n" + control +
           "Content-Length: 5\r\n\r\nhello",
       413},
      {"a chunked body on a control path",
       "POST /api/control/collision HTTP/1.1\r\nHost: 127.0.0.1\r\n" + control +
           "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       413},
      {"a body on a GET",
       "GET /api/frame HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 413},
      {"a POST without a body to a path that takes none",
       "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The announced bodies are never sent; an answer within a second shows the server refused
    // without waiting for them.
    const Exchange x = exchange(m_view->port(), c.request, milliseconds(3000));
    EXPECT_EQ(x.status, c.status);
    EXPECT_LT(x.seconds, 1.0) << "answered after " << x.seconds << " s";
    // Only the 404 is exempt, as a plain not-found answer may keep the connection open.
    if (c.status != 404) {
      EXPECT_TRUE(x.closed) << "the connection stayed open after a refused request";
    }
  }
  // None of the refused control requests took effect.
  EXPECT_FALSE(arm().snapshot().softEmergency);
  EXPECT_FALSE(arm().snapshot().collision);
  // After all the refusals the view still answers normal requests.
  auto res = client().Get("/api/frame");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(SimWebTest, SlowClientsAreCutOffAndStarveNeitherTheViewNorTheController) {
  // Clients that send their request a byte at a time and never finish it.
  constexpr int kSlow = 12;
  const auto start = std::chrono::steady_clock::now();
  // Ten seconds bound every slow thread, so the test ends even if the server never cuts them off.
  const auto giveUp = start + std::chrono::seconds(10);
  std::atomic<int> connected{0};
  std::vector<double> cutAfter(kSlow, -1);
  std::vector<std::thread> slow;
  for (int k = 0; k < kSlow; ++k) {
    slow.emplace_back([&, k] {
      const int fd = connectTo(m_view->port());
      if (fd < 0)
        return;
      ++connected;
      const std::string head = "GET /api/frame HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      // One byte per turn and up to 200 ms of polling: about five bytes a second, and after the
      // head only 'a's, so the header line never ends.
      for (size_t i = 0; std::chrono::steady_clock::now() < giveUp; ++i) {
        const char byte = i < head.size() ? head[i] : 'a';
        if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
          break;
        pollfd p{fd, POLLIN, 0};
        // Anything readable is drained; a recv of zero or less means the server closed, and the
        // client counts as cut off.
        if (poll(&p, 1, 200) > 0) {
          char buf[512];
          if (recv(fd, buf, sizeof(buf), 0) <= 0)
            break;
        }
      }
      // Each thread writes only its own slot, read after join; a slot stays -1 when the connect
      // failed.
      cutAfter[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      close(fd);
    });
  }
  ASSERT_TRUE(waitUntil([&] { return connected == kSlow; }));

  // The view keeps answering meanwhile, and so does the controller.
  auto http = client();
  // A one-second read time-out keeps a stalled answer from using the whole measuring second.
  http.set_read_timeout(1, 0);
  int answers = 0;
  const auto measureEnd = std::chrono::steady_clock::now() + milliseconds(1000);
  while (std::chrono::steady_clock::now() < measureEnd) {
    auto res = http.Get("/api/frame");
    if (res && res->status == 200)
      ++answers;
  }
  // At least twenty answers in one second while all twelve slow clients stay connected.
  EXPECT_GE(answers, 20) << "answers to /api/frame in one second while " << kSlow
                         << " clients dribble";
  // The client logs in and flush waits for an answer, showing the controller port still serves
  // meanwhile.
  SimTestClient controller(port());
  EXPECT_TRUE(controller.flush());

  for (auto& t : slow)
    t.join();
  for (int k = 0; k < kSlow; ++k) {
    EXPECT_GE(cutAfter[k], 0) << "client " << k;
    // Measured from the start of the test, each slow client must be cut off within six seconds.
    EXPECT_LT(cutAfter[k], 6.0) << "client " << k << " was not cut off: its request never ends";
  }
}

// The view names the brake state as the diagnosis record does: true = engaged.
TEST_F(SimWebTest, StateShowsTheBrakesEngagedUntilReleased) {
  // A fresh arm reports its brakes as engaged.
  rapidjson::Document before = frame();
  ASSERT_TRUE(before["state"].HasMember("brakesEngaged"));
  EXPECT_TRUE(before["state"]["brakesEngaged"].GetBool());
  // makeReady releases the brakes, and the next frame must report that.
  arm().makeReady();
  EXPECT_FALSE(frame()["state"]["brakesEngaged"].GetBool());
}

TEST_F(SimWebTest, StreamCarriesJointsStateEventsAndOutputs) {
  const double q[6] = {0.1, -0.2, 0.3, -0.4, 0.5, -0.6};
  arm().setJoints(q);
  std::vector<IoChange> changes;
  ASSERT_EQ(sim().ioBoard().write(IoKind::DO, 0, 1, changes), kIoOk);
  // The quotes in the text check that the stream escapes them in its JSON.
  sim().pushEvent(7, 42, "hello \"view\"");

  const int fd = connectTo(m_view->port());
  ASSERT_GE(fd, 0);
  sendText(fd, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  // The head ends in "\r\n\r\n", which holds no "\n\n", so this waits for the first complete
  // stream message; the head's content type is then checked.
  ASSERT_TRUE(readUntil(fd, "\n\n", got, milliseconds(5000))) << got;
  EXPECT_NE(got.find("text/event-stream"), std::string::npos);
  // Waits for a message whose JSON ends before the blank line, the frame parsed below.
  ASSERT_TRUE(readUntil(fd, "}\n\n", got, milliseconds(5000))) << got;
  close(fd);

  const size_t start = got.find("data: ");
  ASSERT_NE(start, std::string::npos);
  // Skips the six characters of "data: " and stops before the blank line.
  const std::string json = got.substr(start + 6, got.find("\n\n", start) - start - 6);
  rapidjson::Document d;
  ASSERT_FALSE(d.Parse(json.c_str()).HasParseError()) << json;
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(d["joints"][i].GetDouble(), q[i], 1e-6);
  // The flange height in the frame must match fk for the set joints.
  EXPECT_NEAR(d["points"][6][2].GetDouble(), SimKinematics::fk(q).p[2], 1e-5);
  EXPECT_FALSE(d["state"]["moving"].GetBool());
  const auto& events = d["events"];
  ASSERT_GT(events.Size(), 0u);
  const auto& last = events[events.Size() - 1];
  EXPECT_EQ(last["code"].GetInt(), 42);
  EXPECT_STREQ(last["text"].GetString(), "hello \"view\"");
  ASSERT_GT(d["outputs"].Size(), 0u);
  // Digital output 0, written as 1 above, shows in the frame.
  EXPECT_EQ(d["outputs"][0]["value"].GetDouble(), 1.0);
}

TEST_F(SimWebTest, ABrowserThatNeverReadsSlowsNeitherTheArmNorTheControllerConnections) {
  arm().makeReady();
  SimTestClient controller(port());
  // Joint-angle pushes are turned on so their rate can be measured during the move.
  ASSERT_GE(controller.request(CommunicationType_EnableRealTimeJointAnglePush, ""), 0);
  const double from[6] = {0, 0, 0, 0, 0, 0};
  const double to[6] = {1.2, -0.8, 1.0, 0.6, -0.9, 1.5};
  const double v[6] = {1, 1, 1, 1, 1, 1};
  const double a[6] = {2, 2, 2, 2, 2, 2};
  // Returns how much longer the move took than its plan; startMove is given ownership of the plan,
  // so its duration is read first.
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
    // A 1024-byte receive buffer lets the stalled streams' windows fill almost at once.
    fd = connectTo(m_view->port(), 1024);
    ASSERT_GE(fd, 0);
    sendText(fd, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  // All three streams must be registered before the move, so they are open for its whole length.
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
  // The push rate during the move must stay within 15% of the configured rate.
  EXPECT_NEAR(rate, sim().config().pushHz, 0.15 * sim().config().pushHz);
  // Frames the stalled streams could not take must be counted as dropped rather than waited for.
  EXPECT_TRUE(waitUntil([&] { return m_view->droppedFrames() > 0; }, milliseconds(5000)));

  // A reading browser still gets fresh frames meanwhile.
  const int reader = connectTo(m_view->port());
  ASSERT_GE(reader, 0);
  sendText(reader, "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  // A stream opened after the move sees joint 1 at its target of 1.2.
  EXPECT_TRUE(readUntil(reader, "\"joints\":[1.2", got, milliseconds(5000)));
  close(reader);
  for (int fd : stalled)
    close(fd);
  // Vanished browsers are forgotten.
  EXPECT_TRUE(waitUntil([&] { return m_view->streamCount() == 0; }, milliseconds(10000)));
}

}  // namespace

// The view of a cell: the arm list, each path for the arm its "?arm=K"
// names, a clear refusal for an arm the cell does not have, the fault
// switches of one arm, and a stream per arm.
TEST(SimWebCellTest, ServesEveryArmOfACell) {
  kavisim::SimConfig base;
  base.port = 0;
  // A cell of two arms with models 0 and 3.
  kavisim::SimCell cell(kavisim::cellConfigs(base, 2, {0, 3}));
  std::string error;
  ASSERT_TRUE(cell.start(&error)) << error;
  const double q1[6] = {0.5, -0.4, 1.2, 0.3, 1.1, -0.7};
  cell.server(1).arm().setJoints(q1);
  SimWebConfig c;
  c.webRoot = KAVISIM_WEB_SOURCE_DIR;
  c.control = true;
  // One view serves all the cell's servers and is started with control, so the fault switches
  // answer.
  SimWebServer view(cell.servers(), c);
  ASSERT_TRUE(view.start(&error)) << error;
  httplib::Client http("127.0.0.1", view.port());
  http.set_read_timeout(5, 0);

  // Returns an empty document on any failure, so the IsArray and IsObject checks below catch
  // errors.
  auto json = [&](const std::string& path) {
    rapidjson::Document d;
    auto res = http.Get(path);
    if (res && res->status == 200)
      d.Parse(res->body.c_str());
    return d;
  };
  rapidjson::Document arms = json("/api/arms");
  ASSERT_TRUE(arms.IsArray() && arms.Size() == 2);
  for (rapidjson::SizeType k = 0; k < 2; ++k) {
    EXPECT_EQ(static_cast<int>(k), arms[k]["arm"].GetInt());
    EXPECT_EQ(k == 0 ? 0 : 3, arms[k]["model"].GetInt());
    EXPECT_EQ(cell.server(k).port(), arms[k]["port"].GetInt());
  }
  rapidjson::Document model = json("/api/model?arm=1");
  ASSERT_TRUE(model.IsObject());
  EXPECT_EQ(3, model["model"].GetInt());
  EXPECT_EQ(2, model["arms"].GetInt());
  // Without "?arm=" the paths answer for arm 0.
  EXPECT_EQ(0, json("/api/model")["model"].GetInt());
  rapidjson::Document f1 = json("/api/frame?arm=1"), f0 = json("/api/frame");
  ASSERT_TRUE(f1.IsObject() && f0.IsObject());
  const kavisim::ArmSnapshot a0 = cell.server(0).arm().snapshot();
  for (rapidjson::SizeType j = 0; j < 6; ++j) {
    EXPECT_NEAR(q1[j], f1["joints"][j].GetDouble(), 1e-6);
    EXPECT_NEAR(a0.joints[j], f0["joints"][j].GetDouble(), 1e-6);
    // The two arms' joints differ by more than 0.01 rad, so a frame from the wrong arm would not
    // pass.
    EXPECT_GT(std::fabs(q1[j] - a0.joints[j]), 0.01);
  }

  // Out of range, negative, not a number, empty, trailing text and an overflowing number must each
  // get 400 on every path.
  for (const char* bad : {"2", "-1", "x", "", "1x", "99999999999999999999"}) {
    for (const std::string path : {"/api/frame", "/api/model", "/api/stream"}) {
      auto res = http.Get(path + "?arm=" + bad);
      ASSERT_TRUE(res) << path << " arm " << bad;
      EXPECT_EQ(400, res->status) << path << " arm " << bad;
    }
  }
  // The estop is sent for arm 1 only; arm 0 must stay out of soft emergency.
  auto post = http.Post("/api/control/estop?arm=1", {{"X-Kavi-Control", "1"}}, "", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(200, post->status);
  EXPECT_TRUE(cell.server(1).arm().snapshot().softEmergency);
  EXPECT_FALSE(cell.server(0).arm().snapshot().softEmergency);

  // A stream of arm 1 carries arm 1's frames.
  const int fd = connectTo(view.port());
  ASSERT_GE(fd, 0);
  sendText(fd, "GET /api/stream?arm=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  // Frames of arm 1 are tagged "arm":1 and none of arm 0 may show up in what was read.
  EXPECT_TRUE(readUntil(fd, "\"arm\":1,", got, milliseconds(5000))) << got;
  EXPECT_EQ(std::string::npos, got.find("\"arm\":0,"));
  close(fd);
  // The view is stopped while the cell's servers it reads from are still running.
  view.stop();
}
