/*
 * Implements a text-line TCP client and a listening server on non-blocking sockets. Received bytes
 * collect in fReadBuf, from which the line, string and block readers deliver before they turn to
 * the socket; the senders that must deliver everything go through SendAll. fAlive records that the
 * peer is gone, and the waits watch a shared wake event, so a stop signal ends them early. A
 * client connects or takes over a socket, and its owner must call Disconnect before destroying it.
 * A server runs SetupServer first, and then Accept fills the socket and peer fields it inherits.
 */
#include "core/tcp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "core/strings.h"
#include "platform/threads.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// Both answers are three characters wide, so trace text that follows them starts at the same
// column.
const char* YesNo(bool b) { return b ? "Yes" : "No "; }

// Negative once the deadline has passed. The cast drops fractions, so less than 1 ms left gives 0,
// which callers treat as run out. The steady clock keeps these bounds unaffected by changes of the
// system time.
int64_t MsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count();
}

// Where a line without LF of at least the cap is cut: after the last break
// character at or before the cap, else at the cap itself.
size_t CutPoint(const std::string& buf, size_t cap) {
  // The break character stays at the end of the piece. With a cap of 1200 and the last break
  // character at index 1189 the result is 1190; with no break character at all it is 1200.
  size_t limit = std::min(buf.size(), cap);
  for (size_t i = limit; i > 0; --i)
    if (WrapDelims.Has(buf[i - 1])) return i;
  return limit;
}

// Waits in slices of at most this long so that the outer bound is checked.
constexpr int kWaitSliceMs = 100;

}  // namespace

// ---- tTcpClient --------------------------------------------------------

tTcpClient::tTcpClient() { SockInit(); }

// Delegating to the default constructor makes SockInit run before the socket is stored; fAlive is
// already 1 from its initialiser.
tTcpClient::tTcpClient(int socket) : tTcpClient() { fSocket = socket; }

// The trace calls fDebugProc one last time, so whatever that procedure refers to must outlive this
// object.
tTcpClient::~tTcpClient() { Trace('0', "Destroy class"); }

// Leaves the read buffer and the peer address alone. An object used for an earlier connection
// needs Disconnect first, which clears both.
void tTcpClient::SetSocket(int socket) {
  fSocket = socket;
  fAlive = 1;
}

// Passed to the readiness waits so that a signal ends them early; -1 when no event is set.
int tTcpClient::WakeFd() const { return fWake ? fWake->Fd() : -1; }

// Can be called without an open socket, and then just resets the state. Alive() is true
// afterwards, but IsConnected still answers false because there is no socket.
void tTcpClient::Disconnect() {
  if (fSocket != kNoSocket) {
    SockShutdown(fSocket, 2);
    SockClose(fSocket);
  }
  fPeerAddr.reset();
  fSocket = kNoSocket;
  fAlive = 1;
  // Bytes of the old connection must not reach a later one.
  fReadBuf.clear();
}

// Returns true with fAlive 1, or false with fAlive 0 and a text in `error`. After a failure the
// new socket stays in fSocket until Disconnect or the next ConnectToServer closes it.
bool tTcpClient::ConnectToServer(const std::string& host, uint16_t port, std::string& error) {
  Trace('0', "ConnectToServer, hostname=" + host);
  Trace('0', "ConnectToServer, port=" + std::to_string(port));
  Trace('0', "ConnectToServer, port(2)=" + std::to_string(HostToNetShort(port)));
  // A socket still open from an earlier connection is closed, not leaked.
  if (fSocket != kNoSocket) Disconnect();
  // Must come after Disconnect, which empties the optional; the assignments through fPeerAddr
  // below need a value in it.
  fPeerAddr = SockAddrRecord{};
  error.clear();

  int s = SockSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp);
  if (s < 0) {
    error = "Unable to intiailize socket (" + SockErrorText(SockErrorNo()) + ")";
  } else {
    fSocket = s;
    uint32_t addr = ParseDottedAddress(host);
    // The text is tried as a dotted address first, so a numeric host needs no name lookup.
    if (addr == kInvalidAddress) addr = LookupHostAddress(host);
    if (addr == kInvalidAddress) {
      error = "Unable to get hostname (" + SockErrorText(SockErrorNo()) + ")";
    } else {
      fPeerAddr->Family = platform::kAfInet;
      fPeerAddr->Port = HostToNetShort(port);
      fPeerAddr->Address = addr;
      // Connect without blocking and wait for the outcome with a bound, so
      // an unreachable host cannot hold the thread for minutes.
      SockSetBlocking(s, false);
      int rc = SockConnect(s, *fPeerAddr);
      if (rc < 0 && SockErrorNo() == platform::kSockEInProgress) {
        // Stays -1 unless the connect outcome replaces it, so running out of time or being woken
        // counts as a failure.
        rc = -1;
        auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultSendTimeLimitMs);
        for (;;) {
          int64_t left = MsUntil(deadline);
          if (left <= 0) {
            platform::SetLastSocketError(platform::kSockETimedOut);
            break;
          }
          // Waits at most 1000 ms at a time, so the 60 s deadline and the wake event are checked
          // again at least that often.
          int w = platform::SysWaitWritable(s, static_cast<int>(std::min<int64_t>(left, 1000)),
                                             WakeFd());
          if (w > 0) {
            // Writability says only that the attempt has ended; whether it succeeded has to be
            // asked separately.
            rc = platform::SysConnectOutcome(s);
            break;
          }
          if (w < 0 || (fWake && fWake->IsSignalled())) {
            // A failed wait and a wake signal are both reported as a timeout, which gives the
            // message below a defined error number.
            platform::SetLastSocketError(platform::kSockETimedOut);
            break;
          }
        }
      }
      if (rc < 0) error = "Unable to connect (" + SockErrorText(SockErrorNo()) + ")";
    }
    // The caller still finds the connect's error number afterwards.
    int saved = SockErrorNo();
    SockSetBlocking(s, false);
    platform::SetLastSocketError(saved);
  }
  fAlive = error.empty() ? 1 : 0;
  Trace('0', "ConnectToServer, ErrorStr=" + error);
  Trace('0', std::string("ConnectToServer, result=") + YesNo(error.empty()));
  return error.empty();
}

bool tTcpClient::SockDataAvailable() { return !fReadBuf.empty() || SockReadable(fSocket); }

// A peek result of 0 is taken as a close by the peer, while would-block means an idle but open
// connection. Once false, the answer stays false until fAlive is set again. Bytes in fReadBuf are
// not considered, so complete lines may still be waiting there when this returns false.
bool tTcpClient::IsConnected() {
  if (fAlive == 0) return false;
  long r = fSocket < 0 ? -1 : platform::SysPeekNoWait(fSocket);
  int err = fSocket < 0 ? platform::kSockENotConn : SockErrorNo();
  if (r != 0 && (err == 0 || err == platform::kSockEWouldBlock)) return true;
  fAlive = 0;
  return false;
}

// `read` is 0 when nothing is available, when blockLen is not positive or when the receive fails.
// A failed receive leaves fAlive unchanged.
void tTcpClient::SockBlockRead(void* buffer, int32_t blockLen, int32_t& read) {
  bool available = SockDataAvailable();
  if (Tracing()) {
    Trace('^', "SockBlockRead(BlockLen=" + std::to_string(blockLen) + "); (begin)");
    Trace('^', std::string("SockDataAvailable = ") + YesNo(available));
  }
  read = 0;
  if (!available || blockLen <= 0) return;
  // Buffered bytes are older than those in the socket and go first, and the two are never mixed in
  // one call. With 5 bytes buffered and a blockLen of 100, read is 5 and the socket is not
  // touched.
  if (!fReadBuf.empty()) {
    read = static_cast<int32_t>(std::min<size_t>(fReadBuf.size(), static_cast<size_t>(blockLen)));
    std::memcpy(buffer, fReadBuf.data(), static_cast<size_t>(read));
    fReadBuf.erase(0, static_cast<size_t>(read));
  } else {
    long r = SockRecv(fSocket, buffer, blockLen);
    if (r > 0) read += static_cast<int32_t>(r);
    else if (r == 0) fAlive = 0;  // orderly close by the peer
  }
  if (Tracing()) {
    Trace('^', "SockBlockRead (errno=" + std::to_string(SockErrorNo()) + ")");
    Trace('^', "SockBlockRead(BlockLen=" + std::to_string(blockLen) + "); ( end ), read=" +
                   std::to_string(read) + " bytes");
  }
}

// With doPeek the piece stays buffered, and the next RecvStrLn delivers the same piece because it
// cuts before it reads more.
bool tTcpClient::CutPiece(std::string& line, bool doPeek) {
  // No LF within the cap: a piece ending at the last break character (or
  // the cap itself), delivered without a trace of its own.
  size_t cut = CutPoint(fReadBuf, static_cast<size_t>(kLineCap));
  line.assign(fReadBuf, 0, cut);
  if (!doPeek) fReadBuf.erase(0, cut);
  fLastCut = true;
  return true;
}

// Looks for an LF in the buffer, then makes at most one receive and looks again. False means no
// whole line yet: `line` is empty and the partial text stays in fReadBuf, even after the peer has
// closed, where RecvString can still fetch it.
bool tTcpClient::RecvStrLn(std::string& line, bool doPeek) {
  if (Tracing())
    Trace('<', std::string("RecvStrLn. DoPeek=") + YesNo(doPeek) + ", fReadBuf <> = " +
                   YesNo(!fReadBuf.empty()));
  // Reset on each call, peeks included, so LastLineWasCut must be asked before the next RecvStrLn.
  fLastCut = false;
  const size_t cap = static_cast<size_t>(kLineCap);
  // The buffer takes a line of the full 1200 characters with its CR LF, so
  // such a line is delivered whole, not cut.
  const size_t fill = cap + 2;
  // A text longer than the cap without LF is cut; 1200 characters and a CR
  // wait for their LF.
  auto mustCut = [&] {
    size_t n = fReadBuf.size();
    // With a cap of 1200, 1201 bytes ending in CR wait for one more byte, since it may be the LF.
    // 1201 bytes ending otherwise, or 1202 without an LF, are cut, so a full buffer cannot stall.
    return n > cap && !(n == cap + 1 && fReadBuf.back() == '\r');
  };

  size_t lf = fReadBuf.find('\n');
  if (lf == std::string::npos && mustCut()) return CutPiece(line, doPeek);
  if (Tracing()) Trace('<', "RecvStrLn. fReadBuf=\"" + fReadBuf + "\"");
  if (lf == std::string::npos && fReadBuf.size() < fill) {
    // Fill up to the cap straight from the socket (a block read of the
    // socket alone: the buffered bytes are already the candidate's start).
    size_t old = fReadBuf.size();
    if (fSocket >= 0 && fAlive != 0) {
      const int32_t blockLen = static_cast<int32_t>(fill - old);
      // Without tracing the receive is simply tried, and would-block is accepted below as no data.
      // The readiness check runs only so that the trace can show its answer.
      bool available = true;
      if (Tracing()) {
        available = SockReadable(fSocket);
        Trace('^', "SockBlockRead(BlockLen=" + std::to_string(blockLen) + "); (begin)");
        Trace('^', std::string("SockDataAvailable = ") + YesNo(available));
      }
      if (available) {
        // Grows the string so the receive can write behind the old bytes, then shrinks it to what
        // arrived. With 10 bytes buffered, blockLen is 1192; if 30 arrive, the size becomes 40.
        fReadBuf.resize(fill);
        long r = SockRecv(fSocket, fReadBuf.data() + old, blockLen);
        fReadBuf.resize(old + static_cast<size_t>(r > 0 ? r : 0));
        if (r == 0) fAlive = 0;  // orderly close by the peer
        else if (r < 0 && SockErrorNo() != platform::kSockEWouldBlock) fAlive = 0;
        if (Tracing()) {
          Trace('^', "SockBlockRead (errno=" + std::to_string(SockErrorNo()) + ")");
          Trace('^', "SockBlockRead(BlockLen=" + std::to_string(blockLen) +
                         "); ( end ), read=" + std::to_string(r > 0 ? r : 0) + " bytes");
        }
      }
    }
    // Starts at the first new byte, because the older ones are known to hold no LF.
    lf = fReadBuf.find('\n', old);
    if (lf == std::string::npos && mustCut()) return CutPiece(line, doPeek);
  }

  if (lf != std::string::npos) {
    size_t len = lf;
    if (len > 0 && fReadBuf[len - 1] == '\r') --len;
    line.assign(fReadBuf, 0, len);
    if (!doPeek) {
      fReadBuf.erase(0, lf + 1);
      // Also accepts lines ended by LF CR: from "ab\n\rcd" the line is "ab" and "cd" remains. The
      // CR is dropped only if it has already arrived.
      if (!fReadBuf.empty() && fReadBuf.front() == '\r') fReadBuf.erase(0, 1);
    }
  } else {
    line.clear();
    if (Tracing()) Trace(doPeek ? '#' : '<', line);
    return false;
  }
  if (Tracing()) Trace(doPeek ? '#' : '<', line);
  return true;
}

// The 200-byte limit applies to a read from the socket; text already buffered is delivered whole,
// whatever its length.
bool tTcpClient::RecvString(std::string& text, bool doPeek) {
  if (Tracing())
    Trace('<', std::string("RecvString. DoPeek=") + YesNo(doPeek) + ", fReadBuf <> = " +
                   YesNo(!fReadBuf.empty()));
  if (!fReadBuf.empty()) {
    if (Tracing()) Trace('<', "RecvString. fReadBuf=\"" + fReadBuf + "\"");
    text = fReadBuf;
    if (!doPeek) fReadBuf.clear();
  } else {
    text.resize(kRecvStringMax);
    int32_t got = 0;
    SockBlockRead(text.data(), kRecvStringMax, got);
    text.resize(static_cast<size_t>(got));
    // Peeking keeps what was read for the next call.
    if (doPeek) fReadBuf = text;
  }
  if (!doPeek && Tracing()) Trace('<', text);
  return !text.empty();
}

// False does not mean that nothing was sent, as part of the data may already be out. An empty send
// succeeds even without a socket.
bool tTcpClient::SendAll(const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  if (len == 0) return true;
  if (fSocket < 0) {
    platform::SetLastSocketError(platform::kSockENotConn);
    return false;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(fSendTimeLimitMs);
  while (len > 0) {
    long r = SockSend(fSocket, p, static_cast<long>(len));
    if (r > 0) {
      p += r;
      len -= static_cast<size_t>(r);
      // The limit counts time without progress.
      deadline = Clock::now() + std::chrono::milliseconds(fSendTimeLimitMs);
      continue;
    }
    // Would-block, or a send that took 0 bytes, falls through to the wait below; any other error
    // ends the connection.
    if (r < 0 && SockErrorNo() != platform::kSockEWouldBlock) {
      fAlive = 0;
      return false;
    }
    int64_t left = MsUntil(deadline);
    if (left <= 0) {
      // A peer that takes nothing for the whole limit counts as gone.
      fAlive = 0;
      platform::SetLastSocketError(platform::kSockETimedOut);
      return false;
    }
    int w = platform::SysWaitWritable(fSocket, static_cast<int>(std::min<int64_t>(left, 1000)),
                                       WakeFd());
    if (w < 0) {
      fAlive = 0;
      return false;
    }
    // Being woken gives up the send but leaves fAlive at 1, since the peer has done nothing wrong.
    if (w == 0 && fWake && fWake->IsSignalled()) return false;
  }
  return true;
}

bool tTcpClient::SendStr(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  if (Tracing()) Trace('>', std::string(text));
  return SendAll(text.data(), text.size());
}

bool tTcpClient::SendStrLn(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  // Holds the longest text of 255 characters plus CR and LF, so the cut above must stay ahead of
  // the copy. Text and line end then go out in one SendAll.
  char buf[257];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\r';
  buf[text.size() + 1] = '\n';
  if (Tracing()) Trace('>', std::string(text));
  return SendAll(buf, text.size() + 2);
}

bool tTcpClient::SendLongStrLn(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(text);
  out.append("\r\n");
  if (Tracing()) Trace('>', std::string(text.substr(0, 255)));
  return SendAll(out.data(), out.size());
}

// Does not wait, retry or change fAlive; the caller has to handle a partial count or -1 itself.
void tTcpClient::SendBuf(const void* buffer, int32_t count, int32_t& sent) {
  sent = static_cast<int32_t>(SockSend(fSocket, buffer, count));
}

// Reads past fReadBuf, so bytes buffered by the line and string readers are not seen here and
// would come out of order.
void tTcpClient::RecvBuf(void* buffer, int32_t count, int32_t& got) {
  got = static_cast<int32_t>(SockRecv(fSocket, buffer, count));
}

bool tTcpClient::WaitForData(int32_t ms) {
  if (!fReadBuf.empty() &&
      (fReadBuf.find('\n') != std::string::npos ||
       fReadBuf.size() >= static_cast<size_t>(kLineCap)))
    return true;
  if (fAlive == 0 || fSocket < 0) return true;  // nothing will come: let the caller see it
  // Checked after the buffer, so a line already received is still reported when a stop has been
  // signalled.
  if (fWake && fWake->IsSignalled()) return false;
  // Only a result of 0 gives false; a failed wait gives true as well, so the caller goes on to
  // read and meets the error there.
  return platform::SysWaitReadable(fSocket, ms, WakeFd()) != 0;
}

bool tTcpClient::WaitForLine() {
  // 600 polls 100 ms apart: a bound of 60 s, ended at once by a line.
  auto deadline = Clock::now() + std::chrono::milliseconds(600 * 100);
  std::string line;
  for (;;) {
    // Peeks before asking about the connection, so a line that arrived just before the peer closed
    // still counts. Each pass also moves newly received bytes into fReadBuf.
    if (RecvStrLn(line, true)) return true;
    if (!IsConnected()) return false;
    int64_t left = MsUntil(deadline);
    if (left <= 0) return false;
    if (fWake && fWake->IsSignalled()) return false;
    platform::SysWaitReadable(fSocket, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs * 10)),
                               WakeFd());
  }
}

void tTcpClient::DrainLines() {
  fReadBuf.clear();
  int limit = 0;
  int empties = 0;
  std::string line;
  while (IsConnected()) {
    bool got = RecvStrLn(line, false);
    // Set by the first read alone: 4 empty waits, about 400 ms, if it got nothing, or 2 if it got
    // a line. Every later line restarts the count but not the limit.
    if (limit == 0) limit = got ? 2 : 4;
    if (got) {
      empties = 0;
      continue;
    }
    if (fWake && fWake->IsSignalled()) break;
    // Only a wait that runs out counts as empty. Bytes without an LF do not, and may remain in
    // fReadBuf when the loop ends.
    if (platform::SysWaitReadable(fSocket, kWaitSliceMs, WakeFd()) == 0 && ++empties >= limit)
      break;
  }
}

// Only the first character decides, so a host name that starts with a digit is handled as an
// address. `result` is filled on failure too; only the return value tells whether it can be used.
bool tTcpClient::ResolveHostOrAddress(const std::string& text, std::string& result) {
  bool ok;
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    uint32_t addr = ParseDottedAddress(text);
    if (addr == kInvalidAddress) {
      result = "Hostname not found";
      ok = false;
    } else {
      result = SockHostNameByAddr(addr);
      // The reverse lookup signals failure through this text, so it has to be compared exactly.
      ok = result != "Hostname not found";
    }
  } else {
    uint32_t addr = LookupHostAddress(text);
    result = AddressToText(addr);
    ok = addr != kInvalidAddress;
  }
  return ok && !result.empty() && result != "amnesiac";
}

std::string tTcpClient::AddressToText(uint32_t address) {
  uint8_t b[4];
  std::memcpy(b, &address, 4);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

std::string tTcpClient::PeerAddressText() const {
  return AddressToText(fPeerAddr ? fPeerAddr->Address : 0);
}

// A plain sleep, which the wake event does not shorten.
void tTcpClient::Delay(int32_t ms) { platform::SleepMs(ms); }

// ---- tTcpServer --------------------------------------------------------

tTcpServer::tTcpServer() = default;

// Closes the listener only; an accepted connection in fSocket remains the owner's to disconnect.
tTcpServer::~tTcpServer() {
  if (fListenSocket != kNoSocket) {
    SockShutdown(fListenSocket, 2);
    SockClose(fListenSocket);
    fListenSocket = kNoSocket;
  }
}

// KeepAlive, ReuseAddress, Backlog and the bind address are read here, so they must be set
// beforehand. A repeated call replaces the old listener. If bind or listen fails, the socket stays
// in fListenSocket until the next call or the destructor closes it.
bool tTcpServer::SetupServer(uint16_t port, std::string& error) {
  error.clear();
  fLocalAddr = SockAddrRecord{};
  if (fListenSocket != kNoSocket) {
    SockClose(fListenSocket);
    fListenSocket = kNoSocket;
  }
  int s = SockSocket(platform::kAfInet, platform::kSockStream, 0);
  if (s < 0) {
    error = "Unable to open socket, RC=" + std::to_string(s);
    return false;
  }
  fListenSocket = s;
  if (KeepAlive) SockSetOption(s, platform::SockOption::KeepAlive, true);
  if (ReuseAddress) SockSetOption(s, platform::SockOption::ReuseAddr, true);

  // Shows the port in host and in network order: port 23 appears as "23 / 5888" on a little-endian
  // machine.
  Trace('!', "> Sin_port = " + std::to_string(port) + " / " +
                 std::to_string(HostToNetShort(port)));
  fLocalAddr.Family = platform::kAfInet;
  fLocalAddr.Port = HostToNetShort(port);
  fLocalAddr.Address = fBindAddress;
  int rc = SockBind(s, fLocalAddr);
  // Kept because the trace procedure may change the error number; it is put back after the trace.
  int bindError = SockErrorNo();
  if (rc < 0) error = "Unable to bind to socket, RC=" + std::to_string(rc);
  Trace('!', "> Binded, ReturnCode = " + std::to_string(rc) + " / SockErrorNo = " +
                 std::to_string(bindError));
  platform::SetLastSocketError(bindError);
  if (error.empty()) {
    // Listening sockets are used non-blocking (a blocking mode is a later
    // SetBlocking(true)).
    SockSetBlocking(s, false);
    Blocking = 0;
    rc = SockListen(s, Backlog);
    if (rc < 0)
      error = "Unable to listen on socket, RC=" + std::to_string(rc) +
              " / SockErrorNo=" + std::to_string(SockErrorNo());
  }
  return error.empty();
}

// Takes effect only after SetupServer, which sets the listener back to non-blocking.
void tTcpServer::SetBlocking(bool blocking) {
  SockSetBlocking(fListenSocket, blocking);
  Blocking = blocking ? 1 : 0;
}

// A timeout, a wake signal and a failed wait all give false.
bool tTcpServer::WaitForConnection(int32_t ms) {
  if (fListenSocket < 0) return false;
  return platform::SysWaitReadable(fListenSocket, ms, WakeFd()) > 0;
}

// Overwrites fSocket without closing it and keeps fReadBuf, so the previous connection must be
// handed over or disconnected first. A connection already waiting is taken before abort is asked;
// abort may be empty.
bool tTcpServer::Accept(const std::function<bool()>& abort) {
  if (!fPeerAddr) fPeerAddr = SockAddrRecord{};
  for (;;) {
    // A blocking listener is only asked when a connection is waiting.
    if (Blocking == 0 || WaitForConnection(0)) {
      int s = SockAccept(fListenSocket, &*fPeerAddr);
      if (s >= 0) {
        fSocket = s;
        fAlive = 1;
        return true;
      }
      if (SockErrorNo() != platform::kSockEWouldBlock)
        platform::SleepMs(10);  // a failing accept (no descriptors) is tried again later
    }
    // Without a listener WaitForConnection returns at once, so the sleep keeps this loop from
    // spinning.
    if (fListenSocket < 0) platform::SleepMs(10);
    else WaitForConnection(10);
    if (abort && abort()) return false;
    if (fWake && fWake->IsSignalled()) return false;
  }
}

// Asks the system rather than fLocalAddr, which still holds 0 when a free port was requested. A
// successful query leaves the caller's error number as it was.
uint16_t tTcpServer::LocalPort() const {
  if (fListenSocket < 0) return 0;
  SockAddrRecord a;
  int saved = SockErrorNo();
  if (SockGetSockName(fListenSocket, a) < 0) return 0;
  platform::SetLastSocketError(saved);
  return platform::NetToHost16(a.Port);
}

}  // namespace orv
