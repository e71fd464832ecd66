// Motion service: the controller's offline track, TCP-to-CAN-bus streaming and
// excitation trajectories.
#include <cstring>

#include "RobotControlServices.h"
#include "RobotMoveService.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;
using kavi_robot_logtrace::W_ERROR;

namespace {

// Waypoint batches travel with a profile whose every field is 0, not the
// default profile of ordinary moves.
RobotMoveProfile zeroProfile() {
  RobotMoveProfile profile;
  // Clearing the raw bytes, not the fields one by one, leaves no byte of the profile with a
  // leftover stack value, padding included.
  std::memset(&profile, 0, sizeof(profile));
  return profile;
}

}  // namespace

int RobotMoveService::offlineTrackWaypointAppend(const std::vector<wayPoint_S>& wayPointVector) {
  // Same formatter as setRobotPosData2Canbus; only the command type differs. Its code is returned
  // as is, and no arrival is awaited.
  return moveProfileAndWaypointsFormatCommunication(CommunicationType_OfflineTrackWaypointAppend,
                                                    zeroProfile(), wayPointVector);
}

int RobotMoveService::offlineTrackWaypointClear() {
  // No payload (null, length 0). The control service's code is passed up unchanged, and no local
  // copy of the track is cleared.
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      CommunicationType_OfflineTrackWaypointClear, nullptr, 0);
}

int RobotMoveService::offlineTrackMoveStartupService(bool isBolck) {
  RobotMoveProfile profile;
  // Playback takes the default move profile, not the zero one, and an empty waypoint list, since
  // the waypoints are already stored in the controller.
  initDefaultMoveProfile(profile);
  return moveBaseService(ROBOT_MOVE_CLASS_OFFLINE_TRACK, profile, std::vector<wayPoint_S>(),
                         isBolck);
}

int RobotMoveService::offlineTrackMoveStop() {
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      CommunicationType_OfflineTrackMoveStop, nullptr, 0);
}

int RobotMoveService::enterTcp2CanbusMode() {
  // No local flag records the mode, so a second enter or leave just sends the request again.
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      CommunicationType_EnterTcp2CanbusMode, nullptr, 0);
}

int RobotMoveService::leaveTcp2CanbusMode() {
  return m_robotBaseService->requestServiceOnlyCheckSendResultMode(
      CommunicationType_LeaveTcp2CanbusMode, nullptr, 0);
}

int RobotMoveService::setRobotPosData2Canbus(const std::vector<wayPoint_S>& wayPointVector) {
  return moveProfileAndWaypointsFormatCommunication(CommunicationType_SetRobotPosData2Canbus,
                                                    zeroProfile(), wayPointVector);
}

int RobotMoveService::startupOfflineExcitTraj(const char* trackFile,
                                              Robot_Dyn_identify_traj type,
                                              int subtype,
                                              bool isBolck) {
  // Checked before anything is written, so a null name leaves the last request's record intact.
  if (trackFile == nullptr) {
    W_ERROR("sdk log: startupOfflineExcitTraj track file is NULL.");
    return ErrCode_ParamError;
  }
  // The C string is copied into the std::string, so the caller's buffer may be freed afterwards.
  s_offlineTrackRecognition.trackName = trackFile;
  s_offlineTrackRecognition.type = type;
  s_offlineTrackRecognition.subType = subtype;

  // The record is written before the move starts, so it keeps this request even when the move
  // fails.
  RobotMoveProfile profile;
  initDefaultMoveProfile(profile);
  return moveBaseService(ROBOT_MOVE_CLASS_OFFLINE_TRACK_RECOGNITION, profile,
                         std::vector<wayPoint_S>(), isBolck);
}

RobotMoveService::offlineTrackRecognition RobotMoveService::getOfflineTrackRecognition() {
  // Before any request the name is empty and both numbers are 0.
  return s_offlineTrackRecognition;
}
