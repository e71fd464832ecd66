// The test kit's own faults: the scripted peer must fail a test that left an
// expectation open or received bytes unread (and only then), and the frame
// cutter must find the frames in a stream with garbage around them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FrameCodec.h"
#include "ScriptedPeer.h"

using namespace rskavi_test;

namespace {

// A bare loopback client: connects, sends bytes, reads what comes back.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(0, ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  }
  ~RawClient() { ::close(m_fd); }
  void send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
  }
  // The next frame that comes back within a second (type -1 when none).
  WireFrame receiveFrame() {
    // Type -1 marks the result as empty; the frame is returned as it stands when no frame is cut
    // and no data arrives within a poll.
    WireFrame frame;
    frame.commandType = -1;
    char chunk[256];
    pollfd p{m_fd, POLLIN, 0};
    // Buffered bytes are cut first, so a frame left over from an earlier read comes back without
    // waiting. Each poll waits up to 1000 ms on its own, so a peer that keeps sending a few bytes
    // at a time can stretch the total wait past one second.
    while (!m_cutter.next(frame) && ::poll(&p, 1, 1000) == 1) {
      const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
      // Zero means the peer closed the connection, and a negative value means the read failed;
      // either way the loop ends with whatever frame was cut.
      if (n <= 0)
        break;
      m_cutter.feed(chunk, static_cast<size_t>(n));
    }
    return frame;
  }

 private:
  int m_fd = -1;
  FrameCodec m_cutter;
};

// One script for the parameterised destructor test: its name, the steps to run, and the failure
// text the peer's destruction must produce.
struct PeerCase {
  const char* name;
  // Scripts and drives one peer and its client; the peer goes afterwards.
  std::function<void(ScriptedPeer&, RawClient&)> run;
  // Text of the failure the peer must report, or nullptr for none.
  const char* failure;
};

const std::string kLogin = FrameCodec::build(0, "login");
const std::string kLogout = FrameCodec::build(1, "logout");

// Built on first use, so the instantiation below can ask for the size when tests are registered;
// kLogin and kLogout are defined earlier in the file and are already built by then.
const std::vector<PeerCase>& peerCases() {
  static const std::vector<PeerCase> cases = {
      {"frame read by frames",
       [](ScriptedPeer& peer, RawClient& client) {
         client.send(kLogin);
         ASSERT_TRUE(peer.waitForFrames(1));
         EXPECT_EQ("login", peer.frames().at(0).text);
       },
       nullptr},
      {"frame never read",
       [](ScriptedPeer& peer, RawClient& client) {
         client.send(kLogin);
         ASSERT_TRUE(peer.waitForFrames(1));
       },
       "1 received frame(s) were never read when the peer went (command types 0)"},
      {"bytes after the last read frame",
       [](ScriptedPeer& peer, RawClient& client) {
         client.send(kLogin);
         ASSERT_TRUE(peer.waitForFrames(1));
         // Calling frames() marks the login frame as read, so only the 10 bytes that come after it
         // count as unread.
         peer.frames();
         // Ten bytes are less than a whole frame, so the peer reports them as bytes rather than as
         // a frame.
         client.send(kLogout.substr(0, 10));
         ASSERT_TRUE(peer.waitForBytes(kLogin.size() + 10));
       },
       "10 received byte(s) were never read"},
      {"frames taken by the handler",
       [](ScriptedPeer& peer, RawClient& client) {
         // A handler answers each frame with a frame of the same command type, and frames it takes
         // count as read.
         peer.setFrameHandler(
             [](ScriptedPeer& p, const PeerFrame& f) { p.sendFrame(f.commandType, "ok"); });
         client.send(kLogin + kLogout);
         EXPECT_EQ(0, client.receiveFrame().commandType);
         EXPECT_EQ(1, client.receiveFrame().commandType);
       },
       nullptr},
      {"expectations met in order and answered",
       [](ScriptedPeer& peer, RawClient& client) {
         peer.expectFrame(
             0, [](ScriptedPeer& p, const PeerFrame& f) { p.sendFrame(0, f.text + "-ok"); });
         peer.expectFrame(1);
         client.send(kLogin + kLogout);
         EXPECT_EQ("login-ok", client.receiveFrame().text);
         EXPECT_TRUE(peer.waitForExpectations());
       },
       nullptr},
      {"expectation never met",
       [](ScriptedPeer& peer, RawClient& client) {
         peer.expectFrame(0);
         peer.expectFrame(1);
         client.send(kLogin);
         // The short wait is enough here: only login arrives, so the expectation for type 1 stays
         // open.
         EXPECT_FALSE(peer.waitForExpectations(100ms));
       },
       "1 scripted frame(s) never arrived when the peer went (command types 1)"},
      {"frame of another type than the expected one stays unread",
       [](ScriptedPeer& peer, RawClient& client) {
         // This expectation takes only the logout frame; login, of type 0, stays unread.
         peer.expectFrame(1);
         client.send(kLogin + kLogout);
         ASSERT_TRUE(peer.waitForExpectations());
       },
       "1 received frame(s) were never read when the peer went (command types 0)"},
      {"test that does not care",
       [](ScriptedPeer& peer, RawClient& client) {
         client.send(kLogin + "garbage");
         ASSERT_TRUE(peer.waitForBytes(kLogin.size() + 7));
         // Drops the unread frame and the 7 garbage bytes, so the destructor reports nothing.
         peer.ignoreReceived();
       },
       nullptr},
  };
  return cases;
}

class PeerChecks : public ::testing::TestWithParam<size_t> {};

// Test names allow only letters, digits and underscores, so "frame never read" becomes
// "frame_never_read".
std::string peerCaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = peerCases()[info.param].name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  }
  return name;
}

TEST_P(PeerChecks, DestructorFailsOnlyForOpenExpectationsAndUnreadBytes) {
  const PeerCase& c = peerCases()[GetParam()];
  ::testing::TestPartResultArray reported;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
    // Everything the peer reports on this thread while the intercept is in scope goes into
    // `reported` instead of failing this test. Failures raised on other threads still reach the
    // real reporter.
    auto peer = std::make_unique<ScriptedPeer>();
    RawClient client(peer->port());
    ASSERT_TRUE(peer->waitForClient());
    c.run(*peer, client);
    // The peer is destroyed here, while the intercept is active and before the client closes its
    // socket, so the destructor's report is captured.
    peer.reset();
  }
  std::string all;
  for (int i = 0; i < reported.size(); ++i)
    all += reported.GetTestPartResult(i).message() + std::string("\n");
  if (c.failure == nullptr) {
    EXPECT_EQ(0, reported.size()) << all;
  } else {
    // The single captured failure must be the destructor's report, which is matched by substring.
    ASSERT_EQ(1, reported.size()) << all;
    EXPECT_NE(std::string::npos, all.find(c.failure)) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts,
                         PeerChecks,
                         ::testing::Range<size_t>(0, peerCases().size()),
                         peerCaseName);

// Unread bytes of a connection are reported when the next client replaces it.
TEST(PeerReconnect, UnreadBytesOfAReplacedConnectionFail) {
  ScriptedPeer peer;
  {
    RawClient first(peer.port());
    ASSERT_TRUE(peer.waitForClient());
    first.send(kLogin);
    ASSERT_TRUE(peer.waitForFrames(1));
  }
  // Accepting the second client reports the login frame that was left unread on the first
  // connection, as a nonfatal failure.
  RawClient second(peer.port());
  EXPECT_NONFATAL_FAILURE(ASSERT_TRUE(peer.waitForClient()),
                          "never read before the next client was accepted");
}

// One stream fed to a fresh cutter. `stray` counts bytes thrown away as garbage, and `pending`
// counts bytes held while waiting for more.
struct CutCase {
  const char* name;
  std::vector<std::string> pieces;  // fed one after the other
  int32_t maxLength;
  std::vector<int32_t> types;  // frames cut, in order
  size_t stray;
  size_t pending;
};

TEST(FrameCodecCut, FindsFramesAmidGarbageAndAcrossPieces) {
  const std::string a = FrameCodec::build(5, "abc");
  const std::string b = FrameCodec::build(6, "");
  const std::string shortLength = FrameCodec::startMarker() + FrameCodec::int32LE(11) + "xxxx";
  const std::string hugeLength = FrameCodec::startMarker() + FrameCodec::int32LE(5000);
  // Worked counts: "xyz" and "12345" give 3 + 5 = 8 stray bytes. A length block of 11 is dropped
  // along with its marker (8 bytes), and then "xxxx" adds 4. A length of 5000 above a limit of
  // 1000 drops 8 bytes, but with no limit everything waits for the claimed body. The three bytes
  // at the end of the last case could begin a marker, so they are kept pending.
  const std::vector<CutCase> cases = {
      {"two frames", {a + b}, FrameCodec::kNoLimit, {5, 6}, 0, 0},
      {"split in the length block and the text",
       {a.substr(0, 6), a.substr(6, 9), a.substr(15) + b},
       FrameCodec::kNoLimit,
       {5, 6},
       0,
       0},
      {"garbage ahead and between", {"xyz" + a + "12345" + b}, FrameCodec::kNoLimit, {5, 6}, 8, 0},
      {"length block below 12", {shortLength + a}, FrameCodec::kNoLimit, {5}, 4 + 8, 0},
      {"length block above the limit", {hugeLength + a}, 1000, {5}, 8, 0},
      {"length block above no limit waits",
       {hugeLength + a},
       FrameCodec::kNoLimit,
       {},
       0,
       hugeLength.size() + a.size()},
      {"incomplete trailing frame", {a + b.substr(0, 13)}, FrameCodec::kNoLimit, {5}, 0, 13},
      {"a marker's first bytes at the end are kept",
       {"garbage" + a.substr(0, 3)},
       FrameCodec::kNoLimit,
       {},
       7,
       3},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh cutter for each case keeps stray and pending counts from carrying over between
    // cases.
    FrameCodec cutter(c.maxLength);
    std::vector<int32_t> types;
    WireFrame frame;
    for (const std::string& piece : c.pieces) {
      cutter.feed(piece);
      // Draining after each piece records frames in the order they complete, including those
      // finished by a later piece.
      while (cutter.next(frame))
        types.push_back(frame.commandType);
    }
    EXPECT_EQ(c.types, types);
    EXPECT_EQ(c.stray, cutter.strayBytes());
    EXPECT_EQ(c.pending, cutter.pendingBytes());
  }
  // The fields of a cut frame are those built.
  const auto frames = FrameCodec::cut(FrameCodec::buildRaw(15, 9, "abc", "CHCK", "ENDM"));
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(15, frames[0].lengthBlock);
  EXPECT_EQ("abc", frames[0].text);
  EXPECT_EQ("CHCK", frames[0].checkField);
  EXPECT_EQ("ENDM", frames[0].endMarker);
}

}  // namespace
