// Conveyor-tracking and camera-calibration commands of the simulated
// controller.
#include <cmath>
#include <memory>

#include "ConveyorFollowPlan.h"
#include "SimArm.h"
#include "SimHandlers.h"
#include "SimRequests.h"
#include "SimServer.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

namespace pbc = kavi::robot::common;
namespace pbm = kavi::robot::communication;

namespace {

// Every conveyor command ends here; values are read through st.read and stored through st.write,
// each given a lambda on the state data.
SimReply conveyor(SimServer& server, SimSession&, const SimFrame& f) {
  SimState& st = server.state();
  if (f.type == CommunicationType_getConveyorEncoderVal) {
    pbm::ProtoCommunicationIntVectorResponse m;
    m.set_num(1);
    // The stored encoder count is a double rounded to the nearest integer; 12.5 gives 13 and -12.5
    // gives -13, since lround rounds halves away from zero.
    m.add_value(st.read([](const SimStateData& d) {
      return static_cast<int32_t>(std::lround(d.conveyor.encoder));
    }));
    return SimReply{finish(m)};
  }
  switch (f.type) {
    case CommunicationType_setConveyorEncoderReset:
      st.write([](SimStateData& d) { d.conveyor.encoder = 0; });
      return SimReply{commonText(0)};
    case CommunicationType_setConveyorStartup:
      st.write([](SimStateData& d) { d.conveyor.running = true; });
      return SimReply{commonText(0)};
    case CommunicationType_setConveyorStop: {
      // The belt's stop also ends conveyor tracking.
      bool tracking = st.write([](SimStateData& d) {
        d.conveyor.running = false;
        return d.conveyor.trackingEnabled;
      });
      if (!tracking)
        return SimReply{commonText(0)};
      SimArm& arm = server.arm();
      // The tracking move is stopped in the after-callback, once the response has gone out.
      return SimReply{commonText(0), [&arm] { arm.stopMove(false, false); }};
    }
    case CommunicationType_enableConveyorTrack: {
      // Tracking holds the arm (other moves are refused) until the belt stops
      // or a move stop; the plan takes the queued objects one by one.
      SimArm& arm = server.arm();
      // A second enable while tracking is on and the arm is still busy answers success without
      // starting another plan.
      if (st.read([](const SimStateData& d) { return d.conveyor.trackingEnabled; }) && arm.busy())
        return SimReply{commonText(0)};  // already tracking
      const char* reason = nullptr;
      // The plan starts from the arm's current joints and is given the shared state to read the
      // conveyor from.
      ArmSnapshot now = arm.snapshot();
      int code =
          arm.startMove(std::make_unique<ConveyorFollowPlan>(st, now.joints), false, &reason, true);
      if (code != 0)
        return refuse(f.type, code, reason ? reason : "conveyor tracking refused");
      // The tracking flag is set only after startMove accepted the plan, so a refused start leaves
      // it as it was.
      st.write([](SimStateData& d) { d.conveyor.trackingEnabled = true; });
      // The arm starts moving only after the response is sent.
      return SimReply{commonText(0), [&arm] { arm.go(); }};
    }
    case CommunicationType_setRobotCameraCalib: {
      pbc::ToolKinematicsParam req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "camera calibration does not parse");
      st.write([&](SimStateData& d) { d.conveyor.cameraCalib = req; });
      return SimReply{commonText(0)};
    }
    case CommunicationType_appendObject2ConveyorTrackQueue: {
      pbc::ProtoConveyorTrackValuePoint req;
      if (!parse(req, f.text))
        return refuse(f.type, kFormatError, "conveyor object does not parse");
      // The orientation is stored as w, x, y, z, in that order.
      ConveyorObject o;
      o.position[0] = req.position().x();
      o.position[1] = req.position().y();
      o.position[2] = req.position().z();
      o.orientation[0] = req.ori().w();
      o.orientation[1] = req.ori().x();
      o.orientation[2] = req.ori().y();
      o.orientation[3] = req.ori().z();
      o.timestamp = req.timestamp();
      // Objects go to the back of the queue; this handler never removes any.
      st.write([&](SimStateData& d) { d.conveyor.objects.push_back(o); });
      return SimReply{commonText(0)};
    }
    case CommunicationType_setConveyorDir:
    case CommunicationType_setEncoderValPerMeter: {
      pbm::ProtoCommunicationIntVector req;
      // Only the first value is used; any further values are ignored.
      if (!parse(req, f.text) || req.value_size() < 1)
        return refuse(f.type, kFormatError, "one integer expected");
      int v = req.value(0);
      // f and v are captured by reference; this is sound because write runs the lambda before the
      // handler returns.
      st.write([&](SimStateData& d) {
        if (f.type == CommunicationType_setConveyorDir)
          d.conveyor.direction = v;
        else
          d.conveyor.encoderPerMeter = v;
      });
      return SimReply{commonText(0)};
    }
    // Reached by the single-number setters: belt velocity, start windows, track downstream, the
    // arm's tracking speed and acceleration limits, and the system delay.
    default: {
      pbm::ProtoCommunicationDoubleVector req;
      if (!parse(req, f.text) || req.value_size() < 1)
        return refuse(f.type, kFormatError, "one number expected");
      double v = req.value(0);
      st.write([&](SimStateData& d) {
        ConveyorState& c = d.conveyor;
        switch (f.type) {
          case CommunicationType_setConveyorVelc:
            c.velocity = v;
            break;
          case CommunicationType_setStartWindowUpstream:
            c.startWindowUpstream = v;
            break;
          case CommunicationType_setStartWindowDownstream:
            c.startWindowDownstream = v;
            break;
          case CommunicationType_setConveyorTrackDownstream:
            c.trackDownstream = v;
            break;
          case CommunicationType_setRobotConveyorTrackMaxVelc:
            c.robotMaxVelc = v;
            break;
          case CommunicationType_setRobotConveyorTrackMaxAcc:
            c.robotMaxAcc = v;
            break;
          // Among the registered types only setRobotConveyorSystemDelay reaches this branch.
          default:
            c.systemDelay = v;
            break;
        }
      });
      return SimReply{commonText(0)};
    }
  }
}

}  // namespace

void addConveyorHandlers(SimCommandTable& table) {
  table.on(CommunicationType_setConveyorEncoderReset, conveyor);
  table.on(CommunicationType_setConveyorStartup, conveyor);
  table.on(CommunicationType_setConveyorStop, conveyor);
  table.on(CommunicationType_setConveyorDir, conveyor);
  table.on(CommunicationType_setRobotCameraCalib, conveyor);
  table.on(CommunicationType_setConveyorVelc, conveyor);
  table.on(CommunicationType_setEncoderValPerMeter, conveyor);
  table.on(CommunicationType_setStartWindowUpstream, conveyor);
  table.on(CommunicationType_setStartWindowDownstream, conveyor);
  table.on(CommunicationType_setConveyorTrackDownstream, conveyor);
  table.on(CommunicationType_enableConveyorTrack, conveyor);
  table.on(CommunicationType_appendObject2ConveyorTrackQueue, conveyor);
  table.on(CommunicationType_setRobotConveyorTrackMaxVelc, conveyor);
  table.on(CommunicationType_setRobotConveyorTrackMaxAcc, conveyor);
  table.on(CommunicationType_setRobotConveyorSystemDelay, conveyor);
  // The encoder read alone has its own response type; every setter answers with the common
  // response.
  table.on(CommunicationType_getConveyorEncoderVal, conveyor,
           &pbm::ProtoCommunicationIntVectorResponse::default_instance());
}

}  // namespace kavisim
