// The checks a download passes before anything is sent: the daily kilobyte
// limit, the file and kilobyte ratios and the time needed, over the tagged
// files; the time estimate; the built-in protocols the board offers; the
// file-password comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fileobj.h"

namespace orv {

// Tag attribute bits.
inline constexpr uint8_t kTagFree = 0x04;      // bit 2: not counted for the limits and ratios
inline constexpr uint8_t kTagUncounted = 0x40; // bit 6: not counted at all
// A daily limit of this many kilobytes means none.
inline constexpr int32_t kNoDailyLimit = 32767;

// Minutes to send `bytes` at `speed` (normalised), rounded; 0 for no speed.
int32_t EstimateTransferTime(int64_t bytes, int32_t speed);

// Totals over the tag list: files and kilobytes that count for the limits,
// and the minutes the batch needs.
struct TagTotals {
    int32_t files = 0;
    int32_t kbytes = 0;
    int32_t minutes = 0;
};
TagTotals TotalTags(FileObj& list, int32_t speed);

// The caller's figures the checks compare against.
struct DownloadFigures {
    int32_t uploads = 0, downloads = 0;
    int32_t uploadKb = 0, downloadKb = 0, todayKb = 0;
    int32_t minutesLeft = 0;
    int32_t dailyLimit = kNoDailyLimit;
    int32_t fileRatio = 0, kbRatio = 0;  // 0: none
};

enum class LimitRefusal { kNone, kDailyLimit, kFileRatio, kKbRatio, kTime };
// The first check that refuses, in the order daily limit, file ratio,
// kilobyte ratio, time.
LimitRefusal JudgeDownloadLimits(const DownloadFigures& f, const TagTotals& t);

// The letters of the built-in protocols the board offers, from the six
// availability bytes (X 1 Q Y G Z): 1 offers, 2 offers when the session flag
// for it is set (`flagged`), anything else not.
std::string AvailableProtocols(const uint8_t (&availability)[6], const bool (&flagged)[6]);

// A typed file password against the stored one, both upper-cased and
// trimmed.
bool FilePasswordMatches(std::string_view typed, std::string_view stored);

}  // namespace orv
