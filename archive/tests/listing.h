// Test helpers: list a file through a registry of the ten formats.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archiveobj.h"
#include "archive/registry.h"

namespace orv::test {

struct Listing {
    bool detected = false;
    std::string tag, typeName, remark;
    uint8_t formatId = 0;
    bool secured = false, selfExtracting = false, hasDirectories = false, encrypted = false;
    bool solid = false, locked = false;
    uint8_t version = 0;
    int64_t position = 0;  // after Detect
    std::vector<ArchiveEntry> members;
};

// Detects and lists `file` with a fresh registry of the ten formats.
Listing ListFile(const std::filesystem::path& file);
// Detects and lists with `registry` (its objects are reused).
Listing ListWith(ArchiveRegistry& registry, const std::filesystem::path& file);

std::ostream& operator<<(std::ostream& os, const ArchiveEntry& e);

}  // namespace orv::test
