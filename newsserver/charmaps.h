// Character-set maps: READMAPS.DAT (client LATIN-1 to the board's IBMPC) and
// WRITMAPS.DAT (a message's character set to LATIN-1 for clients).
//
// A map file has a 12-byte header, then 288-byte records: 16 unused bytes,
// an 8-byte source name, an 8-byte target name (both zero-padded ASCII) and
// 128 byte pairs for the characters 128 to 255.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace orv {

struct CharsetMapRecord : FixedRecord<288> {
    std::string SourceName() const { return GetZStr(16, 8); }
    std::string TargetName() const { return GetZStr(24, 8); }
    void SetSourceName(std::string_view s) { SetBytes(16, std::string(8, '\0').data(), 8); SetBytes(16, s.data(), s.size() < 8 ? s.size() : 8); }
    void SetTargetName(std::string_view s) { SetBytes(24, std::string(8, '\0').data(), 8); SetBytes(24, s.data(), s.size() < 8 ? s.size() : 8); }
    uint8_t First(int c) const { return GetU8(32 + 2 * (c - 128)); }
    uint8_t Second(int c) const { return GetU8(33 + 2 * (c - 128)); }
    void SetPair(int c, uint8_t first, uint8_t second) { SetU8(32 + 2 * (c - 128), first); SetU8(33 + 2 * (c - 128), second); }
};
static_assert(sizeof(CharsetMapRecord) == 288);

inline constexpr std::size_t kCharsetMapHeaderSize = 12;

// 128 pairs (first, second) for the characters 128 to 255.
using CharsetMap = std::array<std::pair<uint8_t, uint8_t>, 128>;

// Zeroes the map and looks for the record with exactly these names (letter
// case counts); the first match wins. False when the file or record is
// missing or the header cannot be read.
bool LoadCharsetMap(const std::filesystem::path& file, CharsetMap& map, std::string_view source,
                    std::string_view target);

// Translates the upper half of the character set; the result is cut at 255
// characters.
void ApplyCharsetMap(const CharsetMap& map, std::string& text);

// The same translation without the cut, for long texts (a long line is
// translated piece by piece so that nothing is lost).
void ApplyCharsetMapLong(const CharsetMap& map, std::string& text);

// Appends the text translated as ApplyCharsetMapLong translates it.
void AppendCharsetMapped(const CharsetMap& map, std::string_view text, std::string& out);

// The maps of both files as they were at one moment; shared read-only by
// the sessions (no lock is needed to use it).
class CharMapSet {
public:
    struct Entry {
        std::string source, target;
        CharsetMap map;
    };
    std::vector<Entry> readMaps, writeMaps;  // READMAPS.DAT, WRITMAPS.DAT (file order)

    // WRITMAPS.DAT, source = charset, target "LATIN-1"; false (text left
    // unchanged) when there is no such map.
    bool MapToLatin1(std::string_view charset, std::string& text, bool noCut = false) const;
    // True when WRITMAPS.DAT has a map from charset to "LATIN-1".
    bool HasLatin1Map(std::string_view charset) const;
    // That map; null when there is none.
    const CharsetMap* Latin1Map(std::string_view charset) const;
    // READMAPS.DAT, source = charset, target "IBMPC".
    bool MapToIbmPc(std::string_view charset, std::string& text, bool noCut = false) const;
};

// The two map files of the current directory, kept in memory and loaded
// again when a file changes (its size or time). Shared by all sessions;
// the sessions look at the files at most once a second.
class CharMaps {
public:
    explicit CharMaps(std::filesystem::path dir = ".");

    // Looks at both files, reloads a changed one and gives the maps now in
    // force.
    std::shared_ptr<const CharMapSet> Revalidate();
    // The same, looking at the files only when the last look is at least
    // `ms` old (so a changed file is in force within that time).
    std::shared_ptr<const CharMapSet> RevalidateEvery(int64_t ms);
    std::shared_ptr<const CharMapSet> Current();

    bool MapToLatin1(std::string_view charset, std::string& text, bool noCut = false) {
        return Current()->MapToLatin1(charset, text, noCut);
    }
    bool MapToIbmPc(std::string_view charset, std::string& text, bool noCut = false) {
        return Current()->MapToIbmPc(charset, text, noCut);
    }

private:
    struct FileState {
        std::filesystem::path path;
        bool exists = false;
        uintmax_t size = 0;
        std::filesystem::file_time_type mtime{};
        std::vector<CharMapSet::Entry> entries;
    };
    bool Check(FileState& f);
    std::mutex mu_;
    FileState read_, write_;
    std::shared_ptr<const CharMapSet> current_;
    bool checked_ = false;
    int64_t checkedAtMs_ = 0;
};

}  // namespace orv
