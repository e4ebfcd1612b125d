#include "newsserver/msgidcache.h"

#include <filesystem>

#include "boarddata/config.h"
#include "platform/paths.h"

namespace orv {

namespace {
void AddFile(std::string& sig, const std::string& dosName) {
    std::string path = platform::HostPath(dosName);
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(path, ec);
    if (ec) {
        sig += "-;";
        return;
    }
    auto size = std::filesystem::file_size(path, ec);
    sig += std::to_string(size) + "/" + std::to_string(mtime.time_since_epoch().count()) + ";";
}
}  // namespace

std::string MsgBaseSignature(const MessageAreaRecord& area) {
    std::string sig;
    if (area.IsJam()) {
        std::string stem = area.JamPath();
        AddFile(sig, stem + ".jhr");
        AddFile(sig, stem + ".jdx");
        AddFile(sig, stem + ".jdt");
    } else {
        std::string dir = MsgBaseDirPath();
        AddFile(sig, dir + "msghdr.bbs");
        AddFile(sig, dir + "msgidx.bbs");
        AddFile(sig, dir + "msgtxt.bbs");
        AddFile(sig, dir + "msginfo.bbs");
    }
    return sig;
}

std::shared_ptr<const MsgIdIndex> MsgIdCache::Get(const std::string& baseId, const std::string& signature) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = bases_.find(baseId);
    if (it == bases_.end() || it->second->signature != signature || signature.empty()) return nullptr;
    return it->second;
}

void MsgIdCache::Put(const std::string& baseId, std::shared_ptr<const MsgIdIndex> index) {
    std::lock_guard<std::mutex> lock(mu_);
    bases_[baseId] = std::move(index);
}

}  // namespace orv
