// Raw-socket test client for the simulator.
#include "SimTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "CommunicationMateType.h"
#include "FrameCodec.h"
#include "robotcommunication.pb.h"

using rskavi_test::FrameCodec;

// On a failed connect the socket is closed and no reader thread starts; otherwise the reader is
// running before the optional login, so its 3 s answer wait can see the reply.
SimTestClient::SimTestClient(int port, bool login) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  m_reader = std::thread([this] { readLoop(); });
  if (login) {
    kavi::robot::communication::ProtoRequestLogin req;
    req.set_username("test");
    req.set_passwd("test");
    request(CommunicationType_Login, req, std::chrono::milliseconds(3000));
  }
}

// shutdown makes the reader's blocked recv return, so the join ends; the socket is closed only
// after the thread is gone.
SimTestClient::~SimTestClient() {
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable())
      m_reader.join();
    ::close(m_fd);
  }
}

void SimTestClient::send(int32_t type, const std::string& text) {
  sendRaw(FrameCodec::build(type, text));
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE, and on any error the bytes still unsent are dropped.
void SimTestClient::sendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += static_cast<size_t>(n);
  }
}

void SimTestClient::readLoop() {
  // A length block above 1 MiB is garbage, not a frame to wait for.
  FrameCodec cutter(1048576);
  char chunk[8192];
  for (;;) {
    // Zero (peer closed or local shutdown) or an error ends the loop and marks the client closed.
    ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
    if (n <= 0)
      break;
    cutter.feed(chunk, static_cast<size_t>(n));
    rskavi_test::WireFrame wire;
    // One chunk can complete several frames, or none; all complete ones are taken before the next
    // recv.
    while (cutter.next(wire)) {
      ReceivedFrame f;
      f.type = wire.commandType;
      f.text = std::move(wire.text);
      // Arrival time, which the timing tests take differences of.
      f.at = Clock::now();
      if (f.type == CommunicationType_Event) {
        kavi::robot::communication::ProtoCommunicationRobotEvent e;
        // Only event frames are parsed further; if parsing fails eventType and eventCode stay at
        // their defaults, so no event wait matches them.
        if (e.ParseFromString(f.text)) {
          f.eventType = e.eventtype();
          f.eventCode = e.eventcode();
        }
      }
      {
        // Stray bytes ahead of the frame are counted before it shows.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stray = cutter.strayBytes();
        m_frames.push_back(std::move(f));
      }
      m_cv.notify_all();
    }
    // Stray bytes are recorded even when no frame completed from this chunk.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stray = cutter.strayBytes();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closed = true;
  m_cv.notify_all();
}

// Scans from `from` and remembers how far it got, so each frame is checked once; each notify leads
// to a rescan, and at the deadline one last scan runs before giving -1.
int SimTestClient::waitFor(const std::function<bool(const ReceivedFrame&)>& pred,
                           std::chrono::milliseconds timeout,
                           size_t from) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto deadline = Clock::now() + timeout;
  size_t next = from;
  for (;;) {
    for (; next < m_frames.size(); ++next)
      if (pred(m_frames[next]))
        return static_cast<int>(next);
    if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; next < m_frames.size(); ++next)
        if (pred(m_frames[next]))
          return static_cast<int>(next);
      return -1;
    }
  }
}

int SimTestClient::request(int32_t type,
                           const std::string& text,
                           std::chrono::milliseconds timeout) {
  // The frame count is taken before sending, so an answer that arrives fast is not missed, and
  // older frames of the same type are skipped.
  size_t from = count();
  send(type, text);
  return waitFor([type](const ReceivedFrame& f) { return f.type == type; }, timeout, from);
}

bool SimTestClient::flush(std::chrono::milliseconds timeout) {
  // Works as a barrier because answers come back in request order: once this one is in, all
  // earlier ones are too.
  return request(CommunicationType_GetIsRealRobotExist, "", timeout) >= 0;
}

int SimTestClient::waitEvent(int eventType, std::chrono::milliseconds timeout, size_t from) {
  return waitFor(
      [eventType](const ReceivedFrame& f) {
        return f.type == CommunicationType_Event && f.eventType == eventType;
      },
      timeout, from);
}

bool SimTestClient::waitClosed(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, timeout, [this] { return m_closed; });
}

ReceivedFrame SimTestClient::frame(int index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An index out of range, such as -1 from a failed wait, gives an empty frame instead of failing.
  if (index < 0 || static_cast<size_t>(index) >= m_frames.size())
    return ReceivedFrame{};
  return m_frames[static_cast<size_t>(index)];
}

size_t SimTestClient::count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames.size();
}

size_t SimTestClient::countType(int32_t type, size_t from) {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (size_t i = from; i < m_frames.size(); ++i)
    if (m_frames[i].type == type)
      ++n;
  return n;
}

size_t SimTestClient::strayBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stray;
}

int SimTestClient::commonCode(int index) {
  kavi::robot::communication::ProtoRobotCommonResponse r;
  // -1 when the frame text is not a common response, which callers can tell from any error code
  // the simulator sends.
  if (!r.ParseFromString(frame(index).text))
    return -1;
  return r.errorcode();
}

std::string SimTestClient::commonMessage(int index) {
  kavi::robot::communication::ProtoRobotCommonResponse r;
  if (!r.ParseFromString(frame(index).text))
    return std::string();
  return r.errormsg();
}
