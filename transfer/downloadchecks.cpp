/*
 * Pure calculations that decide whether a batch may be sent: TotalTags sums the tag list, and
 * JudgeDownloadLimits holds the sums against the caller's figures, without showing or changing
 * anything.
 */
#include "transfer/downloadchecks.h"

#include <cmath>

#include "boarddata/taglist.h"
#include "core/strings.h"

namespace orv {

int32_t EstimateTransferTime(int64_t bytes, int32_t speed) {
    const int32_t s = FixBaudRate(speed);
    if (s <= 0) return 0;
    // Ten bits are reckoned for each byte: 1,152,000 bytes at 19200 take 600 seconds, so 10
    // minutes.
    return int32_t(std::llround(double(bytes) * 10.0 / double(s) / 60.0));
}

TagTotals TotalTags(FileObj& list, int32_t speed) {
    TagTotals t;
    const int32_t count = TagCount(list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord rec;
        if (!ReadTag(list, rec, n)) continue;
        const uint8_t a = rec.Attribute();
        if (!(a & (kTagFree | kTagUncounted))) {
            ++t.files;
            t.kbytes += rec.Size() / 1024;
        }
        // Free files still take line time, so they add minutes though not files or kilobytes.
        if (!(a & kTagUncounted)) t.minutes += EstimateTransferTime(rec.Size(), speed);
    }
    return t;
}

LimitRefusal JudgeDownloadLimits(const DownloadFigures& f, const TagTotals& t) {
    // 64-bit sums: a damaged user record must not wrap a check into a pass.
    const int64_t kb = t.kbytes, files = t.files;
    if (f.dailyLimit != kNoDailyLimit && kb > 0 && int64_t(f.todayKb) + kb > f.dailyLimit)
        return LimitRefusal::kDailyLimit;
    // The 1 lets a caller without uploads fetch a first file. With ratio 3 and 2 uploads the
    // ceiling is 7: after 5 downloads, 2 more pass and 3 are refused.
    if (files > 0 && f.fileRatio != 0 && int64_t(f.downloads) + files > int64_t(f.fileRatio) * f.uploads + 1)
        return LimitRefusal::kFileRatio;
    if (files > 0 && f.kbRatio != 0 && int64_t(f.downloadKb) + kb > int64_t(f.kbRatio) * f.uploadKb + 1)
        return LimitRefusal::kKbRatio;
    if (files > 0 && f.minutesLeft < t.minutes) return LimitRefusal::kTime;
    return LimitRefusal::kNone;
}

std::string AvailableProtocols(const uint8_t (&availability)[6], const bool (&flagged)[6]) {
    static constexpr char kLetters[6] = {'X', '1', 'Q', 'Y', 'G', 'Z'};
    std::string r;
    for (int i = 0; i < 6; ++i)
        if (availability[i] == 1 || (availability[i] == 2 && flagged[i])) r += kLetters[i];
    return r;
}

bool FilePasswordMatches(std::string_view typed, std::string_view stored) {
    return UpperStr(TrimStr(typed)) == UpperStr(TrimStr(stored));
}

}  // namespace orv
