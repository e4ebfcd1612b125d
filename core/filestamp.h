// File time stamps as packed DOS date/time values (date in the high word,
// time in the low word, seconds in steps of two), in local time.
#pragma once

#include <cstdint>

namespace orv {

// The packed stamp of a time (seconds since 1970). Times before 1980 give
// 1980-01-01 00:00:00.
int32_t PackFileTime(int64_t secs);
// Seconds since 1970 of a packed stamp read as local time.
int64_t UnpackFileTime(int32_t stamp);

}  // namespace orv
