/*
 * Writes the newsgroup index from the area records and answers lookups from a copy in memory.
 * Build replaces the file and marks the copy stale; FindGroupArea calls Revalidate before it
 * searches. The mutex guards the copy, and Build takes it only at the end, so lookups go on during
 * a rebuild.
 */
#include "newsserver/groupindex.h"

#include <atomic>
#include <random>

#include "boarddata/areas.h"
#include "newsserver/nsfile.h"
#include "newsserver/nstext.h"
#include "platform/fileerrors.h"
#include "platform/paths.h"

namespace orv {

// Build and lookup both take their key from here; a change makes index files already written
// unusable until rebuilt.
uint32_t GroupNameKey(std::string_view name) { return NsCrcString(NsLowerStr(name)); }

GroupIndex::GroupIndex(std::filesystem::path file) : file_(std::move(file)) {}

bool GroupIndex::Build(const std::string& messagesOrvPath, std::string& error) {
    NsFile in;
    if (in.Open(platform::HostPath(messagesOrvPath), 0, platform::OpenAction::kOpenExisting) != 0) {
        error = "Unable to open " + messagesOrvPath;
        return false;
    }
    static const unsigned token = std::random_device{}();
    static std::atomic<unsigned> serial{0};
    // The random token and the counter keep the names of concurrent builds apart. The file lies
    // beside the index so that the rename stays within one directory.
    std::string tmp = file_.string() + ".new" + std::to_string(token) + "-" + std::to_string(serial++);
    NsFile out;
    if (out.Open(tmp, 1, platform::OpenAction::kCreateNew) != 0) {
        error = std::string("Unable to create ") + kGroupIndexFile;
        return false;
    }
    std::vector<uint8_t> bytes;
    MessageAreaExtRecord ext;
    while (in.ReadExact(ext.data(), ext.size())) {
        if (!ext.IsNewsGroup()) continue;
        GroupIndexRecord r;
        r.SetKey(GroupNameKey(ext.NewsGroup()));
        r.SetAreaNum(ext.AreaNum());
        r.SetAccessLevel(ext.NewsAccessLevel());
        bytes.insert(bytes.end(), r.raw.begin(), r.raw.end());
    }
    in.Close();
    // Without any newsgroup the index is a valid file of zero length.
    bool ok = bytes.empty() || out.WriteAll(bytes.data(), bytes.size());
    out.Close();
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, file_, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        error = std::string("Unable to create ") + kGroupIndexFile;
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Forces a new read even if the new file has the same size and time as the old.
    loaded_ = false;
    return true;
}

// The caller must hold mu_.
int32_t GroupIndex::Revalidate() {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(file_, ec);
    bool exists = !ec;
    int64_t size = exists ? static_cast<int64_t>(std::filesystem::file_size(file_, ec)) : -1;
    if (ec) exists = false;
    if (loaded_ && exists == exists_ && size == size_ && mtime == mtime_) return 0;
    NsFile f;
    if (exists) {
        // The file is opened before records_ is cleared, so a failed open leaves the old records
        // usable. A file that vanished since the time query counts as missing.
        int32_t rc = f.Open(file_.string(), 0, platform::OpenAction::kOpenExisting);
        if (rc != 0 && rc != platform::kErrFileNotFound && rc != platform::kErrPathNotFound)
            return rc;  // tried again at the next lookup
        if (rc != 0) exists = false;
    }
    records_.clear();
    exists_ = false;
    if (exists) {
        exists_ = true;
        auto bytes = f.ReadAll();
        // An incomplete record at the end is ignored: 20 bytes give two records.
        for (std::size_t off = 0; off + 9 <= bytes.size(); off += 9) {
            GroupIndexRecord r;
            std::copy(bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + 9), r.raw.begin());
            records_.push_back(r);
        }
    }
    size_ = size;
    mtime_ = mtime;
    loaded_ = true;
    return 0;
}

int32_t GroupIndex::FindGroupArea(std::string_view name, int32_t* error) {
    uint32_t key = GroupNameKey(name);
    std::lock_guard<std::mutex> lock(mu_);
    int32_t rc = Revalidate();
    if (error) *error = rc;
    // The search runs even after a failed reload, so an area number can be returned together with
    // a nonzero *error. The first record with the key wins.
    for (const auto& r : records_)
        if (r.Key() == key) return r.AreaNum();
    // After a failed reload, a name not found may still be in the newer file, so the answer is not
    // -1.
    return rc != 0 ? kGroupIndexUnreadable : -1;
}

}  // namespace orv
