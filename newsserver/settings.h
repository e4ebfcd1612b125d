// The two settings of the news server that the board configuration does not
// hold: the pseudo-domain of built Message-IDs and the gateway domain of
// From addresses.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

struct NewsSettings {
    std::string msgIdDomain = "quellan.invalid";   // QUELLAN_MSGID_DOMAIN
    std::string gatewayDomain = "fidonet.org";     // QUELLAN_GATEWAY_DOMAIN
    // The largest article POST takes (header and body as sent, line ends
    // included); 0 means no limit.              // QUELLAN_MAX_ARTICLE_BYTES
    int64_t maxArticleBytes = 4 * 1024 * 1024;

    // The defaults above, replaced by the environment variables when they are
    // set and not empty.
    static NewsSettings FromEnvironment();
};

}  // namespace orv
