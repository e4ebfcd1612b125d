// One NNTP session: the greeting, the command loop with its idle limit, and
// the command handlers over the board's message areas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"
#include "boarddata/users.h"
#include "newsserver/commands.h"
#include "newsserver/context.h"
#include "newsserver/newslink.h"
#include "newsserver/postparse.h"
#include "platform/files.h"

namespace orv {

// The character map files are looked at again at most this often.
inline constexpr int64_t kCharMapCheckMs = 1000;

// 600 seconds without a non-empty line end a session.
inline constexpr int64_t kSessionIdleMs = 600 * 1000;

enum class SessionEnd { Quit, PeerGone, TimedOut };

class NewsSession {
public:
    NewsSession(NewsServerContext& ctx, NewsLink& link, std::string address)
        : ctx_(ctx), link_(link), address_(std::move(address)) {}

    // Sends the greeting and serves commands until the session ends; logs a
    // time-out. (The caller logs "Connection closed" and clears the slot.)
    SessionEnd Run();

    // One command line (non-empty), as the loop dispatches it.
    void Dispatch(std::string_view line);

    // Takes back the selected group's base at the end of a command (it stays
    // open while the group is selected).
    void KeepGroupBase(MsgBasePtr& base);

    bool LoggedIn() const { return loggedIn_; }
    const std::string& UserName() const { return userName_; }
    int32_t CurrentArticle() const { return currentArticle_; }

private:
    std::string Prefix() const { return "[QUELLAN] [" + address_ + "] "; }
    void Reply(int code);
    void Log(char level, std::string_view text) { ctx_.Log(level, text); }

    // Handlers.
    void CmdList(bool newGroups, std::string_view arg);
    void CmdGroup(std::string_view arg);
    void CmdArticle(NewsCommandset cmd, std::string_view arg);
    void CmdLastNext(NewsCommandset cmd);
    void CmdXover(std::string_view arg);
    void CmdAuthInfo(std::string_view arg);
    void CmdPost();
    void CmdHelp();

    // GROUP's answer when the index or the base cannot be opened: 503, the
    // session ends, the reason logged once.
    void GroupOpenFailed(std::string_view group, int32_t error, const char* what);
    // The current group's base for one command.
    bool OpenGroupBase(MsgBasePtr& base);
    // Level-3 groups: a login with read access; refusals answer 480 (the
    // caller stops). Logs and counts the refusal. `ext` receives the group's
    // extension record.
    bool ReadAccessAllowed(MessageAreaExtRecord& ext);
    void ReadGroupExtRecord(MessageAreaExtRecord& ext);
    // OpenGroupBase (412 when no group is selected) and ReadAccessAllowed;
    // on false the base is closed and the reply has been sent.
    bool OpenGroupForReading(MsgBasePtr& base, MessageAreaExtRecord& ext);
    bool CheckNewsLogin(std::string& name, std::string_view password);
    bool UserMayPost(std::string_view user, std::string_view newsGroup);

    // The Message-ID (without brackets) of the message whose header was read.
    // bodyLines: the text lines when they have been read already.
    std::string GetMessageId(MsgBaseObj& base, const std::vector<std::string>& kludges,
                             const std::vector<std::string>* bodyLines = nullptr);
    int32_t FindMessageById(std::string_view wanted, MsgBaseObj& base);
    // Appends the text lines as they are sent: dot-stuffed, in LATIN-1 where
    // a map applies, each with CR LF. True when a byte above 127 is among them.
    bool AppendServedBody(const std::vector<std::string>& body, const std::string& charset, std::string& out);
    // Appends the article's header lines and the blank line after them.
    void AppendArticleHeader(const std::string& newsGroup, const std::string& id, MsgBaseObj& base,
                             const std::vector<std::string>& kludges, const std::string& charset, bool bodyEightBit,
                             std::string& out);

    // POST.
    enum class PostOutcome { Stored, Refused440, Refused480, Skipped };
    PostOutcome PostToGroup(const std::string& group, const std::string& tempFile, const MsgPostRecord& rec);
    // Whether one of the groups would accept a post of this session (the
    // checks of PostToGroup without their replies, logs and counts).
    bool AnyGroupWouldTake(const std::vector<std::string>& groups);
    // Reads one line of an article with the idle limit; false when the
    // session must end (peer gone or idle too long).
    bool ReadArticleLine(std::string& line);

    NewsServerContext& ctx_;
    NewsLink& link_;
    std::shared_ptr<const CharMapSet> maps_;  // the character maps of the current command
    std::string address_;

    MessageAreaRecord currentGroup_{};
    MsgBasePtr groupBase_;  // the selected group's base, open between commands
    MessageAreaExtRecord groupExt_{};  // its extension record, as messages.orv was when it was read
    int32_t extArea_ = -1;
    platform::HostStat extSeen_;
    std::string extPath_;
    int32_t currentArticle_ = 0, firstArticle_ = 0, lastArticle_ = 0;
    bool loggedIn_ = false;
    UserRecord loginRecord_{};
    std::string userName_, password_;
    bool quit_ = false;
    bool timedOut_ = false;
    int64_t lastActivityMs_ = 0;
    // An article reply is built here whole before it is queued; the space is
    // kept between commands up to this size.
    static constexpr std::size_t kKeptReplyBytes = 64 * 1024;
    std::string replyBuf_, bodyBuf_;
};

}  // namespace orv
