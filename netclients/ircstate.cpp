/*
 * Keeps a fixed table of channels with their nick lists, numbered from 1. A non-empty name marks
 * an entry as taken; the nick list is created with the name and dropped with it, so freeing an
 * entry means doing both. Removals by name go through FindChannel first to get the number that the
 * nick lookups work on.
 */
#include "netclients/ircstate.h"

#include "core/strings.h"

namespace orv {

int32_t IrcClientState::FindChannel(std::string_view name) const {
    if (name.empty()) return -1;
    for (int32_t i = 1; i <= kChannels; ++i)
        if (!Channel(i).name.empty() && SameText(Channel(i).name, name)) return i;
    return -1;
}

int32_t IrcClientState::AddChannel(std::string_view name) {
    if (name.empty()) return -1;
    for (int32_t i = 1; i <= kChannels; ++i) {
        IrcChannelRecord& c = Channel(i);
        // The lowest free entry is taken, so a freed number is used again. A name already present
        // is not looked for: adding it twice fills two entries, and FindChannel returns the lower
        // one.
        if (!c.name.empty()) continue;
        c.name = UpperStr(name);
        c.nicks = std::make_unique<std::vector<std::string>>();
        return i;
    }
    return -1;
}

void IrcClientState::IrcRemoveChannel(std::string_view name) {
    int32_t i = FindChannel(name);
    if (i < 0) return;
    Channel(i).name.clear();
    Channel(i).nicks.reset();
}

int32_t IrcClientState::IrcNickIndex(int32_t index, std::string_view nick) const {
    if (index < 1 || index > kChannels || !Channel(index).nicks) return -1;
    const auto& list = *Channel(index).nicks;
    for (std::size_t p = 0; p < list.size(); ++p)
        if (SameText(list[p], nick)) return int32_t(p + 1);
    return -1;
}

void IrcClientState::AddNick(int32_t index, std::string_view nick) {
    if (nick.empty() || index < 1 || index > kChannels || !Channel(index).nicks) return;
    auto& list = *Channel(index).nicks;
    if (int32_t(list.size()) >= IrcChannelRecord::kMaxNicks) return;
    if (IrcNickIndex(index, nick) < 0) list.emplace_back(nick);
}

void IrcClientState::IrcRemoveNick(std::string_view nick, std::string_view channel) {
    int32_t i = FindChannel(channel);
    if (i < 0) return;
    int32_t p = IrcNickIndex(i, nick);
    // Positions start at 1, so position 3 erases element 2; the -1 of an absent nick erases
    // nothing.
    if (p > 0) Channel(i).nicks->erase(Channel(i).nicks->begin() + (p - 1));
}

void IrcClientState::IrcNextChannel() {
    int32_t start = currentChannel < 1 ? 0 : currentChannel;
    for (int32_t step = 1; step <= kChannels; ++step) {
        // From 99 the steps try 100, then 1, 2 and so on up to 99 itself; with no current channel
        // (start 0) they try 1 to 100.
        int32_t i = (start + step - 1) % kChannels + 1;
        if (InUse(i)) {
            currentChannel = i;
            return;
        }
    }
    currentChannel = -1;
}

void IrcClientState::ClearChannels() {
    for (auto& c : channels_) {
        c.name.clear();
        c.nicks.reset();
    }
    currentChannel = -1;
}

std::string IrcFormat(std::string_view format, std::string_view arg) {
    std::string out(format);
    std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace orv
