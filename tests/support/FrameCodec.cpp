// The tests' frame builder and cutter.
#include "FrameCodec.h"

namespace rskavi_test {

namespace {
// The header is 12 bytes, so the text always starts at offset 12. The length block counts the text
// plus 12 bytes (type, check field and end marker), which is why a whole frame is 8 + lengthBlock
// bytes.
constexpr size_t kHeader = 12;  // start marker, length block, command type
}  // namespace

const std::string& FrameCodec::startMarker() {
  static const std::string marker("\xEE\xCC\xFF\xFF", 4);
  return marker;
}

// The value goes through uint32_t so negative numbers keep their two's-complement bits. For
// example, 17 gives 11 00 00 00 and -1 gives FF FF FF FF.
std::string FrameCodec::int32LE(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

// Walks from byte 3 down to byte 0, shifting left each time, so byte 0 ends up least significant.
// Each byte goes through unsigned char so it is not sign-extended; bytes 11 00 00 00 give 17.
int32_t FrameCodec::readInt32LE(const char* bytes) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i)
    u = (u << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<int32_t>(u);
}

std::string FrameCodec::buildRaw(int32_t lengthBlock,
                                 int32_t commandType,
                                 const std::string& text,
                                 const std::string& checkField,
                                 const std::string& endMarker) {
  return startMarker() + int32LE(lengthBlock) + int32LE(commandType) + text + checkField +
         endMarker;
}

std::string FrameCodec::build(int32_t commandType, const std::string& text) {
  // The length block is the text size plus 12. A 5-byte text gives length block 17 and a 25-byte
  // frame.
  return buildRaw(static_cast<int32_t>(text.size() + 12), commandType, text, std::string(4, '\0'),
                  std::string(4, '\xFF'));
}

std::vector<WireFrame> FrameCodec::cut(const std::string& bytes) {
  // A fresh cutter with no upper limit; its stray count and any incomplete tail are dropped when
  // it goes out of scope.
  FrameCodec cutter;
  cutter.feed(bytes);
  std::vector<WireFrame> out;
  WireFrame frame;
  while (cutter.next(frame))
    out.push_back(std::move(frame));
  return out;
}

void FrameCodec::feed(const char* data, size_t size) {
  m_buffer.append(data, size);
}

bool FrameCodec::next(WireFrame& frame) {
  for (;;) {
    const size_t start = m_buffer.find(startMarker());
    if (start == std::string::npos) {
      // Keep what may be the beginning of a marker.
      const size_t keep = m_buffer.size() < 3 ? m_buffer.size() : 3;
      m_stray += m_buffer.size() - keep;
      m_buffer.erase(0, m_buffer.size() - keep);
      return false;
    }
    m_stray += start;
    m_buffer.erase(0, start);
    // The marker plus the length block (8 bytes) must be present before the length can be read.
    if (m_buffer.size() < 8)
      return false;
    const int32_t lengthBlock = readInt32LE(m_buffer.data() + 4);
    if (lengthBlock < 12 || lengthBlock > m_maxLength) {
      // No frame can be cut here: the marker is garbage, look for the next.
      m_stray += 4;
      // Only the 4 marker bytes are dropped, so the search restarts at the old length block and
      // can find a marker that starts inside it.
      m_buffer.erase(0, 4);
      continue;
    }
    // For example, length block 17 gives total 25: 12 header bytes, 5 text bytes, 4 check bytes, 4
    // end bytes.
    const size_t total = 8 + static_cast<size_t>(lengthBlock);
    if (m_buffer.size() < total)
      return false;
    frame.lengthBlock = lengthBlock;
    frame.commandType = readInt32LE(m_buffer.data() + 8);
    // The check field and the end marker are the last 8 bytes of the frame, and their contents are
    // returned as they are, not checked.
    frame.text = m_buffer.substr(kHeader, static_cast<size_t>(lengthBlock) - 12);
    frame.checkField = m_buffer.substr(total - 8, 4);
    frame.endMarker = m_buffer.substr(total - 4, 4);
    m_buffer.erase(0, total);
    return true;
  }
}

}  // namespace rskavi_test
