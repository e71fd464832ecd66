// Two-argument arctangent for the kinematic kernels, two lanes at a time: an
// octant reduction and the fdlibm minimax polynomial for atan (within 2 ulp
// of libm's correctly rounded atan2), several times faster than the libm
// call, which takes a slow exact path on many inputs. The lanes are the
// two-lane vectors of dax_alg_simd.h; the octant is put back with
// lane selects instead of branches (random angles would defeat a branch
// predictor).
#ifndef DAX_ALG_ATAN2_H
#define DAX_ALG_ATAN2_H

#include "dax_alg_simd.h"

namespace dax_alg {

// atan2(y, x) per lane, for y, x not both zero, of magnitude below 1e300 (so
// that their sum stays finite), in [-pi, pi]. The ratio of the smaller to the
// larger magnitude lies in [0, 1]; above tan(pi/8) it is moved by pi/4, so
// one division brings every input into the polynomial's range.
inline Double2 atan2Pair(Double2 y, Double2 x) {
  constexpr double kPio4Hi = 7.85398163397448278999e-01;
  constexpr double kPio4Lo = 3.06161699786838301793e-17;
  constexpr double kPio2Hi = 1.57079632679489655800e+00;
  constexpr double kPio2Lo = 6.12323399573676603587e-17;
  constexpr double kPiHi = 3.1415926535897931160e+00;
  constexpr double kPiLo = 1.2246467991473531772e-16;
  constexpr double kTanPio8 = 0.41421356237309503;
  constexpr long long kAbs = 0x7fffffffffffffffLL;
  const Mask2 absMask = {kAbs, kAbs};
  const Double2 ay = (Double2)((Mask2)y & absMask);
  const Double2 ax = (Double2)((Mask2)x & absMask);
  const Mask2 swap = ay > ax;
  const Double2 mn = select2(swap, ax, ay);
  const Double2 mx = select2(swap, ay, ax);
  // mn / mx > tan(pi/8): atan(mn / mx) = pi/4 + atan((mn - mx) / (mn + mx)).
  const Mask2 shift = mn > kTanPio8 * mx;
  const Double2 t = select2(shift, mn - mx, mn) / select2(shift, mn + mx, mx);
  const Double2 z = t * t;
  const Double2 w = z * z;
  const Double2 s1 =
      z * (3.33333333333329318027e-01 +
           w * (1.42857142725034663711e-01 +
                w * (9.09088713343650656196e-02 +
                     w * (6.66107313738753120669e-02 +
                          w * (4.97687799461593236017e-02 + w * 1.62858201153657823623e-02)))));
  const Double2 s2 =
      w * (-1.99999999998764832476e-01 +
           w * (-1.11111104054623557880e-01 +
                w * (-7.69187620504482999495e-02 +
                     w * (-5.83357013379057348645e-02 + w * -3.65315727442169155270e-02))));
  // base + atan(t), base = 0 or pi/4 in two parts (with base 0 this is
  // exactly t - t * (s1 + s2)).
  const Double2 zero = splat2(0.0);
  const Double2 baseHi = select2(shift, splat2(kPio4Hi), zero);
  const Double2 baseLo = select2(shift, splat2(kPio4Lo), zero);
  const Double2 a = baseHi - ((t * (s1 + s2) - baseLo) - t);
  const Double2 b = select2(swap, kPio2Hi - (a - kPio2Lo), a);
  const Double2 r = select2(x < 0.0, kPiHi - (b - kPiLo), b);
  // copysign(r, y)
  return (Double2)(((Mask2)r & absMask) | ((Mask2)y & ~absMask));
}

}  // namespace dax_alg

#endif
