/*
 * Converts between seconds since 1970 and stamps packed by shifts, using the C library's local
 * time both ways; an odd second comes back one lower.
 */
#include "core/filestamp.h"

#include <ctime>

namespace orv {

// Packed DOS date/time (date in the high word) of a time in local time.
int32_t PackFileTime(int64_t secs) {
    time_t t = time_t(secs);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return 0;
    int year = tm.tm_year + 1900;
    if (year < 1980) return (1 << 5 | 1) << 16;  // 1980-01-01 00:00:00
    if (year > 2107) year = 2107;
    // For 2024-03-05 14:30:20 the date is 44 << 9 | 3 << 5 | 5 = 22629 and the time is 14 << 11 |
    // 30 << 5 | 10 = 29642.
    uint32_t date = uint32_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return int32_t((date << 16) | time);
}

int64_t UnpackFileTime(int32_t stamp) {
    // Years from 2044 on set the top bit and make the stamp negative, so the fields are shifted
    // out of the unsigned value.
    uint32_t s = uint32_t(stamp);
    uint32_t date = s >> 16, time = s & 0xFFFF;
    struct tm tm {};
    tm.tm_year = int(((date >> 9) & 0x7F) + 1980 - 1900);
    tm.tm_mon = int(((date >> 5) & 0x0F)) - 1;
    tm.tm_mday = int(date & 0x1F);
    tm.tm_hour = int((time >> 11) & 0x1F);
    tm.tm_min = int((time >> 5) & 0x3F);
    tm.tm_sec = int((time & 0x1F) * 2);
    // -1 leaves it to mktime to find out whether daylight saving time applied.
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

}  // namespace orv
