// Cubic and quintic B-spline trajectory interpolation.
#include "dax_alg_bspline_interp.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "dax_alg_bspline.h"
#include "dax_alg_path.h"
#include "dax_alg_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Quintic samples are 1/200 s apart in trajectory time, and derived durations are rounded to this
// grid.
constexpr double kRate = 200.0;  // samples per second of the quintic routines
// Beyond this many samples (about 14 hours at 200 per second) a trajectory is
// refused as if its storage could not be had.
constexpr double kMaxSamples = 1e7;

// Four-component dot product. For unit quaternions its absolute value is the cosine of half the
// rotation between them.
double dot4(const Ori& a, const Ori& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
Ori neg(const Ori& q) {
  return Ori{-q.w, -q.x, -q.y, -q.z};
}

// Replaces out's contents with `count` copies of `fill`; false when the
// storage cannot be had (nothing escapes as an exception).
bool fillSamples(std::vector<wayPoint_S>* out, std::size_t count, const wayPoint_S& fill) {
  try {
    // assign resizes and overwrites every element, so nothing from earlier content survives. On
    // failure out is emptied.
    out->assign(count, fill);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  out->clear();
  return false;
}

// Spline component c of a waypoint: the joints, or the position in
// Cartesian mode.
double& component(wayPoint_S& wp, bool cartesian, int c) {
  // c is 0..2 in Cartesian mode and 0..5 in joint mode, as the callers' K limits it.
  return cartesian ? wp.cartPos.positionVector[c] : wp.jointpos[c];
}

// Scratch of the quintic routines: the compact band (5 (N + 4)), the knots
// (N + 10), the control values and the right-hand side (N + 4 each), in the
// caller's work when it has more than 8 N + 37 doubles.
class QuinticScratch {
 public:
  QuinticScratch(double* work, int workSize, int n) {
    // Example n = 5: need = 78 doubles (band 45, knots 15, ctrl 9, rhs 9). A work of at least 78
    // doubles is used directly; otherwise the heap is used.
    const std::size_t need = 8 * static_cast<std::size_t>(n) + 38;
    if (work != nullptr && workSize > 0 && static_cast<std::size_t>(workSize) > need - 1) {
      base_ = work;
    } else {
      heap_ = new (std::nothrow) double[need];
      base_ = heap_;
    }
    if (base_ == nullptr)
      return;
    // rows = n + 4 unknowns: n waypoints plus two velocity and two acceleration conditions. knots
    // gets rows + 6 = n + 10 entries.
    const std::size_t rows = static_cast<std::size_t>(n) + 4;
    band = base_;
    knots = band + 5 * rows;
    ctrl = knots + rows + 6;
    rhs = ctrl + rows;
  }
  ~QuinticScratch() { delete[] heap_; }
  QuinticScratch(const QuinticScratch&) = delete;
  QuinticScratch& operator=(const QuinticScratch&) = delete;
  // False only when the heap allocation failed; callers then return kBSplineNoMemory.
  bool ok() const { return base_ != nullptr; }

  double* band = nullptr;
  double* knots = nullptr;
  double* ctrl = nullptr;
  double* rhs = nullptr;

 private:
  double* base_ = nullptr;
  double* heap_ = nullptr;
};

// Margins of the derived durations: the first and last segment, then the
// second and second-to-last.
double withMargin(double g, int j, int segments) {
  // Example g = 1.0 s over four segments gives 1.575, 1.2, 1.2 and 1.575 s before rounding. With
  // two or three segments, every segment takes one of the two margins.
  if (j == 0 || j == segments - 1)
    return 1.5 * g + 0.075;
  if (j == 1 || j == segments - 2)
    return 1.2 * g + 0.05;
  return g;
}

// Checks shared by the quintic routines: finite spline components, time
// stamps from 0 strictly increasing (or positive speed limits), finite
// boundary values, unit orientations in Cartesian mode.
bool quinticInputOk(const std::vector<wayPoint_S>& wps,
                    const std::vector<wayPoint_S>* out,
                    const double* maxVel,
                    const double* timeStamps,
                    bool cartesian,
                    int K,
                    const double (&boundary)[4]) {
  const std::size_t n = wps.size();
  if (out == nullptr || (maxVel == nullptr && timeStamps == nullptr) || n < 2)
    return false;
  // Bounds n so that 8 n + 38 and the other size products stay within int.
  if (n > static_cast<std::size_t>(INT_MAX / 16))
    return false;
  for (double b : boundary)
    if (!std::isfinite(b))
      return false;
  for (const wayPoint_S& wp : wps) {
    // component takes a non-const waypoint, so the check reads a copy.
    wayPoint_S w = wp;
    for (int c = 0; c < K; ++c)
      if (!std::isfinite(component(w, cartesian, c)))
        return false;
    if (cartesian) {
      // An orientation is accepted when its squared norm lies within 0.01 of 1.
      const double n2 = dot4(wp.orientation, wp.orientation);
      if (!std::isfinite(n2) || std::fabs(n2 - 1.0) > 0.01)
        return false;
    }
  }
  // Time stamps start at exactly 0 and rise strictly; the negated comparison also refuses NaN.
  // Without time stamps every limit must be finite and positive, since durations divide by it.
  if (timeStamps != nullptr) {
    if (timeStamps[0] != 0.0)
      return false;
    for (std::size_t j = 1; j < n; ++j)
      if (!std::isfinite(timeStamps[j]) || !(timeStamps[j] > timeStamps[j - 1]))
        return false;
  } else {
    for (int c = 0; c < K; ++c)
      if (!std::isfinite(maxVel[c]) || !(maxVel[c] > 0.0))
        return false;
  }
  return true;
}

// Spline value of the degree-5 control values P in knot span e at u, and,
// when vel/acc are given, its first and second time derivatives (u = t/T).
// The derivative splines are evaluated by de Boor over their own control
// values, the knot vector shifted by one and two.
void evalQuintic(double* P,
                 double* knots,
                 int e,
                 double u,
                 double T,
                 double* pos,
                 double* vel,
                 double* acc) {
  // Span e is carried by the six control values ctrl[e-5..e].
  const int i = e - 5;
  if (pos != nullptr)
    *pos = deBoerCox(5, P, knots, u, i, 5);
  if (vel == nullptr || acc == nullptr)
    return;
  // q1 holds five control values of the first-derivative (quartic) spline and q2 four of the
  // second-derivative (cubic) spline. The knots are shifted by 1 + i and 2 + i so the same span is
  // evaluated. Dividing by T and T * T turns derivatives in u into derivatives in time.
  double q1[5], q2[4];
  for (int s = 0; s < 5; ++s)
    q1[s] = deBoerCoxDv(5, P, knots, i + s, 1);
  for (int s = 0; s < 4; ++s)
    q2[s] = deBoerCoxDv(5, P, knots, i + s, 2);
  *vel = deBoerCox(4, q1, knots + 1 + i, u, 0, 4) / T;
  *acc = deBoerCox(3, q2, knots + 2 + i, u, 0, 3) / (T * T);
}

// Right-hand side of component c for the rows of bSpline5BandMatrix.
void quinticRhs(double* rhs,
                std::vector<wayPoint_S>& wps,
                bool cartesian,
                int c,
                const double (&boundary)[4]) {
  const int n = static_cast<int>(wps.size());
  // Row order matches bSpline5BandMatrix, n + 4 rows in all. Example n = 3: rows 0 to 6, with the
  // single interior waypoint in row 3.
  rhs[0] = component(wps[0], cartesian, c);
  rhs[1] = boundary[0];  // start velocity
  rhs[2] = boundary[2];  // start acceleration
  for (int i = 1; i <= n - 2; ++i)
    rhs[i + 2] = component(wps[i], cartesian, c);
  rhs[n + 1] = boundary[3];  // end acceleration
  rhs[n + 2] = boundary[1];  // end velocity
  rhs[n + 3] = component(wps[n - 1], cartesian, c);
}

bool allFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i]))
      return false;
  return true;
}

}  // namespace

// Rows 1-2 and n+1..n+2 are derivative conditions at u = 0 and u = 1, scaled by T and T * T so
// that they hold in time. Rows 3..n place waypoint i at knot i + 5. The knots must start with six
// 0s and end with six 1s.
void bSpline5BandMatrix(double* band, double* knots, int n, double T) {
  const int rows = n + 4;
  for (int e = 0; e < 5 * rows; ++e)
    band[e] = 0.0;
  // Column col of row row is stored in compact slot col - row + 2, which lies in 0..4.
  auto at = [band](int row, int col) -> double& { return band[5 * row + (col - row + 2)]; };
  const double T2 = T * T;
  at(0, 0) = 1.0;
  // First derivative of a clamped quintic at its start: 5 (P1 - P0) / (knots[6] - knots[1]),
  // divided by T.
  const double v0 = 5.0 / (T * (knots[6] - knots[1]));
  at(1, 0) = -v0;
  at(1, 1) = v0;
  // Second derivative at the start combines P0, P1 and P2 with the coefficients E, -(E + F) and F.
  const double E = 20.0 / ((knots[6] - knots[2]) * (knots[6] - knots[1]) * T2);
  const double F = 20.0 / ((knots[7] - knots[2]) * (knots[6] - knots[2]) * T2);
  at(2, 0) = E;
  at(2, 1) = -(E + F);
  at(2, 2) = F;
  for (int i = 1; i <= n - 2; ++i) {
    // Interior row i: the basis values N(m-5..m-1, 5) at knot m = i + 5. Entry at(i + 2, i + c)
    // lands in compact slot c.
    const int m = i + 5;
    for (int c = 0; c < 5; ++c)
      at(i + 2, m - 5 + c) = Bbase(m - 5 + c, 5, knots, knots[m]);
  }
  // Mirror of the start conditions, on the last control values n+1..n+3.
  const double Ee = 20.0 / ((knots[n + 7] - knots[n + 3]) * (knots[n + 7] - knots[n + 2]) * T2);
  const double Fe = 20.0 / ((knots[n + 7] - knots[n + 3]) * (knots[n + 8] - knots[n + 3]) * T2);
  at(n + 1, n + 1) = Ee;
  at(n + 1, n + 2) = -(Ee + Fe);
  at(n + 1, n + 3) = Fe;
  const double v1 = 5.0 / (T * (knots[n + 8] - knots[n + 3]));
  at(n + 2, n + 2) = -v1;
  at(n + 2, n + 3) = v1;
  at(n + 3, n + 3) = 1.0;
}

namespace {

int cubicImpl(std::vector<wayPoint_S>& wps,
              std::vector<wayPoint_S>* out,
              float segTime,
              unsigned period,
              double* work,
              int maxCount) {
  if (wps.size() > static_cast<std::size_t>(INT_MAX / 16))
    return kUBSplineBadCount;
  const int n = static_cast<int>(wps.size());
  // Requires at least five waypoints and room for them in maxCount.
  if (n <= 4 || maxCount < n)
    return kUBSplineBadCount;
  if (period == 0)
    return kUBSplineBadCount;
  // m samples per segment = trunc(segTime * 10000 / period). Example: segTime 0.2 and period 50
  // give m = 40, and 40 (n - 1) must not exceed maxCount.
  const double mReal = std::trunc(static_cast<double>(segTime) * 10000.0 / period);
  if (!std::isfinite(mReal) || mReal < 0.0 || mReal * (n - 1) > maxCount)
    return kUBSplineBadCount;
  const int m = static_cast<int>(mReal);
  // Tested after the count checks, so a bad count is reported as kUBSplineBadCount even with a
  // null out.
  if (out == nullptr || work == nullptr)
    return kUBSplineNoOutput;

  // work: band (3N), right-hand side (N), sweep factors (N), control values
  // (N + 2), knots (N + 6).
  const std::size_t sn = static_cast<std::size_t>(n);
  // work must hold 7 N + 8 doubles; example N = 5 needs 43.
  double* band = work;
  double* rhs = band + 3 * sn;
  double* beta = rhs + sn;
  double* ctrl = beta + sn;
  double* knots = ctrl + sn + 2;
  // Rows for the control values P1..PN scaled by 1/12: P1 = q0, the spline at
  // u = 1..N-2 through q1..q(N-2) (clamped basis at the first and last interior
  // knot, uniform between), PN = q(N-1).
  double* sub = band;
  double* diag = band + sn;
  double* sup = band + 2 * sn;
  // Rows are scaled by 12. A uniform interior row 2, 8, 2 is 12 times (1, 4, 1) / 6, the cubic
  // spline value at a knot. Rows 1 and n-2 use 3, 7, 2 and 2, 7, 3 for the clamped ends, and rows
  // 0 and n-1 pin the end values. Example: equal waypoints q give every control value q.
  for (int j = 0; j < n; ++j) {
    sub[j] = 2.0;
    diag[j] = 8.0;
    sup[j] = 2.0;
  }
  sub[0] = sup[0] = 0.0;
  diag[0] = 12.0;
  sub[1] = 3.0;
  diag[1] = 7.0;
  diag[n - 2] = 7.0;
  sup[n - 2] = 3.0;
  sub[n - 1] = sup[n - 1] = 0.0;
  diag[n - 1] = 12.0;
  // Clamped cubic knots: four 0s, 1..n-2, then four (n-1)s. Example n = 5: 0,0,0,0,1,2,3,4,4,4,4.
  for (int j = 0; j < 4; ++j)
    knots[j] = 0.0;
  for (int s = 1; s < n; ++s)
    knots[3 + s] = s;
  for (int j = n + 3; j < n + 6; ++j)
    knots[j] = n - 1;

  // Samples are allocated before solving, so m = 0 returns an empty result that counts as success.
  if (!fillSamples(out, static_cast<std::size_t>(m) * (sn - 1), wayPoint_S{}))
    return kUBSplineBadCount;
  if (m == 0)
    return kUBSplineOk;
  for (int joint = 0; joint < 6; ++joint) {
    for (int j = 0; j < n; ++j)
      rhs[j] = wps[j].jointpos[joint];
    // The solution is written to ctrl[1..n]. ctrl[0] and ctrl[n+1] then copy the end values,
    // giving the n + 2 control values the knots call for.
    if (!arrayInvChasingScratch(ctrl + 1, band, rhs, n, beta)) {
      out->clear();
      return kUBSplineSolverFailed;
    }
    for (int j = 1; j <= n; ++j)
      ctrl[j] *= 12.0;
    ctrl[0] = ctrl[1];
    ctrl[n + 1] = ctrl[n];
    for (int s = 0; s < n - 1; ++s) {
      for (int k = 0; k < m; ++k) {
        // Sample k of segment s sits at u = s + (k + 1) / m, so segment s covers (s, s + 1] and u
        // = 0 is never emitted. Example m = 40: samples 0..39 run from u = 0.025 to 1.0.
        const double u = s + static_cast<double>(k + 1) / m;
        (*out)[static_cast<std::size_t>(s) * m + k].jointpos[joint] =
            deBoerCox(3, ctrl, knots, u, s, 3);
      }
    }
  }
  return kUBSplineOk;
}

unsigned char jointQuinticImpl(std::vector<wayPoint_S>& wps,
                               std::vector<wayPoint_S>* out,
                               double* maxVel,
                               double* timeStamps,
                               double* work,
                               int workSize,
                               double startVel,
                               double endVel,
                               double startAcc,
                               double endAcc,
                               double* velOut,
                               double* accOut) {
  // The order is start and end velocity, then start and end acceleration, as quinticRhs reads it.
  const double boundary[4] = {startVel, endVel, startAcc, endAcc};
  if (!quinticInputOk(wps, out, maxVel, timeStamps, false, 6, boundary)) {
    dax_alg_printf("bs: wrong input %d %d %d", 5, static_cast<int>(wps.size()), 6);
    return kBSplineBadInput;
  }
  const int n = static_cast<int>(wps.size());
  QuinticScratch scratch(work, workSize, n);
  if (!scratch.ok())
    return kBSplineNoMemory;
  double* knots = scratch.knots;
  const int segments = n - 1;

  // The knots are six 0s, then the cumulative durations (later divided by T), and finally six 1s.
  for (int j = 0; j < 6; ++j)
    knots[j] = 0.0;
  for (int j = 0; j < segments; ++j) {
    double c;
    if (timeStamps != nullptr) {
      c = timeStamps[j + 1] - timeStamps[j];
    } else {
      double g = 0.0;
      for (int q = 0; q < 6; ++q)
        g = std::fmax(g, std::fabs(wps[j + 1].jointpos[q] - wps[j].jointpos[q]) / maxVel[q]);
      // Takes the slowest joint at its limit, adds the margin, then floor(200 c + 1) / 200. The
      // result is at least one 1/200 s step and lies strictly above the margined value. Example:
      // 1.575 s becomes 1.58 s, and g = 0 between equal interior waypoints gives 0.005 s.
      c = std::floor(kRate * withMargin(g, j, segments) + 1.0) / kRate;
    }
    knots[j + 6] = knots[j + 5] + c;
  }
  // T is the total time. The normalised knots run from 0 to 1, with u = t / T.
  const double T = (timeStamps != nullptr) ? timeStamps[n - 1] : knots[n + 4];
  for (int j = 6; j < n + 4; ++j)
    knots[j] /= T;
  for (int j = n + 4; j < n + 10; ++j)
    knots[j] = 1.0;

  // S = ceil(200 T) samples at u = k / (S - 1). Example T = 2.0 s: 400 samples with a u step of
  // 1/399, slightly more than 5 ms apart.
  const double samples = std::ceil(kRate * T);
  if (samples < 2.0)
    return kBSplineTooShort;
  if (samples > kMaxSamples)
    return kBSplineNoMemory;
  const int S = static_cast<int>(samples);
  if (!fillSamples(out, static_cast<std::size_t>(S), wayPoint_S{}))
    return kBSplineNoMemory;

  // The matrix depends only on the knots and T, so it is factored once and reused for all six
  // joints.
  bSpline5BandMatrix(scratch.band, knots, n, T);
  if (!chasingFactor5(scratch.band, n + 4)) {
    dax_alg_printf("chase5 failed!\n");
    out->clear();
    return kBSplineSolverFailed;
  }
  // The derivative arrays are joint-major: joint j fills [j S, (j + 1) S) of velOut and accOut.
  // Both must be given for either to be written.
  const bool derivatives = velOut != nullptr && accOut != nullptr;
  for (int joint = 0; joint < 6; ++joint) {
    quinticRhs(scratch.rhs, wps, false, joint, boundary);
    chasingSolve5(scratch.band, scratch.rhs, n + 4, scratch.ctrl, true);
    if (!allFinite(scratch.ctrl, n + 4)) {
      dax_alg_printf("chase5 failed!\n");
      out->clear();
      return kBSplineSolverFailed;
    }
    dax_alg_printf("chase5 OK!\n");
    double* vel = derivatives ? velOut + static_cast<std::size_t>(joint) * S : nullptr;
    double* acc = derivatives ? accOut + static_cast<std::size_t>(joint) * S : nullptr;
    // Span 5 is [knots[5], knots[6]). e only moves forward as u grows and stops at n + 3, the last
    // span.
    int e = 5;
    for (int k = 0; k < S - 1; ++k) {
      const double u = static_cast<double>(k) / (S - 1);
      while (e < n + 3 && knots[e + 1] <= u)
        ++e;
      evalQuintic(scratch.ctrl, knots, e, u, T, &(*out)[k].jointpos[joint], vel ? vel + k : nullptr,
                  acc ? acc + k : nullptr);
    }
    (*out)[S - 1].jointpos[joint] = scratch.ctrl[n + 3];
    // The end derivatives from the last span (the spline's end values).
    if (derivatives)
      evalQuintic(scratch.ctrl, knots, n + 3, 1.0, T, nullptr, vel + S - 1, acc + S - 1);
  }
  return kBSplineOk;
}

// Orientation state of the Cartesian sampling: the squad of the current
// segment r between qi (waypoint r) and qi1 (waypoint r + 1) with control
// points si, si1. Quaternion signs are chained from waypoint 0 on, so the
// result does not depend on the sign in which the waypoints are stored.
struct SquadState {
  // region -1 means no segment yet. step must run for 0, 1, 2 and so on in order, because each
  // segment shifts qi, qi1 and si on from the previous one.
  int region = -1;
  Ori qi{}, qi1{}, qi2{}, si{}, si1{};
  // aQ and aS are the angles between qi and qi1 and between si and si1 after sign alignment.
  double aQ = 0.0, aS = 0.0;
  // Points into the waypoint vector and stays valid only while that vector is not resized.
  const double* joints = nullptr;

  // Advances to segment region + 1; prints its line when it gets samples
  // (firstSample >= 0).
  void step(const std::vector<wayPoint_S>& wps, int firstSample) {
    const int n = static_cast<int>(wps.size());
    const int r = region + 1;
    // Segment 0 loads waypoints 0 and 1. Later segments shift the window by one and reuse the
    // already aligned quaternion, which keeps the signs chained.
    if (r == 0) {
      qi = wps[0].orientation;
      qi1 = wps[1].orientation;
      qi2 = qi1;
    } else {
      si = si1;
      qi = qi1;
      qi1 = qi2;
    }
    joints = wps[r].jointpos;
    double d = dot4(qi, qi1);
    // Flipped into the same hemisphere as qi, so that the shorter rotation is taken.
    if (d < 0.0) {
      qi1 = neg(qi1);
      d = -d;
    }
    // A dot product above 1 from rounding gives 0 instead of acos's NaN.
    aQ = (d > 1.0) ? 0.0 : std::acos(d);
    if (r == 0) {
      if (n == 2)
        qi2 = qi1;
      // The first segment computes si with qi passed twice and flag -1. Interior segments below
      // pass the next waypoint with 0, and the last segment repeats qi1 with 1.
      squadAuxiliaryPoint(qi, qi, qi1, -1, si);
      dax_alg_printf("squadSi:1st |si|^2 %f si %f %f %f %f\n", dot4(si, si), si.w, si.x, si.y,
                     si.z);
      dax_alg_printf("squadSi:1st |qi|^2 %f qi %f %f %f %f\n", dot4(qi, qi), qi.w, qi.x, qi.y,
                     qi.z);
      dax_alg_printf("squadSi:1st |qi+1|^2 %f qi+1 %f %f %f %f\n", dot4(qi1, qi1), qi1.w, qi1.x,
                     qi1.y, qi1.z);
    }
    if (r + 1 < n - 1) {
      // The next waypoint is sign-aligned to qi1 before it is used.
      qi2 = wps[r + 2].orientation;
      if (dot4(qi2, qi1) < 0.0)
        qi2 = neg(qi2);
      squadAuxiliaryPoint(qi, qi1, qi2, 0, si1);
    } else {
      squadAuxiliaryPoint(qi, qi1, qi1, 1, si1);
    }
    // si1 is aligned to si the same way, so aS is the shorter angle.
    d = dot4(si, si1);
    if (d < 0.0) {
      si1 = neg(si1);
      d = -d;
    }
    aS = (d > 1.0) ? 0.0 : std::acos(d);
    if (firstSample >= 0)
      dax_alg_printf(
          "squadSi: region %d start %d angleQ/S %f %f si+1 %f %f %f %f qi+2 %f %f %f %f\n", r,
          firstSample, aQ, aS, si1.w, si1.x, si1.y, si1.z, qi2.w, qi2.x, qi2.y, qi2.z);
    region = r;
  }
};

unsigned char cartesianQuinticImpl(std::vector<wayPoint_S>& wps,
                                   std::vector<wayPoint_S>* out,
                                   double* maxVel,
                                   double* timeStamps,
                                   double* work,
                                   int workSize,
                                   char cartesian,
                                   double* velOut,
                                   double* accOut,
                                   double startVel,
                                   double endVel,
                                   double startAcc,
                                   double endAcc) {
  const bool cart = cartesian != 0;
  // The spline runs over three positions in Cartesian mode and six joints otherwise.
  const int K = cart ? 3 : 6;
  const double boundary[4] = {startVel, endVel, startAcc, endAcc};
  if (!quinticInputOk(wps, out, maxVel, timeStamps, cart, K, boundary)) {
    dax_alg_printf("bs: wrong input %d %d %d", 5, static_cast<int>(wps.size()), K);
    return kBSplineBadInput;
  }
  int n = static_cast<int>(wps.size());
  QuinticScratch scratch(work, workSize, n);
  if (!scratch.ok())
    return kBSplineNoMemory;
  double* knots = scratch.knots;

  // Durations c_j go to knots[j + 6] and are summed there in place.
  const int segments = n - 1;
  for (int j = 0; j < segments; ++j) {
    if (timeStamps != nullptr) {
      knots[j + 6] = timeStamps[j + 1] - timeStamps[j];
      continue;
    }
    double E = 0.0;
    for (int c = 0; c < K; ++c)
      E = std::fmax(
          E, std::fabs(component(wps[j + 1], cart, c) - component(wps[j], cart, c)) / maxVel[c]);
    if (cart) {
      const double x = std::fabs(dot4(wps[j].orientation, wps[j + 1].orientation));
      // acos(|dot|) is half the rotation, and eRot = 4 acos(x) / (pi/3). Example dot 0.5: acos is
      // pi/3, so 4 s, which replaces E when the translation needs less time. An x above 1 from
      // rounding gives 0.
      const double eRot = (x <= 1.0) ? 4.0 * std::acos(x) / (kPi / 3.0) : 0.0;
      if (E < eRot) {
        dax_alg_printf("squad orient(pi/6) dominated %f %f s\n", E, std::acos(x) / (kPi / 3.0));
        E = eRot;
      }
    }
    // ceil(200 c) / 200 can be 0 only for a segment that gets no margin and has E = 0.
    knots[j + 6] = std::ceil(kRate * withMargin(E, j, segments)) / kRate;
  }
  if (timeStamps == nullptr) {
    // A zero duration comes from an interior waypoint equal to its
    // predecessor; it would repeat a knot and make the system singular, so the
    // repeat is merged into its predecessor.
    int kept = 0;
    // Example durations 0.5, 0, 0.3: kept ends at 2, wps[2] takes wps[3], and the knots hold 0.5
    // and 0.3. The waypoint that closed the zero segment is dropped. wps is the wrapper's copy.
    for (int j = 0; j < segments; ++j) {
      if (knots[j + 6] > 0.0) {
        ++kept;
        wps[kept] = wps[j + 1];
        knots[kept + 5] = knots[j + 6];
      }
    }
    wps.resize(static_cast<std::size_t>(kept) + 1);
    n = kept + 1;
  }
  for (int j = 0; j < 6; ++j)
    knots[j] = 0.0;
  // Durations are summed in place into cumulative times.
  for (int j = 0; j < n - 1; ++j)
    knots[j + 6] += knots[j + 5];

  double T = (timeStamps != nullptr) ? timeStamps[n - 1] : knots[n + 4];
  const double exact = kRate * T;
  if (exact > kMaxSamples)
    return kBSplineNoMemory;
  // S = round(200 T). With time stamps, a T that would round down is stretched to S / 200 instead.
  // Example: T = 1.0012 s gives 200.24, so S = 201 and T = 1.005 s; T = 1.0037 s gives S = 201 and
  // keeps T.
  int S = static_cast<int>(std::floor(exact + 0.5));
  if (timeStamps != nullptr && exact - S > 0.0) {
    ++S;
    T = S / kRate;
  }
  if (S < 2)
    return kBSplineTooShort;
  // knots[n+4] takes the possibly stretched T, so it becomes exactly 1 after the division.
  knots[n + 4] = T;
  for (int j = 6; j <= n + 4; ++j)
    knots[j] /= T;
  for (int j = n + 5; j < n + 10; ++j)
    knots[j] = 1.0;

  // Filled with wps[0], so fields this mode does not compute (such as cartPos and orientation in
  // joint mode) keep waypoint 0's values.
  if (!fillSamples(out, static_cast<std::size_t>(S), wps[0]))
    return kBSplineNoMemory;
  bSpline5BandMatrix(scratch.band, knots, n, T);
  if (!chasingFactor5(scratch.band, n + 4)) {
    dax_alg_printf("chase5 failed!\n");
    out->clear();
    return kBSplineSolverFailed;
  }

  const bool derivatives = velOut != nullptr && accOut != nullptr;
  SquadState squad;
  for (int c = 0; c < K; ++c) {
    quinticRhs(scratch.rhs, wps, cart, c, boundary);
    chasingSolve5(scratch.band, scratch.rhs, n + 4, scratch.ctrl, true);
    if (!allFinite(scratch.ctrl, n + 4)) {
      dax_alg_printf("chase5 failed!\n");
      out->clear();
      return kBSplineSolverFailed;
    }
    dax_alg_printf("chase5 OK!\n");
    double* vel = derivatives ? velOut + static_cast<std::size_t>(c) * S : nullptr;
    double* acc = derivatives ? accOut + static_cast<std::size_t>(c) * S : nullptr;
    // Orientation and joints are set in the last component's pass (c == 2), after the three
    // positions.
    const bool orientation = cart && c == 2;
    int e = 5;
    for (int l = 0; l < S - 1; ++l) {
      // u = (l + 1) / S: the first sample is one step past the start and sample S - 1 is at u = 1.
      // Unlike the joint routine, u = 0 is not emitted. Example S = 200: u runs from 0.005 to 1.0.
      const double u = static_cast<double>(l + 1) / S;
      while (e < n + 3 && knots[e + 1] <= u)
        ++e;
      wayPoint_S& sample = (*out)[l];
      evalQuintic(scratch.ctrl, knots, e, u, T, &component(sample, cart, c),
                  vel ? vel + l : nullptr, acc ? acc + l : nullptr);
      if (!orientation)
        continue;
      // Segments without samples are stepped through so that every sample
      // gets the squad state of its own segment.
      const int r = e - 5;
      // Steps through segments that got no sample; only the segment of the current sample prints
      // its line.
      while (squad.region < r)
        squad.step(wps, squad.region + 1 == r ? l : -1);
      // h is the position within span e, 0 at its start knot. Spans are nonzero because the
      // durations are positive after the merge or the time-stamp check.
      const double h = (u - knots[e]) / (knots[e + 1] - knots[e]);
      squadInterpolationLib(sample.orientation, squad.qi, squad.qi1, squad.aQ, squad.si, squad.si1,
                            squad.aS, h);
      // The joint values are those of the segment's first waypoint, not interpolated.
      for (int q = 0; q < 6; ++q)
        sample.jointpos[q] = squad.joints[q];
    }
    wayPoint_S& last = (*out)[S - 1];
    component(last, cart, c) = scratch.ctrl[n + 3];
    if (derivatives)
      evalQuintic(scratch.ctrl, knots, n + 3, 1.0, T, nullptr, vel + S - 1, acc + S - 1);
    if (orientation) {
      // The last sample takes the final waypoint's orientation exactly, and the joints of the last
      // segment stepped into.
      last.orientation = wps[n - 1].orientation;
      for (int q = 0; q < 6; ++q)
        last.jointpos[q] = squad.joints[q];
    }
  }
  return kBSplineOk;
}

}  // namespace

// Every failure leaves out empty, so that no caller takes stale or partial
// samples for a result.
int uBSpline3InterpLib(std::vector<wayPoint_S> wps,
                       std::vector<wayPoint_S>* out,
                       float segTime,
                       bool flag,
                       unsigned period,
                       double* work,
                       int maxCount) {
  (void)flag;
  const int rc = cubicImpl(wps, out, segTime, period, work, maxCount);
  if (rc != kUBSplineOk && out != nullptr)
    out->clear();
  return rc;
}

unsigned char gnuBSpline5InterpLib(std::vector<wayPoint_S> wps,
                                   std::vector<wayPoint_S>* out,
                                   double* maxVel,
                                   double* timeStamps,
                                   double* work,
                                   int workSize,
                                   double startVel,
                                   double endVel,
                                   double startAcc,
                                   double endAcc,
                                   double* velOut,
                                   double* accOut) {
  const unsigned char rc = jointQuinticImpl(wps, out, maxVel, timeStamps, work, workSize, startVel,
                                            endVel, startAcc, endAcc, velOut, accOut);
  if (rc != kBSplineOk && out != nullptr)
    out->clear();
  return rc;
}

unsigned char gnuBSpline5InterpCartesianLib(std::vector<wayPoint_S> wps,
                                            std::vector<wayPoint_S>* out,
                                            double* maxVel,
                                            double* timeStamps,
                                            double* work,
                                            int workSize,
                                            char cartesian,
                                            double* velOut,
                                            double* accOut,
                                            double startVel,
                                            double endVel,
                                            double startAcc,
                                            double endAcc) {
  // wps arrives by value, so the duplicate merge in cartesianQuinticImpl resizes a copy and leaves
  // the caller's vector unchanged.
  const unsigned char rc =
      cartesianQuinticImpl(wps, out, maxVel, timeStamps, work, workSize, cartesian, velOut, accOut,
                           startVel, endVel, startAcc, endAcc);
  if (rc != kBSplineOk && out != nullptr)
    out->clear();
  return rc;
}
