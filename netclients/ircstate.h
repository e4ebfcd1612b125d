// The state of an IRC client that the server lines and the caller's
// commands work on: the identity sent at registration, the last failure
// numeric, the two prompt formats and the table of joined channels with
// their nick lists.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct IrcChannelRecord {
    static constexpr int32_t kMaxNicks = 400;
    // The names known in the channel; none while the entry is free.
    std::unique_ptr<std::vector<std::string>> nicks;
    // Stored upper-cased; empty marks a free entry.
    std::string name;
};

class IrcClientState {
public:
    static constexpr int32_t kChannels = 100;

    bool endOfMotd = false;
    std::string nick;
    std::string realname;
    std::string password;
    std::string userName;
    int32_t lastErrorCode = 0;
    std::string channelPrefix;  // a format with one %s: the channel
    std::string nickPrefix;     // a format with one %s: a nick
    // Index 1 to 100 of the channel the caller talks to; -1 none.
    int32_t currentChannel = -1;
    // When the last CTCP answer went out (monotonic ms).
    int64_t lastCtcpAnswerMs = INT64_MIN;

    // Entry 1 to 100.
    IrcChannelRecord& Channel(int32_t index) { return channels_[std::size_t(index - 1)]; }
    const IrcChannelRecord& Channel(int32_t index) const { return channels_[std::size_t(index - 1)]; }
    bool InUse(int32_t index) const {
        return index >= 1 && index <= kChannels && !Channel(index).name.empty();
    }

    // Index of the entry named NAME (any case); -1 when none.
    int32_t FindChannel(std::string_view name) const;
    // Records NAME in the first free entry with a new nick list; the index,
    // or -1 with a full table.
    int32_t AddChannel(std::string_view name);
    // Frees the first entry named NAME (any case); nothing for "".
    void IrcRemoveChannel(std::string_view name);
    // Position 1 to 400 of NICK (any case) in the entry's list; -1 when
    // absent or when the entry has no list.
    int32_t IrcNickIndex(int32_t index, std::string_view nick) const;
    // Adds NICK to the entry's list unless it is there or the list is full.
    void AddNick(int32_t index, std::string_view nick);
    // Deletes NICK (any case) from the list of CHANNEL when it is in the table.
    void IrcRemoveNick(std::string_view nick, std::string_view channel);
    // The next entry in use after the current one, around to the current
    // one; -1 when none is in use.
    void IrcNextChannel();
    void ClearChannels();

private:
    std::array<IrcChannelRecord, kChannels> channels_;
};

// FORMAT with its first %s replaced by ARG; ARG is never read as a format.
std::string IrcFormat(std::string_view format, std::string_view arg);

}  // namespace orv
