// limits.ra: one 80-byte record per security level, sorted by ascending
// level. A record gives the daily minutes (32767 = unlimited), the download
// limit in kilobytes per connection-speed band and the download ratios.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"

namespace orv {

struct LimitsRecord : FixedRecord<80> {
    static constexpr uint16_t kUnlimited = 32767;
    uint16_t Security() const { return GetU16(0); }
    uint16_t DailyTime() const { return GetU16(2); }
    void SetDailyTime(uint16_t v) { SetU16(2, v); }
    uint16_t RatioFiles() const { return GetU16(28); }
    uint16_t RatioKb() const { return GetU16(30); }
    // Every limit word cut to at most 32767 (done once after reading).
    void CapWords();
    // The download limit for a connection speed word (0 = local session;
    // the word 11520 stands for 115200).
    uint16_t DownloadLimitFor(uint16_t speed) const;
    // Offset of the download-limit word for a speed word.
    static std::size_t SpeedWordOffset(uint16_t speed);
};
static_assert(sizeof(LimitsRecord) == 80);

// The whole records of limits.ra (a trailing partial record is ignored).
// False when the file cannot be opened; `error` gets the file layer's code.
bool ReadLimitsFile(const std::string& name, std::vector<LimitsRecord>& out, int32_t* error);

// The record for a wanted level out of the records in file order: the one
// with that level, else the one with the highest level below it, else the
// last one; a wanted level of 0, or no records, gives the all-zero record.
// When even the first record lies above the wanted level, the first record.
LimitsRecord SelectLimits(const std::vector<LimitsRecord>& records, uint16_t level);

}  // namespace orv
