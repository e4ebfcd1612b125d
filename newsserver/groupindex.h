// The group index NWSGROUP.IDX: which message areas are offered as
// newsgroups, with their area numbers and news access levels.
//
// The file is a sequence of 9-byte records: the key of the newsgroup name
// (uint32, the string key of the lower-cased name), the area number (int32)
// and the news access level (byte). It is rebuilt from messages.orv at
// start-up and on ALT-R; the new index is written beside the old one and
// then replaces it, so a lookup never sees a half-written index. Lookups use
// a copy in memory that is read again when the file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace orv {

struct GroupIndexRecord : FixedRecord<9> {
    uint32_t Key() const { return GetU32(0); }
    int32_t AreaNum() const { return GetI32(4); }
    uint8_t AccessLevel() const { return GetU8(8); }
    void SetKey(uint32_t v) { SetU32(0, v); }
    void SetAreaNum(int32_t v) { SetI32(4, v); }
    void SetAccessLevel(uint8_t v) { SetU8(8, v); }
};
static_assert(sizeof(GroupIndexRecord) == 9);

inline constexpr const char* kGroupIndexFile = "NWSGROUP.IDX";
inline constexpr int32_t kGroupIndexUnreadable = -2;

// The key of a newsgroup name.
uint32_t GroupNameKey(std::string_view name);

class GroupIndex {
public:
    explicit GroupIndex(std::filesystem::path file = kGroupIndexFile);

    // Rebuilds the index from messages.orv (full path). On failure `error`
    // holds "Unable to open " + the path or "Unable to create " +
    // "NWSGROUP.IDX", and the old index stays in place.
    bool Build(const std::string& messagesOrvPath, std::string& error);

    // The area number of a newsgroup name (any letter case); -1 when the
    // name is not indexed or the index file is missing;
    // kGroupIndexUnreadable when the index could not be read (no file
    // handle left, say), with the file error in *error.
    int32_t FindGroupArea(std::string_view name, int32_t* error = nullptr);

private:
    // Reads the index again when the file changed; 0 or the error of a read
    // that failed (the records read before are kept).
    int32_t Revalidate();
    std::filesystem::path file_;
    std::mutex mu_;
    bool loaded_ = false;
    bool exists_ = false;
    int64_t size_ = -1;
    std::filesystem::file_time_type mtime_{};
    std::vector<GroupIndexRecord> records_;
};

}  // namespace orv
