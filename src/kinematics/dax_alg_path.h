// Path geometry and orientation interpolation of the kinematics library: the
// circle through three waypoints, a polyline with circular corner blends,
// spherical linear and spherical quadrangle (squad) interpolation of
// quaternions. Positions in metres, angles in radians, quaternions (w, x, y, z)
// with the Hamilton product. Only positions and orientations of the waypoints
// are read; their joint angles are ignored. Stateless.
#ifndef DAX_ALG_PATH_H
#define DAX_ALG_PATH_H

#include <vector>

#include "RskaviExport.h"
#include "dax_alg_types.h"

// Result of both path-parameter routines when they get fewer than three
// waypoints, a null output or a non-finite coordinate or blend distance.
constexpr int kPathBadInput = -5;

// Circle through the positions P0, P1, P2 of wps[0..2] (later waypoints are
// ignored). arcT receives the circle frame as a row-major 4x4 homogeneous
// matrix: x axis towards P0, z the normal about which P0 -> P1 -> P2 turns
// counter-clockwise, translation the centre. radius [m]; arcLength [m] from P0
// to P2 through P1.
// Returns 0; -3 when all three points lie within sqrt(2e-7) m of each other;
// -1 when two of them do; -2 when they are collinear within 0.1 degree;
// kPathBadInput for fewer than three waypoints, a null arcT or a non-finite
// position. Outputs are written only on success.
RSKAVI_EXPORT int cartesianTrackArcParaLib(std::vector<wayPoint_S> wps,
                                           double (*arcT)[4],
                                           double& radius,
                                           double& arcLength);

// Parameters of the polyline P0..P(N-1) whose corners are rounded by circular
// arcs that touch both segments at blendDist [m] from the corner.
//   pathLength (2N - 3): arc length where the blend of corner i starts (2i)
//                        and ends (2i + 1); the last entry is the total length;
//   arcRadius (N - 2):   blend radius of each corner;
//   lineDir (N - 1):     unit direction of each segment;
//   normal (N - 2):      unit normal of each corner's plane, e_in x e_out.
// Returns 0; -2 when a segment is too short for the blends at its ends
// (the first and last segments need blendDist, the others 2 * blendDist), with
// (incoming length, outgoing length, corner index) in lineDir[0]; -4 when a
// corner's half angle is below 1 degree (a reversal) or the corner is straight
// within 1e-9 rad (it has no plane, and its blend radius r / tan(turn / 2)
// no finite value; any corner that turns by more keeps its large but finite
// blend);
// kPathBadInput for fewer than three waypoints, a null array, a negative or
// non-finite blend distance or a non-finite position. Every corner is checked
// before anything but the -2 diagnostic is written.
RSKAVI_EXPORT int cartesianTrackMovepParaLib(std::vector<wayPoint_S> wps,
                                             float blendDist,
                                             double* pathLength,
                                             double* arcRadius,
                                             Pos* lineDir,
                                             Pos* normal);

// Slerp from q0 (t = 0) to q1 (t = 1); angle is the angle between the two
// (acos of their dot product, as the caller computed it). At or below
// minAngleDeg [deg] the result is a turn by t * angle about the unit axis (3
// doubles) applied to q0 from the left when axis is given and the angle is
// above 0.002 degree, else q1.
RSKAVI_EXPORT void sphericalInterpolationLib(Ori& out,
                                             Ori q0,
                                             Ori q1,
                                             double angle,
                                             double t,
                                             double minAngleDeg,
                                             double* axis);

// Squad control point s of waypoint q from its neighbours: endFlag 0 for an
// interior point, < 0 for the first point (qPrev unused), > 0 for the last
// point (qNext unused).
RSKAVI_EXPORT void squadAuxiliaryPoint(Ori qPrev, Ori q, Ori qNext, char endFlag, Ori& s);

// Squad between qi (h = 0) and qi1 (h = 1) with control points si, si1;
// angleQ and angleS are the angles between qi, qi1 and si, si1. h is clamped
// to [0, 1]. Prints diagnostics to standard output when the intermediate
// slerps leave the unit sphere (the result is kept).
RSKAVI_EXPORT void squadInterpolationLib(Ori& out,
                                         Ori qi,
                                         Ori qi1,
                                         double angleQ,
                                         Ori si,
                                         Ori si1,
                                         double angleS,
                                         double h);

#endif
