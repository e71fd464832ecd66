// Command-type descriptions and the request/response records' text ownership.
#include "CommunicationMateType.h"

// The function-local static is built on the first call. Every later call returns the address of
// that same object.
CommunicationMateType* CommunicationMateType::instance() {
  static CommunicationMateType theInstance;
  return &theInstance;
}

CommunicationMateType::CommunicationMateType() {
  initCommunicationCommandTypeDescMap();
}

void CommunicationMateType::initCommunicationCommandTypeDescMap() {
  m_communicationCommandTypeDescMap.clear();
// Each listed name expands to an assignment keyed by its enumerator, with its own spelling as the
// value; CommunicationType_Login maps to "CommunicationType_Login". The macro is undefined right
// after, so the name stays local to this function.
#define RSKAVI_COMMAND_TYPE_DESCRIPTION(name) m_communicationCommandTypeDescMap[name] = #name;
  RSKAVI_DESCRIBED_COMMAND_TYPES(RSKAVI_COMMAND_TYPE_DESCRIPTION)
#undef RSKAVI_COMMAND_TYPE_DESCRIPTION
}

std::string CommunicationMateType::getCommandDescByType(CommunicationCommandType type) const {
  // find keeps the lookup const and does not insert an empty entry for an undescribed type, as
  // operator[] would.
  auto it = m_communicationCommandTypeDescMap.find(type);
  if (it == m_communicationCommandTypeDescMap.end()) {
    return "unknow";
  }
  return it->second;
}

CommunicationTextRecord::CommunicationTextRecord() {
  init();
}

CommunicationTextRecord::~CommunicationTextRecord() {
  destroy();
}

void CommunicationTextRecord::init() {
  // init() and destroy() leave the record in the same empty state, so a new record and a released
  // one look alike.
  setProperty(-1, CommunicationType_Unknown, nullptr, 0);
}

void CommunicationTextRecord::setProperty(int socketFd,
                                          CommunicationCommandType commandType,
                                          char* textPtr,
                                          int textLength) {
  m_socketFd = socketFd;
  m_commandType = commandType;
  // The earlier pointer is overwritten without being freed, which is why destroy() must come first
  // when the record still owns text.
  m_textPtr = textPtr;
  m_textLength = textLength;
}

void CommunicationTextRecord::destroy() {
  // delete[] of a null pointer does nothing, so calling destroy() on an empty record or twice in a
  // row is harmless.
  delete[] m_textPtr;
  m_textPtr = nullptr;
  setProperty(-1, CommunicationType_Unknown, nullptr, 0);
}
