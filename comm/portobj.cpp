/*
 * Carries out the port calls on top of the communication object in entry 0 of PortTable, which
 * must be there before a port is made. InitPort opens or takes over the line and makes a
 * PortRecord; PortObj owns that record and ends record and line through DonePort. The record holds
 * only options, line settings and status images, while the bytes go straight to the communication
 * object, looked up anew in each call. Results are reported in the shared PortStatus, which many
 * calls reset first, so a caller must read it before the next call.
 */
#include "comm/portobj.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "comm/comobj.h"
#include "comm/portfront.h"
#include "core/keyboard.h"
#include "core/ports.h"

namespace orv {

namespace {

// Parity codes 0 to 4 index the letters, so 2 gives 'E'; a larger code counts as no parity.
char ParityLetter(uint8_t parity) {
  static constexpr char kLetters[] = {'N', 'O', 'E', 'M', 'S'};
  return parity < 5 ? kLetters[parity] : 'N';
}

// The port table's close procedure for an entry holding a record.
void CloseTableEntry(int entry) {
  auto* r = static_cast<PortRecord*>(PortTable[entry]);
  if (r && r->CloseProc) r->CloseProc(r);
}

// Option 0x0008: letters (and the characters beside them) match in both cases.
CharSet WidenDelims(const CharSet& delims, uint32_t options) {
  if (!(options & kOptCaseDelims)) return delims;
  CharSet wide = delims;
  // Both loops test delims, not wide, so an added character is not shifted again. 'A' (65) adds
  // 'a' (97), and '@' (64) adds 96 but not 128.
  for (int c = 64; c <= 96; ++c)
    if (delims.Has(char(c))) wide.Add(char(c + 32));
  for (int c = 96; c <= 128; ++c)
    if (delims.Has(char(c))) wide.Add(char(c - 32));
  return wide;
}

bool DelimsEmpty(const CharSet& delims) { return delims == CharSet(); }

}  // namespace

// Leaves r null and a reason in PortStatus on failure. PortHandle decides the way in: -1 opens the
// port by number, another value is a line that is already open and is taken over.
void InitPort(PortRecord*& r, uint8_t portNumber, int32_t inSize, int32_t outSize) {
  PortStatus = 0;
  r = nullptr;
  ComObj* com = SessionComObj();
  if (com == nullptr) {
    PortStatus = kStatusOpenFailed;
    return;
  }
  if (PortHandle == -1) {
    // portNumber counts from 0 but Open from 1, so port 0 is passed as 1.
    if (!com->Open(uint8_t(portNumber + 1))) {
      PortStatus = kStatusOpenFailed;
      return;
    }
  } else {
    com->OpenExisting(PortHandle);
    // A failed take-over leaves no line to work on.
    if (!com->OpenOk()) {
      PortStatus = kStatusOpenFailed;
      com->Close();
      return;
    }
  }
  com->SetDtr(true);
  PortHandle = com->GetHandle();
  auto* rec = new (std::nothrow) PortRecord;
  if (rec == nullptr) {
    PortStatus = kStatusNoMemory;
    return;
  }
  // The table ends an entry through CloseTableEntry, which calls the record's CloseProc, set below
  // to DonePort.
  int entry = AssignPortEntry(rec, CloseTableEntry);
  if (entry < 0) {
    delete rec;
    PortStatus = kStatusNoSlots;
    com->Close();
    return;
  }
  rec->PortNumber = portNumber;
  rec->TableEntry = uint8_t(entry);
  // Bit 0 is DTR, as in SetModem, and matches the SetDtr(true) above.
  rec->ModemControlImage = 0x01;
  rec->CloseProc = DonePort;
  rec->AbortFunc = nullptr;
  // Only the rate is asked of the line; the rest starts as 8 data bits, no parity and 1 stop bit.
  rec->Baud = com->GetBpsRate();
  rec->Parity = 0;
  rec->DataBits = 8;
  rec->StopBits = 1;
  r = rec;
}

// Closes the line as well as freeing the record, and nulls the caller's pointer, so a second call
// with it does nothing but reset PortStatus.
void DonePort(PortRecord*& r) {
  PortStatus = 0;
  if (r == nullptr) return;
  if (ComObj* com = SessionComObj()) com->Close();
  // Read before the delete, because the entry number lives in the record.
  int entry = r->TableEntry;
  delete r;
  r = nullptr;
  ReleasePortEntry(entry);
}

std::unique_ptr<PortObj> PortObj::Init(uint8_t portNumber, int32_t inSize, int32_t outSize) {
  std::unique_ptr<PortObj> p(new PortObj);
  PortStatus = 0;
  InitPort(p->record_, portNumber, inSize, outSize);
  if (PortStatus != 0) {
    // Kept across the reset, since ending a port that holds a record runs DonePort, which sets
    // PortStatus to 0.
    int32_t status = PortStatus;
    p.reset();
    PortStatus = status;
    return nullptr;
  }
  p->portNumber_ = portNumber;
  return p;
}

std::unique_ptr<PortObj> PortObj::InitCustom(uint8_t portNumber, int32_t baud, uint8_t parity,
                                             uint8_t dataBits, uint8_t stopBits, int32_t inSize,
                                             int32_t outSize, uint32_t options) {
  std::unique_ptr<PortObj> p = Init(portNumber, inSize, outSize);
  if (!p) return nullptr;
  p->SetLine(baud, parity, dataBits, stopBits);
  // The reserved bits stay as the record has them; the other bits come from options.
  p->record_->Options = (options & ~kOptReserved) | (p->record_->Options & kOptReserved);
  return p;
}

PortObj::~PortObj() {
  if (record_) DonePort(record_);
}

// Reserved bits are masked out here and in OptionsOff, so neither call can change them.
void PortObj::OptionsOn(uint32_t bits) {
  if (record_) record_->Options |= bits & ~kOptReserved;
}

void PortObj::OptionsOff(uint32_t bits) {
  if (record_) record_->Options &= ~(bits & ~kOptReserved);
}

void PortObj::SetAbortFunc(PortAbortFunc f) {
  if (record_) record_->AbortFunc = std::move(f);
}

// Passes the DTR bit of the last image along, so that switching RTS leaves DTR as it was.
void PortObj::SetRts(bool on) { SetModem(ModemControl() & 0x01, on); }

// Stores the bare code, without kWarning; the waiting calls add that through GotError. The timer
// is tested first, so when both apply the result is a timeout.
bool PortObj::TimedOutOrAborted(const TimerRecord& t) {
  if (TimerExpired(t)) {
    PortStatus = kStatusTimedOut;
    return true;
  }
  if (UserAbort()) {
    PortStatus = kStatusUserAbort;
    return true;
  }
  return false;
}

void PortObj::PutCharTimeout(uint8_t ch, int32_t ticks) {
  PortStatus = 0;
  if (TransReady()) {
    PutChar(ch);
  } else {
    TimerRecord t;
    StartTimer(t, ticks);
    ComObj* com = SessionComObj();
    for (;;) {
      // Room is tested before the timer, so a byte still goes out when room comes just as the time
      // ends.
      if (TransReady()) break;
      if (TimedOutOrAborted(t)) break;
      // Room comes from the writer thread emptying the buffer; the abort
      // test is asked again at least every tick.
      if (com) com->WaitOutputRoom(1, 55);
      else ReleaseTimeSlice();
    }
    if (PortStatus == 0) PutChar(ch);
  }
  // Only the two bare codes of the wait get kWarning here; a failure in PutChar already carries
  // it.
  if (PortStatus == kStatusTimedOut || PortStatus == kStatusUserAbort) GotError(PortStatus + kWarning);
}

// Overwrites the caller's buffer when a write is partial, so pass a copy if the bytes are needed
// later, as PutString does.
void PortObj::PutBlockTimeout(void* buffer, int32_t count, int32_t& written, int32_t ticks) {
  PortStatus = 0;
  written = 0;
  if (count == 0) {
    PortStatus = kStatusGeneralProgramming + kWarning;
    return;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  TimerRecord t;
  StartTimer(t, ticks);
  int32_t total = 0;
  int32_t remaining = count;
  for (;;) {
    int32_t now = 0;
    WriteBlock(bytes, remaining, now);
    total += now;
    remaining -= now;
    // The rest moves to the front because each write starts at bytes: with 10 bytes and 4 taken,
    // the last 6 move down. The areas overlap, hence memmove.
    if (remaining > 0 && now > 0) std::memmove(bytes, bytes + now, size_t(remaining));
    if (total >= count || TimerExpired(t)) break;
    if (now == 0) {
      ComObj* com = SessionComObj();
      // With no carrier no room will come, so the loop ends early; the shortfall is then reported
      // with the same status as a timeout.
      if (!com || !com->Carrier()) break;
      com->WaitOutputRoom(1, 55);
    }
  }
  written = total;
  // An unsent rest is reported, not taken as success.
  if (total < count) PortStatus = kStatusTimedOut + kWarning;
}

void PortObj::SetLine(int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  if (!record_) return;
  // A baud of 0 keeps the recorded rate. Parity, data bits and stop bits have no such value and
  // are replaced on each call.
  int32_t rate = baud != 0 ? baud : record_->Baud;
  if (ComObj* com = SessionComObj()) com->SetLine(rate, ParityLetter(parity), dataBits, stopBits);
  if (baud != 0) record_->Baud = baud;
  record_->Parity = parity;
  record_->DataBits = dataBits;
  record_->StopBits = stopBits;
}

// From the device only the rate is real, and the frame is given as 8 data bits, no parity, 1 stop
// bit. Without a record the other path leaves the arguments untouched.
void PortObj::GetLine(int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                      bool fromDevice) {
  if (fromDevice) {
    ComObj* com = SessionComObj();
    baud = com ? com->GetBpsRate() : 0;
    parity = 0;
    dataBits = 8;
    stopBits = 1;
    return;
  }
  if (!record_) return;
  baud = record_->Baud;
  parity = record_->Parity;
  dataBits = record_->DataBits;
  stopBits = record_->StopBits;
}

// Only DTR reaches the line; RTS is just noted in bit 1 of the image, so both on gives 0x03.
void PortObj::SetModem(bool dtr, bool rts) {
  if (ComObj* com = SessionComObj()) com->SetDtr(dtr);
  if (record_) record_->ModemControlImage = uint8_t((dtr ? 0x01 : 0) | (rts ? 0x02 : 0));
}

void PortObj::ModemStatus(uint8_t& first, uint8_t& second) {
  ComObj* com = SessionComObj();
  first = (com && com->Carrier()) ? 1 : 0;
  second = 1;
}

// Does not wait. Testing CharAvailable first avoids a blocking read and tells a received 0 byte
// from no byte; when none waits, ch is unchanged.
void PortObj::GetChar(uint8_t& ch) {
  PortStatus = 0;
  ComObj* com = SessionComObj();
  if (com && com->CharAvailable())
    ch = com->GetChar();
  else
    PortStatus = kStatusNoChars + kWarning;
}

void PortObj::PeekChar(uint8_t& ch, int32_t n) {
  ch = 255;
  PortStatus = kStatusNotSupported;
}

// Any refusal, even a missing communication object, is reported as no room.
void PortObj::PutChar(uint8_t ch) {
  PortStatus = 0;
  ComObj* com = SessionComObj();
  if (!com || !com->PutChar(ch)) {
    PortStatus = kStatusNoRoom + kWarning;
    return;
  }
  RefreshStatusImages();
}

bool PortObj::CharReady() {
  ComObj* com = SessionComObj();
  return com && com->CharAvailable();
}

// Refreshes the status images as a side effect, whether or not there is room.
bool PortObj::TransReady() {
  ComObj* com = SessionComObj();
  bool room = com && com->OutBufferRoom(1);
  RefreshStatusImages();
  return room;
}

void PortObj::SendBreak() { PortStatus = kStatusNotSupported + kWarning; }

void PortObj::GotError(int32_t code) { PortStatus = code; }

uint8_t PortObj::ModemStatusByte() {
  RefreshStatusImages();
  return record_ ? record_->ModemStatusImage : 0;
}

uint8_t PortObj::LineStatusByte() {
  RefreshStatusImages();
  return record_ ? record_->LineStatusImage : 0;
}

void PortObj::HWFlowSet(bool on, int32_t a, int32_t b, int32_t c) {
  PortStatus = 0;
  if (!record_) return;
  if (ComObj* com = SessionComObj()) com->SetFlowControl(false, record_->SWFlowActive == 1, on);
  record_->HWFlowActive = on ? 1 : 0;
}

bool PortObj::HWFlowActive() { return record_ && record_->HWFlowActive == 1; }

// Bits 0x02 and 0x01 of options are the two software switches passed to the line; SWFlowEnable
// sends 3 for both. The recorded hardware setting goes along, because SetFlowControl sets all of
// them at once.
void PortObj::SWFlowSet(bool on, int32_t a, int32_t b, int32_t options) {
  PortStatus = 0;
  if (!record_) return;
  ComObj* com = SessionComObj();
  if (on) {
    if (com) com->SetFlowControl(options & 0x02, options & 0x01, record_->HWFlowActive == 1);
    record_->SWFlowActive = 1;
  } else {
    if (com) com->SetFlowControl(false, false, record_->HWFlowActive == 1);
    record_->SWFlowActive = 0;
  }
}

bool PortObj::SWFlowActive() { return record_ && record_->SWFlowActive != 0; }

void PortObj::BufferFlowSet(uint8_t a, uint8_t b, bool on) { PortStatus = kStatusNotSupported + kWarning; }

void PortObj::BufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed, int32_t& outUsed) {
  inFree = outFree = inUsed = outUsed = 0;
  if (ComObj* com = SessionComObj()) com->GetBufferStatus(inFree, outFree, inUsed, outUsed);
  // One waiting byte counts as empty, in step with WaitOutputDrained, which already returns at
  // one; otherwise DrainOutBuffer would go on waiting for it.
  if (outUsed == 1) outUsed = 0;
  // Without kOptRealOutFree the free space is always given as 65535, whatever the line says.
  if (!record_ || !(record_->Options & kOptRealOutFree)) outFree = 65535;
}

// Drops the waiting bytes; nothing is sent or delivered first.
void PortObj::FlushBuffers(bool flushIn, bool flushOut) {
  ComObj* com = SessionComObj();
  if (!com) return;
  if (flushIn) com->PurgeInBuffer();
  if (flushOut) com->PurgeOutBuffer();
}

void PortObj::GetString(std::string& s, uint8_t len, const CharSet& delims) {
  PortStatus = 0;
  s.clear();
  // With neither a length nor a delimiter the read would have no end condition.
  if (len == 0 && DelimsEmpty(delims)) {
    PortStatus = kStatusGeneralProgramming + kWarning;
    return;
  }
  uint32_t options = record_ ? record_->Options : kDefaultPortOptions;
  CharSet set = WidenDelims(delims, options);
  bool onDelim = false;
  for (int i = 1;; ++i) {
    // At most 255 characters are read; they stay in s with the long status.
    if (i > 255) {
      PortStatus = kStatusStringLong + kWarning;
      return;
    }
    // Does not wait for more input: what was read so far stays in s, marked as short.
    if (!CharReady()) {
      PortStatus = kStatusStringShort + kWarning;
      return;
    }
    uint8_t ch = 0;
    GetChar(ch);
    if (PortStatus != 0) return;
    s.push_back(char(ch));
    if (set.Has(char(ch))) {
      onDelim = true;
      break;
    }
    if (len != 0 && i >= len) break;
  }
  // The delimiter is tested before the length, so it is removed even as the last allowed
  // character: with len 3, "AB" and a carriage return give "AB".
  if (onDelim && !(options & kOptKeepDelimiter)) s.pop_back();
}

// Reads like GetString but without the 255 limit. With len 0 only a delimiter or the end of the
// waiting input stops it, so the buffer must hold all of that.
void PortObj::GetBlockDelim(void* buffer, int32_t len, int32_t& got, const CharSet& delims) {
  PortStatus = 0;
  if (len == 0 && DelimsEmpty(delims)) {
    PortStatus = kStatusGeneralProgramming + kWarning;
    return;
  }
  uint32_t options = record_ ? record_->Options : kDefaultPortOptions;
  CharSet set = WidenDelims(delims, options);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  bool onDelim = false;
  for (;;) {
    if (!CharReady()) {
      PortStatus = (count == 0 ? kStatusNoChars : kStatusBlockShort) + kWarning;
      break;
    }
    uint8_t ch = 0;
    GetChar(ch);
    if (PortStatus != 0) break;
    bytes[count++] = ch;
    if (set.Has(char(ch))) {
      onDelim = true;
      break;
    }
    if (len != 0 && count >= len) break;
  }
  // The delimiter byte stays in the buffer but is not counted in got.
  if (onDelim && !(options & kOptKeepDelimiter)) --count;
  got = count;
}

void PortObj::GetBlockDirect(void* buffer, int32_t len, int32_t& got, const CharSet& delims) {
  // Without delimiters the read is every byte waiting, up to len: taken from
  // the line in one piece rather than a byte at a time.
  ComObj* com = SessionComObj();
  if (len > 0 && DelimsEmpty(delims) && com != nullptr) {
    PortStatus = 0;
    int32_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
    com->GetBufferStatus(inFree, outFree, inUsed, outUsed);
    // ReadBlock may wait until the full count is there, so no more than the waiting bytes are
    // asked for: 300 waiting with len 1024 reads 300 and reports a short block.
    int32_t want = inUsed < len ? inUsed : len;
    got = 0;
    if (want > 0) com->ReadBlock(buffer, want, got);
    if (got < len) PortStatus = (got == 0 ? kStatusNoChars : kStatusBlockShort) + kWarning;
    return;
  }
  GetBlockDelim(buffer, len, got, delims);
}

void PortObj::PutString(std::string_view s) {
  PortStatus = 0;
  uint32_t options = record_ ? record_->Options : kDefaultPortOptions;
  // All or nothing: a string larger than the free figure is refused before a byte goes out. That
  // figure is 65535 unless kOptRealOutFree is set.
  if (!(options & kOptNoRoomCheck) && OutBuffFree() < int32_t(s.size())) {
    PortStatus = kStatusNoRoom + kWarning;
    return;
  }
  // PutBlockTimeout shifts unsent bytes inside its buffer, so it needs a writable copy.
  std::string copy(s);
  int32_t written = 0;
  PutBlockTimeout(copy.data(), int32_t(copy.size()), written, SecsToTicks(5));
}

// The ticks count anew for each character, so 10 characters at 18 ticks may take 180. The first
// failure stops the loop, with the earlier characters already handed over.
void PortObj::PutStringTimeout(std::string_view s, int32_t ticks) {
  PortStatus = 0;
  for (char c : s) {
    PutCharTimeout(uint8_t(c), ticks);
    if (PortStatus != 0) break;
  }
}

// Leaves PortStatus alone, so callers judge the result by written, which is 0 without a
// communication object.
void PortObj::WriteBlock(const void* buffer, int32_t count, int32_t& written) {
  written = 0;
  if (ComObj* com = SessionComObj()) com->WriteBlockYield(buffer, count, written, ReleaseTimeSlice);
}

// A partial write sets no status; compare written with count.
void PortObj::PutBlock(const void* buffer, int32_t count, int32_t& written) {
  PortStatus = 0;
  written = 0;
  if (count == 0) {
    PortStatus = kStatusGeneralProgramming + kWarning;
    return;
  }
  WriteBlock(buffer, count, written);
}

void PortObj::FlushInBuffer() { FlushBuffers(true, false); }
void PortObj::FlushOutBuffer() { FlushBuffers(false, true); }

// The four arguments are, in order, input free, output free, input used and output used; this call
// and the three below pick one each.
int32_t PortObj::InBuffUsed() {
  int32_t a, b, c, d;
  BufferStatus(a, b, c, d);
  return c;
}

int32_t PortObj::OutBuffUsed() {
  int32_t a, b, c, d;
  BufferStatus(a, b, c, d);
  return d;
}

int32_t PortObj::InBuffFree() {
  int32_t a, b, c, d;
  BufferStatus(a, b, c, d);
  return a;
}

int32_t PortObj::OutBuffFree() {
  int32_t a, b, c, d;
  BufferStatus(a, b, c, d);
  return b;
}

void PortObj::DrainOutBuffer(int32_t ticks) {
  PortStatus = 0;
  TimerRecord t;
  StartTimer(t, ticks);
  ComObj* com = SessionComObj();
  // The line's wait is bounded by the same ticks, so a caller who stops
  // reading cannot hold the drain while the carrier stays up.
  if (com) com->WaitOutputDrained(ReleaseTimeSlice, ticks * 55);
  // Each further wait lasts at most 55 ms, so timer and abort function are asked again about every
  // tick. If the first wait used up the time with bytes left, this test sets the timeout.
  while (PortStatus == 0 && OutBuffUsed() != 0 && !TimedOutOrAborted(t)) {
    if (!com || !com->Carrier()) break;
    com->WaitOutputDrained(nullptr, 55);
  }
  // The remainder drops a kWarning that may have been added, so it is not added twice.
  int32_t base = PortStatus % kWarning;
  if (base == kStatusTimedOut || base == kStatusUserAbort) GotError(base + kWarning);
}

void PortObj::SWFlowEnable(int32_t a, int32_t b) { SWFlowSet(true, a, b, 3); }
void PortObj::SWFlowEnableOptions(int32_t a, int32_t b, int32_t options) { SWFlowSet(true, a, b, options); }
void PortObj::SWFlowDisable() { SWFlowSet(false, 0, 0, 0); }
bool PortObj::SWFlowState() { return SWFlowActive(); }
void PortObj::BufferFlowEnable() { BufferFlowSet(32, 32, true); }
void PortObj::BufferFlowDisable(uint8_t a, uint8_t b) { BufferFlowSet(a, b, false); }
void PortObj::HWFlowEnable(int32_t a, int32_t b, int32_t c) { HWFlowSet(true, a, b, c); }
void PortObj::HWFlowDisable() { HWFlowSet(false, 0, 0, 0); }
bool PortObj::HWFlowState() { return HWFlowActive(); }
uint8_t PortObj::ModemControl() { return record_ ? record_->ModemControlImage : 0; }

// Returns the value from before the masking. The cleared bits last until the next refresh, which
// overwrites the image.
uint8_t PortObj::CheckLineStatus(uint8_t mask) {
  uint8_t v = LineStatusByte();
  if (record_) record_->LineStatusImage &= mask;
  return v;
}

uint8_t PortObj::CheckModemStatus() {
  uint8_t v = ModemStatusByte();
  // Clears bits 1 to 4 of the image: 0x88 is returned while 0x80 stays.
  if (record_) record_->ModemStatusImage &= uint8_t(~0x1E);
  return v;
}

// Without an abort function nothing counts as an abort.
bool PortObj::UserAbort() { return record_ && record_->AbortFunc && record_->AbortFunc(); }

void PortObj::RefreshStatusImages() {
  ComObj* com = SessionComObj();
  // With either one missing, the images keep their last values.
  if (!com || !record_) return;
  com->GetModemStatus(record_->LineStatusImage, record_->ModemStatusImage);
}

}  // namespace orv
