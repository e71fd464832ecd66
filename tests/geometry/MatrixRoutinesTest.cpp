// Jacobian, damped least squares, matrix inverse and product, cross product,
// library quaternions and the rigid-transform helpers of Ikfunc.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryTestUtil.h"
#include "Ikfunc.h"
#include "dax_alg.h"

namespace {

using geotest::Rng;

// Routes the numeric Jacobian through the same forward kinematics the library uses.
void fk(const double* q, double* t, double* R) {
  ComputeFkLib(q, t, R);
}

// Jacobian by central differences of ComputeFkLib: linear rows from the
// position, angular rows from the skew part of dR/dq R^T.
void numericJacobian(const double* q, double J[6][6]) {
  // With central differences the truncation error is of order h², about 1e-12, well under the 1e-8
  // tolerance.
  const double h = 1e-6;
  double t0[3], R0[9];
  fk(q, t0, R0);
  for (int c = 0; c < 6; ++c) {
    double qp[6], qm[6];
    for (int i = 0; i < 6; ++i)
      qp[i] = qm[i] = q[i];
    qp[c] += h;
    qm[c] -= h;
    double tp[3], tm[3], Rp[9], Rm[9];
    fk(qp, tp, Rp);
    fk(qm, tm, Rm);
    for (int i = 0; i < 3; ++i)
      J[i][c] = (tp[i] - tm[i]) / (2 * h);
    // S = (dR/dq) R0ᵀ is skew-symmetric to first order; the angular rows are its entries (2,1),
    // (0,2) and (1,0), i.e. ωx, ωy, ωz.
    double S[9] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          S[3 * i + j] += (Rp[3 * i + k] - Rm[3 * i + k]) / (2 * h) * R0[3 * j + k];
    J[3][c] = S[7];
    J[4][c] = S[2];
    J[5][c] = S[3];
  }
}

// Covers models 0 to 6 with 25 random joint sets each, in [-3, 3); the guard restores the
// process-wide lengths afterwards.
TEST(Jacobian, MatchesCentralDifferencesForEveryModel) {
  geotest::ModelGuard restoreModel0;
  Rng rng(20240611);
  SCOPED_TRACE(rng.seedTrace());
  for (int model = 0; model <= 6; ++model) {
    setDhParaLen(static_cast<kavi_robot_type>(model));
    for (int sample = 0; sample < 25; ++sample) {
      const auto q = rng.joints(3.0);
      double J[6][6], N[6][6];
      // getJacobiLib takes a non-const pointer, hence the cast on the const array.
      getJacobiLib(J, const_cast<double*>(q.data()));
      numericJacobian(q.data(), N);
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
          ASSERT_NEAR(J[r][c], N[r][c], 1e-8)
              << "model " << model << " sample " << sample << " entry " << r << "," << c;
    }
  }
}

// Checks the default model. Joint 1's axis gives angular z = -1. Joints 2 and 3 share the axis
// (sin q1, -cos q1, ·). Joint 6's zero linear column means the point ComputeFkLib reports lies on
// that joint's axis.
TEST(Jacobian, KnownAxesAtReferencePose) {
  double q[6] = {0.3, -0.5, 0.7, 0.2, 1.0, 0.4};
  double J[6][6];
  getJacobiLib(J, q);
  EXPECT_DOUBLE_EQ(J[5][0], -1.0);
  EXPECT_DOUBLE_EQ(J[3][1], std::sin(0.3));
  EXPECT_DOUBLE_EQ(J[4][2], -std::cos(0.3));
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(J[r][5], 0.0);
}

// Random 6x6 Jacobians and small dx. The factor 1000 on dq is the damping k this check assumes: it
// verifies (JᵀJ + kI) dq = Jᵀ dx row by row.
TEST(DampedLeastSquare, SolvesTheDampedNormalEquations) {
  Rng rng(77);
  SCOPED_TRACE(rng.seedTrace());
  for (int sample = 0; sample < 20; ++sample) {
    double J[6][6], dx[6], dq[6];
    for (auto& row : J)
      for (double& v : row)
        v = rng.uniform(-1, 1);
    for (double& v : dx)
      v = rng.uniform(-0.01, 0.01);
    ASSERT_TRUE(dampedLeastSquare(J, dx, dq));
    // J^T (J J^T + k I)^-1 dx equals (J^T J + k I)^-1 J^T dx.
    for (int i = 0; i < 6; ++i) {
      double lhs = 1000.0 * dq[i], rhs = 0.0;
      for (int j = 0; j < 6; ++j) {
        double jtj = 0.0;
        for (int k = 0; k < 6; ++k)
          jtj += J[k][i] * J[k][j];
        lhs += jtj * dq[j];
        rhs += J[j][i] * dx[j];
      }
      EXPECT_NEAR(lhs, rhs, 1e-13);
    }
  }
}

// A is row-major n by n, with n recovered from its size.
struct InverseCase {
  const char* name;
  std::vector<double> A;
  bool ok;
  std::vector<double> inverse;  // empty: not compared
};

TEST(PositiveDefiniteMatrixInverse, TableOfCases) {
  // "upper triangle ignored": only the lower triangle is read, so {2, 0, 1, 3} acts as [[2, 1],
  // [1, 3]] with determinant 5, whose inverse is [[3, -1], [-1, 2]] / 5 = {0.6, -0.2, -0.2, 0.4}.
  // Pivot 1e-17 fails while 1e-15 passes, so the cutoff lies between them. [[1, 2], [2, 1]] has
  // pivots 1 and -3, and is accepted and inverted even though it is indefinite.
  const std::vector<InverseCase> cases = {
      {"upper triangle ignored", {2, 0, 1, 3}, true, {0.6, -0.2, -0.2, 0.4}},
      {"zero leading pivot", {0, 1, 1, 0}, false, {}},
      {"pivot below resolution", {1e-17, 0, 0, 1}, false, {}},
      {"small pivot still resolved", {1e-15, 0, 0, 1}, true, {1e15, 0, 0, 1}},
      {"one by one", {4}, true, {0.25}},
      {"indefinite with non-zero pivots",
       {1, 2, 2, 1},
       true,
       {-1.0 / 3, 2.0 / 3, 2.0 / 3, -1.0 / 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> A = c.A;
    // Sizes 4 and 1 give n = 2 and n = 1.
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(A.size()))));
    ASSERT_EQ(positiveDefiniteMatrixInverse(A.data(), n), c.ok);
    for (std::size_t i = 0; i < c.inverse.size(); ++i)
      EXPECT_NEAR(A[i], c.inverse[i], 1e-12 * std::fabs(c.inverse[i]) + 1e-15);
  }
  double one = 1.0;
  // A zero size and a null matrix are both refused.
  EXPECT_FALSE(positiveDefiniteMatrixInverse(&one, 0));
  EXPECT_FALSE(positiveDefiniteMatrixInverse(nullptr, 2));
}

TEST(PositiveDefiniteMatrixInverse, RandomSymmetricMatricesTimesInverseGiveIdentity) {
  Rng rng(31337);
  SCOPED_TRACE(rng.seedTrace());
  for (int n : {3, 6, 20}) {  // 20 exceeds the stack scratch of the routine
    for (int sample = 0; sample < 5; ++sample) {
      std::vector<double> B(n * n), A(n * n, 0.0);
      for (double& v : B)
        v = rng.uniform(-1, 1);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < n; ++k)
            A[i * n + j] += B[i * n + k] * B[j * n + k];
      for (int i = 0; i < n; ++i)
        A[i * n + i] += 0.5;
      std::vector<double> inv = A;
      ASSERT_TRUE(positiveDefiniteMatrixInverse(inv.data(), n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0.0;
          for (int k = 0; k < n; ++k)
            s += A[i * n + k] * inv[k * n + j];
          EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9) << "n=" << n;
        }
    }
  }
}

// With clear false the product is added to C's prior contents (all 1). With plain false, A is read
// from its transposed storage. Example: row (1, 2, 3) times column (7, 9, 11) gives 7 + 18 + 33 =
// 58.
TEST(MatrixMultiplication, PlainAndTransposedWithAndWithoutClear) {
  // A is 2x3 (plain) or stored 3x2 (transposed form), B is 3x2.
  double Aplain[6] = {1, 2, 3, 4, 5, 6};
  double Astored[6] = {1, 4, 2, 5, 3, 6};  // Aplain^T
  double B[6] = {7, 8, 9, 10, 11, 12};
  const double AB[4] = {58, 64, 139, 154};
  for (bool plain : {true, false}) {
    for (bool clear : {true, false}) {
      double C[4] = {1, 1, 1, 1};
      ASSERT_TRUE(matrixMultiplication(C, plain ? Aplain : Astored, B, 2, 3, 2, clear, plain));
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(C[i], AB[i] + (clear ? 0.0 : 1.0)) << plain << clear;
    }
  }
  // The result may overwrite an operand.
  double S[4] = {1, 2, 3, 4};
  // Multiplying by the swap matrix exchanges columns, {1, 2, 3, 4} → {2, 1, 4, 3}, with the output
  // aliasing the first operand.
  double I[4] = {0, 1, 1, 0};
  ASSERT_TRUE(matrixMultiplication(S, S, I, 2, 2, 2, true, true));
  EXPECT_EQ(S[0], 2);
  EXPECT_EQ(S[1], 1);
  EXPECT_EQ(S[2], 4);
  EXPECT_EQ(S[3], 3);
  double C[4] = {9, 9, 9, 9};
  // A null operand or output returns false and leaves C untouched (C[0] stays 9).
  EXPECT_FALSE(matrixMultiplication(C, nullptr, B, 2, 3, 2, true, true));
  EXPECT_FALSE(matrixMultiplication(nullptr, Aplain, B, 2, 3, 2, true, true));
  EXPECT_EQ(C[0], 9);
}

// (2, 0, 0) × (0, 3, 0) = (0, 0, 6), which the true flag normalises to (0, 0, 1); the Pos overload
// gives y × x = -z.
TEST(VectorCrossProduct, BothFormsAndNormalisation) {
  double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, out[3];
  vectorCrossProduct(out, a, b, false);
  EXPECT_EQ(out[2], 6.0);
  vectorCrossProduct(out, a, b, true);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[2], 1.0);
  Pos p;
  vectorCrossProduct(p, Pos{0, 1, 0}, Pos{1, 0, 0}, false);
  EXPECT_EQ(p.z, -1.0);
  // Parallel vectors: a zero product stays non-finite when normalised.
  vectorCrossProduct(out, a, a, true);
  EXPECT_FALSE(std::isfinite(out[0]));
}

// The in-place form with true gives first = first ⊗ second, and with false gives first = second ⊗
// first. The scalar form scales in place when the target is null; otherwise it writes to the
// target and leaves the source as it was.
TEST(LibraryQuaternions, ProductOverloadsAgree) {
  Rng rng(5);
  SCOPED_TRACE(rng.seedTrace());
  const auto a = rng.quaternion(), b = rng.quaternion();
  const auto ab = geotest::quatMul(a, b);
  Ori la{a.w, a.x, a.y, a.z}, lb{b.w, b.x, b.y, b.z}, out;
  QuaternionMultply(la, lb, out);
  EXPECT_NEAR(out.w, ab.w, 1e-15);
  EXPECT_NEAR(out.z, ab.z, 1e-15);
  Ori right = la;
  QuaternionMultply(right, lb, true);  // a (x) b
  EXPECT_NEAR(right.x, ab.x, 1e-15);
  Ori left = lb;
  QuaternionMultply(left, la, false);  // a (x) b
  EXPECT_NEAR(left.y, ab.y, 1e-15);
  Ori scaled = la;
  QuaternionMultply(scaled, 2.0, nullptr);
  EXPECT_EQ(scaled.w, 2.0 * a.w);
  Ori target{};
  QuaternionMultply(la, -1.0, &target);
  EXPECT_EQ(target.x, -a.x);
  EXPECT_EQ(la.x, a.x);
}

// The log's w is exactly 0, q and -q give the same log, and exp(log q) returns q because Rng
// quaternions have w >= 0. At identity the log is zero, and a 1e-5 rotation vector exponentiates
// to exactly the identity.
TEST(LibraryQuaternions, LogOfBothSignsAndExpRoundTrip) {
  Rng rng(6);
  SCOPED_TRACE(rng.seedTrace());
  for (int sample = 0; sample < 50; ++sample) {
    const auto k = rng.quaternion();
    Ori q{k.w, k.x, k.y, k.z}, nq{-k.w, -k.x, -k.y, -k.z}, l1, l2, e;
    QuaternionLog(q, l1);
    QuaternionLog(nq, l2);
    EXPECT_EQ(l1.w, 0.0);
    EXPECT_NEAR(l1.x, l2.x, 1e-15);
    EXPECT_NEAR(l1.z, l2.z, 1e-15);
    QuaternionExp(l1, e);
    EXPECT_NEAR(e.w, q.w, 1e-12);
    EXPECT_NEAR(e.x, q.x, 1e-12);
    EXPECT_NEAR(e.y, q.y, 1e-12);
    EXPECT_NEAR(e.z, q.z, 1e-12);
  }
  Ori out;
  QuaternionLog(Ori{1, 0, 0, 0}, out);
  EXPECT_EQ(out.x, 0.0);
  QuaternionExp(Ori{0, 1e-5, 0, 0}, out);
  EXPECT_EQ(out.w, 1.0);
  EXPECT_EQ(out.x, 0.0);
}

// Composing (R1, t1) with (R2, t2) gives position R1 t2 + t1 and orientation q1 q2. Given Rout and
// a null t1, the call also returns R1 R2 as a matrix.
TEST(IkfuncTransforms, ComposeApplyAndInvert) {
  Rng rng(8);
  SCOPED_TRACE(rng.seedTrace());
  const auto q1 = rng.quaternion(), q2 = rng.quaternion();
  auto R1 = geotest::quatToMat(q1), R2 = geotest::quatToMat(q2);
  auto t1 = geotest::vec(rng.position(1)), t2 = geotest::vec(rng.position(1));

  wayPoint_S composed{};
  Ikfunc::hMatrixMultiply(R1.data(), t1.data(), R2.data(), t2.data(), &composed, nullptr);
  const auto expectPos = geotest::add(geotest::apply(R1, t2), t1);
  EXPECT_LT(geotest::maxDiff(geotest::Vec3{composed.cartPos.positionVector[0],
                                           composed.cartPos.positionVector[1],
                                           composed.cartPos.positionVector[2]},
                             expectPos),
            1e-14);
  const auto& o = composed.orientation;
  EXPECT_LT(geotest::quatDistance(geotest::pub(o), geotest::quatMul(q1, q2)), 1e-12);

  double Rout[9];
  Ikfunc::hMatrixMultiply(R1.data(), nullptr, R2.data(), t2.data(), &composed, Rout);
  const auto R12 = geotest::mul(R1, R2);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(Rout[i], R12[i], 1e-15);

  // 3x3 with a separate translation, 3x4 with the translation column, and
  // the rotation alone; forward then inverse returns the point.
  double H[12];
  // Packs R1 and t1 into a row-major 3x4 matrix with stride 4 and the translation in column 3.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      H[4 * r + c] = R1[3 * r + c];
    H[4 * r + 3] = t1[r];
  }
  auto x = geotest::vec(rng.position(1));
  double y[3], back[3], y34[3], rel[3];
  // From these calls: a null translation makes R be read as 3x4, the first flag applies the
  // inverse transform, and the fourth flag drops the translation, so rel = R1 x.
  Ikfunc::hMatrixVectorProduct(false, t1.data(), R1.data(), false, x.data(), y);
  Ikfunc::hMatrixVectorProduct(false, nullptr, H, false, x.data(), y34);
  Ikfunc::hMatrixVectorProduct(true, t1.data(), R1.data(), false, y, back);
  Ikfunc::hMatrixVectorProduct(false, t1.data(), R1.data(), true, x.data(), rel);
  const auto expectY = geotest::add(geotest::apply(R1, x), t1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(y[i], expectY[i], 1e-15);
    EXPECT_NEAR(y34[i], expectY[i], 1e-15);
    EXPECT_NEAR(back[i], x[i], 1e-14);
    EXPECT_NEAR(rel[i], expectY[i] - t1[i], 1e-15);
  }
}

}  // namespace
