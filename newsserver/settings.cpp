/*
 * Builds settings from environment variables; an unset or empty one keeps the constructed value.
 */
#include "newsserver/settings.h"

#include <cstdlib>

namespace orv {

NewsSettings NewsSettings::FromEnvironment() {
    NewsSettings s;
    if (const char* v = std::getenv("QUELLAN_MSGID_DOMAIN"); v && *v) s.msgIdDomain = v;
    if (const char* v = std::getenv("QUELLAN_GATEWAY_DOMAIN"); v && *v) s.gatewayDomain = v;
    if (const char* v = std::getenv("QUELLAN_MAX_ARTICLE_BYTES"); v && *v) {
        char* end = nullptr;
        long long n = std::strtoll(v, &end, 10);
        // Text after the digits ("64k") or a negative number leaves the limit unchanged; 0 is
        // accepted.
        if (end && *end == 0 && n >= 0) s.maxArticleBytes = n;
    }
    return s;
}

}  // namespace orv
