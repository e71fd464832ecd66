// How the cost of many arms grows, and a 1-kHz streaming loop, against the
// kavi-sim program (a cell of arms in a process of its own, on the wall
// clock), with the library's facade.
//
// Scaling: for N = 1, 2, 4, 8, 16, 32 and push rates 200 Hz and 1 kHz, one
// process holds N facades, one per arm of `kavi-sim --arms N`, each receiving
// joint-status pushes, and one more facade on arm 0 that pushes nothing and
// times a state request every 5 ms (the quiet connection). Per point: CPU of
// the N receive threads per push (decode and callback included), push
// delivery latency from the simulator's send time (carried in the push) to
// the callback, the quiet connection's round trip, pushes lost (slots on the
// arm's clock that never arrived), and the simulator's CPU per arm. Before
// the pushes start, the process's CPU with N + 1 idle connections gives the
// cost of a connection that only waits.
//
// Stream: one arm in CAN-bus streaming mode; the loop sends a position every
// 1 ms (absolute deadlines) and reads the arm's pushed joint angles back at
// 1 kHz. Reports command-to-feedback latency, periods missed (the loop was a
// whole period late and skipped one) and the process's CPU, twice: a loop on
// its own 1-ms grid with normal scheduling, and a loop in step with the
// controller's 1-ms step on SCHED_FIFO (when the system allows it).
//
// Usage: scaling_bench KAVI_SIM [--stream] [--seconds=S] [--arms=1,2,...]
//                      [--rates=200,1000] [--summary_out=FILE]
//        --stream=MODE,...  the loops to run: free or synced, each optionally
//                           +fifo (default free,synced+fifo)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServiceInterface.h"
#include "SimPushStamp.h"

namespace {

using namespace kavi_robot_namespace;

// --- the simulator as a child process ---------------------------------------

struct Sim {
  pid_t pid = -1;
  std::vector<int> ports;
};

// Starts kavi-sim with `args` and reads one ready line per arm.
Sim startSim(const std::string& path, const std::vector<std::string>& args, size_t arms) {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(fds[0]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  Sim sim;
  sim.pid = pid;
  std::string text;
  const int64_t deadline = kavisim::monotonicMicros() + 10000000;
  while (sim.ports.size() < arms && kavisim::monotonicMicros() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buf[1024];
    const ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0)
      break;
    text.append(buf, static_cast<size_t>(n));
    size_t eol;
    while ((eol = text.find('\n')) != std::string::npos) {
      const std::string line = text.substr(0, eol);
      text.erase(0, eol + 1);
      const size_t colon = line.rfind(':');
      if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
        sim.ports.push_back(std::atoi(line.c_str() + colon + 1));
    }
  }
  close(fds[0]);
  return sim;
}

void stopSim(Sim& sim) {
  if (sim.pid <= 0)
    return;
  kill(sim.pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(sim.pid, nullptr, WNOHANG) == sim.pid) {
      sim.pid = -1;
      return;
    }
    usleep(10000);
  }
  kill(sim.pid, SIGKILL);
  waitpid(sim.pid, nullptr, 0);
  sim.pid = -1;
}

// CPU time of every thread of a process so far [s], from the scheduler's
// nanosecond account (/proc/PID/task/*/schedstat).
double processCpuSeconds(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return -1;
  double total = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.')
      continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns)
      total += ns / 1e9;
  }
  closedir(d);
  return total;
}

double threadCpuSeconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0)
    return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

// --- scaling ----------------------------------------------------------------

// One streaming connection: what its receive thread records.
struct Stream {
  ServiceInterface facade;
  std::atomic<bool> measuring{false};
  std::atomic<bool> named{false};
  clockid_t cpuClock{};
  std::mutex mutex;  // the figures below, between the receive thread and the reader
  std::vector<double> latencyUs;
  int64_t firstSlot = -1;
  int64_t lastSlot = -1;
  uint64_t pushes = 0;

  static void onStatus(const JointStatus* status, int size, void* arg) {
    auto* self = static_cast<Stream*>(arg);
    const int64_t now = kavisim::monotonicMicros();
    if (!self->named.load()) {
      pthread_getcpuclockid(pthread_self(), &self->cpuClock);
      self->named = true;
    }
    if (size < 4 || !self->measuring.load())
      return;
    const kavisim::PushStamp stamp = kavisim::pushStampOf(
        status[1].jointTagCurrentI, status[2].jointTagCurrentI, status[3].jointTagCurrentI);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->latencyUs.push_back(static_cast<double>(now - stamp.sentMicros));
    if (self->firstSlot < 0)
      self->firstSlot = stamp.slot;
    self->lastSlot = stamp.slot;
    ++self->pushes;
  }
};

struct Point {
  size_t arms = 0;
  int rate = 0;
  bool ok = false;
  uint64_t pushes = 0;
  int64_t lost = 0;
  double libCpuUsPerPush = -1;
  double latencyP50Us = -1, latencyP99Us = -1;
  double rttP50Us = -1, rttP99Us = -1;
  double simCpuPerArmPct = -1;  // [% of one core]
  double simCpuCores = -1;
  double idleCpuPerConnectionPct = -1;  // [% of one core]
  double rssPerConnectionKiB = -1;      // resident memory a logged-in connection adds
  std::string error;
};

// Resident memory of this process [KiB], from /proc/self/status.
double residentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atof(line.c_str() + 6);
  return -1;
}

double processSelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Point measurePoint(const std::string& simPath, size_t arms, int rate, double seconds) {
  Point pt;
  pt.arms = arms;
  pt.rate = rate;
  Sim sim = startSim(simPath,
                     {"--arms", std::to_string(arms), "--port", "0", "--push-hz",
                      std::to_string(rate), "--stamp-pushes", "--login-timeout", "0"},
                     arms);
  if (sim.ports.size() != arms) {
    pt.error = "kavi-sim did not start";
    stopSim(sim);
    return pt;
  }
  std::vector<std::unique_ptr<Stream>> streams;
  const double rss0 = residentKiB();
  for (size_t k = 0; k < arms; ++k) {
    streams.push_back(std::make_unique<Stream>());
    Stream& s = *streams.back();
    s.latencyUs.reserve(static_cast<size_t>(seconds * rate * 1.5) + 16);
    if (s.facade.robotServiceLogin("127.0.0.1", sim.ports[k], "bench", "bench") != 0) {
      pt.error = "login to arm " + std::to_string(k) + " failed";
      break;
    }
  }
  ServiceInterface quiet;
  if (pt.error.empty() && quiet.robotServiceLogin("127.0.0.1", sim.ports[0], "bench", "bench") != 0)
    pt.error = "quiet login failed";
  if (pt.error.empty()) {
    pt.rssPerConnectionKiB = (residentKiB() - rss0) / static_cast<double>(arms + 1);
    const double idle0 = processSelfCpuSeconds();
    const int64_t t0 = kavisim::monotonicMicros();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = (processSelfCpuSeconds() - idle0) /
                        (static_cast<double>(kavisim::monotonicMicros() - t0) / 1e6);
    pt.idleCpuPerConnectionPct = 100.0 * idle / static_cast<double>(arms + 1);
    for (auto& s : streams)
      s->facade.robotServiceRegisterRealTimeJointStatusCallback(&Stream::onStatus, s.get());
  }
  // Warm up until every receive thread has named itself, then a little more.
  const int64_t warm = kavisim::monotonicMicros() + 5000000;
  while (
      pt.error.empty() && kavisim::monotonicMicros() < warm &&
      !std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->named.load(); }))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (pt.error.empty() &&
      !std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->named.load(); }))
    pt.error = "pushes did not start";

  if (pt.error.empty()) {
    std::vector<double> cpu0(arms);
    for (size_t k = 0; k < arms; ++k) {
      cpu0[k] = threadCpuSeconds(streams[k]->cpuClock);
      streams[k]->measuring = true;
    }
    const double sim0 = processCpuSeconds(sim.pid);
    const int64_t start = kavisim::monotonicMicros();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e6);
    std::vector<double> rtt;
    RobotState state;
    for (int64_t next = start; kavisim::monotonicMicros() < end; next += 5000) {
      const int64_t wait = next - kavisim::monotonicMicros();
      if (wait > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
      const int64_t t0 = kavisim::monotonicMicros();
      if (quiet.robotServiceGetRobotCurrentState(state) == 0)
        rtt.push_back(static_cast<double>(kavisim::monotonicMicros() - t0));
    }
    const double elapsed = static_cast<double>(kavisim::monotonicMicros() - start) / 1e6;
    const double simCpu = processCpuSeconds(sim.pid) - sim0;
    double libCpu = 0;
    std::vector<double> latency;
    for (size_t k = 0; k < arms; ++k) {
      Stream& s = *streams[k];
      s.measuring = false;
      libCpu += threadCpuSeconds(s.cpuClock) - cpu0[k];
      std::lock_guard<std::mutex> lock(s.mutex);
      pt.pushes += s.pushes;
      if (s.pushes > 0)
        pt.lost += (s.lastSlot - s.firstSlot + 1) - static_cast<int64_t>(s.pushes);
      latency.insert(latency.end(), s.latencyUs.begin(), s.latencyUs.end());
    }
    pt.ok = pt.pushes > 0 && !rtt.empty();
    if (pt.pushes > 0)
      pt.libCpuUsPerPush = libCpu * 1e6 / static_cast<double>(pt.pushes);
    pt.latencyP50Us = percentile(latency, 0.50);
    pt.latencyP99Us = percentile(latency, 0.99);
    pt.rttP50Us = percentile(rtt, 0.50);
    pt.rttP99Us = percentile(rtt, 0.99);
    pt.simCpuCores = simCpu / elapsed;
    pt.simCpuPerArmPct = 100.0 * pt.simCpuCores / static_cast<double>(arms);
  }
  quiet.robotServiceLogout();
  for (auto& s : streams)
    s->facade.robotServiceLogout();
  stopSim(sim);
  return pt;
}

// --- 1-kHz streaming loop ---------------------------------------------------

// The commanded position of period k: joint 6 carries k so that the pushed
// angle names the command it comes from.
constexpr double kStepRad = 1e-5;
constexpr int64_t kCommandsPerLap = 100000;
// A loop in step with the controller sends each command this long before the
// controller's next step [us]: time for the request to arrive and be applied.
int64_t g_leadUs = 250;  // --lead-us
// Pushes the step phase is taken from, and how often the loop takes it again
// (the controller's clock may move, e.g. when it drops a backlog) [periods].
constexpr size_t kPhaseWindow = 500;
constexpr int64_t kResyncPeriods = 500;

struct Feedback {
  std::vector<int64_t> sentMicros;  // per command index, 0 until sent
  std::vector<double> latencyUs;
  // The latest push arrival times (a ring), for the controller's step phase.
  std::vector<int64_t> arrivals = std::vector<int64_t>(kPhaseWindow, 0);
  size_t arrivalCount = 0;
  int64_t lastSeen = -1;
  std::mutex mutex;
  static void onWaypoint(const wayPoint_S* w, void* arg) {
    auto* self = static_cast<Feedback*>(arg);
    const int64_t now = kavisim::monotonicMicros();
    const int64_t lapIndex = std::llround(std::fabs(w->jointpos[5]) / kStepRad);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->arrivals[self->arrivalCount++ % self->arrivals.size()] = now;
    // The newest command whose index matches this lap position.
    if (self->lastSeen < 0 && lapIndex == 0)
      return;  // the arm's start pose, before any command
    int64_t k = self->lastSeen < 0 ? lapIndex
                                   : self->lastSeen - self->lastSeen % kCommandsPerLap + lapIndex;
    if (self->lastSeen >= 0 && k < self->lastSeen)
      k += kCommandsPerLap;
    if (k == self->lastSeen || k < 0 || k >= static_cast<int64_t>(self->sentMicros.size()) ||
        self->sentMicros[static_cast<size_t>(k)] == 0)
      return;  // the same command pushed again, or not one of ours
    self->lastSeen = k;
    self->latencyUs.push_back(static_cast<double>(now - self->sentMicros[static_cast<size_t>(k)]));
  }
};

struct StreamFigures {
  bool ok = false;
  bool synced = false;    // commands timed to the controller's step
  bool realtime = false;  // SCHED_FIFO for this program and kavi-sim
  int64_t periods = 0;
  int64_t sent = 0;
  int64_t missed = 0;
  int64_t rejected = 0;
  uint64_t feedback = 0;
  double p50Us = -1, p99Us = -1, maxUs = -1;
  double libCpuPct = -1;  // process CPU [% of one core]
  double libCpuUsPerPeriod = -1;
  double callP50Us = -1, callP99Us = -1, callMaxUs = -1;
  std::string error;
};

// The controller's step phase from push arrival times: the earliest arrival
// relative to the 1-ms grid (the push that waited least after its step).
int64_t stepPhase(const std::vector<int64_t>& arrivals) {
  const auto filled = std::find_if(arrivals.begin(), arrivals.end(), [](int64_t t) { return t; });
  if (filled == arrivals.end())
    return 0;
  const int64_t a0 = *filled;
  int64_t best = 0;
  bool first = true;
  for (int64_t t : arrivals) {
    if (t == 0)
      continue;  // a slot of the ring not filled yet
    int64_t off = (t - a0) % 1000;
    if (off > 500)
      off -= 1000;
    if (first || off < best)
      best = off;
    first = false;
  }
  return a0 + best;
}

// One run of the loop. `synced`: each command goes out g_leadUs before the
// controller's step (its phase learnt from the pushes first) instead of on a
// free-running 1-ms grid of its own. `realtime`: SCHED_FIFO for this thread
// (and the library's receive thread it starts) and for kavi-sim, when the
// system allows it.
StreamFigures measureStream(const std::string& simPath,
                            double seconds,
                            bool synced,
                            bool realtime) {
  StreamFigures f;
  f.synced = synced;
  if (realtime) {
    sched_param sp{};
    sp.sched_priority = 20;
    f.realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
  }
  Sim sim = startSim(
      simPath, {"--port", "0", "--push-hz", "1000", "--arm-ready", "--login-timeout", "0"}, 1);
  if (sim.ports.size() != 1) {
    f.error = "kavi-sim did not start";
    stopSim(sim);
    return f;
  }
  const int64_t periods = static_cast<int64_t>(seconds * 1000);
  Feedback fb;
  fb.sentMicros.assign(static_cast<size_t>(periods), 0);
  fb.latencyUs.reserve(static_cast<size_t>(periods));
  std::vector<double> callUs;
  callUs.reserve(static_cast<size_t>(periods));
  {
    ServiceInterface arm;
    if (arm.robotServiceLogin("127.0.0.1", sim.ports[0], "bench", "bench") != 0 ||
        arm.robotServiceEnterTcp2CanbusMode() != 0) {
      f.error = "login or CAN-bus mode failed";
    } else {
      arm.robotServiceRegisterRealTimeRoadPointCallback(&Feedback::onWaypoint, &fb);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      // The command times are origin + k ms; in step with the controller,
      // origin sits g_leadUs before its step, taken again every kResyncPeriods.
      auto commandPhase = [&fb] {
        std::lock_guard<std::mutex> lock(fb.mutex);
        return stepPhase(fb.arrivals) - g_leadUs;
      };
      int64_t origin = synced ? commandPhase() : kavisim::monotonicMicros();
      while (origin < kavisim::monotonicMicros() + 2000)
        origin += 1000;
      double q[6] = {0.2, -0.3, 1.4, 0.3, 1.5, 0.0};
      const double cpu0 = processSelfCpuSeconds();
      const int64_t start = origin;
      for (int64_t k = 0; k < periods; ++k) {
        if (synced && k > 0 && k % kResyncPeriods == 0) {
          int64_t shift = (commandPhase() - origin) % 1000;
          if (shift > 500)
            shift -= 1000;
          else if (shift < -500)
            shift += 1000;
          origin += shift;
        }
        // Sleep to the period's start on an absolute deadline.
        const int64_t at = origin + k * 1000;
        timespec ts{static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        const int64_t now = kavisim::monotonicMicros();
        if (now - at > 1000) {
          ++f.missed;  // a whole period late: this one is skipped
          continue;
        }
        q[0] = 0.2 + 0.3 * std::sin(2 * M_PI * 0.5 * static_cast<double>(k) / 1000.0);
        q[5] = kStepRad * static_cast<double>(k % kCommandsPerLap);
        {
          std::lock_guard<std::mutex> lock(fb.mutex);
          fb.sentMicros[static_cast<size_t>(k)] = now;
        }
        if (arm.robotServiceSetRobotPosData2Canbus(q) != 0)
          ++f.rejected;
        else
          ++f.sent;
        callUs.push_back(static_cast<double>(kavisim::monotonicMicros() - now));
      }
      const double elapsed = static_cast<double>(kavisim::monotonicMicros() - start) / 1e6;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last feedback
      const double cpu = processSelfCpuSeconds() - cpu0;
      f.periods = periods;
      f.libCpuPct = 100.0 * cpu / elapsed;
      f.libCpuUsPerPeriod = cpu * 1e6 / static_cast<double>(periods);
      arm.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);
      arm.robotServiceLeaveTcp2CanbusMode();
    }
    arm.robotServiceLogout();
  }
  stopSim(sim);
  if (f.realtime) {
    sched_param sp{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
  }
  std::lock_guard<std::mutex> lock(fb.mutex);
  f.feedback = fb.latencyUs.size();
  f.p50Us = percentile(fb.latencyUs, 0.50);
  f.p99Us = percentile(fb.latencyUs, 0.99);
  f.maxUs = fb.latencyUs.empty() ? -1 : *std::max_element(fb.latencyUs.begin(), fb.latencyUs.end());
  f.callP50Us = percentile(callUs, 0.50);
  f.callP99Us = percentile(callUs, 0.99);
  f.callMaxUs = callUs.empty() ? -1 : *std::max_element(callUs.begin(), callUs.end());
  f.ok = f.error.empty() && f.feedback > 0;
  return f;
}

std::vector<int> numbers(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: scaling_bench KAVI_SIM [--stream] [--seconds=S] [--arms=1,2,...] "
                 "[--rates=200,1000] [--summary_out=FILE]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string simPath = argv[1];
  bool stream = false;
  std::vector<std::string> streamModes = {"free", "synced+fifo"};
  double seconds = -1;
  std::vector<int> arms = {1, 2, 4, 8, 16, 32};
  std::vector<int> rates = {200, 1000};
  std::string summaryPath;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stream") {
      stream = true;
    } else if (a.rfind("--stream=", 0) == 0) {
      stream = true;
      streamModes.clear();
      std::stringstream list(a.substr(9));
      std::string mode;
      while (std::getline(list, mode, ','))
        streamModes.push_back(mode);
    } else if (a.rfind("--lead-us=", 0) == 0) {
      g_leadUs = std::atoi(a.c_str() + 10);
    } else if (a.rfind("--seconds=", 0) == 0) {
      seconds = std::atof(a.c_str() + 10);
    } else if (a.rfind("--arms=", 0) == 0) {
      arms = numbers(a.substr(7));
    } else if (a.rfind("--rates=", 0) == 0) {
      rates = numbers(a.substr(8));
    } else if (a.rfind("--summary_out=", 0) == 0) {
      summaryPath = a.substr(14);
    } else {
      std::fprintf(stderr, "scaling_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  FILE* out = summaryPath.empty() ? nullptr : std::fopen(summaryPath.c_str(), "w");
  if (!summaryPath.empty() && out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
    return 1;
  }

  if (stream) {
    if (seconds <= 0)
      seconds = 60;
    // By default as an application gets it, then as good as this machine
    // allows: in step with the controller and, where permitted, real-time.
    std::vector<StreamFigures> runs;
    for (const std::string& mode : streamModes) {
      const bool synced = mode.rfind("synced", 0) == 0;
      const bool realtime = mode.find("+fifo") != std::string::npos;
      runs.push_back(measureStream(simPath, seconds, synced, realtime));
    }
    bool ok = true;
    if (out)
      std::fprintf(out, "{\"loop_seconds\": %.1f, \"runs\": [", seconds);
    for (size_t i = 0; i < runs.size(); ++i) {
      const StreamFigures& f = runs[i];
      ok = ok && f.ok;
      std::printf(
          "1-kHz streaming loop, %.0f s, %s, %s: %lld periods, %lld sent, %lld missed, %lld "
          "rejected; feedback %llu, latency p50 %.0f p99 %.0f max %.0f us; call p50 %.0f p99 "
          "%.0f max %.0f us; process CPU %.1f %% of a core (%.1f us per period)%s%s\n",
          seconds, f.synced ? "in step with the controller" : "free-running",
          f.realtime ? "SCHED_FIFO" : "normal scheduling", static_cast<long long>(f.periods),
          static_cast<long long>(f.sent), static_cast<long long>(f.missed),
          static_cast<long long>(f.rejected), static_cast<unsigned long long>(f.feedback), f.p50Us,
          f.p99Us, f.maxUs, f.callP50Us, f.callP99Us, f.callMaxUs, f.libCpuPct, f.libCpuUsPerPeriod,
          f.error.empty() ? "" : ": ", f.error.c_str());
      if (out)
        std::fprintf(out,
                     "%s\n  {\"synced\": %s, \"lead_us\": %lld, \"realtime\": %s, \"ok\": %s, "
                     "\"periods\": %lld, "
                     "\"sent\": %lld, \"missed\": %lld, \"rejected\": %lld, \"feedback\": %llu, "
                     "\"latency_p50_us\": %.1f, \"latency_p99_us\": %.1f, "
                     "\"latency_max_us\": %.1f, \"call_p50_us\": %.1f, \"call_p99_us\": %.1f, "
                     "\"call_max_us\": %.1f, \"cpu_pct\": %.2f, \"cpu_us_per_period\": %.2f}",
                     i ? "," : "", f.synced ? "true" : "false", static_cast<long long>(g_leadUs),
                     f.realtime ? "true" : "false", f.ok ? "true" : "false",
                     static_cast<long long>(f.periods), static_cast<long long>(f.sent),
                     static_cast<long long>(f.missed), static_cast<long long>(f.rejected),
                     static_cast<unsigned long long>(f.feedback), f.p50Us, f.p99Us, f.maxUs,
                     f.callP50Us, f.callP99Us, f.callMaxUs, f.libCpuPct, f.libCpuUsPerPeriod);
    }
    if (out) {
      std::fprintf(out, "\n]}\n");
      std::fclose(out);
    }
    return ok ? 0 : 1;
  }

  if (seconds <= 0)
    seconds = 5;
  std::printf("%-5s %-6s %9s %6s %12s %20s %20s %14s %12s\n", "arms", "rate", "pushes", "lost",
              "CPU us/push", "latency p50/p99 us", "quiet RTT p50/p99", "sim CPU/arm %",
              "idle conn %");
  std::vector<Point> points;
  for (int rate : rates) {
    for (int n : arms) {
      const Point p = measurePoint(simPath, static_cast<size_t>(n), rate, seconds);
      std::printf("%-5zu %-6d %9llu %6lld %12.2f %9.0f / %-9.0f %9.0f / %-9.0f %14.2f %12.3f %s\n",
                  p.arms, p.rate, static_cast<unsigned long long>(p.pushes),
                  static_cast<long long>(p.lost), p.libCpuUsPerPush, p.latencyP50Us, p.latencyP99Us,
                  p.rttP50Us, p.rttP99Us, p.simCpuPerArmPct, p.idleCpuPerConnectionPct,
                  p.error.c_str());
      std::fflush(stdout);
      points.push_back(p);
    }
  }
  bool ok = true;
  if (out) {
    std::fprintf(out, "{\"point_seconds\": %.1f, \"points\": [", seconds);
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      std::fprintf(out,
                   "%s\n  {\"arms\": %zu, \"rate\": %d, \"ok\": %s, \"pushes\": %llu, "
                   "\"lost\": %lld, \"lib_cpu_us_per_push\": %.3f, \"latency_p50_us\": %.1f, "
                   "\"latency_p99_us\": %.1f, \"rtt_p50_us\": %.1f, \"rtt_p99_us\": %.1f, "
                   "\"sim_cpu_per_arm_pct\": %.3f, \"sim_cpu_cores\": %.3f, "
                   "\"idle_cpu_per_connection_pct\": %.4f, \"rss_per_connection_kib\": %.1f}",
                   i ? "," : "", p.arms, p.rate, p.ok ? "true" : "false",
                   static_cast<unsigned long long>(p.pushes), static_cast<long long>(p.lost),
                   p.libCpuUsPerPush, p.latencyP50Us, p.latencyP99Us, p.rttP50Us, p.rttP99Us,
                   p.simCpuPerArmPct, p.simCpuCores, p.idleCpuPerConnectionPct,
                   p.rssPerConnectionKiB);
    }
    std::fprintf(out, "\n]}\n");
    std::fclose(out);
  }
  for (const Point& p : points)
    ok = ok && p.ok;
  return ok ? 0 : 1;
}
