// Everything the simulated controller stores apart from the arm's motion and
// its IO (SimIoBoard): the configuration stores (each read back exactly as
// written), offline track, excitation results and the conveyor.
// Thread-safe: all access goes through read()/write() under one mutex.
#ifndef KAVISIM_SIM_STATE_H
#define KAVISIM_SIM_STATE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SimArmDynamics.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace kavisim {

struct SimEvent {
  int type = 0;
  int code = 0;
  std::string text;
};

// An object on the belt as the camera saw it (see ConveyorFollowPlan for the
// geometry) and the arm's progress with it.
struct ConveyorObject {
  double position[3] = {0, 0, 0};        // in the camera frame [m]
  double orientation[4] = {1, 0, 0, 0};  // in the camera frame
  int32_t timestamp = 0;                 // encoder count when the object was seen
  bool started = false;                  // the arm has begun to follow it
  bool caughtUp = false;                 // the tool tip moves with it
  bool done = false;                     // let go at the end of the tracking range, or missed
  bool missed = false;                   // passed the start window or out of reach
  bool startReported = false;
  bool catchupReported = false;
};

struct ConveyorState {
  double encoder = 0;  // counts (fractional while the belt runs)
  bool running = false;
  int direction = 1;
  double velocity = 0;          // [m/s]
  int32_t encoderPerMeter = 0;  // counts per metre
  double startWindowUpstream = 0;
  double startWindowDownstream = 0;
  double trackDownstream = 0;
  double robotMaxVelc = 0;
  double robotMaxAcc = 0;
  double systemDelay = 0;
  bool trackingEnabled = false;
  kavi::robot::common::ToolKinematicsParam cameraCalib;
  std::vector<ConveyorObject> objects;
};

struct SimStateData {
  kavi::robot::communication::RobotTcpParam tcpParam;
  kavi::robot::common::ToolDynamicsParam toolDynamics;
  // What the arm carries: from the last TCP parameters, tool dynamics or
  // start-up profile written (the library sends the first two forms).
  SimPayload payload;
  kavi::robot::common::ToolKinematicsParam robotTool;
  kavi::robot::common::ProtoRobotSafetyConfig safetyConfig;
  // How the safety board answers read-backs. A new configuration shows only
  // after `safetyConfigStaleReads` reads that still report the one before it
  // (a board applies it with a delay); `safetyConfigReadBackSkew` is added to
  // the first reduced joint speed of every read-back (a board that keeps
  // another value than it was sent). Refusals go through the FaultPlan.
  int safetyConfigStaleReads = 0;
  int safetyConfigReadBackSkew = 0;
  int safetyConfigStaleLeft = 0;  // stale reads still due since the last write
  kavi::robot::common::ProtoRobotSafetyConfig safetyConfigBefore;
  // Interface-board revision in the device information: "V3.1.0" has the
  // safety configuration, "V2.x" or "V3.0.x" boards do not.
  std::string deviceRevision = "V3.1.0";
  kavi::robot::common::ProtoOrpeSafetyStatus orpeStatus;
  kavi::robot::common::RobotJointOffset jointOffset;
  kavi::robot::communication::ProtoCommunicationRobotStartupProfile startupProfile;
  int collisionClass = 6;
  int workMode = 0;                       // RobotModeSimulator
  std::vector<int> robotControlCommands;  // every robot control command, in order
  bool forceControl = false;
  bool orpeOpen = false;
  bool readPose = false;
  bool mountingPoseChanged = false;
  bool staticCollisionDetect = false;

  int firmwareCommand = 0;
  std::string firmware;
  bool firmwareResult = false;
  std::string ethernetDeviceName = "eth0";

  std::vector<kavi::robot::common::ProtoRoadPoint> offlineTrack;
  std::vector<size_t> offlineTrackAppends;  // waypoints of every accepted append, in order
  bool canbusMode = false;
  kavi::robot::communication::ProtoCommunicationOfflineExcitTraj excitation;
  bool excitationDone = false;
  std::vector<int> dynIdentifyResults;

  ConveyorState conveyor;
  bool joint6Rot360 = false;

  SimStateData();
};

// The payload of the automatic-mode TCP parameters, or of tool dynamics.
SimPayload payloadOf(const kavi::robot::communication::RobotTcpParam& tcp);
SimPayload payloadOf(const kavi::robot::common::ToolDynamicsParam& tool);

class SimState {
 public:
  template <class F>
  auto read(F f) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(static_cast<const SimStateData&>(m_data));
  }
  template <class F>
  auto write(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(m_data);
  }

  // Advances the belt by dt [s] and turns the arm's tracking progress into
  // the start-up and catch-up events, which go to `events`.
  void advanceConveyor(double dt, std::vector<SimEvent>& events);

 private:
  mutable std::mutex m_mutex;
  SimStateData m_data;
};

}  // namespace kavisim

#endif
