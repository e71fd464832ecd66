/// @file RobotIoTypes.h
/// Public IO records and enums: interface-board IO descriptions as the
/// controller reports them, the IO catalogue record, and tool IO and power.
#ifndef RSKAVI_ROBOT_IO_TYPES_H
#define RSKAVI_ROBOT_IO_TYPES_H

#include <cstddef>
#include <cstdint>

namespace kavi_robot_namespace {

/// Kind of an IO in the catalogue. Controller and user IO of one kind (DI, DO,
/// AI, AO) share that kind's address space on the interface board.
enum RobotIoType : int {
  RobotBoardControllerDI = 0,  ///< controller digital inputs ("SI..", "CI..", "LI..")
  RobotBoardControllerDO = 1,  ///< controller digital outputs ("SO..", "CO..", "LO..")
  RobotBoardControllerAI = 2,  ///< controller analog inputs (none)
  RobotBoardControllerAO = 3,  ///< controller analog outputs (none)
  RobotBoardUserDI = 4,        ///< user digital inputs ("F1".."F6", "U_DI_..")
  RobotBoardUserDO = 5,        ///< user digital outputs ("U_DO_..")
  RobotBoardUserAI = 6,        ///< user analog inputs ("VI0".."VI3")
  RobotBoardUserAO = 7,        ///< user analog outputs ("VO0", "VO1", "CO0", "CO1")
  RobotToolDI = 8,             ///< tool digital line used as input
  RobotToolDO = 9,             ///< tool digital line used as output
  RobotToolAI = 10,            ///< tool analog input ("T_AI_00", "T_AI_01") [V]
  RobotToolAO = 11             ///< tool analog output (none)
};

/// On/off value of a digital IO.
enum IO_STATUS : int {
  IO_STATUS_INVALID = 0,  ///< off
  IO_STATUS_VALID = 1     ///< on
};

/// One IO of the catalogue; ioId and ioName are NUL-terminated (at most 31
/// characters).
struct RobotIoDesc {
  char ioId[32];       ///< identifier; the same as ioName
  RobotIoType ioType;  ///< kind
  char ioName[32];     ///< name, e.g. "U_DO_00"
  int ioAddr;          ///< address within the kind's address space
  double ioValue;      ///< 0 or 1 for digital IO, the value for analog IO, -1 where none is known
};

/// One digital IO of the interface board, by address.
struct RobotDiagnosisIODesc {
  uint8_t addr;   ///< address
  uint8_t value;  ///< 0 or 1
  uint8_t type;   ///< tool lines: 0 input, else output
};

/// One analog IO of the interface board, by address.
struct RobotAnalogIODesc {
  uint8_t addr;  ///< address
  float value;   ///< analog value
  uint8_t type;  ///< type byte as the controller sends it
};

/// Tool supply voltage.
enum ToolPowerType : int {
  OUT_0V = 0,   ///< off
  OUT_12V = 1,  ///< 12 V
  OUT_24V = 2   ///< 24 V
};

/// Direction of a tool digital line.
enum ToolIOType : int {
  IO_IN = 0,  ///< input
  IO_OUT = 1  ///< output
};

/// Address of a tool digital line ("T_DI/O_00" .. "T_DI/O_03").
enum ToolDigitalIOAddr : int {
  TOOL_DIGITAL_IO_0 = 0,  ///< "T_DI/O_00"
  TOOL_DIGITAL_IO_1 = 1,  ///< "T_DI/O_01"
  TOOL_DIGITAL_IO_2 = 2,  ///< "T_DI/O_02"
  TOOL_DIGITAL_IO_3 = 3   ///< "T_DI/O_03"
};

#pragma pack(push, 1)

/// Direction and value of one tool digital line (1-byte alignment).
struct RobotToolDigitalIOStatus {
  ToolIOType ioType;  ///< direction
  uint8_t ioData;     ///< 0 or 1
};

/// Everything the tool flange reports at once (1-byte alignment).
struct RobotToolAllIOStatus {
  ToolPowerType powerType;                      ///< supply voltage setting
  float systemVoltage;                          ///< measured supply voltage [V]
  RobotToolDigitalIOStatus digitalIoStatus[4];  ///< the four digital lines
  float aiData[2];                              ///< analog inputs [V]
  float systemTemperature;                      ///< [degC]
  uint8_t errorStatus;                          ///< error code of the tool IO
};

#pragma pack(pop)

static_assert(sizeof(RobotDiagnosisIODesc) == 3, "RobotDiagnosisIODesc layout");
static_assert(sizeof(RobotToolDigitalIOStatus) == 5, "RobotToolDigitalIOStatus layout");
static_assert(sizeof(RobotToolAllIOStatus) == 41, "RobotToolAllIOStatus layout");
static_assert(offsetof(RobotToolAllIOStatus, systemVoltage) == 4, "RobotToolAllIOStatus layout");
static_assert(offsetof(RobotToolAllIOStatus, digitalIoStatus) == 8, "RobotToolAllIOStatus layout");
static_assert(offsetof(RobotToolAllIOStatus, aiData) == 28, "RobotToolAllIOStatus layout");
static_assert(offsetof(RobotToolAllIOStatus, systemTemperature) == 36,
              "RobotToolAllIOStatus layout");
static_assert(offsetof(RobotToolAllIOStatus, errorStatus) == 40, "RobotToolAllIOStatus layout");
static_assert(sizeof(RobotIoDesc) == 80 && offsetof(RobotIoDesc, ioValue) == 72,
              "RobotIoDesc layout");

}  // namespace kavi_robot_namespace

#endif
