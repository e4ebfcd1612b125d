/*
 * Identifies a message base by its header file and hands out one shared index per base id.
 */
#include "newsserver/msgidcache.h"

#include "boarddata/config.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

MsgBaseIdentity MsgBaseIdentityOf(const MessageAreaRecord& area) {
    std::string name = area.IsJam() ? area.JamPath() + ".jhr" : MsgBaseDirPath() + "msghdr.bbs";
    platform::HostStat st = platform::StatHost(platform::HostPath(name));
    return st.exists ? MsgBaseIdentity{st.device, st.inode} : MsgBaseIdentity{};
}

std::shared_ptr<MsgIdIndex> MsgIdCache::For(const std::string& baseId) {
    // This lock covers the map alone; whoever uses the returned index locks that index's own mu.
    std::lock_guard<std::mutex> lock(mu_);
    auto& slot = bases_[baseId];
    if (!slot) slot = std::make_shared<MsgIdIndex>();
    return slot;
}

}  // namespace orv
