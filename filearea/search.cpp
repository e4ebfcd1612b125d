/*
 * Decides whether one index record belongs in a listing. MatchIdxRecord picks the test by mode:
 * words and keywords, upload day, or a name mask. Nothing is kept between calls, so records can be
 * tested in any order.
 */
#include "filearea/search.h"

#include <cstring>

#include "core/crc.h"
#include "core/datetime.h"
#include "core/filehelpers.h"
#include "core/strings.h"

namespace orv {

// Both sides are reduced to midnight of their day, so a file uploaded on the given day itself
// matches whatever the hour.
bool FileDateSince(int32_t packedDate, std::string_view dateText) {
    UnpackedDateTime d = UnpackDateTime(uint32_t(packedDate));
    int64_t fileDay = DateTimeToUnix(d.Year, d.Month, d.Day, 0, 0, 0);
    auto part = [&](std::size_t pos) {
        return pos < dateText.size() ? StrToNum(dateText.substr(pos, 2)) : 0;
    };
    // Parts are read at fixed positions, as in "03-15-24". A part beyond the end of the text
    // counts as 0.
    int32_t month = part(0), day = part(3), year = part(6);
    // Out-of-range parts are clamped, so a damaged date text still names a day.
    if (day > 31) day = 31;
    if (day < 1) day = 1;
    if (month > 12) month = 12;
    if (month < 1) month = 1;
    // Two-digit years below 80 belong to this century: 79 becomes 2079 and 80 becomes 1980.
    year += year < 80 ? 2000 : 1900;
    int64_t since = DateTimeToUnix(year, month, day, 0, 0, 0);
    return since <= fileDay;
}

namespace {

bool TextSearch(const FilesIdxRecord& idx, const char* description, std::string_view searchText,
                bool quick, const std::string& name) {
    std::string text = UpperStr(searchText);
    bool match = false, exclude = false;
    const bool anyPlus = text.find('+') != std::string::npos;
    if (description != nullptr && !quick) {
        std::string desc = UpperStrAscii(description);
        for (int32_t n = 1;; ++n) {
            std::string word = ExtractWord(text, n, WordDelims);
            if (word.empty()) break;
            // With no plus sign in the text, each word is made a required one: "red car" is
            // searched as "+red +car". With "+red car", red is required and car optional.
            if (!anyPlus) word.insert(word.begin(), '+');
            char sign = word[0] == '+' || word[0] == '-' ? word[0] : '\0';
            std::string bare = UpperStrAscii(sign != '\0' ? word.substr(1) : word);
            bool found = !bare.empty() && desc.find(bare) != std::string::npos;
            if (sign == '+') {
                if (found) match = true; else exclude = true;
            } else if (sign == '-') {
                if (found) exclude = true; else match = true;
            } else if (found) {
                match = true;
            }
        }
    }
    // A missing required word or a present forbidden one outweighs the words that did match.
    if (exclude) match = false;
    const int32_t key = CrcString(text);
    // The key is made from the entire upper-case text, not from single words. A hit on one of the
    // five keywords counts even when the description ruled the file out; 0 is skipped.
    for (int i = 0; i < 5; ++i) {
        int32_t k = idx.KeywordKey(i);
        if (k != 0 && k == key) return true;
    }
    if (!text.empty() && name.find(text) != std::string::npos) match = true;
    return match;
}

}  // namespace

bool MatchIdxRecord(int mode, const FilesIdxRecord& idx, const char* description,
                    std::string_view searchText, bool quick, std::string_view fileName) {
    std::string name = fileName.empty() ? idx.Name() : std::string(fileName);
    if (mode == kSearchAll) return true;
    if (mode < 0 || mode > kSearchName) return false;
    // Records without a name can match in the plain listing only, which has already returned
    // above.
    if (name.empty() || name[0] == '\0') return false;
    switch (mode) {
        case kSearchText: return TextSearch(idx, description, searchText, quick, name);
        case kSearchNewSince: return FileDateSince(idx.UploadDate(), searchText);
        default: return MatchWildcard(searchText, name);
    }
}

}  // namespace orv
