// Command-type descriptions and the request/response records' text ownership.
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "CommunicationMateType.h"

namespace {

// One expected catalogue entry; the type is a plain int so that values outside the enumeration,
// such as -1 and 5000, can be cast in as well.
struct DescCase {
  int type;
  const char* description;
};
// Lets gtest print a failing case as "type -> description" instead of a byte dump of the struct.
void PrintTo(const DescCase& c, std::ostream* os) {
  *os << c.type << " -> " << c.description;
}

class CommandDescription : public ::testing::TestWithParam<DescCase> {};

// Each case casts its int to CommunicationCommandType and looks it up through the shared catalogue
// object; a known type must give its enumerator's name and anything else the text "unknow".
TEST_P(CommandDescription, MatchesEnumeratorNameOrUnknow) {
  EXPECT_EQ(GetParam().description, CommunicationMateType::instance()->getCommandDescByType(
                                        static_cast<CommunicationCommandType>(GetParam().type)));
}

// Sample points across the named range 0 to 86, plus 87, 92 and 109 to 111 just past it and two
// far outside, all of which must fall back to "unknow".
INSTANTIATE_TEST_SUITE_P(
    Catalogue,
    CommandDescription,
    ::testing::Values(DescCase{0, "CommunicationType_Login"},
                      DescCase{2, "CommunicationType_Event"},
                      DescCase{25, "CommunicationType_RobotMoveControl"},
                      DescCase{40, "CommunicationType_SetRobotCollisionGrade"},
                      DescCase{64, "CommunicationType_SafetyIoAbout_setRobotOrpePause"},
                      DescCase{80, "CommunicationType_RobotHandShake"},
                      DescCase{86, "CommunicationType_RobotSetJointOffset"},
                      DescCase{87, "unknow"},
                      DescCase{92, "unknow"},
                      DescCase{109, "unknow"},
                      DescCase{110, "unknow"},
                      DescCase{111, "unknow"},
                      DescCase{-1, "unknow"},
                      DescCase{5000, "unknow"}));

TEST(Catalogue, EveryTypeBelow87HasItsOwnDescription) {
  auto* catalogue = CommunicationMateType::instance();
  std::set<std::string> seen;
  // Walks every value from 0 through CommunicationType_RobotSetJointOffset inclusive, so a gap or
  // a repeated entry anywhere in the named range is caught.
  for (int type = 0; type <= CommunicationType_RobotSetJointOffset; ++type) {
    const std::string desc =
        catalogue->getCommandDescByType(static_cast<CommunicationCommandType>(type));
    // rfind with start position 0 only matches at index 0, so this checks that the description
    // begins with the prefix.
    EXPECT_EQ(0u, desc.rfind("CommunicationType_", 0)) << type << " " << desc;
    // insert reports false in .second when the text was already present, which means two types
    // share one description.
    EXPECT_TRUE(seen.insert(desc).second) << "duplicate description " << desc;
  }
  // instance() must hand back the same object on every call.
  EXPECT_EQ(catalogue, CommunicationMateType::instance());
}

// A typed suite, so the request and the response record are held to the same ownership rules.
template <typename Record>
class RecordTest : public ::testing::Test {};

using RecordTypes = ::testing::Types<CommunicationRequest, CommunicationResponse>;
TYPED_TEST_SUITE(RecordTest, RecordTypes);

// The empty state every record must show, both when fresh and after destroy(): socket -1, no text,
// length 0 and type Unknown.
template <typename Record>
void expectEmpty(const Record& record) {
  EXPECT_EQ(-1, record.m_socketFd);
  EXPECT_EQ(nullptr, record.m_textPtr);
  EXPECT_EQ(0, record.m_textLength);
  EXPECT_EQ(CommunicationType_Unknown, record.m_commandType);
}

TYPED_TEST(RecordTest, FreshRecordIsEmpty) {
  TypeParam record;
  expectEmpty(record);
}

// Ownership passes to the record: destroy and the destructor free the text
// exactly once (the sanitizer builds catch a leak or a double free).
TYPED_TEST(RecordTest, DestroyReleasesTextAndResetsAndIsRepeatable) {
  TypeParam record;
  char* text = new char[5];
  std::memcpy(text, "hello", 5);
  // The record must keep the very pointer it was given, as the next checks show; it now owns the
  // buffer.
  record.setProperty(7, CommunicationType_RobotMove, text, 5);
  EXPECT_EQ(7, record.m_socketFd);
  EXPECT_EQ(text, record.m_textPtr);
  EXPECT_EQ(5, record.m_textLength);
  EXPECT_EQ(CommunicationType_RobotMove, record.m_commandType);
  record.destroy();
  expectEmpty(record);
  // A second destroy() on an already empty record must be a no-op rather than a second delete.
  record.destroy();
  expectEmpty(record);

  // A record with no text and zero length must also destroy cleanly.
  record.setProperty(3, CommunicationType_Login, nullptr, 0);
  record.destroy();
  expectEmpty(record);
}

// No assertion here; the record's destructor alone must release the 100-byte buffer.
TYPED_TEST(RecordTest, DestructorReleasesOwnedText) {
  auto record = std::make_unique<TypeParam>();
  record->setProperty(1, CommunicationType_Event, new char[100], 100);
  record.reset();
}

// The common result defaults to error code 0 and an empty message.
TEST(Catalogue, CommonResultStartsEmpty) {
  CommunicationCommonResultResponse result;
  EXPECT_EQ(0, result.m_errorCode);
  EXPECT_TRUE(result.m_errorMsg.empty());
}

}  // namespace
