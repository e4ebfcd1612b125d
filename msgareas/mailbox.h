// The mailbox check (menu function 22): every message area searched for
// messages to the caller that he has not received, a count per area, and
// the found-mail menu (read them, list them, show their cards, mark them all
// received or delete them all).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct MsgFoundRecord {
    int32_t area = 0;
    int32_t msgNum = 0;
    std::string from, to, subject, date, time;
};

inline constexpr std::size_t kMaxFound = 201;

// The search alone: what CheckMailBox lists.
std::vector<MsgFoundRecord> FindMailForCaller();

// Menu function 22.
void CheckMailBox();

}  // namespace orv
