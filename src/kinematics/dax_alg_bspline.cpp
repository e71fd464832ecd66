// B-spline basis, de Boor evaluation and banded solvers.
#include "dax_alg_bspline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>

#include "dax_alg_output.h"

namespace {

// Every division by a knot span (basis, de Boor and derivative routines) treats a difference no
// larger than this as zero.
constexpr double kKnotEps = 1e-5;
// A pivot at or below this fraction of its row's largest entry marks the
// system as singular (or as needing the pivoting these solvers do not do).
constexpr double kPivotRel = 1e-12;
// deBoerCox and deBoerCoxDv keep a 32-entry stack array, enough for r up to 31. A larger r goes to
// the recursive versions.
constexpr int kMaxLocalLevels = 32;

// Scratch on the stack up to N doubles, else on the heap (nothrow).
template <std::size_t N>
class Scratch {
 public:
  // Up to N doubles use the array inside the object. Larger n asks the heap with nothrow new, so
  // get() returns null on failure and each caller must test it.
  explicit Scratch(std::size_t n) {
    if (n <= N) {
      data_ = local_;
    } else {
      heap_ = new (std::nothrow) double[n];
      data_ = heap_;
    }
  }
  // heap_ stays null when the local array was used, and delete[] on null does nothing.
  ~Scratch() { delete[] heap_; }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  double* get() { return data_; }

 private:
  double local_[N];
  double* heap_ = nullptr;
  double* data_ = nullptr;
};

// Recursive de Boor triangle, used only when r >= kMaxLocalLevels. It recomputes shared subterms,
// so it can make up to 2^r calls.
double deBoerRecursive(int k, const double* ctrl, const double* knots, double u, int i, int r) {
  if (r <= 0)
    return ctrl[i];
  const double den = knots[i + k + 1] - knots[i + r];
  const double lo = deBoerRecursive(k, ctrl, knots, u, i, r - 1);
  // A vanishing span keeps the lower-level point, matching the skipped update in deBoerCox.
  if (std::fabs(den) <= kKnotEps)
    return lo;
  const double alpha = (u - knots[i + r]) / den;
  return alpha * deBoerRecursive(k, ctrl, knots, u, i + 1, r - 1) + (1.0 - alpha) * lo;
}

// Recursive derivative triangle for r >= kMaxLocalLevels. A vanishing span contributes a zero
// factor, as in deBoerCoxDv.
double deBoerDvRecursive(int k, const double* ctrl, const double* knots, int i, int r) {
  if (r <= 0)
    return ctrl[i];
  const double den = knots[i + k + 1] - knots[i + r];
  const double f = (std::fabs(den) <= kKnotEps) ? 0.0 : 1.0 / den;
  return (k - r + 1) *
         (deBoerDvRecursive(k, ctrl, knots, i + 1, r - 1) -
          deBoerDvRecursive(k, ctrl, knots, i, r - 1)) *
         f;
}

// Relative test. Example: with row entries up to 4 in magnitude, the pivot must exceed 4e-12. A
// NaN or infinite pivot always fails.
bool pivotOk(double pivot, double rowMax) {
  return std::isfinite(pivot) && std::fabs(pivot) > kPivotRel * rowMax;
}

// Full n x n storage is accepted only when nothing lies beyond `width`
// diagonals of the main one.
bool onlyBand(const double* full, int n, int width) {
  // Example: with width 1 and n = 3, entries (0,2) and (2,0) must be 0.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (std::abs(r - c) > width && full[static_cast<std::size_t>(r) * n + c] != 0.0)
        return false;
  return true;
}

}  // namespace

double Bbase(int i, int k, double* knots, double u) {
  if (knots == nullptr || k < 0)
    return 0.0;
  if (k == 0) {
    if (u < knots[i])
      return 0.0;
    if (u < knots[i + 1])
      return 1.0;
    return (std::fabs(knots[i + 1] - knots[i]) <= kKnotEps) ? 1.0 : 0.0;
  }
  // A term whose knot difference vanishes is dropped, the 0/0 = 0 convention of the Cox-de Boor
  // recursion.
  double value = 0.0;
  const double d1 = knots[i + k] - knots[i];
  if (std::fabs(d1) > kKnotEps)
    value += (u - knots[i]) / d1 * Bbase(i, k - 1, knots, u);
  const double d2 = knots[i + k + 1] - knots[i + 1];
  if (std::fabs(d2) > kKnotEps)
    value += (knots[i + k + 1] - u) / d2 * Bbase(i + 1, k - 1, knots, u);
  return value;
}

double deBoerCox(int k, double* ctrl, double* knots, double u, int i, int r) {
  if (ctrl == nullptr || knots == nullptr)
    return 0.0;
  if (r <= 0)
    return ctrl[i];
  if (r >= kMaxLocalLevels)
    return deBoerRecursive(k, ctrl, knots, u, i, r);
  // d[s] holds D(i + s, level); each level combines neighbours in place.
  double d[kMaxLocalLevels];
  // d holds r + 1 entries, which kMaxLocalLevels bounds because larger r has already returned.
  for (int s = 0; s <= r; ++s)
    d[s] = ctrl[i + s];
  // s runs upward, so d[s + 1] still holds the previous level when d[s] is overwritten. Example r
  // = 3: level 1 updates d[0..2], level 2 updates d[0..1], and level 3 leaves the result in d[0].
  for (int level = 1; level <= r; ++level) {
    for (int s = 0; s <= r - level; ++s) {
      const int j = i + s;
      const double den = knots[j + k + 1] - knots[j + level];
      if (std::fabs(den) <= kKnotEps)
        continue;  // D(j, level) = D(j, level - 1)
      const double alpha = (u - knots[j + level]) / den;
      d[s] = alpha * d[s + 1] + (1.0 - alpha) * d[s];
    }
  }
  return d[0];
}

double deBoerCoxDv(int k, double* ctrl, double* knots, int i, int r) {
  if (ctrl == nullptr || knots == nullptr)
    return 0.0;
  if (r <= 0)
    return ctrl[i];
  if (r >= kMaxLocalLevels)
    return deBoerDvRecursive(k, ctrl, knots, i, r);
  double d[kMaxLocalLevels];
  for (int s = 0; s <= r; ++s)
    d[s] = ctrl[i + s];
  // Same in-place triangle with the derivative recurrence. A vanishing span sets that entry to 0
  // instead of keeping it.
  for (int level = 1; level <= r; ++level) {
    for (int s = 0; s <= r - level; ++s) {
      const int j = i + s;
      const double den = knots[j + k + 1] - knots[j + level];
      const double f = (std::fabs(den) <= kKnotEps) ? 0.0 : 1.0 / den;
      d[s] = (k - level + 1) * (d[s + 1] - d[s]) * f;
    }
  }
  return d[0];
}

namespace {

// Thomas sweep over a tridiagonal matrix read through sub/diag/sup(j).
template <class Sub, class Diag, class Sup>
bool thomas(double* x, const double* rhs, int n, double* beta, Sub sub, Diag diag, Sup sup) {
  // Forward sweep: y goes into x.
  for (int j = 0; j < n; ++j) {
    // The first row has no sub-diagonal entry and the last no super-diagonal one. Those entries
    // are never read, so the full-storage accessors are never asked for column -1 or n.
    const double s = (j > 0) ? sub(j) : 0.0;
    const double u = (j + 1 < n) ? sup(j) : 0.0;
    // m is the pivot after eliminating the sub-diagonal, and beta[j] = u / m is kept for the back
    // substitution. rowMax uses the original row entries, so the pivot is measured against the
    // unmodified row.
    const double m = diag(j) - ((j > 0) ? beta[j - 1] * s : 0.0);
    const double rowMax = std::max({std::fabs(s), std::fabs(diag(j)), std::fabs(u)});
    if (!pivotOk(m, rowMax))
      return false;
    beta[j] = u / m;
    // rhs[j] is read before x[j] is written, and only x[j - 1] is used, so rhs may alias x.
    x[j] = (rhs[j] - ((j > 0) ? x[j - 1] * s : 0.0)) / m;
  }
  // Back substitution: x[j] -= beta[j] * x[j + 1], from the second-to-last row up.
  for (int j = n - 2; j >= 0; --j)
    x[j] -= beta[j] * x[j + 1];
  for (int j = 0; j < n; ++j)
    if (!std::isfinite(x[j]))
      return false;
  return true;
}

}  // namespace

bool arrayInvChasingScratch(double* x, const double* band, const double* rhs, int n, double* beta) {
  if (x == nullptr || band == nullptr || rhs == nullptr || beta == nullptr || n < 1)
    return false;
  const std::size_t sn = static_cast<std::size_t>(n);
  // Band form: the sub-diagonal sits at [0, n), the diagonal at [n, 2n) and the super-diagonal at
  // [2n, 3n).
  return thomas(
      x, rhs, n, beta, [=](int j) { return band[j]; }, [=](int j) { return band[sn + j]; },
      [=](int j) { return band[2 * sn + j]; });
}

bool arrayInvChasing(double* x, double* band, double* rhs, int n, bool fullStorage) {
  if (x == nullptr || band == nullptr || rhs == nullptr || n < 1)
    return false;
  const std::size_t sn = static_cast<std::size_t>(n);
  Scratch<256> scratch(sn);
  double* beta = scratch.get();
  if (beta == nullptr)
    return false;
  if (!fullStorage)
    return arrayInvChasingScratch(x, band, rhs, n, beta);
  // The full matrix is checked to be tridiagonal before the sweep; the accessors then read row j,
  // columns j-1..j+1.
  if (!onlyBand(band, n, 1))
    return false;
  return thomas(
      x, rhs, n, beta, [=](int j) { return band[j * sn + j - 1]; },
      [=](int j) { return band[j * sn + j]; }, [=](int j) { return band[j * sn + j + 1]; });
}

bool chasingFactor5(double* band, int n) {
  if (band == nullptr || n < 1)
    return false;
  // Rows are factored in increasing order and overwritten in place. When row i reads r1 and r2,
  // they already hold the factors of rows i-1 and i-2, stored as e, gamma, mu (L) and alpha, beta
  // (U).
  for (int i = 0; i < n; ++i) {
    double* row = band + 5 * static_cast<std::size_t>(i);
    const double e = (i >= 2) ? row[0] : 0.0;
    const double c = (i >= 1) ? row[1] : 0.0;
    const double d = row[2];
    const double a = (i + 1 < n) ? row[3] : 0.0;
    const double b = (i + 2 < n) ? row[4] : 0.0;
    const double rowMax =
        std::max({std::fabs(e), std::fabs(c), std::fabs(d), std::fabs(a), std::fabs(b)});
    const double* r1 = (i >= 1) ? row - 5 : nullptr;
    const double* r2 = (i >= 2) ? row - 10 : nullptr;
    // L has e, gamma, mu on its row; U is unit upper with alpha, beta.
    const double gamma = c - (r2 ? e * r2[3] : 0.0);
    // mu = d - e * beta(i-2) - gamma * alpha(i-1). alpha and b / mu are the two super-diagonals of
    // the unit upper factor.
    const double mu = d - (r2 ? e * r2[4] : 0.0) - (r1 ? gamma * r1[3] : 0.0);
    if (!pivotOk(mu, rowMax))
      return false;
    const double alpha = (a - (r1 ? gamma * r1[4] : 0.0)) / mu;
    row[0] = e;
    row[1] = gamma;
    row[2] = mu;
    row[3] = alpha;
    row[4] = b / mu;
  }
  return true;
}

// Forward substitution with L, then back substitution with U. rhs[i] is read before x[i] is
// written, so rhs may be x. The print happens only when n >= 2.
void chasingSolve5(const double* factors, const double* rhs, int n, double* x, bool printHead) {
  for (int i = 0; i < n; ++i) {
    const double* row = factors + 5 * static_cast<std::size_t>(i);
    double y = rhs[i];
    if (i >= 2)
      y -= row[0] * x[i - 2];
    if (i >= 1)
      y -= row[1] * x[i - 1];
    x[i] = y / row[2];
    if (printHead && i == 1)
      dax_alg_printf("%f %f ", x[0], x[1]);
  }
  for (int i = n - 2; i >= 0; --i) {
    const double* row = factors + 5 * static_cast<std::size_t>(i);
    x[i] -= row[3] * x[i + 1];
    if (i + 2 < n)
      x[i] -= row[4] * x[i + 2];
  }
}

bool chasingMethod5(double* band, double* rhs, int n, double* x, bool compact) {
  if (band == nullptr || rhs == nullptr || x == nullptr || n < 1)
    return false;
  if (!compact && !onlyBand(band, n, 2))
    return false;
  const std::size_t sn = static_cast<std::size_t>(n);
  // 5 * 64 doubles on the stack cover up to 64 rows; more rows use the heap.
  Scratch<5 * 64> scratch(5 * sn);
  double* lu = scratch.get();
  if (lu == nullptr)
    return false;
  // Copies the matrix into compact rows for columns i-2..i+2, with 0 for columns outside 0..n-1
  // (row 0 gets 0, 0 in its first two slots). Only lu is factored, so band stays unchanged.
  for (std::size_t i = 0; i < sn; ++i) {
    for (int c = 0; c < 5; ++c) {
      const long col = static_cast<long>(i) + c - 2;
      const bool inside = col >= 0 && col < n;
      double v = 0.0;
      if (inside)
        v = compact ? band[5 * i + c] : band[i * sn + static_cast<std::size_t>(col)];
      lu[5 * i + c] = v;
    }
  }
  if (!chasingFactor5(lu, n))
    return false;
  chasingSolve5(lu, rhs, n, x, true);
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i]))
      return false;
  return true;
}
