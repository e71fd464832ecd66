// The simulator's live view: an HTTP server that serves one page (sim/web)
// with a 3D view of the arm and streams the arm's state to it as server-sent
// events, read from the simulator itself. Each browser gets a small queue of
// frames; a browser that reads too slowly loses frames, never the arm's time.
// Optional control paths trip the simulator's fault switches. A view of a cell
// serves every arm: the paths take "?arm=K" (arm 0 without it) and
// /api/arms lists the arms. The HTTP side
// (SimHttpServer) bounds what one client can take: time and size of a
// request's head, no request bodies, a fixed pool of workers.
#ifndef KAVISIM_SIM_WEB_SERVER_H
#define KAVISIM_SIM_WEB_SERVER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavisim {

class SimServer;

struct SimWebConfig {
  std::string host = "127.0.0.1";  // loopback unless told otherwise
  int port = 0;                    // 0 picks a free port (see port())
  std::string webRoot;             // folder holding index.html, app.js, style.css
  std::string threeRoot = "/usr/share/javascript/three";  // Debian's three.js
  bool control = false;                                   // serve the fault-switch paths
  double rateHz = 60;      // stream rate (the caller caps it by the push rate)
  size_t queueFrames = 4;  // frames kept per browser before the oldest are dropped
  int maxStreams = 4;      // browsers streaming at once
};

class SimWebServer {
 public:
  // Set up before sim.start(), so that the view sees every event.
  SimWebServer(SimServer& sim, SimWebConfig config);
  // The view of a cell: arm K is arms[K]; none of them may be null.
  SimWebServer(std::vector<SimServer*> arms, SimWebConfig config);
  ~SimWebServer();
  SimWebServer(const SimWebServer&) = delete;
  SimWebServer& operator=(const SimWebServer&) = delete;

  // Binds and starts serving; false with `error` set when the port cannot be bound.
  bool start(std::string* error = nullptr);
  void stop();
  int port() const;

  // The frame the stream of `arm` carries now, as JSON.
  std::string frameJson(size_t arm = 0);
  // Frames dropped so far for browsers that read too slowly.
  uint64_t droppedFrames() const;
  size_t streamCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace kavisim

#endif
