// B-spline basis and de Boor evaluation, and the banded linear solvers the
// spline interpolation of the kinematics library uses. Stateless; knot
// vectors are non-decreasing, and a knot difference of at most 1e-5 in
// magnitude counts as zero wherever it would divide.
#ifndef DAX_ALG_BSPLINE_H
#define DAX_ALG_BSPLINE_H

#include "RskaviExport.h"

// Cox-de Boor basis function N(i, k) of degree k over knots at u. At degree 0
// the span [knots[i], knots[i+1]) is half open, so the basis sums to 1 on
// [knots[first], knots[last]) but not at the last knot. 0 for a null knots.
RSKAVI_EXPORT double Bbase(int i, int k, double* knots, double u);

// De Boor point D(i, r) of a degree-k spline with control values ctrl:
// D(i, 0) = ctrl[i]; with the knot span e (knots[e] <= u < knots[e+1]),
// deBoerCox(k, ctrl, knots, u, e - k, k) is the spline's value at u.
// 0 for a null pointer.
RSKAVI_EXPORT double deBoerCox(int k, double* ctrl, double* knots, double u, int i, int r);

// Control value i of the r-th derivative of a degree-k spline:
// D'(i, 0) = ctrl[i], D'(i, r) = (k - r + 1) (D'(i+1, r-1) - D'(i, r-1)) /
// (knots[i+k+1] - knots[i+r]). The r-th derivative is the degree k - r spline
// sum_i D'(i, r) N(i + r, k - r). 0 for a null pointer.
RSKAVI_EXPORT double deBoerCoxDv(int k, double* ctrl, double* knots, int i, int r);

// Solves a tridiagonal system by the Thomas algorithm (no pivoting).
// fullStorage false: band holds three rows of n doubles, the sub-diagonal
// (entry 0 not read), the diagonal and the super-diagonal (entry n-1 not read).
// fullStorage true: band is the full n x n matrix, row-major; it is refused
// unless every entry off the three diagonals is zero.
// Returns false, leaving x in an unspecified state, for a null pointer, n < 1,
// a refused full matrix, a vanishing pivot (singular or needing pivoting) or a
// non-finite solution; scratch beyond 256 unknowns comes from the heap and a
// failed allocation also gives false.
RSKAVI_EXPORT bool arrayInvChasing(double* x, double* band, double* rhs, int n, bool fullStorage);

// arrayInvChasing in band form with the caller's scratch beta (n doubles):
// never allocates. rhs may be x.
bool arrayInvChasingScratch(double* x, const double* band, const double* rhs, int n, double* beta);

// Solves a pentadiagonal system (two sub- and two super-diagonals) by LU
// factorisation without pivoting and prints the first two forward-substitution
// values with "%f %f " to standard output.
// compact true: band holds five doubles per row i, for the columns i-2..i+2
// (entries outside the matrix are not read); compact false: band is the full
// n x n matrix, row-major, refused unless every entry off the five diagonals
// is zero. band and rhs are left unchanged.
// Returns false for a null pointer, n < 1, a refused full matrix, a vanishing
// pivot, a non-finite solution or a failed scratch allocation (above 64 rows).
RSKAVI_EXPORT bool chasingMethod5(double* band, double* rhs, int n, double* x, bool compact);

// The two halves of chasingMethod5, for callers that solve one matrix for
// several right-hand sides without scratch of their own.
// chasingFactor5 overwrites the compact band (5 per row) with its LU factors;
// false (band then unspecified) when a pivot vanishes: |pivot| <= 1e-12 times
// the largest entry of its row, or non-finite.
bool chasingFactor5(double* band, int n);
// x = A^-1 rhs from the factors (rhs may be x). With printHead the first two
// forward-substitution values are printed as chasingMethod5 does.
void chasingSolve5(const double* factors, const double* rhs, int n, double* x, bool printHead);

#endif
