// Replay of a wire recording (see SimReplay.h).
#include "SimReplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <utility>

#include "CommunicationMateType.h"

namespace kavisim {

namespace {

using Clock = std::chrono::steady_clock;

// Every frame, recorded or received, starts with these four bytes. The marker is followed by a
// little-endian length at offset 4 and the frame type at offset 8.
const char kStartMarker[4] = {'\xEE', '\xCC', '\xFF', '\xFF'};

uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// IP and TCP header fields are in network byte order, unlike the frame header.
uint16_t be16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Frames of these types are replayed on a timer after their anchor request; all other controller
// frames are answers handed out per request type.
bool isPush(int32_t type) {
  return type == 2 || type == 3 || type == 7 || type == 11;
}

// One direction of a recorded TCP connection: its bytes, and where each
// frame ended.
struct Stream {
  std::string bytes;
  size_t cut = 0;  // bytes before this are cut into frames already
};

// Cuts the whole frames now in `s` (skipping stray bytes) into `out`.
void cutFrames(Stream& s, bool fromController, int64_t atNs, std::vector<ReplayFrame>& out) {
  // A frame is its length field plus 8 bytes long: a length of 20 yields a 28-byte frame.
  for (;;) {
    const size_t marker = s.bytes.find(std::string(kStartMarker, 4), s.cut);
    if (marker == std::string::npos) {
      // With no marker found, the last 3 bytes stay unscanned, since a marker may be split across
      // this payload and the next.
      s.cut = s.bytes.size() > 3 ? s.bytes.size() - 3 : s.cut;
      return;
    }
    s.cut = marker;
    if (s.bytes.size() - marker < 12)
      return;
    const auto* p = reinterpret_cast<const unsigned char*>(s.bytes.data() + marker);
    const int32_t length = static_cast<int32_t>(le32(p + 4));
    // An implausible length counts as a stray marker, and the search resumes just past it.
    if (length < 12 || length > 1048576) {
      s.cut = marker + 4;
      continue;
    }
    if (s.bytes.size() - marker < static_cast<size_t>(length) + 8)
      return;
    // Each frame takes the time of the packet whose bytes completed it.
    out.push_back({fromController, atNs, static_cast<int32_t>(le32(p + 8)),
                   s.bytes.substr(marker, static_cast<size_t>(length) + 8)});
    s.cut = marker + static_cast<size_t>(length) + 8;
  }
}

// Calls visit(code, data, size) for each option of a pcapng block's option
// list, up to the end-of-options option or the end of the list.
template <typename Visit>
void forEachOption(const unsigned char* options, size_t length, Visit visit) {
  // Option values are padded to 4 bytes, so a value of size 5 advances the cursor by 4 + 8 = 12.
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t code = static_cast<uint16_t>(options[at] | (options[at + 1] << 8));
    const uint16_t size = static_cast<uint16_t>(options[at + 2] | (options[at + 3] << 8));
    if (code == 0 || at + 4 + size > length)
      return;
    visit(code, options + at + 4, size);
    at += 4 + ((size + 3u) & ~3u);
  }
}

}  // namespace

bool loadRecording(const std::string& path,
                   std::vector<ReplayConnection>& connections,
                   std::string* error) {
  // The whole file is read into memory, and blocks are then walked by their total-length field.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error)
      *error = "cannot open " + path;
    return false;
  }
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  // The file must open with a section header block, with the byte-order magic read in
  // little-endian; a big-endian capture is refused.
  if (file.size() < 28 || le32(data) != 0x0A0D0D0A || le32(data + 8) != 0x1A2B3C4D) {
    if (error)
      *error = path + " is not a little-endian pcapng file";
    return false;
  }
  // Per connection (endpoints in the order client, controller): its streams
  // and frames. The client is the side that sent first.
  struct Conn {
    std::string client;
    Stream toController;
    Stream fromController;
    ReplayConnection frames;
  };
  std::vector<Conn> conns;
  std::map<std::string, size_t> byKey;
  std::vector<uint16_t> linkTypes;
  std::vector<int64_t> resolution;  // ns per tick, per interface
  size_t at = 0;
  while (at + 12 <= file.size()) {
    const uint32_t type = le32(data + at);
    const uint32_t total = le32(data + at + 4);
    if (total < 12 || total % 4 != 0 || at + total > file.size())
      break;  // a cut block at the end: what came before is used
    const unsigned char* body = data + at + 8;
    const size_t bodyLength = total - 12;
    // An interface description block appends to linkTypes and resolution, so the interface id in a
    // packet block indexes both.
    if (type == 1 && bodyLength >= 8) {
      linkTypes.push_back(static_cast<uint16_t>(body[0] | (body[1] << 8)));
      int64_t ns = 1000;  // microseconds unless if_tsresol says otherwise
      forEachOption(body + 8, bodyLength - 8,
                    [&ns](uint16_t code, const unsigned char* value, uint16_t size) {
                      // Option 9 (if_tsresol) with its high bit clear means 10^-v seconds per
                      // tick, so ns = 10^(9-v): a value of 6 gives 1000 and 9 gives 1. A
                      // power-of-two resolution keeps the microsecond default.
                      if (code == 9 && size == 1 && !(value[0] & 0x80)) {
                        ns = 1;
                        for (int e = value[0]; e < 9; ++e)
                          ns *= 10;
                      }
                    });
      resolution.push_back(ns);
    } else if (type == 6 && bodyLength >= 20) {
      const uint32_t iface = le32(body);
      const uint64_t ticks = (static_cast<uint64_t>(le32(body + 4)) << 32) | le32(body + 8);
      const uint32_t captured = le32(body + 12);
      if (iface >= linkTypes.size() || 20 + captured > bodyLength) {
        at += total;
        continue;
      }
      const int64_t atNs = static_cast<int64_t>(ticks) * resolution[iface];
      const unsigned char* packet = body + 20;
      // Link type 0 has a 4-byte loopback header before IP, and 228 and 101 carry raw IP. Any
      // other link type, such as Ethernet, is skipped.
      size_t skip = linkTypes[iface] == 0                                ? 4
                    : linkTypes[iface] == 228 || linkTypes[iface] == 101 ? 0
                                                                         : SIZE_MAX;
      // A packet needs room for minimal IPv4 and TCP headers (20 bytes each), an IPv4 version
      // nibble and protocol 6 (TCP).
      if (skip == SIZE_MAX || captured < skip + 40 || (packet[skip] >> 4) != 4 ||
          packet[skip + 9] != 6) {
        at += total;
        continue;
      }
      const unsigned char* ip = packet + skip;
      const size_t ipLength = (ip[0] & 0x0F) * 4u;
      const unsigned char* tcp = ip + ipLength;
      const size_t tcpLength = (tcp[12] >> 4) * 4u;
      // Taking the smaller of the IP total length and the captured bytes keeps a truncated capture
      // from extending the payload past what was captured.
      const size_t totalLength = std::min<size_t>(be16(ip + 2), captured - skip);
      if (ipLength + tcpLength > totalLength) {
        at += total;
        continue;
      }
      const std::string payload(reinterpret_cast<const char*>(tcp + tcpLength),
                                totalLength - ipLength - tcpLength);
      char from[32], to[32];
      std::snprintf(from, sizeof(from), "%u.%u.%u.%u:%u", ip[12], ip[13], ip[14], ip[15],
                    be16(tcp));
      std::snprintf(to, sizeof(to), "%u.%u.%u.%u:%u", ip[16], ip[17], ip[18], ip[19],
                    be16(tcp + 2));
      // The block's options start after the packet data padded to 4 bytes.
      const unsigned char* options = body + 20 + ((captured + 3u) & ~3u);
      const size_t optionsLength = bodyLength - 20 - ((captured + 3u) & ~3u);
      // The comment "gen=N" tells connections from one client port apart; the
      // flags (bits 0-1: 1 inbound to the client, 2 outbound) give the direction.
      std::string generation;
      int direction = -1;
      forEachOption(options, optionsLength,
                    [&](uint16_t code, const unsigned char* value, uint16_t size) {
                      if (code == 1)
                        generation.assign(reinterpret_cast<const char*>(value), size);
                      else if (code == 2 && size == 4)
                        direction = static_cast<int>(le32(value) & 3u);
                    });
      // Ordering the two endpoints gives both directions of a connection one key; the generation
      // comment keeps apart connections that reused a client port.
      const std::string a = std::min(std::string(from), std::string(to));
      const std::string b = std::max(std::string(from), std::string(to));
      const std::string key = a + "|" + b + "|" + generation;
      auto found = byKey.find(key);
      if (found == byKey.end()) {
        found = byKey.emplace(key, conns.size()).first;
        conns.emplace_back();
        // Without flags the first sender is the client (it logs in first).
        conns.back().client = direction == 1 ? to : from;
      }
      Conn& c = conns[found->second];
      // Without flags, any packet not sent by the client's endpoint counts as coming from the
      // controller.
      const bool fromController = direction >= 0 ? direction == 1 : c.client != from;
      Stream& s = fromController ? c.fromController : c.toController;
      s.bytes += payload;
      cutFrames(s, fromController, atNs, c.frames.frames);
    }
    at += total;
  }
  // Connections that never produced a whole frame are dropped; the rest keep the order in which
  // they first appeared.
  for (Conn& c : conns) {
    if (!c.frames.frames.empty())
      connections.push_back(std::move(c.frames));
  }
  if (connections.empty()) {
    if (error)
      *error = path + " holds no frame";
    return false;
  }
  return true;
}

ReplayServer::ReplayServer(std::vector<ReplayConnection> connections, std::ostream& report)
    : m_connections(std::move(connections)), m_report(report) {}

ReplayServer::~ReplayServer() {
  stop();
}

// When port is 0, getsockname reports the port the system chose, and m_port keeps it.
bool ReplayServer::start(const std::string& host, int port, std::string* error) {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (m_listenFd < 0 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(m_listenFd, 8) != 0) {
    if (error)
      *error = std::string("cannot listen on ") + host + ":" + std::to_string(port) + ": " +
               std::strerror(errno);
    if (m_listenFd >= 0)
      ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  socklen_t length = sizeof(addr);
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
  m_port = ntohs(addr.sin_port);
  m_running = true;
  m_acceptThread = std::thread(&ReplayServer::acceptLoop, this);
  return true;
}

// The exchange lets only the first call shut down. The accept thread is joined before its socket
// is closed. Shutting down each client socket makes its recv return, which ends that serve loop
// before the join.
void ReplayServer::stop() {
  if (!m_running.exchange(false))
    return;
  ::shutdown(m_listenFd, SHUT_RDWR);
  if (m_acceptThread.joinable())
    m_acceptThread.join();
  ::close(m_listenFd);
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  for (int fd : m_clientFds)
    ::shutdown(fd, SHUT_RDWR);
  for (std::thread& t : m_clients)
    t.join();
  m_clients.clear();
}

void ReplayServer::acceptLoop() {
  while (m_running) {
    // The 200 ms poll timeout lets the loop see m_running turn false.
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0)
      continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::lock_guard<std::mutex> lock(m_clientsMutex);
    // The nth client to connect replays the nth recorded connection, and later clients all get the
    // last one: with two recordings, the third client gets index 1.
    const size_t index = std::min(m_nextConnection++, m_connections.size() - 1);
    m_clientFds.push_back(fd);
    // serve holds a reference into m_connections, which stays alive because stop joins every
    // client thread.
    m_clients.emplace_back(&ReplayServer::serve, this, fd, std::cref(m_connections[index]));
  }
}

// Each push is anchored to the last client request before it in the recording, with its delay
// measured from that request's recorded time; a push before any request is anchored to the connect
// and timed from the first frame.
void ReplayServer::serve(int fd, const ReplayConnection& connection) {
  // Answers per command type, in order; pushes with their anchor: the
  // (type, occurrence) of the request they followed, and the delay after it.
  std::map<int32_t, std::deque<const ReplayFrame*>> answers;
  struct Push {
    int32_t anchorType;  // -1: the connect
    int anchorCount;
    int64_t delayNs;
    const ReplayFrame* frame;
  };
  std::vector<Push> pushes;
  {
    std::map<int32_t, int> seen;
    int32_t anchorType = -1;
    int anchorCount = 0;
    int64_t anchorNs = connection.frames.front().atNs;
    for (const ReplayFrame& f : connection.frames) {
      if (!f.fromController) {
        anchorType = f.type;
        // The anchor count is the occurrence of that type, so a push after the second request of
        // some type waits for the second such request.
        anchorCount = ++seen[f.type];
        anchorNs = f.atNs;
      } else if (isPush(f.type)) {
        pushes.push_back({anchorType, anchorCount, f.atNs - anchorNs, &f});
      } else {
        answers[f.type].push_back(&f);
      }
    }
  }
  // Pushes become due once their anchor request arrived.
  std::vector<std::pair<Clock::time_point, const ReplayFrame*>> due;
  size_t nextPush = 0;  // pushes[0, nextPush) are scheduled or sent
  std::map<int32_t, int> arrived;
  const Clock::time_point connectedAt = Clock::now();
  // Pushes are scheduled strictly in recorded order, so the first push whose anchor has not yet
  // arrived holds back every push behind it. A push recorded 30 ms after its anchor becomes due 30
  // ms after this call.
  auto schedule = [&] {
    // In recorded order: a push waits for its anchor, and so do those behind it.
    while (nextPush < pushes.size()) {
      const Push& p = pushes[nextPush];
      Clock::time_point base;
      if (p.anchorType < 0) {
        base = connectedAt;
      } else {
        auto it = arrived.find(p.anchorType);
        if (it == arrived.end() || it->second < p.anchorCount)
          return;
        // schedule runs right after each request is counted, so now stands for that request's
        // arrival.
        base = Clock::now();
        // The anchor's own arrival is what counts; recorded below.
      }
      due.emplace_back(base + std::chrono::nanoseconds(p.delayNs), p.frame);
      ++nextPush;
    }
  };
  // send may accept only part of the bytes, so it is repeated; MSG_NOSIGNAL turns a closed peer
  // into a failed send instead of a signal.
  auto sendAll = [fd](const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  schedule();
  std::string in;
  char buffer[65536];
  while (m_running) {
    // Send what is due, in time order.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Clock::time_point now = Clock::now();
    size_t sent = 0;
    // On a failed send the loop stops, and the unsent pushes stay queued.
    while (sent < due.size() && due[sent].first <= now) {
      if (!sendAll(due[sent].second->bytes))
        break;
      ++sent;
    }
    due.erase(due.begin(), due.begin() + static_cast<long>(sent));
    // The poll waits until the next push is due, 0 when one is overdue, and never longer than 200
    // ms, so a stop is noticed.
    int timeoutMs = 200;
    if (!due.empty()) {
      timeoutMs = static_cast<int>(std::max<int64_t>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(due.front().first - now).count()));
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, std::min(timeoutMs, 200));
    if (ready <= 0)
      continue;
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    // A recv of 0 means the peer closed the connection, which ends this client.
    if (n <= 0)
      break;
    in.append(buffer, static_cast<size_t>(n));
    // Requests are framed by the same marker and length rules as cutFrames, but consumed bytes are
    // erased from the buffer.
    for (;;) {
      const size_t marker = in.find(std::string(kStartMarker, 4));
      if (marker == std::string::npos || in.size() - marker < 12) {
        if (marker == std::string::npos && in.size() > 3)
          in.erase(0, in.size() - 3);
        break;
      }
      const auto* h = reinterpret_cast<const unsigned char*>(in.data() + marker);
      const int32_t length = static_cast<int32_t>(le32(h + 4));
      if (length < 12 || length > 1048576) {
        in.erase(0, marker + 4);
        continue;
      }
      if (in.size() - marker < static_cast<size_t>(length) + 8)
        break;
      const int32_t type = static_cast<int32_t>(le32(h + 8));
      // Only the request's type is used; its body plays no part in choosing the answer.
      in.erase(0, marker + static_cast<size_t>(length) + 8);
      // The arrival is counted before the answer, so the report line and schedule see this
      // occurrence.
      ++arrived[type];
      auto& queue = answers[type];
      // Each type's answers are given out in recorded order. Once they run out, further requests
      // of that type get no answer and are reported.
      if (queue.empty()) {
        ++m_unknown;
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_report << "kavi-sim replay: request of type " << type << ", occurrence " << arrived[type]
                 << ", is not in the recording\n";
        m_report.flush();
      } else {
        sendAll(queue.front()->bytes);
        queue.pop_front();
        ++m_answered;
      }
      // The answer goes out before any push this request makes due, as those are sent on the next
      // loop pass.
      schedule();
    }
  }
  ::close(fd);
}

}  // namespace kavisim
