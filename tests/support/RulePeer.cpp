// Rule-driven controller stand-in for the service and facade tests.
#include "RulePeer.h"

#include <algorithm>

#include "CannedAnswers.h"
#include "CommunicationMateType.h"
#include "WaitUntil.h"

namespace rskavi_test {

RulePeer::RulePeer() {
  // The sender thread starts before the handler is installed, so any job queued by the first frame
  // finds a running loop.
  m_sender = std::thread([this] { senderLoop(); });
  // The handler stays installed until the peer goes: it takes every frame,
  // so nothing the client sends is left unread.
  m_peer.setFrameHandler([this](ScriptedPeer&, const PeerFrame& f) { onFrame(f); });
}

RulePeer::~RulePeer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_stop is set under m_mutex so the sender's wait predicate cannot miss it, and an onFrame
    // still running on the peer's reader returns without queueing.
    m_stop = true;
  }
  m_cv.notify_all();
  m_sender.join();
}

void RulePeer::setRule(int type, Rule rule) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces any earlier rule of the same type; jobs already queued keep the copy of the rule they
  // took.
  m_rules[type] = std::move(rule);
}

void RulePeer::answer(int type, const std::string& text, std::chrono::milliseconds delay) {
  Rule rule;
  rule.text = text;
  rule.delay = delay;
  setRule(type, rule);
}

void RulePeer::silence(int type) {
  Rule rule;
  // With answer false, onFrame returns before queueing a job, so the request gets nothing back.
  rule.answer = false;
  setRule(type, rule);
}

void RulePeer::answerLogin(const kavi_robot_namespace::RobotDhPara& dh,
                           int robotType,
                           bool joint6Flag) {
  // Login gets the DH response for robotType; the joint-6 query gets the flag as general data.
  answer(CommunicationType_Login, dhResponse(robotType, dh));
  answer(CommunicationType_getEnableJoint6Rot360Flag, generalData({}, {joint6Flag}));
}

bool RulePeer::waitForArrivals(int type, size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return arrivals(type).size() >= count; }, timeout);
}

bool RulePeer::waitForAnswers(int type, size_t count, std::chrono::milliseconds timeout) const {
  // Uses m_sent, which is stamped only after sendFrame returned, so a count here means the bytes
  // have fully gone out.
  return waitUntil([&] { return stamps(m_sent, type).size() >= count; }, timeout);
}

std::vector<std::string> RulePeer::texts(int type) const {
  std::vector<std::string> out;
  // frames() also marks the peer's received bytes as read.
  for (const auto& f : m_peer.frames()) {
    if (f.commandType == type)
      out.push_back(f.text);
  }
  return out;
}

bool RulePeer::push(int type, const std::string& text) {
  // Holding m_sendMutex keeps a push from landing in the middle of a rule's before/answer/after
  // sequence.
  std::lock_guard<std::mutex> lock(m_sendMutex);
  record(m_answers, type);
  const bool ok = m_peer.sendFrame(type, text);
  record(m_sent, type);
  return ok;
}

void RulePeer::onFrame(const PeerFrame& frame) {
  // Stamped before the stop check, so arrivals are recorded even while the peer is shutting down.
  record(m_arrivals, frame.commandType);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stop)
    return;
  auto it = m_rules.find(frame.commandType);
  Rule rule;
  if (it != m_rules.end()) {
    rule = it->second;
  } else {
    // A type without a rule gets a common response with code 0 and no delay.
    rule.text = commonResponse(0);
  }
  if (!rule.answer)
    return;
  m_jobs.push_back(Job{Clock::now() + rule.delay, frame.commandType, std::move(rule)});
  // The sort is stable, so jobs with equal due times keep arrival order; two zero-delay requests
  // are answered in the order they came.
  std::stable_sort(m_jobs.begin(), m_jobs.end(),
                   [](const Job& a, const Job& b) { return a.due < b.due; });
  m_cv.notify_all();
}

void RulePeer::sendStamped(int type, const std::string& text) {
  // Stamped before the send: the client may react before send returns.
  record(m_answers, type);
  m_peer.sendFrame(type, text);
  record(m_sent, type);
}

void RulePeer::senderLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_stop)
      return;
    if (m_jobs.empty()) {
      // Sleeps until onFrame queues a job or the destructor sets m_stop.
      m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
      continue;
    }
    const auto due = m_jobs.front().due;
    if (Clock::now() < due) {
      // Re-checks after waking, because an earlier-due job may have been inserted at the front
      // meanwhile.
      m_cv.wait_until(lock, due);
      continue;
    }
    Job job = std::move(m_jobs.front());
    m_jobs.erase(m_jobs.begin());
    // m_mutex is released while sending, so onFrame on the reader thread can keep queueing jobs
    // during a delayed or long send.
    lock.unlock();
    {
      std::lock_guard<std::mutex> sendLock(m_sendMutex);
      for (const auto& extra : job.rule.before)
        sendStamped(extra.first, extra.second);
      if (job.rule.glued.empty()) {
        sendStamped(job.type, job.rule.text);
      } else {
        // The answer and the glued frames are concatenated into one sendRaw write, and only the
        // main type is stamped.
        std::string bytes = ScriptedPeer::buildFrame(job.type, job.rule.text);
        for (const auto& extra : job.rule.glued)
          bytes += ScriptedPeer::buildFrame(extra.first, extra.second);
        record(m_answers, job.type);
        m_peer.sendRaw(bytes);
        record(m_sent, job.type);
      }
      for (const auto& extra : job.rule.after)
        sendStamped(extra.first, extra.second);
    }
    lock.lock();
  }
}

void RulePeer::record(std::vector<Stamp>& list, int type) {
  std::lock_guard<std::mutex> lock(m_stampMutex);
  // A separate mutex lets record() run from onFrame before m_mutex is taken, and from sends after
  // it is released.
  list.push_back(Stamp{type, Clock::now()});
}

std::vector<RulePeer::Stamp> RulePeer::stamps(const std::vector<Stamp>& list, int type) const {
  std::lock_guard<std::mutex> lock(m_stampMutex);
  std::vector<Stamp> out;
  for (const auto& s : list) {
    if (s.type == type)
      out.push_back(s);
  }
  return out;
}

}  // namespace rskavi_test
