// The bare C cost of rs_get_login_status on a logged-in context, the figure
// that bench/pycall_bench.py compares the Python module and ctypes against.
#include <benchmark/benchmark.h>

#include <string>

#include "SimServer.h"
#include "rsapi.h"

namespace {

void BM_BareGetLoginStatus(benchmark::State& state) {
  kavisim::SimConfig config;
  config.port = 0;
  kavisim::SimServer sim(config);
  std::string error;
  if (!sim.start(&error)) {
    state.SkipWithError(("simulator did not start: " + error).c_str());
    return;
  }
  RSHD rshd = 0;
  if (rs_create_context(&rshd) != 0 || rs_login(rshd, "127.0.0.1", sim.port()) != 0) {
    state.SkipWithError("login to the simulator failed");
    return;
  }
  for (auto _ : state) {
    bool status = false;
    benchmark::DoNotOptimize(rs_get_login_status(rshd, &status));
    benchmark::DoNotOptimize(status);
  }
  rs_logout(rshd);
  rs_destory_context(rshd);
  sim.stop();
}
BENCHMARK(BM_BareGetLoginStatus);

}  // namespace

BENCHMARK_MAIN();
