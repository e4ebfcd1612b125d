// Message-IDs of the message bases, kept so that a request by Message-ID
// does not read every message of a group. An index belongs to one base and
// to the state of its files (sizes and times); when the files change, the
// next lookup builds it again. Lookups give the same message as a scan of
// the base from its first message: the first message with the identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "boarddata/areas.h"

namespace orv {

struct MsgIdIndex {
    std::string signature;
    std::unordered_map<std::string, int32_t> numbers;  // "<id>" -> first message number
};

// The state of an area's base files, as text ("" when it cannot be told).
std::string MsgBaseSignature(const MessageAreaRecord& area);

class MsgIdCache {
public:
    // The index of a base when it was built for this signature; null otherwise.
    std::shared_ptr<const MsgIdIndex> Get(const std::string& baseId, const std::string& signature);
    void Put(const std::string& baseId, std::shared_ptr<const MsgIdIndex> index);

private:
    std::mutex mu_;
    std::unordered_map<std::string, std::shared_ptr<const MsgIdIndex>> bases_;
};

}  // namespace orv
