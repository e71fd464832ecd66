// kavi-sim --replay: plays the controller's side of a wire recording (the
// library's pcapng, see RSKAVI_RECORD) to a client. Each connection of the
// recording is played to one client, in the order they were recorded (the
// last one again for any further client). A request is answered with the
// recorded answer of the same command type, in order; a push or an event is
// sent at its recorded delay after the request it followed in the recording
// (the same type's same occurrence), or after the connect when it came
// before any request. A request the recording has no answer for is reported
// on standard error and left unanswered.
#ifndef KAVISIM_SIM_REPLAY_H
#define KAVISIM_SIM_REPLAY_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kavisim {

// One whole frame of a recorded connection.
struct ReplayFrame {
  bool fromController;
  int64_t atNs;  // time stamp of the packet that completed it
  int32_t type;
  std::string bytes;  // the frame as on the wire
};

struct ReplayConnection {
  std::vector<ReplayFrame> frames;
};

// Reads a pcapng recording (loopback or raw IPv4 link type, TCP) into its
// connections, in the order they began. False with `error` set when the file
// cannot be read or holds no frame.
bool loadRecording(const std::string& path,
                   std::vector<ReplayConnection>& connections,
                   std::string* error);

class ReplayServer {
 public:
  // `report` receives a line per request the recording did not have.
  ReplayServer(std::vector<ReplayConnection> connections, std::ostream& report);
  ~ReplayServer();
  ReplayServer(const ReplayServer&) = delete;
  ReplayServer& operator=(const ReplayServer&) = delete;

  bool start(const std::string& host, int port, std::string* error);
  void stop();
  int port() const { return m_port; }
  // Requests answered from the recording, and requests it did not have.
  uint64_t answered() const { return m_answered; }
  uint64_t unknown() const { return m_unknown; }

 private:
  void acceptLoop();
  void serve(int fd, const ReplayConnection& connection);

  std::vector<ReplayConnection> m_connections;
  std::ostream& m_report;
  std::mutex m_reportMutex;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_running{false};
  std::thread m_acceptThread;
  std::mutex m_clientsMutex;
  std::vector<std::thread> m_clients;
  std::vector<int> m_clientFds;
  size_t m_nextConnection = 0;
  std::atomic<uint64_t> m_answered{0};
  std::atomic<uint64_t> m_unknown{0};
};

}  // namespace kavisim

#endif
