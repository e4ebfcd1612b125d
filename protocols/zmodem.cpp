/*
 * Runs a Zmodem batch in either direction as two state machines, ReceiveStep and TransmitStep,
 * where a call does a small piece of work and returns busy, waiting or done. PrepareReceive and
 * PrepareTransmit set the start states, and the caller then repeats the step until it is done.
 * Line input is taken in blocks into in_, and headers, subpackets and loose bytes are all read
 * from there through inPos_, so what one reader leaves is there for the next. PollHeader and
 * PollData turn those bytes into events that choose the next state. filePosition_ is the offset
 * the two sides must agree on: a damaged or misplaced block makes the receiver send it in a ZRPOS,
 * and the sender moves its own to match.
 */
#include "protocols/zmodem.h"

#include <algorithm>
#include <cstring>

#include "core/ports.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/blockcheck.h"
#include "protocols/receivedname.h"
#include "protocols/ymodem.h"

namespace orv {

using namespace zmodem;

namespace {

// ZRINIT flags of our receiver: can full duplex, can overlap I/O, can
// break, can CRC-32.
constexpr uint8_t kOurReceiverFlags = 0x27;
// Tested in ZF0 (byte 3) of the receiver's ZRINIT. Our own flags contain it too: 0x27 is 0x20 +
// 0x07.
constexpr uint8_t kCanCrc32 = 0x20;
// Also a ZF0 bit, looked at in both directions: the sender finds it in a ZRINIT, the receiver in a
// ZSINIT.
constexpr uint8_t kEscapeAll = 0x40;
// Compared with > after the increment, so 20 errors are borne and the 21st ends the transfer. The
// receiver's count starts again at each ZFILE, not at each good block.
constexpr int32_t kMaxDataErrors = 20;

}  // namespace

ZmodemObj::ZmodemObj(PortObj* port, uint32_t options) : ProtocolObj(port, options) {
    largeBlocks_ = (options & kOptLargeBuffers) != 0;
    dataBuffer_.assign(largeBlocks_ ? 8192 : 1024, 0);
    // Holds the escaped form of a full data buffer. For 1024 bytes that is 2 * 1024 + 16 = 2064,
    // since escaping can double every byte.
    workBuffer_.assign(SubpacketRoom(largeBlocks_ ? 8192 : 1024), 0);
    protocolKind_ = kZmodem;
    batchProtocol_ = true;
    checkKind_ = kCrc32;
    blockSize_ = fullBlockSize_ = 1024;
    HandshakeWait = 1092;
    blockOverhead_ = 20;
    turnaroundMs_ = 0;
    fileDate_ = 0;
    managementOption_ = 5;
    finishWait_ = 364;
    finishRetries_ = 3;
}

// Packs both settings into one byte laid out like ZF1: the low three bits choose the rule, bit 7
// skips files that do not exist here. Option 6 with skipMissing gives 0x86. The sender puts this
// byte into its ZFILE header; the receiver keeps it against the sender's ZF1 only when override is
// set.
void ZmodemObj::SetManagement(bool override, bool skipMissing, uint8_t option) {
    overrideManagement_ = override;
    managementOption_ = static_cast<uint8_t>((option & 7) | (skipMissing ? 0x80 : 0));
}

// A zero leaves that setting as it was, so either one can be changed alone.
void ZmodemObj::SetFinishWait(int32_t ticks, uint8_t retries) {
    if (ticks != 0) finishWait_ = ticks;
    if (retries != 0) finishRetries_ = retries;
}

// ---------------------------------------------------------------------------
// Line input.

bool ZmodemObj::InputWaiting() { return inPos_ < inLen_ || CharWaiting(); }

// Returns true when at least one unread byte stands at inPos_. The port is asked only after the
// buffer has been used up, so unread bytes are not overwritten.
bool ZmodemObj::FillInput() {
    if (inPos_ < inLen_) return true;
    inPos_ = inLen_ = 0;
    if (!CharWaiting()) return false;
    int32_t want = port_->InBuffUsed();
    // At least one byte is asked for even if the count comes back as 0, and at most what in_ can
    // hold.
    want = std::clamp<int32_t>(want, 1, static_cast<int32_t>(in_.size()));
    int32_t got = 0;
    port_->GetBlockDirect(in_.data(), want, got, CharSet{});
    inLen_ = got > 0 ? static_cast<size_t>(got) : 0;
    return inLen_ > 0;
}

// The bytes already taken into in_ must go as well, or FillInput would still hand out old data
// after the flush.
void ZmodemObj::DropInput() {
    inPos_ = inLen_ = 0;
    FlushIn();
}

// Stops right behind the byte that completes a header, because the bytes after it may already
// belong to the subpacket that follows.
ZmodemObj::HeaderEvent ZmodemObj::PollHeader() {
    while (FillInput()) {
        while (inPos_ < inLen_) {
            Got g = headerReader_.Feed(in_[inPos_++]);
            if (g == Got::kHeader) {
                header_ = headerReader_.Last();
                return HeaderEvent::kHeader;
            }
            if (g == Got::kBadCrc) {
                SetStatus(kStBadCheck + kWarning);
                ++totalErrors_;
                return HeaderEvent::kBadCrc;
            }
            if (g == Got::kCancel) {
                SetStatus(kStCancelRequested);
                return HeaderEvent::kCancel;
            }
        }
    }
    // Looked at only when the input has run dry, so a header already waiting wins over an expired
    // timer. Noise does not restart the timer, which keeps the wait bounded.
    if (TimerExpired(timer_)) return HeaderEvent::kTimeout;
    return HeaderEvent::kNone;
}

// Needed before each subpacket, since the reader handles one at a time. The capacity is cut to the
// size of dataBuffer_, so a long subpacket ends as an overflow instead of running past the buffer.
void ZmodemObj::StartData(bool crc32, size_t capacity) {
    dataReader_.Start(dataBuffer_.data(), std::min(capacity, dataBuffer_.size()), crc32);
}

ZmodemObj::DataEvent ZmodemObj::PollData() {
    while (FillInput()) {
        size_t used = 0;
        Got g = dataReader_.Feed(in_.data() + inPos_, inLen_ - inPos_, used);
        // Done before the result is looked at: the bytes behind a finished subpacket stay in in_
        // for the next subpacket or header.
        inPos_ += used;
        switch (g) {
        case Got::kFrame:
            lastFrameEnd_ = dataReader_.EndCode();
            StartTimer(timer_, HandshakeWait);
            return DataEvent::kFrame;
        case Got::kBadCrc:
        case Got::kOverflow:
            SetStatus(kStBadCheck + kWarning);
            ++totalErrors_;
            return DataEvent::kBad;
        case Got::kCancel:
            SetStatus(kStCancelRequested);
            return DataEvent::kCancel;
        default:
            // Part of a subpacket came in, so the wait starts anew. The time-out therefore
            // measures silence, not the time a long subpacket takes on a slow line.
            StartTimer(timer_, HandshakeWait);
            break;
        }
    }
    if (TimerExpired(timer_)) return DataEvent::kTimeout;
    return DataEvent::kNone;
}

// ---------------------------------------------------------------------------
// Line output.

void ZmodemObj::SendHex(uint8_t type, const HeaderBytes& b) { PutLine(HexHeader(type, b)); }

// The escaper is shared with the subpackets and remembers the last byte it wrote, so headers and
// data must be built in the order they go out.
void ZmodemObj::SendBinary(uint8_t type, const HeaderBytes& b) {
    PutLine(BinaryHeader(type, b, useCrc32_, escaper_));
}

// Sends an attention string without escaping, up to its first zero byte. 0xDD becomes a break and
// 0xDE a pause; neither is sent as a character. The plain start text "rz\r" goes the same way.
void ZmodemObj::SendAttention(std::string_view s) {
    for (char c : s) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b == 0) break;
        if (b == 0xDD) {
            if (port_) port_->SendBreak();
        } else if (b == 0xDE) {
            // The output is drained first so that the pause falls behind the bytes already queued.
            if (port_) port_->DrainOutBuffer(18);
            TimerRecord t;
            StartTimer(t, 18);
            while (!TimerExpired(t)) WaitLine(55);
        } else {
            PutByte(b);
        }
    }
}

void ZmodemObj::SendAttentionString() { SendAttention(attention_); }

// Adds one byte to the running check. The CRC-16 is the augmented form, which is complete only
// after two more zero bytes have gone through it; SendBlockCheck supplies them.
void ZmodemObj::UpdateBlockCheck(uint8_t b) {
    blockCheck_ = useCrc32_ ? Crc32Update(b, blockCheck_) : UpdateCrc16Augmented(b, blockCheck_);
}

void ZmodemObj::SendBlockCheck() {
    std::string out;
    if (useCrc32_) {
        // CRC-32 is sent inverted and low byte first: a final value of 0x11223344 goes out as 44
        // 33 22 11.
        uint32_t crc = ~blockCheck_;
        for (int i = 0; i < 4; ++i) escaper_.Append(static_cast<uint8_t>(crc >> (8 * i)), out);
    } else {
        // The two zero bytes finish the augmented CRC-16, which is sent high byte first, the other
        // way round from CRC-32.
        uint32_t crc = UpdateCrc16Augmented(0, UpdateCrc16Augmented(0, blockCheck_));
        escaper_.Append(static_cast<uint8_t>(crc >> 8), out);
        escaper_.Append(static_cast<uint8_t>(crc), out);
    }
    PutLine(out);
}

// Holds only after the received check bytes have gone through UpdateBlockCheck too. A good CRC-32
// block then leaves the fixed residue 0xDEBB20E3, a good CRC-16 block leaves 0.
bool ZmodemObj::ReceiveBlockCheck() {
    return useCrc32_ ? blockCheck_ == 0xDEBB20E3u : (blockCheck_ & 0xFFFF) == 0;
}

// Takes unsent data back out of the count, empties the output and sends the cancel sequence. The
// file stays open; the closing states 14 and 33 see to that.
void ZmodemObj::CancelTransfer() {
    int32_t used = OutUsed();
    if (used > blockSize_) {
        // Estimates the file bytes still queued by taking off the framing of each whole block.
        // With 3000 bytes queued, blocks of 1024 and an overhead of 20, that is 3000 - 2 * 20 =
        // 2960.
        int64_t unsent = used - (used / std::max(blockSize_, 1)) * blockOverhead_;
        bytesTransferred_ = std::max<int64_t>(bytesTransferred_ - unsent, 0);
    }
    // Must come before the cancel bytes, which would otherwise wait behind the queued file data.
    FlushOut();
    // Eight ZDLE bytes (0x18, the CAN character), three more than the five in a row that our own
    // readers take as a cancel.
    static const uint8_t cancel[] = {ZDLE, ZDLE, ZDLE, ZDLE, ZDLE, ZDLE, ZDLE, ZDLE,
                                     8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    PutLine(cancel, sizeof cancel);
    if (port_) port_->DrainOutBuffer(1);
    // A disk error that caused the cancel stays the reason.
    if (status_ == 0 || status_ >= kWarning || status_ == kStatusUserAbort) SetStatus(kStCancelRequested);
}

void ZmodemObj::AbortTransfer() { CancelTransfer(); }

// ---------------------------------------------------------------------------
// Receiving.

void ZmodemObj::PrepareReceive() {
    CommonReceivePrep();
    ResetStats();
    BeginStatus();
    StartTimer(statusTimer_, StatusInterval);
    DropInput();
    replyType_ = ZRINIT;
    // Receive states run from 17 to 36. State 17 prepares the reply named by replyType_, here a
    // first ZRINIT.
    receiveState_ = 17;
    headerReader_.Reset();
    handshakeCount_ = 0;
    ClearStatus();
}

// Reads the file information from dataBuffer_ and sets size, date and counters even when the name
// is refused; the result speaks for the name alone. Every scan is bounded by the subpacket length,
// because the data need not contain the expected zeros.
bool ZmodemObj::ReadFileInfo() {
    // name, zero, decimal size, blank, octal date (further fields ignored)
    const uint8_t* d = dataBuffer_.data();
    size_t len = dataReader_.Length();
    size_t i = 0;
    while (i < len && i < 254 && d[i] != 0) ++i;
    // Only 254 bytes of the name are kept. The second scan passes over the rest, so a name of 300
    // bytes still has its size field found at 301.
    std::string sent(reinterpret_cast<const char*>(d), i);
    while (i < len && d[i] != 0) ++i;
    // Steps over the zero. Without one, i ends up beyond len, which is why i < len is checked
    // before a field is read.
    ++i;
    // Takes up to 255 characters, ending at a blank, a zero or the end of the data. One blank is
    // stepped over but a zero is left standing, and the date check below relies on that.
    auto field = [&](size_t& at) {
        size_t start = at;
        while (at < len && at - start < 255 && d[at] != 0 && d[at] != ' ') ++at;
        std::string f(reinterpret_cast<const char*>(d + start), at - start);
        if (at < len && d[at] == ' ') ++at;
        return f;
    };
    std::string sizeText = i < len ? field(i) : std::string();
    // A date exists only if a blank ended the size. For "1234" followed by a zero, the byte before
    // i is '4', so no date is read and the current time is used.
    std::string dateText = i < len && i > 0 && d[i - 1] == ' ' ? field(i) : std::string();
    int64_t size = ParseHeaderSize(sizeText);
    fileSize_ = size < 0 ? 0 : size;
    int64_t date = 0;
    if (dateText.empty() || !ParseHeaderDate(dateText, date)) {
        // A missing date is normal and passes silently; only one that is present but unreadable
        // shows a warning. The status is cleared at once so that the warning does not stay with
        // the file.
        if (!dateText.empty()) {
            SetStatus(kStBadDate + kWarning);
            ShowStatus(false, false);
            ClearStatus();
        }
        date = CurrentUnixTime();
    }
    fileDate_ = date;
    bytesRemaining_ = fileSize_;
    bytesTransferred_ = 0;
    elapsedTicks_ = 0;
    auto name = SanitizeReceivedName(sent);
    std::string path;
    if (name) {
        // Only ASCII letters change, so "Notes.txt" becomes "NOTES.TXT" while bytes outside a to z
        // stay as they are.
        std::string upper = *name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (ReceivedPath(upper, path)) {
            fileName_ = path;
            return true;
        }
    }
    // Leaves a short form of the sent name in fileName_ for the log entries. The false result
    // keeps state 25 from opening a file under it.
    fileName_ = sent.substr(0, 64);
    return false;
}

// Decides between resuming, skipping, appending and writing anew. Directories are refused first,
// and a resume comes before the management rules. A refusal sets kStZNoOverwrite or
// kStZNoSuchFile, which state 25 answers with a ZSKIP; other failures end the batch.
bool ZmodemObj::OpenReceiveFile() {
    if (forceResume_) conversionOption_ = 3;
    createdFile_ = false;
    std::string host = platform::HostPath(fileName_);
    platform::HostStat st = platform::StatHost(host);
    if (st.exists && st.isDir) {
        SetStatus(kStZNoOverwrite);
        return false;
    }
    bool exists = st.exists;
    // Resumes only a local file that is shorter than the sent one. With 4000 of 10000 bytes here,
    // the first ZRPOS asks for 4000. A file of equal or greater length goes on to the rules below.
    if (exists && fileSize_ > st.size && conversionOption_ == 3) {
        filePosition_ = st.size;
        initialOffset_ = st.size;
        return CreateReceiveFile(st.size, false);
    }
    initialOffset_ = 0;
    filePosition_ = 0;
    if ((managementOption_ & 0x80) && !exists) {
        SetStatus(kStZNoSuchFile);
        return false;
    }
    if (exists) {
        bool skip = false;
        bool append = false;
        switch (managementOption_ & 7) {
        // Skips when the sent file is neither newer nor longer. An older file of 800 bytes still
        // replaces a local one of 500.
        case 1:
            skip = fileDate_ <= st.mtime && st.size >= fileSize_;
            break;
        // Only a newer file is taken; equal dates count as not newer.
        case 2:
        case 5:
            skip = fileDate_ <= st.mtime;
            break;
        case 3:
            append = true;
            break;
        // Skips only an exact match of date and size.
        case 6:
            skip = fileDate_ == st.mtime && fileSize_ == st.size;
            break;
        case 7:
            skip = true;
            break;
        // 0 and 4 set neither flag, so the file is received from the start.
        default:
            break;
        }
        if (skip) {
            SetStatus(kStZNoOverwrite);
            return false;
        }
        if (append) {
            filePosition_ = st.size;
            return CreateReceiveFile(st.size, false);
        }
        return CreateReceiveFile(-1, true);
    }
    return CreateReceiveFile(-1, false);
}

// Serves both the good end in state 30 and the failed one in state 33, and tells them apart by
// status_. After a failure, data written under a separate path is discarded, while data written
// directly under the final name is kept.
void ZmodemObj::CloseReceiveFile() {
    if (!fileOpen_) return;
    // Writes out what has been received since windowStart_: with a window starting at 8192 and a
    // position of 10000, that is 1808 bytes.
    bool flushed = FlushWindow(filePosition_ - windowStart_);
    bool good = flushed && (status_ == 0 || status_ == kStEndOfFile);
    std::string host = platform::HostPath(fileName_);
    if (!good && !writePath_.empty() && writePath_ != host) {
        DiscardReceiveFile();
        return;
    }
    // Needs the open descriptor, so it has to come before CloseFd.
    if (fileDate_ > 0) platform::SetMTimeFd(fd_, fileDate_);
    int32_t rc = platform::CloseFd(fd_);
    fd_ = -1;
    fileOpen_ = false;
    // A close error counts only if nothing went wrong earlier, so the first reason survives. It
    // replaces kStEndOfFile, and state 30 then logs the file as failed.
    if (rc != 0 && (status_ == 0 || status_ == kStEndOfFile)) SetStatus(rc);
    if (!writePath_.empty() && writePath_ != host) {
        // The data gets its final name only here, after the close. If that fails, the error goes
        // into the status and the separate file is deleted.
        if (std::rename(writePath_.c_str(), host.c_str()) != 0) {
            SetStatus(platform::FileErrorFromErrno(errno));
            platform::DeleteHostFile(writePath_);
        } else if (fileDate_ > 0) {
            platform::SetMTimeHost(host, fileDate_);
        }
    }
    writePath_.clear();
}

// Does one step of receiving. States 17 to 19 announce us and wait for a header, 20 and 25 take
// the file information, 21 to 23 a ZSINIT, 24, 26, 27 and 29 the data, 30 the end of the file, 31
// and 32 the end of the batch, and 33 to 36 close down.
int ZmodemObj::ReceiveStep() {
    // Once the batch is over (ZFIN) an abort no longer cancels anything.
    bool finishing = receiveState_ == 31 || receiveState_ == 32;
    if (receiveState_ < 33 && !finishing && status_ != kStCancelRequested && port_ && port_->UserAbort()) {
        SetStatus(kStatusUserAbort);
        AbortTransfer();
        SetStatus(kStCancelRequested);
        receiveState_ = 33;
    }
    if (receiveState_ < 35) PeriodicStatus();
    HeaderEvent ev = HeaderEvent::kNone;
    // Only these states read headers; elsewhere the same bytes belong to a subpacket or to the
    // closing "OO". A cancel changes the state before the switch, so state 33 runs in this same
    // call.
    if (receiveState_ == 19 || receiveState_ == 26 || receiveState_ == 29) {
        ev = PollHeader();
        if (ev == HeaderEvent::kCancel) receiveState_ = 33;
    }
    switch (receiveState_) {
    case 17:
        // Clears what the previous file left behind: a skip, a normal end or a warning. Other
        // errors stay in status_.
        if (status_ == kStZNoOverwrite || status_ == kStZNoSuchFile || status_ == kStEndOfFile ||
            status_ >= kWarning)
            ClearStatus();
        sendPosition_ = 0;
        StartTimer(timer_, 9);
        receiveState_ = 18;
        return kStepBusy;
    case 18:
        if (TimerExpired(timer_)) {
            // A skip is answered once. Later replies, such as repeats after a time-out, are ZRINIT
            // again.
            if (replyType_ == ZSKIP) {
                SendHex(ZSKIP, PositionBytes(0));
                replyType_ = ZRINIT;
            } else {
                // Bytes 0 and 1 are the receive window. Zero means no limit, so our own sender
                // would stream without stopping for a ZCRCW.
                SendHex(ZRINIT, {0, 0, 0, kOurReceiverFlags});
            }
            headerReader_.Reset();
            StartTimer(timer_, HandshakeWait);
            receiveState_ = 19;
        }
        return kStepWaiting;
    case 19:
        if (ev == HeaderEvent::kTimeout || ev == HeaderEvent::kBadCrc) {
            // Counts failures including this one: with a limit of 10, nine lead to another reply
            // and the tenth gives up.
            if (++handshakeCount_ < HandshakeRetries) {
                receiveState_ = 17;
            } else {
                SetStatus(kStZNoHandshake + kWarning);
                receiveState_ = 35;
            }
            return kStepBusy;
        }
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        switch (header_.type) {
        case ZRQINIT:
            receiveState_ = 17;
            return kStepBusy;
        case ZSINIT:
            handshakeCount_ = 0;
            dataErrors_ = 0;
            sinitFlags_ = header_.bytes[3];
            StartData(header_.format == ZBIN32, 1024);
            // A hex header is followed by line-end bytes that state 22 must skip first; after a
            // binary header the data begins at once.
            receiveState_ = header_.format == ZHEX ? 22 : 23;
            finishCount_ = 0;
            return kStepBusy;
        case ZFILE:
            // The flag bytes stand in reverse order: byte 3 is ZF0 (conversion), byte 2 is ZF1
            // (management) and byte 1 is ZF2 (transport).
            conversionOption_ = header_.bytes[3];
            transportOption_ = header_.bytes[1];
            if (!overrideManagement_) {
                uint8_t zf1 = header_.bytes[2];
                // A sender that states no rule gets rule 5, which takes only newer files.
                managementOption_ = zf1 == 0 ? 5 : zf1;
            }
            StartData(header_.format == ZBIN32, dataBuffer_.size());
            receiveState_ = 20;
            return kStepBusy;
        case ZFIN:
        case ZCOMPL:
            receiveState_ = 31;
            return kStepBusy;
        case ZFREECNT: {
            int64_t free = platform::DiskFreeHost(
                destDir_.empty() ? platform::CurrentHostDir() : platform::HostPath(destDir_));
            // The header has room for 32 bits, so 10 GB of free space is reported as 0xFFFFFFFF.
            SendHex(ZACK, PositionBytes(std::clamp<int64_t>(free, 0, 0xFFFFFFFFLL)));
            break;
        }
        // Commands from the other side are refused, not run.
        case ZCOMMAND:
            SendHex(ZNAK, PositionBytes(0));
            break;
        default:
            break;
        }
        StartTimer(timer_, HandshakeWait);
        return kStepWaiting;
    case 20:
    case 23: {
        DataEvent de = PollData();
        if (de == DataEvent::kNone) return kStepWaiting;
        if (de == DataEvent::kCancel) {
            receiveState_ = 33;
            return kStepBusy;
        }
        if (de == DataEvent::kFrame) {
            // State 20 holds file information and goes on to 25; state 23 holds the attention
            // string of a ZSINIT and goes on to 21.
            receiveState_ = receiveState_ == 20 ? 25 : 21;
            return kStepBusy;
        }
        if (de == DataEvent::kBad) {
            receiveState_ = 17;
            return kStepBusy;
        }
        // A time-out.
        if (++handshakeCount_ < HandshakeRetries) {
            SendHex(ZNAK, PositionBytes(0));
            StartTimer(timer_, HandshakeWait);
            if (receiveState_ == 23) receiveState_ = 19;
        } else {
            receiveState_ = 35;
        }
        return kStepWaiting;
    }
    // Keeps at most 31 bytes, cut at the first zero, for SendAttentionString. The escaping asked
    // for by ZSINIT takes effect only now, once its data has arrived whole.
    case 21: {
        size_t n = std::min<size_t>(dataReader_.Length(), 31);
        attention_.assign(reinterpret_cast<const char*>(dataBuffer_.data()), n);
        size_t z = attention_.find('\0');
        if (z != std::string::npos) attention_.resize(z);
        escaper_.SetEscapeAll((sinitFlags_ & kEscapeAll) != 0);
        SendHex(ZACK, PositionBytes(0));
        StartTimer(timer_, HandshakeWait);
        receiveState_ = 19;
        return kStepBusy;
    }
    // finishCount_ serves here as the count of skipped bytes, zeroed by the ZSINIT case. It lasts
    // across calls, so the two bytes may arrive apart.
    case 22:
        // The CR and LF behind a hex header.
        while (finishCount_ < 2 && FillInput()) {
            ++inPos_;
            ++finishCount_;
        }
        if (finishCount_ >= 2) {
            receiveState_ = 23;
            return kStepBusy;
        }
        if (TimerExpired(timer_)) {
            ++totalErrors_;
            receiveState_ = ++handshakeCount_ >= HandshakeRetries ? 35 : 17;
            return kStepBusy;
        }
        return kStepWaiting;
    // Used for the first request of a file and for every recovery. Input still in flight belongs
    // to the old position, so it is dropped before the ZRPOS goes out.
    case 24:
        DropInput();
        headerReader_.Reset();
        sendPosition_ = filePosition_;
        SendHex(ZRPOS, filePosition_);
        bytesRemaining_ = std::max<int64_t>(fileSize_ - filePosition_, 0);
        bytesTransferred_ = filePosition_;
        // The clock starts with the first request only; a repeat after an error must not shorten
        // the elapsed time.
        if (firstRpos_) {
            StartTimer(blockTimer_, 0);
            firstRpos_ = false;
        }
        StartTimer(timer_, HandshakeWait);
        receiveState_ = 26;
        return kStepWaiting;
    case 25: {
        bool nameOk = ReadFileInfo();
        handshakeCount_ = 0;
        dataErrors_ = 0;
        blockErrors_ = 0;
        totalErrors_ = 0;
        firstRpos_ = true;
        LogFile(kEvReceiveStart);
        // Accept is asked only about a usable name.
        if (nameOk && Accept()) {
            if (OpenReceiveFile()) {
                forceStatus_ = true;
                receiveState_ = 24;
                return kStepBusy;
            }
            // Only these two statuses skip a single file. Any other failure to open cancels the
            // whole batch.
            if (status_ == kStZNoSuchFile || status_ == kStZNoOverwrite) {
                replyType_ = ZSKIP;
                LogFile(kEvReceiveSkipped);
                receiveState_ = 17;
                return kStepBusy;
            }
            CancelTransfer();
            receiveState_ = 33;
            return kStepBusy;
        }
        replyType_ = ZSKIP;
        SetStatus(kStZNoOverwrite);
        LogFile(kEvReceiveSkipped);
        receiveState_ = 17;
        return kStepBusy;
    }
    case 26:
    case 29:
        // After a ZCRCE the sender may go on with a ZDATA at our position as
        // well as end the file with ZEOF.
        if (ev == HeaderEvent::kBadCrc) {
            // Data still in flight after a ZRPOS can look like a header
            // ("*" and an escaped byte): wait on for the real one, bounded
            // by the header timer.
            ClearStatus();
            return kStepBusy;
        }
        if (ev == HeaderEvent::kTimeout) {
            if (++blockErrors_ > HandshakeRetries) {
                SetStatus(kStZNoHandshake);
                receiveState_ = 33;
            } else {
                receiveState_ = 24;
            }
            return kStepBusy;
        }
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        // Data is taken only at exactly our position, so the file gets neither a gap nor an
        // overlap. A ZDATA elsewhere counts as an error below and leads to a new ZRPOS.
        if (header_.type == ZDATA && BytesPosition(header_.bytes) == filePosition_) {
            StartData(header_.format == ZBIN32, dataBuffer_.size());
            StartTimer(timer_, HandshakeWait);
            receiveState_ = 27;
            return kStepBusy;
        }
        // The sender is repeating its offer, so our ZRPOS did not reach it; send it again.
        if (header_.type == ZFILE) {
            receiveState_ = 24;
            return kStepBusy;
        }
        if (header_.type == ZEOF) {
            // Provisional: state 30 still compares positions and clears this if they differ.
            SetStatus(kStEndOfFile);
            receiveState_ = 30;
            return kStepBusy;
        }
        // A ZDATA at another position, a ZNAK, anything else.
        if (++dataErrors_ > kMaxDataErrors) {
            CancelTransfer();
            // Has to follow CancelTransfer, which turns a zero or warning status into
            // kStCancelRequested.
            SetStatus(kStTooManyErrors);
            receiveState_ = 33;
            return kStepBusy;
        }
        if (header_.type != ZNAK) SendAttentionString();
        receiveState_ = 24;
        return kStepBusy;
    case 27: {
        DataEvent de = PollData();
        if (de == DataEvent::kNone) return kStepWaiting;
        if (de == DataEvent::kCancel) {
            receiveState_ = 33;
            return kStepBusy;
        }
        if (de == DataEvent::kFrame) {
            int32_t n = static_cast<int32_t>(dataReader_.Length());
            // An empty subpacket is valid and only carries its end code. The position moves after
            // the write has succeeded, so a ZACK or ZRPOS does not claim bytes that were not
            // written.
            if (n > 0 && !WriteReceiveBlock(n, dataBuffer_.data())) {
                CancelTransfer();
                receiveState_ = 33;
                return kStepBusy;
            }
            filePosition_ += n;
            bytesTransferred_ += n;
            bytesRemaining_ = std::max<int64_t>(bytesRemaining_ - n, 0);
            elapsedTicks_ = ElapsedTicks(blockTimer_);
            // The end code tells what comes next. After ZCRCE and ZCRCW a new header follows, and
            // ZCRCW also wants a ZACK first. After ZCRCQ, which is acknowledged too, and ZCRCG the
            // next subpacket follows directly, so the reader is started again without a header.
            switch (lastFrameEnd_) {
            case ZCRCE:
                headerReader_.Reset();
                StartTimer(timer_, HandshakeWait);
                receiveState_ = 29;
                break;
            case ZCRCW:
                SendHex(ZACK, filePosition_);
                headerReader_.Reset();
                StartTimer(timer_, HandshakeWait);
                receiveState_ = 26;
                break;
            case ZCRCQ:
                SendHex(ZACK, filePosition_);
                StartData(header_.format == ZBIN32, dataBuffer_.size());
                break;
            default:
                StartData(header_.format == ZBIN32, dataBuffer_.size());
                break;
            }
            return kStepBusy;
        }
        // A damaged subpacket or silence.
        if (++dataErrors_ > kMaxDataErrors) {
            SetStatus(kStZGarbage);
            CancelTransfer();
            SetStatus(kStZGarbage);
            receiveState_ = 33;
            return kStepBusy;
        }
        ClearStatus();
        SendAttentionString();
        // filePosition_ has not moved for the damaged block, so the ZRPOS asks for exactly that
        // block again.
        receiveState_ = 24;
        return kStepBusy;
    }
    case 30:
        // The ZEOF must name the length we hold. If it says 5000 and we have 4096, it is ignored
        // and the data is asked for again from 4096.
        if (BytesPosition(header_.bytes) == filePosition_) {
            ShowStatus(false, false);
            CloseReceiveFile();
            LogFile(status_ == kStEndOfFile ? kEvReceived : kEvReceiveFailed);
            handshakeCount_ = 0;
            receiveState_ = 17;
        } else {
            ClearStatus();
            receiveState_ = 24;
        }
        return kStepBusy;
    case 31:
        sendPosition_ = filePosition_;
        SendHex(ZFIN, PositionBytes(0));
        StartTimer(timer_, finishWait_);
        finishCount_ = 0;
        receiveState_ = 32;
        return kStepBusy;
    case 32:
        while (FillInput()) {
            uint8_t c = in_[inPos_++];
            // Other bytes are passed over, and the two letters need not arrive in the same call.
            if (c == 'O' && ++finishCount_ >= 2) {
                receiveState_ = 35;
                return kStepBusy;
            }
        }
        if (TimerExpired(timer_)) {
            // With three tries, counted from 0, ZFIN goes out three times. Running out of them is
            // no error, as the files are already complete.
            receiveState_ = ++finishTries_ < finishRetries_ ? 31 : 35;
            return kStepBusy;
        }
        return kStepWaiting;
    case 33:
        if (fileOpen_) {
            // Closing may set a status of its own; the reason for the failure is put back
            // afterwards.
            int32_t kept = status_;
            CloseReceiveFile();
            SetStatus(kept);
            LogFile(kEvReceiveFailed);
        }
        // Gives the cancel bytes time to leave, but no longer than TransferWait.
        if (OutUsed() > 0) {
            StartTimer(timer_, TransferWait);
            receiveState_ = 34;
        } else {
            receiveState_ = 35;
        }
        return kStepBusy;
    case 34:
        if (OutUsed() < 2 || TimerExpired(timer_)) receiveState_ = 35;
        return kStepWaiting;
    case 35:
        EndStatus();
        DropInput();
        SetProtocolActive(false);
        // kStEndOfFile only marks a completed file, so the batch ends with status 0.
        if (status_ == kStEndOfFile) ClearStatus();
        receiveState_ = 36;
        return kStepBusy;
    default:
        return kStepDone;
    }
}

// ---------------------------------------------------------------------------
// Sending.

void ZmodemObj::PrepareTransmit() {
    CommonTransmitPrep();
    ResetStats();
    BeginStatus();
    StartTimer(statusTimer_, StatusInterval);
    fileWasSent_ = false;
    timingStarted_ = false;
    ClearStatus();
    headerReader_.Reset();
    transmitState_ = 0;
}

// State 3 builds its subpacket from dataBuffer_ again on every repeat, so this content must stay
// in place until the receiver has answered.
void ZmodemObj::BuildFileInfo() {
    // As Ymodem's block 0: name, zero, size, blank, 12 octal digits.
    size_t n = YmodemObj::BuildHeader(fileName_, (options_ & kOptSendFullPath) != 0, fileSize_,
                                      fileDate_, dataBuffer_.data());
    dataLength_ = static_cast<int32_t>(n + 1);
}

// The position comes from the other side, so it is clamped to the file: a ZRPOS of 9000 in a file
// of 5000 bytes becomes 5000. That also keeps bytesRemaining_ from going negative.
void ZmodemObj::Reposition(int64_t pos) {
    pos = std::clamp<int64_t>(pos, 0, fileSize_);
    filePosition_ = pos;
    bytesTransferred_ = pos;
    initialOffset_ = pos;
    bytesRemaining_ = fileSize_ - pos;
}

// Allows `limit` repeats through state `again`; the next failure ends the transfer as timed out.
// The status is cleared first because PollHeader leaves a warning after a bad CRC.
int ZmodemObj::SendAgainOrGiveUp(int limit, int again) {
    ClearStatus();
    if (++blockErrors_ > limit) {
        SetStatus(kStatusTimedOut);
        transmitState_ = 14;
    } else {
        transmitState_ = again;
    }
    return kStepBusy;
}

// Does one step of sending. States 0 and 1 are the handshake, 2 to 4 choose and offer a file, 5 to
// 7 and 9 send the data, 8, 10 and 11 end the file, 12 and 13 end the batch, and 14 to 16 close
// down.
int ZmodemObj::TransmitStep() {
    bool finishing = transmitState_ == 12 || transmitState_ == 13;
    if (transmitState_ < 14 && !finishing && status_ != kStCancelRequested && port_ && port_->UserAbort()) {
        SetStatus(kStatusUserAbort);
        AbortTransfer();
        SetStatus(kStCancelRequested);
        transmitState_ = 14;
    }
    if (transmitState_ < 15) {
        if (timingStarted_) elapsedTicks_ = ElapsedTicks(blockTimer_);
        // State 10 only waits for the output to drain, and uses its own status interval for this
        // one call.
        int32_t saved = StatusInterval;
        if (transmitState_ == 10) StatusInterval = 18;
        PeriodicStatus();
        StatusInterval = saved;
    }
    HeaderEvent ev = HeaderEvent::kNone;
    switch (transmitState_) {
    case 1: case 4: case 7: case 9: case 11: case 13:
        // In state 7 timer_ guards the wait for output room, so the header reader is run only when
        // input is there. A time-out it reports is ignored in that state.
        if (transmitState_ != 7 || InputWaiting()) ev = PollHeader();
        if (ev == HeaderEvent::kCancel) transmitState_ = 14;
        break;
    default:
        break;
    }
    switch (transmitState_) {
    case 0:
        // Starts the receive command at a remote shell prompt, in case no receiver is running yet.
        SendAttention("rz\r");
        attention_.clear();
        sendPosition_ = 0;
        SendHex(ZRQINIT, PositionBytes(0));
        StartTimer(timer_, HandshakeWait);
        transmitState_ = 1;
        return kStepBusy;
    case 1:
        if (ev == HeaderEvent::kTimeout || ev == HeaderEvent::kBadCrc) {
            ClearStatus();
            if (++blockErrors_ > HandshakeRetries) {
                SetStatus(kStZNoHandshake);
                transmitState_ = 14;
                return kStepBusy;
            }
            SendHex(ZRQINIT, PositionBytes(0));
            StartTimer(timer_, HandshakeWait);
            return kStepWaiting;
        }
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        if (header_.type == ZRINIT) {
            // Low byte first: bytes 0 and 4 give 0 + 256 * 4 = 1024. Zero means no window.
            windowSize_ = header_.bytes[0] + 256 * header_.bytes[1];
            crc32Allowed_ = (header_.bytes[3] & kCanCrc32) != 0;
            useCrc32_ = crc32Allowed_;
            checkKind_ = crc32Allowed_ ? kCrc32 : kCrc16;
            escaper_.SetEscapeAll((header_.bytes[3] & kEscapeAll) != 0);
            transmitState_ = 2;
            return kStepBusy;
        }
        if (header_.type == ZCHALLENGE) {
            SendHex(ZACK, header_.bytes);
        } else if (header_.type != ZRQINIT) {
            SendHex(ZNAK, PositionBytes(0));
        }
        // The timer is left running, so a stream of other headers cannot put off the time-out.
        return kStepWaiting;
    case 2:
        if (!NextFile()) {
            transmitState_ = 12;
            return kStepBusy;
        }
        fileWasSent_ = true;
        LogFile(kEvSendStart);
        filePosition_ = 0;
        // No file is open after this failure, so state 14 is passed over.
        if (!OpenSendFile()) {
            CancelTransfer();
            LogFile(kEvSendFailed);
            transmitState_ = 15;
            return kStepBusy;
        }
        StartTimer(blockTimer_, 0);
        timingStarted_ = true;
        sendPosition_ = 0;
        BuildFileInfo();
        forceStatus_ = true;
        blockErrors_ = 0;
        blockSize_ = fullBlockSize_;
        slowed_ = false;
        transmitState_ = 3;
        return kStepBusy;
    case 3: {
        // Bytes 2 and 3 are ZF1 and ZF0. The 3 in ZF0 asks for a resume, the same value
        // OpenReceiveFile looks for.
        HeaderBytes zf{0, 0, managementOption_, static_cast<uint8_t>(forceResume_ ? 3 : 0)};
        SendBinary(ZFILE, zf);
        size_t n = BuildSubpacket(dataBuffer_.data(), static_cast<size_t>(dataLength_), ZCRCW, useCrc32_,
                                  escaper_, workBuffer_.data());
        PutLine(workBuffer_.data(), n);
        bytesTransferred_ = 0;
        bytesRemaining_ = 0;
        StartTimer(timer_, HandshakeWait);
        transmitState_ = 4;
        return kStepBusy;
    }
    case 4:
        if (ev == HeaderEvent::kTimeout || ev == HeaderEvent::kBadCrc) return SendAgainOrGiveUp(HandshakeRetries, 3);
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        if (header_.type == ZSKIP) {
            SetStatus(kStZSkip);
            ShowStatus(false, false);
            ClearStatus();
            CloseSendFile();
            LogFile(kEvSendSkipped);
            transmitState_ = 2;
            return kStepBusy;
        }
        if (header_.type == ZRPOS) {
            Reposition(BytesPosition(header_.bytes));
            transmitState_ = 5;
            return kStepBusy;
        }
        // The receiver may want the file's CRC before it decides. The answer does not change the
        // state; a ZSKIP or ZRPOS is still to come.
        if (header_.type == ZCRC) {
            int64_t count = BytesPosition(header_.bytes);
            if (count > fileSize_) count = fileSize_;
            uint32_t crc = 0;
            if (!FileCrc32(count, crc)) {
                transmitState_ = 14;
                return kStepBusy;
            }
            SendHex(ZCRC, PositionBytes(static_cast<int64_t>(crc)));
        }
        return kStepWaiting;
    case 5:
        windowCount_ = 0;
        blockErrors_ = 0;
        sendPosition_ = filePosition_;
        SendBinary(ZDATA, PositionBytes(filePosition_));
        transmitState_ = 6;
        return kStepBusy;
    case 6: {
        // After a ZRPOS, four subpackets go out at the reduced size; the fifth raises the counter
        // to 5 and is full size again.
        if (slowed_ && ++goodFramesSinceSlow_ > 4) {
            slowed_ = false;
            blockSize_ = fullBlockSize_;
        }
        int32_t count = blockSize_;
        bool eof = ReadSendBlock(count, dataBuffer_.data());
        // A non-zero status below kWarning is a real error; warnings do not stop the transfer.
        if (status_ != 0 && status_ < kWarning) {
            CancelTransfer();
            transmitState_ = 14;
            return kStepBusy;
        }
        dataLength_ = count;
        if (windowSize_ > 0) windowCount_ += count;
        // The end of the file comes before a full window. With a window of 4096 and blocks of
        // 1024, the fourth subpacket brings the count to 4096 and gets ZCRCW, and state 9 then
        // waits for a ZACK. Otherwise ZCRCG keeps the stream going.
        frameEnd_ = eof ? ZCRCE : (windowSize_ > 0 && windowCount_ >= windowSize_) ? ZCRCW : ZCRCG;
        escapedLength_ = BuildSubpacket(dataBuffer_.data(), static_cast<size_t>(count), frameEnd_,
                                        useCrc32_, escaper_, workBuffer_.data());
        StartTimer(timer_, TransferWait);
        transmitState_ = 7;
        return kStepBusy;
    }
    case 7:
        if (ev == HeaderEvent::kHeader) {
            switch (header_.type) {
            case ZRINIT:
            case ZACK:
            case ZSKIP:
                break;
            case ZABORT:
            case ZCAN:
                SetStatus(kStCancelRequested);
                transmitState_ = 14;
                return kStepBusy;
            // The receiver wants data from another position. The queued output and the subpacket
            // waiting in workBuffer_ are given up, and state 5 opens a new frame there.
            case ZRPOS:
                Reposition(BytesPosition(header_.bytes));
                ++blockErrors_;
                ++totalErrors_;
                // Smaller blocks cost less to repeat on a bad line: 1024 becomes 512, then 256,
                // where it stays.
                if (blockSize_ > 256) blockSize_ /= 2;
                slowed_ = true;
                goodFramesSinceSlow_ = 0;
                FlushOut();
                transmitState_ = 5;
                return kStepBusy;
            default:
                SendBinary(ZNAK, PositionBytes(0));
                break;
            }
            return kStepBusy;
        }
        if (ev == HeaderEvent::kBadCrc) {
            ClearStatus();
            SendBinary(ZNAK, PositionBytes(0));
            return kStepBusy;
        }
        // The subpacket goes out whole or not at all, with 30 bytes to spare. Until it fits, calls
        // come back here and go on listening for a ZRPOS.
        if (OutFree() > static_cast<int32_t>(escapedLength_) + 30) {
            PutLine(workBuffer_.data(), escapedLength_);
            // The position moves when the block is queued, not when it is built, so it matches
            // what has been handed to the line.
            filePosition_ += dataLength_;
            bytesTransferred_ += dataLength_;
            bytesRemaining_ = std::max<int64_t>(fileSize_ - filePosition_, 0);
            forceStatus_ = true;
            if (frameEnd_ == ZCRCE) {
                transmitState_ = 8;
            } else if (frameEnd_ == ZCRCW) {
                StartTimer(timer_, TransferWait);
                transmitState_ = 9;
            } else {
                transmitState_ = 6;
            }
            return kStepBusy;
        }
        if (TimerExpired(timer_)) {
            SetStatus(kStatusNoRoom);
            transmitState_ = 14;
            return kStepBusy;
        }
        return kStepWaiting;
    case 8:
        sendPosition_ = filePosition_;
        SendBinary(ZEOF, PositionBytes(filePosition_));
        StartTimer(timer_, TransferWait);
        transmitState_ = 10;
        return kStepBusy;
    case 9:
        if (ev == HeaderEvent::kTimeout || ev == HeaderEvent::kBadCrc) {
            ClearStatus();
            transmitState_ = ++blockErrors_ > kMaxDataErrors ? 14 : 5;
            if (transmitState_ == 14) SetStatus(kStatusTimedOut);
            return kStepBusy;
        }
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        if (header_.type == ZACK) {
            // State 5 opens a new ZDATA frame and starts the window count again.
            transmitState_ = 5;
        } else if (header_.type == ZABORT || header_.type == ZCAN) {
            SetStatus(kStCancelRequested);
            transmitState_ = 14;
        } else if (header_.type == ZRPOS) {
            Reposition(BytesPosition(header_.bytes));
            ++blockErrors_;
            if (blockSize_ > 256) blockSize_ /= 2;
            slowed_ = true;
            goodFramesSinceSlow_ = 0;
            FlushOut();
            transmitState_ = 5;
        } else {
            SendBinary(ZNAK, PositionBytes(0));
        }
        return kStepBusy;
    // Lets the queued data and the ZEOF go out before the wait for an answer starts, so that a
    // slow line does not use up finishWait_.
    case 10:
        if (OutUsed() > 1) {
            if (TimerExpired(timer_)) {
                SetStatus(kStatusTimedOut);
                transmitState_ = 14;
                return kStepBusy;
            }
            return kStepWaiting;
        }
        StartTimer(timer_, finishWait_);
        transmitState_ = 11;
        return kStepBusy;
    case 11:
        if (ev == HeaderEvent::kTimeout || ev == HeaderEvent::kBadCrc) return SendAgainOrGiveUp(kMaxDataErrors, 8);
        if (ev != HeaderEvent::kHeader) return kStepWaiting;
        switch (header_.type) {
        // Either answer closes the file and goes on to the next one.
        case ZRINIT:
        case ZSKIP:
            CloseSendFile();
            ClearStatus();
            LogFile(kEvSent);
            transmitState_ = 2;
            return kStepBusy;
        case ZACK:
            return kStepWaiting;
        case ZABORT:
        case ZCAN:
            SetStatus(kStCancelRequested);
            transmitState_ = 14;
            return kStepBusy;
        // Even after the ZEOF the receiver may lack data, so the file stays open until state 11
        // has its answer.
        case ZRPOS:
            Reposition(BytesPosition(header_.bytes));
            ++blockErrors_;
            if (blockSize_ > 256) blockSize_ /= 2;
            slowed_ = true;
            goodFramesSinceSlow_ = 0;
            FlushOut();
            transmitState_ = 5;
            return kStepBusy;
        default:
            return kStepWaiting;
        }
    case 12:
        sendPosition_ = filePosition_;
        SendHex(ZFIN, PositionBytes(0));
        StartTimer(timer_, finishWait_);
        transmitState_ = 13;
        return kStepBusy;
    case 13:
        // "OO" is sent only in answer to the receiver's ZFIN.
        if (ev == HeaderEvent::kHeader && header_.type == ZFIN) {
            PutLine("OO");
            transmitState_ = 15;
            return kStepBusy;
        }
        // A time-out, a bad CRC or another header also ends the batch, without an error, since no
        // file is left to send.
        if (ev == HeaderEvent::kNone) return kStepWaiting;
        ClearStatus();
        transmitState_ = 15;
        return kStepBusy;
    case 14:
        // The file may already be closed here, for example after a failed handshake; then there is
        // nothing to log as failed.
        if (fileOpen_) {
            CloseSendFile();
            LogFile(kEvSendFailed);
        }
        transmitState_ = 15;
        return kStepBusy;
    case 15:
        if (port_) port_->DrainOutBuffer(18);
        EndStatus();
        DropInput();
        SetProtocolActive(false);
        // NextFile found nothing at all and no other error explains it.
        if (status_ == 0 && !fileWasSent_) SetStatus(kStNoMatchingFiles);
        transmitState_ = 16;
        return kStepBusy;
    default:
        return kStepDone;
    }
}

}  // namespace orv
