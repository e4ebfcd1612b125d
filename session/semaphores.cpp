/*
 * Finds and takes the files other processes leave for a node. Both lookups search a DOS-form
 * directory and then act on the file through its host path. An exit semaphore is consumed as it is
 * read; a message file is renamed, handed to the caller for display and must then go to
 * DiscardNodeMessage.
 */
#include "session/semaphores.h"

#include "platform/dirsearch.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace orv {

namespace {

// An empty string is no number. Since signs and blanks fail too, std::stol can't throw on what
// passes.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string HostDir(const std::string& dosDir) {
    std::string d = platform::HostPath(dosDir);
    // Always ends in a slash, so that a file name can be appended directly.
    if (d.empty()) return "./";
    if (d.back() != '/') d += '/';
    return d;
}

}  // namespace

std::optional<ExitSemaphoreName> ParseExitSemaphoreName(const std::string& name) {
    if (name.size() < 5) return std::nullopt;
    // Clearing bit 0x20 folds case: 'r' (0x72) becomes 'R' (0x52).
    for (int i = 0; i < 5; ++i)
        if ((name[i] & ~0x20) != "RIVOZ"[i]) return std::nullopt;
    const std::size_t dot = name.find('.', 5);
    const std::string nodePart = name.substr(5, dot == std::string::npos ? std::string::npos : dot - 5);
    // Nine digits fit even a 32-bit long.
    if (!AllDigits(nodePart) || nodePart.size() > 9) return std::nullopt;
    ExitSemaphoreName r;
    r.node = std::stol(nodePart);
    if (dot != std::string::npos) {
        // Extension 300 gives 44 (300 & 0xFF); one of ten or more digits leaves 0.
        const std::string ext = name.substr(dot + 1);
        // A level is a byte: a longer number keeps its low byte, as a byte
        // variable would.
        if (AllDigits(ext) && ext.size() <= 9) r.errorLevel = int(std::stol(ext) & 0xFF);
    }
    return r;
}

std::optional<int> TakeExitSemaphore(const std::string& dosDir, int node) {
    const uint8_t attrs = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                          platform::kAttrVolumeLabel | platform::kAttrArchive;
    for (const auto& e : platform::FindEntries(dosDir + "RIVOZ*.*", attrs)) {
        auto parsed = ParseExitSemaphoreName(e.name);
        // Compared as numbers, so RIVOZ007.3 belongs to node 7.
        if (!parsed || parsed->node != node) continue;
        platform::DeleteHostFile(HostDir(dosDir) + e.name);
        // One semaphore per call; others for this node wait for the next.
        return parsed->errorLevel;
    }
    return std::nullopt;
}

std::optional<std::string> TakeNodeMessage(const std::string& dosDir, int node) {
    const std::string name = "NODE" + std::to_string(node) + ".RA";
    const uint8_t attrs = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                          platform::kAttrArchive;
    for (const auto& e : platform::FindEntries(dosDir + name, attrs)) {
        if (e.size <= 0) continue;  // an empty file is ignored and stays
        const std::string path = HostDir(dosDir) + e.name;
        int fd = -1;
        if (platform::OpenHostFile(path, 0x40, platform::OpenAction::kOpenExisting, fd) != 0)
            continue;  // unreadable: taken as absent
        platform::CloseFd(fd);
        // The process id keeps the names of different processes apart.
        const std::string taken = path + "." + std::to_string(platform::CurrentProcessId()) + ".shown";
        if (platform::MoveHostFile(path, taken) == 0) return taken;
        // When the rename fails, the message is still shown under its own name.
        return path;
    }
    return std::nullopt;
}

void DiscardNodeMessage(const std::string& hostPath) {
    if (platform::DeleteHostFile(hostPath) == 0) return;
    // TakeNodeMessage skips empty files, so an emptied message is not shown again.
    int fd = -1;
    if (platform::OpenHostFile(hostPath, 0x41, platform::OpenAction::kCreateTruncate, fd) == 0)
        platform::CloseFd(fd);
}

}  // namespace orv
