// IO service of one controller connection: board and tool catalogues and the
// IO operations on top of the control service's IO commands.
#include "RobotIoService.h"

#include <cmath>
#include <cstring>

#include "RobotControlServices.h"
#include "RobotErrorCode.h"
#include "RobotTraceLog.h"

using namespace kavi_robot_namespace;
using namespace kavi_robot_logtrace;

namespace {

// Adds "<prefix><group><unit>" for unit 0..count-1. The groups of one prefix
// follow each other without a gap: "CI10" comes right after "CI03".
void addGroup(std::map<std::string, int>& map,
              const std::string& prefix,
              int group,
              int count,
              int base) {
  // The name is prefix + one digit for the group + one digit for the unit, and the address is base
  // + count*group + unit. For example, prefix CI, group 1, unit 0, count 4, base 16 gives "CI10"
  // at address 20. group and unit must stay 0..9 to remain single digits.
  for (int unit = 0; unit < count; ++unit) {
    map[prefix + static_cast<char>('0' + group) + static_cast<char>('0' + unit)] =
        base + count * group + unit;
  }
}

// A linear scan; it returns true on the first match.
bool isOneOf(int value, std::initializer_list<int> values) {
  for (int v : values) {
    if (v == value)
      return true;
  }
  return false;
}

}  // namespace

// Both catalogues are built here, before any request, so every lookup below works straight after
// construction. Nothing is sent to the controller.
RobotIoService::RobotIoService(RobotControlServices* p) : m_robotBaseService(p) {
  initToolIoConfig();
  initBoardIoConfig();
}

// ---------------------------------------------------------------------------
// Board IO
// ---------------------------------------------------------------------------

void RobotIoService::initBoardIoConfig() {
  std::map<std::string, int> controllerDI, controllerDO, controllerAI, controllerAO;
  std::map<std::string, int> userDI, userDO, userAI, userAO;

  // Safety, linkage and controller inputs share the DI address space 0..29.
  addGroup(controllerDI, "SI", 0, 8, 0);
  // SI00..SI07 take addresses 0..7 and SI10..SI17 take 8..15.
  addGroup(controllerDI, "SI", 1, 8, 0);
  // CI00..CI03 take 16..19 and CI10..CI13 take 20..23.
  addGroup(controllerDI, "CI", 0, 4, 16);
  addGroup(controllerDI, "CI", 1, 4, 16);
  // LI00..LI05 take 24..29, ending the controller's DI space at 29.
  addGroup(controllerDI, "LI", 0, 6, 24);
  // Outputs of the controller: DO addresses 0..27.
  addGroup(controllerDO, "SO", 0, 8, 0);
  addGroup(controllerDO, "SO", 1, 8, 0);
  addGroup(controllerDO, "CO", 0, 4, 16);
  addGroup(controllerDO, "CO", 1, 4, 16);
  // LO00..LO03 take 24..27. This mirrors the inputs, but with four linkage lines instead of six.
  addGroup(controllerDO, "LO", 0, 4, 24);
  // User IO sits above the controller's in the same address spaces.
  for (int i = 0; i < 6; ++i)
    userDI["F" + std::to_string(i + 1)] = 30 + i;
  // After F1..F6 at 30..35, U_DI_00..U_DI_07 take 36..43 and U_DI_10..U_DI_17 take 44..51.
  addGroup(userDI, "U_DI_", 0, 8, 36);
  addGroup(userDI, "U_DI_", 1, 8, 36);
  // U_DO_00..U_DO_07 take 32..39 and U_DO_10..U_DO_17 take 40..47, directly above the controller's
  // last output at 27.
  addGroup(userDO, "U_DO_", 0, 8, 32);
  addGroup(userDO, "U_DO_", 1, 8, 32);
  // VI0..VI3 are user analog inputs at addresses 0..3.
  for (int i = 0; i < 4; ++i)
    userAI["VI" + std::to_string(i)] = i;
  // The user analog outputs have their own address space 0..3. "CO0" here lives in a different map
  // from the controller's "CO00".
  userAO["VO0"] = 0;
  userAO["VO1"] = 1;
  userAO["CO0"] = 2;
  userAO["CO1"] = 3;

  // controllerAI and controllerAO stay empty. Those two types count as board types, but they list
  // no entries and no address passes their address check.
  m_boardIOMaping.clear();
  m_boardIOMaping[RobotBoardControllerDI] = controllerDI;
  m_boardIOMaping[RobotBoardControllerDO] = controllerDO;
  m_boardIOMaping[RobotBoardControllerAI] = controllerAI;
  m_boardIOMaping[RobotBoardControllerAO] = controllerAO;
  m_boardIOMaping[RobotBoardUserDI] = userDI;
  m_boardIOMaping[RobotBoardUserDO] = userDO;
  m_boardIOMaping[RobotBoardUserAI] = userAI;
  m_boardIOMaping[RobotBoardUserAO] = userAO;

  // isBoardType relies on this set, which holds exactly the eight keys inserted above.
  m_boardIoTypeSet.clear();
  for (const auto& entry : m_boardIOMaping)
    m_boardIoTypeSet.insert(entry.first);

  // Pairs each type with its member address and name sets, so the loop below fills all eight in
  // one pass.
  struct Sets {
    int type;
    std::set<int>* addrs;
    std::set<std::string>* names;
  };
  const Sets sets[] = {
      {RobotBoardControllerDI, &m_boardControllerDIAddrSet, &m_boardControllerDINameSet},
      {RobotBoardControllerDO, &m_boardControllerDOAddrSet, &m_boardControllerDONameSet},
      {RobotBoardControllerAI, &m_boardControllerAIAddrSet, &m_boardControllerAINameSet},
      {RobotBoardControllerAO, &m_boardControllerAOAddrSet, &m_boardControllerAONameSet},
      {RobotBoardUserDI, &m_boardUserDIAddrSet, &m_boardUserDINameSet},
      {RobotBoardUserDO, &m_boardUserDOAddrSet, &m_boardUserDONameSet},
      {RobotBoardUserAI, &m_boardUserAIAddrSet, &m_boardUserAINameSet},
      {RobotBoardUserAO, &m_boardUserAOAddrSet, &m_boardUserAONameSet},
  };
  m_boardIOTypeAddrSetMaping.clear();
  m_boardIOTypeNameSetMaping.clear();
  for (const Sets& s : sets) {
    s.addrs->clear();
    s.names->clear();
    for (const auto& entry : m_boardIOMaping[s.type]) {
      s.names->insert(entry.first);
      s.addrs->insert(entry.second);
    }
    // The per-type maps receive copies of the member sets. The two are filled together here and
    // are independent afterwards.
    m_boardIOTypeAddrSetMaping[s.type] = *s.addrs;
    m_boardIOTypeNameSetMaping[s.type] = *s.names;
  }
}

void RobotIoService::initRobotIoDesc(RobotIoDesc& robotIoDesc,
                                     const std::string& ioId,
                                     RobotIoType ioType,
                                     const std::string& ioName,
                                     int ioAddr,
                                     double ioValue) {
  // Zeroing first and copying at most size-1 bytes keeps ioId and ioName nul-terminated. Names too
  // long for the field are cut short.
  std::memset(&robotIoDesc, 0, sizeof(robotIoDesc));
  std::strncpy(robotIoDesc.ioId, ioId.c_str(), sizeof(robotIoDesc.ioId) - 1);
  std::strncpy(robotIoDesc.ioName, ioName.c_str(), sizeof(robotIoDesc.ioName) - 1);
  robotIoDesc.ioType = ioType;
  robotIoDesc.ioAddr = ioAddr;
  robotIoDesc.ioValue = ioValue;
}

bool RobotIoService::isBoardType(int type) const {
  return m_boardIoTypeSet.count(type) != 0;
}

void RobotIoService::appendBoardEntries(RobotIoType type,
                                        std::vector<RobotIoDesc>& out,
                                        double value) const {
  // std::map orders its names byte-wise: "CI00" < "LI00" < "SI00", "F1" < "U_DI_00".
  for (const auto& entry : m_boardIOMaping.at(type)) {
    RobotIoDesc desc;
    // The name doubles as the id, and every entry gets the same value.
    initRobotIoDesc(desc, entry.first, type, entry.first, entry.second, value);
    out.push_back(desc);
  }
}

int RobotIoService::getBoardIOConfig(const std::vector<RobotIoType>& typeVector,
                                     std::vector<RobotIoDesc>& configVector) {
  // An empty list is no error: a caller building it at run time gets an
  // empty answer.
  configVector.clear();
  // A type listed twice appends its entries twice.
  for (RobotIoType type : typeVector) {
    if (!isBoardType(type)) {
      // Cleared again so that entries from earlier, valid types are not left behind on failure.
      configVector.clear();
      W_ERROR("sdk log: Call getBoardIOConfig IO type error.");
      return ErrCode_ParamError;
    }
    appendBoardEntries(type, configVector, -1.0);
  }
  return ErrnoSucc;
}

int RobotIoService::getBoardIOStatus(std::vector<RobotIoType> typeVector,
                                     std::vector<RobotIoDesc>& statusVector) {
  statusVector.clear();
  // Every type is checked before anything is asked, so a bad list sends
  // nothing. An empty list still reads the four lists and answers empty.
  for (RobotIoType type : typeVector) {
    if (!isBoardType(type)) {
      W_ERROR("sdk log: Call getBoardIOStatus RobotIoType not Exist.");
      return ErrCode_ParamError;
    }
  }

  std::vector<RobotDiagnosisIODesc> diList, doList;
  std::vector<RobotAnalogIODesc> aiList, aoList;
  // The four lists are read in this order. The first failure returns its code with statusVector
  // still empty, because nothing has been appended yet.
  int ret = m_robotBaseService->getInterfaceBoardAllDIStatusService(diList);
  if (ret != ErrnoSucc)
    return ret;
  ret = m_robotBaseService->getInterfaceBoardAllDOStatusService(doList);
  if (ret != ErrnoSucc)
    return ret;
  ret = m_robotBaseService->getInterfaceBoardAllAIStatusService(aiList);
  if (ret != ErrnoSucc)
    return ret;
  ret = m_robotBaseService->getInterfaceBoardAllAOStatusService(aoList);
  if (ret != ErrnoSucc)
    return ret;

  // The lists are indexed by address: entry i is address i.
  for (RobotIoType type : typeVector) {
    // first marks where this type's entries begin, so only those entries are filled against this
    // type's list.
    const size_t first = statusVector.size();
    appendBoardEntries(type, statusVector, -1.0);
    for (size_t i = first; i < statusVector.size(); ++i) {
      RobotIoDesc& desc = statusVector[i];
      const size_t addr = static_cast<size_t>(desc.ioAddr);
      switch (type) {
        case RobotBoardControllerDI:
        case RobotBoardUserDI:
          // An address beyond the list keeps -1.0. For example, U_DI_17 at address 51 needs a DI
          // list of at least 52 entries.
          if (addr < diList.size())
            desc.ioValue = diList[addr].value;
          break;
        case RobotBoardControllerDO:
        case RobotBoardUserDO:
          if (addr < doList.size())
            desc.ioValue = doList[addr].value;
          break;
        case RobotBoardControllerAI:
        case RobotBoardUserAI:
          if (addr < aiList.size())
            desc.ioValue = static_cast<double>(aiList[addr].value);
          break;
        // Reached for RobotBoardControllerAO and RobotBoardUserAO, the only board types left.
        default:
          if (addr < aoList.size())
            desc.ioValue = static_cast<double>(aoList[addr].value);
          break;
      }
    }
  }
  return ErrnoSucc;
}

int RobotIoService::getBoardIOStatus(RobotIoType type, std::string name, double& value) {
  // Checks the type first, so at() is only called for a type that exists. It then resolves the
  // name to an address and delegates; the address overload checks that address again.
  if (!isBoardType(type) || m_boardIOMaping.at(type).count(name) == 0) {
    W_ERROR("sdk log: Call getBoardIOStatus, type name mismatch.");
    return ErrCode_ParamError;
  }
  return getBoardIOStatus(type, m_boardIOMaping.at(type).at(name), value);
}

int RobotIoService::getBoardIOStatus(RobotIoType type, int addr, double& value) {
  // find, not at: an unknown type gives ErrCode_ParamError instead of throwing.
  const auto addrs = m_boardIOTypeAddrSetMaping.find(type);
  if (addrs == m_boardIOTypeAddrSetMaping.end() || addrs->second.count(addr) == 0) {
    W_ERROR("sdk log:  Call getBoardIOStatus, type addr mismatch.");
    return ErrCode_ParamError;
  }
  int ret = ErrCode_ParamError;
  switch (type) {
    case RobotBoardControllerDI:
    case RobotBoardUserDI:
    case RobotBoardControllerDO:
    case RobotBoardUserDO: {
      IO_STATUS status = IO_STATUS_INVALID;
      const bool input = type == RobotBoardControllerDI || type == RobotBoardUserDI;
      ret = input ? m_robotBaseService->getInterfaceBoardDIStatusService(addr, status)
                  : m_robotBaseService->getInterfaceBoardDOStatusService(addr, status);
      if (ret == ErrnoSucc)
        value = status == IO_STATUS_INVALID ? 0.0 : 1.0;
      break;
    }
    case RobotBoardUserAI:
    case RobotBoardUserAO: {
      // A failed read, or an answer without a value, leaves the caller's
      // value alone, as for digital IO.
      double analog = value;
      ret = type == RobotBoardUserAI
                ? m_robotBaseService->getInterfaceBoardAIStatusService(addr, analog)
                : m_robotBaseService->getInterfaceBoardAOStatusService(addr, analog);
      if (ret == ErrnoSucc)
        value = analog;
      break;
    }
    default:  // the controller AI and AO catalogues are empty: never reached
      break;
  }
  return ret;
}

int RobotIoService::setBoardIOStatus(RobotIoType type, std::string name, double value) {
  // Only output types can be written. Input types and unknown values are refused before any
  // lookup.
  if (!isOneOf(type, {RobotBoardControllerDO, RobotBoardControllerAO, RobotBoardUserDO,
                      RobotBoardUserAO})) {
    W_ERROR("sdk log: Call setBoardIOStatus, type not exist.");
    return ErrCode_ParamError;
  }
  // at() cannot throw here, because all four accepted types were inserted by initBoardIOConfig.
  const auto& names = m_boardIOMaping.at(type);
  const auto entry = names.find(name);
  if (entry == names.end()) {
    W_ERROR("sdk log: Call setBoardIOStatus, type addr mismatch.");
    return ErrCode_ParamError;
  }
  return setBoardIOStatus(type, entry->second, value);
}

int RobotIoService::setBoardIOStatus(RobotIoType type, int addr, double value) {
  switch (type) {
    case RobotBoardControllerDO:
    case RobotBoardUserDO:
      // RobotBoardControllerAO has an empty address set, so every address for it is refused at its
      // check below.
      if (m_boardIOTypeAddrSetMaping.at(type).count(addr) == 0) {
        W_ERROR("sdk log: Call setBoardIOStatusByaddr DO, type addr mismatch.");
        return ErrCode_ParamError;
      }
      return m_robotBaseService->setInterfaceBoardDOStatusService(
          addr, value > 0.5 ? IO_STATUS_VALID : IO_STATUS_INVALID);
    case RobotBoardControllerAO:
    case RobotBoardUserAO:
      if (m_boardIOTypeAddrSetMaping.at(type).count(addr) == 0) {
        W_ERROR("sdk log: Call setBoardIOStatusByaddr AO,  type addr mismatch.");
        return ErrCode_ParamError;
      }
      // An analog output must not be driven with a value that is no number.
      if (!std::isfinite(value)) {
        W_ERROR("sdk log: Call setBoardIOStatusByaddr AO, value not finite.");
        return ErrCode_ParamError;
      }
      return m_robotBaseService->setInterfaceBoardAOStatusService(addr, value);
    default:
      W_ERROR("sdk log: Call setBoardIOStatusByaddr, type invalid.");
      return ErrCode_ParamError;
  }
}

// ---------------------------------------------------------------------------
// Tool IO and tool power
// ---------------------------------------------------------------------------

void RobotIoService::initToolIoConfig() {
  m_toolDiagnosisIONameAddrMaping.clear();
  m_toolDiagnosisIOAddrNameMaping.clear();
  m_toolDiagnosisIOAddrSet.clear();
  for (int addr = 0; addr < 4; ++addr) {
    const std::string name = "T_DI/O_0" + std::to_string(addr);
    m_toolDiagnosisIONameAddrMaping[name] = addr;
    m_toolDiagnosisIOAddrNameMaping[addr] = name;
    m_toolDiagnosisIOAddrSet.insert(addr);
  }
  // These numbers are positions in the controller's AI list, not addresses: getAllToolAIStatus
  // indexes the list with them.
  m_toolAIMaping = {{"T_AI_00", 0}, {"T_AI_01", 1}};
  m_toolPowerMaping = {{"T_POWER", 0}};
  m_toolIoTypeSet = {RobotToolDI, RobotToolDO, RobotToolAI};
}

namespace {

// The wire carries these as one byte; anything outside the enums would be
// cut to a different, valid-looking setting.
bool validPowerType(int type) {
  // Accepts every value from OUT_0V through OUT_24V, so it relies on the enum being contiguous
  // between those two ends.
  return type >= OUT_0V && type <= OUT_24V;
}
bool validLineType(int type) {
  return type == IO_IN || type == IO_OUT;
}
bool validStatus(int value) {
  return value == IO_STATUS_INVALID || value == IO_STATUS_VALID;
}

}  // namespace

int RobotIoService::setToolPowerVoltageType(ToolPowerType type) {
  if (!validPowerType(type)) {
    W_ERROR("sdk log: setToolPowerVoltageType type %d error.", static_cast<int>(type));
    return ErrCode_ParamError;
  }
  // The type is checked first, so an out-of-range value sends nothing.
  return m_robotBaseService->setToolPowerVoltageTypeService(type);
}

int RobotIoService::getToolPowerVoltageType(ToolPowerType& type) {
  // A pass-through; the control service fills type and returns its code.
  return m_robotBaseService->getToolPowerVoltageTypeService(type);
}

int RobotIoService::getToolPowerVoltageStatus(double& value) {
  return m_robotBaseService->getToolPowerVoltageStatusService(value);
}

int RobotIoService::setToolPowerTypeAndDigitalIOType(ToolPowerType type,
                                                     ToolIOType io0,
                                                     ToolIOType io1,
                                                     ToolIOType io2,
                                                     ToolIOType io3) {
  // All five arguments are checked before anything is sent, so one bad line type leaves the whole
  // setting unchanged.
  if (!validPowerType(type) || !validLineType(io0) || !validLineType(io1) || !validLineType(io2) ||
      !validLineType(io3)) {
    W_ERROR("sdk log: setToolPowerTypeAndDigitalIOType type error.");
    return ErrCode_ParamError;
  }
  return m_robotBaseService->setToolPowerTypeAndDigitalIOTypeService(type, io0, io1, io2, io3);
}

int RobotIoService::setToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType type) {
  // The address is checked before the line type, so an invalid address is the error logged when
  // both are wrong.
  if (m_toolDiagnosisIOAddrSet.count(addr) == 0) {
    W_ERROR("sdk log: setToolDigitalIOType addr error.");
    return ErrCode_ParamError;
  }
  if (!validLineType(type)) {
    W_ERROR("sdk log: setToolDigitalIOType type error.");
    return ErrCode_ParamError;
  }
  return m_robotBaseService->setToolDigitalIOTypeService(addr, type);
}

int RobotIoService::setToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS value) {
  // The address travels as one byte (260 would arrive as 4, 256 as line 0):
  // only the four lines of the flange are accepted.
  if (m_toolDiagnosisIOAddrSet.count(addr) == 0) {
    W_ERROR("sdk log: setToolDOStatus addr error.");
    return ErrCode_ParamError;
  }
  if (!validStatus(value)) {
    W_ERROR("sdk log: setToolDOStatus value error.");
    return ErrCode_ParamError;
  }
  return m_robotBaseService->setToolDigitalIOStatusService(addr, value);
}

int RobotIoService::setToolDOStatus(std::string name, IO_STATUS value) {
  const auto entry = m_toolDiagnosisIONameAddrMaping.find(name);
  if (entry == m_toolDiagnosisIONameAddrMaping.end()) {
    W_ERROR("sdk log: setToolDOStatus name not exist.");
    return ErrCode_ParamError;
  }
  // The cast is safe for the enum, because the name map only holds addresses 0..3.
  return setToolDOStatus(static_cast<ToolDigitalIOAddr>(entry->second), value);
}

int RobotIoService::getAllToolDigitalIOStatus(std::vector<RobotIoDesc>& statusVector) {
  statusVector.clear();
  std::vector<RobotDiagnosisIODesc> list;
  const int ret = m_robotBaseService->getToolAllDigitalIOStatusService(list);
  if (ret != ErrnoSucc)
    return ret;
  for (const RobotDiagnosisIODesc& io : list) {
    // Lines the controller reports outside addresses 0..3 are skipped.
    const auto name = m_toolDiagnosisIOAddrNameMaping.find(io.addr);
    if (name == m_toolDiagnosisIOAddrNameMaping.end())
      continue;
    RobotIoDesc desc;
    // A non-zero io.type marks the line as an output; zero marks it as an input.
    initRobotIoDesc(desc, name->second, io.type != 0 ? RobotToolDO : RobotToolDI, name->second,
                    io.addr, static_cast<double>(io.value));
    statusVector.push_back(desc);
  }
  return ErrnoSucc;
}

int RobotIoService::getAllToolAIStatus(std::vector<RobotIoDesc>& statusVector) {
  statusVector.clear();
  std::vector<RobotAnalogIODesc> list;
  const int ret = m_robotBaseService->getToolAllAIStatusService(list);
  if (ret != ErrnoSucc)
    return ret;
  for (const auto& entry : m_toolAIMaping) {
    const size_t index = static_cast<size_t>(entry.second);
    // A list shorter than expected drops that input silently instead of failing.
    if (index >= list.size())
      continue;
    RobotIoDesc desc;
    // The address recorded is the one the controller reports, not the catalogue position used to
    // find the entry.
    initRobotIoDesc(desc, entry.first, RobotToolAI, entry.first, list[index].addr,
                    static_cast<double>(list[index].value));
    statusVector.push_back(desc);
  }
  return ErrnoSucc;
}

int RobotIoService::getToolIoStatusByName(std::string name, double& value) {
  std::vector<RobotIoDesc> records;
  int ret = ErrnoSucc;
  const auto line = m_toolDiagnosisIONameAddrMaping.find(name);
  const auto analog = m_toolAIMaping.find(name);
  // Digital names are tried before analog ones. A name in neither catalogue fails before any
  // request is sent.
  if (line != m_toolDiagnosisIONameAddrMaping.end()) {
    ret = getAllToolDigitalIOStatus(records);
  } else if (analog != m_toolAIMaping.end()) {
    ret = getAllToolAIStatus(records);
  } else {
    W_ERROR("sdk log: Call getToolIoStatus name error.");
    return ErrCode_ParamError;
  }
  if (ret != ErrnoSucc)
    return ret;
  // Found by name, not by position: the controller's list need not be in
  // address order. A line the controller did not report is a failure, not
  // a success with no value.
  for (const RobotIoDesc& record : records) {
    // Matches on ioName, which getAllToolDigitalIOStatus and getAllToolAIStatus copy from their
    // catalogue names.
    if (name == record.ioName) {
      value = record.ioValue;
      return ErrnoSucc;
    }
  }
  W_ERROR("sdk log: Call getToolIoStatus, %s not in the controller's answer.", name.c_str());
  return ErrCode_ResolveResponseFailed;
}
