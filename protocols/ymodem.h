// YmodemObj: the Ymodem batch layer over the Xmodem block engine. Before
// each file a block 0 carries its name, size and date; an empty block 0 ends
// the batch. Ymodem-G is the same with streaming.
#pragma once

#include <array>

#include "protocols/xmodem.h"

namespace orv {

class YmodemObj : public XmodemObj {
public:
    YmodemObj(PortObj* port, bool useLongBlocks, bool streaming, uint32_t options);

    void PrepareTransmit() override;
    int TransmitStep() override;
    void PrepareReceive() override;
    int ReceiveStep() override;
    int32_t FirstBlockNumber() override { return headerSent_ ? 1 : 0; }

    // Builds block 0 for a file into `out` (1024 bytes, cleared first) and
    // returns the length of its contents. The name is lower-cased with '/'
    // for '\', the name part only unless fullPath.
    static size_t BuildHeader(std::string_view fileName, bool fullPath, int64_t size,
                              int64_t date, uint8_t* out);

    int64_t HeaderFileDate() const { return headerFileDate_; }

private:
    bool ReadHeader();
    void FinishBatch();

    int batchState_ = 0;
    std::string batchFileName_;
    int64_t headerFileSize_ = 0;
    bool batchHeaderSent_ = false;
    bool handshakeSeen_ = false;
    std::array<uint8_t, 1029> headerBuffer_{};
    int64_t headerFileDate_ = 0;
};

// Parses the size field of a file header: decimal digits only, 0 to 2^31-1;
// anything else is unknown (-1).
int64_t ParseHeaderSize(std::string_view s);
// Parses the date field; a missing, unreadable or out-of-range date gives
// false (the caller warns) with `date` 0.
bool ParseHeaderDate(std::string_view s, int64_t& date);

}  // namespace orv
