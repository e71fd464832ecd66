#include "SimWebServer.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "SimArmGeometry.h"
#include "SimHttpServer.h"
#include "SimKinematics.h"
#include "SimServer.h"

namespace kavisim {

namespace {

using Clock = std::chrono::steady_clock;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr size_t kEventsKept = 12;

// One browser's stream: frames wait here until its HTTP thread sends them.
struct StreamClient {
  size_t arm = 0;  // the arm it watches
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<const std::string>> frames;
  bool closed = false;
};

struct EventRecord {
  uint64_t seq;
  SimEvent event;
};

void log(const std::string& line) {
  std::fprintf(stderr, "kavi-sim: http: %s\n", line.c_str());
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

void writeArray(Writer& w, const double* v, int n) {
  w.StartArray();
  for (int i = 0; i < n; ++i)
    w.Double(v[i]);
  w.EndArray();
}

// True when the view listens on a loopback address only.
bool isLoopback(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6);
  return address == "localhost";
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// True when a Host header ("localhost:8080", "[::1]:80") names this loopback
// view exactly: localhost, 127.0.0.1, [::1] or the address it listens on,
// with or without a port. Any other name, even one that starts like a
// loopback address ("127.0.0.1.nip.io"), may resolve to loopback only by the
// choice of whoever owns it (DNS rebinding), so it is refused.
bool isViewHost(const std::string& header, const std::string& listenAddress) {
  const size_t bracket = header.find(']');
  const size_t colon = !header.empty() && header[0] == '['
                           ? (bracket == std::string::npos ? std::string::npos : bracket + 1)
                           : header.find(':');
  const std::string name = lower(header.substr(0, colon));
  if (colon < header.size()) {
    const std::string port = header.substr(colon);
    if (port.size() < 2 || port.size() > 6 || port[0] != ':' ||
        port.find_first_not_of("0123456789", 1) != std::string::npos)
      return false;
  }
  const std::string own = listenAddress.find(':') != std::string::npos
                              ? "[" + lower(listenAddress) + "]"
                              : lower(listenAddress);
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name == own;
}

}  // namespace

// What the view keeps of one arm of the cell.
struct ArmView {
  SimServer* sim;
  double dh[6] = {};
  std::deque<EventRecord> events;  // under the view's mutex
  uint64_t eventSeq = 0;
  // The link figures' previous sample, for the rates (under the view's mutex).
  std::chrono::steady_clock::time_point lastRateAt{};
  uint64_t lastIn = 0;
  uint64_t lastOut = 0;
  double inPerS = 0;
  double outPerS = 0;
};

struct SimWebServer::Impl {
  std::vector<ArmView> arms;
  SimWebConfig config;
  std::map<int, std::string> outputNames;                           // DO address -> board name
  std::map<std::string, std::function<void(SimServer&)>> controls;  // path -> fault switch

  SimHttpServer http;
  int port = 0;
  std::thread listenThread;
  std::atomic<bool> listenDone{false};
  std::thread streamThread;

  mutable std::mutex mutex;  // everything below
  std::condition_variable stopWake;
  bool running = false;
  std::vector<std::shared_ptr<StreamClient>> clients;
  uint64_t frameSeq = 0;
  uint64_t dropped = 0;
  Impl(const std::vector<SimServer*>& cell, SimWebConfig c)
      : config(std::move(c)), http(limits(config)) {
    for (SimServer* s : cell)
      arms.push_back(ArmView{s, {}, {}, 0});
  }

  // Every browser that streams holds a worker for as long as it watches; the
  // rest serve the page and its requests.
  static SimHttpLimits limits(const SimWebConfig& c) {
    SimHttpLimits l;
    l.workers += static_cast<size_t>(std::max(0, c.maxStreams));
    return l;
  }

  void onEvent(size_t arm, const SimEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    std::deque<EventRecord>& events = arms[arm].events;
    events.push_back({++arms[arm].eventSeq, e});
    while (events.size() > kEventsKept)
      events.pop_front();
  }

  // The arm a request names with "?arm=K" (arm 0 without it); false, after a
  // 400 answer and a log line, when K is not an arm of the cell.
  bool armOf(const httplib::Request& req, httplib::Response& res, size_t& arm) const {
    arm = 0;
    if (!req.has_param("arm"))
      return true;
    const std::string text = req.get_param_value("arm");
    char* end = nullptr;
    const unsigned long k = std::strtoul(text.c_str(), &end, 10);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && *end == '\0' &&
        k < arms.size()) {
      arm = k;
      return true;
    }
    log("refused " + req.path + " for arm \"" + text + "\": the cell has arms 0.." +
        std::to_string(arms.size() - 1));
    res.status = 400;
    res.set_content("no such arm\n", "text/plain");
    return false;
  }

  std::string frame(size_t arm) {
    SimServer& sim = *arms[arm].sim;
    const double* dh = arms[arm].dh;
    const ArmSnapshot a = sim.arm().snapshot();
    const ArmChain chain = SimArmGeometry::chain(dh, a.joints);
    const std::vector<IoEntry> outputs = sim.ioBoard().list(IoKind::DO);
    std::deque<EventRecord> recent;
    uint64_t seq;
    const uint64_t framesIn = sim.framesIn();
    const uint64_t framesOut = sim.framesOut();
    double inRate, outRate;
    {
      std::lock_guard<std::mutex> lock(mutex);
      recent = arms[arm].events;
      seq = ++frameSeq;
      // Rates over at least half a second, so that they do not jitter; each
      // arm has its own connections and so its own figures.
      ArmView& view = arms[arm];
      const auto now = std::chrono::steady_clock::now();
      const double dt = std::chrono::duration<double>(now - view.lastRateAt).count();
      if (view.lastRateAt.time_since_epoch().count() == 0) {
        view.lastRateAt = now;
        view.lastIn = framesIn;
        view.lastOut = framesOut;
      } else if (dt >= 0.5) {
        view.inPerS = static_cast<double>(framesIn - view.lastIn) / dt;
        view.outPerS = static_cast<double>(framesOut - view.lastOut) / dt;
        view.lastRateAt = now;
        view.lastIn = framesIn;
        view.lastOut = framesOut;
      }
      inRate = view.inPerS;
      outRate = view.outPerS;
    }

    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.SetMaxDecimalPlaces(6);
    w.StartObject();
    w.Key("seq");
    w.Uint64(seq);
    w.Key("arm");
    w.Uint64(arm);
    w.Key("joints");
    writeArray(w, a.joints, 6);
    w.Key("points");
    w.StartArray();
    for (const auto& p : chain.points)
      writeArray(w, p, 3);
    w.EndArray();
    w.Key("axes");
    w.StartArray();
    for (const auto& x : chain.axes)
      writeArray(w, x, 3);
    w.EndArray();
    w.Key("flangeRot");
    writeArray(w, chain.flangeRot, 9);
    w.Key("endSpeed");
    w.Double(a.endSpeed);
    w.Key("state");
    w.StartObject();
    const std::pair<const char*, bool> flags[] = {
        {"powered", a.powered},     {"brakesEngaged", !a.brakeReleased},
        {"moving", a.moving},       {"paused", a.paused},
        {"collision", a.collision}, {"emergencyStop", a.softEmergency},
        {"teaching", a.teaching}};
    for (const auto& f : flags) {
      w.Key(f.first);
      w.Bool(f.second);
    }
    w.EndObject();
    w.Key("link");
    w.StartObject();
    w.Key("connections");
    w.Uint64(sim.sessionCount());
    w.Key("framesIn");
    w.Uint64(framesIn);
    w.Key("framesOut");
    w.Uint64(framesOut);
    w.Key("framesInPerS");
    w.Double(inRate);
    w.Key("framesOutPerS");
    w.Double(outRate);
    w.EndObject();
    w.Key("events");
    w.StartArray();
    for (const EventRecord& r : recent) {
      w.StartObject();
      w.Key("seq");
      w.Uint64(r.seq);
      w.Key("type");
      w.Int(r.event.type);
      w.Key("code");
      w.Int(r.event.code);
      w.Key("text");
      w.String(r.event.text.c_str(), static_cast<rapidjson::SizeType>(r.event.text.size()));
      w.EndObject();
    }
    w.EndArray();
    w.Key("outputs");
    w.StartArray();
    for (const IoEntry& o : outputs) {
      const auto name = outputNames.find(o.addr);
      if (name == outputNames.end())
        continue;
      w.StartObject();
      w.Key("name");
      w.String(name->second.c_str());
      w.Key("value");
      w.Double(o.value);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buf.GetString();
  }

  std::string model(size_t arm) const {
    const double* dh = arms[arm].dh;
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.StartObject();
    w.Key("arm");
    w.Uint64(arm);
    w.Key("arms");
    w.Uint64(arms.size());
    w.Key("model");
    w.Int(arms[arm].sim->config().model);
    w.Key("dh");
    w.StartObject();
    const char* names[6] = {"A3", "A4", "D1", "D2", "D5", "D6"};
    for (int i = 0; i < 6; ++i) {
      w.Key(names[i]);
      w.Double(dh[i]);
    }
    w.EndObject();
    w.Key("control");
    w.Bool(config.control);
    w.Key("rateHz");
    w.Double(config.rateHz);
    w.EndObject();
    return buf.GetString();
  }

  // The arms of the cell: number, model and controller port of each.
  std::string armList() const {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.StartArray();
    for (size_t k = 0; k < arms.size(); ++k) {
      w.StartObject();
      w.Key("arm");
      w.Uint64(k);
      w.Key("model");
      w.Int(arms[k].sim->config().model);
      w.Key("port");
      w.Int(arms[k].sim->port());
      w.EndObject();
    }
    w.EndArray();
    return buf.GetString();
  }

  // Builds one frame per tick while anyone watches and hands it to every
  // browser's queue; a full queue loses its oldest frame, so this never waits
  // on a browser.
  void streamLoop() {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / config.rateHz));
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (running) {
      next += period;
      if (stopWake.wait_until(lock, next, [this] { return !running; }))
        break;
      if (Clock::now() > next + 10 * period)
        next = Clock::now();  // do not catch up after a stall
      if (clients.empty())
        continue;
      std::vector<std::shared_ptr<StreamClient>> targets = clients;
      lock.unlock();
      // One frame for each arm that someone watches.
      std::vector<std::shared_ptr<const std::string>> texts(arms.size());
      uint64_t lost = 0;
      for (auto& c : targets) {
        std::shared_ptr<const std::string>& text = texts[c->arm];
        if (!text)
          text = std::make_shared<const std::string>("data: " + frame(c->arm) + "\n\n");
        std::lock_guard<std::mutex> cl(c->mutex);
        c->frames.push_back(text);
        while (c->frames.size() > config.queueFrames) {
          c->frames.pop_front();
          ++lost;
        }
        c->wake.notify_one();
      }
      lock.lock();
      dropped += lost;
    }
  }

  std::shared_ptr<StreamClient> addClient(size_t arm) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!running || static_cast<int>(clients.size()) >= config.maxStreams)
      return nullptr;
    clients.push_back(std::make_shared<StreamClient>());
    clients.back()->arm = arm;
    return clients.back();
  }

  void removeClient(const std::shared_ptr<StreamClient>& c) {
    std::lock_guard<std::mutex> lock(mutex);
    clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end());
  }

  void serveFile(httplib::Response& res, const std::string& path, const char* type) {
    std::string body;
    if (!readFile(path, body)) {
      log("cannot read " + path);
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_content(body, type);
  }

  void routes() {
    http.setPreRouting([this](const httplib::Request& req, httplib::Response& res) {
      // A page on another site must not reach a loopback-only view through a
      // name that resolves to loopback: the Host header has to name the view.
      if (isLoopback(config.host) && !isViewHost(req.get_header_value("Host"), config.host)) {
        log("refused a request for host \"" + req.get_header_value("Host") + "\"");
        res.status = 403;
        res.set_content("forbidden\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method == "GET" || req.method == "HEAD")
        return httplib::Server::HandlerResponse::Unhandled;
      // Every other request is answered here, before the server would wait
      // for a body that none of them takes.
      control(req, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    const std::string web = config.webRoot + "/";
    http.Get("/", [this, web](const httplib::Request&, httplib::Response& res) {
      serveFile(res, web + "index.html", "text/html; charset=utf-8");
    });
    http.Get("/app.js", [this, web](const httplib::Request&, httplib::Response& res) {
      serveFile(res, web + "app.js", "text/javascript; charset=utf-8");
    });
    http.Get("/style.css", [this, web](const httplib::Request&, httplib::Response& res) {
      serveFile(res, web + "style.css", "text/css; charset=utf-8");
    });
    const std::string three = config.threeRoot + "/";
    http.Get("/three/three.min.js", [this, three](const httplib::Request&, httplib::Response& res) {
      serveFile(res, three + "build/three.min.js", "text/javascript; charset=utf-8");
    });
    http.Get("/three/OrbitControls.js",
             [this, three](const httplib::Request&, httplib::Response& res) {
               serveFile(res, three + "examples/js/controls/OrbitControls.js",
                         "text/javascript; charset=utf-8");
             });
    http.Get("/api/arms", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(armList(), "application/json");
    });
    http.Get("/api/model", [this](const httplib::Request& req, httplib::Response& res) {
      size_t arm;
      if (armOf(req, res, arm))
        res.set_content(model(arm), "application/json");
    });
    http.Get("/api/frame", [this](const httplib::Request& req, httplib::Response& res) {
      size_t arm;
      if (!armOf(req, res, arm))
        return;
      res.set_header("Cache-Control", "no-cache");
      res.set_content(frame(arm), "application/json");
    });
    http.Get("/api/stream", [this](const httplib::Request& req, httplib::Response& res) {
      size_t arm;
      if (!armOf(req, res, arm))
        return;
      std::shared_ptr<StreamClient> client = addClient(arm);
      if (!client) {
        log("refused a stream: " + std::to_string(config.maxStreams) + " browsers already watch");
        res.status = 503;
        res.set_content("too many viewers\n", "text/plain");
        return;
      }
      res.set_header("Cache-Control", "no-cache");
      res.set_chunked_content_provider(
          "text/event-stream",
          [client](size_t, httplib::DataSink& sink) {
            std::shared_ptr<const std::string> next;
            {
              std::unique_lock<std::mutex> lock(client->mutex);
              client->wake.wait_for(lock, std::chrono::milliseconds(500),
                                    [&] { return client->closed || !client->frames.empty(); });
              if (client->closed)
                return false;
              if (!client->frames.empty()) {
                next = client->frames.front();
                client->frames.pop_front();
              }
            }
            // A comment line keeps an idle stream alive and finds vanished browsers.
            static const std::string keepAlive = ":\n\n";
            const std::string& text = next ? *next : keepAlive;
            return sink.write(text.data(), text.size());
          },
          [this, client](bool) { removeClient(client); });
    });
    if (config.control) {
      controls["/api/control/estop"] = [](SimServer& sim) { sim.pushSoftEmergency(); };
      controls["/api/control/estop-release"] = [](SimServer& sim) {
        sim.arm().clearSoftEmergency();
      };
      controls["/api/control/collision"] = [](SimServer& sim) { sim.arm().raiseCollision(); };
      controls["/api/control/drop"] = [](SimServer& sim) { sim.closeConnectionsNow(); };
    }
  }

  // A request other than GET or HEAD: a fault button's POST, or 404.
  void control(const httplib::Request& req, httplib::Response& res) {
    const auto action = controls.find(req.path);
    if (req.method != "POST" || action == controls.end()) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    // Only the page's own script sends this header; a form posted from
    // another site cannot (it would need a preflight we never answer).
    if (req.get_header_value("X-Kavi-Control") != "1") {
      log("refused " + req.path + " without the page's header");
      res.status = 403;
      res.set_content("forbidden\n", "text/plain");
      return;
    }
    if (SimHttpServer::announcesBody(req)) {
      log("refused " + req.path + ": the fault switches take no body");
      res.status = 413;
      res.set_content("no body expected\n", "text/plain");
      return;
    }
    size_t arm;
    if (!armOf(req, res, arm))
      return;
    log("control " + req.path + " on arm " + std::to_string(arm));
    action->second(*arms[arm].sim);
    res.set_content("{\"ok\":true}", "application/json");
  }
};

SimWebServer::SimWebServer(SimServer& sim, SimWebConfig config)
    : SimWebServer(std::vector<SimServer*>{&sim}, std::move(config)) {}

SimWebServer::SimWebServer(std::vector<SimServer*> arms, SimWebConfig config)
    : m_impl(std::make_unique<Impl>(arms, std::move(config))) {
  if (!(m_impl->config.rateHz > 0))
    m_impl->config.rateHz = 60;
  if (m_impl->config.queueFrames == 0)
    m_impl->config.queueFrames = 1;
  for (const SimIoBoard::Named& n : SimIoBoard::names())
    if (n.kind == IoKind::DO)
      m_impl->outputNames.emplace(n.addr, n.name);
  Impl* impl = m_impl.get();
  for (size_t k = 0; k < impl->arms.size(); ++k) {
    ArmView& a = impl->arms[k];
    SimKinematics::modelLengths(a.sim->config().model, a.dh);
    a.sim->setEventObserver([impl, k](const SimEvent& e) { impl->onEvent(k, e); });
  }
}

SimWebServer::~SimWebServer() {
  stop();
  for (ArmView& a : m_impl->arms)
    a.sim->setEventObserver(nullptr);
}

bool SimWebServer::start(std::string* error) {
  Impl& m = *m_impl;
  m.routes();
  // A browser that stops reading holds only its own connection, and not for
  // long. A small fixed send buffer (no autotuning to megabytes) makes a slow
  // browser's writes block within about a second of frames, so that its
  // queue drops frames instead of the kernel piling up stale ones.
  m.http.set_socket_options([](socket_t sock) {
    httplib::default_socket_options(sock);
    const int bytes = 64 * 1024;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
  });
  m.http.set_keep_alive_max_count(20);
  m.port = m.config.port == 0 ? m.http.bind_to_any_port(m.config.host) : m.config.port;
  if (m.config.port != 0 && !m.http.bind_to_port(m.config.host, m.config.port))
    m.port = -1;
  if (m.port <= 0) {
    if (error)
      *error = "cannot listen on " + m.config.host + ":" + std::to_string(m.config.port);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.running = true;
  }
  m.listenDone = false;
  m.listenThread = std::thread([&m] {
    m.http.listen_after_bind();
    m.listenDone = true;
  });
  m.streamThread = std::thread([&m] { m.streamLoop(); });
  // The server ignores stop() until its loop runs: wait for it, so that an
  // early stop() cannot miss.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!m.http.is_running() && !m.listenDone && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!m.http.is_running()) {
    stop();
    if (error)
      *error = "the http server did not start on " + m.config.host + ":" + std::to_string(m.port);
    return false;
  }
  return true;
}

void SimWebServer::stop() {
  Impl& m = *m_impl;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.running)
      return;
    m.running = false;
    for (auto& c : m.clients) {
      std::lock_guard<std::mutex> cl(c->mutex);
      c->closed = true;
      c->wake.notify_all();
    }
  }
  m.stopWake.notify_all();
  if (m.listenThread.joinable()) {
    while (!m.listenDone) {
      m.http.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m.listenThread.join();
  }
  if (m.streamThread.joinable())
    m.streamThread.join();
}

int SimWebServer::port() const {
  return m_impl->port;
}

std::string SimWebServer::frameJson(size_t arm) {
  return m_impl->frame(arm < m_impl->arms.size() ? arm : 0);
}

uint64_t SimWebServer::droppedFrames() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->dropped;
}

size_t SimWebServer::streamCount() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->clients.size();
}

}  // namespace kavisim
