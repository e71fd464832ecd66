// Wire recording: writes the frames of one or more connections as a pcapng
// file that Wireshark and tshark open as it is. One interface of the BSD
// loopback link type (LINKTYPE_NULL); each frame is one packet with made-up
// IPv4 and TCP headers from the connection's real addresses and ports (TCP
// sequence numbers count the bytes of each direction), a nanosecond time
// stamp that never goes backwards (the wall clock at the start plus the
// steady clock since), the direction in the packet flags and the
// connection generation in the packet comment ("gen=N"). A frame longer than
// one IPv4 packet holds is split over several packets.
//
// Every packet is written with one write(2) as it comes, so the file is
// complete up to the last frame at any time. A write that fails (full disk,
// file-size limit, I/O error) stops the recording with a log line; the file
// is cut back to its last whole packet. Thread-safe.
#ifndef RSKAVI_WIRE_RECORDER_H
#define RSKAVI_WIRE_RECORDER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WireRecorder {
 public:
  // IPv4 address and port, host byte order.
  struct Endpoint {
    uint32_t ip;
    uint16_t port;
  };

  // Creates (or truncates) path and writes the file headers. Null, with a
  // log line, when the file cannot be written.
  static std::shared_ptr<WireRecorder> open(const std::string& path);
  // The recorder of the file named by the environment variable RSKAVI_RECORD,
  // opened at the first call and shared by every connection of the process;
  // null without the variable (or when the file cannot be written).
  static std::shared_ptr<WireRecorder> fromEnvironment();

  ~WireRecorder();
  WireRecorder(const WireRecorder&) = delete;
  WireRecorder& operator=(const WireRecorder&) = delete;

  // Writes one whole frame: outgoing = from `client` to `controller`.
  void record(bool outgoing,
              uint64_t generation,
              const Endpoint& client,
              const Endpoint& controller,
              const char* frame,
              size_t length);
  // False once a write failed (nothing more is written).
  bool active() const;
  const std::string& path() const { return m_path; }

 private:
  WireRecorder(int fd, std::string path);
  bool writeHeaders();
  // Writes m_block whole or not at all; false (recording stopped) on failure.
  bool writeBlock();
  void fail(int error);

  mutable std::mutex m_mutex;
  int m_fd;
  std::string m_path;
  bool m_active = true;
  // File length up to the last whole block.
  uint64_t m_written = 0;
  int64_t m_wallAtStartNs = 0;
  int64_t m_steadyAtStartNs = 0;
  int64_t m_lastStampNs = 0;
  // Next TCP sequence number of each direction, per connection (by client
  // address and port, and generation).
  struct Sequence {
    uint32_t out = 1;
    uint32_t in = 1;
  };
  std::map<std::pair<uint64_t, uint64_t>, Sequence> m_sequences;
  std::vector<unsigned char> m_block;
};

#endif
