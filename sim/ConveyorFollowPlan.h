// Conveyor tracking of the simulated arm: from enableConveyorTrack until the
// belt stops (or a move stop), the arm takes the objects of the conveyor queue
// one after the other and keeps its tool tip on each object while the object
// passes the tracking range.
//
// Belt geometry (the controller's choice, documented for applications):
//  - The camera calibration is the camera frame's pose in the arm's base
//    frame; an object's position is given in the camera frame, its time stamp
//    is the encoder count at which the camera saw it.
//  - The belt carries objects along the camera frame's x axis, towards +x for
//    direction +1 and -x for direction -1. Since the encoder counts in the
//    belt's direction, an object's base position at encoder count E is
//      p(E) = camera * objectPos + xAxis(camera) * (E - stamp) / encoderPerMeter.
//  - Along the direction of travel, s = 0 is the point nearest the arm's base
//    origin. The arm starts following an object whose s lies in
//    [-startWindowUpstream, +startWindowDownstream] and lets it go at
//    s = +trackDownstream. An object already past the start window when the
//    arm becomes free is skipped.
//  - The tool tip (the conveyor tool of setRobotTool, in the flange frame) is
//    brought onto the object with the flange orientation held as it was when
//    tracking began; speed and acceleration of the tip are limited by the
//    conveyor-track maxima (1 m/s and 10 m/s^2 when they are 0).
//  - The object counts as caught up once the tip is within 1 mm of it and
//    moves with the belt within 5 mm/s. The arm has no servo delay, so the
//    system delay is stored but needs no compensation.
// The plan marks the objects' progress in the conveyor store; the belt step
// (SimState::advanceConveyor) turns the marks into the start-up and catch-up
// events. The plan is sampled under the arm's lock and takes the store's lock
// inside it (arm before store, never the other way).
#ifndef KAVISIM_CONVEYOR_FOLLOW_PLAN_H
#define KAVISIM_CONVEYOR_FOLLOW_PLAN_H

#include "MotionPlan.h"
#include "SimKinematics.h"
#include "SimState.h"

namespace kavisim {

class ConveyorFollowPlan : public MotionPlan {
 public:
  // Starts from the arm's joints `from` [rad].
  ConveyorFollowPlan(SimState& state, const double from[6]);
  // Tracking ends with the plan.
  ~ConveyorFollowPlan() override;

  // Runs until stopped.
  double duration() const override { return kUntilStopped; }
  bool sample(double t, double q[6]) override;

  // Base position of object `o` on a belt in state `c`, now.
  static void objectPosition(const ConveyorState& c, const ConveyorObject& o, double out[3]);
  // Unit vector of the belt's travel in the base frame.
  static void travelDirection(const ConveyorState& c, double out[3]);

  static constexpr double kUntilStopped = 1e9;       // [s]
  static constexpr double kCatchupDistance = 0.001;  // [m]
  static constexpr double kCatchupSpeed = 0.005;     // [m/s]

 private:
  SimState& m_state;
  double m_q[6];
  double m_ori[4];                  // flange orientation held while tracking
  double m_tip[3];                  // commanded tool-tip position [m]
  double m_tipVelc[3] = {0, 0, 0};  // [m/s]
  double m_lastT = 0;
  int m_current = -1;  // index of the followed object, -1 none
};

}  // namespace kavisim

#endif
