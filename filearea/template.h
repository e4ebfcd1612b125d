// File entry templates: the line templates through which the file listing
// draws every file of an area (field codes, width codes, colour codes kept
// for the writer), the description column of a template, and the drawing
// of one entry with its tag number and description lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/filedb.h"

namespace orv {

inline constexpr int kHdrMaxLines = 26;
inline constexpr std::size_t kHdrLineLen = 255;

struct HdrLines {
    std::array<std::string, kHdrMaxLines> Lines{};
    uint8_t LastLine = 0;   // index of the last line used
};

// What the field codes of one expansion draw from.
struct HdrFieldSource {
    const FilesHdrRecord* Hdr = nullptr;
    const FileAreaRecord* Area = nullptr;
    std::string FileName{};      // the name as listed (long name when there is one)
    std::string Description{};
    bool UseLanguage = false;    // language strings, else the built-in texts
    std::string LastCallDate{};  // MM-DD-YY, the caller's date of last call
};

// The caller's date of last call from the session record.
std::string CallerLastCallDate();

// Field code `code` (two characters, any case) at width `width`.
std::string HdrFieldValue(const HdrFieldSource& src, std::string_view code, uint8_t width);
// Name padded to 12 columns when it is shorter and no width is set.
std::string PadHdrName(std::string_view name, uint8_t width);

// Splits the template into lines (CR, skipping the character after it, or
// '|'; at most 26 lines, text past the 26th is dropped) and expands the
// '#nn' width codes (when widthCodes) and the '@', '%' and '^' field codes.
void ExpandHdrLine(const HdrFieldSource& src, std::string_view tmpl, HdrLines& out, bool widthCodes);

// The visible column at which the description stands in the template's
// last line (at least 1), and whether the template has several lines.
void GetDescriptionPos(uint8_t& column, std::string_view tmpl, bool useLanguage, bool& multiLine);

// The numbered entries of the listing's page (1 to 100).
struct TagHeaderEntry {
    std::string Name{};       // 8.3 name
    int32_t Area = 0;
    std::string Password{};
    int32_t RecordNo = 0;     // in the area's database, from 1
    uint8_t FileAttr = 0;
    uint8_t AreaAttr = 0;
};
std::array<TagHeaderEntry, 101>& TagHeaderList();

// Writes the current record of `fdb` through the template: the entry's
// lines, then its continuation description lines at the description
// column. False when the caller stopped the output during the description.
bool ShowFileEntry(FdbFileObj& fdb, std::string_view tmpl, bool numbered, uint8_t descColumn,
                   uint8_t altDescColumn, bool& areaGap, bool& nothingNumbered, int mode,
                   uint8_t& entryNo, const FileAreaRecord& area);

}  // namespace orv
