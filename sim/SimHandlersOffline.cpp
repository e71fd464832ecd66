// Offline-track, CAN-bus streaming and excitation-trajectory commands of the
// simulated controller.
#include <cmath>
#include <memory>
#include <vector>

#include "JointPlan.h"
#include "RobotEventTypes.h"
#include "RobotMoveTypes.h"
#include "SampledPlan.h"
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "TrackPlan.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;
namespace krn = kavi_robot_namespace;

namespace {

// offlineTrack serves every command type registered for it below. Waypoint append and CAN-bus
// position data share one parse-and-check path and then split. Clear, startup, stop and the two
// CAN-bus mode switches each have their own branch. Failures go through refuse with kFormatError
// or kProcessFailed and a reason; success replies carry commonText(0).
SimReply offlineTrack(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  SimArm& arm = server.arm();
  switch (f.type) {
    case CommunicationType_OfflineTrackWaypointAppend:
    case CommunicationType_SetRobotPosData2Canbus: {
      pbc::RobotMove req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "waypoints do not parse");
      // Every waypoint is checked for six joint angles before anything is stored or moved. One bad
      // waypoint anywhere rejects the whole request and leaves the stored track and the arm
      // untouched.
      for (const auto& wp : req.roadpointvector()) {
        double q[6];
        if (!jointsOf(wp, q))
          return refuse(f.type, kFormatError, "waypoint without six joint angles");
      }
      // Append keeps every waypoint and records the batch size separately. For example, appending
      // 3 and then 5 waypoints leaves 8 entries in offlineTrack and {3, 5} in offlineTrackAppends.
      // Append does not need CAN-bus mode.
      if (f.type == CommunicationType_OfflineTrackWaypointAppend) {
        st.write([&](SimStateData& d) {
          for (const auto& wp : req.roadpointvector())
            d.offlineTrack.push_back(wp);
          d.offlineTrackAppends.push_back(static_cast<size_t>(req.roadpointvector_size()));
        });
        return SimReply{commonText(0)};
      }
      // CAN-bus position data is refused unless EnterTcp2CanbusMode has set canbusMode. Once in
      // that mode, an empty waypoint list succeeds without touching the arm.
      if (!st.read([](const SimStateData& d) { return d.canbusMode; }))
        return refuse(f.type, kProcessFailed, "not in CAN-bus mode");
      if (req.roadpointvector_size() == 0)
        return SimReply{commonText(0)};
      double q[6];
      // Only the last waypoint is sent to the arm; the earlier ones are only checked. The return
      // value of jointsOf is not tested here because the loop above has already accepted every
      // waypoint.
      jointsOf(req.roadpointvector(req.roadpointvector_size() - 1), q);
      const char* reason = nullptr;
      // canMove is asked first so its own reason can be reported. A false result from applyDirect
      // is then reported as a running move.
      if (!arm.canMove(&reason))
        return refuse(f.type, kProcessFailed, reason);
      if (!arm.applyDirect(q))
        return refuse(f.type, kProcessFailed, "a move is running");
      return SimReply{commonText(0)};
    }
    case CommunicationType_OfflineTrackWaypointClear:
      // Clearing empties offlineTrack but leaves offlineTrackAppends as it was.
      st.write([](SimStateData& d) { d.offlineTrack.clear(); });
      return SimReply{commonText(0)};
    case CommunicationType_OfflineTrackMoveStartup: {
      // The waypoints are copied out under a read, so the plan owns its samples. A later append or
      // clear does not alter a track that has already started.
      std::vector<JointSample> samples = st.read([](const SimStateData& d) {
        std::vector<JointSample> out;
        for (const auto& wp : d.offlineTrack) {
          JointSample s;
          jointsOf(wp, s.data());
          out.push_back(s);
        }
        return out;
      });
      if (samples.empty())
        return refuse(f.type, kProcessFailed, "offline track is empty");
      ArmSnapshot now = arm.snapshot();
      // The track is two segments played in order. A JointPlan first moves from the current joints
      // to the first waypoint. A SampledPlan then plays every waypoint, the first one included, at
      // the configured offlineTrackPeriod.
      auto track = std::make_unique<TrackPlan>();
      // Reach the first waypoint at moderate joint speed, then play at the fixed period.
      const double v[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
      const double a[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
      track->append(std::make_unique<JointPlan>(now.joints, samples.front().data(), v, a));
      track->append(
          std::make_unique<SampledPlan>(server.config().offlineTrackPeriod, std::move(samples)));
      const char* reason = nullptr;
      // startMove only sets the plan up. Motion begins through arm.go() in the callback carried by
      // the reply, and only when startMove returns 0.
      int code = arm.startMove(std::move(track), false, &reason, true);
      if (code != 0)
        return refuse(f.type, code, reason ? reason : "offline track refused");
      return SimReply{commonText(0), [&arm] { arm.go(); }};
    }
    case CommunicationType_OfflineTrackMoveStop:
      // Stop always replies success. The interrupt event is emitted only when the arm is busy,
      // while stopMove runs in either case.
      return SimReply{commonText(0), [&arm] {
                        if (arm.busy())
                          arm.emit(krn::RobotEvent_trackPlayInterrupte, 0, "offline track stopped");
                        arm.stopMove(false, false);
                      }};
    case CommunicationType_EnterTcp2CanbusMode:
      // Entering CAN-bus mode is refused while a move runs. The default branch, reached only by
      // LeaveTcp2CanbusMode given the registrations below, leaves the mode without that check.
      if (arm.busy())
        return refuse(f.type, kProcessFailed, "a move is running");
      st.write([](SimStateData& d) { d.canbusMode = true; });
      return SimReply{commonText(0)};
    default:  // leave CAN-bus mode
      st.write([](SimStateData& d) { d.canbusMode = false; });
      return SimReply{commonText(0)};
  }
}

// excitation answers the identification-results query itself. Every other type it receives is
// handled as an excitation request: either an abort, or a sampled trajectory whose completion
// callback later fills in the results.
SimReply excitation(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  // The stored params are sent in either case. Before a run has finished, the reply carries
  // kProcessFailed and temp 0; after the scheduled completion it carries code 0 and temp 35.
  if (f.type == CommunicationType_GetDynIdentifyResults) {
    pbm::ProtoCommunicationDynIdentifyResults m;
    bool done = st.read([&](const SimStateData& d) {
      for (int v : d.dynIdentifyResults)
        m.add_param(v);
      return d.excitationDone;
    });
    m.set_temp(done ? 35 : 0);
    return SimReply{finish(m, done ? 0 : kProcessFailed, done ? "" : "no identification run yet")};
  }
  pbm::ProtoCommunicationOfflineExcitTraj req;
  if (!parse(req, f.text))
    return refuse(f.type, kFormatError, "excitation request does not parse");
  // Kinds are checked against the enum bounds none..tool_abort. A tool_abort only stops the
  // current move and stores nothing.
  if (req.type() < krn::Dyn_identify_traj_none || req.type() > krn::Dyn_identify_traj_tool_abort)
    return refuse(f.type, kFormatError, "unknown excitation kind");
  SimArm& arm = server.arm();
  if (req.type() == krn::Dyn_identify_traj_tool_abort)
    return SimReply{commonText(0), [&arm] { arm.stopMove(false, false); }};
  // A short excursion of every joint that ends where it started.
  double seconds = server.config().excitationSeconds;
  ArmSnapshot now = arm.snapshot();
  const double period = 0.005;
  // n is the number of 5 ms steps, rounded up, and there are n+1 samples from k=0 to k=n. Joint j
  // makes j+1 full sine periods of amplitude 0.05, so it starts and ends at its current angle.
  // Example: 2.0 s gives n=400 and 401 samples; 2.001 s gives n=401.
  size_t n = static_cast<size_t>(std::ceil(seconds / period));
  std::vector<JointSample> samples(n + 1);
  for (size_t k = 0; k <= n; ++k)
    for (int j = 0; j < 6; ++j)
      samples[k][j] = now.joints[j] + 0.05 * std::sin(2 * 3.14159265358979323846 * (j + 1) *
                                                      static_cast<double>(k) / n);
  const char* reason = nullptr;
  // The plan period is seconds/n rather than 0.005, so the n intervals span exactly the configured
  // time. For 2.001 s this is about 0.00499.
  int code = arm.startMove(
      std::make_unique<SampledPlan>(seconds / static_cast<double>(n), std::move(samples)), false,
      &reason, true);
  if (code != 0)
    return refuse(f.type, code, reason ? reason : "excitation refused");
  // The state is reset only after startMove has accepted the trajectory. A refused excitation
  // leaves the previous results and excitationDone untouched.
  st.write([&](SimStateData& d) {
    d.excitation = req;
    d.excitationDone = false;
    d.dynIdentifyResults.clear();
  });
  int model = server.config().model;
  // The config and request values are copied into the callbacks by value, so the callbacks do not
  // depend on req or cfg later; server and arm are captured by reference.
  int kind = req.type(), subtype = req.subtype();
  return SimReply{commonText(0), [&server, &arm, seconds, model, kind, subtype] {
                    arm.go();
                    // The completion callback is scheduled with the run's duration and marks the
                    // run done. It writes 10 values for the tool kind and 60 otherwise, each
                    // 1000*(model+1)+37*i+5*subtype. For example, model 2 with subtype 1 gives
                    // 3005, 3042, 3079 and so on.
                    arm.schedule(seconds, [&server, model, kind, subtype] {
                      server.state().write([&](SimStateData& d) {
                        d.excitationDone = true;
                        d.dynIdentifyResults.clear();
                        // Identified parameters (fixed-point), reproducible per model and kind.
                        for (int i = 0; i < (kind == krn::Dyn_identify_traj_tool ? 10 : 60); ++i)
                          d.dynIdentifyResults.push_back(1000 * (model + 1) + 37 * i + 5 * subtype);
                      });
                    });
                  }};
}

}  // namespace

// The handlers branch only on the types listed here. offlineTrack's default branch serves
// LeaveTcp2CanbusMode, and excitation treats everything except GetDynIdentifyResults as an
// excitation request. A new type routed to either handler therefore needs its own case.
void addOfflineHandlers(SimCommandTable& table) {
  table.on(CommunicationType_OfflineTrackWaypointAppend, offlineTrack);
  table.on(CommunicationType_OfflineTrackWaypointClear, offlineTrack);
  table.on(CommunicationType_OfflineTrackMoveStartup, offlineTrack);
  table.on(CommunicationType_OfflineTrackMoveStop, offlineTrack);
  table.on(CommunicationType_EnterTcp2CanbusMode, offlineTrack);
  table.on(CommunicationType_LeaveTcp2CanbusMode, offlineTrack);
  table.on(CommunicationType_SetRobotPosData2Canbus, offlineTrack);
  table.on(CommunicationType_StartupOfflineExcitTraj, excitation);
  table.on(CommunicationType_GetDynIdentifyResults, excitation,
           &pbm::ProtoCommunicationDynIdentifyResults::default_instance());
}

}  // namespace kavisim
