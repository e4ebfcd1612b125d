/*
 * Forwards socket calls to the platform layer and returns its results unchanged, so a caller that
 * sees a failure asks SockErrorNo on the same thread before making another socket call. The
 * lookups differ: they turn a failure into a fixed text or the all-ones address.
 */
#include "core/sockets.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<bool> gSocketsInitialised{false};
}  // namespace

int SockErrorNo() { return platform::LastSocketError(); }

void SockInit() {
  // Linux sockets need no set-up; the flag only records the first call.
  gSocketsInitialised.store(true);
}

void InitSocketUnit() {}

uint16_t HostToNetShort(uint16_t port) { return platform::HostToNet16(port); }

int SockSocket(int family, int type, int protocol) {
  return platform::SysSocket(family, type, protocol);
}
int SockBind(int s, const SockAddrRecord& addr) { return platform::SysBind(s, addr); }
int SockListen(int s, int backlog) { return platform::SysListen(s, backlog); }
int SockAccept(int s, SockAddrRecord* addr) { return platform::SysAccept(s, addr); }
int SockConnect(int s, const SockAddrRecord& addr) { return platform::SysConnect(s, addr); }
int SockShutdown(int s, int how) { return platform::SysShutdown(s, how); }
int SockClose(int s) { return platform::SysClose(s); }

// An empty or negative length never reaches the system, where the cast to size_t would turn -1
// into a huge count. Clearing the error number keeps an earlier failure from being read as this
// call's result; SockSend does the same.
long SockRecv(int s, void* buf, long len, bool peek) {
  if (len <= 0) {
    platform::SetLastSocketError(0);
    return 0;
  }
  return platform::SysRecv(s, buf, static_cast<size_t>(len), peek);
}

long SockSend(int s, const void* buf, long len) {
  if (len <= 0) {
    platform::SetLastSocketError(0);
    return 0;
  }
  return platform::SysSend(s, buf, static_cast<size_t>(len));
}

int SockSetOption(int s, platform::SockOption option, bool on) {
  return platform::SysSetOption(s, option, on);
}
int SockSetBlocking(int s, bool blocking) { return platform::SysSetBlocking(s, blocking); }
// A negative handle such as kNoSocket counts as not readable, without a system call.
bool SockReadable(int s) { return s >= 0 && platform::SysReadable(s); }
int SockGetSockName(int s, SockAddrRecord& addr) { return platform::SysGetSockName(s, addr); }

std::string SockHostNameByAddr(uint32_t address) {
  std::string name;
  if (!platform::ReverseLookupIPv4(address, name)) return "Hostname not found";
  return name;
}

uint32_t LookupHostAddress(const std::string& name) {
  uint32_t a = 0;
  if (!platform::LookupIPv4(name, a)) return kInvalidAddress;
  return a;
}

uint32_t ParseDottedAddress(const std::string& text) {
  uint32_t a = 0;
  if (!platform::ParseIPv4(text, a)) return kInvalidAddress;
  return a;
}

std::string GetLocalHostName() {
  std::string name = platform::HostName();
  if (name.empty()) return "amnesiac";
  return name;
}

}  // namespace orv
