// The TCP connection to the robot controller: frames outgoing requests, runs
// the receive thread that cuts the byte stream into frames, and hands each
// received frame to responseProcess. A requester may instead read its own
// answer off the socket while the receive thread is idle (beginCallerRead);
// it hands the frames to the same responseProcess.
//
// Frame (little-endian int32 fields):
//   EE CC FF FF | length = N + 12 | command type | N bytes text | 00 00 00 00 | FF FF FF FF
// responseProcess receives the block that starts at the command type: 4 bytes
// of command type and the N bytes of text (N + 4 bytes), valid during the call.
#ifndef RSKAVI_ROBOT_COMMUNICATION_CLIENT_H
#define RSKAVI_ROBOT_COMMUNICATION_CLIENT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommunicationMateType.h"

class WireRecorder;

class RobotCommunicationClient {
 public:
  static constexpr int RECV_BUFFER_SIZE = 1048576;
  static constexpr int SEND_BUFFER_SIZE = 1048320;
  // Largest length block sent: the largest frame is one byte below the send buffer.
  static constexpr int MAX_SEND_LENGTH_BLOCK = 1048311;
  static constexpr int MAX_SEND_TEXT_LENGTH = MAX_SEND_LENGTH_BLOCK - 12;
  // Command type, check field and end marker: the least a length block can count.
  static constexpr int MIN_LENGTH_BLOCK = 12;
  static constexpr int DISCONNECT_EVENT_BLOCK_SIZE = 30;

  static const unsigned char ROBOT_COMMAND_SOF[4];
  static const unsigned char ROBOT_COMMAND_CRC[4];
  static const unsigned char ROBOT_COMMAND_END[4];

  RobotCommunicationClient();
  // Disconnects (stopping the receive thread) and frees the buffers. A derived
  // class must call disconnectRobotServer() in its own destructor: once it is
  // gone the receive thread must no longer reach its responseProcess.
  virtual ~RobotCommunicationClient();

  RobotCommunicationClient(const RobotCommunicationClient&) = delete;
  RobotCommunicationClient& operator=(const RobotCommunicationClient&) = delete;

  // Address for the next connect: dotted-quad IPv4 or a host name (looked up
  // at the connect, within 2 s).
  void setServerIP(std::string host);
  void setServerPort(int port);

  // Connects and starts the receive thread. 0 on success; ErrCode_Failed when
  // already connected (the connection is left alone), when the address does
  // not resolve, when the connect fails or times out (3 s), or when
  // called from the receive thread.
  int connectRobotServer();

  // Closes the connection and returns once the receive thread has ended.
  // Always 0; harmless when not connected and when repeated. From inside
  // responseProcess (the receive thread) it only marks the connection closed:
  // the thread ends after the current frame and is reaped by the next
  // connect, disconnect or the destructor.
  int disconnectRobotServer();

  // True from a successful connect until disconnect or until the peer closes.
  bool getCurrentConnectStatus() const;

  // Frames the request's command type and text and sends the whole frame on
  // this client's socket (the request's own socket field is not used). False
  // when the text is longer than MAX_SEND_TEXT_LENGTH (nothing is sent), when
  // the record is inconsistent, or when the frame did not go out in full.
  bool encodeAndSendCommunicationPackage(const CommunicationRequest& request);
  // The same on an explicit socket.
  bool encodeAndSendCommunicationPackage(int socketFd, const CommunicationRequest& request);

  // Changes at every successful connect. A request taken on while one
  // connection was open is never sent on a later one.
  uint64_t getConnectionGeneration() const;
  // Sends as the one-argument form does, but only while the connection is
  // still the one of generation (false, nothing sent, otherwise).
  bool encodeAndSendOnConnection(uint64_t generation, const CommunicationRequest& request);

  // Time since the last byte came from the controller (or since the
  // connect, if none has come yet).
  std::chrono::steady_clock::duration timeSinceLastReceive() const;

  // Ends the connection the way a vanished controller does: the receive
  // thread sees the end, closes the socket and hands on the disconnect
  // event. For a link found dead while it still looks open. Harmless when
  // not connected.
  void abortConnection();

  // Figures of the current connection, read without a lock: stray bytes
  // passed over while resynchronising on the start marker, the number of
  // resynchronisations, and the steady-clock time of the connect (0 before
  // the first).
  uint64_t resyncBytesSkipped() const { return m_resyncBytesTotal.load(std::memory_order_relaxed); }
  uint64_t resyncCount() const { return m_resyncCountTotal.load(std::memory_order_relaxed); }
  std::chrono::steady_clock::time_point connectedAt() const;

  // Wire recording: every frame sent and received, whole and in stream
  // order, goes to `recorder` (null stops the recording). The recorder
  // named by RSKAVI_RECORD, if any, is set at construction.
  void setWireRecorder(std::shared_ptr<WireRecorder> recorder);
  std::shared_ptr<WireRecorder> wireRecorder() const;

  // Writes the 30-byte disconnect event block (command type 2, then the event
  // message {eventType 27, eventCode 0, eventContent "Server disconnected."}).
  // False, with nothing written, if buff is null or smaller than 30 bytes.
  bool makeDisconnectEventCommunicationPackage(char* buff, int bufferSize, int* buffValidSize);

 protected:
  // Called for every received frame, in stream order, and for the synthetic
  // disconnect block (socketFd -1): on the receive thread, or on a requester
  // reading its own answer (readOnCallerThread) for the frames that need not
  // run on the receive thread. The block is valid only during the call;
  // whatever this does delays the reading of the next frame.
  virtual void responseProcess(int socketFd,
                               const char* requestContentPtr,
                               int requestContentLength) = 0;
  // Called once every whole frame of one read has been handled (frames that
  // arrived together are handled together): on the receive thread, or on a
  // requester reading its own answer, by the holder of the reading role.
  virtual void framesDispatched() {}
  // True for a frame (block as for responseProcess) that only the receive
  // thread may handle, say one that runs application callbacks: a requester
  // reading its own answer stops there and leaves it, and everything behind
  // it, to the receive thread.
  virtual bool frameNeedsReceiveThread(const char* block, int length) const {
    (void)block;
    (void)length;
    return false;
  }

  // True on this client's receive thread.
  bool onReceiveThread() const;
  // True while a receive thread of an ended connection waits to be reaped
  // (by the next connect or disconnect). Not on the receive thread.
  bool hasReceiveThreadToReap();

  // Called by connectRobotServer once a new connection is open, before its
  // receive thread starts (so before its first frame).
  virtual void connectionOpened() {}

  // Hands a block (as for responseProcess) to the receive thread of the
  // current connection, which passes it to responseProcess (socket -1)
  // before the next bytes it reads, or, if the connection ends first, before
  // its disconnect event. For events the library makes itself that must
  // reach the callbacks in order with the controller's frames. Dropped at the
  // next connect if the connection ends without a receive thread to take it.
  void postToReceiveThread(const char* block, int length);

  // How readOnCallerThread ended.
  enum class CallerReadResult {
    Finished,    // `answered` held after a pass
    HandedOver,  // the receive thread goes on (a frame for it, or the stream ended)
    Timeout      // the deadline passed first
  };

  // Caller-side reading: a thread about to send a request may read its answer
  // off the socket itself, which saves the hand-off from the receive thread
  // to the caller (on one CPU, a thread switch per request).
  //
  // beginCallerRead takes the reading role if it is free and the connection
  // is still the one of `generation`, and stops the receive thread from
  // watching the socket (it is not woken by the answer). True when taken;
  // false on the receive thread, while another thread reads, or when the
  // connection changed. Take it before sending, so that an answer that comes
  // at once is not taken up by the receive thread.
  bool beginCallerRead(uint64_t generation);
  // Reads, holding the role from beginCallerRead, and hands every whole frame
  // to responseProcess as the receive thread would, until `answered` holds
  // after a pass over what was read, a frame needs the receive thread
  // (frameNeedsReceiveThread: it and everything behind it stay buffered for
  // the receive thread, which is woken), the stream ends, or the deadline
  // passes; framesDispatched follows each pass. `answered` is called with the
  // reading role held. Always gives the role back and lets the receive thread
  // watch the socket again.
  CallerReadResult readOnCallerThread(std::chrono::steady_clock::time_point deadline,
                                      const std::function<bool()>& answered);
  // Gives the role back (without reading when the send failed) and lets the
  // receive thread watch the socket again; wakeReceiver also wakes it at once.
  void endCallerRead(bool wakeReceiver = false);

  // Byte-level operations: each returns the byte count, or the failing
  // system call's result (0 when the peer closed, negative on error).
  int recvMessageBaseMethed(int sockfd, char* buff, int len, int flags);
  int recvCommunicationData(int sockfd, char* buff, int len);
  int sendCommunicationData(int sockfd, const char* buff, int len);

  std::thread m_threadId;
  std::string m_serverIP;
  int m_serverport;
  std::atomic<int> m_socketFd;
  std::unique_ptr<char[]> m_recvBuffer;
  std::unique_ptr<char[]> m_sendBuffer;
  std::atomic<bool> m_connectStatus;
  std::mutex m_sendRequestMutex;

  // Test hook: when set, a send on the current connection calls it before it
  // takes the send lock (lets a test hold a sender there). Set it before any
  // sender runs.
  std::function<void()> m_beforeSendLockHook;

 private:
  void initClassProfile();
  int connectCommunicationServer();
  int disconnectCommunicationServer();
  static void eventLoopThread(RobotCommunicationClient* client);
  void recvCommunicationPackageLoop();
  // Hands every whole frame in buffer[begin, end) to responseProcess,
  // skipping stray bytes and frames with an impossible length; returns where
  // the first frame not handled starts (an incomplete one, or, for a caller
  // reading itself, the first one that needs the receive thread: then
  // *handedOver is set).
  int dispatchFrames(int sockfd, char* buffer, int begin, int end, bool* handedOver = nullptr);
  // Moves a partial frame to the front of the receive storage when little
  // room is left behind it; the caller holds the reading role.
  void compactRecvStorage();
  // Lets the receive thread's wait report the socket's data, or not (while
  // a caller reads; the end of the connection still wakes it). False when
  // the wait set could not be changed.
  bool setReceiveThreadWatchesSocket(int sockfd, bool watch);
  // Wakes the receive thread out of its wait (frames were handed over to it,
  // or it must stop).
  void wakeReceiveThread(int wakeFd);
  // Moves past bytes that cannot start a frame: to the next start marker in
  // buffer[begin, end), or, when there is none, to the last up to 3 bytes
  // that may begin one. Returns the new begin; the bytes passed over are
  // counted in m_resyncSkipped.
  int skipToStartMarker(const char* buffer, int begin, int end);
  // Logs the resynchronisation under way (one line with the bytes skipped)
  // and starts counting afresh.
  void reportResync();
  // Ends the connection from the receive thread after the peer went away.
  // recvResult: 0 for an orderly close, negative for a receive error.
  void handlePeerClosed(int sockfd, int recvResult);
  // Hands the posted blocks to responseProcess; the caller holds the
  // reading role on the receive thread.
  void dispatchPostedBlocks();
  // Writes one whole frame to the wire recording, if one runs.
  void recordFrame(bool outgoing, const char* frame, int length) {
    if (m_recording.load(std::memory_order_relaxed))
      recordFrameSlow(outgoing, frame, length);
  }
  void recordFrameSlow(bool outgoing, const char* frame, int length);
  // Frames and sends; the caller holds m_sendRequestMutex.
  bool sendFrameLocked(int socketFd, const CommunicationRequest& request);
  // Stops and joins the receive thread and closes the socket; the caller
  // holds m_lifecycleMutex and is not the receive thread.
  void stopReceiveThreadAndCloseSocket();

  // Set by disconnect; the receive thread checks it on every pass.
  std::atomic<bool> m_stopRequested;
  // Serialises connect and disconnect (never taken on the receive thread).
  std::mutex m_lifecycleMutex;
  // Guards m_serverIP and m_serverport, so the setters never wait for a
  // connect or disconnect in progress.
  std::mutex m_addressMutex;
  // Id of the running receive thread (set by the thread itself, so it is
  // valid before the thread's first frame even if m_threadId is still being
  // assigned).
  std::atomic<std::thread::id> m_receiveThreadId;
  // errno of the last failed receive; used only on the receive thread.
  int m_lastRecvErrno;
  // Resynchronisation under way (holder of m_readMutex): bytes skipped since
  // the last frame, and the invalid length block that started it, if one did.
  uint64_t m_resyncSkipped = 0;
  uint64_t m_resyncLogged = 0;
  bool m_resyncAfterBadLength = false;
  int32_t m_resyncBadLength = 0;
  // Steady-clock time (ns since its epoch) of the last byte received (by
  // the receive thread or by a requester reading its own answer).
  std::atomic<int64_t> m_lastReceiveNs{0};
  // See getConnectionGeneration; written under m_sendRequestMutex and
  // m_readMutex.
  std::atomic<uint64_t> m_connectionGeneration{0};
  // See resyncBytesSkipped, resyncCount and connectedAt; reset at each connect.
  std::atomic<uint64_t> m_resyncBytesTotal{0};
  std::atomic<uint64_t> m_resyncCountTotal{0};
  std::atomic<int64_t> m_connectedAtNs{0};

  // Blocks waiting for the receive thread (postToReceiveThread); a leaf lock.
  std::mutex m_postedMutex;
  std::vector<std::string> m_posted;
  std::atomic<bool> m_havePosted{false};

  // Wire recording. m_recorderMutex (a leaf) guards the recorder and the
  // connection's addresses (IPv4 and port, host order: this end, the controller's).
  std::atomic<bool> m_recording{false};
  mutable std::mutex m_recorderMutex;
  std::shared_ptr<WireRecorder> m_recorder;
  uint32_t m_localIp = 0;
  uint16_t m_localPort = 0;
  uint32_t m_peerIp = 0;
  uint16_t m_peerPort = 0;

  // The reading role: whoever holds it may read the socket and cut frames
  // out of the receive storage. The receive thread holds it while it reads
  // and dispatches (callbacks included); a caller takes it only when it is
  // free (beginCallerRead). Where it stands in the lock order is written at
  // the top of RobotControlServices.cpp.
  std::mutex m_readMutex;
  // Bytes received but not yet cut into frames: m_recvBuffer[begin, end).
  int m_recvBegin = 0;
  int m_recvEnd = 0;
  // Per connection, -1 without one; written under m_readMutex (the receive
  // thread keeps its own copies for its lifetime). The callers' epoll set
  // watches the socket; the receive thread's set watches m_wakeFd and, while
  // no caller holds the reading role, the socket.
  int m_callerEpollFd = -1;
  // The socket a caller holding the reading role reads.
  int m_callerReadFd = -1;
  int m_receiveEpollFd = -1;
  int m_wakeFd = -1;
};

#endif
