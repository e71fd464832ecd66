// The control service's link features: automatic reconnection after a lost
// link, the link figures, and wire recording.
//
// Reconnection runs on a thread of its own, started when it is first
// enabled. The receive thread reports a loss (onConnectionLost) through a
// leaf signal; the reconnection thread then reaps the old receive thread,
// connects (under m_reconnectMutex, so that a logout either comes first and
// stops it, or comes after and closes the new connection), logs in with the
// session's credentials, switches the pushes on again and posts the "link
// restored" event to the new receive thread, so that it reaches the
// application in order with the controller's frames. A connection made by a
// reconnection is the application's only once that event has gone out: its
// loss before then is not reported (the application already has the loss
// that started the reconnection) and just counts as a failed attempt.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ProtoEncodeDecode.h"
#include "RobotControlServices.h"
#include "RobotTraceLog.h"
#include "WireRecorder.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;
using kavi_robot_logtrace::W_WARN;

namespace {

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Longest wait of an attempt for its "link restored" event to reach the
// application (the receive thread is busy only with callbacks).
constexpr std::chrono::seconds kAnnounceTimeout{5};

}  // namespace

constexpr std::chrono::milliseconds RobotControlServices::kReconnectFirstDelay;

int RobotControlServices::setAutoReconnect(bool enable, int maxBackoffMs) {
  if (enable && (maxBackoffMs < kMinReconnectBackoffMs || maxBackoffMs > kMaxReconnectBackoffMs)) {
    W_ERROR("sdk log: Auto reconnect: maximum back-off %d ms outside %d..%d.", maxBackoffMs,
            kMinReconnectBackoffMs, kMaxReconnectBackoffMs);
    return ErrCode_ParamError;
  }
  {
    std::lock_guard<std::mutex> lock(m_reconnectMutex);
    if (enable)
      m_maxBackoffMs = maxBackoffMs;
    m_reconnectEnabled = enable;
    if (!enable)
      m_reconnecting = false;
    if (enable && !m_reconnectThread.joinable())
      m_reconnectThread = std::thread(&RobotControlServices::reconnectLoop, this);
  }
  notifyReconnect();
  W_INFO("sdk log: Auto reconnect %s (maximum back-off %d ms).", enable ? "on" : "off",
         m_maxBackoffMs.load());
  return ErrnoSucc;
}

void RobotControlServices::notifyReconnect() {
  { std::lock_guard<std::mutex> lock(m_reconnectSignalMutex); }
  m_reconnectSignal.notify_all();
}

RobotLinkState RobotControlServices::getLinkState() const {
  if (m_reconnecting.load())
    return RobotLink_Reconnecting;
  return getCurrentConnectStatus() ? RobotLink_Connected : RobotLink_Disconnected;
}

void RobotControlServices::getLinkStats(RobotLinkStats& stats) const {
  stats = RobotLinkStats{};
  m_linkMonitor.fill(stats);
  stats.state = getLinkState();
  stats.connectionGeneration = getConnectionGeneration();
  const bool connected = getCurrentConnectStatus();
  stats.uptimeS =
      connected ? std::chrono::duration<double>(Clock::now() - connectedAt()).count() : 0.0;
  stats.msSinceLastByte =
      connected ? std::chrono::duration<double, std::milli>(timeSinceLastReceive()).count() : -1.0;
  stats.resyncBytesSkipped = resyncBytesSkipped();
  stats.resyncs = resyncCount();
}

void RobotControlServices::connectionOpened() {
  m_linkMonitor.connectionOpened();
  m_connectionByReconnect = m_reconnectConnecting.load();
  m_linkAnnounced = false;
}

int RobotControlServices::startWireRecording(const char* path) {
  if (path == nullptr || *path == '\0') {
    W_ERROR("sdk log: Wire recording: no file name.");
    return ErrCode_ParamError;
  }
  std::shared_ptr<WireRecorder> recorder = WireRecorder::open(path);
  if (recorder == nullptr)
    return ErrCode_Failed;
  setWireRecorder(std::move(recorder));
  return ErrnoSucc;
}

int RobotControlServices::stopWireRecording() {
  setWireRecorder(nullptr);
  return ErrnoSucc;
}

bool RobotControlServices::onConnectionLost() {
  // A reconnection's connection that never was announced is not the
  // application's: its loss only fails the attempt.
  const bool report = !m_connectionByReconnect.load() || m_linkAnnounced.load();
  {
    std::lock_guard<std::mutex> lock(m_reconnectSignalMutex);
    m_linkAnnounced = false;
    if (report && m_reconnectEnabled.load() && m_sessionWanted.load()) {
      m_lossPending = true;
      m_lossAtNs = steadyNs();
      m_reconnecting = true;
    }
  }
  m_reconnectSignal.notify_all();
  return report;
}

int RobotControlServices::connectForReconnect() {
  std::lock_guard<std::mutex> lock(m_reconnectMutex);
  if (!m_sessionWanted.load() || !m_reconnectEnabled.load())
    return ErrCode_Failed;
  // A receive thread left over would be joined under this lock (and may be
  // in a callback that logs out): the next attempt reaps it first.
  if (hasReceiveThreadToReap())
    return ErrCode_Failed;
  setServerIP(m_sessionHost);
  setServerPort(m_sessionPort);
  m_reconnectConnecting = true;
  const int ret = connectRobotServer();
  m_reconnectConnecting = false;
  return ret;
}

void RobotControlServices::reconnectLoop() {
  std::unique_lock<std::mutex> lock(m_reconnectSignalMutex);
  for (;;) {
    m_reconnectSignal.wait_for(lock, kLinkCheckInterval,
                               [this] { return m_reconnectStop || m_lossPending; });
    if (m_reconnectStop)
      return;
    if (!m_lossPending) {
      // Idle: a controller that hangs without closing is found here too.
      lock.unlock();
      if (m_reconnectEnabled.load() && m_sessionWanted.load() && m_linkAnnounced.load())
        superviseLink();
      lock.lock();
      continue;
    }
    m_lossPending = false;
    const int64_t lostAt = m_lossAtNs;
    lock.unlock();
    runReconnect(lostAt);
    lock.lock();
  }
}

void RobotControlServices::runReconnect(int64_t lostAtNs) {
  auto delay = std::chrono::milliseconds(
      std::min<int64_t>(kReconnectFirstDelay.count(), m_maxBackoffMs.load()));
  for (int attempt = 1;; ++attempt) {
    {
      std::unique_lock<std::mutex> lock(m_reconnectSignalMutex);
      m_reconnectSignal.wait_for(lock, delay, [this] {
        return m_reconnectStop || !m_reconnectEnabled.load() || !m_sessionWanted.load();
      });
      if (m_reconnectStop || !m_reconnectEnabled.load() || !m_sessionWanted.load())
        break;
    }
    // The application may have logged in again by itself.
    if (getCurrentConnectStatus() && m_linkAnnounced.load())
      break;
    m_linkMonitor.reconnectAttempted();
    const int ret = reconnectOnce(attempt, lostAtNs);
    if (ret == ErrnoSucc) {
      m_linkMonitor.reconnected();
      break;
    }
    delay = std::min(delay * 2, std::chrono::milliseconds(m_maxBackoffMs.load()));
    W_WARN("sdk log: Reconnect attempt %d failed (error %d), next in %lld ms.", attempt, ret,
           static_cast<long long>(delay.count()));
  }
  m_reconnecting = false;
}

int RobotControlServices::reconnectOnce(int attempt, int64_t lostAtNs) {
  // Reaps the old receive thread (its disconnect event has been delivered)
  // before anything is taken that a callback might want.
  disconnectRobotServer();
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  {
    std::lock_guard<std::mutex> lock(m_reconnectMutex);
    host = m_sessionHost;
    port = m_sessionPort;
    user = m_sessionUser;
    password = m_sessionPassword;
  }
  RobotType robotType;
  RobotDhPara robotDhPara;
  int ret = loginWith(host.c_str(), port, user, password, robotType, robotDhPara, true);
  if (ret == ErrnoSucc)
    ret = restorePushes();
  if (ret == ErrnoSucc) {
    const long long outageMs = (steadyNs() - lostAtNs) / 1000000;
    RobotEventInfo restored;
    restored.eventType = RobotEvent_linkRestored;
    restored.eventCode = attempt;
    char text[96];
    std::snprintf(text, sizeof(text), "link restored after %d attempt%s, outage %lld ms", attempt,
                  attempt == 1 ? "" : "s", outageMs);
    restored.eventContent = text;
    char block[160];
    int size = static_cast<int>(sizeof(block)) - 4;
    const int32_t eventType = CommunicationType_Event;
    std::memcpy(block, &eventType, 4);
    if (!ProtoEncodeDecode::getResponse_Event(block + 4, &size, restored)) {
      ret = ErrCode_CreateRequestFailed;
    } else {
      postToReceiveThread(block, size + 4);
      // Restored once the event has gone out on the new connection.
      std::unique_lock<std::mutex> lock(m_reconnectSignalMutex);
      m_reconnectSignal.wait_for(lock, kAnnounceTimeout, [this] {
        return m_linkAnnounced.load() || !getCurrentConnectStatus() || m_reconnectStop ||
               !m_sessionWanted.load();
      });
      if (!m_linkAnnounced.load())
        ret = ErrCode_SocketDisconnect;
      else
        W_INFO("sdk log: %s.", text);
    }
  }
  if (ret != ErrnoSucc && !m_linkAnnounced.load())
    disconnectRobotServer();
  return ret;
}

int RobotControlServices::restorePushes() {
  for (int i = 0; i < 3; ++i) {
    if (m_pushOn[static_cast<size_t>(i)].load()) {
      const int ret = switchPush(i, true);
      if (ret != ErrnoSucc)
        return ret;
    }
  }
  return ErrnoSucc;
}
