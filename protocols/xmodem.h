// XmodemObj: Xmodem with the 8-bit checksum or CRC-16, Xmodem/1K and the
// streaming Xmodem/1K-G. One file in each direction per run; Ymodem reuses
// the block engine for each file of a batch.
#pragma once

#include <array>

#include "protocols/protocol.h"

namespace orv {

inline constexpr uint8_t kSOH = 0x01;
inline constexpr uint8_t kSTX = 0x02;
inline constexpr uint8_t kEOT = 0x04;
inline constexpr uint8_t kACK = 0x06;
inline constexpr uint8_t kBS = 0x08;
inline constexpr uint8_t kNAK = 0x15;
inline constexpr uint8_t kCAN = 0x18;

class XmodemObj : public ProtocolObj {
public:
    // Check Ok() after construction.
    XmodemObj(PortObj* port, bool useLongBlocks, bool streaming, uint32_t options);

    void SetBlockSize(bool longBlocks);
    void SetAckWait(int32_t ticks) { ackWait_ = ticks; }

    void PrepareTransmit() override;
    int TransmitStep() override;
    void PrepareReceive() override;
    int ReceiveStep() override;
    void UpdateBlockCheck(uint8_t b) override;
    void SendBlockCheck() override;
    bool ReceiveBlockCheck() override;
    void CancelTransfer() override;
    int32_t FirstBlockNumber() override { return 1; }
    uint8_t HandshakeChar() override;
    bool ProcessHandshake() override;
    bool GetBlockAck() override;
    bool SendBlock() override;
    void SendEot(bool first) override;
    void SendReplyChar(uint8_t ch) override;
    bool CheckBlock(uint8_t& reply, int32_t& length, uint8_t* block) override;
    void AbortTransfer() override;

    bool Streaming() const { return streaming_; }

protected:
    bool StartHandshakeWait();
    bool GetEotReply();
    bool WaitBlockStart(uint8_t& ch);
    // Counts an error; false (status 2923) when there were too many.
    bool CountError();
    void FinishReceive();

    uint8_t startChar_ = kSOH;
    bool useLongBlocks_ = false;
    int32_t ackWait_ = 91;
    int32_t maxBlockErrors_ = 5;
    bool headerSent_ = false;
    bool streaming_ = false;
    bool firstBlockPending_ = false;
    int32_t streamEotWait_ = 182;
    uint8_t handshakeSent_ = 0;
    int32_t eotNakCount_ = 0;
    int32_t eotCount_ = 0;
    int32_t canCount_ = 0;
    TimerRecord replyTimer_;
    bool lastBlock_ = false;
    std::array<uint8_t, 1029> blockBuffer_{};
    int32_t blockRemaining_ = 0;
    int32_t blockOffset_ = 0;  // 0-based offset of the block being sent
    int32_t receivedCount_ = 0;
    int32_t frameOverhead_ = 4;
    int32_t bytesToSend_ = 0;
    int state_ = 0;
    bool anyBlockReceived_ = false;
};

}  // namespace orv
