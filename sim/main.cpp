// kavi-sim: a simulated robot controller on a TCP port, for trying an
// application before it touches an arm; with --arms N a cell of N arms, one
// port each. Prints "listening on HOST:PORT" when ready ("listening on
// HOST:PORT arm K" for each arm of a cell) and stops cleanly on SIGINT or
// SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SimReplay.h"
#include "SimCell.h"
#include "SimServer.h"
#include "SimWebServer.h"

namespace {

// Printed unchanged on standard output for --help or -h, after which the program exits with status
// 0 without starting anything.
const char* kHelp =
    "Usage: kavi-sim [options]\n"
    "A simulated robot controller: it answers the SDK's requests, moves a simulated arm in\n"
    "time and pushes its status and events.\n"
    "\n"
    "Options:\n"
    "  --host ADDR             IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N                TCP port (default 8899; 0 picks a free port)\n"
    "  --arms N                a cell of N independent arms (1..64, default 1), one\n"
    "                          clock for all: arm K listens on the --port value plus K\n"
    "                          (on a free port each with --port 0) and prints its own\n"
    "                          line \"listening on HOST:PORT arm K\"; the other options\n"
    "                          apply to every arm\n"
    "  --model N[,N...]        arm model 0..6 reported at login (default 0); with --arms\n"
    "                          one model for all arms or one per arm\n"
    "  --push-hz HZ            real-time push rate while enabled (default 200)\n"
    "  --trace                 log every frame in and out on standard error\n"
    "  --stamp-pushes          write each joint-status push's slot and send time into the\n"
    "                          target currents of joints 2, 3 and 4 (for latency and loss\n"
    "                          measurements; the benchmarks use it)\n"
    "  --startup-time S        seconds a start-up takes (default 0.5)\n"
    "  --startup-result CODE   event code of the start-up-done event (default 2, working;\n"
    "                          5 power fault, 6 brake fault, 7 no robot)\n"
    "  --arm-ready             start with the arm powered and its brakes released\n"
    "  --joint6-flag 0|1       answer to the joint-6 full-turn flag query (default 0)\n"
    "  --joint6-silent         leave the joint-6 flag query unanswered\n"
    "  --board-revision REV    interface-board revision in the device information\n"
    "                          (default V3.1.0, with safety configuration; V2.x without)\n"
    "  --fault-delay TYPE:MS   answer command TYPE that many milliseconds late\n"
    "  --fault-drop TYPE       never answer command TYPE\n"
    "  --fault-garble TYPE     answer command TYPE with a text that does not parse\n"
    "  --fault-error TYPE:CODE refuse command TYPE with controller error CODE\n"
    "  --fault-event-first TYPE  send the completion event of TYPE before its answer\n"
    "  --fault-freeze-after TYPE  answer command TYPE, then stop reading and writing on\n"
    "                          every connection without closing it (a hung controller)\n"
    "  --fault-duplicate TYPE:CODE  answer command TYPE twice, the second time with\n"
    "                          controller code CODE\n"
    "  --close-mid-move        close every connection halfway through the first move\n"
    "  --on-login ACTION       after each login answer: garbage:N (N stray bytes),\n"
    "                          badlength:L (a frame header with length block L),\n"
    "                          event:TYPE:CODE[:TEXT] (push that event), close\n"
    "                          (close the connection); may be given several times\n"
    "  --set-input NAME=VALUE  drive an input of the IO board before any client connects:\n"
    "                          a board input (\"U_DI_00=1\", \"SI03=1\", \"VI2=1.5\"), a tool\n"
    "                          analog input (\"T_AI_01=2.5\") or a tool line configured as\n"
    "                          input (\"T_DI/O_02=1\"); may be given several times\n"
    "  --io-list KIND=N        report N entries for IO kind DI, DO, AI or AO (default\n"
    "                          DI=52, DO=48, AI=4, AO=4: every address of the catalogue)\n"
    "  --max-clients N         connections served at once (default 64); the next one is\n"
    "                          closed\n"
    "  --login-timeout S       close a connection that has not logged in after S seconds\n"
    "                          (default 10; 0 never)\n"
    "  --joint-range J:MIN:MAX range of joint J (1..6) in degrees; a move whose path\n"
    "                          leaves it is refused, a teach motion stops at it (default\n"
    "                          -175:175 for every joint; joint 6 -360:360 while the\n"
    "                          joint-6 full-turn flag is on); may be given several times\n"
    "  --floor Z               a floor plane at height Z (metres, base frame): a move whose\n"
    "                          path takes the tool tip or the wrist below it is refused\n"
    "                          (default: no floor)\n"
    "  --http PORT             serve a live 3D view of the arm to a browser on PORT\n"
    "                          (0 picks a free port; printed as \"http view on http://...\")\n"
    "  --http-host ADDR        address of the view (default 127.0.0.1)\n"
    "  --http-control          add buttons for the fault switches to the view (emergency\n"
    "                          stop, collision, drop the connections)\n"
    "  --http-root DIR         folder of the view's page (default: found next to kavi-sim)\n"
    "  --replay FILE           play the controller's side of a wire recording (RSKAVI_RECORD)\n"
    "                          instead of simulating: each request gets the recorded answer\n"
    "                          of its command type in order, pushes and events come at their\n"
    "                          recorded delays; a request the recording lacks is reported on\n"
    "                          standard error (only --host and --port apply)\n"
    "  --help                  show this text\n";

// Reads "A:B" into two ints and is true only when both numbers were read: "7:250" gives a=7,
// b=250; "7" or "x:250" gives false. Text after B is ignored, so "7:250ms" still yields 7 and 250.
bool split(const std::string& arg, int& a, int& b) {
  return std::sscanf(arg.c_str(), "%d:%d", &a, &b) == 2;
}

// kavi-sim --replay: serves the recording until SIGINT or SIGTERM.
int runReplay(const std::string& file, const kavisim::SimConfig& config, sigset_t& signals) {
  // Filled by loadRecording; when it fails, error holds the reason, which is printed before
  // returning exit status 1.
  std::vector<kavisim::ReplayConnection> connections;
  std::string error;
  if (!kavisim::loadRecording(file, connections, &error)) {
    std::cerr << "kavi-sim: --replay: " << error << "\n";
    return 1;
  }
  // The recorded connections are moved into the server, which writes its reports, such as requests
  // the recording lacks, to standard error.
  kavisim::ReplayServer replay(std::move(connections), std::cerr);
  if (!replay.start(config.host, config.port, &error)) {
    std::cerr << "kavi-sim: cannot start: " << error << "\n";
    return 1;
  }
  // port() is the port actually bound, so with --port 0 this line is the only way a caller learns
  // it.
  std::printf("listening on %s:%d\n", config.host.c_str(), replay.port());
  std::fflush(stdout);
  int sig = 0;
  // Returns only when SIGINT or SIGTERM arrives; main blocked both before any thread started, so
  // they are delivered here instead of interrupting a server thread.
  sigwait(&signals, &sig);
  replay.stop();
  // The two counters are read after stop(), once no more requests can be answered.
  std::printf("kavi-sim: stopped (%llu requests answered from the recording, %llu not in it)\n",
              static_cast<unsigned long long>(replay.answered()),
              static_cast<unsigned long long>(replay.unknown()));
  return 0;
}

// A folder counts as the view's page folder only if index.html inside it can be opened for
// reading.
bool hasPage(const std::string& dir) {
  return std::ifstream(dir + "/index.html").good();
}

// The page installed with the program (BIN/../share/kavi-sim/web), else the
// source tree's copy the build came from.
std::string findWebRoot() {
  // readlink does not add a terminating NUL, so the string is built from exactly n bytes; n is -1
  // when the link cannot be read, and the source-tree folder is used instead.
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    // Keeps everything before the last '/', dropping the program name: "/usr/local/bin/kavi-sim"
    // becomes "/usr/local/bin", and the candidate is "/usr/local/bin/../share/kavi-sim/web".
    dir = dir.substr(0, dir.rfind('/'));
    const std::string installed = dir + "/../share/kavi-sim/web";
    if (hasPage(installed))
      return installed;
  }
  // The build-time source folder is returned without checking it for index.html.
  return KAVISIM_WEB_SOURCE_DIR;
}

// Exit status 2 marks a bad command line, apart from 1 for a failed start and 0 for a normal stop.
int usageError(const std::string& what) {
  std::cerr << "kavi-sim: " << what << " (see --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kavisim::SimConfig config;
  // Faults are collected while parsing and applied after the cell exists, because there are no
  // servers to give them to until then.
  struct PendingFault {
    int type;
    kavisim::CommandFault fault;
  };
  std::vector<PendingFault> faults;
  std::vector<std::pair<std::string, double>> inputs;
  std::vector<std::pair<kavisim::IoKind, size_t>> listLengths;
  int startupResult = 2;
  bool closeMidMove = false;
  // -1 means no http view; 0 lets the view pick a free port.
  int httpPort = -1;
  kavisim::SimWebConfig web;
  std::string boardRevision;
  std::string replayFile;
  size_t arms = 1;
  std::vector<int> models;

  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // Consumes the next argument by advancing i, so the loop does not read it again as an option;
    // nullptr when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (opt == "--help" || opt == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (opt == "--trace") {
      config.trace = true;
    } else if (opt == "--arm-ready") {
      config.armReady = true;
    } else if (opt == "--joint6-silent") {
      config.joint6Silent = true;
    } else if (opt == "--stamp-pushes") {
      config.stampPushes = true;
    } else if (opt == "--close-mid-move") {
      closeMidMove = true;
    } else if (opt == "--http-control") {
      web.control = true;
    } else {
      const char* v = value();
      if (!v)
        return usageError(opt + " needs a value");
      std::string s = v;
      int a = 0, b = 0;
      // A fresh default fault per option, so each pushed fault differs from the default only in
      // the fields its branch sets.
      kavisim::CommandFault f;
      if (opt == "--host") {
        config.host = s;
      } else if (opt == "--port") {
        config.port = std::atoi(v);
      } else if (opt == "--replay") {
        replayFile = s;
      } else if (opt == "--http") {
        char* end = nullptr;
        const long p = std::strtol(v, &end, 10);
        // A non-empty end means trailing text, e.g. "80x", and is refused like a port outside
        // 0..65535.
        if (*end != '\0' || p < 0 || p > 65535)
          return usageError("--http needs a port 0..65535");
        httpPort = static_cast<int>(p);
      } else if (opt == "--http-host") {
        web.host = s;
      } else if (opt == "--http-root") {
        // Unlike the folder findWebRoot returns, a folder given here must already hold index.html.
        if (!hasPage(s))
          return usageError("--http-root: no index.html in " + s);
        web.webRoot = s;
      } else if (opt == "--max-clients") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end != '\0' || n < 1 || n > 4096)
          return usageError("--max-clients needs a number 1..4096");
        config.maxClients = static_cast<int>(n);
      } else if (opt == "--login-timeout") {
        char* end = nullptr;
        config.loginSeconds = std::strtod(v, &end);
        // Written as !(x >= 0) so NaN is refused along with negative values.
        if (*end != '\0' || !(config.loginSeconds >= 0))
          return usageError("--login-timeout needs seconds >= 0");
      } else if (opt == "--arms") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end != '\0' || n < 1 || n > 64)
          return usageError("--arms needs a number 1..64");
        arms = static_cast<size_t>(n);
      } else if (opt == "--model") {
        // Cleared so that the last --model given wins, not a concatenation of several.
        models.clear();
        for (const char* p = v;; ++p) {
          char* end = nullptr;
          // Each item must start with a digit, so signs, spaces, an empty item ("0,,1") and a
          // trailing comma ("1,") all give -1; the short-circuit on m < 0 keeps the null end from
          // being read.
          const long m =
              std::isdigit(static_cast<unsigned char>(*p)) ? std::strtol(p, &end, 10) : -1;
          if (m < 0 || m > 6 || (*end != ',' && *end != '\0'))
            return usageError("--model must be 0..6, or a comma list of them");
          models.push_back(static_cast<int>(m));
          // end points at the ',' or the terminating NUL; the loop's ++p steps past the comma, so
          // "0,3,6" yields 0, 3 and 6.
          p = end;
          if (*p == '\0')
            break;
        }
      } else if (opt == "--push-hz") {
        config.pushHz = std::atof(v);
        // The negated test also refuses NaN, and atof of a non-number gives 0, which is refused as
        // well.
        if (!(config.pushHz > 0 && config.pushHz <= 1000))
          return usageError("--push-hz must be in (0, 1000]");
      } else if (opt == "--startup-time") {
        config.startupSeconds = std::atof(v);
      } else if (opt == "--startup-result") {
        startupResult = std::atoi(v);
      } else if (opt == "--joint6-flag") {
        config.joint6Rot360 = std::atoi(v) != 0;
      } else if (opt == "--joint-range") {
        kavisim::JointRangeSetting range;
        std::string why;
        if (!kavisim::SimLimits::parseRange(s, range, &why))
          return usageError(why);
        config.limits.ranges.push_back(range);
      } else if (opt == "--floor") {
        char* end = nullptr;
        const double z = std::strtod(v, &end);
        // end == v catches a value with no number at all; isfinite refuses "inf" and "nan", which
        // strtod accepts.
        if (end == v || *end != '\0' || !std::isfinite(z))
          return usageError("--floor needs a height in metres");
        config.limits.floorZ = z;
      } else if (opt == "--board-revision") {
        if (s.empty() || s.size() > 15)
          return usageError("--board-revision needs 1..15 characters");
        boardRevision = s;
      } else if (opt == "--on-login") {
        // Actions are kept in the order given on the command line.
        config.onLogin.push_back(s);
      } else if (opt == "--fault-delay") {
        if (!split(s, a, b))
          return usageError("--fault-delay needs TYPE:MS");
        f.delayMs = b;
        faults.push_back({a, f});
      } else if (opt == "--fault-error") {
        if (!split(s, a, b))
          return usageError("--fault-error needs TYPE:CODE");
        f.errorCode = b;
        faults.push_back({a, f});
      } else if (opt == "--fault-drop") {
        f.drop = true;
        // TYPE is read with atoi; the drop, garble, event-first and freeze-after faults take no
        // second number.
        faults.push_back({std::atoi(v), f});
      } else if (opt == "--fault-garble") {
        f.garble = true;
        faults.push_back({std::atoi(v), f});
      } else if (opt == "--fault-event-first") {
        f.eventBeforeResponse = true;
        faults.push_back({std::atoi(v), f});
      } else if (opt == "--fault-freeze-after") {
        f.freezeAfter = true;
        f.remaining = 1;
        faults.push_back({std::atoi(v), f});
      } else if (opt == "--fault-duplicate") {
        if (!split(s, a, b))
          return usageError("--fault-duplicate needs TYPE:CODE");
        f.duplicate = true;
        f.duplicateCode = b;
        faults.push_back({a, f});
      } else if (opt == "--set-input") {
        const size_t eq = s.find('=');
        char* end = nullptr;
        // This v shadows the option's raw text; when there is no '=', end stays null and the npos
        // test below short-circuits before it is read.
        const double v = eq == std::string::npos ? 0 : std::strtod(s.c_str() + eq + 1, &end);
        // Refuses a missing '=', an empty name ("=1"), no number after '=' ("DI=") and trailing
        // text ("DI=1x"); "VI2=1.5" gives the name "VI2" and 1.5.
        if (eq == std::string::npos || eq == 0 || end == s.c_str() + eq + 1 || *end != '\0')
          return usageError("--set-input needs NAME=VALUE");
        inputs.emplace_back(s.substr(0, eq), v);
      } else if (opt == "--io-list") {
        static const char* kKinds[] = {"DI", "DO", "AI", "AO"};
        const size_t eq = s.find('=');
        int kind = -1;
        for (int k = 0; k < 4; ++k)
          if (s.compare(0, eq, kKinds[k]) == 0)
            kind = k;
        char* end = nullptr;
        const long n = eq == std::string::npos ? -1 : std::strtol(s.c_str() + eq + 1, &end, 10);
        // Without '=', n is -1 and the test stops before the null end is read; "AI=2" gives kind 2
        // and length 2.
        if (kind < 0 || n < 0 || n > 256 || *end != '\0')
          return usageError("--io-list needs DI|DO|AI|AO=N with N in 0..256");
        listLengths.emplace_back(static_cast<kavisim::IoKind>(kind), static_cast<size_t>(n));
      } else {
        return usageError("unknown option " + opt);
      }
    }
  }

  // Signals are taken synchronously below; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, a write to a client that has gone away fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  // Replay returns here, so the cell, faults, inputs and http view are never set up; only --host
  // and --port reach it.
  if (!replayFile.empty())
    return runReplay(replayFile, config, signals);

  std::string error;
  // An empty result signals a bad --arms/--model combination; the reason in error is reported as a
  // usage error with status 2.
  std::vector<kavisim::SimConfig> configs = kavisim::cellConfigs(config, arms, models, &error);
  if (configs.empty())
    return usageError(error);
  kavisim::SimCell cell(configs);
  // Every arm gets the same faults, start-up result, revision, IO settings and inputs; only the
  // per-arm configs from cellConfigs differ.
  for (kavisim::SimServer* server : cell.servers()) {
    for (const PendingFault& p : faults)
      server->faults().set(p.type, p.fault);
    server->faults().setStartupResult(startupResult);
    // An empty revision leaves each server's own default in place.
    if (!boardRevision.empty())
      server->state().write([&](kavisim::SimStateData& d) { d.deviceRevision = boardRevision; });
    if (closeMidMove)
      server->closeConnectionsMidMove();
    for (const auto& l : listLengths)
      server->ioBoard().setListLength(l.first, l.second);
    for (const auto& in : inputs) {
      std::string why;
      // An input name the IO board rejects stops the program with status 2 before any server has
      // started.
      if (!server->ioBoard().setInput(in.first, in.second, &why))
        return usageError("--set-input: " + why);
    }
  }
  std::unique_ptr<kavisim::SimWebServer> view;
  if (httpPort >= 0) {
    web.port = httpPort;
    if (web.webRoot.empty())
      web.webRoot = findWebRoot();
    // The view never refreshes faster than 60 Hz or faster than the push rate: push 200 Hz gives
    // 60, push 30 Hz gives 30.
    web.rateHz = std::min(config.pushHz, 60.0);
    view = std::make_unique<kavisim::SimWebServer>(cell.servers(), web);
  }
  if (!cell.start(&error)) {
    std::cerr << "kavi-sim: cannot start: " << error << "\n";
    return 1;
  }
  // The cell is started first; if the view then fails to start, the already running cell is
  // stopped before exiting with status 1.
  if (view && !view->start(&error)) {
    std::cerr << "kavi-sim: cannot start the http view: " << error << "\n";
    cell.stop();
    return 1;
  }
  // One arm keeps the plain ready line; a cell names each arm's port.
  for (size_t k = 0; k < cell.size(); ++k) {
    // A single arm prints the plain line without an arm suffix, so callers that expect one server
    // can read it unchanged.
    if (cell.size() == 1)
      std::printf("listening on %s:%d\n", config.host.c_str(), cell.server(k).port());
    else
      std::printf("listening on %s:%d arm %zu\n", config.host.c_str(), cell.server(k).port(), k);
  }
  if (view)
    std::printf("http view on http://%s:%d/\n", web.host.c_str(), view->port());
  // Flushed so that a parent reading standard output through a pipe, where output is fully
  // buffered, sees the ready lines at once.
  std::fflush(stdout);

  int sig = 0;
  sigwait(&signals, &sig);
  // The view is stopped before the cell whose servers it was given.
  if (view)
    view->stop();
  unsigned long long framesIn = 0, framesOut = 0;
  // Frame counts of all arms are summed into one total before the cell is stopped.
  for (kavisim::SimServer* server : cell.servers()) {
    framesIn += server->framesIn();
    framesOut += server->framesOut();
  }
  cell.stop();
  std::printf("kavi-sim: stopped (%llu frames in, %llu out)\n", framesIn, framesOut);
  return 0;
}
