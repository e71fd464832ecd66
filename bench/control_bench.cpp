// Round trips of the control service's request engine on loopback: against a
// minimal raw responder (a thread answering each frame with a canned
// response, so only the library's cost is on top of the floor), against the
// embedded simulator, and a raw-socket echo of the same frames (the floor:
// two threads, one send and one receive each way). Each runs with every
// thread on one CPU and with client and server on different CPUs; the summary
// prints round trips per second, p50 and p99 latency and the ratios.
// Then pushes: the CPU time and the system calls per pushed frame of the
// library's receive thread (decode and callback included) next to a client
// that only reads the stream, at 125, 500 and 1000 frames per second.
// Options besides Google Benchmark's: --summary_out=FILE writes the summary
// figures as JSON (bench/bench_table.py), --no_pushes skips the push part.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CannedAnswers.h"
#include "FrameCodec.h"
#include "RobotControlServices.h"
#include "SimServer.h"
#include "robotcommunication.pb.h"

namespace {

using Clock = std::chrono::steady_clock;
using rskavi_test::FrameCodec;

constexpr int kRoundTrips = 20000;
constexpr int kWarmUp = 500;

enum Placement { kOneCpu = 0, kAcrossCpus = 1 };

struct Figures {
  double perSecond = 0;
  double medianUs = 0;
  double p99Us = 0;
};
std::map<std::string, Figures> g_results;

std::string resultKey(const char* what, int placement) {
  return std::string(what) + (placement == kOneCpu ? "/one-cpu" : "/across-cpus");
}

// Pins the calling thread; threads it creates afterwards inherit the mask.
bool pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

void unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 0; i < n; ++i)
    CPU_SET(i, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// CPUs for the server side and the client side of a placement.
bool placeServer(int placement) {
  return pinTo(placement == kAcrossCpus ? 1 : 0);
}
bool placeClient() {
  return pinTo(0);
}

// Voluntary and forced context switches of the whole process so far.
long processContextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// switchesAtStart: processContextSwitches() when the timed round trips began;
// the counter cs_per_rt gives the switches per round trip (all threads).
void report(benchmark::State& state,
            const char* what,
            std::vector<double>& latenciesUs,
            double seconds,
            long switchesAtStart) {
  state.counters["cs_per_rt"] = static_cast<double>(processContextSwitches() - switchesAtStart) /
                                static_cast<double>(latenciesUs.size());
  std::sort(latenciesUs.begin(), latenciesUs.end());
  Figures f;
  f.perSecond = static_cast<double>(latenciesUs.size()) / seconds;
  f.medianUs = latenciesUs[latenciesUs.size() / 2];
  f.p99Us = latenciesUs[std::min(latenciesUs.size() - 1, latenciesUs.size() * 99 / 100)];
  state.counters["rtt_per_s"] = f.perSecond;
  state.counters["p50_us"] = f.medianUs;
  state.counters["p99_us"] = f.p99Us;
  g_results[resultKey(what, static_cast<int>(state.range(0)))] = f;
}

// --- Raw echo of the same frames -------------------------------------------

// The response the simulator gives to a state query: general data with one value.
std::string stateResponseFrame() {
  kavi::robot::communication::ProtoCommunicationGeneralData data;
  data.set_type(1);
  data.add_property1(0);
  auto* info = data.add_errorinfo();
  info->set_errorcode(0);
  info->set_errormsg("");
  return FrameCodec::build(CommunicationType_GetRobotCurrentState, data.SerializeAsString());
}

bool readExactly(int fd, char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    const ssize_t n = recv(fd, buf + got, len - got, 0);
    if (n <= 0)
      return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Warms up, then times one round trip per iteration and reports the
// latencies under `label`. A template, so the timed call is not behind an
// indirect call that only one side of a comparison would pay.
template <class RoundTrip>
void timeRoundTrips(benchmark::State& state,
                    const char* label,
                    const char* failure,
                    RoundTrip roundTrip) {
  for (int i = 0; i < kWarmUp; ++i)
    roundTrip();
  std::vector<double> latencies;
  latencies.reserve(kRoundTrips);
  const long switchesAtStart = processContextSwitches();
  const auto start = Clock::now();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!roundTrip()) {
      state.SkipWithError(failure);
      break;
    }
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!latencies.empty())
    report(state, label, latencies, seconds, switchesAtStart);
}

void BM_RawEcho(benchmark::State& state) {
  const int placement = static_cast<int>(state.range(0));
  const std::string request = FrameCodec::build(CommunicationType_GetRobotCurrentState, "");
  const std::string response = stateResponseFrame();

  const int listenFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(listenFd, 1) != 0 ||
      getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    state.SkipWithError("cannot listen on loopback");
    close(listenFd);
    return;
  }
  placeServer(placement);
  std::thread server([&] {
    const int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0)
      return;
    std::vector<char> buf(request.size());
    while (readExactly(fd, buf.data(), buf.size()) && writeAll(fd, response)) {
    }
    close(fd);
  });
  placeClient();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    state.SkipWithError("cannot connect");
  } else {
    std::vector<char> buf(response.size());
    timeRoundTrips(state, "raw-echo", "echo failed", [&] {
      return writeAll(fd, request) && readExactly(fd, buf.data(), buf.size());
    });
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
  server.join();
  close(listenFd);
  unpin();
}

// --- Minimal raw responder ------------------------------------------------

// A loopback listener whose one connection is answered frame by frame from a
// table of canned frames (a type without an entry gets none). It can also
// push frames on the connection at a fixed rate.
class RawResponder {
 public:
  explicit RawResponder(std::map<int32_t, std::string> answers) : m_answers(std::move(answers)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    m_ok = bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
           listen(m_listenFd, 1) == 0 &&
           getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~RawResponder() {
    shutdown(m_listenFd, SHUT_RDWR);
    const int fd = m_fd.load();
    if (fd >= 0)
      shutdown(fd, SHUT_RDWR);
    m_thread.join();
    if (fd >= 0)
      close(fd);
    close(m_listenFd);
  }
  bool ok() const { return m_ok; }
  int port() const { return m_port; }
  bool connected() const { return m_fd.load() >= 0; }

  // Sends `count` copies of frame at `rate` per second (absolute schedule).
  bool push(const std::string& frame, int count, int rate) {
    const int fd = m_fd.load();
    if (fd < 0)
      return false;
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    auto due = Clock::now();
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_until(due);
      std::lock_guard<std::mutex> lock(m_sendMutex);
      if (!writeAll(fd, frame))
        return false;
      due += period;
    }
    return true;
  }

 private:
  void serve() {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      return;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_fd = fd;
    FrameCodec cutter;
    std::vector<char> buf(65536);
    rskavi_test::WireFrame frame;
    for (;;) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0)
        return;
      cutter.feed(buf.data(), static_cast<size_t>(n));
      while (cutter.next(frame)) {
        const auto it = m_answers.find(frame.commandType);
        if (it == m_answers.end())
          continue;
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (!writeAll(fd, it->second))
          return;
      }
    }
  }

  std::map<int32_t, std::string> m_answers;
  int m_listenFd = -1;
  std::atomic<int> m_fd{-1};
  int m_port = 0;
  bool m_ok = false;
  std::mutex m_sendMutex;
  std::thread m_thread;
};

// Answers for a login (DH parameters, joint-six flag) and the state query.
std::map<int32_t, std::string> cannedAnswers() {
  return {{CommunicationType_Login,
           FrameCodec::build(CommunicationType_Login,
                             rskavi_test::dhResponse(0, rskavi_test::kModel0Dh))},
          {CommunicationType_getEnableJoint6Rot360Flag,
           FrameCodec::build(CommunicationType_getEnableJoint6Rot360Flag,
                             rskavi_test::generalData({}, {false}))},
          {CommunicationType_GetRobotCurrentState, stateResponseFrame()}};
}

// The library's side of a round-trip benchmark: log in to the server on
// `port`, warm up, then time one state request per iteration.
void timeLibraryRoundTrips(benchmark::State& state, int port, const char* label) {
  RobotControlServices svc;
  kavi_robot_namespace::RobotType type;
  kavi_robot_namespace::RobotDhPara dh;
  if (svc.loginService("127.0.0.1", port, "bench", "bench", type, dh) != 0) {
    state.SkipWithError("login failed");
  } else {
    kavi_robot_namespace::RobotState robotState;
    timeRoundTrips(state, label, "request failed",
                   [&] { return svc.getRobotCurrentStateService(robotState) == 0; });
  }
  svc.logoutService();
}

void BM_LibraryAgainstRawResponder(benchmark::State& state) {
  const int placement = static_cast<int>(state.range(0));
  placeServer(placement);
  RawResponder responder(cannedAnswers());
  if (!responder.ok()) {
    state.SkipWithError("cannot listen on loopback");
    unpin();
    return;
  }
  placeClient();
  timeLibraryRoundTrips(state, responder.port(), "library-raw");
  unpin();
}

// --- Library against the simulator -----------------------------------------

void BM_ControlServiceRoundTrip(benchmark::State& state) {
  const int placement = static_cast<int>(state.range(0));
  placeServer(placement);
  kavisim::SimConfig config;
  config.port = 0;
  kavisim::SimServer sim(config);
  std::string error;
  if (!sim.start(&error)) {
    state.SkipWithError(("simulator did not start: " + error).c_str());
    unpin();
    return;
  }
  placeClient();
  timeLibraryRoundTrips(state, sim.port(), "library-sim");
  sim.stop();
  unpin();
}

BENCHMARK(BM_RawEcho)
    ->Arg(kOneCpu)
    ->Arg(kAcrossCpus)
    ->Iterations(kRoundTrips)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryAgainstRawResponder)
    ->Arg(kOneCpu)
    ->Arg(kAcrossCpus)
    ->Iterations(kRoundTrips)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlServiceRoundTrip)
    ->Arg(kOneCpu)
    ->Arg(kAcrossCpus)
    ->Iterations(kRoundTrips)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void printSummary() {
  std::printf("\nRequest round trip (GetRobotCurrentState)\n%-12s %-34s %-34s\n", "", "one CPU",
              "across CPUs");
  for (const char* what : {"library-raw", "library-sim", "raw-echo"}) {
    std::printf("%-12s", what);
    for (int placement : {kOneCpu, kAcrossCpus}) {
      const auto it = g_results.find(resultKey(what, placement));
      if (it == g_results.end()) {
        std::printf(" %-34s", "n/a");
        continue;
      }
      char cell[64];
      std::snprintf(cell, sizeof(cell), "%.0f/s p50 %.1f p99 %.1f us", it->second.perSecond,
                    it->second.medianUs, it->second.p99Us);
      std::printf(" %-34s", cell);
    }
    std::printf("\n");
  }
  for (int placement : {kOneCpu, kAcrossCpus}) {
    const auto lib = g_results.find(resultKey("library-raw", placement));
    const auto raw = g_results.find(resultKey("raw-echo", placement));
    if (lib == g_results.end() || raw == g_results.end())
      continue;
    const double median = lib->second.medianUs / raw->second.medianUs;
    const double tail = lib->second.p99Us / lib->second.medianUs;
    std::printf(
        "%s: library-raw p50 / raw-echo p50 %.2f (goal <= 1.50: %s), library-raw "
        "p99/p50 %.2f (goal <= 3.00: %s)\n",
        placement == kOneCpu ? "one CPU" : "across CPUs", median, median <= 1.5 ? "met" : "missed",
        tail, tail <= 3.0 ? "met" : "missed");
  }
}

// --- Pushes ----------------------------------------------------------------

constexpr int kPushRates[] = {125, 500, 1000};
// Library and read-only client take turns this many times at each rate; the
// median of the turns is reported (a burst of load elsewhere spoils one turn,
// not the figure).
constexpr int kPushTurns = 5;
constexpr int kPushSeconds = 1;

long threadId() {
  return static_cast<long>(syscall(SYS_gettid));
}

// CPU time of the calling thread, user and system, in microseconds.
double threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// What the receiving thread records: its id, and its CPU time at the first
// and at the last frame.
struct PushProbe {
  std::atomic<long> tid{0};
  std::atomic<int> frames{0};
  int expected = 0;
  double cpuAtFirst = 0;
  double cpuAtLast = 0;
  void onFrame() {
    const int n = ++frames;
    if (n == 1) {
      tid = threadId();
      cpuAtFirst = threadCpuUs();
    } else if (n == expected) {
      cpuAtLast = threadCpuUs();
    }
  }
};

// Counts one thread's system calls. perf counts the syscall-entry tracepoint
// without stopping the thread; strace (the fallback) attaches with ptrace,
// which interrupts a blocked read that has a receive time-out (EINTR) and
// slows every call. stop() returns the count, -1 when neither is usable.
class SyscallCounter {
 public:
  explicit SyscallCounter(long tid) {
    m_output = "/tmp/control_bench_syscalls_" + std::to_string(getpid()) + ".txt";
    const std::string target = std::to_string(tid);
    m_perf = std::system("perf stat -e raw_syscalls:sys_enter true >/dev/null 2>&1") == 0;
    m_pid = fork();
    if (m_pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      if (m_perf) {
        execlp("perf", "perf", "stat", "-x", ",", "-e", "raw_syscalls:sys_enter", "-o",
               m_output.c_str(), "-t", target.c_str(), static_cast<char*>(nullptr));
      } else {
        execlp("strace", "strace", "-c", "-q", "-o", m_output.c_str(), "-p", target.c_str(),
               static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    // The counter needs a moment to attach; the pushes start after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  long stop() {
    if (m_pid <= 0)
      return -1;
    kill(m_pid, SIGINT);
    int status = 0;
    waitpid(m_pid, &status, 0);
    std::ifstream in(m_output);
    std::string line;
    long calls = -1;
    while (std::getline(in, line)) {
      if (m_perf) {
        // CSV: count,unit,event,...
        if (line.find("raw_syscalls:sys_enter") != std::string::npos)
          calls = std::atol(line.c_str());
        continue;
      }
      if (line.find(" total") == std::string::npos)
        continue;
      std::istringstream fields(line);
      std::string percent, seconds, perCall;
      fields >> percent >> seconds >> perCall >> calls;
    }
    std::remove(m_output.c_str());
    return calls;
  }

 private:
  pid_t m_pid = -1;
  bool m_perf = false;
  std::string m_output;
};

// Connects a plain socket to the responder with the options the library sets
// on its own (time-outs, no Nagle, urgent data inline, dead-link detection),
// so the kernel's part of a read is the same for both clients.
int connectReadOnly(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct timeval recvTimeout = {2, 0};
  struct timeval sendTimeout = {3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &recvTimeout, sizeof(recvTimeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof(on));
  const int keepIdle = 2, keepInterval = 1, keepProbes = 3;
  const unsigned int userTimeoutMs = 5000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepIdle, sizeof(keepIdle));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepInterval, sizeof(keepInterval));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepProbes, sizeof(keepProbes));
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof(userTimeoutMs));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One turn of one client at one rate: `count` joint-status pushes, either
// timed (thread CPU clock) or counted (system calls), never both at once.
// The pushing thread and the responder run on CPU 0, the receiving thread on
// CPU 1 (both on CPU 0 with a single CPU), for either client.
double pushTurn(bool library, int rate, int count, bool countSyscalls) {
  const std::string frame =
      FrameCodec::build(CommunicationType_RealTimeJointStatus, rskavi_test::jointStatusText(6));
  const bool twoCpus = std::thread::hardware_concurrency() >= 2;
  pinTo(0);
  RawResponder responder(cannedAnswers());
  if (!responder.ok()) {
    unpin();
    return -1;
  }
  PushProbe probe;
  probe.expected = count + 1;
  RobotControlServices svc;
  std::thread reader;
  int readerFd = -1;
  // Threads made from here on inherit the receiving side's CPU.
  pinTo(twoCpus ? 1 : 0);
  if (library) {
    kavi_robot_namespace::RobotType type;
    kavi_robot_namespace::RobotDhPara dh;
    svc.robotServiceRegisterRealTimeJointStatusCallbackService(
        [](const kavi_robot_namespace::JointStatus*, int, void* arg) {
          static_cast<PushProbe*>(arg)->onFrame();
        },
        &probe);
    if (svc.loginService("127.0.0.1", responder.port(), "bench", "bench", type, dh) != 0) {
      unpin();
      return -1;
    }
  } else {
    readerFd = connectReadOnly(responder.port());
    if (readerFd < 0) {
      unpin();
      return -1;
    }
    // Reads the stream into a buffer as large as the library's and counts
    // whole frames, nothing more.
    reader = std::thread([&probe, readerFd, size = frame.size()] {
      std::vector<char> buf(RobotCommunicationClient::RECV_BUFFER_SIZE);
      size_t bytes = 0;
      for (;;) {
        const ssize_t n = recv(readerFd, buf.data(), buf.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
          continue;
        if (n <= 0)
          return;
        bytes += static_cast<size_t>(n);
        while (bytes >= size) {
          bytes -= size;
          probe.onFrame();
        }
      }
    });
  }
  pinTo(0);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!responder.connected() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The first frame names the receiving thread; the rest are measured.
  responder.push(frame, 1, rate);
  while (probe.frames.load() < 1 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::unique_ptr<SyscallCounter> counter;
  if (countSyscalls)
    counter.reset(new SyscallCounter(probe.tid.load()));
  responder.push(frame, count, rate);
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (probe.frames.load() < probe.expected && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool complete = probe.frames.load() >= probe.expected;
  double result = -1;
  if (countSyscalls) {
    const long calls = counter->stop();
    if (complete && calls >= 0)
      result = static_cast<double>(calls) / count;
  } else if (complete) {
    result = (probe.cpuAtLast - probe.cpuAtFirst) / count;
  }
  if (library) {
    svc.logoutService();
  } else {
    shutdown(readerFd, SHUT_RDWR);
    reader.join();
    close(readerFd);
  }
  unpin();
  return result;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct PushFigures {
  int rate = 0;
  double libCpuUs = -1;
  double libSyscalls = -1;
  double readCpuUs = -1;
  double readSyscalls = -1;
};
std::vector<PushFigures> g_push;

void runPushComparison() {
  std::printf(
      "\nPushes (joint status, 6 records): CPU time and system calls per frame of the\n"
      "receiving thread, median of %d alternating turns of %d s\n",
      kPushTurns, kPushSeconds);
  std::printf("%-6s %-34s %-34s %s\n", "rate", "library: CPU us/frame, syscalls/frame",
              "read-only: CPU us/frame, syscalls", "CPU ratio");
  for (int rate : kPushRates) {
    const int count = rate * kPushSeconds;
    std::vector<double> lib, raw;
    for (int turn = 0; turn < kPushTurns; ++turn) {
      lib.push_back(pushTurn(true, rate, count, false));
      raw.push_back(pushTurn(false, rate, count, false));
    }
    PushFigures f;
    f.rate = rate;
    f.libCpuUs = median(lib);
    f.readCpuUs = median(raw);
    f.libSyscalls = pushTurn(true, rate, count, true);
    f.readSyscalls = pushTurn(false, rate, count, true);
    g_push.push_back(f);
    char left[64];
    char right[64];
    std::snprintf(left, sizeof(left), "%.2f us, %.2f", f.libCpuUs, f.libSyscalls);
    std::snprintf(right, sizeof(right), "%.2f us, %.2f", f.readCpuUs, f.readSyscalls);
    const double ratio = f.readCpuUs > 0 ? f.libCpuUs / f.readCpuUs : -1;
    std::printf("%-6d %-34s %-34s %.2f", rate, left, right, ratio);
    if (rate == 1000)
      std::printf(" (goal <= 1.30: %s)", ratio > 0 && ratio <= 1.3 ? "met" : "missed");
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("(-1: not measured; syscalls need perf or strace)\n");
}

// The figures of this program as one JSON object, for bench/bench_table.py.
bool writeSummary(const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr)
    return false;
  std::fprintf(out, "{\n  \"round_trip\": {");
  bool first = true;
  for (const auto& [key, f] : g_results) {
    std::fprintf(out, "%s\n    \"%s\": {\"per_s\": %.1f, \"p50_us\": %.3f, \"p99_us\": %.3f}",
                 first ? "" : ",", key.c_str(), f.perSecond, f.medianUs, f.p99Us);
    first = false;
  }
  std::fprintf(out, "\n  },\n  \"push_turns\": %d,\n  \"push_seconds\": %d,\n  \"push\": [",
               kPushTurns, kPushSeconds);
  first = true;
  for (const PushFigures& f : g_push) {
    std::fprintf(out,
                 "%s\n    {\"rate\": %d, \"library_cpu_us\": %.3f, \"library_syscalls\": %.3f, "
                 "\"read_only_cpu_us\": %.3f, \"read_only_syscalls\": %.3f}",
                 first ? "" : ",", f.rate, f.libCpuUs, f.libSyscalls, f.readCpuUs, f.readSyscalls);
    first = false;
  }
  std::fprintf(out, "\n  ]\n}\n");
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --summary_out=FILE: the round-trip and push figures as JSON as well.
  std::string summaryPath;
  bool pushes = true;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--summary_out=", 0) == 0) {
      summaryPath = arg.substr(std::strlen("--summary_out="));
    } else if (arg == "--no_pushes") {
      pushes = false;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (std::thread::hardware_concurrency() < 2) {
    std::printf("only one CPU: the across-CPU runs share it\n");
  }
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  if (pushes)
    runPushComparison();
  if (!summaryPath.empty() && !writeSummary(summaryPath)) {
    std::fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
    return 1;
  }
  return 0;
}
