// A scriptable controller stand-in for protocol tests: a loopback TCP server
// on 127.0.0.1 and an ephemeral port that records every byte a client sends,
// cuts the bytes into frames, and sends frames or raw bytes as the test says.
//
//   rskavi_test::ScriptedPeer peer;
//   client.setServerPort(peer.port());
//   client.connectRobotServer();
//   ASSERT_TRUE(peer.waitForClient());
//   ASSERT_TRUE(peer.waitForFrames(1));
//   peer.sendFrame(CommunicationType_Login, responseText);
//
// A test may script what it expects instead of waiting and reading:
//
//   peer.expectFrame(CommunicationType_Login, [](ScriptedPeer& p, const PeerFrame& f) {
//     p.sendFrame(f.commandType, loginAnswer);
//   });
//
// Connections are served one at a time: waitForClient() accepts the next
// client and makes it the current one (a previous one is closed and its
// record cleared). Every wait has a deadline and returns false when it passes.
//
// The peer fails the test when a connection's record is dropped (at the next
// accept, or when the peer goes) while a scripted expectation is still open
// or while it holds received bytes nobody read. Bytes count as read once the
// test asked for them (received(), frames(), ignoreReceived()) or once a
// frame handler or an expectation took their frame.
#ifndef RSKAVI_TEST_SCRIPTED_PEER_H
#define RSKAVI_TEST_SCRIPTED_PEER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameCodec.h"

namespace rskavi_test {

using namespace std::chrono_literals;

using PeerFrame = WireFrame;

class ScriptedPeer {
 public:
  // Called on the peer's reader thread for each complete frame, in order.
  // It may send (e.g. answer a request) but must not close the peer or wait
  // for further frames.
  using FrameHandler = std::function<void(ScriptedPeer& peer, const PeerFrame& frame)>;

  static constexpr std::chrono::milliseconds kDefaultTimeout = 3000ms;

  // Binds 127.0.0.1 port 0 and listens; fails the current test when it cannot.
  ScriptedPeer();
  // Closes the client connection and the listening socket; joins the reader.
  // Fails the test when an expectation is open or received bytes were never
  // read.
  ~ScriptedPeer();

  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t port() const { return m_port; }

  // Accepts the next client within timeout and starts recording it.
  bool waitForClient(std::chrono::milliseconds timeout = kDefaultTimeout);
  // Number of clients accepted so far.
  int acceptedCount() const;
  // True while a connection is pending in the listen queue (a client that
  // connected but was not accepted yet).
  bool hasPendingClient(std::chrono::milliseconds within = 0ms) const;

  // Installs (or clears, with nullptr) the handler for incoming frames that
  // no expectation takes.
  void setFrameHandler(FrameHandler handler);

  // Scripts the next expected frame: expectations are met in the order they
  // were scripted, each by the first frame of its command type that arrives
  // while it is the first one open. then (optional) runs on the reader
  // thread with that frame, like a frame handler.
  void expectFrame(int32_t commandType, FrameHandler then = nullptr);
  // Waits until every scripted expectation has been met.
  bool waitForExpectations(std::chrono::milliseconds timeout = kDefaultTimeout);

  // Everything the current client sent so far (all of it counts as read).
  std::string received() const;
  // The received bytes cut into frames (they count as read). Bytes ahead of
  // a start marker are skipped; an incomplete trailing frame is left out.
  std::vector<PeerFrame> frames() const;
  // Marks everything received so far as read, for a test that does not care
  // what the client sent.
  void ignoreReceived();

  bool waitForBytes(size_t count, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool waitForFrames(size_t count, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the current client closed its side (or the connection broke).
  bool waitForClientClose(std::chrono::milliseconds timeout = kDefaultTimeout);
  // General wait: pred is evaluated with the received bytes each time data
  // arrives or the client closes.
  bool waitUntil(const std::function<bool(const std::string& received)>& pred,
                 std::chrono::milliseconds timeout = kDefaultTimeout);

  // Sends to the current client. True when everything went out.
  bool sendRaw(const std::string& bytes);
  // Sends bytes in pieces of pieceSize with delay before each piece after the first.
  bool sendRawInPieces(const std::string& bytes, size_t pieceSize, std::chrono::milliseconds delay);
  bool sendFrame(int32_t commandType, const std::string& text);

  // Closes the current client connection (the client sees an orderly close).
  void closeClient();

  // The frame builder and cutter of FrameCodec, under the peer's names.
  static std::string buildFrame(int32_t commandType, const std::string& text) {
    return FrameCodec::build(commandType, text);
  }
  static std::string buildRawFrame(int32_t lengthBlock,
                                   int32_t commandType,
                                   const std::string& text,
                                   const std::string& checkField,
                                   const std::string& endMarker) {
    return FrameCodec::buildRaw(lengthBlock, commandType, text, checkField, endMarker);
  }
  static std::string int32LE(int32_t value) { return FrameCodec::int32LE(value); }
  static const std::string& startMarker() { return FrameCodec::startMarker(); }
  static std::vector<PeerFrame> cutFrames(const std::string& bytes) {
    return FrameCodec::cut(bytes);
  }

 private:
  struct Expectation {
    int32_t commandType;
    FrameHandler then;
  };

  void readerLoop(int fd);
  void stopReader();
  // Fails the test for open expectations and unread bytes of the current
  // record; called with m_mutex held, before the record is dropped.
  void checkRecordLocked(const char* when);

  int m_listenFd = -1;
  uint16_t m_port = 0;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_clientFd = -1;
  int m_accepted = 0;
  bool m_clientClosed = false;
  std::string m_received;
  FrameHandler m_handler;
  std::vector<Expectation> m_expectations;
  // Cuts the current client's bytes as they arrive, for the handler and the
  // expectations.
  FrameCodec m_cutter;
  // Bytes of m_received accounted for: cut into frames by the reader, or
  // read by the test.
  mutable size_t m_readUpTo = 0;
  // Command types of the frames that no handler or expectation took and the
  // test has not read yet.
  mutable std::vector<int32_t> m_unreadFrames;
  std::thread m_reader;
  // Serialises sends from the test and from the frame handler.
  std::mutex m_sendMutex;
};

}  // namespace rskavi_test

#endif
