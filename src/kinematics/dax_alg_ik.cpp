// Closed-form inverse kinematics: joint 1 from the wrist point, joints 5 and
// 6 from the orientation, then a planar two-link problem for joints 2 and 3
// and joint 4 from the wrist-link direction. A singular wrist (joint 5 at 0
// or pi) leaves the arm redundant: there joint 2 follows the reference, or,
// when the arm is (nearly) stretched, the wrist link is laid along the
// direction of the wrist point.
//
// The eight candidates share most of their work: the two joint-1 values share
// the wrist point, the two joint-5 values of one joint-1 value share joint 6
// and the wrist-link direction up to a half turn, and the two elbow values of
// one planar problem share its cosine. What is left (every arccosine and
// arctangent) is taken in a few batches through one branch-free kernel, so
// that the compiler can run the lanes side by side.
#include "dax_alg_ik.h"

#include <cmath>
#include <limits>

#include "dax_alg_atan2.h"
#include "dax_alg_model.h"
#include "dax_alg_sincos.h"

namespace {

using dax_alg::Double2;
using dax_alg::Mask2;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kSinPi = 1.2246467991473532e-16;  // sin(pi) in double
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Elbow tolerance in cos q3: first pass, and second pass for targets just
// beyond reach (the caller's position check decides about those).
constexpr double kElbowTol = 1.0001;
constexpr double kElbowTolRetry = 1.046;
// Beyond this |cos q3| the elbow counts as stretched (or folded): one value.
constexpr double kElbowLimit = 0.9999999999995;

// antiSinCos of two lanes: NaN where s and c are both zero or their squared
// norm is not finite, pi for (-0, negative).
inline dax_alg::Double2 antiSinCosPair(dax_alg::Double2 s, dax_alg::Double2 c) {
  using namespace dax_alg;
  const Double2 n2 = s * s + c * c;
  const Mask2 ok = (n2 > 0.0) & (n2 <= std::numeric_limits<double>::max());
  const Double2 a = atan2Pair(s, c);
  return select2(ok, select2(a <= -kPi, splat2(kPi), a), splat2(kNaN));
}

// Brings a finite angle into (-pi, pi]; non-finite values pass unchanged.
// The solver's sums lie within three half turns of the range: one turn
// either way, as masks (the direction is as good as random to a branch
// predictor); anything further out goes round the loop.
double wrapPi(double a) {
  a += a <= -kPi ? kTwoPi : 0.0;
  a -= a > kPi ? kTwoPi : 0.0;
  if (__builtin_expect(a <= -kPi || a > kPi, 0) && std::isfinite(a)) {
    while (a <= -kPi)
      a += kTwoPi;
    while (a > kPi)
      a -= kTwoPi;
  }
  return a;
}

struct Candidates {
  double (*sol)[8];
  int count;
  unsigned exact;  // bit k: candidate k reaches the target by construction
  void append(double q1, double q2, double q3, double q4, double q5, double q6, bool isExact) {
    if (count >= 8)
      return;
    sol[0][count] = q1;
    sol[1][count] = q2;
    sol[2][count] = q3;
    sol[3][count] = q4;
    sol[4][count] = q5;
    sol[5][count] = q6;
    if (isExact)
      exact |= 1u << count;
    ++count;
  }
};

// Target after the half turn about base z.
struct Target {
  double r11, r12, r13, r21, r22, r23, r31, r32, r33;
  double tx, ty, tz;
};

// One planar two-link problem a2*e(q2) + a3*e(q2 - q3) = (w, B), with
// e(a) = (sin a, cos a). Its elbow values are +-acos(C) in this order, or one
// value (0 or pi) at the stretched or folded limit, or none beyond the
// tolerance; a value whose joint-2 direction comes out longer than 1.0001 is
// dropped. prepare() leaves the arctangents to the caller, so that those of
// several problems run side by side, and finish() takes them back.
struct Planar {
  double C;
  double s3;       // sin of the first elbow value
  Double2 sv, cv;  // joint-2 direction of each elbow value
  bool kept[2];
  double q2[2], q3[2];

  void prepare(double w, double B) {
    using namespace dax_alg;
    C = (w * w + B * B - a2 * a2 - a3 * a3) / (2.0 * a2 * a3);
    // sin(acos C), factored so that it stays accurate for |C| near 1; at the
    // limit the sine of the single value 0 or pi.
    s3 = twoValued() ? std::sqrt((1.0 - C) * (1.0 + C)) : (C > 0 ? 0.0 : kSinPi);
    // k1 keeps the unclamped C, so a target just beyond reach still gives
    // the direction of the stretched (or folded) arm. The two elbow values
    // differ only in the sign of k2: one divisor for both.
    const double k1 = a2 + a3 * C;
    const double k2 = a3 * s3;
    const double invD = 1.0 / (k1 * k1 + k2 * k2);
    const Double2 k2v = {k2, -k2};
    sv = (k2v * B + k1 * w) * invD;
    cv = (k1 * B - k2v * w) * invD;
    const Mask2 tooLong = sv * sv + cv * cv > 1.0001;
    kept[0] = tooLong[0] == 0;
    kept[1] = tooLong[1] == 0;
  }

  bool twoValued() const { return std::fabs(C) <= kElbowLimit; }

  // q2v: antiSinCos of (sv, cv); acosC: antiSinCos(s3, C).
  void finish(Double2 q2v, double acosC) {
    q2[0] = q2v[0];
    q2[1] = q2v[1];
    q3[0] = twoValued() ? acosC : (C > 0 ? 0.0 : kPi);
    q3[1] = -acosC;
  }

  // Appends the elbow values within tau: joint 4 from the wrist-link
  // direction psi = q2 - q3 + q4. Two-valued elbows are exact when `exact`.
  void append(Candidates& out, double tau, double q1, double psi, double q5, double q6, bool exact)
      const {
    if (!(std::fabs(C) <= tau))
      return;
    const int count = twoValued() ? 2 : 1;
    for (int e = 0; e < count; ++e) {
      if (!kept[e])
        continue;
      out.append(q1, q2[e], q3[e], wrapPi(psi - q2[e] + q3[e]), q5, q6, exact && count == 2);
    }
  }
};

// The direction opposite to the angle a of (-pi, pi], in (-pi, pi]: what
// antiSinCos(-s, -c) gives for a = antiSinCos(s, c), within an ulp of pi.
double oppositeAngle(double a) {
  return a > 0.0 ? a - kPi : a + kPi;
}

// Stretched (or folded) arm on a singular wrist: the wrist link is laid along
// the wrist-point direction beta (q3b = 0) or against it (q3b = pi), and the
// remaining two links are solved exactly, so every reachable target of the
// band gets a candidate that reaches it.
void stretchedWrist(Candidates& out,
                    double l,
                    double m,
                    double q1,
                    double q5,
                    double q6v,
                    double sign5,
                    double q3b) {
  using namespace dax_alg;
  const double n = std::sqrt(l * l + m * m);
  const double beta = antiSinCos(l / n, m / n);
  const double x = wrapPi(beta + q3b);
  const double w = l - d5 * std::sin(x);
  const double B = m - d5 * std::cos(x);
  Planar planar;
  planar.prepare(w, B);
  const Double2 acosC = antiSinCosPair(Double2{planar.s3, 0.0}, Double2{planar.C, 1.0});
  planar.finish(antiSinCosPair(planar.sv, planar.cv), acosC[0]);
  planar.append(out, kElbowTol, q1, x, q5, q6v - x * sign5, false);
}

// Singular wrist (q5 = 0 or pi): only q6 -/+ (q2 - q3 + q4) is fixed by the
// orientation; joint 2 follows the reference.
void singularWrist(Candidates& out,
                   const Target& t,
                   const double* qref,
                   double q1,
                   double s1,
                   double c1,
                   double q5,
                   double sign5) {
  using namespace dax_alg;
  const double q6v = antiSinCos(-t.r31, t.r32);
  const double l = (t.r13 * d6 - t.tx) * c1 + (t.ty - t.r23 * d6) * s1;
  const double m = t.tz - d1 - d6 * t.r33;
  const double L = a2 + a3 + d5;
  if (std::fabs(std::fabs(l) - L) < 1e-4 || std::fabs(std::fabs(m) - L) < 1e-4) {
    // Stretched horizontally or vertically.
    stretchedWrist(out, l, m, q1, q5, q6v, sign5, 0.0);
    return;
  }
  const double n = std::sqrt(m * m + l * l);
  const double K1 = (d5 * d5 + n * n - a2 * a2 - a3 * a3) / (2.0 * a2 * a3);
  const double K2 = -n * d5 / (a2 * a3);
  if (!(std::fabs(K1) <= 1.0 - K2 + 1e-4))
    return;
  if (std::fabs(K1) > 1.0 - K2 - 1e-4) {
    // Stretched (K1 > 0) or folded (K1 < 0) at any other angle.
    stretchedWrist(out, l, m, q1, q5, q6v, sign5, K1 > 0 ? 0.0 : kPi);
    return;
  }
  const double q2 = qref[1];
  const double c = std::cos(qref[2]);
  const double lo = K1 + K2;
  const double hi = K1 - K2;
  double q3;
  if (lo <= c && c <= hi) {
    q3 = qref[2];
  } else {
    if (lo > c && std::fabs(lo) <= 1.0) {
      q3 = std::acos(lo);
    } else if (c > hi && std::fabs(hi) <= 1.0) {
      q3 = std::acos(hi);
    } else {
      return;
    }
    if (std::fabs(q3 - qref[2]) > std::fabs(qref[2] + q3))
      q3 = -q3;
  }
  const double x = antiSinCos((l - a2 * std::sin(q2) - a3 * std::sin(q2 - q3)) / d5,
                              (m - a2 * std::cos(q2) - a3 * std::cos(q2 - q3)) / d5);
  out.append(q1, q2, q3, q3 + x - q2, q5, q6v - x * sign5, false);
}

// Regular wrists of up to two joint-1 values. For each: joint 5 (+-acos c5),
// joint 6 and the wrist-link direction psi = q2 - q3 + q4 of the positive
// joint-5 value, and one planar problem per joint-5 value. Turning joint 5
// the other way negates sin q5 and with it the projections that give joint 6
// and psi, so those of the negative value are the opposite directions. None
// of the arctangents depends on another: all of them are taken in one batch.
// The elbow tolerance only decides which values are appended, so a second
// pass with a wider one needs no new solution.
struct RegularWrists {
  int n = 0;
  double q1[2], c5[2], s1[2], c1[2];
  double q5[2], q6[2], psi[2];  // of the positive joint-5 value
  Planar planar[4];             // wrist i: 2i for +q5, 2i + 1 for -q5

  void add(double q1v, double s1v, double c1v, double c5v) {
    q1[n] = q1v;
    s1[n] = s1v;
    c1[n] = c1v;
    c5[n] = c5v;
    ++n;
  }

  void solve(const Target& t) {
    using namespace dax_alg;
    // Arctangent lanes: (q6, psi) per wrist, joint 5 of both wrists, the
    // two joint-2 values per planar problem, acos C of two problems.
    Double2 ys[9], xs[9];
    int lanes = 0;
    // A second lane with one wrist stays (0, 1).
    Double2 s5v = {0.0, 0.0}, c5v = {1.0, 1.0};
    const double B0 = t.tz - d1 - d6 * t.r33;
    for (int i = 0; i < n; ++i) {
      // sin(acos c5), factored so that it stays accurate for |c5| near 1.
      const double s5 = std::sqrt((1.0 - c5[i]) * (1.0 + c5[i]));
      s5v[i] = s5;
      c5v[i] = c5[i];
      // The projections u, v of the flange x and y axes, over sin q5: only
      // their direction counts, so the division by sin q5 cancels out.
      const double u = t.r21 * c1[i] + t.r11 * s1[i];
      const double v = t.r22 * c1[i] + t.r12 * s1[i];
      const double inv = 1.0 / std::sqrt(u * u + v * v);
      const double uh = u * inv;
      const double vh = v * inv;
      const double m = s5 * t.r33 - c5[i] * t.r31 * uh - c5[i] * t.r32 * vh;
      const double o = t.r32 * uh - t.r31 * vh;
      ys[lanes] = Double2{vh, m};
      xs[lanes] = Double2{uh, o};
      ++lanes;
      const double w0 = t.ty * s1[i] - t.tx * c1[i] + d6 * (t.r13 * c1[i] - t.r23 * s1[i]);
      planar[2 * i].prepare(w0 - d5 * m, B0 - d5 * o);
      planar[2 * i + 1].prepare(w0 + d5 * m, B0 + d5 * o);
    }
    const int wristLanes = lanes;
    ys[lanes] = s5v;
    xs[lanes] = c5v;
    ++lanes;
    const int planarLanes = lanes;
    for (int p = 0; p < 2 * n; ++p) {
      ys[lanes] = planar[p].sv;
      xs[lanes] = planar[p].cv;
      ++lanes;
    }
    const int acosLanes = lanes;
    for (int p = 0; p < 2 * n; p += 2) {
      ys[lanes] = Double2{planar[p].s3, planar[p + 1].s3};
      xs[lanes] = Double2{planar[p].C, planar[p + 1].C};
      ++lanes;
    }
    Double2 a[9];
    for (int k = 0; k < lanes; ++k)
      a[k] = antiSinCosPair(ys[k], xs[k]);
    for (int i = 0; i < n; ++i) {
      q6[i] = a[i][0];
      psi[i] = a[i][1];
      q5[i] = a[wristLanes][i];
    }
    for (int p = 0; p < 2 * n; ++p) {
      planar[p].finish(a[planarLanes + p], a[acosLanes + p / 2][p % 2]);
    }
  }

  // Candidates of wrist i in the order +q5, -q5.
  void append(Candidates& out, int i, double tau, bool exact) const {
    planar[2 * i].append(out, tau, q1[i], psi[i], q5[i], q6[i], exact);
    planar[2 * i + 1].append(out, tau, q1[i], oppositeAngle(psi[i]), -q5[i], oppositeAngle(q6[i]),
                             exact);
  }
};

}  // namespace

double antiSinCos(double s, double c) {
  return antiSinCosPair(dax_alg::splat2(s), dax_alg::splat2(c))[0];
}

int ComputeIkLib(double* qref, double* eerot, double* eetrans, double (*sol)[8]) {
  return ComputeIkLib(qref, eerot, eetrans, sol, nullptr);
}

int ComputeIkLib(double* qref, double* eerot, double* eetrans, double (*sol)[8], unsigned* exact) {
  if (exact != nullptr)
    *exact = 0;
  if (qref == nullptr || eerot == nullptr || eetrans == nullptr || sol == nullptr)
    return 0;
  using namespace dax_alg;
  // Half turn about base z.
  for (int i = 0; i < 6; ++i)
    eerot[i] = -eerot[i];
  eetrans[0] = -eetrans[0];
  eetrans[1] = -eetrans[1];
  const Target t{eerot[0], eerot[1], eerot[2], eerot[3],   eerot[4],   eerot[5],
                 eerot[6], eerot[7], eerot[8], eetrans[0], eetrans[1], eetrans[2]};

  // Joint 1 from the wrist point's horizontal distance to the base axis: its
  // direction phi, and alpha = acos(d2 / rho) as an arctangent in the same
  // batch.
  const double wx = t.tx - d6 * t.r13;
  const double wy = t.ty - d6 * t.r23;
  const double rho = std::sqrt(wx * wx + wy * wy);
  if (!(rho >= d2 - 0.0125))
    return 0;
  const bool onePair = d2 / rho > 0.9999999998;
  double q1s[2];
  int n1;
  {
    const Double2 ang = antiSinCosPair(
        Double2{wx, onePair ? 0.0 : std::sqrt((rho - d2) * (rho + d2))}, Double2{wy, d2});
    const double phi = ang[0];
    if (onePair) {
      n1 = 1;
      q1s[0] = phi;
    } else {
      n1 = 2;
      const double alpha = ang[1];
      q1s[0] = phi + alpha;
      if (q1s[0] > kPi)
        q1s[0] -= kTwoPi;
      q1s[1] = phi - alpha;
      if (q1s[1] <= -kPi)
        q1s[1] += kTwoPi;
    }
  }

  // Joint 5 per joint-1 value: out of reach, singular or regular.
  enum Kind { kSkip, kSingular, kRegular };
  Kind kind[2] = {kSkip, kSkip};
  double s1[2], c1[2], c5[2];
  int wristOf[2] = {-1, -1};
  RegularWrists wrists;
  for (int i = 0; i < n1; ++i) {
    sinCos(q1s[i], s1[i], c1[i]);
    c5[i] = t.r23 * c1[i] + t.r13 * s1[i];
    if (!(std::fabs(c5[i]) <= 1.0001))
      continue;
    if (std::fabs(c5[i]) > 0.99999994) {
      kind[i] = kSingular;
      continue;
    }
    kind[i] = kRegular;
    wristOf[i] = wrists.n;
    wrists.add(q1s[i], s1[i], c1[i], c5[i]);
  }
  if (wrists.n > 0)
    wrists.solve(t);

  // Candidates in the order joint-1 value, joint-5 value, elbow value. A
  // regular wrist with a two-valued elbow is exact when joint 1 is too (two
  // joint-1 values: its arccosine is well inside its range).
  Candidates out{sol, 0, 0};
  for (int i = 0; i < n1; ++i) {
    if (kind[i] == kSingular) {
      const double sign5 = c5[i] > 0 ? 1.0 : -1.0;
      singularWrist(out, t, qref, q1s[i], s1[i], c1[i], c5[i] > 0 ? 0.0 : kPi, sign5);
    } else if (kind[i] == kRegular) {
      wrists.append(out, wristOf[i], kElbowTol, n1 == 2);
    }
  }

  // Nothing within reach: once more with a wider elbow tolerance, for
  // targets just beyond it; the caller's position check decides.
  if (out.count == 0) {
    for (int r = 0; r < wrists.n; ++r)
      wrists.append(out, r, kElbowTolRetry, false);
  }
  if (exact != nullptr)
    *exact = out.exact;
  return out.count;
}
