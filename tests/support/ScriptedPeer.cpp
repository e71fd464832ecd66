// Loopback scripted peer for protocol tests.
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace rskavi_test {

ScriptedPeer::ScriptedPeer() {
  // Creates a loopback listener. Port 0 lets the kernel choose, and getsockname reads the chosen
  // port back. On failure the test is marked failed and m_port stays 0.
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) {
    ADD_FAILURE() << "ScriptedPeer: socket failed: " << std::strerror(errno);
    return;
  }
  const int on = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(m_listenFd, 8) != 0) {
    ADD_FAILURE() << "ScriptedPeer: bind/listen failed: " << std::strerror(errno);
    return;
  }
  socklen_t length = sizeof(address);
  getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
}

ScriptedPeer::~ScriptedPeer() {
  // closeClient joins the reader first, so no handler is running while the record is checked.
  closeClient();
  if (m_listenFd >= 0) {
    close(m_listenFd);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  checkRecordLocked("when the peer went");
}

void ScriptedPeer::checkRecordLocked(const char* when) {
  if (!m_expectations.empty()) {
    std::string types;
    for (const Expectation& e : m_expectations) {
      // Builds a list such as "1, 22" in the order the types were scripted.
      types += (types.empty() ? "" : ", ") + std::to_string(e.commandType);
    }
    ADD_FAILURE() << "ScriptedPeer: " << m_expectations.size()
                  << " scripted frame(s) never arrived " << when << " (command types " << types
                  << ")";
  }
  if (!m_unreadFrames.empty()) {
    std::string types;
    for (int32_t type : m_unreadFrames) {
      types += (types.empty() ? "" : ", ") + std::to_string(type);
    }
    ADD_FAILURE() << "ScriptedPeer: " << m_unreadFrames.size()
                  << " received frame(s) were never read " << when << " (command types " << types
                  << ")";
  }
  // Bytes past m_readUpTo belong to no cut frame, such as a partial trailing frame the test never
  // read.
  if (m_readUpTo < m_received.size()) {
    ADD_FAILURE() << "ScriptedPeer: " << m_received.size() - m_readUpTo
                  << " received byte(s) were never read " << when << " (no complete frame)";
  }
}

bool ScriptedPeer::waitForClient(std::chrono::milliseconds timeout) {
  if (!hasPendingClient(timeout)) {
    return false;
  }
  // Accepted only after poll reported the listener readable; accept4 sets close-on-exec on the new
  // descriptor.
  const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The previous client is closed and its reader joined before the record is reset, so an old
  // reader cannot append to the new record.
  closeClient();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_accepted > 0)
      checkRecordLocked("before the next client was accepted");
    m_clientFd = fd;
    m_clientClosed = false;
    m_received.clear();
    // A fresh cutter, so leftover bytes of the old connection cannot join the new client's frames.
    m_cutter = FrameCodec();
    m_readUpTo = 0;
    m_unreadFrames.clear();
    ++m_accepted;
  }
  m_reader = std::thread(&ScriptedPeer::readerLoop, this, fd);
  return true;
}

int ScriptedPeer::acceptedCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_accepted;
}

bool ScriptedPeer::hasPendingClient(std::chrono::milliseconds within) const {
  pollfd p{m_listenFd, POLLIN, 0};
  // The listener is readable exactly when a connection waits in the queue; a zero timeout checks
  // without blocking.
  return poll(&p, 1, static_cast<int>(within.count())) == 1 && (p.revents & POLLIN);
}

void ScriptedPeer::setFrameHandler(FrameHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handler = std::move(handler);
}

void ScriptedPeer::expectFrame(int32_t commandType, FrameHandler then) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_expectations.push_back(Expectation{commandType, std::move(then)});
}

bool ScriptedPeer::waitForExpectations(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_expectations.empty(); });
}

void ScriptedPeer::readerLoop(int fd) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    // A recv interrupted by a signal is retried rather than taken as a close.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // 0 means an orderly close and a negative value an error, including the shutdown from
    // closeClient; both end the thread and wake the waiters.
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_clientClosed = true;
      m_changed.notify_all();
      return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_received.append(chunk, static_cast<size_t>(n));
    m_cutter.feed(chunk, static_cast<size_t>(n));
    m_changed.notify_all();
    PeerFrame frame;
    while (m_cutter.next(frame)) {
      // The offset in m_received where this frame ends: for example, 30 bytes received with 5
      // still pending gives 25.
      const size_t end = m_received.size() - m_cutter.pendingBytes();
      FrameHandler take;
      // Only the first open expectation can be met. A frame of another type goes to the handler
      // even if a later expectation matches it.
      if (!m_expectations.empty() && m_expectations.front().commandType == frame.commandType) {
        take = m_expectations.front().then;
        m_expectations.erase(m_expectations.begin());
        if (!take)
          take = [](ScriptedPeer&, const PeerFrame&) {};
        m_changed.notify_all();
      } else {
        take = m_handler;
      }
      // max keeps an offset that received() or frames() may already have moved past this frame.
      m_readUpTo = std::max(m_readUpTo, end);
      if (!take) {
        // The type is kept so the record check can name frames that nobody took.
        m_unreadFrames.push_back(frame.commandType);
        continue;
      }
      // Outside the lock: the handler may call back into the peer.
      lock.unlock();
      take(*this, frame);
      lock.lock();
    }
  }
}

std::string ScriptedPeer::received() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Everything counts as read, including a partial frame at the end.
  m_readUpTo = m_received.size();
  m_unreadFrames.clear();
  return m_received;
}

std::vector<PeerFrame> ScriptedPeer::frames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  FrameCodec cutter;
  cutter.feed(m_received);
  std::vector<PeerFrame> out;
  PeerFrame frame;
  while (cutter.next(frame))
    out.push_back(std::move(frame));
  // Only bytes up to the last complete frame count as read; an incomplete tail still counts as
  // unread.
  m_readUpTo = std::max(m_readUpTo, m_received.size() - cutter.pendingBytes());
  m_unreadFrames.clear();
  return out;
}

void ScriptedPeer::ignoreReceived() {
  (void)received();
}

bool ScriptedPeer::waitUntil(const std::function<bool(const std::string&)>& pred,
                             std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // pred runs with m_mutex held, so it must not call back into the peer, since that would lock the
  // same mutex again.
  return m_changed.wait_for(lock, timeout, [&] { return pred(m_received); });
}

bool ScriptedPeer::waitForBytes(size_t count, std::chrono::milliseconds timeout) {
  return waitUntil([count](const std::string& bytes) { return bytes.size() >= count; }, timeout);
}

bool ScriptedPeer::waitForFrames(size_t count, std::chrono::milliseconds timeout) {
  return waitUntil([count](const std::string& bytes) { return cutFrames(bytes).size() >= count; },
                   timeout);
}

bool ScriptedPeer::waitForClientClose(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_clientClosed; });
}

bool ScriptedPeer::sendRaw(const std::string& bytes) {
  // m_sendMutex is held for the whole write so concurrent sends do not interleave their bytes. It
  // also keeps closeClient from closing the descriptor mid-send.
  std::lock_guard<std::mutex> sendLock(m_sendMutex);
  int fd;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    fd = m_clientFd;
  }
  if (fd < 0) {
    return false;
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE.
    // The loop resends whatever a partial send left over.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool ScriptedPeer::sendRawInPieces(const std::string& bytes,
                                   size_t pieceSize,
                                   std::chrono::milliseconds delay) {
  // A zero piece size is refused because the loop index would never advance.
  if (pieceSize == 0) {
    return false;
  }
  // For example, 10 bytes in pieces of 4 go out as 4, 4 and 2 bytes, with two delays.
  for (size_t at = 0; at < bytes.size(); at += pieceSize) {
    if (at > 0) {
      std::this_thread::sleep_for(delay);
    }
    if (!sendRaw(bytes.substr(at, pieceSize))) {
      return false;
    }
  }
  return true;
}

bool ScriptedPeer::sendFrame(int32_t commandType, const std::string& text) {
  return sendRaw(buildFrame(commandType, text));
}

void ScriptedPeer::stopReader() {
  if (m_reader.joinable()) {
    m_reader.join();
  }
}

void ScriptedPeer::closeClient() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    fd = m_clientFd;
  }
  if (fd >= 0) {
    // Wakes the reader; the descriptor stays valid until it has ended.
    shutdown(fd, SHUT_RDWR);
  }
  // The reader is joined before the descriptor is closed, so its number cannot be reused while
  // recv is still using it.
  stopReader();
  if (fd >= 0) {
    // Both locks are taken: no sendRaw is mid-write on the descriptor, and later reads of
    // m_clientFd see -1.
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    close(fd);
    m_clientFd = -1;
  }
}

}  // namespace rskavi_test
