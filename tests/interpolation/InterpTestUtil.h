// Helpers of the interpolation tests: waypoint builders, quaternion checks, a
// textbook Cox-de Boor evaluation and a dense solver to compare against, and
// a capture of what the routines print.
#ifndef INTERP_TEST_UTIL_H
#define INTERP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dax_alg.h"

namespace interp_test {

constexpr double kPi = 3.14159265358979323846;

inline wayPoint_S at(double x, double y, double z) {
  wayPoint_S wp{};
  wp.cartPos.position = Pos{x, y, z};
  wp.orientation = Ori{1.0, 0.0, 0.0, 0.0};
  return wp;
}

inline wayPoint_S joints(std::initializer_list<double> q) {
  wayPoint_S wp{};
  wp.orientation = Ori{1.0, 0.0, 0.0, 0.0};
  int i = 0;
  for (double v : q)
    wp.jointpos[i++] = v;
  return wp;
}

// Turn by `angle` [rad] about the unit axis (ax, ay, az).
inline Ori turn(double angle, double ax, double ay, double az) {
  const double s = std::sin(angle / 2.0);
  return Ori{std::cos(angle / 2.0), ax * s, ay * s, az * s};
}

inline double dot4(const Ori& a, const Ori& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double norm4(const Ori& q) {
  return std::sqrt(dot4(q, q));
}
// Rotation angle between the orientations a and b (sign-free) [rad].
inline double rotationAngle(const Ori& a, const Ori& b) {
  return 2.0 * std::acos(std::fmin(1.0, std::fabs(dot4(a, b)) / (norm4(a) * norm4(b))));
}

#define EXPECT_ORI_NEAR(a, b, tol)  \
  do {                              \
    EXPECT_NEAR((a).w, (b).w, tol); \
    EXPECT_NEAR((a).x, (b).x, tol); \
    EXPECT_NEAR((a).y, (b).y, tol); \
    EXPECT_NEAR((a).z, (b).z, tol); \
  } while (0)

// Textbook Cox-de Boor basis N(i, p) over t at u, with 0/0 taken as 0 and
// half-open spans; the value at the very last knot is taken from the left.
inline double coxDeBoor(int i, int p, const std::vector<double>& t, double u) {
  if (p == 0) {
    if (t[i] <= u && u < t[i + 1])
      return 1.0;
    // Right end of the last non-empty span.
    if (u == t.back() && t[i] < t[i + 1] && t[i + 1] == t.back())
      return 1.0;
    return 0.0;
  }
  double v = 0.0;
  if (t[i + p] != t[i])
    v += (u - t[i]) / (t[i + p] - t[i]) * coxDeBoor(i, p - 1, t, u);
  if (t[i + p + 1] != t[i + 1])
    v += (t[i + p + 1] - u) / (t[i + p + 1] - t[i + 1]) * coxDeBoor(i + 1, p - 1, t, u);
  return v;
}

inline double curve(const std::vector<double>& P, int p, const std::vector<double>& t, double u) {
  double v = 0.0;
  for (std::size_t i = 0; i < P.size(); ++i)
    v += P[i] * coxDeBoor(static_cast<int>(i), p, t, u);
  return v;
}

// Dense Gaussian elimination with partial pivoting of the n x n row-major A.
inline std::vector<double> denseSolve(std::vector<double> A, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[piv * n + c]))
        piv = r;
    for (int k = 0; k < n; ++k)
      std::swap(A[c * n + k], A[piv * n + k]);
    std::swap(b[c], b[piv]);
    for (int r = c + 1; r < n; ++r) {
      const double f = A[r * n + c] / A[c * n + c];
      for (int k = c; k < n; ++k)
        A[r * n + k] -= f * A[c * n + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < n; ++k)
      s -= A[r * n + k] * x[k];
    x[r] = s / A[r * n + r];
  }
  return x;
}

// Runs f with standard output captured and returns what was printed.
template <class F>
std::string printed(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

inline int countOf(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

}  // namespace interp_test

#endif
