// Front end of the kinematics library (see Ikfunc.h).
#include "Ikfunc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "RobotTraceLog.h"
#include "dax_alg_fk_kernel.h"
#include "dax_alg_simd.h"

// ---- Arm model, forward kinematics and conversions ----

void Ikfunc::setDhParameters(kavi_robot_type robotType,
                             double A3,
                             double A4,
                             double D1,
                             double D2,
                             double D5,
                             double D6) {
  // The given lengths are passed on as differences from the values getDhPara reports after
  // setDhParaLen(robotType), in single precision. For example, a reported a2 of 0.400 and an A3 of
  // 0.405 give da[2] = 0.005. A3 pairs with a2, A4 with a3, and the D values with their d values.
  // Entries 0, 1, 4 and 5 of da and entries 2 and 3 of dd stay 0.
  setDhParaLen(robotType);
  double a2, a3, d1, d2, d5, d6;
  getDhPara(a2, a3, d1, d2, d5, d6, nullptr);
  float da[6] = {0, 0, 0, 0, 0, 0};
  float dd[6] = {0, 0, 0, 0, 0, 0};
  da[2] = static_cast<float>(A3 - a2);
  da[3] = static_cast<float>(A4 - a3);
  dd[0] = static_cast<float>(D1 - d1);
  dd[1] = static_cast<float>(D2 - d2);
  dd[4] = static_cast<float>(D5 - d5);
  dd[5] = static_cast<float>(D6 - d6);
  modifyDhParaLen(da, dd);
}

namespace {

// Logs and clears the negative squares (rare: rounding near a zero
// component, or a matrix that is not a rotation).
__attribute__((noinline, cold)) void clampNegativeSquares(double* sq) {
  // This path is reached only when at least one square is negative. A negative square would
  // otherwise make the root NaN when it is the largest, or skew the comparison that picks the
  // largest.
  for (int i = 0; i < 4; ++i) {
    if (sq[i] < 0.0) {
      kavi_robot_logtrace::W_INFO("negative quaternion square: %d %f", i, sq[i]);
      sq[i] = 0.0;
    }
  }
}

// Ikfunc::OriMatrixToQuaternion by Shepperd's method. The largest of the four
// squares w², x², y², z² (from the diagonal) gives its component by a square
// root; the other three come from the off-diagonal differences and sums
// divided by four times it, so that no sign is read from a difference that
// vanishes (at a half-turn w = 0 and r32 - r23, r13 - r31, r21 - r12 are all
// zero or rounding noise). The result is normalised and has w >= 0; at w = 0
// the largest of |x|, |y|, |z| (the root) is positive.
inline bool matrixToQuaternion(const double* r, Ori& result) {
  // w2 is (1 + trace) / 4. Each further square works out to (1 + r_ii - r_jj - r_kk) / 4. For the
  // identity, sq = {1, 0, 0, 0}. For a half-turn about x, diag(1, -1, -1), sq = {0, 1, 0, 0},
  // which picks k = 1 and gives (0, 1, 0, 0).
  const double w2 = (r[0] + r[4] + r[8] + 1.0) / 4.0;
  double sq[4] = {w2, (1.0 + r[0]) / 2.0 - w2, (1.0 + r[4]) / 2.0 - w2, (1.0 + r[8]) / 2.0 - w2};
  if (sq[0] < 0.0 || sq[1] < 0.0 || sq[2] < 0.0 || sq[3] < 0.0)
    clampNegativeSquares(sq);
  // The comparison is strict, so among equal squares the lowest index wins.
  int k = 0;
  for (int i = 1; i < 4; ++i) {
    if (sq[i] > sq[k])
      k = i;
  }
  // root is 0 only when all four squares are 0, as for a zero matrix. Then f is infinite, the
  // products become NaN, and the norm check below rejects the result.
  const double root = std::sqrt(sq[k]);
  const double f = 0.25 / root;
  const double dx = (r[7] - r[5]) * f, dy = (r[2] - r[6]) * f, dz = (r[3] - r[1]) * f;
  const double sxy = (r[1] + r[3]) * f, sxz = (r[2] + r[6]) * f, syz = (r[5] + r[7]) * f;
  double q[4];
  switch (k) {
    case 0:
      q[0] = root, q[1] = dx, q[2] = dy, q[3] = dz;
      break;
    case 1:
      q[0] = dx, q[1] = root, q[2] = sxy, q[3] = sxz;
      break;
    case 2:
      q[0] = dy, q[1] = sxy, q[2] = root, q[3] = syz;
      break;
    default:
      q[0] = dz, q[1] = sxz, q[2] = syz, q[3] = root;
      break;
  }
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A non-finite matrix would otherwise hand back a NaN quaternion as valid.
  if (!(n > 0.0) || !std::isfinite(n))
    return false;
  // Negating every component when w < 0 gives the same rotation with w >= 0, and one
  // multiplication also normalises.
  const double inv = q[0] < 0.0 ? -1.0 / n : 1.0 / n;
  result.w = q[0] == 0.0 ? 0.0 : q[0] * inv;  // never -0
  result.x = q[1] * inv;
  result.y = q[2] * inv;
  result.z = q[3] * inv;
  return true;
}

}  // namespace

// Returns false only for a null joint pointer. The pose always comes from the kernel.
bool Ikfunc::ArmFk(Pos& arm_pos, Ori& arm_ori, double* joint_solve) {
  if (joint_solve == nullptr)
    return false;
  // The kernel uses the opposite joint sign to the SDK, so 0.1 rad enters as -0.1. ComputeIk_new
  // undoes the same negation.
  double q[6];
  for (int i = 0; i < 6; ++i)
    q[i] = -joint_solve[i];
  double eetrans[3];
  double eerot[9];
  dax_alg::computeFk(q, eetrans, eerot);
  arm_pos.x = eetrans[0];
  arm_pos.y = eetrans[1];
  arm_pos.z = eetrans[2];
  matrixToQuaternion(eerot, arm_ori);
  return true;
}

// The pose is computed from the record's own jointpos, and the joints are left as they are.
bool Ikfunc::ArmFk(wayPoint_S& arm_pos) {
  return ArmFk(arm_pos.cartPos.position, arm_pos.orientation, arm_pos.jointpos);
}

bool Ikfunc::OriMatrixToQuaternion(double* eerot, Ori& result) {
  return matrixToQuaternion(eerot, result);
}

// The quaternion is normalised first, so a non-unit input still gives a rotation. A zero
// quaternion gives NaN entries. The output is row-major; (1, 0, 0, 0) gives the identity.
void Ikfunc::QuaternionToOriMatrix(Ori q, double* eerot) {
  const double s = 1.0 / std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  const double w = q.w * s, x = q.x * s, y = q.y * s, z = q.z * s;
  eerot[0] = 1 - 2 * y * y - 2 * z * z;
  eerot[1] = 2 * x * y - 2 * z * w;
  eerot[2] = 2 * y * w + 2 * x * z;
  eerot[3] = 2 * z * w + 2 * x * y;
  eerot[4] = 1 - 2 * x * x - 2 * z * z;
  eerot[5] = 2 * y * z - 2 * x * w;
  eerot[6] = 2 * x * z - 2 * y * w;
  eerot[7] = 2 * x * w + 2 * y * z;
  eerot[8] = 1 - 2 * x * x - 2 * y * y;
}

// eerot receives 9 row-major entries and eetrans 3. These are two separate arrays, not one 4x4
// matrix.
void Ikfunc::posOri2homoArr(cartesianPos_U position, Ori quat, double* eerot, double* eetrans) {
  for (int i = 0; i < 3; ++i)
    eetrans[i] = position.positionVector[i];
  QuaternionToOriMatrix(quat, eerot);
}

namespace {

template <typename From, typename To>
void copyWayPoint(const From& src, To& target) {
  // Zeroing first means that any member of the target other than the position, the quaternion and
  // the six joints comes out 0. The template fits both record types because they share these
  // member names.
  std::memset(&target, 0, sizeof target);
  target.cartPos.position.x = src.cartPos.position.x;
  target.cartPos.position.y = src.cartPos.position.y;
  target.cartPos.position.z = src.cartPos.position.z;
  target.orientation.w = src.orientation.w;
  target.orientation.x = src.orientation.x;
  target.orientation.y = src.orientation.y;
  target.orientation.z = src.orientation.z;
  for (int i = 0; i < 6; ++i)
    target.jointpos[i] = src.jointpos[i];
}

}  // namespace

void Ikfunc::ikFunRoadPintToKaviWayPoint(const wayPoint_S& src,
                                         kavi_robot_namespace::wayPoint_S& target) {
  copyWayPoint(src, target);
}

void Ikfunc::KaviWayPointToikFunRoadPint(const kavi_robot_namespace::wayPoint_S& src,
                                         wayPoint_S& target) {
  copyWayPoint(src, target);
}

double Ikfunc::SIGN(double x) {
  // Zero counts as positive.
  return x >= 0.0 ? 1.0 : -1.0;
}

double Ikfunc::NORM(double a, double b, double c, double d) {
  return std::sqrt(a * a + b * b + c * c + d * d);
}

// ---- Inverse kinematics ----

std::atomic<bool> Ikfunc::joint6Rot360{false};

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest flange-position miss [m] of a candidate that still counts.
constexpr double kPositionTolerance = 1e-4;

}  // namespace

namespace {

using dax_alg::Double2;

// Columns 2p and 2p + 1 of a candidate row.
inline Double2 loadPair(const double* row, int p) {
  // memcpy reads two adjacent doubles without needing the row to be aligned for the pair type.
  // Rows must hold 8 columns, and p runs from 0 to 3.
  Double2 v;
  std::memcpy(&v, row + 2 * p, sizeof v);
  return v;
}

}  // namespace

int Ikfunc::ComputeIk_new(wayPoint_S& cur_stat, double (*jointResults)[8]) {
  // The reference for the library is the negated jointpos of cur_stat. The pose of cur_stat is the
  // target.
  double qref[6];
  for (int i = 0; i < 6; ++i)
    qref[i] = -cur_stat.jointpos[i];
  double eerot[9];
  double eetrans[3];
  posOri2homoArr(cur_stat.cartPos, cur_stat.orientation, eerot, eetrans);
  // exact is a bit mask from ComputeIkLib: bit k marks column k as exact by construction.
  unsigned exact = 0;
  int count = ComputeIkLib(qref, eerot, eetrans, jointResults, &exact);
  // The unused columns are zeroed, so that the loops below run over all
  // eight columns with fixed bounds, a pair of columns at a time.
  for (int j = 0; j < 6; ++j) {
    for (int k = count; k < 8; ++k)
      jointResults[j][k] = 0.0;
  }
  // Non-finite columns are dropped: x * 0 is 0 for finite x and NaN for
  // infinities and NaN, so a column's sum of those is 0 only when all six
  // joints are finite. keep: bit k for column k.
  Double2 nonFinite[4] = {};
  for (int j = 0; j < 6; ++j) {
    for (int p = 0; p < 4; ++p)
      nonFinite[p] += loadPair(jointResults[j], p) * 0.0;
  }
  // A true lane of the comparison mask has its low bit set. Lanes 0 and 1 of pair p become bits 2p
  // and 2p + 1; for example, pair 1 gives bits 2 and 3.
  unsigned keep = 0;
  for (int p = 0; p < 4; ++p) {
    const dax_alg::Mask2 finite = nonFinite[p] == 0.0;
    keep |= static_cast<unsigned>(finite[0] & 1) << (2 * p);
    keep |= static_cast<unsigned>(finite[1] & 1) << (2 * p + 1);
  }
  // With count 3, all is 0b111. The zero-padded columns are finite and would otherwise be kept, so
  // they are masked off here.
  const unsigned all = (1u << count) - 1u;
  keep &= all;
  // Position check, on the library angles (the orientation is not checked,
  // so no rotation is needed), of the candidates that are not exact by
  // construction; a NaN distance fails the tolerance.
  if ((exact & all) != all) {
    double pos[3][8];
    ComputeFkPositionsLib(jointResults, count, pos);
    const Pos& target = cur_stat.cartPos.position;
    for (int k = 0; k < count; ++k) {
      const double dx = pos[0][k] - target.x, dy = pos[1][k] - target.y, dz = pos[2][k] - target.z;
      const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Exact candidates are kept whatever their distance. For example, a non-exact column 2e-4 m
      // off the target is dropped.
      if (((exact >> k) & 1u) == 0 && !(dist <= kPositionTolerance))
        keep &= ~(1u << k);
    }
  }
  if (keep != all) {
    // A dropped column takes the last one's place, which is examined next.
    int k = 0;
    while (k < count) {
      if ((keep >> k) & 1u) {
        ++k;
        continue;
      }
      const int last = count - 1;
      for (int j = 0; j < 6; ++j)
        jointResults[j][k] = jointResults[j][last];
      // The last column's old bit stays set above the new count, but nothing reads it once count
      // drops.
      keep = (keep & ~(1u << k)) | (((keep >> last) & 1u) << k);
      --count;
    }
  }
  // Back to SDK angles (the columns past count are left as they are).
  for (int j = 0; j < 6; ++j) {
    // All eight columns are negated, including the leftovers, so the zero padding stays 0.
    for (int k = 0; k < 8; ++k)
      jointResults[j][k] = -jointResults[j][k];
  }
  return count;
}

bool Ikfunc::ArmIk(wayPoint_S& cur_stat, double* joint, bool /*iterIK*/, bool /*relMove*/) {
  // ref is copied before anything is written, because joint may be cur_stat.jointpos itself;
  // ArmIkProtect passes it so. The library reference is always cur_stat.jointpos, while ref, taken
  // from joint when it is given, only decides the choice among the solutions.
  double ref[6];
  std::memcpy(ref, joint != nullptr ? joint : cur_stat.jointpos, sizeof ref);
  double jointResults[6][8];
  const int count = ComputeIk_new(cur_stat, jointResults);
  if (count == 0)
    return false;
  // With the full-turn flag the sixth joint may go one turn towards the
  // reference.
  if (joint6Rot360) {
    for (int k = 0; k < count; ++k) {
      double& q6 = jointResults[5][k];
      // Example: with ref[5] = 3.0 and q6 = -3.0, d = -6.0. This is below -pi and q6 is negative,
      // so q6 becomes 3.283, which is 0.283 from the reference instead of 6.0.
      const double d = q6 - ref[5];
      if (d < -kPi && q6 < 0.0) {
        q6 += 2.0 * kPi;
      } else if (d > kPi && q6 > 0.0) {
        q6 -= 2.0 * kPi;
      }
    }
  }
  // Summed joint distances, in the order of the joints, over all eight
  // columns (those past count are leftovers and never chosen).
  Double2 route2[4] = {};
  for (int j = 0; j < 6; ++j) {
    // The reference angle is broadcast to both lanes, so each pair adds |q - ref| for two columns
    // at once.
    const Double2 r = dax_alg::splat2(ref[j]);
    for (int p = 0; p < 4; ++p)
      route2[p] += dax_alg::abs2(loadPair(jointResults[j], p) - r);
  }
  double route[8];
  // Pair p's lanes land in route[2p] and route[2p + 1], matching the column order.
  std::memcpy(route, route2, sizeof route);
  // The start value 10000 means a candidate whose summed distance reaches 10000 rad is never
  // chosen. The comparison is strict, so on a tie the lowest column wins.
  double best = 10000.0;
  int bestId = -1;
  for (int k = 0; k < count; ++k) {
    // A NaN route never compares smaller, so a non-finite reference selects
    // nothing.
    if (best > route[k]) {
      best = route[k];
      bestId = k;
    }
  }
  // On every false return, cur_stat is left unchanged.
  if (bestId < 0)
    return false;
  for (int j = 0; j < 6; ++j)
    cur_stat.jointpos[j] = jointResults[j][bestId];
  return true;
}

bool Ikfunc::ArmIkProtect(wayPoint_S& res, double* last_jointpos, bool iterIK, bool relMove) {
  // Without a separate buffer, the waypoint's own joints serve as the reference.
  if (last_jointpos == nullptr)
    last_jointpos = res.jointpos;
  if (!ArmIk(res, last_jointpos, iterIK, relMove))
    return false;
  // last_jointpos is updated only on success. On failure, both it and res keep their old joints.
  if (last_jointpos != res.jointpos)
    std::memcpy(last_jointpos, res.jointpos, 6 * sizeof(double));
  return true;
}

bool Ikfunc::api_arm_ik(Pos arm_pos, Ori arm_ori, double* joint_solve) {
  // joint_solve is both the reference that seeds the search and the output. The iterIK and relMove
  // flags reach ArmIk, which does not read them.
  if (joint_solve == nullptr)
    return false;
  wayPoint_S wp;
  // Zeroing wp leaves every member that is not set below at 0 before it reaches the solver.
  std::memset(&wp, 0, sizeof wp);
  wp.cartPos.position = arm_pos;
  wp.orientation = arm_ori;
  std::memcpy(wp.jointpos, joint_solve, sizeof wp.jointpos);
  return ArmIkProtect(wp, joint_solve, false, true);
}

// ---- Coordinate frames, tools and matrix routines ----

// -----------------------------------------------------------------------------
// Geometry: rigid transforms, tool composition, orientation conversions, tool
// calibration and user coordinate frames.
// -----------------------------------------------------------------------------

namespace {

bool geoFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i]))
      return false;
  }
  return true;
}

bool geoFinite(const wayPoint_S& w) {
  // Only the position and the quaternion are checked; the joints are not.
  return geoFinite(w.cartPos.positionVector, 3) && std::isfinite(w.orientation.w) &&
         std::isfinite(w.orientation.x) && std::isfinite(w.orientation.y) &&
         std::isfinite(w.orientation.z);
}

// out = R v (or R^T v when transposed), R row-major 3x3.
void geoRotate(const double* R, const double* v, bool transposed, double* out) {
  // The result goes through r, so out may be the same array as v.
  double r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = transposed ? R[i] * v[0] + R[3 + i] * v[1] + R[6 + i] * v[2]
                      : R[3 * i] * v[0] + R[3 * i + 1] * v[1] + R[3 * i + 2] * v[2];
  }
  for (int i = 0; i < 3; ++i)
    out[i] = r[i];
}

}  // namespace

void Ikfunc::hMatrixMultiply(double* eerot,
                             double* eetrans,
                             double* eerot1,
                             double* eetrans1,
                             wayPoint_S* pos_transferred,
                             double* new_rot) {
  // Nothing is written when either rotation is null.
  if (eerot == nullptr || eerot1 == nullptr)
    return;
  double R[9];
  // R combines the two rotations through matrixMultiplication with both flags true.
  matrixMultiplication(R, eerot, eerot1, 3, 3, 3, true, true);
  // When both translations and pos_transferred are given, the composed pose is written: position
  // eerot·eetrans1 + eetrans, with R as the quaternion. Otherwise only the rotation goes to
  // new_rot, if that is non-null. If OriMatrixToQuaternion refuses R, the orientation is left as
  // it was.
  if (eetrans != nullptr && eetrans1 != nullptr && pos_transferred != nullptr) {
    double t[3];
    geoRotate(eerot, eetrans1, false, t);
    for (int i = 0; i < 3; ++i)
      pos_transferred->cartPos.positionVector[i] = t[i] + eetrans[i];
    OriMatrixToQuaternion(R, pos_transferred->orientation);
  } else if (new_rot != nullptr) {
    for (int i = 0; i < 9; ++i)
      new_rot[i] = R[i];
  }
}

void Ikfunc::hMatrixVectorProduct(bool inv,
                                  double* pOrg,
                                  double* hRArr,
                                  bool relPos,
                                  double* posIn,
                                  double* posOut) {
  if (posIn == nullptr || posOut == nullptr || hRArr == nullptr)
    return;
  double R[9];
  double t[3] = {0.0, 0.0, 0.0};
  // hRArr has two layouts. With pOrg or relPos it is a 3x3 row-major rotation, whose translation
  // is pOrg or zero. Otherwise it is read as rows of four, with the translation in hRArr[3], [7]
  // and [11].
  if (pOrg != nullptr || relPos) {
    for (int i = 0; i < 9; ++i)
      R[i] = hRArr[i];
    if (pOrg != nullptr) {
      for (int i = 0; i < 3; ++i)
        t[i] = pOrg[i];
    }
  } else {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        R[3 * r + c] = hRArr[4 * r + c];
      t[r] = hRArr[4 * r + 3];
    }
  }
  double out[3];
  // inv computes R^T(p - t); the forward direction computes R p + t. relPos leaves out t, so
  // direction vectors are only rotated.
  if (inv) {
    double v[3] = {posIn[0], posIn[1], posIn[2]};
    if (!relPos) {
      for (int i = 0; i < 3; ++i)
        v[i] -= t[i];
    }
    geoRotate(R, v, true, out);
  } else {
    geoRotate(R, posIn, false, out);
    if (!relPos) {
      for (int i = 0; i < 3; ++i)
        out[i] += t[i];
    }
  }
  for (int i = 0; i < 3; ++i)
    posOut[i] = out[i];
}

void Ikfunc::QuaternionMultply(Ori& end_ori, Ori left_ori, bool rightMul) {
  ::QuaternionMultply(end_ori, left_ori, rightMul);
}

void Ikfunc::QuaternionInversion(Ori& cur_ori) {
  // Conjugation equals the inverse only for a unit quaternion.
  cur_ori.x = -cur_ori.x;
  cur_ori.y = -cur_ori.y;
  cur_ori.z = -cur_ori.z;
}

void Ikfunc::endOrientation2ToolOrientation(Ori tcpOriInE, Ori endOri, Ori& toolOri) {
  ::QuaternionMultply(endOri, tcpOriInE, toolOri);
}

void Ikfunc::toolOrientation2EndOrientation(Ori tcpOriInE, Ori toolOri, Ori& endOri) {
  // tcpOriInE is a by-value copy, so the caller's tool orientation is not conjugated.
  QuaternionInversion(tcpOriInE);
  ::QuaternionMultply(toolOri, tcpOriInE, endOri);
}

void Ikfunc::endPosition2ToolPosition(wayPoint_S& end_stat,
                                      double* toolPosInEnd,
                                      double* toolPosition) {
  double* p = end_stat.cartPos.positionVector;
  // With no tool offset, the flange position is the tool position.
  if (toolPosInEnd == nullptr) {
    if (toolPosition != nullptr) {
      for (int i = 0; i < 3; ++i)
        toolPosition[i] = p[i];
    }
    return;
  }
  double R[9];
  QuaternionToOriMatrix(end_stat.orientation, R);
  double d[3];
  geoRotate(R, toolPosInEnd, false, d);
  // With a null toolPosition, the result overwrites end_stat's own position. waypointDisplay
  // relies on this. d is computed first, so writing in place is correct.
  double* out = (toolPosition != nullptr) ? toolPosition : p;
  for (int i = 0; i < 3; ++i)
    out[i] = p[i] + d[i];
}

void Ikfunc::toolPosition2EndPosition(wayPoint_S tool_stat,
                                      cartesianPos_U& end_position,
                                      double* toolPosInEnd) {
  // tool_stat is a by-value copy, so end_position may be a member of the caller's record, as in
  // robotCoordConvert.
  const double* p = tool_stat.cartPos.positionVector;
  double d[3] = {0.0, 0.0, 0.0};
  // The offset is rotated by the orientation stored in tool_stat. robotCoordConvert passes the
  // flange orientation there.
  if (toolPosInEnd != nullptr) {
    double R[9];
    QuaternionToOriMatrix(tool_stat.orientation, R);
    geoRotate(R, toolPosInEnd, false, d);
  }
  for (int i = 0; i < 3; ++i)
    end_position.positionVector[i] = p[i] - d[i];
}

void Ikfunc::RPYToQuaternion(Ori& ori, float* rpy) {
  if (rpy == nullptr)
    return;
  // Half angles of rpy in radians: rpy[0] about x, rpy[1] about y, rpy[2] about z. For example,
  // {0, 0, pi/2} gives w = z = 0.7071.
  const double hr = static_cast<double>(rpy[0]) / 2.0;
  const double hp = static_cast<double>(rpy[1]) / 2.0;
  const double hy = static_cast<double>(rpy[2]) / 2.0;
  const double cr = std::cos(hr), sr = std::sin(hr);
  const double cp = std::cos(hp), sp = std::sin(hp);
  const double cy = std::cos(hy), sy = std::sin(hy);
  ori.w = cr * cp * cy + sr * sp * sy;
  ori.x = sr * cp * cy - cr * sp * sy;
  ori.y = cr * sp * cy + sr * cp * sy;
  ori.z = cr * cp * sy - sr * sp * cy;
}

void Ikfunc::quaternionToRPY(Ori ori, float* rpy) {
  if (rpy == nullptr)
    return;
  const double w = ori.w, x = ori.x, y = ori.y, z = ori.z;
  // These entries assume a unit quaternion; for example, r11 = 2(w² + x²) - 1.
  const float r11 = static_cast<float>(2.0 * (w * w + x * x) - 1.0);
  const float r21 = static_cast<float>(2.0 * (w * z + x * y));
  const float r31 = static_cast<float>(2.0 * (x * z - w * y));
  const float r32 = static_cast<float>(2.0 * (w * x + y * z));
  const float r33 = static_cast<float>(2.0 * (w * w + z * z) - 1.0);
  const float r22 = static_cast<float>(2.0 * (w * w + y * y) - 1.0);
  const float r23 = static_cast<float>(2.0 * (y * z - w * x));
  float yaw, pitch, roll;
  // This branch is taken when pitch is at +-90 degrees: r31 = -1 gives pitch = atan2(1, 0) = 90.
  if (std::fabs(r11) < 1e-16f && std::fabs(r21) < 1e-16f) {
    // Pitch at +-90 degrees: yaw and roll turn about the same axis.
    yaw = 0.0f;
    pitch = std::atan2(-r31, r11);
    roll = std::atan2(-r23, r22);
  } else {
    yaw = std::atan2(r21, r11);
    pitch = std::atan2(-r31, std::sqrt(r11 * r11 + r21 * r21));
    roll = std::atan2(r32, r33);
  }
  // The product 180·a is formed in single precision before the division.
  auto degrees = [](float a) { return static_cast<float>(static_cast<double>(180.0f * a) / M_PI); };
  // The output is in degrees, in the order yaw, pitch, roll.
  rpy[0] = degrees(yaw);
  rpy[1] = degrees(pitch);
  rpy[2] = degrees(roll);
}

bool Ikfunc::toolCoordinateCalib(wayPoint_S* waypointptr,
                                 int posWpNum,
                                 bool waypoint_check,
                                 double* toolInEndPos,
                                 char poseCalibMethod,
                                 wayPoint_S* wpOriCalib,
                                 Ori* toolInEndOri) {
  // At least four position poses are required.
  if (waypointptr == nullptr || posWpNum <= 3)
    return false;
  const std::size_t n = static_cast<std::size_t>(posWpNum);
  // The nothrow allocation turns a failed allocation into a false return instead of an exception.
  std::unique_ptr<double[]> rot(new (std::nothrow) double[9 * n]);
  std::unique_ptr<double[]> pos(new (std::nothrow) double[3 * n]);
  if (!rot || !pos)
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    posOri2homoArr(waypointptr[i].cartPos, waypointptr[i].orientation, &rot[9 * i], &pos[3 * i]);
  }
  double poseRot[3][9];
  double posePos[3][3];
  // The cast makes the method index signed whatever the signedness of char. For example, 0xFF
  // becomes -1.
  const int method = static_cast<signed char>(poseCalibMethod);
  if (wpOriCalib != nullptr) {
    // Methods up to 2, including negative ones, read three orientation poses from wpOriCalib;
    // methods 3 and above read two.
    const int count = method <= 2 ? 3 : 2;
    for (int k = 0; k < count; ++k) {
      posOri2homoArr(wpOriCalib[k].cartPos, wpOriCalib[k].orientation, poseRot[k], posePos[k]);
    }
  }
  double toolRot[9];
  // 0.01 is handed to the library as a fixed argument.
  const bool ok = toolCoordinateCalibLib(
      rot.get(), pos.get(), posWpNum, poseCalibMethod, wpOriCalib != nullptr ? poseRot : nullptr,
      wpOriCalib != nullptr ? posePos : nullptr, waypoint_check, 0.01, toolInEndPos, toolRot);
  // toolInEndOri is written only on success and only for methods 0 to 5.
  if (ok && toolInEndOri != nullptr && method >= 0 && method <= 5) {
    OriMatrixToQuaternion(toolRot, *toolInEndOri);
  }
  return ok;
}

bool Ikfunc::api_tool_coord_calib(wayPoint_S* wpPosCalib,
                                  unsigned wpPosCalibSize,
                                  wayPoint_S* wpOriCalib,
                                  char poseCalibMethod,
                                  double* toolInEndPos,
                                  Ori& toolInEndOri) {
  if (wpPosCalib == nullptr || wpPosCalibSize <= 3 || toolInEndPos == nullptr)
    return false;
  // The count must fit the int that toolCoordinateCalib takes.
  if (wpPosCalibSize > static_cast<unsigned>(std::numeric_limits<int>::max()))
    return false;
  const int method = static_cast<signed char>(poseCalibMethod);
  // Any method outside 0 to 5, or no orientation poses, falls back to a position-only calibration
  // with method -1. toolInEndOri is then left untouched.
  if (method < 0 || method > 5 || wpOriCalib == nullptr) {
    return toolCoordinateCalib(wpPosCalib, static_cast<int>(wpPosCalibSize), false, toolInEndPos,
                               -1, nullptr, nullptr);
  }
  return toolCoordinateCalib(wpPosCalib, static_cast<int>(wpPosCalibSize), false, toolInEndPos,
                             poseCalibMethod, wpOriCalib, &toolInEndOri);
}

bool Ikfunc::userCoordinateCalib(wayPoint_S* waypointptr,
                                 char methods,
                                 double* bInWPos,
                                 double* bInWOri,
                                 double* wInBPos) {
  if (bInWPos == nullptr || bInWOri == nullptr || wInBPos == nullptr)
    return false;
  double dotValue = 1.0;
  double pos[3], rot[9], origin[3];
  // Coincident or collinear points leave the library frame non-finite; such a
  // frame is refused here so that no caller hands it on as a result.
  if (!userCoordinateCalibLib(waypointptr, methods, pos, rot, origin, dotValue) ||
      !geoFinite(pos, 3) || !geoFinite(rot, 9) || !geoFinite(origin, 3)) {
    kavi_robot_logtrace::W_WARN("User Coordinate Calib: Error Configuration, please re-try!");
    return false;
  }
  // The outputs are written only after every check has passed.
  for (int i = 0; i < 3; ++i) {
    bInWPos[i] = pos[i];
    wInBPos[i] = origin[i];
  }
  for (int i = 0; i < 9; ++i)
    bInWOri[i] = rot[i];
  return true;
}

bool Ikfunc::api_user_coord_calib(wayPoint_S* waypointptr,
                                  char methods,
                                  double* bInWPos,
                                  double* bInWOri,
                                  double* wInBPos) {
  return userCoordinateCalib(waypointptr, methods, bInWPos, bInWOri, wInBPos);
}

bool Ikfunc::coordinateTransform(const wayPoint_S& poseOnBase,
                                 wayPoint_S* userPoints,
                                 char methods,
                                 wayPoint_S& poseOnUser) {
  double bInWPos[3], bInWOri[9], wInBPos[3];
  if (!userCoordinateCalib(userPoints, methods, bInWPos, bInWOri, wInBPos))
    return false;
  // out starts as a copy, so the joints pass through. The position is copied into p, so the input
  // and the output arrays are separate.
  wayPoint_S out = poseOnBase;
  double p[3] = {poseOnBase.cartPos.positionVector[0], poseOnBase.cartPos.positionVector[1],
                 poseOnBase.cartPos.positionVector[2]};
  // p_user = bInWOri p + bInWPos.
  hMatrixVectorProduct(false, bInWPos, bInWOri, false, p, out.cartPos.positionVector);
  double R[9], Ru[9];
  QuaternionToOriMatrix(poseOnBase.orientation, R);
  hMatrixMultiply(bInWOri, nullptr, R, nullptr, nullptr, Ru);
  if (!OriMatrixToQuaternion(Ru, out.orientation) || !geoFinite(out))
    return false;
  // poseOnUser changes only on success.
  poseOnUser = out;
  return true;
}

bool Ikfunc::waypointDisplay(const wayPoint_S& flangeOnBase,
                             coordinate_refer coordType,
                             wayPoint_S* userPoints,
                             char methods,
                             double* toolPos,
                             Ori toolOri,
                             wayPoint_S& toolEndOut) {
  wayPoint_S toolEnd = flangeOnBase;
  // There are three cases by frame: the end frame gives the tool description, the base frame gives
  // the flange plus the tool, and any other frame goes through a user frame taught by userPoints.
  if (coordType == EndCoordinate) {
    // In the end frame the tool-end pose is the tool description itself.
    for (int i = 0; i < 3; ++i) {
      toolEnd.cartPos.positionVector[i] = (toolPos != nullptr) ? toolPos[i] : 0.0;
    }
    toolEnd.orientation = toolOri;
    if (!geoFinite(toolEnd))
      return false;
    toolEndOut = toolEnd;
    return true;
  }
  // With a null toolPos, the tool-end position is the flange position.
  endPosition2ToolPosition(toolEnd, toolPos, nullptr);
  endOrientation2ToolOrientation(toolOri, flangeOnBase.orientation, toolEnd.orientation);
  if (coordType == BaseCoordinate) {
    // A zero or non-finite flange quaternion leaves no usable pose.
    if (!geoFinite(toolEnd))
      return false;
    toolEndOut = toolEnd;
    return true;
  }
  const int method = static_cast<signed char>(methods);
  // Methods 0 to 8 are accepted here.
  if (method < 0 || method > 8)
    return false;
  return coordinateTransform(toolEnd, userPoints, methods, toolEndOut);
}

bool Ikfunc::robotCoordConvert(const wayPoint_S& toolEndPose,
                               coordinate_refer coordType,
                               wayPoint_S* userPoints,
                               char methods,
                               double* toolPos,
                               Ori toolOri,
                               wayPoint_S& flangeOnBase) {
  // Only the base frame and the world frame can be converted back.
  if (coordType != BaseCoordinate && coordType != WorldCoordinate)
    return false;
  wayPoint_S pose = toolEndPose;
  Ori& q = pose.orientation;
  // The quaternion is normalised so that the tool removal and the rotation matrix work on a unit
  // quaternion. A zero or non-finite norm is refused.
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (!(n > 0.0) || !std::isfinite(n))
    return false;
  q.w /= n;
  q.x /= n;
  q.y /= n;
  q.z /= n;

  if (coordType == WorldCoordinate) {
    double bInWPos[3], bInWOri[9], wInBPos[3];
    if (!userCoordinateCalib(userPoints, methods, bInWPos, bInWOri, wInBPos))
      return false;
    double p[3] = {pose.cartPos.positionVector[0], pose.cartPos.positionVector[1],
                   pose.cartPos.positionVector[2]};
    // p_base = bInWOri^T p_user + P0.
    hMatrixVectorProduct(true, nullptr, bInWOri, true, p, pose.cartPos.positionVector);
    for (int i = 0; i < 3; ++i)
      pose.cartPos.positionVector[i] += wInBPos[i];
    double R[9], Rb[9];
    QuaternionToOriMatrix(q, R);
    // R_base = bInWOri^T R_user.
    matrixMultiplication(Rb, bInWOri, R, 3, 3, 3, true, false);
    if (!OriMatrixToQuaternion(Rb, q))
      return false;
  }

  // Remove the tool: q_f = q_b (x) conj(q_tool), p_f = p_b - R(q_f) t.
  wayPoint_S flange = pose;
  toolOrientation2EndOrientation(toolOri, pose.orientation, flange.orientation);
  // The offset is rotated by the flange orientation computed on the line before. With a null
  // toolPos, the flange position equals the tool-end position.
  toolPosition2EndPosition(flange, flange.cartPos, toolPos);
  if (!geoFinite(flange))
    return false;
  // flangeOnBase is written only when the whole pose is finite.
  flangeOnBase = flange;
  return true;
}
// -----------------------------------------------------------------------------
