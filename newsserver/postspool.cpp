/*
 * Recognises spool files by name and deletes them from one directory, without entering
 * subdirectories. Nothing checks whether a file is in use, so it has to run before posts are
 * stored.
 */
#include "newsserver/postspool.h"

#include <system_error>

namespace orv {

bool IsSpoolFileName(std::string_view name) {
    // "<=" also refuses a name that is only the suffix.
    if (name.size() <= kSpoolSuffix.size() || name.substr(name.size() - kSpoolSuffix.size()) != kSpoolSuffix)
        return false;
    for (char c : name.substr(0, name.size() - kSpoolSuffix.size())) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok) return false;
    }
    return true;
}

int RemoveLeftSpoolFiles(const std::filesystem::path& dir) {
    int removed = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        // Kept apart from ec, so trouble with one file does not end the loop.
        std::error_code fe;
        if (!it->is_regular_file(fe) || !IsSpoolFileName(it->path().filename().string())) continue;
        if (std::filesystem::remove(it->path(), fe)) ++removed;
    }
    return removed;
}

}  // namespace orv
