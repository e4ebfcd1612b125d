/*
 * Turns a DOS mask into a list of directory entries and steps through it. FindEntries splits the
 * mask at its last slash, then answers the device name, a single name or a wildcard by separate
 * routes; the last two pass through AddEntry, which reads the file's status and applies the
 * attribute mask. DirSearch keeps the finished list, so later changes on disk do not show until
 * First runs again. Entry() may be used after First has returned true, since it indexes the list
 * unchecked.
 */
#include "platform/dirsearch.h"

#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/paths.h"

namespace orv::platform {

namespace {

// The cast matters: toupper is undefined for negative values, which bytes above 127 are where char
// is signed.
char Up(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// '*' and '?' glob, letters without regard to case.
bool Glob(std::string_view m, std::string_view n) {
    std::size_t i = 0, j = 0, starI = std::string_view::npos, starJ = 0;
    while (j < n.size()) {
        if (i < m.size() && (m[i] == '?' || Up(m[i]) == Up(n[j]))) {
            ++i;
            ++j;
        } else if (i < m.size() && m[i] == '*') {
            starI = i++;
            starJ = j;
        } else if (starI != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. With "*AB" and "AAB", B fails against the second A, so the star takes the first
            // A and "AB" then fits.
            i = starI + 1;
            j = ++starJ;
        } else {
            return false;
        }
    }
    while (i < m.size() && m[i] == '*') ++i;
    return i == m.size();
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Up(a[i]) != Up(b[i])) return false;
    return true;
}

// Adds the entry at `full` when the attribute mask lets it be found.
void AddEntry(const std::string& full, const std::string& nm, uint8_t attrMask, std::vector<DirEntry>& out) {
    struct stat st {};
    // stat follows symbolic links, so a link gets the type, size and time of its target.
    if (::stat(full.c_str(), &st) != 0) return;  // missing, or a dangling link
    DirEntry e;
    e.name = nm;
    e.size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    e.mtime = int64_t(st.st_mtim.tv_sec);
    if (S_ISDIR(st.st_mode))
        e.attr |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        e.attr |= kAttrArchive;
    else
        e.attr |= kAttrSystem;  // devices, pipes and sockets
    if (!nm.empty() && nm[0] == '.') e.attr |= kAttrHidden;
    // Read-only means no write bit for anyone: mode 0444 counts, 0644 does not.
    if ((st.st_mode & 0222) == 0) e.attr |= kAttrReadOnly;
    // Plain entries are always found; special ones only when asked for.
    uint8_t special = e.attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // Every special bit must be allowed: a directory named ".x" has 0x12, so a mask of 0x10 leaves
    // 0x02 over and skips it.
    if ((special & ~attrMask) != 0) return;
    out.push_back(std::move(e));
}

}  // namespace

bool HostWildcardMatch(std::string_view mask, std::string_view name) {
    // Glob alone would demand a dot for "*.*".
    if (mask == "*" || mask == "*.*") return true;
    if (Glob(mask, name)) return true;
    // "NAME.*" also finds "NAME" (a name without an extension).
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Glob(mask.substr(0, mask.size() - 2), name);
    return false;
}

std::vector<DirEntry> FindEntries(std::string_view dosMask, uint8_t attrMask) {
    std::vector<DirEntry> out;
    std::string lit = HostPathLiteral(dosMask);
    std::string dir, mask;
    auto slash = lit.find_last_of('/');
    if (slash == std::string::npos) {
        mask = lit;
    } else {
        // The root keeps its slash, because an empty dir means the current directory below.
        dir = slash == 0 ? "/" : lit.substr(0, slash);
        mask = lit.substr(slash + 1);
    }
    if (mask.empty() || mask == "." || mask == "..") return out;
    std::string hostDir = dir.empty() ? "." : HostPath(dir);

    struct stat st {};
    if (SameNoCase(mask, "nul")) {
        // The DOS device name: present in every directory that exists.
        if (::stat(hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            DirEntry e;
            e.name = "NUL";
            out.push_back(e);
        }
        return out;
    }

    if (mask.find_first_of("*?") == std::string::npos) {
        // One name: resolve it directly instead of reading the directory.
        std::string full = HostPath(hostDir == "/" ? "/" + mask : hostDir + "/" + mask);
        auto slash2 = full.find_last_of('/');
        std::string onDisk = slash2 == std::string::npos ? full : full.substr(slash2 + 1);
        if (SameNoCase(onDisk, mask)) AddEntry(full, onDisk, attrMask, out);
        return out;
    }

    DIR* d = ::opendir(hostDir.c_str());
    if (!d) return out;
    while (struct dirent* de = ::readdir(d)) {
        std::string_view nm(de->d_name);
        if (nm == "." || nm == "..") continue;
        if (!HostWildcardMatch(mask, nm)) continue;
        std::string full = hostDir == "/" ? "/" + std::string(nm) : hostDir + "/" + std::string(nm);
        AddEntry(full, std::string(nm), attrMask, out);
    }
    ::closedir(d);
    return out;
}

bool DirSearch::First(std::string_view dosMask, uint8_t attrMask) {
    entries_ = FindEntries(dosMask, attrMask);
    pos_ = 0;
    return !entries_.empty();
}

bool DirSearch::Next() {
    // Adding to pos_ rather than subtracting from size() avoids unsigned wraparound on an empty
    // list. At the end, pos_ stays on the last entry.
    if (pos_ + 1 >= entries_.size()) {
        pos_ = entries_.size() ? entries_.size() - 1 : 0;
        return false;
    }
    ++pos_;
    return true;
}

}  // namespace orv::platform
