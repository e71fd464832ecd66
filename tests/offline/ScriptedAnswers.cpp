// Scripted answers for the offline-track and conveyor tests.
#include "ScriptedAnswers.h"

#include <thread>

#include "robotcommunication.pb.h"

namespace rskavi_test {

namespace {
constexpr int kOfflineTrackStartup = 73;
constexpr int kExcitationStartup = 78;
constexpr int kEncoderRead = 104;
constexpr int kAtTrackTargetPos = 22;
constexpr int kControllerError = 26;
}  // namespace

void ScriptedAnswers::install(FakeController& controller) {
  m_controller = &controller;
  controller.peer().setFrameHandler(
      [this](ScriptedPeer& peer, const PeerFrame& frame) { handle(peer, frame); });
}

void ScriptedAnswers::setCode(int commandType, int code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_codes[commandType] = code;
}

void ScriptedAnswers::setDelay(int commandType, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_delays[commandType] = delay;
}

void ScriptedAnswers::setStartReply(StartReply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_startReply = reply;
}

void ScriptedAnswers::setEncoderAnswer(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_encoderAnswer = text;
}

std::string ScriptedAnswers::intVectorAnswer(const std::vector<int>& values, int code) {
  kavi::robot::communication::ProtoCommunicationIntVectorResponse r;
  r.set_num(static_cast<int>(values.size()));
  for (int v : values) r.add_value(v);
  r.mutable_errorinfo()->set_errorcode(code);
  r.mutable_errorinfo()->set_errormsg("");
  std::string out;
  r.SerializeToString(&out);
  return out;
}

void ScriptedAnswers::handle(ScriptedPeer& peer, const PeerFrame& frame) {
  const int type = frame.commandType;
  int code = 0;
  std::chrono::milliseconds delay{0};
  StartReply reply;
  std::string encoder;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_codes.count(type)) code = m_codes[type];
    if (m_delays.count(type)) delay = m_delays[type];
    reply = m_startReply;
    encoder = m_encoderAnswer;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (type == kEncoderRead) {
    peer.sendFrame(type, encoder);
    return;
  }
  peer.sendFrame(type, FakeController::commonResponse(code));
  if (code != 0 || (type != kOfflineTrackStartup && type != kExcitationStartup)) return;
  switch (reply) {
    case StartReply::ArriveAfterResponse:
      m_controller->sendEvent(kAtTrackTargetPos, 0, "");
      break;
    case StartReply::ErrorAfterResponse:
      m_controller->sendEvent(kControllerError, 7, "joint error");
      break;
    case StartReply::ResponseOnly:
      break;
  }
}

}  // namespace rskavi_test
