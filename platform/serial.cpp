/*
 * Drives a serial device through termios and ioctl calls on a descriptor from SerialOpen, which
 * the caller hands to SerialClose. SerialSetLine, SerialSetRate and SerialSetFlow each read the
 * device's settings, change their own part and write the whole back. Two of them running at once
 * on one device can therefore undo each other's change. No state is kept here; the device holds it
 * all.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileerrors.h"

namespace orv::platform {

namespace {

struct RateCode {
  int32_t rate;
  speed_t code;
};

// Searched in both directions: by rate when setting, by code when reading back.
constexpr RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool GetAttr(int fd, termios& t) { return ::tcgetattr(fd, &t) == 0; }
// TCSANOW applies the change at once, without waiting for queued output to be sent. tcsetattr
// succeeds when at least one of the requested changes could be made.
bool SetAttr(int fd, const termios& t) { return ::tcsetattr(fd, TCSANOW, &t) == 0; }

}  // namespace

int SerialOpen(const std::string& path, int32_t& error) {
  error = 0;
  // O_NONBLOCK also keeps the open itself from waiting for a carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = FileErrorForPath(errno, path);
    return -1;
  }
  // The flock belongs to this open of the device, so a second SerialOpen in the same process is
  // refused as well. It is advisory: a program that does not ask for the lock is not held off.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? kErrSharingViolation : FileErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  termios t{};
  if (!GetAttr(fd, t)) {
    error = kErrInvalidHandle;
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&t);
  // CLOCAL makes the driver ignore the carrier line, so losing carrier does not hang up the
  // terminal; CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  SetAttr(fd, t);
  return fd;
}

void SerialClose(int fd) {
  if (fd >= 0) ::close(fd);
}

unsigned SerialLineFlags(unsigned cflag, int dataBits, char parity, int stopBits) {
  tcflag_t c = tcflag_t(cflag);
  // The size is a field of two bits, not separate flags: CS7 put over an old CS8 would still read
  // as CS8, so the field is cleared first.
  c &= ~tcflag_t(CSIZE);
  switch (dataBits) {
    case 5: c |= CS5; break;
    case 6: c |= CS6; break;
    case 7: c |= CS7; break;
    default: c |= CS8; break;
  }
  // With CMSPAR the parity bit is fixed and PARODD picks its value: set for mark, clear for space.
  // For 7 data bits, 'E' and 1 stop bit the result has CS7 and PARENB, with PARODD, CMSPAR and
  // CSTOPB clear.
  c &= ~tcflag_t(PARENB | PARODD | CMSPAR);
  switch (parity) {
    case 'O': c |= PARENB | PARODD; break;
    case 'E': c |= PARENB; break;
    case 'M': c |= PARENB | PARODD | CMSPAR; break;
    case 'S': c |= PARENB | CMSPAR; break;
    default: break;
  }
  if (stopBits == 2)
    c |= CSTOPB;
  else
    c &= ~tcflag_t(CSTOPB);
  return unsigned(c);
}

bool SerialSetLine(int fd, int dataBits, char parity, int stopBits) {
  termios t{};
  if (!GetAttr(fd, t)) return false;
  t.c_cflag = tcflag_t(SerialLineFlags(unsigned(t.c_cflag), dataBits, parity, stopBits));
  return SetAttr(fd, t);
}

bool SerialSetRate(int fd, int32_t rate) {
  termios t{};
  if (!GetAttr(fd, t)) return false;
  for (const RateCode& r : kRates) {
    if (r.rate == rate) {
      ::cfsetispeed(&t, r.code);
      ::cfsetospeed(&t, r.code);
      return SetAttr(fd, t);
    }
  }
  // The rate is not in the table, and the device keeps its old setting.
  return false;
}

int32_t SerialGetRate(int fd) {
  termios t{};
  if (!GetAttr(fd, t)) return 0;
  speed_t code = ::cfgetospeed(&t);
  for (const RateCode& r : kRates)
    if (r.code == code) return r.rate;
  return 0;
}

bool SerialSetDtr(int fd, bool on) {
  int bits = TIOCM_DTR;
  // TIOCMBIS and TIOCMBIC change just the bits named, so RTS keeps its state.
  return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SerialCarrierDetect(int fd, bool& carrier) {
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;
  carrier = (bits & TIOCM_CD) != 0;
  return true;
}

bool SerialGetFlow(int fd, SerialFlow& flow) {
  termios t{};
  if (!GetAttr(fd, t)) return false;
  flow.XonOutput = (t.c_iflag & IXON) != 0;
  flow.XonInput = (t.c_iflag & IXOFF) != 0;
  flow.RtsCts = (t.c_cflag & CRTSCTS) != 0;
  flow.XonChar = uint8_t(t.c_cc[VSTART]);
  flow.XoffChar = uint8_t(t.c_cc[VSTOP]);
  return true;
}

bool SerialSetFlow(int fd, const SerialFlow& flow) {
  termios t{};
  if (!GetAttr(fd, t)) return false;
  // IXANY is cleared too, because with it any received character, not just XonChar, would restart
  // stopped output.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  if (flow.XonOutput) t.c_iflag |= IXON;
  if (flow.XonInput) t.c_iflag |= IXOFF;
  if (flow.RtsCts)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~tcflag_t(CRTSCTS);
  t.c_cc[VSTART] = cc_t(flow.XonChar);
  t.c_cc[VSTOP] = cc_t(flow.XoffChar);
  return SetAttr(fd, t);
}

int32_t SerialInWaiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

int32_t SerialOutWaiting(int fd) {
  int n = 0;
  return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
}

long SerialRead(int fd, void* buffer, long n) {
  ssize_t r = ::read(fd, buffer, size_t(n));
  if (r > 0) return long(r);
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

// May take fewer than n bytes when the transmit queue fills; the caller must send the rest later.
long SerialWrite(int fd, const void* buffer, long n) {
  ssize_t w = ::write(fd, buffer, size_t(n));
  if (w >= 0) return long(w);
  return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

}  // namespace orv::platform
