// The live view's HTTP server: cpp-httplib's request parsing and routing
// behind limits that no client can outrun. A request's line and headers must
// arrive whole within a time-out and a size and count limit, or the request is
// refused (408, 431) and its connection closed; no request body is ever read
// (one that is announced gets 413 and the connection is closed); a fixed pool
// of workers serves the connections, each held only as long as those limits let
// a client hold it.
#ifndef KAVISIM_SIM_HTTP_SERVER_H
#define KAVISIM_SIM_HTTP_SERVER_H

#include <httplib.h>

#include <cstddef>

namespace kavisim {

struct SimHttpLimits {
  double headSeconds = 2;       // from the wait for a request to the end of its headers [s]
  size_t maxHeadBytes = 16384;  // request line and headers together
  int maxHeaders = 64;          // header lines of one request
  size_t workers = 32;          // connections served at once; more wait for a worker
  int writeTimeoutMs = 2000;    // a write that cannot proceed for this long fails
};

class SimHttpServer : public httplib::Server {
 public:
  explicit SimHttpServer(SimHttpLimits limits = SimHttpLimits());

  // Runs for every request whose head passed the limits, before the routes
  // (in place of set_pre_routing_handler, which the limits use themselves).
  void setPreRouting(HandlerWithResponse handler);
  // True when the request announces a body (which the server never reads).
  static bool announcesBody(const httplib::Request& req);

 private:
  bool process_and_close_socket(socket_t sock) override;
  HandlerResponse guard(const httplib::Request& req, httplib::Response& res);

  SimHttpLimits m_limits;
  HandlerWithResponse m_next;
};

}  // namespace kavisim

#endif
