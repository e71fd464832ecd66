// Circle through three points, blended polyline, slerp and squad.
#include "dax_alg_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dax_alg_matrix.h"
#include "dax_alg_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

Pos sub(const Pos& a, const Pos& b) {
  return Pos{a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const Pos& a, const Pos& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Pos cross(const Pos& a, const Pos& b) {
  Pos r;
  vectorCrossProduct(r, a, b, false);
  return r;
}
Pos scaled(const Pos& a, double s) {
  return Pos{a.x * s, a.y * s, a.z * s};
}
bool finite(const Pos& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A blend corner that turns by less than this [rad] counts as straight: its
// radius would exceed 2e9 times the blend distance and its plane (the normal)
// would be lost in rounding.
constexpr double kStraightTurn = 1e-9;

// The direction change [rad] from e_in to e_out, in [0, pi]. From the cross
// and dot products: exact near 0, where acos of a cosine near 1 loses half
// the digits.
double turnAngle(const Pos& ein, const Pos& eout) {
  // Neither vector needs unit length: |a x b| and a . b both scale by |a||b|, which atan2 cancels.
  // E.g. (1,0,0) and (0,2,0) give atan2(2, 0) = pi/2.
  const Pos c = cross(ein, eout);
  return std::atan2(std::sqrt(dot(c, c)), dot(ein, eout));
}

double dot4(const Ori& a, const Ori& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
Ori conj(const Ori& q) {
  return Ori{q.w, -q.x, -q.y, -q.z};
}
Ori add4(const Ori& a, const Ori& b) {
  return Ori{a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}
Ori times(const Ori& a, double s) {
  return Ori{a.w * s, a.x * s, a.y * s, a.z * s};
}

}  // namespace

int cartesianTrackArcParaLib(std::vector<wayPoint_S> wps,
                             double (*arcT)[4],
                             double& radius,
                             double& arcLength) {
  if (wps.size() < 3 || arcT == nullptr)
    return kPathBadInput;
  const Pos p0 = wps[0].cartPos.position;
  const Pos p1 = wps[1].cartPos.position;
  const Pos p2 = wps[2].cartPos.position;
  if (!finite(p0) || !finite(p1) || !finite(p2))
    return kPathBadInput;

  const Pos u = sub(p1, p0);  // P0 -> P1
  const Pos v = sub(p2, p0);  // P0 -> P2
  const Pos w12 = sub(p2, p1);
  const double uu = dot(u, u), vv = dot(v, v), ww = dot(w12, w12);
  // These are squared distances. The max test must come first, because when all three points
  // coincide the min test would also fire and report -1.
  if (std::max({uu, vv, ww}) < 2e-7)
    return -3;
  if (std::min({uu, vv, ww}) < 2e-7)
    return -1;
  const double uv = dot(u, v);
  // This is the squared form of |cos| > cos(0.1 deg), since cos^2(0.1 deg) = 1 - sin^2(0.1 deg) is
  // about 0.99999695. Angles near 0 and near 180 degrees both fail it, with no sqrt or sign test.
  if (uv * uv > 0.99999695 * uu * vv)
    return -2;

  // Circumcentre relative to P0: the point c with c.u = |u|^2/2, c.v = |v|^2/2
  // in the plane of u and v, written in the dual basis of (u, v, n).
  const Pos n = cross(u, v);
  // nn > 0 because the collinearity test passed. (v x n) . u = n . n, so rel . u = uu / 2 and rel
  // . v = vv / 2. E.g. P0 = 0, P1 = (2,0,0), P2 = (0,2,0) give n = (0,0,4), a = (8,0,0), b =
  // (0,8,0), rel = (32,32,0) / 32 = (1,1,0) and r = sqrt 2.
  const double nn = dot(n, n);
  const Pos a = cross(v, n);
  const Pos b = cross(n, u);
  const Pos rel =
      scaled(Pos{uu * a.x + vv * b.x, uu * a.y + vv * b.y, uu * a.z + vv * b.z}, 0.5 / nn);
  const Pos c{p0.x + rel.x, p0.y + rel.y, p0.z + rel.z};
  const double r = std::sqrt(dot(rel, rel));

  const Pos x = scaled(sub(p0, c), 1.0 / r);
  Pos z;
  // (P2 - P0) x (P2 - P1) equals u x v, so z lies along n and y = z x x is the tangent at P0
  // heading towards P1. In the example x = (-1,-1,0)/sqrt 2, z = (0,0,1) and y = (1,-1,0)/sqrt 2.
  vectorCrossProduct(z, sub(p2, p0), sub(p2, p1), true);
  const Pos y = cross(z, x);

  const Pos c2 = sub(p2, c);
  // The counter-clockwise angle of P2 from P0 is moved into (0, 2 pi] so the arc passes P1. In the
  // example c2 = (-1,1,0) gives -pi/2, hence 3 pi / 2 and an arcLength of 3 pi / sqrt 2.
  double theta = std::atan2(dot(y, c2), dot(x, c2));
  if (theta <= 0.0)
    theta += 2.0 * kPi;

  // The columns are the axes and the centre, so arcT maps circle-frame coordinates to base
  // coordinates.
  const double rows[3][4] = {{x.x, y.x, z.x, c.x}, {x.y, y.y, z.y, c.y}, {x.z, y.z, z.z, c.z}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      arcT[i][j] = rows[i][j];
  arcT[3][0] = arcT[3][1] = arcT[3][2] = 0.0;
  arcT[3][3] = 1.0;
  radius = r;
  arcLength = theta * r;
  return 0;
}

int cartesianTrackMovepParaLib(std::vector<wayPoint_S> wps,
                               float blendDist,
                               double* pathLength,
                               double* arcRadius,
                               Pos* lineDir,
                               Pos* normal) {
  const std::size_t count = wps.size();
  if (count < 3 || pathLength == nullptr || arcRadius == nullptr || lineDir == nullptr ||
      normal == nullptr)
    return kPathBadInput;
  const double r = blendDist;
  if (!std::isfinite(r) || r < 0.0)
    return kPathBadInput;
  for (const wayPoint_S& wp : wps)
    if (!finite(wp.cartPos.position))
      return kPathBadInput;

  const int corners = static_cast<int>(count) - 2;
  auto segment = [&wps](int s) {
    return sub(wps[s + 1].cartPos.position, wps[s].cartPos.position);
  };

  // Check every corner first so that a failure leaves the outputs alone.
  for (int i = 0; i < corners; ++i) {
    const Pos ein = segment(i), eout = segment(i + 1);
    const double a = std::sqrt(dot(ein, ein)), d = std::sqrt(dot(eout, eout));
    bool tooShort;
    // Each segment is tested against the blends it carries: r for the first incoming and the last
    // outgoing segment, 2r otherwise. With a single corner, the first branch decides.
    if (i == 0)
      tooShort = a < r || d < 2.0 * r;
    else if (i == corners - 1)
      tooShort = a < 2.0 * r || d < r;
    else
      tooShort = a < 2.0 * r || d < 2.0 * r;
    if (tooShort) {
      lineDir[0] = Pos{a, d, static_cast<double>(i)};
      return -2;
    }
    // Half the corner angle: below 1 degree the path nearly reverses.
    const double turn = turnAngle(ein, eout);
    // half is half the interior angle at the corner. A 90 degree turn gives 45 degrees; a 179.5
    // degree turn gives 0.25 degrees, which fails the limit.
    const double half = (kPi - turn) / 2.0;
    if (half < kDeg || turn < kStraightTurn)
      return -4;
  }

  for (int i = 0; i < corners; ++i) {
    const Pos ein = segment(i), eout = segment(i + 1);
    const double a = std::sqrt(dot(ein, ein));
    const double turn = turnAngle(ein, eout);
    vectorCrossProduct(normal[i], ein, eout, true);
    lineDir[i] = scaled(ein, 1.0 / a);
    // tan(half) * r and an arc of (pi - 2 half) * radius, with half =
    // (pi - turn) / 2, in forms that stay exact for small turns.
    arcRadius[i] = r / std::tan(turn / 2.0);
    // Each blend starts r before its corner: after the first segment less r, or after the previous
    // blend's end plus a segment less r at each end. E.g. (0,0,0), (1,0,0), (1,1,0) with r = 0.1
    // give radius 0.1, pathLength 0.9, 1.057, 1.957.
    pathLength[2 * i] = (i == 0) ? a - r : pathLength[2 * i - 1] + a - 2.0 * r;
    pathLength[2 * i + 1] = pathLength[2 * i] + turn * arcRadius[i];
  }
  const Pos last = segment(corners);
  const double d = std::sqrt(dot(last, last));
  lineDir[corners] = scaled(last, 1.0 / d);
  // The last segment gives up r to the final blend. Index 2 * corners = 2N - 4 is the last slot of
  // the 2N - 3 array.
  pathLength[2 * corners] = pathLength[2 * corners - 1] + d - r;
  return 0;
}

void sphericalInterpolationLib(Ori& out,
                               Ori q0,
                               Ori q1,
                               double angle,
                               double t,
                               double minAngleDeg,
                               double* axis) {
  if (std::fabs(angle) > minAngleDeg * kDeg) {
    const double s = std::sin(angle);
    out = add4(times(q0, std::sin((1.0 - t) * angle) / s), times(q1, std::sin(t * angle) / s));
  } else if (axis != nullptr && std::fabs(angle) > 0.00003490658503988659) {
    const double half = t * angle;
    const double sh = std::sin(half);
    const Ori turn{std::cos(half), axis[0] * sh, axis[1] * sh, axis[2] * sh};
    QuaternionMultply(turn, q0, out);
  } else {
    // The squad calls pass no axis, so for them any angle at or below 0.01 degree returns q1 for
    // every t.
    out = q1;
  }
}

void squadAuxiliaryPoint(Ori qPrev, Ori q, Ori qNext, char endFlag, Ori& s) {
  // The conjugate serves as the inverse, which holds only for a unit q. The two logs are the
  // tangents towards the neighbours; a skipped side stays zero.
  const Ori qInv = conj(q);
  Ori rel, lPlus{0, 0, 0, 0}, lMinus{0, 0, 0, 0};
  if (endFlag <= 0) {
    QuaternionMultply(qInv, qNext, rel);
    QuaternionLog(rel, lPlus);
  }
  if (endFlag >= 0) {
    QuaternionMultply(qInv, qPrev, rel);
    QuaternionLog(rel, lMinus);
  }
  Ori v;
  // An interior point gives s = q exp(-(L+ + L-) / 4); an end point takes its single tangent with
  // -1/2.
  if (endFlag == 0)
    v = times(add4(lPlus, lMinus), -0.25);
  else if (endFlag < 0)
    v = times(lPlus, -0.5);
  else
    v = times(lMinus, -0.5);
  Ori e;
  QuaternionExp(v, e);
  QuaternionMultply(q, e, s);
}

void squadInterpolationLib(Ori& out,
                           Ori qi,
                           Ori qi1,
                           double angleQ,
                           Ori si,
                           Ori si1,
                           double angleS,
                           double h) {
  h = std::clamp(h, 0.0, 1.0);
  Ori a, b;
  sphericalInterpolationLib(a, qi, qi1, angleQ, h, 0.01, nullptr);
  sphericalInterpolationLib(b, si, si1, angleS, h, 0.01, nullptr);
  // Rounding can push the cosine of the two intermediate quaternions past +-1. It is clamped so
  // acos stays finite, and a message is printed only beyond 1.001.
  double c = dot4(a, b);
  if (c > 1.0 || c < -1.0) {
    if (std::fabs(c) > 1.001)
      dax_alg_printf("squd angle limited: cos=%f\n", c);
    c = (c > 0.0) ? 1.0 : -1.0;
  }
  const double angle = std::acos(c);
  // 2h(1 - h) is 0 at h = 0 and h = 1 and peaks at 0.5 at h = 0.5, with h = 0.25 giving 0.375, so
  // the outer slerp weights a at least as much as b.
  const double t = 2.0 * h * (1.0 - h);
  sphericalInterpolationLib(out, a, b, angle, t, 0.01, nullptr);

  // Squared norms below 0.99 only print the inputs and intermediates; out is kept as computed.
  const double n2out = dot4(out, out), n2a = dot4(a, a);
  if (n2out < 0.99 || n2a < 0.99) {
    dax_alg_printf("squad err:slerp angle %f cA %f h %f 2h(1-h) %f\n", angle, c, h, t);
    dax_alg_printf("squad err:slerp1 %f %f %f %f n2 %f\n", a.w, a.x, a.y, a.z, n2a);
    dax_alg_printf("squad err:slerp2 %f %f %f %f n2 %f\n", b.w, b.x, b.y, b.z, dot4(b, b));
    dax_alg_printf("squad err:result %f %f %f %f n2 %f\n", out.w, out.x, out.y, out.z, n2out);
    dax_alg_printf("angleQ/S %f %f recalc %f %f\n", angleQ, angleS,
                   std::acos(std::min(1.0, dot4(qi, qi1))),
                   std::acos(std::min(1.0, dot4(si, si1))));
    dax_alg_printf("squad err:qi   %f %f %f %f\n", qi.w, qi.x, qi.y, qi.z);
    dax_alg_printf("squad err:qi+1 %f %f %f %f\n", qi1.w, qi1.x, qi1.y, qi1.z);
    dax_alg_printf("squad err:si   %f %f %f %f\n", si.w, si.x, si.y, si.z);
    dax_alg_printf("squad err:si+1 %f %f %f %f\n", si1.w, si1.x, si1.y, si1.z);
  }
}
