// The filter of the file searches over index records: text (keywords,
// description words, name), files uploaded since a date, name masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/filedb.h"

namespace orv {

enum FileSearchMode : int { kSearchAll = 0, kSearchText = 1, kSearchNewSince = 2, kSearchName = 3 };

// Does the index record match. `description` null: no description text.
// An empty fileName uses the record's 8.3 name.
bool MatchIdxRecord(int mode, const FilesIdxRecord& idx, const char* description,
                    std::string_view searchText, bool quick, std::string_view fileName);

// The packed DOS date's day is on or after the MM-DD-YY day.
bool FileDateSince(int32_t packedDate, std::string_view dateText);

}  // namespace orv
