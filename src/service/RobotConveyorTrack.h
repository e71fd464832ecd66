// Conveyor service: conveyor-tracking settings and objects of one controller
// connection, sent through the control service it is given. The controller
// runs the tracking; this service keeps no state and checks no range.
#ifndef RSKAVI_ROBOT_CONVEYOR_TRACK_H
#define RSKAVI_ROBOT_CONVEYOR_TRACK_H

#include <cstdint>

#include "RobotMetaType.h"

class RobotControlServices;

class RobotConveyorTrack {
 public:
  // Stores p (not owned); nothing is sent.
  explicit RobotConveyorTrack(RobotControlServices* p);

  RobotConveyorTrack(const RobotConveyorTrack&) = delete;
  RobotConveyorTrack& operator=(const RobotConveyorTrack&) = delete;

  // Every operation returns the control service's result (0 on success), or
  // ErrCode_CreateRequestFailed, with nothing sent, when its request cannot
  // be built.
  int setConveyorEncoderReset();
  int setConveyorStartup();
  int setConveyorStop();
  int setConveyorDir(int dir);
  // Camera pose relative to the arm.
  int setRobotCameraCalib(const kavi_robot_namespace::RobotCameraCalib& robotCameraCalib);
  // Belt speed [m/s].
  int setConveyorVelc(const double& conveyorVelc);
  // Encoder counts per metre of belt; travels with the same bits as a signed
  // 32-bit int.
  int setEncoderValPerMeter(const uint32_t& encoderValPerMeter);
  // Tracking window along the belt [m].
  int setStartWindowUpstream(double startWindowUpstream);
  int setStartWindowDownstream(double startWindowDownstream);
  int setConveyorTrackDownstream(double trackDownstream);
  int enableConveyorTrack();
  // The encoder count; an empty answer leaves value unchanged.
  // ErrCode_ResolveResponseFailed when the answer cannot be decoded, else the
  // controller's code mapped by the control service.
  int getConveyorEncoderVal(int& value);
  // One detected object: pose in the camera's frame and its time stamp (same
  // bits as a signed 32-bit field on the wire).
  int appendObject2ConveyorTrackQueue(const kavi_robot_namespace::Pos& objectPos,
                                      const kavi_robot_namespace::Ori& objectOri,
                                      uint32_t timestamp);
  int setRobotConveyorTrackMaxVelc(double robotConveyorTrackMaxVelc);
  int setRobotConveyorTrackMaxAcc(double robotConveyorTrackMaxAcc);
  // [s]
  int setRobotConveyorSystemDelay(double robotConveyorSystemDelay);
  int setRobotTool(const kavi_robot_namespace::ToolInEndDesc& robotTool);

 private:
  int sendInt(int commandType, int value, const char* failMessage);
  int sendDouble(int commandType, double value, const char* failMessage);
  int sendTool(int commandType,
               const kavi_robot_namespace::ToolInEndDesc& tool,
               const char* failMessage);
  int sendEmpty(int commandType);

  RobotControlServices* m_robotBaseService;
};

#endif
