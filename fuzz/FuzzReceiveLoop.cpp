// Fuzz target: the receive loop of the control service, fed a byte stream
// over a real loopback connection. One client stays connected across inputs:
// the harness is its controller. Per input:
//   1. the first byte may pick a request, which a worker thread issues; the
//      harness reads the request frame, so the answers in the stream can
//      reach that request's decoder;
//   2. the rest of the input goes out as it stands (pushes, events,
//      responses, garbage);
//   3. then, when the stream ends inside a frame, the bytes that complete it;
//      an empty response to the pending request (it ends at once instead of
//      waiting 0.8 s); and a sync event whose arrival at the event callback
//      shows that the whole input was consumed. With a first byte of 0xFF
//      the harness closes the connection after the stream instead and waits
//      for the library's disconnect event.
// If the sync event does not come within kSyncWait the harness reconnects, so
// one input can never spoil the next. A hang inside the library shows as a
// libFuzzer time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FuzzWorkDir.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;
using Clock = std::chrono::steady_clock;

namespace {

// Where the targets put what they read, so the reads are not optimised away.
volatile double g_sink;

constexpr std::chrono::milliseconds kSyncWait{2000};
constexpr std::chrono::milliseconds kRequestWait{1500};
constexpr uint8_t kSof[4] = {0xEE, 0xCC, 0xFF, 0xFF};
constexpr uint8_t kTail[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
// First byte that makes the controller close the connection after the stream.
constexpr uint8_t kCloseAfterStream = 0xFF;
// Event type of the sync event: a user event the library passes on unchanged.
constexpr int kSyncEventType = RobotEvent_User;

[[noreturn]] void fail(const char* what) {
  const int error = errno;
  std::fprintf(stderr, "fuzz: %s (errno %d)\n", what, error);
  // The runner closes standard error (-close_fd_mask); the reason also goes
  // to a file in the working folder, which it prints with the finding.
  if (FILE* file = std::fopen("harness-failure.txt", "a")) {
    std::fprintf(file, "fuzz_receive_loop: %s (errno %d)\n", what, error);
    std::fclose(file);
  }
  std::abort();
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

void appendFrame(std::vector<uint8_t>& out, int32_t type, const std::vector<uint8_t>& text) {
  out.insert(out.end(), kSof, kSof + 4);
  putLe32(out, static_cast<uint32_t>(text.size() + 12));
  putLe32(out, static_cast<uint32_t>(type));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), kTail, kTail + 8);
}

// Bytes that make the receiver finish whatever the stream left open: the
// rest of a frame whose length block promised more, or, after a start
// marker with an incomplete length block, bytes that turn it into an
// invalid (negative) length the receiver drops. Mirrors the receiver's
// framing; should the two ever differ, the sync event is lost and the
// harness reconnects, which costs time but not correctness.
std::vector<uint8_t> completion(const uint8_t* d, size_t n) {
  size_t pos = 0;
  while (n - pos >= 4) {
    if (std::memcmp(d + pos, kSof, 4) != 0) {
      ++pos;
      continue;
    }
    if (n - pos < 8)
      return std::vector<uint8_t>(8 - (n - pos), 0xFF);
    int32_t length = 0;
    std::memcpy(&length, d + pos + 4, 4);
    if (length < RobotCommunicationClient::MIN_LENGTH_BLOCK ||
        length > RobotCommunicationClient::RECV_BUFFER_SIZE) {
      pos += 4;  // only the marker is dropped; the search goes on behind it
      continue;
    }
    const size_t frameEnd = pos + 8 + static_cast<size_t>(length);
    if (frameEnd > n)
      return std::vector<uint8_t>(frameEnd - n, 0);
    pos = frameEnd;
  }
  return {};
}

// The requests the first byte can pick: each sends exactly one frame.
const std::vector<std::function<void(RobotControlServices&)>>& requestTable() {
  static const std::vector<std::function<void(RobotControlServices&)>> table = {
      [](RobotControlServices& s) {
        RobotDiagnosis d;
        s.getRobotDiagnosisInfo(d);
      },
      [](RobotControlServices& s) {
        RobotTcpParam p{};
        s.getTcpParamService(p);
      },
      [](RobotControlServices& s) {
        ToolDynamicsParam p{};
        s.getToolDynamicsParamService(p);
      },
      [](RobotControlServices& s) {
        RobotWorkMode m{};
        s.getRobotWorkModeService(m);
      },
      [](RobotControlServices& s) {
        RobotGravityComponent g{};
        s.getRobotGravityComponent(g);
      },
      [](RobotControlServices& s) {
        RobotCollisionCurrent c{};
        s.getRobotCollisionCurrentService(c);
      },
      [](RobotControlServices& s) {
        bool v = false;
        s.getIsRealRobotExist(v);
      },
      [](RobotControlServices& s) {
        RobotDevInfo i;
        s.getRobotDevInfoService(i);
      },
      [](RobotControlServices& s) {
        RobotSafetyConfig c;
        s.getRobotSafetyConfig(c);
      },
      [](RobotControlServices& s) {
        OrpeSafetyStatus o;
        s.getOrpeSafetyStatus(o);
      },
      [](RobotControlServices& s) {
        std::vector<int> v;
        s.getDynIdentifyResultsService(v);
      },
      [](RobotControlServices& s) {
        std::string n;
        s.getRobotEthernetDeviceNameService(n);
      },
      [](RobotControlServices& s) {
        std::vector<RobotDiagnosisIODesc> v;
        s.getInterfaceBoardAllDIStatusService(v);
      },
      [](RobotControlServices& s) {
        std::vector<RobotAnalogIODesc> v;
        s.getInterfaceBoardAllAOStatusService(v);
      },
      [](RobotControlServices& s) {
        RobotToolAllIOStatus t;
        s.getToolAllIOStatusService(t);
      },
      [](RobotControlServices& s) {
        JointStatus j[6];
        s.getRobotJointStatus(j, 6);
      },
      [](RobotControlServices& s) {
        JointParam j;
        s.getCurrentJointAngle(j);
      },
      [](RobotControlServices& s) {
        RobotState st{};
        s.getRobotCurrentStateService(st);
      },
      [](RobotControlServices& s) {
        bool f = false;
        s.getJoint6Rotate360EnableFlag(f);
      },
      [](RobotControlServices& s) {
        bool f = false;
        s.getBoardFirmwareUpdateResultService(f);
      },
      [](RobotControlServices& s) {
        IO_STATUS v{};
        s.getInterfaceBoardDIStatusService(0, v);
      },
      [](RobotControlServices& s) {
        double v = 0;
        s.getInterfaceBoardAIStatusService(0, v);
      },
      [](RobotControlServices& s) {
        RobotTcpParam p{};
        s.setTcpParamService(p);
      },
      [](RobotControlServices& s) { s.armPowerControlService(true); },
      [](RobotControlServices& s) { s.robotHandShakeService(false); },
      [](RobotControlServices& s) { s.setRealTimeJointAnglePush(true); },
  };
  return table;
}

class ReceiveLoopHarness {
 public:
  ReceiveLoopHarness() {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t addressLength = sizeof(address);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), addressLength) ||
        listen(m_listenFd, 1) ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &addressLength))
      fail("cannot listen on loopback");
    m_client.setServerIP("127.0.0.1");
    m_client.setServerPort(ntohs(address.sin_port));
    m_client.robotServiceRegisterRobotEventInfoCallbackService(&ReceiveLoopHarness::onEvent, this);
    m_client.robotServiceRegisterRealTimeJointStatusCallbackService(&onJointStatus, nullptr);
    m_client.robotServiceRegisterRealTimeRoadPointCallbackService(&onRoadPoint, nullptr);
    m_client.robotServiceRegisterRealTimeEndSpeedCallbackService(&onEndSpeed, nullptr);
    m_worker = std::thread([this] { workerLoop(); });
    connectPeer();
  }

  void stop() {
    m_client.disconnectRobotServer();
    // Seen only without -close_fd_mask: shows how often the framing model
    // missed (each miss costs a reconnect).
    std::fprintf(stderr, "fuzz_receive_loop: %lu inputs, %lu requests, %lu reconnects\n", m_inputs,
                 m_requests, m_reconnects);
  }

  void run(const uint8_t* data, size_t size) {
    if (size < 1)
      return;
    ++m_inputs;
    const auto& table = requestTable();
    const size_t pick = data[0] % (table.size() + 1);
    const uint8_t* stream = data + 1;
    const size_t streamSize = size - 1;

    int requestType = -1;
    if (pick > 0) {
      ++m_requests;
      startRequest(pick - 1);
      requestType = readRequestType();
    }
    if (data[0] == kCloseAfterStream) {
      closeAfter(stream, streamSize);
    } else {
      std::vector<uint8_t> tail = completion(stream, streamSize);
      if (requestType >= 0)
        appendFrame(tail, requestType, {});
      const uint32_t sync = ++m_syncSent;
      appendFrame(tail, 2, syncEventText(sync));

      const bool sent = sendAll(stream, streamSize) && sendAll(tail.data(), tail.size());
      drainPeer();
      bool synced = false;
      if (sent) {
        std::unique_lock<std::mutex> lock(m_mutex);
        synced = m_cond.wait_for(lock, kSyncWait, [&] { return m_syncSeen == sync; });
      }
      if (!synced) {
        ++m_reconnects;
        reconnect();
      }
    }
    if (pick > 0)
      waitRequestDone();
  }

 private:
  static std::vector<uint8_t> syncEventText(uint32_t sync) {
    static const char kContent[] = "fuzz sync";
    std::vector<uint8_t> text;
    text.push_back(0x08);
    putVarint(text, kSyncEventType);
    text.push_back(0x10);
    putVarint(text, sync);
    text.push_back(0x1A);
    putVarint(text, sizeof(kContent) - 1);
    text.insert(text.end(), kContent, kContent + sizeof(kContent) - 1);
    return text;
  }

  static void onEvent(const RobotEventInfo* event, void* arg) {
    auto* self = static_cast<ReceiveLoopHarness*>(arg);
    // Every event's text is read, as an application's callback would.
    g_sink = event->eventContent.size() > 0 ? event->eventContent.back() : 0;
    if (event->eventType == kSyncEventType && event->eventContent == "fuzz sync") {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_syncSeen = static_cast<uint32_t>(event->eventCode);
      self->m_cond.notify_all();
    } else if (event->eventType == RobotEvent_socketDisconnected &&
               !self->m_client.getCurrentConnectStatus()) {
      // The library's own disconnect event (one on the wire leaves the
      // connection up).
      std::lock_guard<std::mutex> lock(self->m_mutex);
      ++self->m_disconnectsSeen;
      self->m_cond.notify_all();
    }
  }

  // The controller goes away right after the stream, perhaps inside a frame
  // and with a request pending: the receive thread must hand on what was
  // whole, report the disconnect once and end; the request ends with it.
  void closeAfter(const uint8_t* stream, size_t size) {
    uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      seen = m_disconnectsSeen;
    }
    sendAll(stream, size);
    shutdown(m_peerFd, SHUT_WR);
    drainPeer();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cond.wait_for(lock, kSyncWait, [&] { return m_disconnectsSeen != seen; }))
      fail("no disconnect event within 2 s of the controller closing");
    lock.unlock();
    reconnect();
  }

  static void onJointStatus(const JointStatus* status, int count, void*) {
    for (int i = 0; i < count; ++i)
      g_sink = status[i].jointCurrentI + status[i].jointCurTemp;
  }

  static void onRoadPoint(const wayPoint_S* point, void*) {
    g_sink = point->cartPos.position.x + point->orientation.w + point->jointpos[5];
  }

  static void onEndSpeed(double speed, void*) { g_sink = speed; }

  void connectPeer() {
    if (m_client.connectRobotServer() != 0)
      fail("the client cannot connect");
    pollfd watched = {m_listenFd, POLLIN, 0};
    int ready = 0;
    do {
      // libFuzzer's time-out timer interrupts waits once a second.
      ready = poll(&watched, 1, 3000);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1)
      fail("no connection to accept");
    m_peerFd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_peerFd < 0)
      fail("accept failed");
    const int on = 1;
    setsockopt(m_peerFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }

  void reconnect() {
    m_client.disconnectRobotServer();
    close(m_peerFd);
    m_peerFd = -1;
    connectPeer();
  }

  bool sendAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = send(m_peerFd, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Reads the one request frame the worker sends; its command type, or -1.
  int readRequestType() {
    std::vector<uint8_t> frame;
    const auto deadline = Clock::now() + kRequestWait;
    while (Clock::now() < deadline) {
      if (frame.size() >= 12) {
        uint32_t length = 0;
        std::memcpy(&length, frame.data() + 4, 4);
        if (frame.size() >= 8 + static_cast<size_t>(length)) {
          int32_t type = 0;
          std::memcpy(&type, frame.data() + 8, 4);
          return type;
        }
      }
      pollfd watched = {m_peerFd, POLLIN, 0};
      if (poll(&watched, 1, 50) != 1)
        continue;
      uint8_t buffer[4096];
      const ssize_t n = recv(m_peerFd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        return -1;
      frame.insert(frame.end(), buffer, buffer + n);
    }
    return -1;
  }

  // Discards whatever else the client sent.
  void drainPeer() {
    uint8_t buffer[4096];
    while (recv(m_peerFd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
    }
  }

  void startRequest(size_t index) {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_pending = static_cast<int>(index);
    m_workerCond.notify_all();
  }

  void waitRequestDone() {
    std::unique_lock<std::mutex> lock(m_workerMutex);
    // The engine ends every request within 0.8 s; twice that is a hang.
    if (!m_workerCond.wait_for(lock, std::chrono::seconds(5), [&] { return m_pending < 0; }))
      fail("a request did not end within 5 s");
  }

  void workerLoop() {
    std::unique_lock<std::mutex> lock(m_workerMutex);
    for (;;) {
      m_workerCond.wait(lock, [&] { return m_pending >= 0; });
      const int index = m_pending;
      lock.unlock();
      requestTable()[static_cast<size_t>(index)](m_client);
      lock.lock();
      m_pending = -1;
      m_workerCond.notify_all();
    }
  }

  RobotControlServices m_client;
  int m_listenFd = -1;
  int m_peerFd = -1;

  std::mutex m_mutex;
  std::condition_variable m_cond;
  uint32_t m_syncSeen = 0;
  uint32_t m_syncSent = 0;
  uint64_t m_disconnectsSeen = 0;
  unsigned long m_inputs = 0;
  unsigned long m_requests = 0;
  unsigned long m_reconnects = 0;

  std::mutex m_workerMutex;
  std::condition_variable m_workerCond;
  int m_pending = -1;
  std::thread m_worker;
};

// Lives for the whole process (libFuzzer ends it with exit()).
ReceiveLoopHarness* g_harness = nullptr;

// libFuzzer ends the process with exit(): the receive thread must be gone
// before the library's static objects (the trace log among them) are.
void stopClientAtExit() {
  g_harness->stop();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rskavi_fuzz::enterFuzzWorkDir();
  // Built now, so that they are destroyed only after stopClientAtExit ran.
  getTraceLog();
  CommunicationMateType::instance();
  requestTable();
  g_harness = new ReceiveLoopHarness();
  std::atexit(stopClientAtExit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_harness->run(data, size);
  return 0;
}
