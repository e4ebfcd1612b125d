// Serial devices through termios: open a device raw, set its line (rate,
// data bits, parity, stop bits), modem lines, flow control, and ask how many
// bytes wait. Every call reports failure as false or -1; open gives the file
// error number of the reason.
#pragma once

#include <cstdint>
#include <string>

namespace orv::platform {

// Opens path for reading and writing, non-blocking, as no controlling
// terminal, in raw mode, and takes an exclusive lock on it so that a second
// opener sees it busy (file error 32). -1 with error set on failure.
int SerialOpen(const std::string& path, int32_t& error);
void SerialClose(int fd);

// parity is one of 'N', 'O', 'E', 'M', 'S'; dataBits 5 to 8; stopBits 1 or 2.
// Mark and space parity use the stick-parity flag where the system has it.
bool SerialSetLine(int fd, int dataBits, char parity, int stopBits);
// The c_cflag bits SerialSetLine sets, from cflag as it was (a pseudo
// terminal keeps only the stop bits and the rate, so these are checked
// apart from a device).
unsigned SerialLineFlags(unsigned cflag, int dataBits, char parity, int stopBits);
// Sets both directions' rate; rates without a termios constant fail.
bool SerialSetRate(int fd, int32_t rate);
// The output rate; 0 when it cannot be read.
int32_t SerialGetRate(int fd);

bool SerialSetDtr(int fd, bool on);
// The modem input lines: carrier detect. False when the lines cannot be
// read (a pseudo terminal has none).
bool SerialCarrierDetect(int fd, bool& carrier);

// The flow-control part of the device: software (XON/XOFF in either
// direction) and hardware (RTS/CTS) flags, read and written together.
struct SerialFlow {
  bool XonOutput = false;  // stop sending on a received XOFF (IXON)
  bool XonInput = false;   // send XOFF when the input fills (IXOFF)
  bool RtsCts = false;     // RTS/CTS handshaking (CRTSCTS)
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
};
bool SerialGetFlow(int fd, SerialFlow& flow);
bool SerialSetFlow(int fd, const SerialFlow& flow);

// Bytes waiting in the device's receive queue; -1 on failure.
int32_t SerialInWaiting(int fd);
// Bytes not yet sent from the device's transmit queue; -1 on failure.
int32_t SerialOutWaiting(int fd);

// read/write of at most n bytes on the non-blocking device: the count, 0
// when nothing can move now, -1 on failure (or a hang-up on read).
long SerialRead(int fd, void* buffer, long n);
long SerialWrite(int fd, const void* buffer, long n);

}  // namespace orv::platform
