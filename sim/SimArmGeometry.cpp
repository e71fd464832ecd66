/*
 * Computes the chain's flange rotation, joint points and joint axes from the DH lengths and SDK
 * joint angles. Each point comes from the previous one by a length along a unit direction: base
 * height, shoulder offset, upper arm, forearm, wrist and tool. Dynamics reads these points to
 * place its point masses.
 */
#include "SimArmGeometry.h"

#include <cmath>

namespace kavisim {

namespace {

void along(const double from[3], double length, const double dir[3], double out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = from[k] + length * dir[k];
}

}  // namespace

ArmChain SimArmGeometry::chain(const double dh[6], const double theta[6]) {
  const double a2 = dh[0], a3 = dh[1], d1 = dh[2], d2 = dh[3], d5 = dh[4], d6 = dh[5];
  // The closed form works in library angles q = -theta.
  double q[6];
  for (int i = 0; i < 6; ++i)
    q[i] = -theta[i];
  const double c1 = std::cos(q[0]), s1 = std::sin(q[0]);
  const double c2 = std::cos(q[1]), s2 = std::sin(q[1]);
  const double c5 = std::cos(q[4]), s5 = std::sin(q[4]);
  const double c6 = std::cos(q[5]), s6 = std::sin(q[5]);
  const double c23 = std::cos(q[1] - q[2]), s23 = std::sin(q[1] - q[2]);
  const double c234 = std::cos(q[1] - q[2] + q[3]), s234 = std::sin(q[1] - q[2] + q[3]);

  ArmChain c;
  double* r = c.flangeRot;
  // The rotation is stored row by row; its third column (r[2], r[5], r[8]) is the tool axis used
  // below.
  r[0] = -c6 * (s1 * s5 - c5 * c1 * c234) - s6 * c1 * s234;
  r[1] = c6 * c1 * s234 - s6 * (s1 * s5 - c5 * c1 * c234);
  r[2] = -c5 * s1 - c1 * c234 * s5;
  r[3] = s6 * s1 * s234 - c6 * (c5 * c234 * s1 + c1 * s5);
  r[4] = -s6 * (c5 * c234 * s1 + c1 * s5) - c6 * s1 * s234;
  r[5] = s1 * c234 * s5 - c1 * c5;
  r[6] = -s6 * c234 - c6 * c5 * s234;
  r[7] = c6 * c234 - s6 * c5 * s234;
  r[8] = s5 * s234;

  // The links move in a vertical plane: `reach` points along it away from the
  // base axis, `lateral` along the parallel axes of joints 2 to 4.
  const double up[3] = {0, 0, 1};
  const double reach[3] = {c1, -s1, 0};
  const double lateral[3] = {-s1, -c1, 0};
  const double upper[3] = {s2 * reach[0], s2 * reach[1], c2};
  const double fore[3] = {s23 * reach[0], s23 * reach[1], c23};
  const double wrist[3] = {s234 * reach[0], s234 * reach[1], c234};
  const double tool[3] = {r[2], r[5], r[8]};

  // Each point builds on the one before, so the order cannot change.
  along(c.points[0], d1, up, c.points[1]);
  along(c.points[1], d2, lateral, c.points[2]);
  along(c.points[2], a2, upper, c.points[3]);
  along(c.points[3], a3, fore, c.points[4]);
  along(c.points[4], d5, wrist, c.points[5]);
  along(c.points[5], d6, tool, c.points[6]);

  // Joints 2 to 4 share the lateral axis, being parallel.
  const double* axes[6] = {up, lateral, lateral, lateral, wrist, tool};
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 3; ++k)
      c.axes[j][k] = axes[j][k];
  return c;
}

}  // namespace kavisim
