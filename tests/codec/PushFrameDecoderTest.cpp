// The wire-format readers of the pushed frames against the generated parser:
// for every text, hand-made and mutated, both must give the same verdict and
// the same values. Each input is copied into an exactly sized allocation, so a
// sanitizer build also catches a read past the text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PushFrameDecoder.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace pc = kavi::robot::common;
namespace pm = kavi::robot::communication;
namespace kr = kavi_robot_namespace;

namespace {

// --- Wire-format builders for hand-made texts ---

std::string varint(uint64_t v) {
  // Base-128 varint: seven bits per byte, low bits first, and 0x80 is set on every byte but the
  // last. For example, 300 (0x12C) gives 0xAC and then 0x02.
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}
std::string tag(uint32_t field, uint32_t wireType) {
  // The key is the field number shifted left by three, ORed with the wire type. For example, field
  // 2 with type 2 gives 0x12.
  return varint((static_cast<uint64_t>(field) << 3) | wireType);
}
std::string varintField(uint32_t field, uint64_t v) {
  // Wire type 0 is a varint value.
  return tag(field, 0) + varint(v);
}
std::string bytesField(uint32_t field, const std::string& body) {
  // Wire type 2 is length-delimited: the body's size as a varint, then the body bytes.
  return tag(field, 2) + varint(body.size()) + body;
}
std::string fixed32Field(uint32_t field, float v) {
  // Wire type 5 is four fixed bytes. They are the float's bytes in host order, which are the
  // little-endian wire bytes only on a little-endian host.
  std::string out = tag(field, 5);
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  return out + std::string(bytes, 4);
}
std::string fixed64Field(uint32_t field, double v) {
  // Wire type 1 is eight fixed bytes, taken from the double in host order.
  std::string out = tag(field, 1);
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  return out + std::string(bytes, 8);
}

std::string jointRecord(int i) {
  // Every value depends on i, so a record that lands in the wrong slot shows up. For example, i =
  // 2 gives current -201, speed 14 and position 0.5.
  pc::ProtoJointStatus s;
  s.set_jointcurrenti(-100 * i - 1);
  s.set_jointspeedmoto(7 * i);
  s.set_jointposj(0.25f * i);
  s.set_jointcurvol(48.5f);
  s.set_jointcurtemp(30.0f + i);
  s.set_jointtagcurrenti(i);
  s.set_jointtagspeedmoto(-1.5f * i);
  s.set_jointtagposj(0.125f * i);
  // The reference narrows this to uint16_t, so the decoder must keep only the low 16 bits. For
  // example, i = 1 gives 0x10001, which is stored as 1.
  s.set_jointerrornum(0x10000u + static_cast<uint32_t>(i));  // above 16 bits
  return s.SerializeAsString();
}
std::string errorInfo(int code) {
  // Both required fields are set, so the entry passes IsInitialized on its own.
  pc::RobotCommonResponse r;
  r.set_errorcode(code);
  r.set_errormsg("m");
  return r.SerializeAsString();
}
std::string jointStatusText(int joints, int errorEntries) {
  // Field 1 is the joint count, field 2 holds one record per joint and field 3 holds error entries
  // with codes 5, 6 and so on.
  std::string t = varintField(1, static_cast<uint64_t>(joints));
  for (int i = 0; i < joints; ++i)
    t += bytesField(2, jointRecord(i + 1));
  for (int i = 0; i < errorEntries; ++i)
    t += bytesField(3, errorInfo(5 + i));
  return t;
}
std::string angles(double first) {
  std::string t;
  for (int j = 1; j <= 6; ++j)
    t += fixed64Field(j, first + j);
  return t;
}
std::string jointAngleText() {
  // The angle message goes in field 1 and one error entry with code 3 goes in field 2.
  return bytesField(1, angles(0.5)) + bytesField(2, errorInfo(3));
}
std::string generalDataText() {
  // property1 appears twice, unpacked (1500, then 7), so the reference counts 2 with first value
  // 1500. The error entry has code 0 and type is 2.
  return varintField(1, 1500) + varintField(1, 7) + varintField(2, 1) +
         bytesField(3, errorInfo(0)) + varintField(4, 2);
}

// --- Both decoders side by side ---

struct Result {
  // The sentinels start equal on both sides. An output that one decoder writes and the other
  // leaves alone therefore shows as a mismatch.
  bool ok = false;
  std::vector<kr::JointStatus> joints;
  int errorCode = -12345;
  double angles[6] = {-1, -1, -1, -1, -1, -1};
  int count = -1;
  int first = -12345;
};

bool sameJoint(const kr::JointStatus& a, const kr::JointStatus& b) {
  // Compares the raw bytes, padding included, which is why both arrays start from the same fill.
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::string describe(const std::string& text) {
  // Hex dump for failure messages: two digits and a space per byte.
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += hex[c >> 4];
    out += hex[c & 15];
    out += ' ';
  }
  return out;
}

// The text in an allocation of exactly its size.
struct Exact {
  explicit Exact(const std::string& text) : bytes(text.begin(), text.end()) {}
  // An empty text passes a null pointer, so neither decoder is handed a pointer to zero bytes.
  const char* data() const { return bytes.empty() ? nullptr : bytes.data(); }
  int size() const { return static_cast<int>(bytes.size()); }
  std::vector<char> bytes;
};

kr::JointStatus filled() {
  kr::JointStatus s;
  // Every byte, padding included, gets the same pattern. Slots the decoder should not touch then
  // match the reference's untouched slots.
  std::memset(&s, 0x5A, sizeof(s));
  return s;
}

void expectJointStatusAgrees(const std::string& text, int len) {
  const Exact in(text);
  Result ours;
  // len is both the number of slots and the capacity given to the decoder.
  ours.joints.assign(static_cast<size_t>(len), filled());
  ours.ok =
      PushFrameDecoder::jointStatus(in.data(), in.size(), ours.joints.data(), len, ours.errorCode);

  Result ref;
  ref.joints.assign(static_cast<size_t>(len), filled());
  pc::ProtoRobotAllJointStatusResponse m;
  // Parsing ignores missing required fields, so IsInitialized supplies that check. The verdict is
  // true only when the bytes parse and every required field, nested records included, is present.
  ref.ok = m.ParsePartialFromArray(in.data(), in.size()) && m.IsInitialized();
  if (ref.ok) {
    // Only the first min(count, len) records are copied. With 8 records and len 6, slots 0 to 5
    // get records 1 to 6 and the rest are dropped.
    for (int i = 0; i < std::min(m.jointstatus_size(), len); ++i) {
      const pc::ProtoJointStatus& s = m.jointstatus(i);
      kr::JointStatus& t = ref.joints[static_cast<size_t>(i)];
      t.jointCurrentI = s.jointcurrenti();
      t.jointSpeedMoto = s.jointspeedmoto();
      t.jointPosJ = s.jointposj();
      t.jointCurVol = s.jointcurvol();
      t.jointCurTemp = s.jointcurtemp();
      t.jointTagCurrentI = s.jointtagcurrenti();
      t.jointTagSpeedMoto = s.jointtagspeedmoto();
      t.jointTagPosJ = s.jointtagposj();
      t.jointErrorNum = static_cast<uint16_t>(s.jointerrornum());
    }
    // Only the first error entry's code counts. With no entry, errorCode must stay at its sentinel
    // on both sides.
    if (m.errorinfo_size() > 0)
      ref.errorCode = m.errorinfo(0).errorcode();
  }
  // A differing verdict stops the check here, since values of a failed decode are not comparable.
  ASSERT_EQ(ref.ok, ours.ok) << describe(text);
  EXPECT_EQ(ref.errorCode, ours.errorCode) << describe(text);
  for (int i = 0; i < len; ++i)
    EXPECT_TRUE(sameJoint(ref.joints[i], ours.joints[i]))
        << "record " << i << ": " << describe(text);
}

void expectJointAngleAgrees(const std::string& text) {
  const Exact in(text);
  Result ours;
  kr::JointParam p;
  // The output angles start from the same -1 sentinels as the reference, so angles left unwritten
  // compare equal.
  std::memcpy(p.jointPos, ours.angles, sizeof(p.jointPos));
  bool decoded = false;
  // The decoder reports two things separately. decoded says the text parsed, and the return value
  // also requires an error entry.
  ours.ok = PushFrameDecoder::jointAngle(in.data(), in.size(), p, ours.errorCode, &decoded);
  std::memcpy(ours.angles, p.jointPos, sizeof(p.jointPos));

  Result ref;
  pc::ProtoJointAngleResponse m;
  const bool parsed = m.ParsePartialFromArray(in.data(), in.size()) && m.IsInitialized();
  if (parsed) {
    const pc::ProtoJointAngle& a = m.jointangle();
    const double v[6] = {a.joint1(), a.joint2(), a.joint3(), a.joint4(), a.joint5(), a.joint6()};
    std::memcpy(ref.angles, v, sizeof(v));
    // A text that parses but has no error entry still fills the angles, yet the result is false.
    ref.ok = m.errorinfo_size() > 0;
    if (ref.ok)
      ref.errorCode = m.errorinfo(0).errorcode();
  }
  ASSERT_EQ(parsed, decoded) << describe(text);
  ASSERT_EQ(ref.ok, ours.ok) << describe(text);
  EXPECT_EQ(ref.errorCode, ours.errorCode) << describe(text);
  EXPECT_EQ(0, std::memcmp(ref.angles, ours.angles, sizeof(ref.angles))) << describe(text);
}

void expectGeneralDataAgrees(const std::string& text) {
  const Exact in(text);
  Result ours;
  // Returns the number of property1 values and the first one.
  ours.ok = PushFrameDecoder::property1Head(in.data(), in.size(), ours.count, ours.first);

  Result ref;
  pm::ProtoCommunicationGeneralData m;
  ref.ok = m.ParsePartialFromArray(in.data(), in.size()) && m.IsInitialized();
  if (ref.ok) {
    // The count merges packed runs and single values in text order.
    ref.count = m.property1_size();
    if (ref.count > 0)
      ref.first = m.property1(0);
  }
  ASSERT_EQ(ref.ok, ours.ok) << describe(text);
  EXPECT_EQ(ref.count, ours.count) << describe(text);
  EXPECT_EQ(ref.first, ours.first) << describe(text);
}

// --- Hand-made texts: each shows one rule of the wire format ---

struct Case {
  const char* name;
  std::string text;
};

TEST(PushFrameDecoderTest, JointStatusTextsDecodeAsTheGeneratedParserDoes) {
  // One record reused in the cases that edit a record's body.
  const std::string record = jointRecord(3);
  const std::string cases[] = {
      jointStatusText(6, 1),
      jointStatusText(8, 2),  // more records than the array holds
      jointStatusText(4, 0),  // fewer, no errorInfo
      jointStatusText(0, 0),
      "",                                                                      // jointCount missing
      bytesField(2, record),                                                   // jointCount missing
      varintField(1, 1) + bytesField(2, record.substr(0, record.size() - 5)),  // field 9 gone
      varintField(1, 1) + bytesField(2, record + varintField(1, 99)),          // later value wins
      varintField(1, 1) + bytesField(2, record + fixed32Field(1, 2.0f)),       // wrong wire type
      varintField(1, 1) + bytesField(2, record + fixed64Field(40, 1.0)),       // unknown fields
      jointStatusText(2, 1) + fixed32Field(12, 1.f) + bytesField(13, "xyz") + varintField(14, 1),
      jointStatusText(2, 0) + bytesField(3, varintField(1, 4)),  // errorMsg missing
      jointStatusText(2, 0) + bytesField(3, varintField(1, ~0ull) + bytesField(2, "")),
      varintField(1, 2) + tag(2, 2) + varint(200) + record,             // length past the end
      varintField(1, 2) + tag(2, 0) + varint(5),                        // record with a varint type
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11),  // ten-byte varint
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),     // eleven bytes
      std::string("\x08\x80", 2),                                              // cut varint
      varintField(1, 1) + std::string("\x00", 1),                              // tag 0
      varintField(1, 1) + tag(0, 0) + varint(1),                               // field number 0
      varintField(1, 1) + tag(7, 4),                                           // stray end group
      varintField(1, 1) + tag(7, 3) + varintField(1, 5) + tag(7, 4),           // group skipped
      varintField(1, 1) + tag(7, 3) + varintField(1, 5) + tag(8, 4),           // wrong group end
      varintField(1, 1) + tag(7, 3) + tag(9, 3) + tag(9, 4) + tag(7, 4),       // nested groups
      varintField(1, 1) + tag(7, 6) + varint(0),                               // wire type 6
      varintField(1, 1) + std::string("\x80\x80\x80\x80\x80\x08", 6),          // six-byte tag
      varintField(1, 1) + std::string("\xf8\xff\xff\xff\x0f", 5) + varint(1),  // largest field
      varintField(1, 1) + bytesField(2, record) + fixed32Field(9, 0.f).substr(0, 3),  // cut
  };
  for (const std::string& text : cases) {
    // Capacity 0 checks that nothing is written, 1 that only the first record is, and 6 that
    // longer texts are cut at the array's end.
    for (int len : {0, 1, 6}) {
      SCOPED_TRACE(len);
      expectJointStatusAgrees(text, len);
    }
  }
}

TEST(PushFrameDecoderTest, JointAngleAndGeneralDataTextsDecodeAsTheGeneratedParserDoes) {
  const std::string angleCases[] = {
      jointAngleText(),
      bytesField(1, angles(0.5)),                                          // no errorInfo
      bytesField(2, errorInfo(1)),                                         // no angles
      bytesField(1, angles(0.5).substr(9)) + bytesField(2, errorInfo(1)),  // joint1 missing
      // The angle message twice: merged, the later values win.
      bytesField(1, angles(0.5).substr(9)) + bytesField(1, fixed64Field(1, 9.0)) +
          bytesField(2, errorInfo(2)) + bytesField(2, errorInfo(4)),
      bytesField(1, angles(0.5) + varintField(3, 1)) + bytesField(2, errorInfo(1)),
      bytesField(1, angles(0.5)) + bytesField(2, errorInfo(1)) + tag(3, 1) + "1234567",
  };
  for (const std::string& text : angleCases)
    expectJointAngleAgrees(text);

  std::string packed;
  // For int32, a varint keeps its low 32 bits, so ~0 is read as -1.
  for (uint64_t v : {uint64_t{250}, ~uint64_t{0}, uint64_t{3}})
    packed += varint(v);
  const std::string generalCases[] = {
      generalDataText(),
      varintField(4, 2),                                                  // no property1
      varintField(1, 1500),                                               // type missing
      bytesField(1, packed) + varintField(1, 9) + varintField(4, 0),      // packed, then not
      varintField(1, 9) + bytesField(1, packed) + varintField(4, 0),      // not, then packed
      bytesField(1, "") + varintField(4, 0),                              // empty packed run
      bytesField(1, std::string("\x80", 1)) + varintField(4, 0),          // cut packed value
      bytesField(2, std::string("\x01\x00\x02", 3)) + varintField(4, 1),  // packed bools
      fixed32Field(1, 1.f) + varintField(4, 1),                           // wrong wire type
      varintField(4, 1) + bytesField(3, bytesField(2, "only the text")),  // errorCode missing
  };
  for (const std::string& text : generalCases)
    expectGeneralDataAgrees(text);
}

// --- Mutated texts: seeded random edits of valid ones ---

std::string mutate(std::string text, std::mt19937& rng) {
  // Each text gets one to three edits.
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    // For an empty text the position is 0, so only insertion or truncation can change it.
    const size_t at = text.empty() ? 0 : rng() % text.size();
    // The five edits are: overwrite a byte, flip one bit, insert a random byte, erase one to four
    // bytes (the erase stops at the end) and truncate at the position.
    switch (rng() % 5) {
      case 0:
        if (!text.empty())
          text[at] = static_cast<char>(rng());
        break;
      case 1:
        if (!text.empty())
          text[at] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 2:
        text.insert(text.begin() + static_cast<long>(at), static_cast<char>(rng()));
        break;
      case 3:
        if (!text.empty())
          text.erase(at, 1 + rng() % 4);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

TEST(PushFrameDecoderTest, MutatedTextsDecodeAsTheGeneratedParserDoes) {
  // A fixed seed makes any failing text reproducible from run to run.
  std::mt19937 rng(20261212);
  const std::string statusSeeds[] = {
      jointStatusText(6, 1), jointStatusText(2, 2) + varintField(12, 3) + tag(13, 3) + tag(13, 4)};
  // A second angle message is appended; merged, its joint2 of -4.0 replaces 2.5.
  const std::string angleSeed = jointAngleText() + bytesField(1, fixed64Field(2, -4.0));
  std::string packed;
  // 2^40 has zero low 32 bits, so as int32 it reads as 0.
  for (uint64_t v : {uint64_t{250}, uint64_t{1} << 40, uint64_t{3}})
    packed += varint(v);
  const std::string generalSeed = bytesField(1, packed) + generalDataText();
  // 4000 rounds, each checking four mutated texts.
  for (int i = 0; i < 4000; ++i) {
    for (const std::string& seed : statusSeeds) {
      expectJointStatusAgrees(mutate(seed, rng), 6);
      // After a failed ASSERT the loop stops, so one broken text does not repeat its failure
      // thousands of times.
      if (HasFatalFailure())
        return;
    }
    expectJointAngleAgrees(mutate(angleSeed, rng));
    expectGeneralDataAgrees(mutate(generalSeed, rng));
    if (HasFatalFailure())
      return;
  }
}

}  // namespace
