// Benchmark of the quintic B-spline joint trajectory (gnuBSpline5InterpLib)
// for 10, 100 and 1,000 waypoints 50 ms apart, and of its linear system
// (N + 4 unknowns, five diagonals, six right-hand sides): the banded LU the
// routine uses against a dense partial-pivoting LU of the same matrix with
// Eigen. The routine's solver lines go to /dev/null while it is timed.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "dax_alg.h"

namespace {

constexpr double kSpacing = 0.05;  // [s] between waypoints

// Seeded with n, so a given size gets the same waypoints on every run. Each joint walks from 0 in
// steps drawn from [-0.1, 0.1], so neighbouring waypoints differ by at most 0.1 in any joint.
std::vector<wayPoint_S> waypoints(int n) {
  std::mt19937 gen(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> step(-0.1, 0.1);
  std::vector<wayPoint_S> wps(n);
  double q[6] = {};
  for (wayPoint_S& wp : wps) {
    wp = wayPoint_S{};
    wp.orientation = Ori{1, 0, 0, 0};
    for (int j = 0; j < 6; ++j)
      wp.jointpos[j] = (q[j] += step(gen));
  }
  return wps;
}

// Times 0, 0.05, …, 0.05·(n−1); for n = 10 the last is 0.45, which buildSystem uses as T.
std::vector<double> timeStamps(int n) {
  std::vector<double> ts(n);
  for (int i = 0; i < n; ++i)
    ts[i] = kSpacing * i;
  return ts;
}

// The routine's system for n waypoints: compact band and right-hand sides.
struct System {
  int rows;
  std::vector<double> band;
  Eigen::MatrixXd rhs;
};

// The knot vector has n+10 entries: six zeros, then ts[1]/T … ts[n−2]/T, then six ones. The loop
// also writes index n+4, but that entry is 1 either way. On the right-hand side, row 0 and row n+3
// hold the end waypoints and rows 3…n hold the interior ones. Rows 1, 2, n+1 and n+2 stay zero.
// Needs n ≥ 2, or T is zero.
System buildSystem(int n) {
  const std::vector<wayPoint_S> wps = waypoints(n);
  const std::vector<double> ts = timeStamps(n);
  const double T = ts.back();
  std::vector<double> knots(n + 10, 0.0);
  for (int j = 0; j + 1 < n; ++j)
    knots[j + 6] = ts[j + 1] / T;
  for (int j = n + 4; j < n + 10; ++j)
    knots[j] = 1.0;
  System s{n + 4, std::vector<double>(5 * (n + 4)), Eigen::MatrixXd::Zero(n + 4, 6)};
  bSpline5BandMatrix(s.band.data(), knots.data(), n, T);
  for (int j = 0; j < 6; ++j) {
    s.rhs(0, j) = wps[0].jointpos[j];
    for (int i = 1; i + 1 < n; ++i)
      s.rhs(i + 2, j) = wps[i].jointpos[j];
    s.rhs(n + 3, j) = wps[n - 1].jointpos[j];
  }
  return s;
}

// Band entry c of row r sits on diagonal c−2, from −2 to +2. Entries that would fall outside the
// matrix are dropped, such as c = 0 and 1 in row 0.
Eigen::MatrixXd dense(const System& s) {
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(s.rows, s.rows);
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < 5; ++c) {
      const int col = r + c - 2;
      if (col >= 0 && col < s.rows)
        A(r, col) = s.band[5 * r + c];
    }
  return A;
}

void BM_Routine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<wayPoint_S> wps = waypoints(n);
  std::vector<double> ts = timeStamps(n);
  std::vector<double> work(8 * n + 38);
  std::vector<wayPoint_S> out;
  out.reserve(static_cast<std::size_t>(200 * ts.back()) + 2);
  // Flushing first keeps text already buffered out of /dev/null. The flush at 869 sends the
  // routine's buffered lines there before fd 1 is restored from the saved copy.
  std::fflush(stdout);
  const int saved = dup(1), devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  for (auto _ : state) {
    // A fresh copy is made on each iteration because the routine takes the waypoints by move. The
    // copy's cost is inside the timed loop.
    std::vector<wayPoint_S> arg = wps;
    const unsigned char rc =
        gnuBSpline5InterpLib(std::move(arg), &out, nullptr, ts.data(), work.data(),
                             static_cast<int>(work.size()), 0, 0, 0, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(rc);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devnull);
  // out is shared by every iteration, and the counter reports its size after the last one.
  state.counters["samples"] = static_cast<double>(out.size());
  state.SetComplexityN(n);
}

void BM_BandedSolve(benchmark::State& state) {
  const System s = buildSystem(static_cast<int>(state.range(0)));
  std::vector<double> lu(s.band.size()), x(s.rows), rhs(s.rows);
  for (auto _ : state) {
    // Factoring works on lu's data, so each iteration restores the unfactored band before
    // factoring again.
    lu = s.band;
    if (!chasingFactor5(lu.data(), s.rows))
      state.SkipWithError("singular");
    // One factorization serves all six right-hand sides. Each column is copied into the contiguous
    // rhs buffer before it is solved.
    for (int j = 0; j < 6; ++j) {
      for (int r = 0; r < s.rows; ++r)
        rhs[r] = s.rhs(r, j);
      chasingSolve5(lu.data(), rhs.data(), s.rows, x.data(), false);
      benchmark::DoNotOptimize(x.data());
    }
  }
  state.SetComplexityN(state.range(0));
}

void BM_EigenDenseSolve(benchmark::State& state) {
  const System s = buildSystem(static_cast<int>(state.range(0)));
  const Eigen::MatrixXd A = dense(s);
  Eigen::MatrixXd X(s.rows, 6);
  for (auto _ : state) {
    // Factors the dense (N+4)² matrix on every iteration and solves all six columns in one call.
    // This is the cubic cost declared at 917.
    X = A.partialPivLu().solve(s.rhs);
    benchmark::DoNotOptimize(X.data());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Routine)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BandedSolve)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_EigenDenseSolve)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNCubed);

}  // namespace

int main(int argc, char** argv) {
  // Both solves must give the same control values before their times mean anything.
  for (int n : {10, 100, 1000}) {
    const System s = buildSystem(n);
    std::vector<double> lu = s.band, x(s.rows), rhs(s.rows);
    if (!chasingFactor5(lu.data(), s.rows))
      return 1;
    const Eigen::MatrixXd X = dense(s).partialPivLu().solve(s.rhs);
    double worst = 0.0;
    for (int j = 0; j < 6; ++j) {
      for (int r = 0; r < s.rows; ++r)
        rhs[r] = s.rhs(r, j);
      chasingSolve5(lu.data(), rhs.data(), s.rows, x.data(), false);
      for (int r = 0; r < s.rows; ++r)
        worst = std::fmax(worst, std::fabs(x[r] - X(r, j)));
    }
    std::printf("N = %4d: banded and dense control values differ by at most %.2e\n", n, worst);
    // Written as a negated test so that a NaN difference also fails the check.
    if (!(worst < 1e-8))
      return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
