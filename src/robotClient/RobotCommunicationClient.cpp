// TCP client: connection lifecycle, frame building and sending, and the
// receive thread that resynchronises on the start marker.
#include "RobotCommunicationClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "RobotErrorCode.h"
#include "WireRecorder.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_logtrace;

namespace {

// Socket reads and writes go in pieces of at most this many bytes.
constexpr int kIoChunkSize = 2048;
constexpr int kRecvTimeoutSec = 2;
constexpr int kSendTimeoutSec = 3;
// Bytes ahead of the command type: start marker and length block.
constexpr int kFrameHeadSize = 8;
// Bytes after the text: check field and end marker.
constexpr int kFrameTailSize = 8;
// The receive storage holds the longest frame: start marker, length and a
// length block as large as the receive buffer.
constexpr int kRecvStorageSize = RobotCommunicationClient::RECV_BUFFER_SIZE + kFrameHeadSize;
// Below this much free space behind the data, a partial frame is moved to the
// front before the next read.
constexpr int kMinRecvSpace = 65536;

// Command type 2 followed by the serialised event {eventType 27 (socket
// disconnected), eventCode 0, eventContent "Server disconnected."}.
constexpr unsigned char
    kDisconnectEventBlock[RobotCommunicationClient::DISCONNECT_EVENT_BLOCK_SIZE] = {
        0x02, 0x00, 0x00, 0x00, 0x08, 0x1B, 0x10, 0x00, 0x1A, 0x14, 'S', 'e', 'r', 'v', 'e',
        'r',  ' ',  'd',  'i',  's',  'c',  'o',  'n',  'n',  'e',  'c', 't', 'e', 'd', '.'};

void putInt32LE(char* dst, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  dst[0] = static_cast<char>(u & 0xFF);
  dst[1] = static_cast<char>((u >> 8) & 0xFF);
  dst[2] = static_cast<char>((u >> 16) & 0xFF);
  dst[3] = static_cast<char>((u >> 24) & 0xFF);
}

int32_t getInt32LE(const char* src) {
  const auto* b = reinterpret_cast<const unsigned char*>(src);
  const uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                     (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return static_cast<int32_t>(u);
}

void closeIfOpen(int& fd) {
  if (fd != -1) {
    close(fd);
    fd = -1;
  }
}

// A dead link (controller host or cable gone without a close) is found by
// the kernel: keepalive probes after 2 s of silence, one a second, and data
// left unacknowledged for 5 s end the connection; the receive then fails
// (ETIMEDOUT) and the disconnect event follows.
constexpr int kKeepAliveIdleSec = 2;
constexpr int kKeepAliveIntervalSec = 1;
constexpr int kKeepAliveProbes = 3;
constexpr unsigned int kUserTimeoutMs = 5000;

void setDeadLinkDetection(int fd) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSec, sizeof(kKeepAliveIdleSec));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSec, sizeof(kKeepAliveIntervalSec));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof(kKeepAliveProbes));
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUserTimeoutMs, sizeof(kUserTimeoutMs));
}

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Longest wait for a host name's address. getaddrinfo has no time-out of its
// own (a missing name server can hold it for many seconds), so the lookup
// runs on a helper thread that is left to finish on its own once this bound
// has passed.
constexpr auto kResolveTimeout = std::chrono::seconds(2);

// The IPv4 address of host: a numeric address is taken as it is, without a
// lookup; a name is resolved (hosts file, DNS) within kResolveTimeout.
// Returns false, with an error line naming the host, when it does not resolve.
bool resolveIpv4(const std::string& host, struct in_addr& address) {
  if (inet_pton(AF_INET, host.c_str(), &address) == 1)
    return true;
  if (host.empty()) {
    W_ERROR("sdk communication log: Empty server address.");
    return false;
  }
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = EAI_FAIL;
    struct in_addr address = {};
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host] {
      struct addrinfo hints = {};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      struct addrinfo* found = nullptr;
      const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->status = status;
      if (status == 0 && found != nullptr && found->ai_addr != nullptr)
        lookup->address = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr)->sin_addr;
      else if (status == 0)
        lookup->status = EAI_NONAME;
      if (found != nullptr)
        freeaddrinfo(found);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    W_ERROR("sdk communication log: Cannot start the lookup of host %s.", host.c_str());
    return false;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, kResolveTimeout, [&] { return lookup->finished; })) {
    W_ERROR("sdk communication log: Lookup of host %s took longer than %d s.", host.c_str(),
            static_cast<int>(kResolveTimeout.count()));
    return false;
  }
  if (lookup->status != 0) {
    W_ERROR("sdk communication log: Cannot resolve host %s: %s.", host.c_str(),
            gai_strerror(lookup->status));
    return false;
  }
  address = lookup->address;
  return true;
}

// Connects within kSendTimeoutSec. The socket is non-blocking for the
// handshake and the wait is a poll that resumes after a signal: a blocking
// connect() on a socket with a send time-out fails with EINTR whenever a
// signal handler runs on this thread (a timer, a profiler, SIGCHLD), even
// though the handshake goes on. Returns 0, or the errno of the failure.
int connectWithin(int fd, const struct sockaddr_in& address) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return errno;
  int error = 0;
  if (connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      const int64_t deadline = steadyNowNs() + int64_t{kSendTimeoutSec} * 1000000000;
      for (;;) {
        const int64_t leftMs = (deadline - steadyNowNs()) / 1000000;
        if (leftMs <= 0) {
          error = ETIMEDOUT;
          break;
        }
        struct pollfd watched = {fd, POLLOUT, 0};
        const int ready = poll(&watched, 1, static_cast<int>(leftMs));
        if (ready < 0 && errno == EINTR)
          continue;
        if (ready < 0) {
          error = errno;
          break;
        }
        if (ready == 0)
          continue;  // the deadline check above ends it
        socklen_t length = sizeof(error);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
          error = errno;
        break;
      }
    }
  }
  if (error == 0 && fcntl(fd, F_SETFL, flags) != 0)
    error = errno;
  return error;
}

void setSocketTimeouts(int fd) {
  struct timeval recvTimeout = {kRecvTimeoutSec, 0};
  struct timeval sendTimeout = {kSendTimeoutSec, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &recvTimeout, sizeof(recvTimeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
}

}  // namespace

const unsigned char RobotCommunicationClient::ROBOT_COMMAND_SOF[4] = {0xEE, 0xCC, 0xFF, 0xFF};
const unsigned char RobotCommunicationClient::ROBOT_COMMAND_CRC[4] = {0x00, 0x00, 0x00, 0x00};
const unsigned char RobotCommunicationClient::ROBOT_COMMAND_END[4] = {0xFF, 0xFF, 0xFF, 0xFF};

RobotCommunicationClient::RobotCommunicationClient()
    : m_serverport(0),
      m_socketFd(-1),
      m_connectStatus(false),
      m_stopRequested(false),
      m_lastRecvErrno(0) {
  initClassProfile();
  setWireRecorder(WireRecorder::fromEnvironment());
}

RobotCommunicationClient::~RobotCommunicationClient() {
  disconnectCommunicationServer();
}

void RobotCommunicationClient::initClassProfile() {
  m_serverIP = "127.0.0.1";
  m_serverport = 8899;
  m_recvBuffer.reset(new char[kRecvStorageSize]);
  m_sendBuffer.reset(new char[SEND_BUFFER_SIZE]);
  m_connectStatus = false;
  m_socketFd = -1;
}

void RobotCommunicationClient::setServerIP(std::string host) {
  std::lock_guard<std::mutex> lock(m_addressMutex);
  m_serverIP = std::move(host);
}

void RobotCommunicationClient::setServerPort(int port) {
  std::lock_guard<std::mutex> lock(m_addressMutex);
  m_serverport = port;
}

bool RobotCommunicationClient::getCurrentConnectStatus() const {
  return m_connectStatus.load();
}

bool RobotCommunicationClient::onReceiveThread() const {
  return m_receiveThreadId.load() == std::this_thread::get_id();
}

void RobotCommunicationClient::stopReceiveThreadAndCloseSocket() {
  m_stopRequested = true;
  m_connectStatus = false;
  // Whoever takes the descriptor out of m_socketFd closes it. Keeping it
  // open until the thread has ended means its number cannot be reused by
  // another open while the thread may still read it.
  const int fd = m_socketFd.exchange(-1);
  if (fd != -1) {
    // Ends the receive thread's wait, and a caller's wait for its answer, at once.
    shutdown(fd, SHUT_RDWR);
  }
  wakeReceiveThread(m_wakeFd);
  if (m_threadId.joinable()) {
    m_threadId.join();
  }
  // No caller is reading (the shutdown ended its wait) and no sender is
  // between loading the descriptor and sending on it.
  std::lock_guard<std::mutex> readLock(m_readMutex);
  if (fd != -1) {
    std::lock_guard<std::mutex> sendLock(m_sendRequestMutex);
    close(fd);
  }
  closeIfOpen(m_callerEpollFd);
  closeIfOpen(m_receiveEpollFd);
  closeIfOpen(m_wakeFd);
  m_recvBegin = 0;
  m_recvEnd = 0;
}

void RobotCommunicationClient::wakeReceiveThread(int wakeFd) {
  if (wakeFd != -1) {
    const uint64_t one = 1;
    // Nonblocking: a full counter already means "wake up".
    (void)!write(wakeFd, &one, sizeof(one));
  }
}

int RobotCommunicationClient::connectRobotServer() {
  if (onReceiveThread()) {
    W_ERROR("sdk communication log: connect called from the receive thread, refused.");
    return kavi_robot_namespace::ErrCode_Failed;
  }
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (m_connectStatus.load()) {
    return kavi_robot_namespace::ErrCode_Failed;
  }
  // A thread left over from a connection the peer closed, or from a
  // disconnect requested on the receive thread: release its socket and reap it.
  if (m_threadId.joinable()) {
    stopReceiveThreadAndCloseSocket();
  }
  if (connectCommunicationServer() != 0) {
    return kavi_robot_namespace::ErrCode_Failed;
  }
  m_stopRequested = false;
  m_connectStatus = true;
  connectionOpened();
  m_threadId = std::thread(&RobotCommunicationClient::eventLoopThread, this);
  return 0;
}

int RobotCommunicationClient::connectCommunicationServer() {
  std::string host;
  int port = 0;
  {
    std::lock_guard<std::mutex> lock(m_addressMutex);
    host = m_serverIP;
    port = m_serverport;
  }
  struct sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535) {
    W_ERROR("sdk communication log: Invalid server address %s:%d.", host.c_str(), port);
    return kavi_robot_namespace::ErrCode_Failed;
  }
  if (!resolveIpv4(host, address.sin_addr)) {
    W_ERROR("sdk communication log: Invalid server address %s:%d.", host.c_str(), port);
    return kavi_robot_namespace::ErrCode_Failed;
  }

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    W_ERROR("sdk communication log: Create socket failed, errno=%d.", errno);
    return kavi_robot_namespace::ErrCode_Failed;
  }
  const int connectError = connectWithin(fd, address);
  if (connectError != 0) {
    W_ERROR("sdk communication log: Connect to %s:%d failed, errno=%d.", host.c_str(), port,
            connectError);
    close(fd);
    return kavi_robot_namespace::ErrCode_Failed;
  }
  setSocketTimeouts(fd);
  const int on = 1;
  // Requests are small and each waits for its answer: no Nagle delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  // Urgent bytes arrive inline and are skipped by the header search like any
  // other stray byte, instead of raising an exception condition.
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof(on));
  setDeadLinkDetection(fd);
  m_lastReceiveNs = steadyNowNs();
  m_connectedAtNs = m_lastReceiveNs.load();
  m_resyncBytesTotal = 0;
  m_resyncCountTotal = 0;
  {
    // The addresses of the wire recording's packets.
    struct sockaddr_in local = {};
    socklen_t localLength = sizeof(local);
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&local), &localLength);
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    m_localIp = ntohl(local.sin_addr.s_addr);
    m_localPort = ntohs(local.sin_port);
    m_peerIp = ntohl(address.sin_addr.s_addr);
    m_peerPort = static_cast<uint16_t>(port);
  }
  {
    // Blocks posted for a connection that ended are not for this one.
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.clear();
    m_havePosted = false;
  }

  // Two wait sets on the socket: the callers' (see beginCallerRead) and the
  // receive thread's, which also holds the wake-up counter.
  int callerEpoll = epoll_create1(EPOLL_CLOEXEC);
  int receiveEpoll = epoll_create1(EPOLL_CLOEXEC);
  int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  struct epoll_event socketEvent = {};
  socketEvent.events = EPOLLIN;
  socketEvent.data.fd = fd;
  struct epoll_event wakeEvent = {};
  wakeEvent.events = EPOLLIN;
  wakeEvent.data.fd = wakeFd;
  if (callerEpoll < 0 || receiveEpoll < 0 || wakeFd < 0 ||
      epoll_ctl(callerEpoll, EPOLL_CTL_ADD, fd, &socketEvent) != 0 ||
      epoll_ctl(receiveEpoll, EPOLL_CTL_ADD, fd, &socketEvent) != 0 ||
      epoll_ctl(receiveEpoll, EPOLL_CTL_ADD, wakeFd, &wakeEvent) != 0) {
    W_ERROR("sdk communication log: Create receive wait set failed, errno=%d.", errno);
    for (int* open : {&callerEpoll, &receiveEpoll, &wakeFd}) {
      if (*open >= 0)
        close(*open);
    }
    close(fd);
    return kavi_robot_namespace::ErrCode_Failed;
  }
  {
    // A caller reading, or a sender holding the send lock, finishes on the
    // old connection first.
    std::lock_guard<std::mutex> readLock(m_readMutex);
    std::lock_guard<std::mutex> sendLock(m_sendRequestMutex);
    m_socketFd = fd;
    m_callerEpollFd = callerEpoll;
    m_receiveEpollFd = receiveEpoll;
    m_wakeFd = wakeFd;
    m_recvBegin = 0;
    m_recvEnd = 0;
    ++m_connectionGeneration;
  }
  return 0;
}

int RobotCommunicationClient::disconnectRobotServer() {
  return disconnectCommunicationServer();
}

int RobotCommunicationClient::disconnectCommunicationServer() {
  if (onReceiveThread()) {
    // Joining here would wait for ourselves. Mark the connection closed and
    // wake nothing: the loop ends after this frame, and whoever reaps the
    // thread closes the socket.
    m_stopRequested = true;
    m_connectStatus = false;
    const int fd = m_socketFd.load();
    if (fd != -1) {
      shutdown(fd, SHUT_RDWR);
    }
    return 0;
  }

  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  stopReceiveThreadAndCloseSocket();
  return 0;
}

void RobotCommunicationClient::eventLoopThread(RobotCommunicationClient* client) {
  client->recvCommunicationPackageLoop();
}

void RobotCommunicationClient::recvCommunicationPackageLoop() {
  m_receiveThreadId = std::this_thread::get_id();
  const int sockfd = m_socketFd.load();
  // Written by the connect before this thread started; closed only after it ended.
  const int epollFd = m_receiveEpollFd;
  const int wakeFd = m_wakeFd;
  char* buffer = m_recvBuffer.get();
  for (;;) {
    if (m_stopRequested.load() || !m_connectStatus.load() || m_socketFd.load() == -1 ||
        sockfd == -1) {
      break;
    }
    // Sleep until bytes arrive that no caller is waiting for, or a caller
    // hands frames over. A disconnect shuts the socket down, which ends the
    // wait at once; the time-out only bounds an idle wait.
    struct epoll_event events[2];
    const int ready = epoll_wait(epollFd, events, 2, kRecvTimeoutSec * 1000);
    if (ready < 0) {
      W_ERROR("sdk communication log:  select error, ret=%d.", ready);
      continue;
    }
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.fd == wakeFd) {
        uint64_t count = 0;
        (void)!read(wakeFd, &count, sizeof(count));
      }
    }
    // Waits while a caller reads its answer; it leaves soon (with its answer,
    // at its deadline, or at a frame it hands over).
    std::lock_guard<std::mutex> reader(m_readMutex);
    if (m_stopRequested.load()) {
      break;
    }
    // Blocks the library posted, then frames a caller handed over, in stream order.
    dispatchPostedBlocks();
    m_recvBegin = dispatchFrames(sockfd, buffer, m_recvBegin, m_recvEnd);
    framesDispatched();
    if (m_stopRequested.load()) {
      break;
    }
    compactRecvStorage();
    // One read of whatever has arrived (also after an idle time-out); what is
    // left is reported again by the next wait (level-triggered).
    const ssize_t n = recv(sockfd, buffer + m_recvEnd,
                           static_cast<size_t>(kRecvStorageSize - m_recvEnd), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      continue;
    }
    if (m_stopRequested.load()) {
      break;
    }
    if (n <= 0) {
      // The stream ended or failed inside the frame read: every step of the
      // read logs its failure, then the connection end is handled.
      m_lastRecvErrno = n < 0 ? errno : 0;
      W_ERROR("sdk communication log: Recv Header error.");
      W_ERROR("sdk communication log: Recv lengthBlock error.");
      W_ERROR("sdk communication log:  Recv text block error.");
      handlePeerClosed(sockfd, static_cast<int>(n));
      break;
    }
    m_lastReceiveNs.store(steadyNowNs(), std::memory_order_relaxed);
    m_recvEnd += static_cast<int>(n);
    m_recvBegin = dispatchFrames(sockfd, buffer, m_recvBegin, m_recvEnd);
    framesDispatched();
  }
  {
    std::lock_guard<std::mutex> reader(m_readMutex);
    if (m_resyncSkipped > 0 || m_resyncAfterBadLength) {
      reportResync();
    }
  }
  m_receiveThreadId = std::thread::id();
  W_INFO("sdk communication log: event loop thread exit.");
}

void RobotCommunicationClient::compactRecvStorage() {
  if (m_recvBegin == m_recvEnd) {
    m_recvBegin = 0;
    m_recvEnd = 0;
  } else if (m_recvBegin > 0 && kRecvStorageSize - m_recvEnd < kMinRecvSpace) {
    // The longest frame fits once its start is at the front.
    std::memmove(m_recvBuffer.get(), m_recvBuffer.get() + m_recvBegin,
                 static_cast<size_t>(m_recvEnd - m_recvBegin));
    m_recvEnd -= m_recvBegin;
    m_recvBegin = 0;
  }
}

bool RobotCommunicationClient::beginCallerRead(uint64_t generation) {
  if (onReceiveThread() || !m_readMutex.try_lock()) {
    return false;
  }
  // The descriptors cannot close while the role is held; the connection must
  // still be the one the request goes out on.
  const int sockfd = m_socketFd.load();
  if (generation != m_connectionGeneration.load() || m_stopRequested.load() ||
      !m_connectStatus.load() || sockfd == -1 || m_callerEpollFd == -1 ||
      !setReceiveThreadWatchesSocket(sockfd, false)) {
    m_readMutex.unlock();
    return false;
  }
  // Stays open while the role is held, even if a disconnect has begun.
  m_callerReadFd = sockfd;
  return true;
}

bool RobotCommunicationClient::setReceiveThreadWatchesSocket(int sockfd, bool watch) {
  // Modified rather than removed and added again: cheaper, and a socket
  // watched for nothing (errors and hang-up are always watched) still wakes
  // the receive thread when the connection ends.
  struct epoll_event socketEvent = {};
  socketEvent.events = watch ? static_cast<uint32_t>(EPOLLIN) : 0u;
  socketEvent.data.fd = sockfd;
  return epoll_ctl(m_receiveEpollFd, EPOLL_CTL_MOD, sockfd, &socketEvent) == 0;
}

void RobotCommunicationClient::endCallerRead(bool wakeReceiver) {
  // Anything still buffered (frames handed over, or the start of one) is the
  // receive thread's; so is the socket again. Watching it again reports
  // bytes already queued at once.
  const bool watched = setReceiveThreadWatchesSocket(m_callerReadFd, true);
  if (!watched) {
    // Without the socket in its set the receive thread still reads at each
    // idle time-out.
    W_ERROR("sdk communication log: Watch socket again failed, errno=%d.", errno);
  }
  const bool wake = wakeReceiver || !watched || m_recvBegin != m_recvEnd || m_stopRequested.load();
  if (wake) {
    // Under the role: the counter is closed under it, after the thread ended.
    wakeReceiveThread(m_wakeFd);
  }
  m_readMutex.unlock();
}

RobotCommunicationClient::CallerReadResult RobotCommunicationClient::readOnCallerThread(
    std::chrono::steady_clock::time_point deadline,
    const std::function<bool()>& answered) {
  const int sockfd = m_callerReadFd;
  char* buffer = m_recvBuffer.get();
  CallerReadResult result = CallerReadResult::HandedOver;
  // On one CPU the answer has usually come by the time the sender runs again:
  // read first, and wait only once nothing was there.
  bool readable = true;
  for (;;) {
    bool handedOver = false;
    m_recvBegin = dispatchFrames(sockfd, buffer, m_recvBegin, m_recvEnd, &handedOver);
    framesDispatched();
    if (answered()) {
      result = CallerReadResult::Finished;
      break;
    }
    if (handedOver || m_stopRequested.load()) {
      break;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      result = CallerReadResult::Timeout;
      break;
    }
    if (!readable) {
      // Rounded up: the wait never ends before the deadline.
      const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      struct epoll_event event;
      const int ready = epoll_wait(m_callerEpollFd, &event, 1,
                                   static_cast<int>(std::min<long long>(leftMs, 1000)));
      if (ready < 0 && errno != EINTR) {
        break;
      }
      if (ready <= 0) {
        continue;
      }
    }
    compactRecvStorage();
    const ssize_t n = recv(sockfd, buffer + m_recvEnd,
                           static_cast<size_t>(kRecvStorageSize - m_recvEnd), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      readable = false;
      continue;
    }
    if (n <= 0) {
      // The end of the stream is the receive thread's to handle (it makes the
      // disconnect event); it finds the same condition on its own read.
      break;
    }
    readable = true;
    m_lastReceiveNs.store(steadyNowNs(), std::memory_order_relaxed);
    m_recvEnd += static_cast<int>(n);
  }
  // Unless we leave with our answer, the receive thread looks at the stream now.
  endCallerRead(result != CallerReadResult::Finished);
  return result;
}

int RobotCommunicationClient::dispatchFrames(int sockfd,
                                             char* buffer,
                                             int begin,
                                             int end,
                                             bool* handedOver) {
  while (end - begin >= 4 && !m_stopRequested.load()) {
    const char* at = buffer + begin;
    if (std::memcmp(at, ROBOT_COMMAND_SOF, 4) != 0) {
      // Stray bytes: jump to the next marker in what is buffered instead of
      // stepping through them one at a time.
      begin = skipToStartMarker(buffer, begin, end);
      continue;
    }
    if (end - begin < kFrameHeadSize) {
      break;
    }
    const int32_t lengthBlock = getInt32LE(at + 4);
    if (lengthBlock < MIN_LENGTH_BLOCK || lengthBlock > RECV_BUFFER_SIZE) {
      // Nothing the length claims is trusted: the marker is dropped and the
      // search for the next one starts right behind it (a real marker cannot
      // begin inside this one).
      if (m_resyncSkipped == 0 && !m_resyncAfterBadLength) {
        m_resyncAfterBadLength = true;
        m_resyncBadLength = lengthBlock;
      }
      m_resyncSkipped += 4;
      begin += 4;
      continue;
    }
    if (m_resyncSkipped > 0 || m_resyncAfterBadLength) {
      reportResync();
    }
    if (end - begin < kFrameHeadSize + lengthBlock) {
      break;
    }
    const char* block = at + kFrameHeadSize;
    const int blockLength = lengthBlock - kFrameTailSize;
    if (handedOver != nullptr && frameNeedsReceiveThread(block, blockLength)) {
      *handedOver = true;
      break;
    }
    begin += kFrameHeadSize + lengthBlock;
    recordFrame(false, at, kFrameHeadSize + lengthBlock);
    responseProcess(sockfd, block, blockLength);
  }
  return begin;
}

int RobotCommunicationClient::skipToStartMarker(const char* buffer, int begin, int end) {
  const void* found = memmem(buffer + begin, static_cast<size_t>(end - begin), ROBOT_COMMAND_SOF,
                             sizeof(ROBOT_COMMAND_SOF));
  int next = end;
  if (found != nullptr) {
    next = static_cast<int>(static_cast<const char*>(found) - buffer);
  } else {
    // Keep the longest tail that is the beginning of a marker: its rest may
    // come with the next read.
    for (int keep = 3; keep > 0; --keep) {
      if (end - begin >= keep &&
          std::memcmp(buffer + end - keep, ROBOT_COMMAND_SOF, static_cast<size_t>(keep)) == 0) {
        next = end - keep;
        break;
      }
    }
  }
  m_resyncSkipped += static_cast<uint64_t>(next - begin);
  // A stream of nothing but junk is still reported now and then.
  constexpr uint64_t kResyncReportEvery = 16ull * RECV_BUFFER_SIZE;
  if (found == nullptr && m_resyncSkipped - m_resyncLogged >= kResyncReportEvery) {
    W_ERROR("sdk communication log: No start marker found yet, %llu bytes skipped so far.",
            static_cast<unsigned long long>(m_resyncSkipped));
    m_resyncLogged = m_resyncSkipped;
  }
  return next;
}

void RobotCommunicationClient::reportResync() {
  if (m_resyncAfterBadLength) {
    W_ERROR(
        "sdk communication log: Resynchronised on a start marker after an invalid length block %d "
        "(allowed %d to %d), %llu bytes skipped.",
        m_resyncBadLength, MIN_LENGTH_BLOCK, RECV_BUFFER_SIZE,
        static_cast<unsigned long long>(m_resyncSkipped));
  } else {
    W_ERROR("sdk communication log: Resynchronised on a start marker, %llu bytes skipped.",
            static_cast<unsigned long long>(m_resyncSkipped));
  }
  m_resyncBytesTotal.fetch_add(m_resyncSkipped, std::memory_order_relaxed);
  m_resyncCountTotal.fetch_add(1, std::memory_order_relaxed);
  m_resyncSkipped = 0;
  m_resyncLogged = 0;
  m_resyncAfterBadLength = false;
}

void RobotCommunicationClient::handlePeerClosed(int sockfd, int recvResult) {
  // Take the descriptor unless a disconnect already did; the winner closes it.
  int expected = sockfd;
  const bool ownsSocket = m_socketFd.compare_exchange_strong(expected, -1);
  m_connectStatus = false;
  if (!ownsSocket) {
    // A disconnect is closing the socket and wants no event.
    return;
  }
  {
    std::lock_guard<std::mutex> sendLock(m_sendRequestMutex);
    close(sockfd);
  }
  if (m_stopRequested.load()) {
    return;
  }
  if (recvResult == 0) {
    W_ERROR("sdk communication log: recv return 0, Server disconnenct.");
  } else {
    char text[128];
    const int err = m_lastRecvErrno;
    W_ERROR("sdk communication log: recv return %d, errno=%d (%s), Server disconnenct.", recvResult,
            err, strerror_r(err, text, sizeof(text)));
  }
  // What the library posted for this connection comes before its end.
  dispatchPostedBlocks();
  int blockLength = 0;
  if (makeDisconnectEventCommunicationPackage(m_recvBuffer.get(), RECV_BUFFER_SIZE, &blockLength)) {
    responseProcess(-1, m_recvBuffer.get(), blockLength);
  }
}

std::chrono::steady_clock::duration RobotCommunicationClient::timeSinceLastReceive() const {
  return std::chrono::nanoseconds(steadyNowNs() - m_lastReceiveNs.load(std::memory_order_relaxed));
}

void RobotCommunicationClient::abortConnection() {
  // Under the send lock the descriptor cannot be closed (and its number
  // reused) between loading and shutting it down.
  std::lock_guard<std::mutex> sendLock(m_sendRequestMutex);
  const int fd = m_socketFd.load();
  if (fd != -1) {
    shutdown(fd, SHUT_RDWR);
  }
}

bool RobotCommunicationClient::makeDisconnectEventCommunicationPackage(char* buff,
                                                                       int bufferSize,
                                                                       int* buffValidSize) {
  if (buff == nullptr || buffValidSize == nullptr || bufferSize < DISCONNECT_EVENT_BLOCK_SIZE) {
    return false;
  }
  std::memcpy(buff, kDisconnectEventBlock, DISCONNECT_EVENT_BLOCK_SIZE);
  *buffValidSize = DISCONNECT_EVENT_BLOCK_SIZE;
  return true;
}

int RobotCommunicationClient::recvMessageBaseMethed(int sockfd, char* buff, int len, int flags) {
  int received = 0;
  while (received < len) {
    const int piece = std::min(len - received, kIoChunkSize);
    const ssize_t n = recv(sockfd, buff + received, static_cast<size_t>(piece), flags);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      m_lastRecvErrno = n < 0 ? errno : 0;
      return static_cast<int>(n);
    }
    received += static_cast<int>(n);
  }
  return received;
}

int RobotCommunicationClient::recvCommunicationData(int sockfd, char* buff, int len) {
  return recvMessageBaseMethed(sockfd, buff, len, 0);
}

int RobotCommunicationClient::sendCommunicationData(int sockfd, const char* buff, int len) {
  int sent = 0;
  while (sent < len) {
    const int piece = std::min(len - sent, kIoChunkSize);
    // MSG_NOSIGNAL: a vanished peer is a failed send, never a SIGPIPE.
    const ssize_t n = send(sockfd, buff + sent, static_cast<size_t>(piece), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return static_cast<int>(n);
    }
    sent += static_cast<int>(n);
  }
  return sent;
}

uint64_t RobotCommunicationClient::getConnectionGeneration() const {
  return m_connectionGeneration.load();
}

bool RobotCommunicationClient::encodeAndSendCommunicationPackage(
    const CommunicationRequest& request) {
  return encodeAndSendOnConnection(getConnectionGeneration(), request);
}

bool RobotCommunicationClient::encodeAndSendOnConnection(uint64_t generation,
                                                         const CommunicationRequest& request) {
  if (m_beforeSendLockHook) {
    m_beforeSendLockHook();
  }
  std::lock_guard<std::mutex> lock(m_sendRequestMutex);
  // The descriptor is read only under the lock, where no close or connect
  // can change it; a frame meant for a connection that has since been
  // replaced is not sent on the new one.
  if (generation != m_connectionGeneration.load()) {
    W_ERROR("sdk communication log: The connection changed before the send, frame dropped.");
    return false;
  }
  return sendFrameLocked(m_socketFd.load(), request);
}

bool RobotCommunicationClient::encodeAndSendCommunicationPackage(
    int socketFd,
    const CommunicationRequest& request) {
  std::lock_guard<std::mutex> lock(m_sendRequestMutex);
  return sendFrameLocked(socketFd, request);
}

bool RobotCommunicationClient::sendFrameLocked(int socketFd, const CommunicationRequest& request) {
  const int textLength = request.m_textLength;
  if (textLength < 0 || (textLength > 0 && request.m_textPtr == nullptr)) {
    W_ERROR("sdk communication log: Invalid request text (length %d).", textLength);
    return false;
  }
  if (textLength > MAX_SEND_TEXT_LENGTH) {
    W_ERROR("sdk communication log: The message size is larger than the specified size.");
    return false;
  }
  const int lengthBlock = textLength + 12;
  char* frame = m_sendBuffer.get();
  std::memcpy(frame, ROBOT_COMMAND_SOF, 4);
  putInt32LE(frame + 4, lengthBlock);
  putInt32LE(frame + 8, static_cast<int32_t>(request.m_commandType));
  if (textLength > 0) {
    std::memcpy(frame + 12, request.m_textPtr, static_cast<size_t>(textLength));
  }
  std::memcpy(frame + 12 + textLength, ROBOT_COMMAND_CRC, 4);
  std::memcpy(frame + 16 + textLength, ROBOT_COMMAND_END, 4);

  const int frameLength = lengthBlock + kFrameHeadSize;
  // Recorded before it goes out, so that it always comes before its answer.
  recordFrame(true, frame, frameLength);
  const int sent = sendCommunicationData(socketFd, frame, frameLength);
  if (sent != frameLength) {
    W_ERROR("sdk communication log: Socket send messages error. errorcode=%d", sent);
    return false;
  }
  return true;
}

std::chrono::steady_clock::time_point RobotCommunicationClient::connectedAt() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::nanoseconds(m_connectedAtNs.load(std::memory_order_relaxed)));
}

bool RobotCommunicationClient::hasReceiveThreadToReap() {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  return m_threadId.joinable() && !m_connectStatus.load();
}

void RobotCommunicationClient::postToReceiveThread(const char* block, int length) {
  if (block == nullptr || length < 4)
    return;
  {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.emplace_back(block, static_cast<size_t>(length));
    m_havePosted = true;
  }
  // The wake-up counter lives as long as the connection; it is closed only
  // under the reading role, which a sender never holds for long.
  std::lock_guard<std::mutex> reader(m_readMutex);
  wakeReceiveThread(m_wakeFd);
}

void RobotCommunicationClient::dispatchPostedBlocks() {
  if (!m_havePosted.load())
    return;
  std::vector<std::string> posted;
  {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    posted.swap(m_posted);
    m_havePosted = false;
  }
  for (const std::string& block : posted)
    responseProcess(-1, block.data(), static_cast<int>(block.size()));
}

void RobotCommunicationClient::setWireRecorder(std::shared_ptr<WireRecorder> recorder) {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  m_recorder = std::move(recorder);
  m_recording = m_recorder != nullptr;
}

std::shared_ptr<WireRecorder> RobotCommunicationClient::wireRecorder() const {
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  return m_recorder;
}

void RobotCommunicationClient::recordFrameSlow(bool outgoing, const char* frame, int length) {
  std::shared_ptr<WireRecorder> recorder;
  WireRecorder::Endpoint client{};
  WireRecorder::Endpoint controller{};
  {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    recorder = m_recorder;
    client = {m_localIp, m_localPort};
    controller = {m_peerIp, m_peerPort};
  }
  if (recorder == nullptr)
    return;
  recorder->record(outgoing, m_connectionGeneration.load(), client, controller, frame,
                   static_cast<size_t>(length));
  if (!recorder->active()) {
    // A failed write ended the recording; the connection goes on without it.
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    if (m_recorder == recorder) {
      m_recorder.reset();
      m_recording = false;
    }
  }
}
