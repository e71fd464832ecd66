// kavisim server: listening socket, sessions, real-time pushes and the
// one-shot fault actions.
#include "SimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CommunicationMateType.h"
#include "RobotEventTypes.h"
#include "SimDispatcher.h"
#include "SimKinematics.h"
#include "SimPushStamp.h"
#include "SimReplies.h"
#include "SimSession.h"
#include "WallClock.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace krn = kavi_robot_namespace;
namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

// Without a clock, wall time is used. The arm's step hook drives pushTick, so the real-time pushes
// follow the arm's clock rather than a thread of their own.
SimServer::SimServer(SimConfig config, std::shared_ptr<SimClock> clock)
    : m_config(std::move(config)),
      m_clock(clock ? std::move(clock) : std::make_shared<WallClock>()) {
  m_arm = std::make_unique<SimArm>(
      *m_clock, m_state, m_faults, [this](const SimEvent& e) { broadcastEvent(e); },
      [this] { closeConnectionsNow(); });
  m_arm->setStepHook([this](double now) { pushTick(now); });
  m_dispatcher = std::make_unique<SimDispatcher>(*this);
  // An input driven from outside (a test, --set-input) is reported to every
  // client at once, as a real board reports an input edge.
  m_ioBoard.setChangeListener([this](const IoChange& c) {
    broadcastEvent({c.eventType, c.addr, ioEventText(c.addr, c.value)});
  });
}

SimServer::~SimServer() {
  stop();
}

// The error text pairs each step with errno, and any failure closes the listening socket again.
bool SimServer::start(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error)
      *error = what + ": " + std::strerror(errno);
    if (m_listenFd >= 0)
      ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  };
  // A second start returns true and opens nothing new.
  if (m_running)
    return true;
  double dh[6];
  if (!SimKinematics::selectModel(m_config.model, dh)) {
    if (error)
      *error = "arm model must be 0..6";
    return false;
  }
  // The message descriptors are built lazily, the first time inside the
  // shared protobuf library whose once-guard the thread checker cannot see;
  // building them here, before any thread of ours runs, orders it for all.
  (void)pbc::ProtoResponseRobotDhParam::descriptor();
  (void)pbm::ProtoRequestLogin::descriptor();
  m_state.write([&](SimStateData& d) { d.joint6Rot360 = m_config.joint6Rot360; });
  if (m_config.armReady)
    m_arm->makeReady();

  m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listenFd < 0)
    return fail("socket");
  int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_config.port));
  // inet_pton does not set errno when the text is not an address, so EINVAL is set here for the
  // message built by fail.
  if (::inet_pton(AF_INET, m_config.host.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    return fail("address " + m_config.host);
  }
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    return fail("bind");
  // The kernel's largest queue: a burst of connections waits in it for the
  // accept loop instead of being dropped and retried a second later.
  if (::listen(m_listenFd, SOMAXCONN) != 0)
    return fail("listen");
  // Reads back the bound port, which is the kernel's choice when port 0 was configured; port()
  // returns this value.
  socklen_t len = sizeof(addr);
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);

  m_running = true;
  // The first push comes one period plus the phase fraction after now. The phase is clamped to
  // 0..1, and a rate of zero or less means 200. For example, 200 Hz with phase 0.5 gives 1.5 / 200
  // = 7.5 ms.
  m_nextPush = m_clock->now() + (1.0 + std::min(std::max(m_config.pushPhase, 0.0), 1.0)) /
                                    (m_config.pushHz > 0 ? m_config.pushHz : 200);
  m_arm->start();
  m_acceptThread = std::thread([this] { acceptLoop(); });
  return true;
}

// The exchange lets only one caller proceed. The accept thread is joined first so that no session
// appears while all of them are closed, and the arm stops before the sessions are reaped.
void SimServer::stop() {
  if (!m_running.exchange(false))
    return;
  if (m_acceptThread.joinable())
    m_acceptThread.join();
  m_arm->stop();
  reap(true);
  if (m_listenFd >= 0)
    ::close(m_listenFd);
  m_listenFd = -1;
}

size_t SimServer::sessionCount() {
  return liveSessions().size();
}

// A type outside the table reads as zero.
uint64_t SimServer::receivedCount(int commandType) const {
  if (commandType < 0 || commandType >= CommunicationTypeCount)
    return 0;
  return m_received[commandType].load();
}

// Copies the live sessions under the lock, so callers can send to them without holding it.
std::vector<std::shared_ptr<SimSession>> SimServer::liveSessions() {
  std::lock_guard<std::mutex> lock(m_sessionsMutex);
  std::vector<std::shared_ptr<SimSession>> out;
  for (auto& s : m_sessions)
    if (!s->finished())
      out.push_back(s);
  return out;
}

// Sessions are removed under the lock but closed and destroyed outside it, because destruction
// joins their threads.
void SimServer::reap(bool all) {
  std::vector<std::shared_ptr<SimSession>> dead;
  {
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    for (size_t i = 0; i < m_sessions.size();) {
      if (all || m_sessions[i]->finished()) {
        dead.push_back(m_sessions[i]);
        m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (auto& s : dead)
    s->close();
  // Destruction joins the session's threads, outside the list lock.
  dead.clear();
}

void SimServer::acceptLoop() {
  while (m_running) {
    pollfd p{m_listenFd, POLLIN, 0};
    // The 50 ms timeout bounds how long stop waits for this loop and how often finished sessions
    // are reaped.
    int r = ::poll(&p, 1, 50);
    reap(false);
    if (r <= 0)
      continue;
    int fd = ::accept(m_listenFd, nullptr, nullptr);
    if (fd < 0)
      continue;
    // Each connection costs two threads: past the limit the newcomer is closed.
    const size_t open = liveSessions().size();
    // A maxClients value below 1 counts as 1.
    if (open >= static_cast<size_t>(std::max(1, m_config.maxClients))) {
      ::close(fd);
      std::fprintf(stderr,
                   "kavi-sim: refused a connection: %zu clients connected (--max-clients)\n", open);
      continue;
    }
    // The 3 s send timeout lets a send to a client that does not read give up instead of blocking
    // its thread.
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof(one));
    std::shared_ptr<SimSession> session;
    {
      std::lock_guard<std::mutex> lock(m_sessionsMutex);
      // Ids are taken under the list lock and increase by one per accepted connection.
      session = std::make_shared<SimSession>(*this, fd, m_nextId++);
      m_sessions.push_back(session);
    }
    if (m_config.trace) {
      std::lock_guard<std::mutex> lock(m_traceMutex);
      std::fprintf(stderr, "kavi-sim: client %d connected\n", session->id());
    }
    session->start();
    // A connection that holds a place without logging in is let go in time,
    // so that idle strangers cannot keep a client out for good.
    if (m_config.loginSeconds > 0) {
      // The timer finds the session by id, so a session that has already gone is simply not found.
      m_arm->schedule(m_config.loginSeconds, [this, id = session->id()] {
        for (auto& s : liveSessions()) {
          if (s->id() == id && !s->loggedIn) {
            std::fprintf(stderr, "kavi-sim: closed client %d: no login within %g s\n", id,
                         m_config.loginSeconds);
            s->close();
          }
        }
      });
    }
  }
}

void SimServer::pushTick(double now) {
  const double period = 1.0 / (m_config.pushHz > 0 ? m_config.pushHz : 200);
  // A tolerance of a fraction of a step keeps rounding from shifting a push
  // by one step; after a stall the schedule restarts instead of catching up.
  if (now + 1e-7 < m_nextPush)
    return;
  // With a 5 ms period and m_nextPush at 1.000, a tick at 1.001 sets 1.005. A tick at 1.2, more
  // than 50 ms late, sets 1.205 and drops the missed pushes.
  m_nextPush = now - m_nextPush > 0.05 ? now + period : m_nextPush + period;
  // Each session's switches are read once, so a switch turned on meanwhile
  // never meets a frame that was not built.
  struct Wanted {
    std::shared_ptr<SimSession> session;
    bool status, angle, speed;
  };
  std::vector<Wanted> wanted;
  bool wantStatus = false, wantAngle = false, wantSpeed = false;
  for (auto& s : liveSessions()) {
    Wanted w{s, s->pushJointStatus, s->pushJointAngle, s->pushEndSpeed};
    if (!w.status && !w.angle && !w.speed)
      continue;
    wantStatus = wantStatus || w.status;
    wantAngle = wantAngle || w.angle;
    wantSpeed = wantSpeed || w.speed;
    wanted.push_back(std::move(w));
  }
  if (wanted.empty())
    return;
  // One snapshot, with each kind of frame encoded once, is shared by every session that wants it.
  ArmSnapshot snap = m_arm->snapshot();
  std::string status, angle, speed;
  // The stamp is the push count since time zero; for example, 2.5 s at 200 Hz gives 500.
  if (wantStatus && m_config.stampPushes)
    status = SimFrameReader::encode(
        CommunicationType_RealTimeJointStatus,
        stampedJointStatusText(jointStatusText(snap), std::llround(now * m_config.pushHz)));
  else if (wantStatus)
    status = SimFrameReader::encode(CommunicationType_RealTimeJointStatus, jointStatusText(snap));
  if (wantAngle)
    angle = SimFrameReader::encode(CommunicationType_RealTimeRobotJointAngle, jointAngleText(snap));
  if (wantSpeed) {
    pbm::ProtoCommunicationGeneralData msg;
    msg.set_type(1);
    msg.add_property1(
        static_cast<int32_t>(std::lround(snap.endSpeed * 1000.0)));  // thousandths of m/s
    speed =
        SimFrameReader::encode(CommunicationType_RealTimeRobotEndSpeed, msg.SerializeAsString());
  }
  for (const Wanted& w : wanted) {
    const std::pair<bool, std::pair<int, const std::string*>> pushes[] = {
        {w.status, {CommunicationType_RealTimeJointStatus, &status}},
        {w.angle, {CommunicationType_RealTimeRobotJointAngle, &angle}},
        {w.speed, {CommunicationType_RealTimeRobotEndSpeed, &speed}}};
    for (const auto& p : pushes) {
      if (!p.first)
        continue;
      const std::string* frame = p.second.second;
      std::string numbered;
      const bool number =
          m_config.numberPushes && p.second.first == CommunicationType_RealTimeJointStatus;
      // A numbered frame is built per session, since each session has its own counter. The counter
      // advances only on a successful send, so a dropped push's number is used again.
      if (number) {
        numbered = SimFrameReader::encode(CommunicationType_RealTimeJointStatus,
                                          jointStatusText(snap, w.session->pushNumber + 1));
        frame = &numbered;
      }
      traceFrame(w.session->id(), true, p.second.first, frame->size() - 20);
      if (!w.session->sendPush(*frame))
        ++m_droppedPushes;
      else if (number)
        ++w.session->pushNumber;
    }
  }
}

// Out-of-range types are not counted but are still handed to the dispatcher.
void SimServer::dispatch(SimSession& session, const SimFrame& frame) {
  if (frame.type >= 0 && frame.type < CommunicationTypeCount)
    ++m_received[frame.type];
  m_dispatcher->handle(session, frame);
}

void SimServer::setEventObserver(std::function<void(const SimEvent&)> observer) {
  std::lock_guard<std::mutex> lock(m_observerMutex);
  m_eventObserver = std::move(observer);
}

// The observer runs under its mutex before any client is sent the event; every live session then
// gets the same encoded frame.
void SimServer::broadcastEvent(const SimEvent& event) {
  {
    std::lock_guard<std::mutex> lock(m_observerMutex);
    if (m_eventObserver)
      m_eventObserver(event);
  }
  pbm::ProtoCommunicationRobotEvent msg;
  msg.set_eventtype(event.type);
  msg.set_eventcode(event.code);
  msg.set_eventcontent(event.text);
  std::string text = msg.SerializeAsString();
  std::string frame = SimFrameReader::encode(CommunicationType_Event, text);
  for (auto& s : liveSessions()) {
    traceFrame(s->id(), true, CommunicationType_Event, text.size());
    s->sendEvent(frame);
  }
}

void SimServer::pushEvent(int type, int code, const std::string& text) {
  broadcastEvent({type, code, text});
}

void SimServer::pushErrorInfo(const std::string& json) {
  pushEvent(krn::RobotEvent_RobotErrorInfoNotify, 0, json);
}

void SimServer::pushJoint6Flag(bool enabled) {
  // The flag is stored before the event goes out, so a client that queries on the event sees the
  // new value.
  m_state.write([&](SimStateData& d) { d.joint6Rot360 = enabled; });
  pushEvent(krn::RobotEvent_UpdateJoint6Rot360Flag, enabled ? 1 : 0, "joint 6 full turn");
}

void SimServer::pushControllerError(int code, const std::string& text) {
  m_arm->raiseControllerError(code, text);
}

void SimServer::pushSoftEmergency() {
  m_arm->raiseSoftEmergency();
}

void SimServer::sendGarbage(size_t bytes) {
  std::string junk(bytes, '\0');
  // Steps through the letters by 7 modulo 26, which reaches all 26: A, H, O and so on.
  for (size_t i = 0; i < bytes; ++i)
    junk[i] = static_cast<char>(0x41 + (i * 7) % 26);
  for (auto& s : liveSessions())
    s->sendRaw(junk);
}

void SimServer::sendBadLengthFrame(int32_t lengthBlock) {
  // A header claiming lengthBlock, followed by eight zero bytes.
  std::string bytes = SimFrameReader::encodeHeaderOnly(lengthBlock) + std::string(8, '\0');
  for (auto& s : liveSessions())
    s->sendRaw(bytes);
}

void SimServer::closeConnectionsNow() {
  for (auto& s : liveSessions())
    s->close();
}

void SimServer::closeConnectionsMidMove() {
  // Only arms the fault; the arm closes the connections itself later.
  m_faults.armCloseMidMove(true);
}

void SimServer::runLoginActions(SimSession& session) {
  for (const std::string& action : m_config.onLogin) {
    // Actions are matched by prefix, and a count that does not parse reads as 0 through atoi.
    if (action.rfind("garbage:", 0) == 0) {
      session.sendRaw(std::string(static_cast<size_t>(std::atoi(action.c_str() + 8)), 'G'));
    } else if (action.rfind("badlength:", 0) == 0) {
      session.sendRaw(SimFrameReader::encodeHeaderOnly(std::atoi(action.c_str() + 10)) +
                      std::string(8, '\0'));
    } else if (action.rfind("event:", 0) == 0) {
      int type = 0, code = 0, used = 0;
      // %n records how many characters were consumed. For example, "event:7:3:hello" gives type 7,
      // code 3 and text "hello", while "event:7:3" gives an empty text.
      std::sscanf(action.c_str() + 6, "%d:%d%n", &type, &code, &used);
      const char* rest = action.c_str() + 6 + used;
      std::string text = *rest == ':' ? rest + 1 : "";
      pbm::ProtoCommunicationRobotEvent msg;
      msg.set_eventtype(type);
      msg.set_eventcode(code);
      msg.set_eventcontent(text);
      session.sendEvent(SimFrameReader::encode(CommunicationType_Event, msg.SerializeAsString()));
    } else if (action == "close") {
      // Let the login answer leave first.
      m_arm->schedule(0.05, [this, id = session.id()] {
        for (auto& s : liveSessions())
          if (s->id() == id)
            s->close();
      });
    }
  }
}

// The frame counters always advance; the line is printed only with tracing on.
void SimServer::traceFrame(int session, bool outgoing, int type, size_t textSize) {
  (outgoing ? m_framesOut : m_framesIn).fetch_add(1, std::memory_order_relaxed);
  if (!m_config.trace)
    return;
  std::lock_guard<std::mutex> lock(m_traceMutex);
  std::fprintf(stderr, "kavi-sim: client %d %s type %d, %zu bytes of text\n", session,
               outgoing ? "<-" : "->", type, textSize);
}

}  // namespace kavisim
