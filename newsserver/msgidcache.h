// Message-IDs of the message bases, kept so that a request by Message-ID
// does not read every message of a group. One index per base, shared by the
// sessions of the process and brought up to date incrementally: only the
// messages added since the last lookup are read. Lookups give the same
// message as a scan of the base from its first message: the first message
// with the identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "boarddata/areas.h"

namespace orv {

// The identity of an area's base files: the header file's device and inode
// (a base rebuilt and renamed into place is another base).
struct MsgBaseIdentity {
    uint64_t device = 0, inode = 0;
    bool operator==(const MsgBaseIdentity& o) const { return device == o.device && inode == o.inode; }
};
MsgBaseIdentity MsgBaseIdentityOf(const MessageAreaRecord& area);

struct MsgIdIndex {
    std::mutex mu;                  // held while the index is read or brought up to date
    MsgBaseIdentity identity;
    int32_t scannedHigh = 0;        // every message up to this number has been read
    std::unordered_map<std::string, int32_t> numbers;  // "<id>" -> first message number

    // Forgets everything (the base was replaced, renumbered or changed in a
    // way an update from the end cannot follow).
    void Reset(const MsgBaseIdentity& id) {
        identity = id;
        scannedHigh = 0;
        numbers.clear();
    }
};

class MsgIdCache {
public:
    // The index of a base (an empty one the first time).
    std::shared_ptr<MsgIdIndex> For(const std::string& baseId);

private:
    std::mutex mu_;
    std::unordered_map<std::string, std::shared_ptr<MsgIdIndex>> bases_;
};

}  // namespace orv
