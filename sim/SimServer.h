// kavisim: a simulated robot controller. SimServer listens on a TCP port,
// runs one SimSession per client, owns the shared arm, the stores and the
// fault switches, and pushes real-time status to every client that asked, at
// the configured rate of the arm's clock.
#ifndef KAVISIM_SIM_SERVER_H
#define KAVISIM_SIM_SERVER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommunicationMateType.h"
#include "FaultPlan.h"
#include "SimArm.h"
#include "SimClock.h"
#include "SimFrameReader.h"
#include "SimIoBoard.h"
#include "SimLimits.h"
#include "SimState.h"

namespace kavisim {

class SimSession;
class SimDispatcher;

struct SimConfig {
  std::string host = "127.0.0.1";
  int port = 8899;      // 0 picks a free port (see SimServer::port)
  int model = 0;        // arm model 0..6 of the kinematics' model table
  double pushHz = 200;  // real-time push rate while enabled
  // Where in the push period this controller pushes, as a fraction 0..1 of
  // it: the arms of a cell spread their pushes as independent controllers do.
  double pushPhase = 0;
  bool trace = false;  // log every frame in and out on standard error
  double startupSeconds = 0.5;
  double shutdownSeconds = 0.2;
  double excitationSeconds = 1.0;
  double offlineTrackPeriod = 0.01;  // [s] between offline-track waypoints
  bool joint6Rot360 = false;         // answer to the joint-6 full-turn flag query
  bool joint6Silent = false;         // leave that query unanswered
  bool armReady = false;             // start powered with brakes released
  SimLimitsConfig limits;            // joint ranges, floor, joint speed of lines
  int maxClients = 64;               // connections served at once; the next is closed
  double loginSeconds = 10;          // a connection not logged in by then is closed (0: never)
  // For tests that look for lost pushes: each joint-status push carries the
  // number of that push on its connection (1, 2, ...) as joint 1's target current.
  bool numberPushes = false;
  // For measuring push delivery: each joint-status push carries, as the
  // target currents of joints 2, 3 and 4, its slot on the arm's clock (push
  // number since the clock's start) and the real time it was sent
  // (CLOCK_MONOTONIC seconds and microseconds). See pushStampOf().
  bool stampPushes = false;
  // Done for each client right after its login answer: "garbage:N",
  // "badlength:L", "event:TYPE:CODE[:TEXT]", "close".
  std::vector<std::string> onLogin;
};

class SimServer {
 public:
  // Without a clock the arm runs in real time (a WallClock).
  explicit SimServer(SimConfig config = SimConfig(), std::shared_ptr<SimClock> clock = nullptr);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds, listens and starts the threads. False with `error` set on failure.
  bool start(std::string* error = nullptr);
  void stop();
  // The bound port (the chosen one when the configuration asked for 0).
  int port() const { return m_port; }
  const SimConfig& config() const { return m_config; }

  SimClock& clock() { return *m_clock; }
  SimArm& arm() { return *m_arm; }
  SimState& state() { return m_state; }
  SimIoBoard& ioBoard() { return m_ioBoard; }
  FaultPlan& faults() { return m_faults; }
  size_t sessionCount();
  // Real-time pushes not sent because a client's outgoing queue was full
  // (a client that does not read); they take no push number.
  uint64_t droppedPushes() const { return m_droppedPushes; }
  // Frames received so far, per command type (for tests and traces).
  uint64_t receivedCount(int commandType) const;
  // Frames received from and sent to every client so far (the web view's
  // link figures).
  uint64_t framesIn() const { return m_framesIn.load(std::memory_order_relaxed); }
  uint64_t framesOut() const { return m_framesOut.load(std::memory_order_relaxed); }

  // One-shot actions on every open connection.
  void pushEvent(int type, int code, const std::string& text);
  void pushErrorInfo(const std::string& json);
  void pushJoint6Flag(bool enabled);
  void pushControllerError(int code, const std::string& text);
  void pushSoftEmergency();
  void sendGarbage(size_t bytes);
  void sendBadLengthFrame(int32_t lengthBlock);
  void closeConnectionsNow();
  void closeConnectionsMidMove();

  // Called with every event sent to the clients (from the thread that sends
  // it; it must not block). Null to remove.
  void setEventObserver(std::function<void(const SimEvent&)> observer);

  // Used by the sessions and the dispatcher.
  void dispatch(SimSession& session, const SimFrame& frame);
  void broadcastEvent(const SimEvent& event);
  void runLoginActions(SimSession& session);
  void traceFrame(int session, bool outgoing, int type, size_t textSize);

 private:
  void acceptLoop();
  // Sends the real-time pushes that are due at clock time `now`.
  void pushTick(double now);
  void reap(bool all);
  std::vector<std::shared_ptr<SimSession>> liveSessions();

  SimConfig m_config;
  std::shared_ptr<SimClock> m_clock;
  SimState m_state;
  SimIoBoard m_ioBoard;
  FaultPlan m_faults;
  std::unique_ptr<SimArm> m_arm;
  std::unique_ptr<SimDispatcher> m_dispatcher;

  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_running{false};
  std::thread m_acceptThread;
  double m_nextPush = 0;  // clock time of the next push [s]; only the arm's step touches it
  std::mutex m_sessionsMutex;
  std::vector<std::shared_ptr<SimSession>> m_sessions;
  int m_nextId = 1;
  std::atomic<uint64_t> m_received[CommunicationTypeCount] = {};
  std::atomic<uint64_t> m_droppedPushes{0};
  std::atomic<uint64_t> m_framesIn{0};
  std::atomic<uint64_t> m_framesOut{0};
  std::mutex m_traceMutex;
  std::mutex m_observerMutex;
  std::function<void(const SimEvent&)> m_eventObserver;
};

}  // namespace kavisim

#endif
