// The shared simulated arm and its 1-ms step.
#include "SimArm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RobotEventTypes.h"
#include "RobotStatusTypes.h"
#include "SimKinematics.h"
#include "SimArmDynamics.h"

namespace kavisim {

namespace krn = kavi_robot_namespace;

namespace {
// The ramp never takes less than this, even when the arm is already still, so the rate slope stays
// finite (at most 100 per second).
constexpr double kMinRampTime = 0.01;  // shortest stop or pause ramp [s]
constexpr double kFastStopScale = 4;   // a fast stop brakes this much harder
}  // namespace

// The home pose goes through setJoints, which also seeds the last flange position, so the first
// step's end speed measures real motion rather than a jump from the origin.
SimArm::SimArm(SimClock& clock,
               SimState& state,
               FaultPlan& faults,
               EventSink sink,
               Action closeAllConnections)
    : m_time(clock),
      m_state(state),
      m_faults(faults),
      m_sink(std::move(sink)),
      m_closeAll(std::move(closeAllConnections)) {
  // A pose away from the singular stretched-out configuration.
  const double home[6] = {0.0, -0.26, 1.74, 0.43, 1.57, 0.0};
  setJoints(home);
}

// Halting the clock here keeps tick from running on an arm that is being destroyed.
SimArm::~SimArm() {
  stop();
}

void SimArm::start() {
  // From here on, each clock step calls tick with its length in seconds, on whatever thread the
  // clock drives.
  m_time.run([this](double dt) { tick(dt); });
}

void SimArm::stop() {
  m_time.halt();
}

// All fields are copied under one lock, so a snapshot never mixes two steps.
ArmSnapshot SimArm::snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  ArmSnapshot s;
  for (int j = 0; j < 6; ++j) {
    s.joints[j] = m_q[j];
    s.velocity[j] = m_qd[j];
  }
  s.endSpeed = m_endSpeed;
  for (int j = 0; j < 6; ++j)
    s.current[j] = m_effort.current[j];
  s.supplyCurrent = m_supplyCurrent;
  s.powered = m_powered;
  s.brakeReleased = m_brakeReleased;
  s.serviceState = m_serviceState;
  s.robotState = m_robotState;
  // A held or paused plan still counts as moving.
  s.moving = m_plan != nullptr;
  s.paused = m_mode == Mode::Paused;
  s.teaching = m_teaching;
  s.collision = m_collision;
  s.softEmergency = m_softEmergency;
  s.planTime = m_planTime;
  s.planDuration = m_plan ? m_plan->duration() : 0;
  s.arrivals = m_arrivals;
  return s;
}

// No events are queued, unlike the staged start-up.
void SimArm::makeReady() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_powered = true;
  m_brakeReleased = true;
  m_serviceState = krn::ROBOT_SERVICE_WORKING;
}

void SimArm::setJoints(const double q[6]) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int j = 0; j < 6; ++j) {
    m_q[j] = q[j];
    m_qd[j] = 0;
  }
  SimPose p = SimKinematics::fk(m_q);
  for (int i = 0; i < 3; ++i)
    m_lastFlange[i] = p.p[i];
}

// The event is only queued; the next tick delivers it, after any events that step raises.
void SimArm::emit(int type, int code, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.push_back({type, code, text});
}

// The due time is absolute clock time; step moves the action out once due <= now, and tick runs it
// outside the lock.
void SimArm::schedule(double delaySeconds, Action action) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scheduled.push_back({m_time.now() + delaySeconds, std::move(action)});
}

// Start-up is staged over `seconds`: power at 30 %, brakes at 80 %, the result at 100 %. With 2 s
// these fall at 0.6 s, 1.6 s and 2.0 s of the clock.
void SimArm::startup(double seconds) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_powered && m_brakeReleased && m_serviceState == krn::ROBOT_SERVICE_WORKING &&
        m_faults.startupResult() == krn::ROBOT_SERVICE_WORKING) {
      m_pending.push_back({krn::RobotEvent_robotStartupDoneResult, krn::ROBOT_SERVICE_WORKING,
                           "robot already working"});
      return;
    }
    m_serviceState = krn::ROBOT_SERVICE_STARTING;
    m_pending.push_back({krn::RobotEvent_robotStartupPhase, 1, "start-up: powering the arm"});
  }
  schedule(0.3 * seconds, [this] {
    // A power or missing-robot result leaves the arm unpowered and raises no power event; the
    // final stage still reports that result.
    int result = m_faults.startupResult();
    if (result == krn::ROBOT_SETVICE_FAULT_POWER || result == krn::ROBOT_SETVICE_FAULT_NO_ROBOT) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_powered = false;
      m_brakeReleased = false;
      return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_powered = true;
    m_pending.push_back({krn::RobotEvent_powerChanged, 1, "arm power on"});
    m_pending.push_back({krn::RobotSetPowerOnDone, 0, "power on done"});
    m_pending.push_back({krn::RobotEvent_robotStartupPhase, 2, "start-up: releasing the brakes"});
  });
  schedule(0.8 * seconds, [this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_faults.startupResult() != krn::ROBOT_SERVICE_WORKING) {
      m_brakeReleased = false;
      return;
    }
    m_brakeReleased = true;
    m_pending.push_back({krn::RobotReleaseBrakeDone, 0, "brake release done"});
  });
  schedule(seconds, [this] {
    int result = m_faults.startupResult();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The service state becomes whatever the fault plan reports, so a failed start-up leaves its
    // fault code here.
    m_serviceState = result;
    m_pending.push_back({krn::RobotEvent_robotStartupDoneResult, result, "start-up done"});
  });
}

// The plan ends and the brakes close at once; power drops and the closing events follow only after
// `seconds`.
void SimArm::shutdown(double seconds) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    endPlan();
    m_brakeReleased = false;
    m_serviceState = krn::ROBOT_SERVICE_CLOSING;
  }
  schedule(seconds, [this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_powered = false;
    m_serviceState = krn::ROBOT_SERVICE_CLOSED;
    m_pending.push_back({krn::RobotEvent_powerChanged, 0, "arm power off"});
    m_pending.push_back({krn::RobotEvent_ArmPowerOff, 0, "arm power off"});
    m_pending.push_back({krn::RobotEvent_robotShutdownDone, 0, "shutdown done"});
  });
}

// Always answers 0. Power-on reports done even when already powered; power-off raises powerChanged
// only on a real transition but ArmPowerOff every time.
int SimArm::setPower(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (on) {
    if (!m_powered) {
      m_powered = true;
      m_pending.push_back({krn::RobotEvent_powerChanged, 1, "arm power on"});
    }
    m_pending.push_back({krn::RobotSetPowerOnDone, 0, "power on done"});
  } else {
    endPlan();
    bool was = m_powered;
    m_powered = false;
    m_brakeReleased = false;
    if (m_serviceState == krn::ROBOT_SERVICE_WORKING)
      m_serviceState = krn::ROBOT_SERVICE_CLOSED;
    if (was)
      m_pending.push_back({krn::RobotEvent_powerChanged, 0, "arm power off"});
    m_pending.push_back({krn::RobotEvent_ArmPowerOff, 0, "arm power off"});
  }
  return 0;
}

// Code 2 means unpowered; no event is raised then.
int SimArm::releaseBrake() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_powered)
    return 2;
  m_brakeReleased = true;
  m_pending.push_back({krn::RobotReleaseBrakeDone, 0, "brake release done"});
  return 0;
}

// Clearing twice raises the event only once.
void SimArm::collisionRecover() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_collision) {
    m_collision = false;
    m_pending.push_back({krn::RobotEvent_collisionStatusChanged, 0, "collision cleared"});
  }
}

void SimArm::raiseCollision() {
  std::lock_guard<std::mutex> lock(m_mutex);
  collide("collision detected", m_pending);
}

// The caller holds the lock; `out` is m_pending from outside a step, or the step's own event list
// from updateEffort.
void SimArm::collide(const std::string& text, std::vector<SimEvent>& out) {
  m_collision = true;
  bool wasMoving = m_plan != nullptr;
  endPlan();
  out.push_back({krn::RobotEvent_collision, 1, text});
  if (wasMoving)
    out.push_back({krn::RobotEvent_robotControllerStateChaned, 0, "robot stopped"});
}

// A new push replaces the previous force and end time; updateEffort applies it and checks it
// against the collision thresholds.
void SimArm::push(const double force[3], double seconds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int k = 0; k < 3; ++k)
    m_push[k] = force[k];
  m_pushUntil = m_time.now() + seconds;
}

void SimArm::raiseSoftEmergency() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_softEmergency = true;
  bool wasMoving = m_plan != nullptr;
  endPlan();
  m_pending.push_back({krn::RobotEvent_softEmergency, 1, "soft emergency"});
  if (wasMoving)
    m_pending.push_back({krn::RobotEvent_robotControllerStateChaned, 0, "robot stopped"});
}

void SimArm::clearSoftEmergency() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_softEmergency)
    return;
  m_softEmergency = false;
  m_pending.push_back({krn::RobotEvent_exitSoftEmergency, 0, "soft emergency cleared"});
}

void SimArm::raiseControllerError(int code, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  endPlan();
  m_pending.push_back({krn::RobotEvent_robotControllerError, code, text});
}

// The checks run in this order, so `reason` names the first failing condition; it is set to null
// when the arm can move.
bool SimArm::canMove(const char** reason) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const char* why = nullptr;
  if (!m_powered)
    why = "arm not powered";
  else if (!m_brakeReleased)
    why = "brakes not released";
  else if (m_softEmergency)
    why = "soft emergency active";
  else if (m_collision)
    why = "collision not recovered";
  if (reason)
    *reason = why;
  return why == nullptr;
}

bool SimArm::busy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_plan != nullptr;
}

// canMove and the state read each lock on their own before the arm's lock is taken here, keeping
// the stores outside the arm's lock.
int SimArm::startMove(std::unique_ptr<MotionPlan> plan,
                      bool retarget,
                      const char** reason,
                      bool hold) {
  if (!canMove(reason))
    return 2;
  // In TCP-to-CAN-bus mode the joints follow the streamed positions only.
  if (m_state.read([](const SimStateData& d) { return d.canbusMode; })) {
    if (reason)
      *reason = "the joints follow the CAN bus";
    return 2;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // A retarget replaces the running plan and restarts its clock at 0, with no ramp between the two
  // plans.
  if (m_plan) {
    // Only a running follow-mode move may be given a new target.
    if (!retarget || m_mode != Mode::Running || m_teaching) {
      if (reason)
        *reason = "a move is already running";
      return 2;
    }
  }
  m_plan = std::move(plan);
  // A plan of endless duration marks a teach motion.
  m_teaching = m_plan->duration() == MotionPlan::kForever;
  m_mode = hold ? Mode::Held : Mode::Running;
  m_planTime = 0;
  m_rate = m_rateTarget = 1;
  m_rateSlope = 0;
  m_robotState = krn::RobotRunning;
  return 0;
}

void SimArm::go() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == Mode::Held)
    m_mode = Mode::Running;
}

// The plan ends at once with no ramp, and the brakes close.
void SimArm::engageBrake() {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool wasMoving = m_plan != nullptr;
  endPlan();
  m_brakeReleased = false;
  if (wasMoving)
    m_pending.push_back(
        {krn::RobotEvent_robotControllerStateChaned, krn::RobotStopped, "robot stopped"});
}

// The ramp lasts peak joint speed over acceleration. For a peak of 1.5 rad/s and an acceleration
// of 1.5, the ramp is 1 s (slope 1/s); a fast stop at 4x takes 0.25 s.
void SimArm::startRamp(double targetRate, double accelScale) {
  // The plan's clock slows linearly to 0 so that the arm decelerates on its
  // own path within the plan's deceleration limit.
  double accel = (m_plan ? m_plan->stopAccel() : 1.5) * accelScale;
  double peak = 0;
  for (double v : m_qd)
    peak = std::max(peak, std::fabs(v));
  // A non-positive acceleration falls back to the shortest ramp.
  double ramp = std::max(kMinRampTime, accel > 0 ? peak / accel : kMinRampTime);
  m_rateTarget = targetRate;
  m_rateSlope = 1.0 / ramp;
}

void SimArm::stopMove(bool fast, bool moveControl) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_plan) {
    if (moveControl)
      m_pending.push_back({krn::RobotEvent_RobotMoveControlStopDone, 0, "stop done"});
    return;
  }
  // Once any stop asks for the done event, it stays asked for until the plan ends.
  m_stopReportsDone = m_stopReportsDone || moveControl;
  // Held and paused plans already sit at rate 0, and Held's slope is 0 from startMove, so the rate
  // stays 0 and the next step ends the plan in its Stopping branch.
  if (m_mode == Mode::Paused || m_mode == Mode::Held) {
    // Already at rest: the stop completes at once.
    m_mode = Mode::Stopping;
    m_rate = 0;
    return;
  }
  m_mode = Mode::Stopping;
  startRamp(0, fast ? kFastStopScale : 1);
}

// A held plan is treated as running so it can be paused. Pausing with nothing running answers done
// at once.
void SimArm::pause() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mode == Mode::Held)
    m_mode = Mode::Running;
  if (!m_plan || m_mode != Mode::Running) {
    m_pending.push_back({krn::RobotEvent_RobotMoveControlPauseDone, 0, "pause done"});
    return;
  }
  m_mode = Mode::Pausing;
  startRamp(0, 1);
}

void SimArm::resume() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Resume ramps back up at the slope left from the pause ramp. The continue-done event goes out
  // even when there was nothing to resume.
  if (m_plan && (m_mode == Mode::Paused || m_mode == Mode::Pausing)) {
    m_mode = Mode::Running;
    m_rateTarget = 1;
    if (m_rateSlope <= 0)
      m_rateSlope = 1.0 / kMinRampTime;
    m_robotState = krn::RobotResumed;
    m_pending.push_back(
        {krn::RobotEvent_robotControllerStateChaned, krn::RobotResumed, "robot resumed"});
  }
  m_pending.push_back({krn::RobotEvent_RobotMoveControlContinueDone, 0, "continue done"});
}

// The step's Stopping branch raises no robot-stopped event for a teach motion.
void SimArm::teachStop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_plan || !m_teaching)
    return;
  m_mode = Mode::Stopping;
  startRamp(0, 1);
}

// Only the angles change; the next step derives velocity from the jump against its previous
// angles.
bool SimArm::applyDirect(const double q[6]) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_plan)
    return false;
  for (int j = 0; j < 6; ++j)
    m_q[j] = q[j];
  return true;
}

// The caller holds the lock. No events are raised, and arrivals are kept.
void SimArm::endPlan() {
  m_plan.reset();
  m_teaching = false;
  m_mode = Mode::Idle;
  m_planTime = 0;
  m_rate = m_rateTarget = 1;
  m_stopReportsDone = false;
  m_robotState = krn::RobotStopped;
}

// The order matters. Scheduled actions and the conveyor run outside the arm's lock, because
// actions take that lock themselves. Pending events are collected last, so those the actions queue
// go out in this same tick, and the sink and hook run unlocked.
void SimArm::tick(double dt) {
  std::vector<SimEvent> events;
  std::vector<Action> actions;
  // Read before the arm's lock: the stores are never locked inside it.
  SimPayload load;
  int collisionClass = 0;
  m_state.read([&](const SimStateData& d) {
    load = d.payload;
    collisionClass = d.collisionClass;
  });
  step(dt, load, collisionClass, events, actions);
  m_state.advanceConveyor(dt, events);
  for (Action& a : actions)
    a();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    events.insert(events.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
  }
  for (const SimEvent& e : events)
    m_sink(e);
  if (m_stepHook)
    m_stepHook(m_time.now());
}

void SimArm::step(double dt,
                  const SimPayload& load,
                  int collisionClass,
                  std::vector<SimEvent>& events,
                  std::vector<Action>& actions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Events raised before this step (responses already queued) go out first.
  events.swap(m_pending);
  const double now = m_time.now();
  // The index advances only when nothing was erased, because erasing shifts the next entry into
  // slot i.
  for (size_t i = 0; i < m_scheduled.size();) {
    if (m_scheduled[i].due <= now) {
      actions.push_back(std::move(m_scheduled[i].action));
      m_scheduled.erase(m_scheduled.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  double prev[6];
  for (int j = 0; j < 6; ++j)
    prev[j] = m_q[j];
  // A held plan keeps its clock at 0 until go().
  if (m_plan && m_mode != Mode::Held) {
    if (m_rate != m_rateTarget) {
      // The rate moves toward its target by slope times dt and is clamped there. With slope 1 and
      // dt 0.001, a stop takes the rate from 1 to 0.999.
      double delta = m_rateSlope * dt;
      m_rate = m_rate < m_rateTarget ? std::min(m_rateTarget, m_rate + delta)
                                     : std::max(m_rateTarget, m_rate - delta);
    }
    m_planTime += m_rate * dt;
    double duration = m_plan->duration();
    // The sample time is clamped, so the last step lands on the plan's end pose even when the
    // clock overshoots it.
    bool ok = m_plan->sample(std::min(m_planTime, duration), m_q);
    // A teach motion has no end, so a close-mid-move fault fires 0.2 s into it instead.
    double half = duration == MotionPlan::kForever ? 0.2 : duration / 2;
    if (m_planTime >= half && m_faults.closeMidMoveArmed() && m_faults.takeCloseMidMove())
      actions.push_back(m_closeAll);
    // Reaching the end wins over a stop in progress: the arrival is counted, and a requested
    // stop-done follows it.
    if (m_planTime >= duration) {
      bool reportStop = m_mode == Mode::Stopping && m_stopReportsDone;
      endPlan();
      ++m_arrivals;
      events.push_back({krn::RobotEvent_atTrackTargetPos, 0, "arrived at the track target"});
      if (reportStop)
        events.push_back({krn::RobotEvent_RobotMoveControlStopDone, 0, "stop done"});
    } else if (!ok) {
      // A teach motion reached a limit of the arm or the edge of the workspace.
      const char* why = m_plan->haltReason();
      std::string text = why ? std::string("robot stopped: ") + why : "robot stopped";
      endPlan();
      events.push_back({krn::RobotEvent_robotControllerStateChaned, krn::RobotStopped, text});
    } else if (m_rate == 0 && m_mode == Mode::Pausing) {
      m_mode = Mode::Paused;
      m_robotState = krn::RobotPaused;
      events.push_back({krn::RobotEvent_RobotMoveControlPauseDone, 0, "pause done"});
      events.push_back(
          {krn::RobotEvent_robotControllerStateChaned, krn::RobotPaused, "robot paused"});
    } else if (m_rate == 0 && m_mode == Mode::Stopping) {
      bool report = m_stopReportsDone;
      bool teach = m_teaching;
      endPlan();
      if (report)
        events.push_back({krn::RobotEvent_RobotMoveControlStopDone, 0, "stop done"});
      if (!teach)
        events.push_back(
            {krn::RobotEvent_robotControllerStateChaned, krn::RobotStopped, "robot stopped"});
    }
  }
  // The flange's straight-line travel over the step gives the raw end speed.
  SimPose pose = SimKinematics::fk(m_q);
  double dist = 0;
  for (int i = 0; i < 3; ++i) {
    dist += (pose.p[i] - m_lastFlange[i]) * (pose.p[i] - m_lastFlange[i]);
    m_lastFlange[i] = pose.p[i];
  }
  // A zero-length step would divide by zero, so the estimates keep their old values.
  if (dt > 0) {
    // Light smoothing, like the filtered estimates a controller reports.
    m_endSpeed = 0.7 * m_endSpeed + 0.3 * (std::sqrt(dist) / dt);
    for (int j = 0; j < 6; ++j) {
      const double before = m_qd[j];
      // The filter reaches 30 % of a new speed in one step: a joint moving 0.001 rad in 1 ms from
      // rest reads 0.3 rad/s.
      m_qd[j] = 0.7 * m_qd[j] + 0.3 * ((m_q[j] - prev[j]) / dt);
      m_qdd[j] = 0.9 * m_qdd[j] + 0.1 * ((m_qd[j] - before) / dt);
    }
  }
  // The effort uses this step's angles and filtered speeds and accelerations.
  updateEffort(load, collisionClass, events);
}

void SimArm::updateEffort(const SimPayload& load,
                          int collisionClass,
                          std::vector<SimEvent>& events) {
  // The motors carry the arm only while powered with the brakes released.
  if (!m_powered || !m_brakeReleased) {
    m_effort = JointEffort();
    m_supplyCurrent = m_powered ? SimArmDynamics::supplyCurrent(m_effort, m_qd) : 0;
    return;
  }
  const bool pushed = m_time.now() < m_pushUntil;
  const double none[3] = {0, 0, 0};
  double dh[6];
  SimKinematics::selectedLengths(dh);
  m_effort = SimArmDynamics::effort(dh, m_q, m_qd, m_qdd, load, pushed ? m_push : none);
  m_supplyCurrent = SimArmDynamics::supplyCurrent(m_effort, m_qd);
  // Only an active push can trip a collision, and never while a collision is already set.
  if (!pushed || m_collision)
    return;
  for (int j = 0; j < 6; ++j) {
    // For the first joint, class 0 gives 2500 x 2.0 = 5000 mA; class 10 gives 2500 x 0.5 = 1250
    // mA.
    const double limit = SimArmDynamics::collisionThreshold(j, collisionClass);
    if (std::fabs(m_effort.external[j]) > limit) {
      char text[128];
      std::snprintf(text, sizeof(text),
                    "collision detected: joint %d current %.0f mA off the model, above %.0f mA",
                    j + 1, std::fabs(m_effort.external[j]), limit);
      // The first joint over its limit triggers the collision; the rest are not checked.
      collide(text, events);
      return;
    }
  }
}

}  // namespace kavisim
