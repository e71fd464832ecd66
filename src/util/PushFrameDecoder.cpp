// Wire-format readers for the pushed frames. The rules follow the generated
// parser of the protocol-buffer runtime: a tag is a varint of at most five
// bytes, field number 0 and a stray end-group tag end the text as unparsable,
// values are varints of at most ten bytes (32-bit fields keep the low bits),
// nested messages and groups share a depth limit of 100, and a length that
// runs past its enclosing message fails.
#include "PushFrameDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kr = kavi_robot_namespace;

namespace {

constexpr int kMaxDepth = 100;

enum WireType : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

// The unread part of one message.
struct Wire {
  const uint8_t* at;
  const uint8_t* end;

  bool done() const { return at == end; }

  bool varint(uint64_t& value) {
    if (at != end && *at < 0x80) {
      value = *at++;
      return true;
    }
    return longVarint(value);
  }

  bool longVarint(uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (at == end)
        return false;
      const uint8_t byte = *at++;
      value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0)
        return true;
    }
    return false;
  }

  // The tag of the next field; false for a malformed tag, field number 0 or
  // an end-group tag (none of the messages read here is a group).
  bool tag(uint32_t& field, uint32_t& wireType) {
    if (at != end && *at < 0x80) {
      const uint32_t value = *at++;
      field = value >> 3;
      wireType = value & 7;
      return field != 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      if (at == end)
        return false;
      const uint8_t byte = *at++;
      value += static_cast<uint32_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) {
        field = value >> 3;
        wireType = value & 7;
        return field != 0;
      }
    }
    return false;
  }

  // A length prefix (at most five bytes, below 2^31 - 16) and the bytes it
  // counts, which must lie inside this message.
  bool lengthDelimited(Wire& inner) {
    uint32_t size = 0;
    int i = 0;
    for (;; ++i) {
      if (i == 5 || at == end)
        return false;
      const uint8_t byte = *at++;
      size |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0)
        break;
    }
    if (size > 0x7FFFFFFFu - 16 || size > static_cast<uint64_t>(end - at))
      return false;
    inner.at = at;
    inner.end = at + size;
    at += size;
    return true;
  }

  bool fixed32(uint32_t& value) {
    if (end - at < 4)
      return false;
    value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
            (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    at += 4;
    return true;
  }

  bool fixed64(uint64_t& value) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!fixed32(low) || !fixed32(high))
      return false;
    value = low | (static_cast<uint64_t>(high) << 32);
    return true;
  }

  // Skips a field this reader does not use, as the runtime keeps it as an
  // unknown field.
  bool skip(uint32_t field, uint32_t wireType, int depth) {
    uint64_t ignored = 0;
    Wire inner{};
    switch (wireType) {
      case kVarint:
        return varint(ignored);
      case kFixed64:
        return fixed64(ignored);
      case kLengthDelimited:
        return lengthDelimited(inner);
      case kFixed32: {
        uint32_t value = 0;
        return fixed32(value);
      }
      case kStartGroup:
        return skipGroup(field, depth);
      default:
        return false;
    }
  }

  // Everything up to the end-group tag of the same field number.
  bool skipGroup(uint32_t group, int depth) {
    if (depth <= 0)
      return false;
    for (;;) {
      uint32_t value = 0;
      int i = 0;
      for (;; ++i) {
        if (i == 5 || at == end)
          return false;
        const uint8_t byte = *at++;
        value += static_cast<uint32_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
          break;
      }
      const uint32_t field = value >> 3;
      const uint32_t wireType = value & 7;
      if (value == 0)
        return false;
      if (wireType == kEndGroup)
        return field == group;
      if (field == 0 || !skip(field, wireType, depth - 1))
        return false;
    }
  }
};

float asFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

double asDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// RobotCommonResponse / ProtoRobotCommonResponse {1 errorCode int32, 2
// errorMsg string}, both required.
bool commonResponse(Wire w, int depth, int& errorCode) {
  unsigned seen = 0;
  int code = 0;
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return false;
    if (field == 1 && wireType == kVarint) {
      uint64_t v = 0;
      if (!w.varint(v))
        return false;
      code = static_cast<int32_t>(v);
      seen |= 1u;
    } else if (field == 2 && wireType == kLengthDelimited) {
      Wire text{};
      if (!w.lengthDelimited(text))
        return false;
      seen |= 2u;
    } else if (!w.skip(field, wireType, depth)) {
      return false;
    }
  }
  errorCode = code;
  return seen == 3u;
}

// ProtoJointStatus as encoders write it: the nine fields once each, in
// field order, with one-byte tags. False for anything else.
bool canonicalJointStatus(Wire w, kr::JointStatus& out) {
  auto next = [&w](uint8_t tag) {
    if (w.at == w.end || *w.at != tag)
      return false;
    ++w.at;
    return true;
  };
  // One field with its expected tag: an int32 varint or a float. They read
  // into aligned locals: the record is packed, so its members may sit at
  // addresses a reference to int or float must not point to.
  auto intField = [&](uint8_t tag, int32_t& value) {
    uint64_t v = 0;
    if (!next(tag) || !w.varint(v))
      return false;
    value = static_cast<int32_t>(v);
    return true;
  };
  auto floatField = [&](uint8_t tag, float& value) {
    uint32_t bits = 0;
    if (!next(tag) || !w.fixed32(bits))
      return false;
    value = asFloat(bits);
    return true;
  };
  int32_t currentI = 0, speedMoto = 0, tagCurrentI = 0;
  float posJ = 0, curVol = 0, curTemp = 0, tagSpeedMoto = 0, tagPosJ = 0;
  uint64_t errorNum = 0;
  if (!intField(0x08, currentI) || !intField(0x10, speedMoto) || !floatField(0x1D, posJ) ||
      !floatField(0x25, curVol) || !floatField(0x2D, curTemp) || !intField(0x30, tagCurrentI) ||
      !floatField(0x3D, tagSpeedMoto) || !floatField(0x45, tagPosJ) || !next(0x48) ||
      !w.varint(errorNum) || !w.done())
    return false;
  out.jointCurrentI = currentI;
  out.jointSpeedMoto = speedMoto;
  out.jointPosJ = posJ;
  out.jointCurVol = curVol;
  out.jointCurTemp = curTemp;
  out.jointTagCurrentI = tagCurrentI;
  out.jointTagSpeedMoto = tagSpeedMoto;
  out.jointTagPosJ = tagPosJ;
  out.jointErrorNum = static_cast<uint16_t>(static_cast<uint32_t>(errorNum));
  return true;
}

// ProtoJointStatus: nine required fields.
bool oneJointStatus(Wire w, int depth, kr::JointStatus& out) {
  if (canonicalJointStatus(w, out))
    return true;
  unsigned seen = 0;
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return false;
    // Fields 1, 2, 6 and 9 are varints, 3, 4, 5, 7 and 8 floats.
    const bool isVarint = field == 1 || field == 2 || field == 6 || field == 9;
    const bool isFloat = field == 3 || field == 4 || field == 5 || field == 7 || field == 8;
    if (isVarint && wireType == kVarint) {
      uint64_t v = 0;
      if (!w.varint(v))
        return false;
      switch (field) {
        case 1:
          out.jointCurrentI = static_cast<int32_t>(v);
          break;
        case 2:
          out.jointSpeedMoto = static_cast<int32_t>(v);
          break;
        case 6:
          out.jointTagCurrentI = static_cast<int32_t>(v);
          break;
        default:
          out.jointErrorNum = static_cast<uint16_t>(static_cast<uint32_t>(v));
          break;
      }
    } else if (isFloat && wireType == kFixed32) {
      uint32_t bits = 0;
      if (!w.fixed32(bits))
        return false;
      const float v = asFloat(bits);
      switch (field) {
        case 3:
          out.jointPosJ = v;
          break;
        case 4:
          out.jointCurVol = v;
          break;
        case 5:
          out.jointCurTemp = v;
          break;
        case 7:
          out.jointTagSpeedMoto = v;
          break;
        default:
          out.jointTagPosJ = v;
          break;
      }
    } else {
      if (!w.skip(field, wireType, depth))
        return false;
      continue;
    }
    seen |= 1u << field;
  }
  return seen == 0x3FEu;  // fields 1 to 9
}

// ProtoRobotAllJointStatusResponse {1 jointCount uint32 required, 2 repeated
// ProtoJointStatus, 3 repeated RobotCommonResponse}. With out null the text
// is only checked. The number of joint records, -1 when the text does not
// decode.
int allJointStatus(Wire w, kr::JointStatus* out, int len, int& errorCode) {
  bool countSeen = false;
  bool errorSeen = false;
  int entries = 0;
  int firstError = 0;
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return -1;
    if (field == 1 && wireType == kVarint) {
      uint64_t v = 0;
      if (!w.varint(v))
        return -1;
      countSeen = true;
    } else if (field == 2 && wireType == kLengthDelimited) {
      Wire inner{};
      kr::JointStatus scratch;
      kr::JointStatus& target = (out != nullptr && entries < len) ? out[entries] : scratch;
      if (!w.lengthDelimited(inner) || kMaxDepth <= 0 ||
          !oneJointStatus(inner, kMaxDepth - 1, target))
        return -1;
      ++entries;
    } else if (field == 3 && wireType == kLengthDelimited) {
      Wire inner{};
      int code = 0;
      if (!w.lengthDelimited(inner) || !commonResponse(inner, kMaxDepth - 1, code))
        return -1;
      if (!errorSeen)
        firstError = code;
      errorSeen = true;
    } else if (!w.skip(field, wireType, kMaxDepth)) {
      return -1;
    }
  }
  if (!countSeen)
    return -1;
  if (errorSeen)
    errorCode = firstError;
  return entries;
}

// ProtoJointAngle: joint1 to joint6, doubles, all required. A second
// occurrence of the message merges into the first.
bool jointAngles(Wire w, int depth, double (&angles)[6], unsigned& seen) {
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return false;
    if (field >= 1 && field <= 6 && wireType == kFixed64) {
      uint64_t bits = 0;
      if (!w.fixed64(bits))
        return false;
      angles[field - 1] = asDouble(bits);
      seen |= 1u << field;
    } else if (!w.skip(field, wireType, depth)) {
      return false;
    }
  }
  return true;
}

// The repeated int32 property1 (packed or one value per field) of general
// data: counts the values and keeps the first.
bool property1Values(Wire& w, uint32_t wireType, int& count, int& first) {
  uint64_t v = 0;
  if (wireType == kVarint) {
    if (!w.varint(v))
      return false;
    if (count++ == 0)
      first = static_cast<int32_t>(v);
    return true;
  }
  Wire packed{};
  if (!w.lengthDelimited(packed))
    return false;
  while (!packed.done()) {
    if (!packed.varint(v))
      return false;
    if (count++ == 0)
      first = static_cast<int32_t>(v);
  }
  return true;
}

// The repeated bool property2: only checked.
bool property2Values(Wire& w, uint32_t wireType) {
  uint64_t v = 0;
  if (wireType == kVarint)
    return w.varint(v);
  Wire packed{};
  if (!w.lengthDelimited(packed))
    return false;
  while (!packed.done()) {
    if (!packed.varint(v))
      return false;
  }
  return true;
}

Wire wireOf(const char* text, int size) {
  const auto* begin = reinterpret_cast<const uint8_t*>(text);
  return Wire{begin, begin + size};
}

bool usable(const char* text, int size) {
  return size >= 0 && (text != nullptr || size == 0);
}

}  // namespace

bool PushFrameDecoder::jointStatus(const char* text,
                                   int size,
                                   kr::JointStatus* jointStatus,
                                   int len,
                                   int& errorCode) {
  if (!usable(text, size))
    return false;
  // A text that fails halfway writes nothing: the records go to a local
  // array first, or, for a long array, the text is checked before it is read.
  constexpr int kLocal = 8;
  if (jointStatus != nullptr && len > 0 && len <= kLocal) {
    kr::JointStatus local[kLocal];
    int code = errorCode;
    const int got = allJointStatus(wireOf(text, size), local, len, code);
    if (got < 0)
      return false;
    std::memcpy(jointStatus, local,
                sizeof(kr::JointStatus) * static_cast<size_t>(std::min(got, len)));
    errorCode = code;
    return true;
  }
  int ignored = 0;
  if (allJointStatus(wireOf(text, size), nullptr, 0, ignored) < 0)
    return false;
  return allJointStatus(wireOf(text, size), jointStatus, len, errorCode) >= 0;
}

bool PushFrameDecoder::jointAngle(const char* text,
                                  int size,
                                  kr::JointParam& jointParam,
                                  int& errorCode,
                                  bool* decoded) {
  if (decoded != nullptr)
    *decoded = false;
  if (!usable(text, size))
    return false;
  Wire w = wireOf(text, size);
  double angles[6] = {0, 0, 0, 0, 0, 0};
  unsigned anglesSeen = 0;
  bool angleMessageSeen = false;
  bool errorSeen = false;
  int firstError = 0;
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return false;
    if (field == 1 && wireType == kLengthDelimited) {
      Wire inner{};
      if (!w.lengthDelimited(inner) || !jointAngles(inner, kMaxDepth - 1, angles, anglesSeen))
        return false;
      angleMessageSeen = true;
    } else if (field == 2 && wireType == kLengthDelimited) {
      Wire inner{};
      int code = 0;
      if (!w.lengthDelimited(inner) || !commonResponse(inner, kMaxDepth - 1, code))
        return false;
      if (!errorSeen)
        firstError = code;
      errorSeen = true;
    } else if (!w.skip(field, wireType, kMaxDepth)) {
      return false;
    }
  }
  if (!angleMessageSeen || anglesSeen != 0x7Eu)  // joint1 to joint6
    return false;
  std::memcpy(jointParam.jointPos, angles, sizeof(angles));
  if (decoded != nullptr)
    *decoded = true;
  if (!errorSeen)
    return false;
  errorCode = firstError;
  return true;
}

bool PushFrameDecoder::property1Head(const char* text, int size, int& valueCount, int& firstValue) {
  if (!usable(text, size))
    return false;
  Wire w = wireOf(text, size);
  bool typeSeen = false;
  int count = 0;
  int first = 0;
  while (!w.done()) {
    uint32_t field = 0;
    uint32_t wireType = 0;
    if (!w.tag(field, wireType))
      return false;
    const bool repeatedScalar = wireType == kVarint || wireType == kLengthDelimited;
    if (field == 1 && repeatedScalar) {
      if (!property1Values(w, wireType, count, first))
        return false;
    } else if (field == 2 && repeatedScalar) {
      if (!property2Values(w, wireType))
        return false;
    } else if (field == 3 && wireType == kLengthDelimited) {
      Wire inner{};
      int code = 0;
      if (!w.lengthDelimited(inner) || !commonResponse(inner, kMaxDepth - 1, code))
        return false;
    } else if (field == 4 && wireType == kVarint) {
      uint64_t v = 0;
      if (!w.varint(v))
        return false;
      typeSeen = true;
    } else if (!w.skip(field, wireType, kMaxDepth)) {
      return false;
    }
  }
  if (!typeSeen)
    return false;
  valueCount = count;
  if (count > 0)
    firstValue = first;
  return true;
}
