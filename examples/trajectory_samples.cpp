// Samples a joint-space and a Cartesian (flange) trajectory through the same
// five waypoints (joint angles and their forward kinematics) with
// the library's quintic B-spline routines and writes them, with their
// velocities, accelerations and the waypoints, as CSV sections to the file
// named by the first argument (examples/trajectory_plot.py draws them). The
// routines' own diagnostics go to standard output.
//
//   trajectory_samples <file.csv>
//
// Sections: "# joint" (t, q1..q6, v1..v6, a1..a6), "# joint waypoints"
// (t, q1..q6), "# cartesian" (t, x, y, z, vx, vy, vz, ax, ay, az),
// "# cartesian waypoints" (t, x, y, z). Units: s, rad, m.
#include <cmath>
#include <cstdio>
#include <vector>

#include "dax_alg.h"

namespace {

constexpr int kRoom = 4000;  // samples per component in the derivative buffers

// Quaternion (w, x, y, z) of a row-major rotation matrix.
Ori quaternionOf(const double* R) {
  const double tr = R[0] + R[4] + R[8];
  Ori q;
  if (tr > 0) {
    const double s = 2.0 * std::sqrt(1.0 + tr);
    q = Ori{s / 4, (R[7] - R[5]) / s, (R[2] - R[6]) / s, (R[3] - R[1]) / s};
  } else if (R[0] > R[4] && R[0] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[0] - R[4] - R[8]);
    q = Ori{(R[7] - R[5]) / s, s / 4, (R[1] + R[3]) / s, (R[2] + R[6]) / s};
  } else if (R[4] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[4] - R[0] - R[8]);
    q = Ori{(R[2] - R[6]) / s, (R[1] + R[3]) / s, s / 4, (R[5] + R[7]) / s};
  } else {
    const double s = 2.0 * std::sqrt(1.0 + R[8] - R[0] - R[4]);
    q = Ori{(R[3] - R[1]) / s, (R[2] + R[6]) / s, (R[5] + R[7]) / s, s / 4};
  }
  return q;
}

// A waypoint from six SDK joint angles [rad], with its flange pose by the
// forward kinematics of the default arm model (library angles are -theta).
wayPoint_S waypoint(std::initializer_list<double> theta) {
  wayPoint_S wp{};
  double q[6];
  int j = 0;
  for (double v : theta) {
    wp.jointpos[j] = v;
    q[j++] = -v;
  }
  double R[9];
  ComputeFkLib(q, wp.cartPos.positionVector, R);
  wp.orientation = quaternionOf(R);
  return wp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trajectory_samples <file.csv>\n");
    return 2;
  }
  std::vector<wayPoint_S> wps = {
      waypoint({0.0, -0.3, 1.2, 0.3, 1.57, 0.0}), waypoint({0.4, -0.1, 1.0, 0.5, 1.40, 0.3}),
      waypoint({0.9, 0.2, 0.7, 0.2, 1.20, 0.9}),  waypoint({0.6, 0.1, 1.1, -0.2, 1.50, 0.4}),
      waypoint({0.2, -0.2, 1.3, 0.1, 1.60, 0.1}),
  };
  double ts[] = {0.0, 0.6, 1.1, 1.8, 2.4};
  const int n = static_cast<int>(wps.size());
  std::vector<double> work(8 * n + 38), vel(6 * kRoom), acc(6 * kRoom);

  std::vector<wayPoint_S> joint;
  if (gnuBSpline5InterpLib(wps, &joint, nullptr, ts, work.data(), static_cast<int>(work.size()), 0,
                           0, 0, 0, vel.data(), acc.data()) != 0) {
    std::fprintf(stderr, "joint trajectory failed\n");
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  // Joint samples lie at k T / (S - 1), the first on waypoint 0.
  const int S = static_cast<int>(joint.size());
  const double T = ts[n - 1];
  std::fprintf(f, "# joint\n");
  for (int k = 0; k < S; ++k) {
    std::fprintf(f, "%.6f", k * T / (S - 1));
    for (int j = 0; j < 6; ++j)
      std::fprintf(f, ",%.9f", joint[k].jointpos[j]);
    for (int j = 0; j < 6; ++j)
      std::fprintf(f, ",%.9f", vel[j * S + k]);
    for (int j = 0; j < 6; ++j)
      std::fprintf(f, ",%.9f", acc[j * S + k]);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "# joint waypoints\n");
  for (int i = 0; i < n; ++i) {
    std::fprintf(f, "%.6f", ts[i]);
    for (int j = 0; j < 6; ++j)
      std::fprintf(f, ",%.9f", wps[i].jointpos[j]);
    std::fprintf(f, "\n");
  }

  std::vector<wayPoint_S> cart;
  if (gnuBSpline5InterpCartesianLib(wps, &cart, nullptr, ts, work.data(),
                                    static_cast<int>(work.size()), 1, vel.data(), acc.data(), 0, 0,
                                    0, 0) != 0) {
    std::fprintf(stderr, "Cartesian trajectory failed\n");
    std::fclose(f);
    return 1;
  }
  // Cartesian samples lie every 1/200 s, the first one step after the start.
  const int C = static_cast<int>(cart.size());
  std::fprintf(f, "# cartesian\n");
  for (int l = 0; l < C; ++l) {
    std::fprintf(f, "%.6f", (l + 1) / 200.0);
    for (int c = 0; c < 3; ++c)
      std::fprintf(f, ",%.9f", cart[l].cartPos.positionVector[c]);
    for (int c = 0; c < 3; ++c)
      std::fprintf(f, ",%.9f", vel[c * C + l]);
    for (int c = 0; c < 3; ++c)
      std::fprintf(f, ",%.9f", acc[c * C + l]);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "# cartesian waypoints\n");
  for (int i = 0; i < n; ++i) {
    const Pos& p = wps[i].cartPos.position;
    std::fprintf(f, "%.6f,%.9f,%.9f,%.9f\n", ts[i], p.x, p.y, p.z);
  }
  std::fclose(f);
  return 0;
}
