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
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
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
    auto roundTrip = [&] {
      return writeAll(fd, request) && readExactly(fd, buf.data(), buf.size());
    };
    for (int i = 0; i < kWarmUp; ++i)
      roundTrip();
    std::vector<double> latencies;
    latencies.reserve(kRoundTrips);
    const long switchesAtStart = processContextSwitches();
    const auto start = Clock::now();
    for (auto _ : state) {
      const auto t0 = Clock::now();
      if (!roundTrip()) {
        state.SkipWithError("echo failed");
        break;
      }
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!latencies.empty())
      report(state, "raw-echo", latencies, seconds, switchesAtStart);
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
  {
    RobotControlServices svc;
    kavi_robot_namespace::RobotType type;
    kavi_robot_namespace::RobotDhPara dh;
    if (svc.loginService("127.0.0.1", responder.port(), "bench", "bench", type, dh) != 0) {
      state.SkipWithError("login failed");
    } else {
      kavi_robot_namespace::RobotState robotState;
      for (int i = 0; i < kWarmUp; ++i)
        svc.getRobotCurrentStateService(robotState);
      std::vector<double> latencies;
      latencies.reserve(kRoundTrips);
      const long switchesAtStart = processContextSwitches();
      const auto start = Clock::now();
      for (auto _ : state) {
        const auto t0 = Clock::now();
        if (svc.getRobotCurrentStateService(robotState) != 0) {
          state.SkipWithError("request failed");
          break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!latencies.empty())
        report(state, "library-raw", latencies, seconds, switchesAtStart);
    }
    svc.logoutService();
  }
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
  {
    RobotControlServices svc;
    kavi_robot_namespace::RobotType type;
    kavi_robot_namespace::RobotDhPara dh;
    if (svc.loginService("127.0.0.1", sim.port(), "bench", "bench", type, dh) != 0) {
      state.SkipWithError("login failed");
    } else {
      kavi_robot_namespace::RobotState robotState;
      for (int i = 0; i < kWarmUp; ++i)
        svc.getRobotCurrentStateService(robotState);
      std::vector<double> latencies;
      latencies.reserve(kRoundTrips);
      const long switchesAtStart = processContextSwitches();
      const auto start = Clock::now();
      for (auto _ : state) {
        const auto t0 = Clock::now();
        if (svc.getRobotCurrentStateService(robotState) != 0) {
          state.SkipWithError("request failed");
          break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!latencies.empty())
        report(state, "library-sim", latencies, seconds, switchesAtStart);
    }
    svc.logoutService();
  }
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

long threadId() {
  return static_cast<long>(syscall(SYS_gettid));
}

double threadCpuUs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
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

// Counts a thread's system calls with strace attached to it; stop() returns
// the count (-1 when strace is not usable).
class SyscallCounter {
 public:
  explicit SyscallCounter(long tid) {
    m_output = "/tmp/control_bench_strace_" + std::to_string(getpid()) + ".txt";
    m_pid = fork();
    if (m_pid == 0) {
      const std::string target = std::to_string(tid);
      execlp("strace", "strace", "-c", "-q", "-o", m_output.c_str(), "-p", target.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // strace needs a moment to attach; the pushes start after it.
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
  std::string m_output;
};

struct PushFigures {
  double cpuUsPerFrame = -1;
  double syscallsPerFrame = -1;
};

// One rate, one kind of client: `count` joint-status pushes, timed once and
// counted once under strace (which slows the thread, so not both at once).
PushFigures measurePushes(bool library, int rate, int count) {
  const std::string frame =
      FrameCodec::build(CommunicationType_RealTimeJointStatus, rskavi_test::jointStatusText(6));
  PushFigures figures;
  for (bool counting : {false, true}) {
    RawResponder responder(cannedAnswers());
    if (!responder.ok())
      return figures;
    PushProbe probe;
    probe.expected = count + 1;
    RobotControlServices svc;
    std::thread reader;
    int readerFd = -1;
    if (library) {
      kavi_robot_namespace::RobotType type;
      kavi_robot_namespace::RobotDhPara dh;
      svc.robotServiceRegisterRealTimeJointStatusCallbackService(
          [](const kavi_robot_namespace::JointStatus*, int, void* arg) {
            static_cast<PushProbe*>(arg)->onFrame();
          },
          &probe);
      if (svc.loginService("127.0.0.1", responder.port(), "bench", "bench", type, dh) != 0) {
        return figures;
      }
    } else {
      readerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(responder.port()));
      if (connect(readerFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(readerFd);
        return figures;
      }
      // Reads the stream and counts whole frames, nothing more.
      reader = std::thread([&probe, readerFd, size = frame.size()] {
        std::vector<char> buf(1 << 20);
        size_t bytes = 0;
        for (;;) {
          const ssize_t n = recv(readerFd, buf.data(), buf.size(), 0);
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
    if (counting)
      counter.reset(new SyscallCounter(probe.tid.load()));
    responder.push(frame, count, rate);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (probe.frames.load() < probe.expected && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool complete = probe.frames.load() >= probe.expected;
    if (counting) {
      const long calls = counter->stop();
      if (complete && calls >= 0)
        figures.syscallsPerFrame = static_cast<double>(calls) / count;
    } else if (complete) {
      figures.cpuUsPerFrame = (probe.cpuAtLast - probe.cpuAtFirst) / count;
    }
    if (library) {
      svc.logoutService();
    } else {
      shutdown(readerFd, SHUT_RDWR);
      reader.join();
      close(readerFd);
    }
  }
  return figures;
}

void runPushComparison() {
  std::printf("\nPushes (joint status, 6 records), receiving thread only\n");
  std::printf("%-6s %-34s %-34s %s\n", "rate", "library: CPU us/frame, syscalls/frame",
              "read-only: CPU us/frame, syscalls", "CPU ratio");
  for (int rate : kPushRates) {
    const int count = rate * 2;  // two seconds each
    const PushFigures lib = measurePushes(true, rate, count);
    const PushFigures raw = measurePushes(false, rate, count);
    char left[64];
    char right[64];
    std::snprintf(left, sizeof(left), "%.2f us, %.2f", lib.cpuUsPerFrame, lib.syscallsPerFrame);
    std::snprintf(right, sizeof(right), "%.2f us, %.2f", raw.cpuUsPerFrame, raw.syscallsPerFrame);
    const double ratio = raw.cpuUsPerFrame > 0 ? lib.cpuUsPerFrame / raw.cpuUsPerFrame : -1;
    std::printf("%-6d %-34s %-34s %.2f", rate, left, right, ratio);
    if (rate == 1000)
      std::printf(" (goal <= 1.30: %s)", ratio > 0 && ratio <= 1.3 ? "met" : "missed");
    std::printf("\n");
  }
  std::printf("(-1: not measured; syscalls need strace)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (std::thread::hardware_concurrency() < 2) {
    std::printf("only one CPU: the across-CPU runs share it\n");
  }
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  runPushComparison();
  return 0;
}
