// Decoders for the frames the controller pushes at up to 1 kHz (joint status,
// joint angles, end speed). They read the protocol-buffer wire format straight
// from the received text into the public records, with the verdict of the
// generated parser: the same texts are accepted (required fields present,
// unknown fields skipped, fields of the wrong wire type treated as unknown,
// repeated scalars packed or not, a repeated singular message merged) and the
// same values come out. They allocate nothing and touch little code, so a push
// that arrives after the thread has slept is not slowed by a cold cache.
#ifndef RSKAVI_PUSH_FRAME_DECODER_H
#define RSKAVI_PUSH_FRAME_DECODER_H

#include "RobotStatusTypes.h"
#include "RobotGeometryTypes.h"

class PushFrameDecoder {
 public:
  // ProtoRobotAllJointStatusResponse: the first min(entries, len) joint
  // records go to jointStatus (none when it is null or len <= 0); errorCode
  // gets the first errorInfo's code when there is one. Nothing is written
  // when the text does not decode.
  static bool jointStatus(const char* text,
                          int size,
                          kavi_robot_namespace::JointStatus* jointStatus,
                          int len,
                          int& errorCode);

  // ProtoJointAngleResponse: the six angles go to jointParam when the text
  // decodes (*decoded true, when given); the result is false (angles
  // written) when it carries no errorInfo entry.
  static bool jointAngle(const char* text,
                         int size,
                         kavi_robot_namespace::JointParam& jointParam,
                         int& errorCode,
                         bool* decoded = nullptr);

  // ProtoCommunicationGeneralData: how many property1 values it carries and
  // the first of them (left unchanged when there is none). False, with
  // nothing written, when the text does not decode.
  static bool property1Head(const char* text, int size, int& count, int& firstValue);
};

#endif
