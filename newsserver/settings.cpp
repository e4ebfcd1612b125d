#include "newsserver/settings.h"

#include <cstdlib>

namespace orv {

NewsSettings NewsSettings::FromEnvironment() {
    NewsSettings s;
    if (const char* v = std::getenv("QUELLAN_MSGID_DOMAIN"); v && *v) s.msgIdDomain = v;
    if (const char* v = std::getenv("QUELLAN_GATEWAY_DOMAIN"); v && *v) s.gatewayDomain = v;
    return s;
}

}  // namespace orv
