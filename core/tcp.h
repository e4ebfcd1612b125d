// TCP client and server classes.
//
// tTcpClient is one connected stream socket with a read buffer that delivers
// whole text lines; tTcpServer, derived from it, owns a listening socket and
// accepts connections. Sockets are non-blocking; waits are readiness waits
// (poll) with the bounds of the polling loops they replace, so a waiting
// caller wakes as soon as data or a connection arrives and an idle wait
// costs nothing.
//
// One object belongs to one thread at a time; there is no locking inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/sockets.h"

namespace orv {

// Receives trace lines: level '!' server set-up, '0' connect and destroy,
// '^' block reads, '<' received lines and strings, '#' peeked lines, '>'
// sent text.
using TcpDebugProc = std::function<void(char level, const std::string& text)>;

// A debug procedure that writes every trace line to the system log with its
// level character.
TcpDebugProc TcpLogDebugProc();

class tTcpClient {
 public:
  // A line without LF is handed out in pieces once the buffer holds this
  // many characters.
  static constexpr int32_t kLineCap = 1200;
  // Bytes that RecvString reads at most in one call.
  static constexpr int32_t kRecvStringMax = 200;
  // Default time a send waits for a peer that does not read, in ms.
  static constexpr int32_t kDefaultSendTimeLimitMs = 60000;

  // Create: initialises the socket layer, no socket, alive 1.
  tTcpClient();
  // Create, then take over a socket (an accepted connection).
  explicit tTcpClient(int socket);
  // Destroy: trace '0' "Destroy class". Does not close the socket: the
  // owner calls Disconnect first.
  virtual ~tTcpClient();
  tTcpClient(const tTcpClient&) = delete;
  tTcpClient& operator=(const tTcpClient&) = delete;

  // Shutdown both directions and close when a socket is open; frees the
  // peer address; socket -1; alive 1.
  void Disconnect();
  bool ConnectToServer(const std::string& host, uint16_t port, std::string& error);
  // fReadBuf not empty, or the socket readable now.
  bool SockDataAvailable();
  // False once the peer closed or reset (and so until Disconnect).
  bool IsConnected();
  void SockBlockRead(void* buffer, int32_t blockLen, int32_t& read);
  // A whole line (without CR LF) was delivered. With doPeek the line stays
  // in fReadBuf for the next call.
  bool RecvStrLn(std::string& line, bool doPeek);
  // The last line RecvStrLn delivered was a piece of a longer text without
  // LF, cut at the line cap (the rest follows in later calls).
  bool LastLineWasCut() const { return fLastCut; }
  // Something (up to 200 bytes, or what is buffered) was delivered.
  bool RecvString(std::string& text, bool doPeek);
  // Sends (text cut at 255 characters); every byte is delivered or the
  // peer counts as gone. True when all bytes were sent.
  bool SendStr(std::string_view text);
  bool SendStrLn(std::string_view text);
  // Long text followed by CR LF; trace shows its first 255 characters.
  bool SendLongStrLn(std::string_view text);
  // One send call; sent = the system's result (-1 on failure).
  void SendBuf(const void* buffer, int32_t count, int32_t& sent);
  // One recv call; got = the system's result.
  void RecvBuf(void* buffer, int32_t count, int32_t& got);
  // Waits up to 60 s until a whole line is buffered (left in fReadBuf) or
  // the peer is gone. True when a line is buffered.
  bool WaitForLine();
  // Empties fReadBuf, then reads and drops lines while the peer is present,
  // until 4 consecutive empty waits of 100 ms (2 when the first read
  // already got a line).
  void DrainLines();
  // A digit-led text becomes a host name, any other a dotted address.
  // False when the lookup failed.
  static bool ResolveHostOrAddress(const std::string& text, std::string& result);
  // The four bytes of an address in memory order, joined by '.'.
  static std::string AddressToText(uint32_t address);
  std::string PeerAddressText() const;
  static void Delay(int32_t ms);

  // ---- Readiness and full sends --------------------------------------
  // Waits up to ms (< 0: no bound) until a line or the cap piece is
  // buffered, the socket is readable (data, or the peer closed), or the wake
  // event is signalled. True unless the wait ran out or was woken.
  bool WaitForData(int32_t ms);
  // Sends every byte, waiting for writability between partial sends, for
  // at most the send time limit in all; a peer that takes nothing for that
  // long, or a failed send, counts as gone (alive 0). True when all sent.
  bool SendAll(const void* data, size_t len);
  void SetSendTimeLimit(int32_t ms) { fSendTimeLimitMs = ms; }
  // An event that ends every wait of this object early (a stop flag);
  // nullptr for none. The event must outlive its use here.
  void SetWakeEvent(const platform::WakeEvent* wake) { fWake = wake; }

  int Socket() const { return fSocket; }
  // Takes over a socket (closes nothing); alive 1.
  void SetSocket(int socket);
  void SetDebugProc(TcpDebugProc proc) { fDebugProc = std::move(proc); }
  const std::optional<SockAddrRecord>& PeerAddress() const { return fPeerAddr; }
  void SetPeerAddress(const SockAddrRecord& addr) { fPeerAddr = addr; }
  bool Alive() const { return fAlive != 0; }

  // Bytes received and not yet delivered.
  std::string fReadBuf;

 protected:
  void Trace(char level, const std::string& text) const {
    if (fDebugProc) fDebugProc(level, text);
  }
  bool Tracing() const { return static_cast<bool>(fDebugProc); }
  int WakeFd() const;
  // RecvStrLn's piece of a text without LF that reached the cap.
  bool CutPiece(std::string& line, bool doPeek);

  int fSocket = kNoSocket;
  TcpDebugProc fDebugProc;
  std::optional<SockAddrRecord> fPeerAddr;
  uint8_t fAlive = 1;
  bool fLastCut = false;
  int32_t fSendTimeLimitMs = kDefaultSendTimeLimitMs;
  const platform::WakeEvent* fWake = nullptr;
};

class tTcpServer : public tTcpClient {
 public:
  tTcpServer();
  // Closes the listening socket when it is open.
  ~tTcpServer() override;

  // Binds (any address unless SetBindAddress chose one) and listens with a
  // backlog of 5; the listening socket is non-blocking. Port 0 takes a free
  // port (see LocalPort).
  bool SetupServer(uint16_t port, std::string& error);
  void SetBlocking(bool blocking);
  // Accepts one connection into this object's socket and peer address; the
  // accepted socket is non-blocking. Between tries waits up to 10 ms for a
  // connection and asks abort, stopping when it returns true. True when a
  // socket was accepted.
  bool Accept(const std::function<bool()>& abort);
  // Waits up to ms (< 0: no bound) for a connection (or the wake event).
  bool WaitForConnection(int32_t ms);

  // The address to bind (network order); default any address. Tests use
  // 127.0.0.1.
  void SetBindAddress(uint32_t address) { fBindAddress = address; }
  // The port actually bound (host order), 0 when not listening.
  uint16_t LocalPort() const;
  int ListenSocket() const { return fListenSocket; }

  uint8_t KeepAlive = 0;     // SO_KEEPALIVE before binding
  uint8_t ReuseAddress = 0;  // SO_REUSEADDR before binding
  uint8_t Blocking = 0;      // the last mode given to SetBlocking
  int Backlog = 5;           // listen backlog

 private:
  SockAddrRecord fLocalAddr{};
  int fListenSocket = kNoSocket;
  uint32_t fBindAddress = 0;
};

}  // namespace orv
