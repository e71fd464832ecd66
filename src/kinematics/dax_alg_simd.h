// Two-lane double vectors for the kinematic kernels, on the compiler's
// generic vectors (SSE2 on x86-64): the kernels run the same operations in
// the same order on each lane, so a lane gives exactly the scalar result.
#ifndef DAX_ALG_SIMD_H
#define DAX_ALG_SIMD_H

namespace dax_alg {

typedef double Double2 __attribute__((vector_size(16)));
// Lane comparisons give all ones or all zeros per lane.
typedef long long Mask2 __attribute__((vector_size(16)));
typedef unsigned long long Bits2 __attribute__((vector_size(16)));

// m ? a : b per lane; m is a comparison result.
inline Double2 select2(Mask2 m, Double2 a, Double2 b) {
  return (Double2)(((Mask2)a & m) | ((Mask2)b & ~m));
}

inline Double2 splat2(double v) {
  return Double2{v, v};
}

// |v| per lane.
inline Double2 abs2(Double2 v) {
  constexpr long long kAbs = 0x7fffffffffffffffLL;
  return (Double2)((Mask2)v & Mask2{kAbs, kAbs});
}

}  // namespace dax_alg

#endif
