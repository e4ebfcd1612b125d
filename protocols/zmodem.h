// ZmodemObj: batch transfers with hex and binary headers, CRC-16 or CRC-32,
// ZDLE-escaped data subpackets, crash recovery by file position and the
// receiver's file-management options. A remote command (ZCOMMAND) is never
// run: it is answered with ZNAK.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "protocols/protocol.h"
#include "protocols/zframe.h"

namespace orv {

class ZmodemObj : public ProtocolObj {
public:
    ZmodemObj(PortObj* port, uint32_t options);

    // Override: keep ManagementOption instead of the sender's ZF1; skipMissing:
    // skip files that do not exist here; option: the low 3 bits.
    void SetManagement(bool override, bool skipMissing, uint8_t option);
    void SetForceResume(bool on) { forceResume_ = on; }
    void SetFinishWait(int32_t ticks, uint8_t retries);

    void PrepareTransmit() override;
    int TransmitStep() override;
    void PrepareReceive() override;
    int ReceiveStep() override;
    void UpdateBlockCheck(uint8_t b) override;
    void SendBlockCheck() override;
    bool ReceiveBlockCheck() override;
    void CancelTransfer() override;
    bool OpenReceiveFile() override;
    void CloseReceiveFile() override;
    void AbortTransfer() override;
    void BuildFileInfo() override;

    bool EscapeControls() const { return escaper_.EscapeAll(); }
    uint8_t ManagementOption() const { return managementOption_; }

private:
    // A reply that timed out or came damaged: the send state `again` once
    // more, or the end with a time-out after `limit` errors.
    int SendAgainOrGiveUp(int limit, int again);
    enum class HeaderEvent { kNone, kHeader, kTimeout, kBadCrc, kCancel };
    enum class DataEvent { kNone, kFrame, kBad, kTimeout, kCancel };

    // Input through a buffer of our own, so a header read never takes the
    // bytes of the subpacket behind it.
    bool InputWaiting();
    bool FillInput();
    void DropInput();
    HeaderEvent PollHeader();
    void StartData(bool crc32, size_t capacity);
    DataEvent PollData();

    void SendHex(uint8_t type, const zmodem::HeaderBytes& b);
    void SendHex(uint8_t type, int64_t pos) { SendHex(type, zmodem::PositionBytes(pos)); }
    void SendBinary(uint8_t type, const zmodem::HeaderBytes& b);
    void SendAttention(std::string_view s);
    void SendAttentionString();
    // Applies a ZRPOS from the receiver (clamped to the file).
    void Reposition(int64_t pos);
    bool ReadFileInfo();

    // Settings.
    bool crc32Allowed_ = true;
    bool useCrc32_ = true;
    uint8_t conversionOption_ = 0;
    uint8_t managementOption_ = 5;
    uint8_t transportOption_ = 0;
    bool overrideManagement_ = false;
    bool forceResume_ = false;
    int32_t finishWait_ = 364;
    uint8_t finishRetries_ = 3;
    bool largeBlocks_ = false;
    int32_t fullBlockSize_ = 1024;

    // State.
    int transmitState_ = 0;
    int receiveState_ = 0;
    uint8_t replyType_ = zmodem::ZRINIT;
    std::string attention_;
    zmodem::Escaper escaper_;
    zmodem::HeaderReader headerReader_;
    zmodem::SubpacketReader dataReader_;
    zmodem::Header header_;
    uint8_t frameEnd_ = zmodem::ZCRCG;
    uint8_t lastFrameEnd_ = 0;
    bool slowed_ = false;
    int32_t goodFramesSinceSlow_ = 0;
    bool fileWasSent_ = false;
    bool timingStarted_ = false;
    bool firstRpos_ = true;
    int32_t finishCount_ = 0;
    int32_t finishTries_ = 0;
    int32_t dataErrors_ = 0;
    uint8_t sinitFlags_ = 0;
    int32_t skipCount_ = 0;
    int64_t sendPosition_ = 0;
    int64_t windowSize_ = 0;
    int64_t windowCount_ = 0;
    size_t escapedLength_ = 0;
    int32_t dataLength_ = 0;
    TimerRecord timer_;
    std::vector<uint8_t> dataBuffer_;
    std::vector<uint8_t> workBuffer_;
    std::array<uint8_t, 4096> in_{};
    size_t inPos_ = 0;
    size_t inLen_ = 0;
};

}  // namespace orv
