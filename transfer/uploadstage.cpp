/*
 * Keeps received files in a per-node directory and moves them one at a time into an area without
 * replacing what is there. PrepareStagingDir empties that directory, MoveStagedUpload tries a
 * direct move and falls back to a copy, and IsProtectedUploadDir tells whether a directory is
 * barred as a destination. The three share no state; what passes between them is the directory
 * names the caller supplies.
 */
#include "transfer/uploadstage.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "boarddata/config.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/receivedname.h"

namespace orv {

namespace fs = std::filesystem;

std::string UploadStagingDir(int node) { return "UPSTAGE." + std::to_string(node) + "/"; }

bool PrepareStagingDir(std::string_view dir) {
    const fs::path host = platform::HostPath(NoBackslash(dir));
    std::error_code ec;
    // The result is not used, since an existing directory also gives false; the is_directory test
    // decides.
    fs::create_directories(host, ec);
    if (!fs::is_directory(host, ec)) return false;
    for (const auto& e : fs::directory_iterator(host, ec)) {
        // Removal errors get their own code, so one entry that cannot be erased does not stop the
        // loop or change the result.
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
    return !ec;
}

StageMove MoveStagedUpload(std::string_view stagingDir, std::string_view name, std::string_view areaDir) {
    const auto clean = SanitizeReceivedName(name);
    // The name must already equal its sanitised form; it is not quietly renamed. The kBadName
    // returns leave the staged file in place, unlike the other refusals.
    if (!clean || *clean != name) return StageMove::kBadName;
    const auto from = ReceivedFilePath(stagingDir, *clean);
    if (!from) return StageMove::kBadName;
    const auto to = ReceivedFilePath(areaDir, *clean);
    std::error_code ec;
    if (!to) {
        fs::remove(*from, ec);
        return StageMove::kFailed;
    }
    // symlink_status looks at the link itself, so a link to a missing target still counts as a
    // taken name.
    if (fs::exists(fs::symlink_status(*to, ec))) {
        fs::remove(*from, ec);
        return StageMove::kExists;
    }
    int32_t rc = platform::MoveHostFile(*from, *to);
    if (rc == platform::kFileOk) return StageMove::kMoved;
    // Checked again because the name may have been taken since the first test; if it is still
    // free, the move failed for another reason and the copy is tried.
    if (fs::exists(fs::symlink_status(*to, ec))) {
        fs::remove(*from, ec);
        return StageMove::kExists;
    }
    // Across file systems: copy beside the target under a name of our own,
    // then move that in without replacing.
    const std::string tmp = *to + ".upl$tmp";
    // A leftover from an earlier attempt would make copy_file fail, as copy_options::none refuses
    // an existing target.
    fs::remove(tmp, ec);
    fs::copy_file(*from, tmp, fs::copy_options::none, ec);
    if (!ec && platform::MoveHostFile(tmp, *to) == platform::kFileOk) {
        fs::remove(*from, ec);
        return StageMove::kMoved;
    }
    const bool exists = fs::exists(fs::symlink_status(*to, ec));
    fs::remove(tmp, ec);
    fs::remove(*from, ec);
    return exists ? StageMove::kExists : StageMove::kFailed;
}

}  // namespace orv

namespace orv {

namespace {

// Gives a comparable form: a path resolving to /bbs/msg/ becomes /BBS/MSG. The tail of the path
// need not exist yet, and an error gives an empty string.
std::string CanonicalDir(std::string_view dir) {
    std::error_code ec;
    auto p = fs::weakly_canonical(platform::HostPath(NoBackslash(dir)), ec);
    if (ec) return std::string();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return UpperStr(s);
}

// The "/" test keeps /BBS/MSGS from counting as inside /BBS/MSG. A directory is not inside itself,
// and an empty or root parent holds nothing.
bool Inside(const std::string& dir, const std::string& parent) {
    return parent.size() > 1 && dir.size() > parent.size() && dir.compare(0, parent.size(), parent) == 0 &&
           dir[parent.size()] == '/';
}

}  // namespace

bool IsProtectedUploadDir(std::string_view dir) {
    const std::string d = CanonicalDir(dir);
    // A path that cannot be resolved is treated as protected.
    if (d.empty()) return true;
    const std::string sys = CanonicalDir(SystemDirPath());
    const std::string fdb = AddBackslash(FileDbDirPath());
    // These bar just the directory itself, so file areas may lie below the system directory; the
    // second list bars whole trees.
    std::vector<std::string> exact = {sys, CanonicalDir(MsgBaseDirPath()), CanonicalDir(SemaphoreDirPath()),
                                      CanonicalDir(FileDbDirPath())};
    std::vector<std::string> deep = {CanonicalDir(MsgBaseDirPath()), CanonicalDir(fdb + "HDR"),
                                     CanonicalDir(fdb + "IDX"), CanonicalDir(fdb + "TXT")};
    for (const std::string& p : exact)
        if (!p.empty() && p == d) return true;
    for (const std::string& p : deep) {
        // A message-base directory that is the system directory (or holds
        // it) protects only itself.
        if (p.empty() || p == sys || Inside(sys, p)) continue;
        if (p == d || Inside(d, p)) return true;
    }
    return false;
}

}  // namespace orv
