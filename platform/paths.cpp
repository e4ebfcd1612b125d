/*
 * Turns DOS-style names into Linux paths in two stages: a textual one for separators and the drive
 * prefix, then, when that path does not exist, a component-by-component search that ignores case.
 * Paths the search finds are kept in a process-wide map under a mutex and checked on disk again
 * before reuse. The directory scans run without the mutex, so two threads may resolve the same
 * name at once and store it one after the other.
 */
#include "platform/paths.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace orv::platform {

namespace {

// lstat does not follow links, so a symbolic link whose target is missing still counts as
// existing.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first entry of dir whose name equals name without regard to case.
bool FindNoCase(const std::string& dir, std::string_view name, std::string& found) {
    // An empty dir is the start of a relative walk, so the current directory is searched.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (struct dirent* e = ::readdir(d)) {
        if (SameNoCase(e->d_name, name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// Names that had to be looked up without regard to case (a directory scan
// per component), with the path found. An entry is used only while that path
// still exists; otherwise the name is resolved again.
std::mutex gResolvedMu;
std::unordered_map<std::string, std::string> gResolved;
constexpr std::size_t kMaxResolved = 4096;

}  // namespace

std::string HostPathLiteral(std::string_view dosName) {
    std::string s(dosName);
    for (char& c : s)
        if (c == '\\') c = '/';
    // With ORVANE_DRIVE_C=/srv/ra/, both "C:\A\b.txt" and "c:A\b.txt" give "/srv/ra/A/b.txt". With
    // the variable unset or empty they give "/A/b.txt" and the relative "A/b.txt".
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        std::string var = "ORVANE_DRIVE_";
        var += char(std::toupper(static_cast<unsigned char>(s[0])));
        std::string rest = s.substr(2);
        const char* root = std::getenv(var.c_str());
        if (root && *root) {
            std::string r(root);
            while (r.size() > 1 && r.back() == '/') r.pop_back();
            // Emptied so that the slash starting rest is not doubled.
            if (r == "/") r.clear();
            if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
            s = r + rest;
        } else {
            s = rest;
        }
    }
    return s;
}

// The case-insensitive walk of a literal path that does not exist as written.
std::string ResolveNoCase(const std::string& lit);

std::string HostPath(std::string_view dosName) {
    std::string lit = HostPathLiteral(dosName);
    if (lit.empty() || Exists(lit)) return lit;
    {
        std::lock_guard<std::mutex> lock(gResolvedMu);
        auto it = gResolved.find(lit);
        if (it != gResolved.end()) {
            if (Exists(it->second)) return it->second;
            gResolved.erase(it);
        }
    }
    std::string resolved = ResolveNoCase(lit);
    if (resolved != lit && Exists(resolved)) {
        std::lock_guard<std::mutex> lock(gResolvedMu);
        // A full map is dropped as a whole; names still in use are found again by a new scan.
        if (gResolved.size() >= kMaxResolved) gResolved.clear();
        gResolved[lit] = resolved;
    }
    return resolved;
}

// Rebuilds the path one component at a time, so each lookup searches the directory already found.
// If the disk holds /data/MSG, "/Data//Msg/" splits into "Data" and "Msg", cur grows from "/" to
// "/data" to "/data/MSG", and the final slash is put back. lit must not be empty; HostPath returns
// earlier in that case.
std::string ResolveNoCase(const std::string& lit) {

    bool absolute = lit[0] == '/';
    bool trailingSlash = lit.size() > 1 && lit.back() == '/';
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < lit.size()) {
        std::size_t j = lit.find('/', i);
        if (j == std::string::npos) j = lit.size();
        if (j > i) parts.emplace_back(lit.substr(i, j - i));
        i = j + 1;
    }

    std::string cur = absolute ? "/" : "";
    bool resolving = true;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string next = cur;
        if (!next.empty() && next.back() != '/') next += '/';
        // "." and ".." are taken as they are, since they are steps and not names to search for.
        if (resolving && part != "." && part != ".." && !Exists(next + part)) {
            std::string found;
            if (FindNoCase(cur, part, found))
                next += found;
            else {
                next += part;
                resolving = false;  // nothing below a missing component exists
            }
        } else {
            next += part;
        }
        cur = next;
    }
    if (trailingSlash && !cur.empty() && cur.back() != '/') cur += '/';
    return cur;
}

std::string HostDirOf(std::string_view hostPath) {
    auto slash = hostPath.find_last_of('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(hostPath.substr(0, slash));
}

}  // namespace orv::platform
