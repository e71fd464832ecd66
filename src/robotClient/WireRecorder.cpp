// pcapng writer of the wire recording (see WireRecorder.h for the format).
#include "WireRecorder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "RobotTraceLog.h"

using kavi_robot_logtrace::W_ERROR;
using kavi_robot_logtrace::W_INFO;

namespace {

// Type codes of the three pcapng blocks written here; the byte-order magic is written in host
// order, so a reader learns the file's byte order from it.
constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceBlock = 1;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
// BSD loopback: a 4-byte address family in host order, then the IP packet.
constexpr uint16_t kLinkTypeNull = 0;
constexpr uint32_t kAfInet = 2;
// The made-up packet is these three headers plus the payload: a 10-byte segment gives a 4 + 20 +
// 20 + 10 = 54-byte packet.
constexpr size_t kLinkHeader = 4;
constexpr size_t kIpHeader = 20;
constexpr size_t kTcpHeader = 20;
// Largest TCP payload of one packet (IPv4 total length is 16 bits).
constexpr size_t kMaxSegment = 65535 - kIpHeader - kTcpHeader;

// Wall time anchors the recording to real time; steady time measures what has elapsed since the
// start.
int64_t nowNs(bool wall) {
  const auto t = wall ? std::chrono::system_clock::now().time_since_epoch()
                      : std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t).count();
}

// Host byte order, as the section header's byte-order magic promises the reader.
void put16(std::vector<unsigned char>& b, uint16_t v) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
  b.insert(b.end(), p, p + 2);
}

void put32(std::vector<unsigned char>& b, uint32_t v) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
  b.insert(b.end(), p, p + 4);
}

void put64(std::vector<unsigned char>& b, uint64_t v) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
  b.insert(b.end(), p, p + 8);
}

// Every pcapng block and option body must end on a 32-bit boundary.
void pad4(std::vector<unsigned char>& b) {
  while (b.size() % 4 != 0)
    b.push_back(0);
}

// Network-order fields of the made-up headers.
void putBe16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

void putBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// One's-complement sum of the ten 16-bit header words, with carries folded back into the low 16
// bits. The checksum field must still be zero when this is called, as it is in record.
uint16_t ipChecksum(const unsigned char* header) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kIpHeader; i += 2)
    sum += (static_cast<uint32_t>(header[i]) << 8) | header[i + 1];
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Finishes a block whose type and placeholder length were put at `start`.
void closeBlock(std::vector<unsigned char>& b, size_t start) {
  // The total length counts the trailing copy appended here, hence the + 4. It is written both
  // into the placeholder after the type and at the end. Example: a 10-byte segment gives 28 + 56 +
  // 12 + 8 + 4 = 108 bytes, so the total is 112.
  pad4(b);
  const uint32_t total = static_cast<uint32_t>(b.size() - start + 4);
  std::memcpy(b.data() + start + 4, &total, 4);
  put32(b, total);
}

// The length field holds the unpadded data length; the padding follows it.
void putOption(std::vector<unsigned char>& b, uint16_t code, const void* data, uint16_t length) {
  put16(b, code);
  put16(b, length);
  const auto* p = static_cast<const unsigned char*>(data);
  b.insert(b.end(), p, p + length);
  pad4(b);
}

// A write that exceeds the file-size limit raises SIGXFSZ, whose default
// action ends the process: while recording writes, the signal is blocked in
// this thread and a pending one is taken back, so the write just fails (EFBIG).
class FileSizeSignalGuard {
 public:
  FileSizeSignalGuard() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGXFSZ);
    // Keeps the old mask so that the destructor can restore it exactly.
    pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
  }
  ~FileSizeSignalGuard() {
    struct timespec zero = {0, 0};
    // Takes back any SIGXFSZ raised during the write, with a zero timeout, before unblocking.
    // Otherwise the signal would be delivered on unblocking and end the process.
    while (sigtimedwait(&m_set, nullptr, &zero) == SIGXFSZ) {
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }

 private:
  sigset_t m_set;
  sigset_t m_old;
};

}  // namespace

// Returns null for an empty path, a failed open or a failed header write. O_TRUNC replaces any
// earlier recording at that path.
std::shared_ptr<WireRecorder> WireRecorder::open(const std::string& path) {
  if (path.empty()) {
    W_ERROR("sdk communication log: Wire recording: no file name.");
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    W_ERROR("sdk communication log: Wire recording: cannot open %s (%s).", path.c_str(),
            std::strerror(errno));
    return nullptr;
  }
  std::shared_ptr<WireRecorder> recorder(new WireRecorder(fd, path));
  // writeHeaders goes through writeBlock, which may call fail and change m_active and m_fd; the
  // lock is held for that.
  std::lock_guard<std::mutex> lock(recorder->m_mutex);
  if (!recorder->writeHeaders())
    return nullptr;
  W_INFO("sdk communication log: Wire recording to %s.", path.c_str());
  return recorder;
}

// `shared` hands an open recorder to every later caller. `tried` makes a failed open final, so the
// variable is read only once and a bad path is reported once.
std::shared_ptr<WireRecorder> WireRecorder::fromEnvironment() {
  // Opened once per process; later connections share it.
  static std::mutex mutex;
  static std::weak_ptr<WireRecorder> shared;
  static bool tried = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto live = shared.lock())
    return live;
  const char* path = std::getenv("RSKAVI_RECORD");
  if (path == nullptr || *path == '\0' || tried)
    return nullptr;
  tried = true;
  // Kept for the whole process: the file stays open (and complete) to the end.
  static std::shared_ptr<WireRecorder> keep = open(path);
  shared = keep;
  return keep;
}

// Stamps are built as the wall start plus steady time elapsed, so a change of the wall clock
// during recording cannot reorder packets.
WireRecorder::WireRecorder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {
  m_wallAtStartNs = nowNs(true);
  m_steadyAtStartNs = nowNs(false);
}

WireRecorder::~WireRecorder() {
  if (m_fd >= 0)
    ::close(m_fd);
}

bool WireRecorder::active() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_active;
}

// A section header (version 1.0, section length -1 for unknown, application name) is followed by
// one interface block. That block uses the null link type, no snapshot limit and if_tsresol 9,
// which means nanosecond timestamps.
bool WireRecorder::writeHeaders() {
  m_block.clear();
  put32(m_block, kSectionHeaderBlock);
  put32(m_block, 0);
  put32(m_block, kByteOrderMagic);
  put16(m_block, 1);
  put16(m_block, 0);
  put64(m_block, ~0ull);  // section length not known
  const char app[] = "rskavi wire recording";
  putOption(m_block, 4, app, sizeof(app) - 1);  // shb_userappl
  put32(m_block, 0);                            // opt_endofopt
  closeBlock(m_block, 0);
  const size_t idb = m_block.size();
  put32(m_block, kInterfaceBlock);
  put32(m_block, 0);
  put16(m_block, kLinkTypeNull);
  put16(m_block, 0);
  put32(m_block, 0);  // no snapshot length limit
  const unsigned char nanoseconds = 9;
  putOption(m_block, 9, &nanoseconds, 1);  // if_tsresol
  put32(m_block, 0);
  closeBlock(m_block, idb);
  return writeBlock();
}

// A frame becomes one or more enhanced packet blocks, all written in a single write. A 100000-byte
// frame becomes two packets of 65495 and 34505 bytes. A zero-length frame still gives one empty
// packet, because the loop below is a do-while.
void WireRecorder::record(bool outgoing,
                          uint64_t generation,
                          const Endpoint& client,
                          const Endpoint& controller,
                          const char* frame,
                          size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_active)
    return;
  // Never earlier than the packet before (several threads record).
  int64_t stamp = m_wallAtStartNs + (nowNs(false) - m_steadyAtStartNs);
  // Clamping to the previous stamp keeps file order and time order the same when threads race to
  // the mutex.
  stamp = std::max(stamp, m_lastStampNs);
  m_lastStampNs = stamp;
  // Client IP in bits 16 to 47 and port in the low 16 bits. Together with the generation, this
  // gives each connection its own sequence counters.
  const uint64_t clientKey = (static_cast<uint64_t>(client.ip) << 16) | client.port;
  Sequence& seq = m_sequences[{clientKey, generation}];
  const Endpoint& from = outgoing ? client : controller;
  const Endpoint& to = outgoing ? controller : client;
  // Room for "gen=" and any 64-bit number.
  char comment[40];
  const int commentLength = std::snprintf(comment, sizeof(comment), "gen=%llu",
                                          static_cast<unsigned long long>(generation));

  m_block.clear();
  size_t offset = 0;
  do {
    const size_t segment = std::min(length - offset, kMaxSegment);
    const size_t packet = kLinkHeader + kIpHeader + kTcpHeader + segment;
    const size_t start = m_block.size();
    put32(m_block, kEnhancedPacketBlock);
    put32(m_block, 0);
    put32(m_block, 0);  // interface 0
    // EPB timestamp: high 32 bits first, then low 32 bits, in units of the interface's resolution.
    put32(m_block, static_cast<uint32_t>(static_cast<uint64_t>(stamp) >> 32));
    put32(m_block, static_cast<uint32_t>(static_cast<uint64_t>(stamp)));
    // Captured and original length are equal: nothing is cut.
    put32(m_block, static_cast<uint32_t>(packet));
    put32(m_block, static_cast<uint32_t>(packet));
    put32(m_block, kAfInet);
    unsigned char ip[kIpHeader] = {};
    // IPv4, header length 5 words.
    ip[0] = 0x45;
    putBe16(ip + 2, static_cast<uint16_t>(kIpHeader + kTcpHeader + segment));
    ip[6] = 0x40;  // don't fragment
    ip[8] = 64;    // TTL
    ip[9] = 6;     // TCP
    putBe32(ip + 12, from.ip);
    putBe32(ip + 16, to.ip);
    putBe16(ip + 10, ipChecksum(ip));
    m_block.insert(m_block.end(), ip, ip + kIpHeader);
    unsigned char tcp[kTcpHeader] = {};
    putBe16(tcp, from.port);
    putBe16(tcp + 2, to.port);
    // The sequence number counts bytes sent in this direction, and the acknowledgement counts
    // bytes sent the other way, so a viewer can rebuild both streams.
    putBe32(tcp + 4, outgoing ? seq.out : seq.in);
    putBe32(tcp + 8, outgoing ? seq.in : seq.out);
    tcp[12] = 0x50;            // header length 20
    tcp[13] = 0x18;            // PSH, ACK
    putBe16(tcp + 14, 65535);  // window
    m_block.insert(m_block.end(), tcp, tcp + kTcpHeader);
    (outgoing ? seq.out : seq.in) += static_cast<uint32_t>(segment);
    m_block.insert(m_block.end(), frame + offset, frame + offset + segment);
    pad4(m_block);
    putOption(m_block, 1, comment, static_cast<uint16_t>(commentLength));  // opt_comment
    // The low two bits give the direction: 1 inbound, 2 outbound.
    const uint32_t flags = outgoing ? 2u : 1u;                             // epb_flags: direction
    putOption(m_block, 2, &flags, 4);
    put32(m_block, 0);
    closeBlock(m_block, start);
    offset += segment;
  } while (offset < length);
  // A failed write is not reported here: fail has already stopped the recording, and later calls
  // return at the m_active check.
  writeBlock();
}

// Retries partial writes and EINTR. A write that returns 0 is treated as ENOSPC. m_written grows
// only once a whole block is on disk.
bool WireRecorder::writeBlock() {
  FileSizeSignalGuard guard;
  size_t done = 0;
  while (done < m_block.size()) {
    const ssize_t n = ::write(m_fd, m_block.data() + done, m_block.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  m_written += done;
  return true;
}

void WireRecorder::fail(int error) {
  // The file keeps only whole packets: a part written is cut off again.
  if (ftruncate(m_fd, static_cast<off_t>(m_written)) != 0) {
    // Nothing more can be done; the reader reports a cut packet at the end.
  }
  W_ERROR("sdk communication log: Wire recording to %s stopped: write failed (%s).", m_path.c_str(),
          std::strerror(error));
  m_active = false;
  ::close(m_fd);
  // With -1 stored, the destructor does not close the descriptor a second time.
  m_fd = -1;
}
