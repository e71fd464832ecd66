// B-spline trajectory interpolation of the kinematics library: a list of
// waypoints becomes a densely sampled trajectory through every waypoint.
//   uBSpline3InterpLib: uniform clamped cubic in joint space, fixed samples
//     per segment, zero velocity at both ends.
//   gnuBSpline5InterpLib: quintic in joint space with knots spaced by segment
//     durations, boundary velocity and acceleration, 200 samples per second.
//   gnuBSpline5InterpCartesianLib: the quintic for positions (orientation by
//     squad) or joints, sampled every 1/200 s after the start.
// Times in seconds, joint angles in radians, positions in metres. Only the
// fields named below are read from the waypoints. Nothing allocates when the
// caller passes the waypoints by move, reserves room for the samples in out
// and gives the scratch described for each routine. Solver diagnostics are
// printed to standard output.
#ifndef DAX_ALG_BSPLINE_INTERP_H
#define DAX_ALG_BSPLINE_INTERP_H

#include <vector>

#include "RskaviExport.h"
#include "dax_alg_types.h"

// Results of the quintic routines (unsigned char).
enum : unsigned char {
  kBSplineOk = 0,
  kBSplineNoMemory = 1,      // no scratch or sample storage (or over 1e7 samples)
  kBSplineTooShort = 2,      // fewer than two samples
  kBSplineBadInput = 3,      // after the line "bs: wrong input 5 N K"
  kBSplineSolverFailed = 4,  // singular or non-finite system; out is emptied
};

// Results of uBSpline3InterpLib.
enum : int {
  kUBSplineOk = 0,
  kUBSplineBadCount = 1,      // N <= 4, N or the sample count above maxCount, period 0,
                              // a negative count, or no storage for the samples
  kUBSplineNoOutput = 2,      // out or work null
  kUBSplineSolverFailed = 3,  // non-finite waypoint values; out is emptied
};

// Joint samples of the clamped uniform cubic B-spline through the jointpos of
// wps, which starts and ends at rest. m = segTime * 10000 / period samples per
// segment (truncated), m * (N - 1) in all: segment s gives the parameters
// s + (k + 1)/m, k = 0..m-1, so the first waypoint is not emitted and every
// m-th sample is a waypoint. Samples have zero position and orientation.
// work: at least 10 N + 12 doubles. flag is ignored.
RSKAVI_EXPORT int uBSpline3InterpLib(std::vector<wayPoint_S> wps,
                                     std::vector<wayPoint_S>* out,
                                     float segTime,
                                     bool flag,
                                     unsigned period,
                                     double* work,
                                     int maxCount);

// Joint samples of the quintic B-spline through the jointpos of wps.
// Durations from timeStamps (N times, strictly increasing from 0) or, when it
// is null, from the six joint speed limits maxVel [rad/s] (with margins at both
// ends, rounded to the next multiple of 1/200 s strictly above). S = ceil(200 T)
// samples at u = k/(S - 1): the first is waypoint 0, the last waypoint N - 1.
// start/end velocity [rad/s] and acceleration [rad/s^2] hold for every joint.
// velOut, accOut (both or neither): 6 S doubles each, joint after joint.
// work: used when workSize > 8 N + 37, else scratch is allocated.
RSKAVI_EXPORT unsigned char gnuBSpline5InterpLib(std::vector<wayPoint_S> wps,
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
                                                 double* accOut);

// Samples every 1/200 s (the first one step after the start, the last at the
// end) of a quintic B-spline through the waypoints: cartesian non-zero
// interpolates the K = 3 position components and the orientation by squad,
// each sample carrying the jointpos of its segment's first waypoint; zero
// interpolates the K = 6 joint angles, samples keeping the first waypoint's
// position and orientation. maxVel: K limits [m/s or rad/s]; without time
// stamps the durations are rounded up to multiples of 1/200 s and, in
// Cartesian mode, are at least the rotation time at pi/6 rad/s. Interior
// waypoints that repeat their predecessor are merged. velOut, accOut: K S
// doubles each. work: as for gnuBSpline5InterpLib. Prints the squad state of
// each segment and the solver lines to standard output.
RSKAVI_EXPORT unsigned char gnuBSpline5InterpCartesianLib(std::vector<wayPoint_S> wps,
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
                                                          double endAcc);

// Compact pentadiagonal matrix (5 doubles per row, N + 4 rows) of the quintic
// interpolation: value at u = 0, start velocity and acceleration, one row per
// interior knot, end acceleration and velocity, value at u = 1. knots: the
// N + 10 knots on [0, 1]; T: total duration [s].
void bSpline5BandMatrix(double* band, double* knots, int n, double T);

#endif
