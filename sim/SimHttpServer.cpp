// The live view's HTTP server: its own connection loop and stream around
// cpp-httplib's request parser, and the guard that answers what they cut.
#include "SimHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavisim {

namespace {

using Clock = std::chrono::steady_clock;

void log(const std::string& line) {
  std::fprintf(stderr, "kavi-sim: http: %s\n", line.c_str());
}

// Why a request's head was cut short.
enum class Cut { None, TooLarge, TooSlow };

// One connection as cpp-httplib reads and writes it. It hands out the bytes of
// one request head at a time and nothing after it: the end of the headers
// ends every read until the next request begins. A head that outgrows the
// size limit or the deadline is ended early with a blank line, so that the
// parser stops and the guard can answer why.
class HeadStream : public httplib::Stream {
 public:
  HeadStream(socket_t sock,
             const SimHttpLimits& limits,
             const std::atomic<socket_t>& listening,
             int writeTimeoutMs)
      : m_sock(sock), m_limits(limits), m_listening(listening), m_writeTimeoutMs(writeTimeoutMs) {}

  void beginRequest() {
    m_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(m_limits.headSeconds));
    m_inHead = true;
    m_headBytes = 0;
    m_lines = 0;
    m_tail = 0;
    m_cut = Cut::None;
    m_injected = 0;
    m_reported = false;
  }

  // Waits until the next request's first byte is here; false when the client
  // closed, stayed silent until the deadline, or the server stops.
  bool waitForRequest() {
    while (m_pos == m_len) {
      if (receive() <= 0)
        return false;
    }
    return true;
  }

  Cut cut() const { return m_cut; }
  // The guard has answered the cut (cpp-httplib answers 400 itself when the
  // cut falls inside the request line).
  void reported() { m_reported = true; }
  bool cutUnreported() const { return m_cut != Cut::None && !m_reported; }
  int headerLines() const { return std::max(0, m_lines - 2); }  // less request line and blank line
  void closeAfter() { m_closeAfter = true; }
  // The connection cannot carry another request: its head was cut, it was
  // not read to its end (a malformed request), or a body was left unread.
  bool mustClose() const { return m_closeAfter || m_inHead || m_cut != Cut::None; }

  bool is_readable() const override { return m_inHead && (m_pos < m_len || m_cut != Cut::None); }

  bool is_writable() const override {
    pollfd p{m_sock, POLLOUT, 0};
    return ::poll(&p, 1, m_writeTimeoutMs) > 0 && (p.revents & POLLOUT) != 0;
  }

  ssize_t read(char* ptr, size_t size) override {
    size_t n = 0;
    while (n < size && m_inHead) {
      char c;
      if (m_cut != Cut::None) {
        c = (m_injected++ % 2 == 0) ? '\r' : '\n';
      } else if (m_headBytes >= m_limits.maxHeadBytes) {
        m_cut = Cut::TooLarge;
        continue;
      } else {
        if (m_pos == m_len) {
          if (n > 0)
            break;
          const ssize_t got = receive();
          if (got <= 0 && m_cut == Cut::None)
            return got;
          continue;
        }
        c = m_buf[m_pos++];
        ++m_headBytes;
      }
      ptr[n++] = c;
      if (c == '\n')
        ++m_lines;
      m_tail = (m_tail << 8) | static_cast<uint8_t>(c);
      if (m_tail == 0x0d0a0d0a)  // "\r\n\r\n": the head is complete
        m_inHead = false;
    }
    // After the head nothing more is read: no request here has a body.
    return n > 0 ? static_cast<ssize_t>(n) : -1;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable())
      return -1;
    return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return m_sock; }

 private:
  // Fills the buffer from the socket, waiting at most until the deadline
  // (then the head is cut as too slow). The bytes received, 0 when the
  // client closed, -1 on an error, a cut or a server stop.
  ssize_t receive() {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
      if (left <= 0) {
        if (m_pos < m_len || m_headBytes > 0)
          m_cut = Cut::TooSlow;
        return -1;
      }
      pollfd p{m_sock, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (m_listening == INVALID_SOCKET)
        return -1;  // the server stops
      if (r < 0 && errno != EINTR)
        return -1;
      if (r <= 0)
        continue;
      const ssize_t got = ::recv(m_sock, m_buf, sizeof(m_buf), 0);
      if (got > 0) {
        m_pos = 0;
        m_len = static_cast<size_t>(got);
      }
      return got;
    }
  }

  template <class Query>
  void address(Query query, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof(a);
    char text[INET6_ADDRSTRLEN] = "";
    port = 0;
    if (query(m_sock, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    if (a.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
      port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  socket_t m_sock;
  const SimHttpLimits& m_limits;
  const std::atomic<socket_t>& m_listening;
  int m_writeTimeoutMs;
  char m_buf[4096];
  size_t m_pos = 0;
  size_t m_len = 0;
  Clock::time_point m_deadline;
  bool m_inHead = true;
  size_t m_headBytes = 0;
  int m_lines = 0;
  uint32_t m_tail = 0;
  Cut m_cut = Cut::None;
  int m_injected = 0;
  bool m_closeAfter = false;
  bool m_reported = false;
};

// Closing a socket with unread bytes resets the connection, and a reset can
// overtake the answer just sent. So the sending side is closed first and what
// the client still sends is read and dropped, for a short, bounded while.
void lingerClose(socket_t sock) {
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + std::chrono::milliseconds(250);
  char junk[4096];
  for (size_t dropped = 0; dropped < 1024 * 1024;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{sock, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
      return;
    const ssize_t n = ::recv(sock, junk, sizeof(junk), 0);
    if (n <= 0)
      return;
    dropped += static_cast<size_t>(n);
  }
}

// The connection the calling worker serves (the guard runs on its thread).
thread_local HeadStream* t_stream = nullptr;

}  // namespace

SimHttpServer::SimHttpServer(SimHttpLimits limits) : m_limits(limits) {
  if (m_limits.workers == 0)
    m_limits.workers = 1;
  const size_t workers = m_limits.workers;
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  set_keep_alive_timeout(static_cast<time_t>(std::max(1.0, m_limits.headSeconds)));
  set_write_timeout(m_limits.writeTimeoutMs / 1000, (m_limits.writeTimeoutMs % 1000) * 1000);
  set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
}

void SimHttpServer::setPreRouting(HandlerWithResponse handler) {
  m_next = std::move(handler);
}

bool SimHttpServer::announcesBody(const httplib::Request& req) {
  const std::string length = req.get_header_value("Content-Length");
  return req.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
}

httplib::Server::HandlerResponse SimHttpServer::guard(const httplib::Request& req,
                                                      httplib::Response& res) {
  HeadStream* stream = t_stream;
  auto refuse = [&](int status, const std::string& why) {
    log("refused " + req.method + " " + req.path + ": " + why);
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(why + "\n", "text/plain");
    if (stream) {
      stream->closeAfter();
      stream->reported();
    }
    return HandlerResponse::Handled;
  };
  if (stream && stream->cut() == Cut::TooSlow)
    return refuse(
        408, "request head not complete within " + std::to_string(m_limits.headSeconds) + " s");
  if (stream && stream->cut() == Cut::TooLarge)
    return refuse(431, "request head over " + std::to_string(m_limits.maxHeadBytes) + " bytes");
  if (stream && stream->headerLines() > m_limits.maxHeaders)
    return refuse(431, "more than " + std::to_string(m_limits.maxHeaders) + " header lines");
  const bool body = announcesBody(req);
  if (body && stream)
    stream->closeAfter();  // the body is never read, so nothing after it can be
  if (m_next && m_next(req, res) == HandlerResponse::Handled)
    return HandlerResponse::Handled;
  if (body)
    return refuse(413, "no path here takes a request body");
  return HandlerResponse::Unhandled;
}

bool SimHttpServer::process_and_close_socket(socket_t sock) {
  HeadStream stream(sock, m_limits, svr_sock_, m_limits.writeTimeoutMs);
  t_stream = &stream;
  for (size_t served = 0; served < keep_alive_max_count_; ++served) {
    stream.beginRequest();
    if (!stream.waitForRequest())
      break;
    bool closedByClient = false;
    const bool last = served + 1 == keep_alive_max_count_;
    const bool answered = process_request(stream, last, closedByClient, nullptr);
    if (stream.cutUnreported())
      log(std::string("closed a connection whose request line was ") +
          (stream.cut() == Cut::TooSlow ? "not complete in time" : "too long"));
    if (!answered || closedByClient || stream.mustClose())
      break;
  }
  t_stream = nullptr;
  if (stream.mustClose())
    lingerClose(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace kavisim
