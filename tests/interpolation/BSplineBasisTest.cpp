// B-spline basis and de Boor evaluation against a textbook Cox-de Boor sum,
// and the banded solvers against dense elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "InterpTestUtil.h"

namespace {

using namespace interp_test;

// Checks each of the seven cubic basis functions (11 knots minus degree 3 minus 1) against the
// Cox-de Boor reference at every step of 0.0125, and that they sum to one; the loop stays below u
// = 1, so the right end of the interval is not sampled.
TEST(BSplineBasis, CubicBasisIsAPartitionOfUnityAndMatchesTheTextbook) {
  std::vector<double> t = {0, 0, 0, 0, 0.3, 0.5, 0.8, 1, 1, 1, 1};
  for (double u = 0.0; u < 1.0; u += 0.0125) {
    double sum = 0.0;
    for (int i = 0; i <= 6; ++i) {
      const double b = Bbase(i, 3, t.data(), u);
      EXPECT_NEAR(b, coxDeBoor(i, 3, t, u), 1e-14) << "i=" << i << " u=" << u;
      sum += b;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14) << "u=" << u;
  }
}

// Clamped knot vector of degree p on [0, 1] with `interior` random interior
// knots.
std::vector<double> clampedKnots(int p, int interior, std::mt19937& gen) {
  // Interior knots fall in [0.02, 0.98), so after sorting none coincides with the clamped ends 0
  // and 1, though two interior knots may lie close together.
  std::uniform_real_distribution<double> uni(0.02, 0.98);
  std::vector<double> inner(interior);
  for (double& k : inner)
    k = uni(gen);
  std::sort(inner.begin(), inner.end());
  // The result is p+1 zeros, the sorted interior knots, then p+1 ones: for p = 3 and 4 interior
  // knots that is 12 knots and 12 - 3 - 1 = 8 control points.
  std::vector<double> t(p + 1, 0.0);
  t.insert(t.end(), inner.begin(), inner.end());
  t.insert(t.end(), p + 1, 1.0);
  return t;
}

// Returns the span e with t[e] <= u < t[e+1], starting at p and never passing nCtrl - 1, so a u at
// or past the last interior knot stays in the final span. Example: t = {0,0,0,0,0.3,0.5,1,1,1,1},
// p = 3, nCtrl = 6, u = 0.4 gives e = 4, because t[4] = 0.3 <= 0.4 but t[5] = 0.5 > 0.4.
int spanOf(const std::vector<double>& t, int p, int nCtrl, double u) {
  int e = p;
  while (e < nCtrl - 1 && t[e + 1] <= u)
    ++e;
  return e;
}

TEST(DeBoor, ValueAndDerivativesMatchTheTextbookCurve) {
  const unsigned seed = 2024;
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> ctrl(-2.0, 2.0), uni(0.0, 1.0);
  for (int p : {3, 5}) {
    for (int trial = 0; trial < 10; ++trial) {
      // The interior knot count cycles through 4, 5, 6 across the trials.
      std::vector<double> t = clampedKnots(p, 4 + trial % 3, gen);
      const int nCtrl = static_cast<int>(t.size()) - p - 1;
      std::vector<double> P(nCtrl);
      for (double& v : P)
        v = ctrl(gen);
      for (int n = 0; n < 40; ++n) {
        // Keeping u within [0.001, 0.999) leaves u - h and u + h inside [0, 1] for the central
        // differences below.
        const double u = 0.001 + 0.998 * uni(gen);
        const int e = spanOf(t, p, nCtrl, u);
        SCOPED_TRACE("p=" + std::to_string(p) + " u=" + std::to_string(u));
        // deBoerCox gets the first control index of the span, e - p, and must agree with the
        // direct basis sum.
        EXPECT_NEAR(deBoerCox(p, P.data(), t.data(), u, e - p, p), curve(P, p, t, u), 1e-12);
        // r-th derivative: sum_i D'(i, r) N(i + r, p - r), against central
        // differences of the textbook curve.
        const double h = 1e-5;
        // fd[0] only pads the array so that fd[r] is indexed by the derivative order r.
        const double fd[3] = {
            0.0, (curve(P, p, t, u + h) - curve(P, p, t, u - h)) / (2 * h),
            (curve(P, p, t, u + h) - 2 * curve(P, p, t, u) + curve(P, p, t, u - h)) / (h * h)};
        for (int r = 1; r <= 2; ++r) {
          double d = 0.0;
          // The sum covers the nCtrl - r derivative coefficients, each weighted by the degree p -
          // r basis function shifted by r.
          for (int i = 0; i + r < nCtrl; ++i)
            d += deBoerCoxDv(p, P.data(), t.data(), i, r) * Bbase(i + r, p - r, t.data(), u);
          // The second difference divides rounding errors of about 1e-16 by h squared, 1e-10, so
          // its tolerance is far looser than that of the first derivative.
          const double scale = 1.0 + std::fabs(fd[r]);
          EXPECT_NEAR(d, fd[r], (r == 1 ? 1e-6 : 1e-2) * scale) << "r=" << r;
        }
      }
    }
  }
}

// Diagonally dominant random band of the given half width, full storage.
std::vector<double> randomBand(int n, int width, std::mt19937& gen) {
  // Diagonal entries lie in (2w, 2w+2) and each row has at most 2w off-diagonal entries of
  // magnitude below 1, so every matrix is strictly diagonally dominant and nonsingular.
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0);
  for (int r = 0; r < n; ++r)
    for (int c = std::max(0, r - width); c <= std::min(n - 1, r + width); ++c)
      A[r * n + c] = (r == c) ? 2.0 * width + 1.0 + uni(gen) : uni(gen);
  return A;
}

TEST(BandSolvers, AgreeWithDenseEliminationInBothStorageForms) {
  const unsigned seed = 99;
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uni(-5.0, 5.0);
  // Sizes 1 and 2 exercise bands cut off by the matrix edges.
  for (int n : {1, 2, 3, 5, 17, 300}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<double> b(n);
    for (double& v : b)
      v = uni(gen);

    std::vector<double> A3 = randomBand(n, 1, gen);
    // Row storage is three blocks of n: the sub-diagonal at rows[j] (rows[0] stays 0), the
    // diagonal at rows[n+j], the super-diagonal at rows[2n+j] (the last stays 0); the same matrix
    // is then passed in full storage with the flag true.
    std::vector<double> rows(3 * n, 0.0);
    for (int j = 0; j < n; ++j) {
      if (j > 0)
        rows[j] = A3[j * n + j - 1];
      rows[n + j] = A3[j * n + j];
      if (j + 1 < n)
        rows[2 * n + j] = A3[j * n + j + 1];
    }
    const std::vector<double> x3 = denseSolve(A3, b);
    std::vector<double> x(n);
    ASSERT_TRUE(arrayInvChasing(x.data(), rows.data(), b.data(), n, false));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], x3[i], 1e-12);
    ASSERT_TRUE(arrayInvChasing(x.data(), A3.data(), b.data(), n, true));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], x3[i], 1e-12);

    std::vector<double> A5 = randomBand(n, 2, gen);
    // Compact storage has five entries per row, column c holding A[r][r+c-2], so c = 2 is the
    // diagonal; slots falling outside the matrix stay zero.
    std::vector<double> compact(5 * n, 0.0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < 5; ++c)
        if (r + c - 2 >= 0 && r + c - 2 < n)
          compact[5 * r + c] = A5[r * n + r + c - 2];
    const std::vector<double> x5 = denseSolve(A5, b);
    // Copies taken before the calls let the test confirm that neither the band nor the right-hand
    // side is modified.
    const std::vector<double> compactCopy = compact, bCopy = b;
    // chasingMethod5 prints to standard output, so the output is captured and discarded here.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chasingMethod5(compact.data(), b.data(), n, x.data(), true));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], x5[i], 1e-12);
    ASSERT_TRUE(chasingMethod5(A5.data(), b.data(), n, x.data(), false));
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], x5[i], 1e-12);
    EXPECT_EQ(compact, compactCopy);  // inputs are left alone
    EXPECT_EQ(b, bCopy);
  }
}

TEST(BandSolvers, PentadiagonalPrintsItsFirstTwoForwardValues) {
  // A diagonal 3 by 3 system with diagonal 2, 4, 1 and right side 1, 6, 5 has solution 0.5, 1.5,
  // 5, so the first two forward values printed equal the solution.
  double band[15] = {0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0};
  double rhs[3] = {1, 6, 5}, x[3];
  const std::string text = printed([&] { EXPECT_TRUE(chasingMethod5(band, rhs, 3, x, true)); });
  EXPECT_EQ(text, "0.500000 1.500000 ");
  EXPECT_DOUBLE_EQ(x[2], 5.0);
}

TEST(BandSolvers, SingularRefusedAndBadInput) {
  // Tridiagonal [[1, 1, 0], [1, 1, 1], [0, 1, 2]]: the second pivot vanishes.
  double rows3[9] = {0, 1, 1, 1, 1, 2, 1, 1, 0};
  double full3[9] = {1, 1, 0, 1, 1, 1, 0, 1, 2};
  // The 0.5 at row 0, column 2 lies outside the tridiagonal band.
  double notTri[9] = {1, 0, 0.5, 0, 1, 0, 0, 0, 1};
  double rhs[5] = {1, 2, 3, 4, 5}, x[5];
  EXPECT_FALSE(arrayInvChasing(x, rows3, rhs, 3, false));
  EXPECT_FALSE(arrayInvChasing(x, full3, rhs, 3, true));
  EXPECT_FALSE(arrayInvChasing(x, notTri, rhs, 3, true)) << "entries off the band";
  // A null output pointer and a size of zero must both be refused.
  EXPECT_FALSE(arrayInvChasing(nullptr, rows3, rhs, 3, false));
  EXPECT_FALSE(arrayInvChasing(x, rows3, rhs, 0, false));

  // Pentadiagonal with a zero first pivot, and a full matrix with a corner entry.
  double band5[25] = {};
  for (int r = 0; r < 5; ++r)
    band5[5 * r + 2] = (r == 0) ? 0.0 : 1.0;
  double full5[25] = {};
  for (int r = 0; r < 5; ++r)
    full5[5 * r + r] = 1.0;
  // full5[4] is row 0, column 4, outside the pentadiagonal band.
  full5[4] = 1.0;
  printed([&] {
    EXPECT_FALSE(chasingMethod5(band5, rhs, 5, x, true));
    EXPECT_FALSE(chasingMethod5(full5, rhs, 5, x, false)) << "entries off the band";
    EXPECT_FALSE(chasingMethod5(nullptr, rhs, 5, x, true));
    EXPECT_FALSE(chasingMethod5(band5, rhs, 5, nullptr, true));
  });
  // The 1 by 1 system 1e-300 x = 1e300 has solution 1e600, which overflows to infinity.
  double huge[5] = {0, 0, 1e-300, 0, 0};
  double big[1] = {1e300};
  printed([&] { EXPECT_FALSE(chasingMethod5(huge, big, 1, x, true)) << "non-finite solution"; });
}

}  // namespace
