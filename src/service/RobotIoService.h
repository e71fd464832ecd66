// IO service: the catalogue of interface-board and tool IO names and
// addresses of one controller connection, and the reads and writes by name or
// address. Configuration queries are answered from the catalogue; every status
// call asks the controller through the control service (nothing is cached).
// The catalogue is built by the constructor and read-only afterwards, so the
// operations may be called from any thread.
#ifndef RSKAVI_ROBOT_IO_SERVICE_H
#define RSKAVI_ROBOT_IO_SERVICE_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "RobotIoTypes.h"

class RobotControlServices;

class RobotIoService {
 public:
  // Stores p (not owned) and builds the tool and board catalogues; nothing is sent.
  explicit RobotIoService(RobotControlServices* p);

  RobotIoService(const RobotIoService&) = delete;
  RobotIoService& operator=(const RobotIoService&) = delete;

  // ---- Board IO ----
  void initBoardIoConfig();
  // Zeroes the record and fills it; ioId and ioName are cut to 31 bytes.
  static void initRobotIoDesc(kavi_robot_namespace::RobotIoDesc& robotIoDesc,
                              const std::string& ioId,
                              kavi_robot_namespace::RobotIoType ioType,
                              const std::string& ioName,
                              int ioAddr,
                              double ioValue);
  // Catalogue entries of the given types (byte-wise name order within a type,
  // types in the order given), value -1. No controller access. A type outside
  // the board types 0..7 clears the list and gives ErrCode_ParamError.
  int getBoardIOConfig(const std::vector<kavi_robot_namespace::RobotIoType>& typeVector,
                       std::vector<kavi_robot_namespace::RobotIoDesc>& configVector);
  // The same entries with their current values; an address beyond the end of
  // the controller's list of that kind reports -1.
  int getBoardIOStatus(std::vector<kavi_robot_namespace::RobotIoType> typeVector,
                       std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  int getBoardIOStatus(kavi_robot_namespace::RobotIoType type, std::string name, double& value);
  int getBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double& value);
  // Outputs only (controller and user DO and AO). A digital output is
  // switched on when value > 0.5.
  int setBoardIOStatus(kavi_robot_namespace::RobotIoType type, std::string name, double value);
  int setBoardIOStatus(kavi_robot_namespace::RobotIoType type, int addr, double value);

  // ---- Tool IO and tool power ----
  void initToolIoConfig();
  int setToolPowerVoltageType(kavi_robot_namespace::ToolPowerType type);
  int getToolPowerVoltageType(kavi_robot_namespace::ToolPowerType& type);
  // Measured tool supply voltage [V].
  int getToolPowerVoltageStatus(double& value);
  int setToolPowerTypeAndDigitalIOType(kavi_robot_namespace::ToolPowerType type,
                                       kavi_robot_namespace::ToolIOType io0,
                                       kavi_robot_namespace::ToolIOType io1,
                                       kavi_robot_namespace::ToolIOType io2,
                                       kavi_robot_namespace::ToolIOType io3);
  // ErrCode_ParamError for an address outside 0..3.
  int setToolDigitalIOType(kavi_robot_namespace::ToolDigitalIOAddr addr,
                           kavi_robot_namespace::ToolIOType type);
  int setToolDOStatus(kavi_robot_namespace::ToolDigitalIOAddr addr,
                      kavi_robot_namespace::IO_STATUS value);
  // ErrCode_ParamError for a name other than "T_DI/O_00".."T_DI/O_03".
  int setToolDOStatus(std::string name, kavi_robot_namespace::IO_STATUS value);
  // Lines 0..3 as the controller reports them (direction gives RobotToolDI or
  // RobotToolDO); elements with other addresses are dropped.
  int getAllToolDigitalIOStatus(std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  int getAllToolAIStatus(std::vector<kavi_robot_namespace::RobotIoDesc>& statusVector);
  // A digital line or analog input by name; the power name is not readable.
  int getToolIoStatusByName(std::string name, double& value);

 private:
  // Appends the catalogue entries of one board type in name order.
  void appendBoardEntries(kavi_robot_namespace::RobotIoType type,
                          std::vector<kavi_robot_namespace::RobotIoDesc>& out,
                          double value) const;
  bool isBoardType(int type) const;

  std::set<int> m_boardUserDIAddrSet;
  std::set<int> m_boardUserDOAddrSet;
  std::set<int> m_boardUserAIAddrSet;
  std::set<int> m_boardUserAOAddrSet;
  std::set<std::string> m_boardUserDINameSet;
  std::set<std::string> m_boardUserDONameSet;
  std::set<std::string> m_boardUserAINameSet;
  std::set<std::string> m_boardUserAONameSet;
  std::set<int> m_boardControllerDIAddrSet;
  std::set<int> m_boardControllerDOAddrSet;
  std::set<int> m_boardControllerAIAddrSet;
  std::set<int> m_boardControllerAOAddrSet;
  std::set<std::string> m_boardControllerDINameSet;
  std::set<std::string> m_boardControllerDONameSet;
  std::set<std::string> m_boardControllerAINameSet;
  std::set<std::string> m_boardControllerAONameSet;
  std::set<int> m_boardIoTypeSet;
  std::map<int, std::map<std::string, int>> m_boardIOMaping;
  std::map<int, std::set<int>> m_boardIOTypeAddrSetMaping;
  std::map<int, std::set<std::string>> m_boardIOTypeNameSetMaping;

  std::map<std::string, int> m_toolPowerMaping;
  std::map<std::string, int> m_toolDiagnosisIONameAddrMaping;
  std::map<int, std::string> m_toolDiagnosisIOAddrNameMaping;
  std::map<std::string, int> m_toolAIMaping;
  std::set<int> m_toolIoTypeSet;
  std::set<int> m_toolDiagnosisIOAddrSet;

  RobotControlServices* m_robotBaseService;
};

#endif
