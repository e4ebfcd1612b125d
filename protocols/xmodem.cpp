/*
 * Moves a file over the line in Xmodem blocks of 128 or 1024 bytes, as a state machine that the
 * caller steps until it reports done. PrepareTransmit leads into TransmitStep (states 0 to 12),
 * PrepareReceive into ReceiveStep (states 13 to 20). Outgoing data passes from ReadSendBlock
 * through blockBuffer_ to SendBlock, and GetBlockAck moves the position on; incoming data fills
 * the same buffer, is verified by CheckBlock and then written. The outcome travels in status_: the
 * closing states 11 and 19 take kStEndOfFile as success and anything else as failure, so the order
 * of calls that set or clear it matters.
 */
#include "protocols/xmodem.h"

#include <algorithm>
#include <cstring>

#include "core/ports.h"
#include "protocols/blockcheck.h"

namespace orv {

XmodemObj::XmodemObj(PortObj* port, bool useLongBlocks, bool streaming, uint32_t options)
    : ProtocolObj(port, options) {
    ackWait_ = 91;
    maxBlockErrors_ = 5;
    blockOverhead_ = 5;
    turnaroundMs_ = 1000;
    streamEotWait_ = 182;
    streaming_ = streaming;
    // A streaming transfer has no use for short blocks, so the caller's choice is overridden. With
    // EotConfirmCount at 0 the receiver accepts the first EOT.
    if (streaming) {
        EotConfirmCount = 0;
        useLongBlocks = true;
        turnaroundMs_ = 0;
    }
    checkKind_ = kCrc16;
    // Must come after streaming_ is set, because SetBlockSize derives the protocol kind from it.
    SetBlockSize(useLongBlocks);
}

void XmodemObj::SetBlockSize(bool longBlocks) {
    useLongBlocks_ = longBlocks;
    blockSize_ = longBlocks ? 1024 : 128;
    startChar_ = longBlocks ? kSTX : kSOH;
    // Relies on the order of the kinds: those up to kXmodem1KG stay in the Xmodem family, those
    // above stay Ymodem. Within Xmodem, short blocks give plain kXmodem whatever streaming_ says.
    if (protocolKind_ <= kXmodem1KG) {
        protocolKind_ = !longBlocks ? kXmodem : streaming_ ? kXmodem1KG : kXmodem1K;
    } else {
        protocolKind_ = streaming_ ? kYmodemG : kYmodem;
    }
}

// The character a receiver opens with tells the sender what to use: 'G' for streaming, 'C' for
// CRC-16, NAK for the checksum.
uint8_t XmodemObj::HandshakeChar() {
    if (streaming_) return 'G';
    return checkKind_ == kCrc16 ? 'C' : kNAK;
}

// Returns false once the allowance is used up. With maxBlockErrors_ at 5, five errors pass and the
// sixth sets kStatusTimedOut; at 0, as in streaming, the first one is fatal.
bool XmodemObj::CountError() {
    ++blockErrors_;
    ++totalErrors_;
    if (blockErrors_ > maxBlockErrors_) {
        SetStatus(kStatusTimedOut);
        return false;
    }
    return true;
}

// The receiver's opening character decides the check and whether we stream, even if the object was
// built otherwise. Success means status_ is still 0; the caller clears the status of an unexpected
// character before it waits again.
bool XmodemObj::ProcessHandshake() {
    uint8_t ch = 0;
    if (!ReadChar(ch)) {
        ++blockErrors_;
        ++totalErrors_;
        return false;
    }
    switch (ch) {
    case kCAN:
        SetStatus(kStXmInitCancelled);
        break;
    case kNAK:
        checkKind_ = kChecksum;
        break;
    case 'C':
        checkKind_ = kCrc16;
        if (protocolKind_ == kXmodem) protocolKind_ = kXmodemCrc;
        break;
    case 'G':
        checkKind_ = kCrc16;
        streaming_ = true;
        break;
    default:
        ++blockErrors_;
        ++totalErrors_;
        SetStatus(kStUnexpectedChar);
    }
    return status_ == 0;
}

// Timeouts and wrong characters both come through here, so one counter bounds the whole handshake.
// With HandshakeRetries at 10, ten waits are started and the eleventh call fails.
bool XmodemObj::StartHandshakeWait() {
    StartTimer(replyTimer_, HandshakeWait);
    ++handshakeCount_;
    if (handshakeCount_ > HandshakeRetries) {
        SetStatus(kStatusTimedOut);
        return false;
    }
    return true;
}

void XmodemObj::PrepareTransmit() {
    CommonTransmitPrep();
    ResetStats();
    checkKind_ = kChecksum;
    BeginStatus();
    // With no file to send the state goes straight to 12, and the first TransmitStep reports done.
    if (!NextFile()) {
        EndStatus();
        SetProtocolActive(false);
        state_ = 12;
        return;
    }
    forceStatus_ = true;
    state_ = 0;
}

// Does one small piece of work per call. kStepBusy asks to be called again at once, kStepWaiting
// says that progress depends on the line or a timer. A user abort in any state before 11 leads to
// 11, where the file is closed and the result logged once.
int XmodemObj::TransmitStep() {
    if (state_ < 11 && CheckUserAbort()) state_ = 11;
    if (state_ < 11) PeriodicStatus();
    switch (state_) {
    case 0:
        ResetStats();
        lastBlock_ = false;
        LogFile(kEvSendStart);
        if (!OpenSendFile()) {
            state_ = 11;
            return kStepBusy;
        }
        blockNumber_ = FirstBlockNumber();
        // Restored for each file, because a streaming file before it may have set the limit to 0.
        maxBlockErrors_ = 5;
        // A single waiting byte is kept, as it may be the receiver's handshake; a longer backlog
        // is thrown away.
        if (port_ && port_->InBuffUsed() > 1) FlushIn();
        handshakeCount_ = 0;
        state_ = StartHandshakeWait() ? 1 : 11;
        return kStepBusy;
    case 1:
        if (CharWaiting()) {
            if (ProcessHandshake()) {
                // Not a timeout: GetBlockAck reads this timer for the elapsed time, so the clock
                // starts when the receiver is ready.
                StartTimer(blockTimer_, 1);
                filePosition_ = 0;
                if (streaming_) maxBlockErrors_ = 0;
                state_ = 2;
                return kStepBusy;
            }
            if (status_ == kStXmInitCancelled) {
                state_ = 11;
                return kStepBusy;
            }
            ClearStatus();
            if (!StartHandshakeWait()) state_ = 11;
        } else if (TimerExpired(replyTimer_)) {
            if (!StartHandshakeWait()) state_ = 11;
        }
        return kStepWaiting;
    case 2:
        // A chunk is read at the current block size. If SendBlock later falls back to 128 bytes,
        // blockOffset_ walks through the chunk, so 1024 bytes go out as eight blocks at offsets 0
        // to 896.
        bytesToSend_ = blockSize_;
        blockRemaining_ = blockSize_;
        blockOffset_ = 0;
        blockErrors_ = 0;
        lastBlock_ = ReadSendBlock(bytesToSend_, blockBuffer_.data());
        if (status_ != 0) {
            state_ = 11;
            return kStepBusy;
        }
        StartTimer(replyTimer_, TransferWait);
        state_ = 3;
        return kStepBusy;
    case 3:
        // The largest frame adds 5 bytes to the data (three in front, two of CRC), so a block is
        // started only when all of it fits.
        if (OutFree() > blockSize_ + 5) {
            state_ = 4;
        } else if (TimerExpired(replyTimer_)) {
            SetStatus(kStatusNoRoom);
            state_ = 11;
        }
        return kStepWaiting;
    case 4:
        // A chunk without bytes makes no block; the transfer goes on to the EOT.
        if (bytesToSend_ <= 0) {
            state_ = 8;
            return kStepBusy;
        }
        if (status_ != 0) {
            CancelTransfer();
            state_ = 11;
            return kStepBusy;
        }
        if (!SendBlock()) {
            FlushOut();
            state_ = 11;
            return kStepBusy;
        }
        if (streaming_) {
            state_ = 6;
        } else {
            StartTimer(replyTimer_, 1092);
            state_ = 5;
        }
        forceStatus_ = true;
        return kStepBusy;
    case 5:
        // The wait for the answer starts when the output has drained, so the time a slow line
        // needs for the block is not taken from the receiver's reply time.
        if (OutUsed() <= 1 || TimerExpired(replyTimer_)) {
            StartTimer(replyTimer_, ackWait_);
            state_ = 6;
        }
        return kStepWaiting;
    case 6:
        // Streaming enters without a waiting character, since no ACK will come and GetBlockAck
        // only looks for a cancel.
        if (CharWaiting() || streaming_) {
            if (GetBlockAck()) {
                if (blockOffset_ < bytesToSend_) {
                    // After a fall-back to short blocks the rest of the chunk
                    // goes before anything else.
                    StartTimer(replyTimer_, TransferWait);
                    state_ = 3;
                } else if (lastBlock_) {
                    // Allows twice the time a full output buffer needs. With 65535 bytes at 1000
                    // characters per second that is 65 seconds, doubled to 130. The lower limit of
                    // 1 avoids a division by zero.
                    int32_t cps = std::max(charsPerSecond_, 1);
                    int32_t outSize = port_ && port_->Record() ? port_->Record()->OutBufferSize : 65535;
                    StartTimer(replyTimer_, 2 * SecsToTicks(outSize / cps));
                    state_ = 7;
                } else {
                    state_ = 2;
                }
                return kStepBusy;
            }
            if (status_ == kStCancelRequested) {
                FlushOut();
                state_ = 11;
                return kStepBusy;
            }
            // One CAN may be noise, so the wait goes on with the timer untouched and nothing is
            // sent again until a second one or another character decides.
            if (canCount_ > 0 && status_ == 0) return kStepWaiting;
            if (status_ == kStatusTimedOut) {
                state_ = 11;
                return kStepBusy;
            }
            // A NAK or a stray character: blockOffset_ has not moved, so the same block is sent
            // again.
            ClearStatus();
            state_ = 3;
            return kStepBusy;
        }
        // Silence repeats the block too. The count has no limit here; SendBlock checks it before
        // it builds the frame.
        if (TimerExpired(replyTimer_)) {
            ++blockErrors_;
            ++totalErrors_;
            state_ = 4;
        }
        return kStepWaiting;
    case 7:
        if (OutUsed() <= 1 || TimerExpired(replyTimer_)) state_ = 8;
        return kStepWaiting;
    case 8:
        SendEot(true);
        // A streaming receiver has acknowledged nothing so far and may still be working through
        // buffered blocks, so it gets a longer wait.
        StartTimer(replyTimer_, ackWait_ + (streaming_ ? streamEotWait_ : 0));
        state_ = 10;
        return kStepBusy;
    case 9:
        SendEot(false);
        StartTimer(replyTimer_, ackWait_);
        // Checked after SendEot, which clears status_ and would wipe out the error set here.
        if (blockErrors_ > maxBlockErrors_) {
            SetStatus(kStTooManyErrors);
            state_ = 11;
        } else {
            state_ = 10;
        }
        return kStepBusy;
    case 10:
        if (CharWaiting()) {
            // True means a final answer, either ACK or cancel; state 11 tells them apart by
            // status_.
            state_ = GetEotReply() ? 11 : 9;
        } else if (TimerExpired(replyTimer_)) {
            // A receiver that never answers the EOT ends the file in bounded
            // time.
            ++blockErrors_;
            ++totalErrors_;
            state_ = 9;
        }
        return kStepWaiting;
    case 11:
        if (status_ == kStCancelRequested) FlushIn();
        CloseSendFile();
        // GetEotReply sets kStEndOfFile on the ACK. It is cleared so that a good transfer ends
        // with status 0.
        if (status_ == kStEndOfFile) {
            ClearStatus();
            LogFile(kEvSent);
        } else {
            LogFile(kEvSendFailed);
        }
        EndStatus();
        SetProtocolActive(false);
        state_ = 12;
        return kStepBusy;
    default:
        return kStepDone;
    }
}

bool XmodemObj::SendBlock() {
    // Too many errors on long blocks bring a second chance with 128-byte blocks and a new
    // allowance. The size stays short for the chunks that follow. If short blocks fail as well,
    // the transfer is cancelled.
    if (blockErrors_ > maxBlockErrors_) {
        if (useLongBlocks_ && blockSize_ == 1024) {
            blockSize_ = 128;
            startChar_ = kSOH;
            blockErrors_ = 0;
        } else {
            CancelTransfer();
            // Set after CancelTransfer, which would otherwise leave its own status or the earlier
            // one.
            SetStatus(kStTooManyErrors);
            return false;
        }
    }
    uint8_t frame[1029];
    size_t n = 0;
    // Only the low 8 bits travel: block 256 goes out as 0 with the complement 255.
    uint8_t num = static_cast<uint8_t>(blockNumber_);
    frame[n++] = startChar_;
    frame[n++] = num;
    frame[n++] = static_cast<uint8_t>(255 - num);
    const uint8_t* data = blockBuffer_.data() + blockOffset_;
    std::memcpy(frame + n, data, static_cast<size_t>(blockSize_));
    n += static_cast<size_t>(blockSize_);
    if (checkKind_ == kCrc16) {
        uint16_t crc = Crc16Buffer(data, static_cast<size_t>(blockSize_), 0);
        frame[n++] = static_cast<uint8_t>(crc >> 8);
        frame[n++] = static_cast<uint8_t>(crc);
    } else {
        frame[n++] = ChecksumBuffer(data, static_cast<size_t>(blockSize_));
    }
    PutLine(frame, n);
    return true;
}

// The byte-wise CRC is complete only after two zero bytes have followed the data, which
// SendBlockCheck supplies. The checksum keeps 8 bits: 0xF0 plus 0x20 gives 0x10.
void XmodemObj::UpdateBlockCheck(uint8_t b) {
    if (checkKind_ == kCrc16) {
        blockCheck_ = UpdateCrc16Augmented(b, blockCheck_);
    } else {
        blockCheck_ = (blockCheck_ + b) & 0xFF;
    }
}

void XmodemObj::SendBlockCheck() {
    if (checkKind_ == kCrc16) {
        UpdateBlockCheck(0);
        UpdateBlockCheck(0);
        PutByte(static_cast<uint8_t>(blockCheck_ >> 8));
        PutByte(static_cast<uint8_t>(blockCheck_));
    } else {
        PutByte(static_cast<uint8_t>(blockCheck_));
    }
}

bool XmodemObj::ReceiveBlockCheck() {
    // The block reader checks the whole block at once (CheckBlock).
    return true;
}

bool XmodemObj::GetBlockAck() {
    // Everything that marks a block as delivered moves together here, so a block without an
    // accepted reply stays current. The remaining count stops at 0 because the last block is
    // usually longer than the data left.
    auto advance = [this] {
        bytesTransferred_ += blockSize_;
        bytesRemaining_ = std::max<int64_t>(bytesRemaining_ - blockSize_, 0);
        elapsedTicks_ = ElapsedTicks(blockTimer_);
        ++blockNumber_;
        filePosition_ += blockSize_;
        blockRemaining_ -= blockSize_;
        blockOffset_ += blockSize_;
    };
    // A streamed block counts as delivered once it is handed to the line. A single CAN is enough
    // to stop, and other characters are ignored.
    if (streaming_) {
        ClearStatus();
        advance();
        if (CharWaiting()) {
            uint8_t ch = 0;
            if (ReadChar(ch) && ch == kCAN) SetStatus(kStCancelRequested);
        }
        return status_ == 0;
    }
    uint8_t ch = 0;
    if (!ReadChar(ch)) {
        ++blockErrors_;
        ++totalErrors_;
        return false;
    }
    // Another character breaks the run, so only CANs that follow each other add up to a cancel.
    if (ch != kCAN) canCount_ = 0;
    if (ch == kACK) {
        advance();
        return status_ == 0;
    }
    if (ch == kCAN) {
        if (++canCount_ >= 2) SetStatus(kStCancelRequested);
        return false;
    }
    ++blockErrors_;
    ++totalErrors_;
    SetStatus(kStUnexpectedChar + kWarning);
    return false;
}

// The first call starts new error and NAK counts and takes back the step GetBlockAck made beyond
// the last block. Repeated EOTs keep the counts, which is what limits them.
void XmodemObj::SendEot(bool first) {
    ClearStatus();
    if (first) {
        blockErrors_ = 0;
        eotNakCount_ = 0;
        --blockNumber_;
    }
    PutByte(kEOT);
}

bool XmodemObj::GetEotReply() {
    uint8_t ch = 0;
    if (!ReadChar(ch)) {
        ++blockErrors_;
        ++totalErrors_;
        return false;
    }
    if (ch == kACK) {
        SetStatus(kStEndOfFile);
        return true;
    }
    if (ch == kCAN) {
        SetStatus(kStCancelRequested);
        return true;
    }
    if (ch == kNAK) {
        // Receivers may answer an EOT with NAK to have it confirmed, as state 15 below does, so
        // the first two NAKs are not counted as errors.
        if (++eotNakCount_ >= 3) {
            ++blockErrors_;
            ++totalErrors_;
        }
        return false;
    }
    ++blockErrors_;
    ++totalErrors_;
    return false;
}

// A streaming sender expects no ACK per block, so it is swallowed here. The ACK for an EOT must
// still go out and is therefore written with PutByte.
void XmodemObj::SendReplyChar(uint8_t ch) {
    if (streaming_ && ch == kACK) return;
    PutByte(ch);
}

// Sends three CANs, as many as our own receiver needs to give up, then throws away what the peer
// still had under way. On return status_ is never 0: an earlier status is kept, otherwise it is
// kStCancelRequested. A caller that wants another status has to set it afterwards.
void XmodemObj::CancelTransfer() {
    int32_t kept = status_;
    FlushOut();
    static const uint8_t cancel[] = {kCAN, kCAN, kCAN, kBS, kBS, kBS};
    PutLine(cancel, sizeof cancel);
    if (port_) port_->DrainOutBuffer(3);
    int32_t cps = std::max(charsPerSecond_, 1);
    // The division is done in whole numbers: 1024 bytes at 960 characters per second give 1, hence
    // 18 ticks, while 128 bytes give 0 and fall to the minimum of 9.
    int32_t ticks = (blockSize_ / cps) * 18;
    if (ticks == 0) ticks = 9;
    TimerRecord t;
    StartTimer(t, ticks);
    while (!TimerExpired(t)) {
        FlushIn();
        WaitLine(55);
    }
    FlushIn();
    status_ = kept != 0 ? kept : kStCancelRequested;
}

void XmodemObj::AbortTransfer() {
    int32_t kept = status_;
    CancelTransfer();
    // The final display shows the cancel; afterwards the original status is put back, except after
    // a user abort, which stays reported as kStCancelRequested.
    SetStatus(kStCancelRequested);
    EndStatus();
    if (kept != kStatusUserAbort) SetStatus(kept);
}

// ---------------------------------------------------------------------------
// Receiving.

void XmodemObj::PrepareReceive() {
    CommonReceivePrep();
    state_ = 13;
    ResetStats();
}

void XmodemObj::FinishReceive() {
    EndStatus();
    state_ = 20;
    SetProtocolActive(false);
}

// Discards bytes until one can begin a block or end the transfer. False means the input ran out or
// a read failed. Junk also breaks a run of EOTs or CANs.
bool XmodemObj::WaitBlockStart(uint8_t& ch) {
    ClearStatus();
    blockErrors_ = 0;
    while (CharWaiting()) {
        if (!ReadChar(ch)) return false;
        if (ch == kSOH || ch == kSTX || ch == kEOT || ch == kCAN) return true;
        SetStatus(kStUnexpectedChar + kWarning);
        eotCount_ = 0;
        canCount_ = 0;
    }
    return false;
}

int XmodemObj::ReceiveStep() {
    // State 17 is left out so that a block that has fully arrived is still checked and written
    // before an abort takes effect.
    if (state_ < 18 && state_ != 17 && CheckUserAbort()) state_ = 19;
    if (state_ < 18) PeriodicStatus();
    switch (state_) {
    case 13: {
        SetStatus(kStHandshake);
        BeginStatus();
        if (fileName_.empty()) {
            SetStatus(kStNoFileName);
            FinishReceive();
            return kStepBusy;
        }
        // Only a bare name is turned into a path by ReceivedPath; one that already holds a
        // separator or a colon is used as it stands.
        if (fileName_.find_first_of("/\\:") == std::string::npos) {
            std::string path;
            if (!ReceivedPath(fileName_, path)) {
                SetStatus(kStFileRejected + kWarning);
                LogFile(kEvReceiveSkipped);
                FinishReceive();
                return kStepBusy;
            }
            fileName_ = path;
        }
        ClearStatus();
        LogFile(kEvReceiveStart);
        if (!Accept()) {
            CancelTransfer();
            SetStatus(kStFileRejected + kWarning);
            state_ = 18;
            return kStepBusy;
        }
        if (!OpenReceiveFile()) {
            CancelTransfer();
            state_ = 19;
            return kStepBusy;
        }
        filePosition_ = 0;
        // Remembered because state 14 repeats it on each timeout and may change it to NAK.
        handshakeSent_ = HandshakeChar();
        SendReplyChar(handshakeSent_);
        blockNumber_ = 1;
        eotCount_ = 0;
        canCount_ = 0;
        maxBlockErrors_ = 5;
        anyBlockReceived_ = false;
        StartTimer(replyTimer_, HandshakeWait);
        firstBlockPending_ = true;
        // Counts the bytes besides the data: number, complement and one or two check bytes. The
        // start character has been consumed by then, so a 1024-byte CRC block needs 1028 bytes.
        frameOverhead_ = checkKind_ == kCrc16 ? 4 : 3;
        state_ = 14;
        return kStepBusy;
    }
    case 14:
        if (CharWaiting()) {
            state_ = 15;
            return kStepWaiting;
        }
        if (TimerExpired(replyTimer_)) {
            if (!CountError()) {
                state_ = 19;
                return kStepBusy;
            }
            // A sender that ignores 'C' may know only the checksum. The fourth timeout switches to
            // NAK, and the frame shrinks by the one check byte that no longer comes.
            if (handshakeSent_ == 'C' && blockErrors_ > 3) {
                handshakeSent_ = kNAK;
                blockErrors_ = 0;
                frameOverhead_ -= 1;
                checkKind_ = kChecksum;
            }
            SendReplyChar(handshakeSent_);
            StartTimer(replyTimer_, HandshakeWait);
        }
        return kStepWaiting;
    case 15:
        if (CharWaiting()) {
            if (firstBlockPending_) {
                StartTimer(blockTimer_, 1);
                firstBlockPending_ = false;
            }
            uint8_t ch = 0;
            if (WaitBlockStart(ch)) {
                if (ch == kSOH || ch == kSTX) {
                    // The size is taken from each start character, so a sender may change between
                    // long and short blocks within a file.
                    blockSize_ = ch == kSOH ? 128 : 1024;
                    state_ = 16;
                    StartTimer(replyTimer_, ackWait_);
                    receivedCount_ = 0;
                    if (streaming_) maxBlockErrors_ = 0;
                } else if (ch == kCAN) {
                    eotCount_ = 0;
                    if (++canCount_ > 2) {
                        CancelTransfer();
                        state_ = 19;
                        return kStepBusy;
                    }
                } else {  // EOT
                    canCount_ = 0;
                    // With EotConfirmCount at 1 the first EOT is answered with NAK and the second
                    // with ACK, so a stray byte that looks like EOT does not cut the file short.
                    if (++eotCount_ > EotConfirmCount) {
                        PutByte(kACK);
                        SetStatus(kStEndOfFile);
                        state_ = 19;
                        return kStepBusy;
                    }
                    PutByte(kNAK);
                    StartTimer(replyTimer_, ackWait_);
                }
            } else {
                if (!CountError()) {
                    state_ = 19;
                    return kStepBusy;
                }
                FlushIn();
                PutByte(kNAK);
            }
            return kStepWaiting;
        }
        if (TimerExpired(replyTimer_)) {
            // After an unconfirmed EOT, silence is taken as the end of the file.
            if (eotCount_ > 0) {
                PutByte(kACK);
                SetStatus(kStEndOfFile);
                state_ = 19;
                return kStepBusy;
            }
            // Silence after a CAN ends the transfer even while errors are still allowed; status_
            // is then 0 and gets the timeout.
            if (!CountError() || canCount_ > 0) {
                if (status_ == 0) SetStatus(kStatusTimedOut);
                state_ = 19;
                return kStepBusy;
            }
            state_ = 14;
            // Once a block has arrived a silent line is answered with NAK.
            SendReplyChar(anyBlockReceived_ ? kNAK : handshakeSent_);
            StartTimer(replyTimer_, ackWait_);
        }
        return kStepWaiting;
    case 16: {
        int32_t want = frameOverhead_ + blockSize_;
        // A block may arrive over several steps, with receivedCount_ holding the place. Each
        // arrival restarts the timer, so it measures gaps and not the whole block.
        while (receivedCount_ < want && CharWaiting()) {
            int32_t got = 0;
            port_->GetBlockDirect(blockBuffer_.data() + receivedCount_, want - receivedCount_, got, CharSet{});
            if (got <= 0) break;
            receivedCount_ += got;
            StartTimer(replyTimer_, ackWait_);
        }
        if (receivedCount_ >= want) {
            state_ = 17;
            return kStepBusy;
        }
        if (TimerExpired(replyTimer_)) {
            SetStatus(kStatusTimedOut + kWarning);
            PutByte(kNAK);
            state_ = 15;
            StartTimer(replyTimer_, ackWait_);
        }
        return kStepWaiting;
    }
    case 17: {
        uint8_t reply = kNAK;
        int32_t length = 0;
        CheckBlock(reply, length, blockBuffer_.data());
        // Saved before the reply is sent and restored below, because the decision rests on the
        // verdict of CheckBlock. Only a new, intact block leaves it at 0; a repeated one is
        // acknowledged but not written.
        int32_t kept = status_;
        SendReplyChar(reply);
        if (kept == 0) {
            anyBlockReceived_ = true;
            if (WriteReceiveBlock(length, blockBuffer_.data())) {
                filePosition_ += length;
                state_ = 15;
                StartTimer(replyTimer_, ackWait_);
                forceStatus_ = true;
            } else {
                CancelTransfer();
                state_ = 19;
            }
            return kStepBusy;
        }
        SetStatus(kept);
        // kStWrongBlock without the warning offset means the sequence is lost, and a timeout means
        // the allowance is used up. Streaming cannot ask for a block again, so there any fault is
        // final.
        if (kept == kStWrongBlock || kept == kStatusTimedOut || streaming_) {
            if (streaming_) CancelTransfer();
            FlushOut();
            state_ = 19;
            return kStepBusy;
        }
        state_ = 14;
        forceStatus_ = true;
        StartTimer(replyTimer_, HandshakeWait);
        return kStepBusy;
    }
    case 18:
        CloseReceiveFile();
        LogFile(kEvReceiveSkipped);
        FinishReceive();
        return kStepBusy;
    case 19:
        CloseReceiveFile();
        if (status_ == kStEndOfFile) {
            ClearStatus();
            LogFile(kEvReceived);
        } else {
            LogFile(kEvReceiveFailed);
        }
        FinishReceive();
        return kStepBusy;
    default:
        return kStepDone;
    }
}

// Tests the number against its complement, then the check, then the sequence, so the number is
// compared only once the block is known to be intact. The reply stays NAK unless the block is the
// expected one or a repeat of the one before.
bool XmodemObj::CheckBlock(uint8_t& reply, int32_t& length, uint8_t* block) {
    reply = kNAK;
    length = 0;
    uint8_t num = block[0];
    const uint8_t* data = block + 2;
    if (static_cast<uint8_t>(255 - num) != block[1]) {
        // A damaged block number is answered like a damaged block.
        if (CountError()) SetStatus(kStWrongBlock + kWarning);
        FlushIn();
        return false;
    }
    bool good;
    if (checkKind_ == kCrc16) {
        uint16_t crc = Crc16Buffer(data, static_cast<size_t>(blockSize_), 0);
        good = (uint16_t(data[blockSize_]) << 8 | data[blockSize_ + 1]) == crc;
    } else {
        good = ChecksumBuffer(data, static_cast<size_t>(blockSize_)) == data[blockSize_];
    }
    if (!good) {
        // When CountError fails, its kStatusTimedOut must stand, since state 17 ends the transfer
        // on it.
        if (CountError()) SetStatus(kStBadCheck + kWarning);
        FlushIn();
        return false;
    }
    // Our ACK was lost and the sender repeated the block: acknowledging it again lets him move on.
    // The casts follow the 8-bit wrap, so when block 256 is due, 0 is expected and 255 is the
    // repeat.
    if (num == static_cast<uint8_t>(blockNumber_ - 1)) {
        reply = kACK;
        blockErrors_ = 0;
        SetStatus(kStDuplicateBlock + kWarning);
        return false;
    }
    if (num != static_cast<uint8_t>(blockNumber_)) {
        CancelTransfer();
        SetStatus(kStWrongBlock);
        return false;
    }
    reply = kACK;
    ClearStatus();
    // The caller writes from the start of the buffer, so the data moves down over the two number
    // bytes; the ranges overlap, which rules out memcpy.
    std::memmove(block, data, static_cast<size_t>(blockSize_));
    ++blockNumber_;
    bytesTransferred_ += blockSize_;
    bytesRemaining_ = std::max<int64_t>(bytesRemaining_ - blockSize_, 0);
    elapsedTicks_ = ElapsedTicks(blockTimer_);
    blockErrors_ = 0;
    length = blockSize_;
    return true;
}

}  // namespace orv
