// The two settings of the news server that the board configuration does not
// hold: the pseudo-domain of built Message-IDs and the gateway domain of
// From addresses.
#pragma once

#include <string>

namespace orv {

struct NewsSettings {
    std::string msgIdDomain = "quellan.invalid";   // QUELLAN_MSGID_DOMAIN
    std::string gatewayDomain = "fidonet.org";     // QUELLAN_GATEWAY_DOMAIN

    // The defaults above, replaced by the environment variables when they are
    // set and not empty.
    static NewsSettings FromEnvironment();
};

}  // namespace orv
