// The tests' own framing of the wire format, independent of the library's
// client and of the simulator's reader: builds well-formed and malformed
// frames, and cuts a byte stream into frames (all at once, or as it arrives,
// counting the bytes that belong to no frame).
//
//   start marker EE CC FF FF | length block (int32 LE) = text + 12 |
//   command type (int32 LE) | text | check field (4 bytes) | end marker (4 bytes)
#ifndef RSKAVI_TEST_FRAME_CODEC_H
#define RSKAVI_TEST_FRAME_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rskavi_test {

// One frame as it arrived: the fields of the wire layout, unvalidated.
struct WireFrame {
  int32_t lengthBlock = 0;
  int32_t commandType = 0;
  std::string text;
  std::string checkField;  // 4 bytes
  std::string endMarker;   // 4 bytes
};

class FrameCodec {
 public:
  // Length blocks above this are taken for garbage by default.
  static constexpr int32_t kNoLimit = INT32_MAX;

  // A well-formed frame: start marker, length text + 12, type, text, zero
  // check field, FF end marker.
  static std::string build(int32_t commandType, const std::string& text);
  // A frame with every field chosen by the caller (for malformed frames).
  static std::string buildRaw(int32_t lengthBlock,
                              int32_t commandType,
                              const std::string& text,
                              const std::string& checkField,
                              const std::string& endMarker);
  static std::string int32LE(int32_t value);
  // The int32 in the four bytes at `bytes`; the caller checks they are there.
  static int32_t readInt32LE(const char* bytes);
  static const std::string& startMarker();
  // Every complete frame of bytes, in order: bytes ahead of a start marker
  // and a marker with a length block below 12 are skipped; an incomplete
  // trailing frame is left out.
  static std::vector<WireFrame> cut(const std::string& bytes);

  // An incremental cutter for a stream: feed() what arrives, next() takes the
  // frames out. A length block below 12 or above maxLength is garbage.
  explicit FrameCodec(int32_t maxLength = kNoLimit) : m_maxLength(maxLength) {}
  void feed(const char* data, size_t size);
  void feed(const std::string& bytes) { feed(bytes.data(), bytes.size()); }
  // Takes the next complete frame; false when none is complete yet.
  bool next(WireFrame& frame);
  // Bytes skipped so far because they belonged to no frame.
  size_t strayBytes() const { return m_stray; }
  // Bytes held for a frame not yet complete.
  size_t pendingBytes() const { return m_buffer.size(); }

 private:
  int32_t m_maxLength;
  std::string m_buffer;
  size_t m_stray = 0;
};

}  // namespace rskavi_test

#endif
