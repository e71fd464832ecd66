// A ScriptedPeer that answers requests by rule, as a controller would. Rules
// are per command type: an answer text (or none: the request stays
// unanswered), a delay, and frames sent just before or after the answer (the
// event that overtakes or completes it). Requests without a rule get a
// success common response. Late answers go out from a sender thread, so the
// peer keeps reading meanwhile. Every frame's arrival and every answer's
// departure is time-stamped.
#ifndef RSKAVI_TEST_RULE_PEER_H
#define RSKAVI_TEST_RULE_PEER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RobotGeometryTypes.h"
#include "ScriptedPeer.h"

namespace rskavi_test {

class RulePeer {
 public:
  using Clock = std::chrono::steady_clock;
  using Frames = std::vector<std::pair<int, std::string>>;

  struct Rule {
    bool answer = true;
    std::string text;
    std::chrono::milliseconds delay{0};
    // Frames sent right before the answer (e.g. an event that overtakes it).
    Frames before;
    // Frames sent right after the answer (e.g. the completing event).
    Frames after;
    // Frames sent in the same write as the answer, so they arrive together
    // (a controller that writes its answer twice).
    Frames glued;
  };
  struct Stamp {
    int type;
    Clock::time_point at;
  };

  RulePeer();
  ~RulePeer();

  RulePeer(const RulePeer&) = delete;
  RulePeer& operator=(const RulePeer&) = delete;

  ScriptedPeer& peer() { return m_peer; }
  uint16_t port() const { return m_peer.port(); }

  void setRule(int type, Rule rule);
  void answer(int type,
              const std::string& text,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  // Requests of type stay unanswered.
  void silence(int type);
  // Answers login with the given model and DH lengths and the joint-6 query
  // with flag.
  void answerLogin(const kavi_robot_namespace::RobotDhPara& dh,
                   int robotType = 0,
                   bool joint6Flag = false);

  // Frames of type that arrived so far, with their arrival times.
  std::vector<Stamp> arrivals(int type) const { return stamps(m_arrivals, type); }
  // Answers of type that went out so far (stamped just before sending).
  std::vector<Stamp> answers(int type) const { return stamps(m_answers, type); }
  bool waitForArrivals(int type,
                       size_t count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  // Waits until count answers of type have been sent completely.
  bool waitForAnswers(int type,
                      size_t count,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  // Texts of the frames of type that arrived, in order.
  std::vector<std::string> texts(int type) const;

  // Sends now (e.g. a push), recorded as an answer. True when it went out.
  bool push(int type, const std::string& text);

 private:
  struct Job {
    Clock::time_point due;
    int type;
    Rule rule;
  };

  void onFrame(const PeerFrame& frame);
  void senderLoop();
  void sendStamped(int type, const std::string& text);
  void record(std::vector<Stamp>& list, int type);
  std::vector<Stamp> stamps(const std::vector<Stamp>& list, int type) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<int, Rule> m_rules;
  std::vector<Job> m_jobs;
  bool m_stop = false;
  std::mutex m_sendMutex;
  mutable std::mutex m_stampMutex;
  std::vector<Stamp> m_arrivals;
  std::vector<Stamp> m_answers;
  std::vector<Stamp> m_sent;
  std::thread m_sender;
  // Last: destroyed first, so its reader thread (which runs onFrame) has
  // ended before the members above go.
  ScriptedPeer m_peer;
};

}  // namespace rskavi_test

#endif
