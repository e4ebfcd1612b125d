/*
 * Runs the Ymodem batch on top of the Xmodem engine: for each file it exchanges a block 0 with
 * name, size and date, then hands the data to XmodemObj. TransmitStep and ReceiveStep are state
 * machines that do a little work per call and return kStepBusy, kStepWaiting or kStepDone, so
 * PrepareTransmit or PrepareReceive must run first to set batchState_. Sending uses states 0 to 11
 * and receiving 12 to 22, both in that one field. Block 0 and the file data share blockBuffer_ and
 * the counters with the engine, so the steps between them set block size and file size anew.
 */
#include "protocols/ymodem.h"

#include <algorithm>
#include <cstring>

#include "core/ports.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/octal.h"
#include "protocols/receivedname.h"

namespace orv {

namespace {

// The latest date a header may carry (the year 9999).
constexpr int64_t kLatestDate = 253402300799;

}  // namespace

int64_t ParseHeaderSize(std::string_view s) {
    // Ten digits keep the sum below 10^10, far from overflowing int64_t. The real limit is tested
    // at the end: 2147483647 passes, 2147483648 gives -1.
    if (s.empty() || s.size() > 10) return -1;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v > INT32_MAX ? -1 : v;
}

bool ParseHeaderDate(std::string_view s, int64_t& date) {
    date = 0;
    int64_t v = 0;
    // A well-formed zero is refused too, so a `date` of 0 can stand for "no date" in ReceiveStep.
    if (OctalToLong(s, v) != OctalResult::kOk || v <= 0 || v > kLatestDate) return false;
    date = v;
    return true;
}

YmodemObj::YmodemObj(PortObj* port, bool useLongBlocks, bool streaming, uint32_t options)
    : XmodemObj(port, useLongBlocks, streaming, options) {
    useLongBlocks_ = useLongBlocks;
    streaming_ = streaming;
    batchProtocol_ = true;
    protocolKind_ = streaming ? kYmodemG : kYmodem;
    if (streaming) turnaroundMs_ = 0;
    EotConfirmCount = 0;
    ExistsMode = 1;
}

size_t YmodemObj::BuildHeader(std::string_view fileName, bool fullPath, int64_t size, int64_t date,
                              uint8_t* out) {
    // The clearing also supplies the zero after the last field and the padding of the block;
    // neither is written below.
    std::memset(out, 0, 1024);
    std::string name(fileName);
    if (!fullPath) {
        // Cuts after the last separator of any of the three kinds, so "C:\DIR\A.TXT" becomes
        // "A.TXT" and then, through the loop below, "a.txt".
        size_t cut = name.find_last_of("/\\:");
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    for (char& c : name) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    // With the name capped at 1000 bytes and its zero added, n is at most 1001, which leaves 22
    // bytes for size and date.
    if (name.size() > 1000) name.resize(1000);
    size_t n = name.size();
    std::memcpy(out, name.data(), n);
    out[n++] = 0;
    std::string rest = std::to_string(size);
    if (date > 0) rest += " " + OctalStr(date);
    // One byte is held back so that the block still ends in a zero. For "a.txt" with size 1234 and
    // no date, n is 6, take is 4 and the result is 10.
    size_t take = std::min(rest.size(), 1024 - n - 1);
    std::memcpy(out + n, rest.data(), take);
    return n + take;
}

void YmodemObj::PrepareTransmit() {
    CommonTransmitPrep();
    batchHeaderSent_ = false;
    handshakeSeen_ = false;
    ResetStats();
    SetStatus(kStHandshake);
    BeginStatus();
    ClearStatus();
    batchState_ = 0;
}

// Shared by both ways out of a send: at once after an abort or cancel in state 8, or after the
// last reply in state 10.
void YmodemObj::FinishBatch() {
    EndStatus();
    SetProtocolActive(false);
}

// States 0 and 1 wait for the receiver's handshake, 2 to 5 send block 0 and get it acknowledged, 6
// and 7 send the file through the engine, and 8 to 10 end the batch. A file sent without error
// leads back to state 0, as the next block 0 needs a new handshake.
int YmodemObj::TransmitStep() {
    // An abort goes through state 8 like other endings, so the open file is closed there. From
    // state 8 on the batch is already ending and the test is skipped.
    if (batchState_ < 7 && CheckUserAbort()) {
        LogFile(kEvSendFailed);
        batchState_ = 8;
    }
    if (batchState_ != 7 && batchState_ < 11) PeriodicStatus();
    switch (batchState_) {
    case 0:
        batchState_ = 1;
        handshakeCount_ = 0;
        if (!StartHandshakeWait()) batchState_ = 8;
        return kStepBusy;
    case 1:
        if (CharWaiting()) {
            if (ProcessHandshake()) {
                handshakeSeen_ = true;
                StartTimer(blockTimer_, 1);
                blockErrors_ = 0;
                if (streaming_) maxBlockErrors_ = 0;
                batchState_ = 2;
                return kStepBusy;
            }
            if (status_ == kStXmInitCancelled) {
                batchState_ = 8;
                return kStepBusy;
            }
            ClearStatus();
            if (!StartHandshakeWait()) batchState_ = 8;
        } else if (TimerExpired(replyTimer_)) {
            if (!StartHandshakeWait()) batchState_ = 8;
        }
        return kStepWaiting;
    case 2: {
        headerSent_ = false;
        if (!NextFile()) {
            batchState_ = 8;
            return kStepBusy;
        }
        // The real name and size are put aside here and below, because fileName_ and fileSize_
        // describe block 0 itself while it is being sent. State 6 puts them back.
        batchFileName_ = fileName_;
        if (!OpenSendFile()) {
            // The batch still ends properly: state 8 sends the end block.
            LogFile(kEvSendFailed);
            batchState_ = 8;
            return kStepBusy;
        }
        headerFileSize_ = fileSize_;
        size_t len = BuildHeader(batchFileName_, (options_ & kOptSendFullPath) != 0, fileSize_,
                                 fileDate_, headerBuffer_.data());
        // Block 0 goes out short when its contents fit: a length of 128 still takes the short
        // block, 129 needs the 1024-byte one.
        bool shortBlock = len <= 128;
        fileSize_ = bytesRemaining_ = shortBlock ? 128 : 1024;
        bytesTransferred_ = 0;
        elapsedTicks_ = 0;
        fileName_.clear();
        blockRemaining_ = 0;
        blockOffset_ = 0;
        std::memcpy(blockBuffer_.data(), headerBuffer_.data(), 1024);
        blockSize_ = shortBlock ? 128 : 1024;
        startChar_ = shortBlock ? kSOH : kSTX;
        batchState_ = 3;
        return kStepBusy;
    }
    case 3:
        // State 5 returns here to repeat the block after an error, so number and offset are set on
        // every pass; blockErrors_ is left alone so that the repeats add up.
        blockNumber_ = 0;
        blockOffset_ = 0;
        if (!SendBlock()) {
            batchState_ = 8;
            return kStepBusy;
        }
        batchHeaderSent_ = true;
        StartTimer(replyTimer_, 1092);
        batchState_ = 4;
        return kStepBusy;
    case 4:
        // The wait for the reply starts only when the output has almost drained, so that time
        // spent sending the block does not use up ackWait_. The 1092 ticks bound the draining
        // itself.
        if (OutUsed() < 2 || TimerExpired(replyTimer_)) {
            StartTimer(replyTimer_, ackWait_);
            batchState_ = 5;
        }
        return kStepWaiting;
    case 5:
        if (CharWaiting()) {
            // When streaming, a waiting byte is enough to go on. It is not read here, so it is
            // still in the input when the engine starts.
            if (streaming_) {
                batchState_ = 6;
                return kStepBusy;
            }
            if (GetBlockAck()) {
                batchState_ = 6;
                return kStepBusy;
            }
            if (status_ == kStCancelRequested) {
                batchState_ = 8;
                return kStepBusy;
            }
            // A cancel character has been counted but no cancel declared yet: keep waiting for
            // more without counting an error or repeating the block.
            if (canCount_ > 0 && status_ == 0) return kStepWaiting;
            ClearStatus();
            ++blockErrors_;
            ++totalErrors_;
            // Streaming sets maxBlockErrors_ to 0, but block 0 can still be repeated, hence the
            // floor of 5: errors one to five send it again, the sixth ends the batch.
            batchState_ = blockErrors_ > std::max(maxBlockErrors_, 5) ? 8 : 3;
            if (batchState_ == 8) SetStatus(kStTooManyErrors);
            return kStepBusy;
        }
        if (TimerExpired(replyTimer_)) {
            ++blockErrors_;
            ++totalErrors_;
            if (blockErrors_ > std::max(maxBlockErrors_, 5)) {
                SetStatus(kStatusTimedOut);
                batchState_ = 8;
            } else {
                batchState_ = 3;
            }
        }
        return kStepWaiting;
    // Turns the object from sending block 0 to sending data. XmodemObj::PrepareTransmit is not
    // called; instead its fields are set by hand and state_ is put to 0 to start the engine.
    // headerSent_ makes FirstBlockNumber() return 1, so the data is numbered from 1.
    case 6:
        bytesTransferred_ = 0;
        elapsedTicks_ = 0;
        ++statusNesting_;
        fileName_ = batchFileName_;
        fileSize_ = bytesRemaining_ = headerFileSize_;
        useLongBlocks_ = true;
        blockSize_ = 1024;
        startChar_ = kSTX;
        headerSent_ = true;
        checkKind_ = kChecksum;
        forceStatus_ = true;
        state_ = 0;
        batchState_ = 7;
        return kStepBusy;
    case 7: {
        int r = XmodemObj::TransmitStep();
        if (r == kStepDone) {
            // One finished file does not end the batch, so the protocol is marked active again; an
            // error skips the remaining files.
            batchState_ = status_ != 0 ? 8 : 0;
            SetProtocolActive(true);
            return kStepBusy;
        }
        return r;
    }
    case 8:
        batchState_ = 9;
        CloseSendFile();
        // After an abort or a cancel no end block is sent, and the batch goes straight to its last
        // state.
        if (status_ == kStatusUserAbort || status_ == kStCancelRequested) {
            FinishBatch();
            batchState_ = 11;
            return kStepBusy;
        }
        // Without a handshake no receiver has shown itself, so there is nobody to send an end
        // block to.
        if (handshakeSeen_) {
            // The end of the batch: block 0 of 128 zero bytes.
            blockNumber_ = 0;
            std::memset(blockBuffer_.data(), 0, 128);
            blockSize_ = 128;
            startChar_ = kSOH;
            blockRemaining_ = 0;
            blockOffset_ = 0;
            blockErrors_ = 0;
            // SendBlock may change the status, but the caller must see how the batch went, not how
            // its end block did.
            int32_t kept = status_;
            SendBlock();
            status_ = kept;
        }
        StartTimer(replyTimer_, streamEotWait_);
        return kStepBusy;
    case 9:
        if (OutUsed() < 2 || TimerExpired(replyTimer_)) {
            StartTimer(replyTimer_, ackWait_);
            batchState_ = 10;
        }
        return kStepWaiting;
    case 10:
        // Any reply or none at all will do: the byte is read and dropped, since the batch ends
        // either way.
        if (CharWaiting() || TimerExpired(replyTimer_)) {
            uint8_t ch;
            if (CharWaiting()) ReadChar(ch);
            batchState_ = 11;
            FinishBatch();
            return kStepBusy;
        }
        return kStepWaiting;
    default:
        return kStepDone;
    }
}

void YmodemObj::PrepareReceive() {
    XmodemObj::PrepareReceive();
    ResetStats();
    BeginStatus();
    // This must follow the base call and the reset; state 12 then begins the wait for the first
    // block 0.
    batchState_ = 12;
}

// Splits block 0 into a zero-terminated name and the fields after it, then readies the engine for
// the file's data. It returns false when no local path can be made from the name. For "a.txt", a
// zero and "1234 7654321", the size is 1234 and the date is the octal number 7654321.
bool YmodemObj::ReadHeader() {
    const uint8_t* h = blockBuffer_.data();
    size_t len = static_cast<size_t>(blockSize_);
    size_t i = 0;
    while (i < len && i < 254 && h[i] != 0) ++i;
    std::string sent(reinterpret_cast<const char*>(h), i);
    while (i < len && h[i] != 0) ++i;
    ++i;
    auto field = [&](size_t& at) {
        size_t start = at;
        while (at < len && at - start < 255 && h[at] != 0 && h[at] != ' ') ++at;
        std::string f(reinterpret_cast<const char*>(h + start), at - start);
        if (at < len && h[at] == ' ') ++at;
        return f;
    };
    // A block that ends with the name leaves i at or past len, so both fields are empty and the
    // size counts as unknown.
    std::string sizeText = i < len ? field(i) : std::string();
    // A date is looked for only when a space ended the size; h[i - 1] is that space, which field()
    // has stepped over.
    std::string dateText = i < len && h[i - 1] == ' ' ? field(i) : std::string();
    int64_t size = ParseHeaderSize(sizeText);
    // An unknown size becomes 0, which later keeps state 20 from trimming the file.
    fileSize_ = size < 0 ? 0 : size;
    bytesRemaining_ = fileSize_;
    headerFileDate_ = 0;
    if (!dateText.empty()) {
        if (!ParseHeaderDate(dateText, headerFileDate_)) {
            // A bad date is only a warning. The status is cleared after it is shown, so that it
            // does not look like a failed transfer to later steps.
            SetStatus(kStBadDate + kWarning);
            ShowStatus(false, false);
            ClearStatus();
        }
    }
    bytesTransferred_ = 0;
    elapsedTicks_ = 0;
    checkKind_ = kCrc16;
    useLongBlocks_ = true;
    blockSize_ = 1024;
    headerSent_ = true;
    headerFileSize_ = fileSize_;
    std::string path;
    auto name = SanitizeReceivedName(sent);
    if (!name) {
        // On failure fileName_ keeps the name as sent, so it is in place when state 17 logs the
        // skipped file.
        fileName_ = sent;
        return false;
    }
    std::string upper = *name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!ReceivedPath(upper, path)) {
        fileName_ = sent;
        return false;
    }
    fileName_ = path;
    return true;
}

// States 12 to 14 ask for a block 0, 15 and 16 read it, 17 checks and parses it, 19 and 20 receive
// the file, and 21 closes the batch. After each good file it returns to 12, until an empty block 0
// or an error leads to 21.
int YmodemObj::ReceiveStep() {
    // A block already read is dealt with before an abort is looked at.
    bool reading = batchState_ == 17 || batchState_ == 19 || batchState_ == 20;
    if (batchState_ < 21 && !reading && CheckUserAbort()) batchState_ = 21;
    if (batchState_ != 20 && batchState_ < 21 && statusNesting_ > 0) PeriodicStatus();
    switch (batchState_) {
    case 12:
        fileSize_ = bytesRemaining_ = bytesTransferred_ = 0;
        elapsedTicks_ = 0;
        blockNumber_ = 0;
        blockErrors_ = 0;
        maxBlockErrors_ = 5;
        fileName_.clear();
        headerBuffer_.fill(0);
        frameOverhead_ = 4;
        checkKind_ = kCrc16;
        useLongBlocks_ = false;
        StartTimer(replyTimer_, 9);
        batchState_ = 13;
        return kStepBusy;
    case 13:
        if (TimerExpired(replyTimer_)) {
            handshakeSent_ = HandshakeChar();
            PutByte(handshakeSent_);
            canCount_ = eotCount_ = 0;
            StartTimer(replyTimer_, HandshakeWait);
            firstBlockPending_ = true;
            batchState_ = 14;
        }
        return kStepWaiting;
    case 14:
        if (CharWaiting()) {
            batchState_ = 15;
            return kStepBusy;
        }
        if (TimerExpired(replyTimer_)) {
            if (!CountError()) {
                batchState_ = 21;
                return kStepBusy;
            }
            // From the fourth counted error on, a sender that may not know CRC-16 is asked for
            // checksum blocks with NAK. The check shrinks from two bytes to one, so frameOverhead_
            // drops from 4 to 3. Streaming has no such fallback.
            if (blockErrors_ >= 4 && !streaming_) {
                checkKind_ = kChecksum;
                frameOverhead_ = 3;
                handshakeSent_ = kNAK;
            }
            PutByte(handshakeSent_);
            StartTimer(replyTimer_, HandshakeWait);
        }
        return kStepWaiting;
    case 15:
        if (CharWaiting()) {
            uint8_t ch = 0;
            if (WaitBlockStart(ch)) {
                if (ch == kSOH || ch == kSTX) {
                    blockSize_ = ch == kSOH ? 128 : 1024;
                    if (firstBlockPending_) StartTimer(blockTimer_, 1);
                    receivedCount_ = 0;
                    if (streaming_) maxBlockErrors_ = 0;
                    StartTimer(replyTimer_, ackWait_);
                    batchState_ = 16;
                } else if (ch == kCAN) {
                    eotCount_ = 0;
                    // Cancel bytes must come three times before they count, and another accepted
                    // byte resets canCount_, so one stray byte does not stop the batch.
                    if (++canCount_ >= 3) {
                        CancelTransfer();
                        batchState_ = 21;
                    }
                } else {
                    canCount_ = 0;
                    // The first end byte is answered with NAK, and the batch ends only on the
                    // second, which guards against line noise.
                    if (++eotCount_ >= 2) {
                        PutByte(kACK);
                        batchState_ = 21;
                    } else {
                        PutByte(kNAK);
                    }
                }
                return kStepBusy;
            }
            ClearStatus();
            return kStepWaiting;
        }
        if (TimerExpired(replyTimer_)) {
            if (!CountError()) {
                batchState_ = 21;
                return kStepBusy;
            }
            FlushIn();
            batchState_ = 13;
        }
        return kStepWaiting;
    case 16: {
        // The start byte was taken in state 15; what remains is block number, its complement, data
        // and check. The largest case is 4 + 1024 = 1028 bytes, which fits blockBuffer_.
        int32_t want = frameOverhead_ + blockSize_;
        while (receivedCount_ < want && CharWaiting()) {
            int32_t got = 0;
            port_->GetBlockDirect(blockBuffer_.data() + receivedCount_, want - receivedCount_, got, CharSet{});
            if (got <= 0) break;
            receivedCount_ += got;
            // Each arrival restarts the timer, so ackWait_ limits the gap between pieces and not
            // the time for the whole block.
            StartTimer(replyTimer_, ackWait_);
        }
        if (receivedCount_ >= want) {
            batchState_ = 17;
            return kStepBusy;
        }
        if (TimerExpired(replyTimer_)) {
            if (!CountError()) {
                batchState_ = 21;
                return kStepBusy;
            }
            batchState_ = 12;
        }
        return kStepWaiting;
    }
    case 17: {
        uint8_t reply = kNAK;
        int32_t length = 0;
        // The empty test and ReadHeader both read blockBuffer_ from index 0, so they rely on
        // CheckBlock leaving the block's contents there.
        CheckBlock(reply, length, blockBuffer_.data());
        SendReplyChar(reply);
        if (status_ != 0) {
            // These failures cannot be mended by a repeat, as a streaming sender does not send
            // blocks again. Other errors go back to state 14 to await the block once more.
            if (streaming_ || status_ == kStWrongBlock || status_ == kStatusTimedOut) {
                batchState_ = 21;
            } else {
                ClearStatus();
                batchState_ = 14;
                StartTimer(replyTimer_, HandshakeWait);
            }
            return kStepBusy;
        }
        bool empty = std::all_of(blockBuffer_.begin(), blockBuffer_.begin() + 119,
                                 [](uint8_t b) { return b == 0; });
        if (empty) {
            batchState_ = 21;
            return kStepBusy;
        }
        if (!ReadHeader()) {
            // A name that may not be created ends the batch.
            SetStatus(kStFileRejected + kWarning);
            LogFile(kEvReceiveSkipped);
            CancelTransfer();
            batchState_ = 21;
            return kStepBusy;
        }
        batchState_ = 19;
        return kStepBusy;
    }
    case 19:
        // The qualified call matters: the override in YmodemObj would reset the statistics and put
        // batchState_ back to 12.
        XmodemObj::PrepareReceive();
        batchState_ = 20;
        return kStepBusy;
    case 20: {
        int r = XmodemObj::ReceiveStep();
        if (r != kStepDone) return r;
        SetProtocolActive(true);
        if (status_ != 0) {
            batchState_ = 21;
            return kStepBusy;
        }
        std::string host = platform::HostPath(fileName_);
        int fd = -1;
        if (platform::OpenHostFile(host, 0x42, platform::OpenAction::kOpenExisting, fd) == 0) {
            int64_t len = 0;
            platform::FileLengthFd(fd, len);
            // Data arrives in whole blocks, so the tail may be padding. With a header size of 1500
            // and 2048 bytes stored, the excess of 548 is cut off. An excess of 1024 or more is
            // not mere padding and is left as it is.
            if (headerFileSize_ != 0 && len > headerFileSize_ && len - headerFileSize_ < 1024) {
                int32_t rc = platform::TruncateFd(fd, headerFileSize_);
                if (rc != 0) {
                    SetStatus(rc + kWarning);
                    ClearStatus();
                }
            }
            // The date is set after the trimming, because changing a file's length renews its
            // modification time.
            if (headerFileDate_ != 0) {
                int32_t rc = platform::SetMTimeFd(fd, headerFileDate_);
                // Neither a failed trim nor a failed date spoils the received data, so both are
                // reported as warnings and the batch goes on.
                if (rc != 0) {
                    SetStatus(rc + kWarning);
                    ClearStatus();
                }
                fileDate_ = headerFileDate_;
            }
            platform::FileLengthFd(fd, fileSize_);
            platform::CloseFd(fd);
        }
        batchState_ = 12;
        StartTimer(replyTimer_, HandshakeWait);
        forceStatus_ = true;
        return kStepBusy;
    }
    case 21:
        EndStatus();
        batchState_ = 22;
        SetProtocolActive(false);
        return kStepBusy;
    default:
        return kStepDone;
    }
}

}  // namespace orv
