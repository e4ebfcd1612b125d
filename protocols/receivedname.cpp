/*
 * Turns a name from the line into a path in two steps: the first works on the text alone, the
 * second asks the file system. A caller runs the sanitiser first and passes its result on, since
 * the second step refuses a '/' but replaces nothing. Neither step creates the file.
 */
#include "protocols/receivedname.h"

#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

std::optional<std::string> SanitizeReceivedName(std::string_view name) {
    size_t cut = name.find_last_of("/\\:");
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    std::string out;
    out.reserve(last.size());
    for (char c : last) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        out.push_back(ok ? c : '_');
    }
    // The test sees the replaced text, so "$a" has become "_a" and passes.
    if (out[0] == '.' || out[0] == '-') return std::nullopt;
    if (out.size() > kMaxReceivedName) out.resize(kMaxReceivedName);
    return out;
}

namespace {

std::optional<std::string> Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) == nullptr) return std::nullopt;
    return std::string(buf);
}

}  // namespace

std::optional<std::string> ReceivedFilePath(std::string_view dir, std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    std::string hostDir = dir.empty() ? platform::CurrentHostDir() : platform::HostPath(dir);
    auto canonDir = Canonical(hostDir);
    if (!canonDir) return std::nullopt;
    platform::HostStat st = platform::StatHost(*canonDir);
    if (!st.exists || !st.isDir) return std::nullopt;
    // The root already ends in a slash; "//name" would never equal the resolved path below.
    std::string joined = *canonDir == "/" ? "/" + std::string(name) : *canonDir + "/" + std::string(name);
    // An existing entry must not be a link that leads elsewhere.
    auto canonFile = Canonical(joined);
    // realpath fails for a name that is not there yet, so an empty canonFile lets a new file
    // through.
    if (canonFile && *canonFile != joined) return std::nullopt;
    return joined;
}

}  // namespace orv
