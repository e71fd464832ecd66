// Forward kinematics kernel, inline: joints 2, 3 and 4 are parallel, so only
// the sums q2 - q3 and q2 - q3 + q4 enter; each sine and cosine is taken
// once. The sines and cosines are taken together in fixed-length loops that
// the compiler vectorises; angles out of the polynomial's range go through
// libm.
#ifndef DAX_ALG_FK_KERNEL_H
#define DAX_ALG_FK_KERNEL_H

#include "dax_alg_model.h"
#include "dax_alg_sincos.h"

namespace dax_alg {

// s[i], c[i] of x[i] for i < N; bit for bit the values of sinCos.
template <int N>
inline void sinCosN(const double* x, double* s, double* c) {
  bool inRange = true;
  for (int i = 0; i < N; ++i)
    inRange &= sinCosInRange(x[i]);
  if (inRange) {
    for (int i = 0; i < N; ++i)
      sinCosReduced(x[i], s[i], c[i]);
  } else {
    for (int i = 0; i < N; ++i)
      sinCos(x[i], s[i], c[i]);
  }
}

// ComputeFkLib without the pointer checks, for callers in the library that
// want it inlined (no call, the matrix kept in registers).
inline void computeFk(const double* q, double* eetrans, double* eerot) {
  const double q23 = q[1] - q[2];
  const double x[6] = {q[0], q[1], q[4], q[5], q23, q23 + q[3]};
  double s[6], c[6];
  sinCosN<6>(x, s, c);
  const double s1 = s[0], c1 = c[0], s2 = s[1], c2 = c[1], s5 = s[2], c5 = c[2];
  const double s6 = s[3], c6 = c[3], s23 = s[4], c23 = c[4], s234 = s[5], c234 = c[5];

  const double t1 = s1 * s5 - c5 * c1 * c234;
  const double t2 = c5 * c234 * s1 + c1 * s5;
  const double r11 = -c6 * t1 - s6 * c1 * s234;
  const double r12 = c6 * c1 * s234 - s6 * t1;
  const double r13 = -c5 * s1 - c1 * c234 * s5;
  const double r21 = s6 * s1 * s234 - c6 * t2;
  const double r22 = -s6 * t2 - c6 * s1 * s234;
  const double r23 = s1 * c234 * s5 - c1 * c5;
  const double r31 = -s6 * c234 - c6 * c5 * s234;
  const double r32 = c6 * c234 - s6 * c5 * s234;
  const double r33 = s5 * s234;

  const double rho = a2 * s2 + a3 * s23 + d5 * s234;
  eetrans[0] = c1 * rho - d2 * s1 + d6 * r13;
  eetrans[1] = -s1 * rho - d2 * c1 + d6 * r23;
  eetrans[2] = d1 + a2 * c2 + a3 * c23 + d5 * c234 + d6 * r33;

  eerot[0] = r11;
  eerot[1] = r12;
  eerot[2] = r13;
  eerot[3] = r21;
  eerot[4] = r22;
  eerot[5] = r23;
  eerot[6] = r31;
  eerot[7] = r32;
  eerot[8] = r33;
}

}  // namespace dax_alg

#endif
