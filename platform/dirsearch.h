// Directory search with DOS wildcards and attribute masks.
//
// A search takes a DOS-style mask ("C:\FILES\*.ZIP", "RIVOZ*.*") and an
// attribute mask. Entries are matched by name without regard to case.
// Plain files (only read-only/archive) are always found; hidden, system and
// directory entries only when the mask allows them. "." and ".." are never
// returned. On Linux, "hidden" is a name starting with '.', "read-only" a
// file without write permission, and there are no volume labels.
// A mask whose name part is "nul" finds that name when its directory exists
// (the DOS "directory exists" test).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

enum FileAttr : uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolumeLabel = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrAnyFile = 0x3F,
};

struct DirEntry {
    std::string name;     // as stored on disk
    uint8_t attr = 0;
    int64_t size = 0;
    int64_t mtime = 0;    // seconds since 1970
};

// The file system's own wildcard rule: '*' any run, '?' one character,
// "*.*" every name, ".*" at the end also matching names without a dot,
// letters compared without regard to case.
bool HostWildcardMatch(std::string_view mask, std::string_view name);

// All entries matching dosMask under attrMask, in directory order.
std::vector<DirEntry> FindEntries(std::string_view dosMask, uint8_t attrMask);

// FindFirst/FindNext in one object.
class DirSearch {
public:
    // True when at least one entry matches; Entry() is then the first.
    bool First(std::string_view dosMask, uint8_t attrMask);
    bool Next();
    const DirEntry& Entry() const { return entries_[pos_]; }

private:
    std::vector<DirEntry> entries_;
    std::size_t pos_ = 0;
};

}  // namespace orv::platform
