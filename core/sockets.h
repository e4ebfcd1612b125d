// The socket layer: one wrapper per socket call, port byte order, the
// blocking switch, name and address lookups, the local host name and the
// texts of the socket error numbers.
//
// Wrappers report nothing themselves: they return the system's result (-1 on
// failure) and the caller asks SockErrorNo and SockErrorText. The error
// number is the calling thread's own and is set by the socket calls alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sockets.h"

namespace orv {

using platform::SockAddrRecord;

inline constexpr int kNoSocket = -1;
// The all-ones address that the lookups give for "not found".
inline constexpr uint32_t kInvalidAddress = 0xFFFFFFFFu;

// The last socket error number of the calling thread (10000 + BSD number).
int SockErrorNo();
// The text of a socket error number; empty when there is none.
std::string SockErrorText(int error);

// Initialises the socket layer once per process; later calls do nothing.
void SockInit();
// Start-up part of this unit (registers nothing that does work at exit).
void InitSocketUnit();

// Port to network byte order.
uint16_t HostToNetShort(uint16_t port);

int SockSocket(int family, int type, int protocol);
int SockBind(int s, const SockAddrRecord& addr);
int SockListen(int s, int backlog);
// The accepted socket is already non-blocking.
int SockAccept(int s, SockAddrRecord* addr);
int SockConnect(int s, const SockAddrRecord& addr);
int SockShutdown(int s, int how);
int SockClose(int s);
long SockRecv(int s, void* buf, long len, bool peek = false);
long SockSend(int s, const void* buf, long len);
int SockSetOption(int s, platform::SockOption option, bool on);
// Blocking false switches the socket to non-blocking.
int SockSetBlocking(int s, bool blocking);
// Zero-time-out readability test.
bool SockReadable(int s);
// Zeroes addr, then fills it with the socket's local address.
int SockGetSockName(int s, SockAddrRecord& addr);

// The host name of an address (network order), or "Hostname not found".
std::string SockHostNameByAddr(uint32_t address);
// The first IPv4 address of a name (network order), or kInvalidAddress.
uint32_t LookupHostAddress(const std::string& name);
// A dotted address text (inet_addr forms), or kInvalidAddress.
uint32_t ParseDottedAddress(const std::string& text);
// The local host name, or "amnesiac" when it is empty.
std::string GetLocalHostName();

}  // namespace orv
