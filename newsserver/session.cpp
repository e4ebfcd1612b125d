/*
 * Runs one newsreader's connection: Run reads lines under an idle deadline and Dispatch hands each
 * parsed command to its handler. GROUP selects an area and sets the article range; the article
 * commands then borrow the session's open message base, check the right to read and give the base
 * back when they end. AUTHINFO fills the login record that the reading and posting checks use.
 * POST gathers the article in a temporary file and saves it from there into the named groups. A
 * handler that wants the session to end sets quit_, which Run tests before it reads the next line.
 */
#include "newsserver/session.h"

#include <cstdio>
#include <filesystem>

#include "boarddata/access.h"
#include "boarddata/lookups.h"
#include "boarddata/msgpost.h"
#include "core/dateformat.h"
#include "core/datetime.h"
#include "newsserver/articlefmt.h"
#include "newsserver/msgtext.h"
#include "newsserver/nsfile.h"
#include "newsserver/postcharset.h"
#include "platform/fileerrors.h"
#include "newsserver/nstext.h"
#include "newsserver/replies.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace orv {

namespace {

// The lines of a file's text (LF or CR LF ends, which are not part of a
// line); a last line without an end counts too.
std::vector<std::string_view> TextLines(const std::vector<uint8_t>& bytes) {
    // The returned views point into the caller's bytes, so that buffer must outlive them. "a\r\nb"
    // gives "a" and "b"; "a\n\n" gives "a" and an empty line.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view l = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // One CR at most is taken off, the one belonging to the line end; further ones stay part
        // of the text.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
    }
    return lines;
}

// 5 March 2024 comes out as "03-05-24", month first and the year cut to two digits. CmdPost passes
// this to MakeRfcDate when an article brings no date.
std::string TodayMmDdYy() {
    auto t = platform::NowLocal();
    char b[16];
    std::snprintf(b, sizeof b, "%02d-%02d-%02d", t.Month, t.Day, t.Year % 100);
    return b;
}

std::string NowHhMm() {
    auto t = platform::NowLocal();
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", t.Hour, t.Min);
    return b;
}

// Client text for the log: control characters made harmless, and nothing
// after a PASS word.
std::string LogSafe(std::string_view text) {
    // Walks the text word by word and cuts at the first word that is exactly PASS in any letter
    // case, so "AUTHINFO pass abc" becomes "AUTHINFO pass". A longer word such as PASSWORD does
    // not match.
    std::string s(text);
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsWordDelim(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !IsWordDelim(s[i])) ++i;
        if (NsUpperStr(std::string_view(s).substr(start, i - start)) == "PASS") {
            s.resize(i);
            break;
        }
    }
    return SafeText(s);
}

FidoAddress ToFido(const NetAddressRecord& a) { return FidoAddress{a.Zone, a.Net, a.Node, a.Point}; }

// The news server judges access with age 0: an area with a minimum age is
// never opened to a newsreader, whatever birth date the login carries.
constexpr int kNewsSessionAge = 0;

// Accepts only names that stand for a single directory entry: no separators, no colon, no control
// characters and neither of the two dot names. The character is tested as unsigned because a
// signed one above 0x7F would be negative and fail the test against 0x20.
bool ValidGroupFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// The trimmed value of the first kept header line named `name` (with its
// colon, letter case ignored); empty when there is none.
std::string KeptHeaderValue(const std::vector<std::string>& lines, std::string_view name) {
    // The colon has to be part of the name, or it would be left at the front of the value. With
    // "Content-Type:" the line "content-type: text/plain" gives "text/plain".
    for (const auto& l : lines)
        if (StartsWithNoCase(l, name)) return NsTrim(std::string_view(l).substr(name.size()));
    return std::string();
}

// Changes only a to z and leaves other bytes as they are, so the result does not depend on the
// locale. UserMayPost applies it to both sides of its file name comparison.
std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The loop

void NewsSession::Reply(int code) { link_.WriteLine(ResponseLine(code, ctx_.systemName)); }

// Greets first, then reads and dispatches until the client quits, goes away or stays idle too
// long. The result remains PeerGone unless the deadline passed or quit_ was set while the
// connection still stood.
SessionEnd NewsSession::Run() {
    lastActivityMs_ = platform::MonotonicMs();
    Reply(200);
    SessionEnd end = SessionEnd::PeerGone;
    while (!quit_) {
        // The wait is worked out afresh from the last real command, so blank lines and early
        // returns of ReadLine use up the same allowance. With the last command at 1000 ms and the
        // clock at 4000 ms, the limit less 3000 ms is left.
        int64_t left = lastActivityMs_ + kSessionIdleMs - platform::MonotonicMs();
        if (left <= 0) {
            timedOut_ = true;
            break;
        }
        std::string line;
        LinkRead r = link_.ReadLine(line, left);
        if (r == LinkRead::Closed) break;
        if (r == LinkRead::Timeout) continue;  // the deadline test above decides
        if (line.empty()) continue;            // blank lines do not restart the idle timer
        lastActivityMs_ = platform::MonotonicMs();
        if (ctx_.debugEcho) ctx_.debugEcho(address_ + ": " + LogSafe(line));
        Dispatch(line);
        // A handler may have lost the client while it was writing its reply; there is no point in
        // waiting for another line then.
        if (!link_.IsConnected()) break;
    }
    // Output may still be queued in the link. The last reply, such as 205 after QUIT, has to go
    // out before the session thread shuts the socket down.
    link_.Flush();
    // Tested before quit_, because ReadArticleLine sets both flags when the deadline passes during
    // a POST. The other order would report that session as an ordinary quit.
    if (timedOut_) {
        Log('>', Prefix() + "Connection timedout");
        return SessionEnd::TimedOut;
    }
    if (quit_ && link_.IsConnected()) end = SessionEnd::Quit;
    return end;
}

void NewsSession::Dispatch(std::string_view line) {
    NewsCommandLine c = ParseCommandLine(line);
    // The handlers use maps_ without testing it, so it is set before the switch. A command also
    // keeps the same set of maps from start to end, even if the map files change meanwhile.
    maps_ = ctx_.charMaps.RevalidateEvery(kCharMapCheckMs);
    switch (c.command) {
        case nwsArticle: case nwsHead: case nwsBody: case nwsStat: CmdArticle(c.command, c.argument); break;
        case nwsLast: case nwsNext: CmdLastNext(c.command); break;
        case nwsGroup: CmdGroup(c.argument); break;
        case nwsList: CmdList(false, c.argument); break;
        case nwsNewGroups: CmdList(true, c.argument); break;
        case nwsXover: CmdXover(c.argument); break;
        case nwsAuth: CmdAuthInfo(c.argument); break;
        case nwsPost: CmdPost(); break;
        case nwsHelp: CmdHelp(); break;
        case nwsSlave: Reply(202); break;
        // MODE is answered with the greeting line whatever its argument says.
        case nwsMode: Reply(200); break;
        case nwsQuit:
            Reply(205);
            quit_ = true;
            break;
        // These two are recognised but not offered. They get the same 500 as an unknown command,
        // without the log entry that nwsError writes.
        case nwsIhave: case nwsNewNews: Reply(500); break;
        case nwsCrash: break;
        case nwsError:
            Log('>', Prefix() + "Bad formed command (" + LogSafe(c.argument) + ")");
            Reply(500);
            break;
    }
}

void NewsSession::CmdHelp() {
    for (const auto& l : HelpLines()) link_.WriteLine(l);
}

// ---------------------------------------------------------------------------
// LIST, NEWGROUPS and GROUP

void NewsSession::CmdList(bool newGroups, std::string_view arg) {
    if (newGroups) {
        link_.WriteLine(kNewGroupsLine);
        link_.WriteLine(".");
        return;
    }
    Reply(215);
    // The first word chooses the form of the list. OVERVIEW.FMT and NEWSGROUPS have their own; no
    // word, or another one, gives the list of groups with their article numbers.
    const std::string what = NsUpperStr(ExtractWordNs(arg, 1));
    if (what == "OVERVIEW.FMT") {
        for (const char* l : {"Subject:", "From:", "Date:", "Message-ID:", "References:", "Bytes:", "Lines:", "."})
            link_.WriteLine(l);
        return;
    }
    auto areas = ReadAllRecords<MessageAreaRecord>(ctx_.messagesRaPath);
    auto exts = ReadAllRecords<MessageAreaExtRecord>(ctx_.messagesOrvPath);
    // The two files belong together by position: record i of one extends record i of the other. If
    // one holds 12 records and the other 10, only the first 10 are listed.
    std::size_t n = std::min(areas.size(), exts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = areas[i];
        const auto& e = exts[i];
        // An area appears only when it is marked as a news group and has an area name, a group
        // name and a number. PostToGroup likewise skips an area that has no name or no number.
        if (!e.IsNewsGroup() || a.Name().empty() || e.NewsGroup().empty() || a.AreaNum() == 0) continue;
        if (what == "NEWSGROUPS") {
            // The area's name describes the group.
            std::string description = a.Name();
            maps_->MapToLatin1("IBMPC", description);
            // A tab in the name would look like a second separator and a line end would break the
            // list line in two, so control characters are sent as blanks.
            for (auto& c : description)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            link_.WriteLine(e.NewsGroup() + "\t" + description);
            continue;
        }
        int32_t count = 0, low = 0, high = 0;
        GetAreaMsgStats(a, count, low, high);
        // When the statistics give neither number, the count serves as the highest one: a count of
        // 5 is listed as "5 0". An empty area stays "0 0".
        if (low == 0 && high == 0) high = count;
        uint8_t level = e.NewsAccessLevel();
        // The y only says that posting is possible in principle. At levels 2 and 3 PostToGroup
        // still asks for a login and checks the user's rights.
        link_.WriteLine(e.NewsGroup() + " " + std::to_string(high) + " " + std::to_string(low) +
                        ((level >= 1 && level <= 3) ? " y" : " n"));
    }
    link_.WriteLine(".");
}

// Moves the session's base into the caller's hands, so groupBase_ is empty while the command runs
// and the caller must return the base through KeepGroupBase. False means either that no named
// group is selected or that the base did not open; base holds nothing usable then.
bool NewsSession::OpenGroupBase(MsgBasePtr& base) {
    base.reset();
    if (currentGroup_.Name().empty()) {
        groupBase_.reset();
        return false;
    }
    // The selected group's base stays open between commands; a cheap check
    // per command tells whether another writer changed it.
    if (groupBase_ && groupBase_->Refresh()) {
        base = std::move(groupBase_);
        return true;
    }
    // A kept base that cannot be refreshed is dropped before a new one is opened. The new one
    // needs the KeepStateBetweenRefreshes setting again; a base reused above already has it.
    groupBase_.reset();
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(currentGroup_))) return false;
    base->KeepStateBetweenRefreshes(true);
    return true;
}

// Takes the base over, and base may be empty, in which case nothing happens. For an area without a
// name the base is closed instead of kept, since OpenGroupBase refuses such an area anyway.
void NewsSession::KeepGroupBase(MsgBasePtr& base) {
    if (base && !currentGroup_.Name().empty()) groupBase_ = std::move(base);
    else if (base) CloseMsgBase(base);
}

// Goes from group name to area number, area record, message base and article range, and answers
// 211 only when all of it worked. An unknown name gets 411 and returns before currentGroup_ is
// touched, so the earlier selection stays in force.
void NewsSession::CmdGroup(std::string_view arg) {
    int32_t indexError = 0;
    int32_t area = ctx_.groupIndex.FindGroupArea(arg, &indexError);
    if (area == kGroupIndexUnreadable) {
        GroupOpenFailed(arg, indexError, "the group index");
        return;
    }
    if (area < 0) {
        Reply(411);
        Log('>', Prefix() + "Group " + LogSafe(arg) + " requested - non existent on this server");
        return;
    }
    // The record is read straight into currentGroup_, so from here on the previous selection is
    // gone, even if a later step fails.
    bool recordRead = ReadMessageAreaRecord(currentGroup_, static_cast<uint32_t>(area), true);
    if (!recordRead || currentGroup_.AreaNum() != static_cast<uint32_t>(area)) {
        // Either the area is missing from messages.ra or the file could not
        // be read (a failed read leaves an empty record): its base cannot be
        // opened either way, and the reason is told apart for the log.
        NsFile probe;
        // Opened only for its error code. A missing file falls through to the opening of the base
        // below; another error is treated as a failed open and ends the command.
        int32_t rc = probe.Open(platform::HostPath(ctx_.messagesRaPath), 0, platform::OpenAction::kOpenExisting);
        if (rc != 0 && rc != platform::kErrFileNotFound && rc != platform::kErrPathNotFound) {
            GroupOpenFailed(arg, rc, "its area record");
            return;
        }
    }
    Log('>', "[QUELLAN] Selected group \"" + SafeText(currentGroup_.Name()) + "\"");
    // The base is opened from the area's record even when the area has no
    // name (the later article commands then find no group selected); a
    // record that is missing names no base that opens.
    MsgBasePtr base;
    // The kept base belongs to the group selected before. It has to go now, or OpenGroupBase could
    // hand out the old group's messages under the new currentGroup_.
    groupBase_.reset();
    if (int32_t rc = OpenOrCreateMsgBaseRc(base, GetMsgBaseId(currentGroup_)); rc != 0) {
        GroupOpenFailed(arg, rc, "its message base");
        return;
    }
    ctx_.OpenSucceeded();
    base->KeepStateBetweenRefreshes(true);
    int32_t count = 0;
    // The first number comes from the lowest message actually present, the last from the base's
    // highest number. A base holding 5, 7 and 9 gives "211 3 5 9", and article 5 becomes the
    // current one.
    base->SeekFirst(1);
    if (base->SeekFound()) {
        base->ReadHeader();
        count = base->MsgCount();
        firstArticle_ = base->GetMsgNum();
        lastArticle_ = base->HighMsgNum();
        currentArticle_ = firstArticle_;
    } else {
        // Zero marks an empty group. LAST and NEXT answer 420 on it, and ARTICLE without an
        // argument answers 430.
        firstArticle_ = lastArticle_ = currentArticle_ = 0;
    }
    // The group name is sent back as the client wrote it, not in the spelling of the area record.
    link_.WriteLine("211 " + std::to_string(count) + " " + std::to_string(firstArticle_) + " " +
                    std::to_string(lastArticle_) + " " + std::string(arg));
    KeepGroupBase(base);
}

void NewsSession::GroupOpenFailed(std::string_view group, int32_t error, const char* what) {
    // Out of file handles or memory is no "no such group": the command fails
    // as any failed open does, and the reason is logged once.
    if (ctx_.FirstOpenFailure(error)) {
        const char* why = error == platform::kErrTooManyOpenFiles ? "too many open files"
                          : error == 8                            ? "not enough memory"
                          : error == kMsgErrInconsistent          ? "the base files disagree"
                                                                  : "open failed";
        ctx_.LogWithSpareHandle('!', Prefix() + "Group " + LogSafe(group) + ": " + what + " could not be opened - " +
                                         why + " (error " + std::to_string(error) + ")");
    }
    // The client gets 503 whether or not this failure was logged, and quit_ makes Run end the
    // session after the command.
    Reply(503);
    quit_ = true;
}

// ---------------------------------------------------------------------------
// Articles

namespace {
// Gives the base a command used back to the session when the command ends,
// however it ends.
struct BaseCloser {
    // Both members are references, so this object must be declared after the MsgBasePtr it serves.
    // Locals are destroyed in reverse order, and the base still has to exist when the destructor
    // hands it back.
    NewsSession& session;
    MsgBasePtr& base;
    ~BaseCloser() { session.KeepGroupBase(base); }
};
}  // namespace

// On true the caller holds the base and must see that it is given back, which BaseCloser does. On
// false the refusal has already been sent and the caller simply returns.
bool NewsSession::OpenGroupForReading(MsgBasePtr& base, MessageAreaExtRecord& ext) {
    if (!OpenGroupBase(base)) {
        Reply(412);
        return false;
    }
    if (ReadAccessAllowed(ext)) return true;
    // The callers create their BaseCloser only after this method succeeds, so the refused case has
    // to return the base itself.
    KeepGroupBase(base);
    return false;
}

void NewsSession::ReadGroupExtRecord(MessageAreaExtRecord& ext) {
    // The group's extension record is read again only when messages.orv
    // changed (one look at the file per command).
    if (extPath_.empty()) extPath_ = platform::HostPath(ctx_.messagesOrvPath);
    // The file is looked at before its record is read. If it changes between the two steps, the
    // older stamp is stored with the newer record and the next command merely reads again; in the
    // other order a stale record could pass as current.
    platform::HostStat st = platform::StatHost(extPath_);
    // With the file gone from the remembered path, the path is worked out again for later
    // commands. This command cannot use the kept record, because st.exists is false.
    if (!st.exists) extPath_ = platform::HostPath(ctx_.messagesOrvPath);
    // The kept record counts only for the same area and the same file, judged by inode, device,
    // size and time down to the nanosecond. A file replaced by another of equal size is therefore
    // noticed by its inode or time.
    if (extArea_ == int32_t(currentGroup_.AreaNum()) && st.exists && st.inode == extSeen_.inode &&
        st.device == extSeen_.device && st.size == extSeen_.size && st.mtime == extSeen_.mtime &&
        st.mtimeNs == extSeen_.mtimeNs) {
        ext = groupExt_;
        return;
    }
    bool ok = ReadMessageAreaExtRecord(ext, currentGroup_.AreaNum(), true);
    groupExt_ = ext;
    // The value -1 marks the kept record as unusable, so a failed read is tried again by the next
    // command instead of being repeated from memory.
    extArea_ = ok && st.exists ? int32_t(currentGroup_.AreaNum()) : -1;
    extSeen_ = st;
}

bool NewsSession::ReadAccessAllowed(MessageAreaExtRecord& ext) {
    // ext is filled before access is judged because the callers take the group's name from it
    // afterwards. Only level 3 restricts reading; at other levels no login is needed.
    ReadGroupExtRecord(ext);
    if (ext.NewsAccessLevel() != 3) return true;
    // loggedIn_ is tested first because loginRecord_ holds a user's record only after a successful
    // login.
    if (loggedIn_ && CheckMsgAreaAccess(AccessSubject{loginRecord_, kNewsSessionAge}, currentGroup_, false, true, 0))
        return true;
    // A reader who has logged in is refused for want of rights, not of a
    // login: 502, so that newsreaders show the refusal instead of asking
    // for a login again (or giving up).
    Reply(loggedIn_ ? 502 : 480);
    Log('!', Prefix() + "Reading of " + SafeText(currentGroup_.Name()) + " denied - not authorized");
    ctx_.groupStats.AddGroupStat(ext.NewsGroup(), GroupCounter::Deny);
    return false;
}

std::string NewsSession::GetMessageId(MsgBaseObj& base, const std::vector<std::string>& kludges,
                                      const std::vector<std::string>* bodyLines) {
    // The message text goes into the identifier only when MessageIdNeedsText says that the MSGID
    // line is not enough. A caller that has the text passes it in and saves a second read. The 80
    // given to ReadBodyLines equals the value CmdArticle uses, so both ways work on the same lines
    // and build the same identifier.
    std::string msgid = FindKludge(kludges, "MSGID:");
    std::vector<std::string> read;
    static const std::vector<std::string> kNone;
    const std::vector<std::string>* body = &kNone;
    if (MessageIdNeedsText(msgid)) {
        if (bodyLines) body = bodyLines; else body = &(read = ReadBodyLines(base, 80));
    }
    return BuildMessageId(msgid, base.GetDate(), base.GetTime(), base.GetSubject(), *body, ctx_.settings.msgIdDomain);
}

// Looks the identifier up in an index kept per message base and returns the message number, or -1.
// The keys include the angle brackets, as the client's argument does, and are compared byte for
// byte.
int32_t NewsSession::FindMessageById(std::string_view wanted, MsgBaseObj& base) {
    auto index = ctx_.msgIds.For(GetMsgBaseId(currentGroup_));
    // Held until the method returns, so two sessions do not extend or reset the same index at
    // once. The second one finds the work of the first already done.
    std::lock_guard<std::mutex> lock(index->mu);
    // A base replaced or renumbered (its highest number went down) is read
    // from its start again; otherwise only the messages added since.
    MsgBaseIdentity identity = MsgBaseIdentityOf(currentGroup_);
    int32_t high = base.HighMsgNum();
    if (!(identity == index->identity) || high < index->scannedHigh) index->Reset(identity);
    auto scanFrom = [&](int32_t from) {
        base.SeekFirst(from);
        while (base.SeekFound()) {
            base.ReadHeader();
            int32_t num = base.GetMsgNum();
            auto kludges = ReadKludgeLinesUntil(base, {"MSGID:"});
            index->numbers.emplace("<" + GetMessageId(base, kludges) + ">", num);  // the first one wins
            index->scannedHigh = std::max(index->scannedHigh, num);
            base.SeekNext();
        }
        // Raised to the base's highest number even if no message was found there. Otherwise a gap
        // at the top would make each later lookup scan that stretch again.
        index->scannedHigh = std::max(index->scannedHigh, high);
    };
    // The message found must still carry the identifier (a message deleted
    // or rewritten since it was indexed makes the index read afresh).
    auto check = [&](int32_t num) {
        base.SeekFirst(num);
        if (!base.SeekFound()) return false;
        base.ReadHeader();
        return base.GetMsgNum() == num && "<" + GetMessageId(base, ReadKludgeLinesUntil(base, {"MSGID:"})) + ">" == wanted;
    };
    std::string key(wanted);
    // Only new messages are read: with 40 scanned and 43 the highest number, the scan starts at
    // 41. The identifier is looked up after this, so a message that has just arrived can be found.
    if (index->scannedHigh < high) scanFrom(index->scannedHigh + 1);
    auto it = index->numbers.find(key);
    if (it == index->numbers.end()) return -1;
    if (check(it->second)) return it->second;
    // The index named a message that no longer carries this identifier. It is rebuilt from the
    // start of the base, as the same identifier may now sit under another number, and the new
    // entry is checked once more before it is returned.
    index->Reset(identity);
    scanFrom(0);
    it = index->numbers.find(key);
    return it != index->numbers.end() && check(it->second) ? it->second : -1;
}

namespace {
// Kept header lines that the server builds itself, or that would describe
// the bytes of the post rather than the bytes served: not sent again.
bool IsBuiltHeader(std::string_view line) {
    // Expects the line without its "850-" prefix. The whole name up to the colon must match,
    // letter case ignored, so "Lines: 12" is held back while "Lines-Total: 12" is passed on. A
    // line without a colon matches nothing.
    static const char* const kNames[] = {"From", "Subject", "Date", "Message-ID", "Newsgroups", "Path", "Lines",
                                         "Xref", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string name = NsUpperStr(NsTrim(line.substr(0, colon)));
    for (const char* n : kNames)
        if (name == NsUpperStr(n)) return true;
    return false;
}

bool HasEightBit(std::string_view s) {
    for (unsigned char c : s)
        if (c > 0x7F) return true;
    return false;
}
}  // namespace

// Appends the text as it goes over the wire and returns whether the appended part holds bytes
// above 0x7F. That is tested after the mapping, because the served bytes decide about the MIME
// headers, not the stored ones.
bool NewsSession::AppendServedBody(const std::vector<std::string>& body, const std::string& charset,
                                   std::string& out) {
    const CharsetMap* map = maps_->Latin1Map(charset);
    std::size_t start = out.size();
    for (const auto& line : body) {
        // A leading dot is doubled, so ".sig" is sent as "..sig". A text line consisting of one
        // dot would otherwise end the reply early.
        if (!line.empty() && line[0] == '.') out.push_back('.');
        if (map) AppendCharsetMapped(*map, line, out); else out.append(line);
        out.append("\r\n");
    }
    return HasEightBit(std::string_view(out).substr(start));
}

void NewsSession::AppendArticleHeader(const std::string& newsGroup, const std::string& id, MsgBaseObj& base,
                                      const std::vector<std::string>& kludges, const std::string& charset,
                                      bool bodyEightBit, std::string& out) {
    std::string from = base.GetFrom(), subject = base.GetSubject();
    maps_->MapToLatin1(charset, from);
    maps_->MapToLatin1(charset, subject);
    std::string kludgeFrom = FindKludge(kludges, "850-From: ");
    // The buffer already holds the status line, so the eight-bit test further down looks only at
    // what is added from here on.
    std::size_t start = out.size();
    // A CR or LF inside a stored name or subject would end the header line
    // early (and could end the reply): it is sent as a blank. A line that
    // begins with '.' has it doubled.
    auto add = [&out](std::string_view name, std::string_view value) {
        // Remembers where this line begins, so that only its own characters are cleaned; the real
        // CR LF follows after the loop. Kept header lines arrive whole as the name with an empty
        // value, and the first character is taken from whichever of the two is not empty.
        std::size_t at = out.size();
        char first = !name.empty() ? name[0] : !value.empty() ? value[0] : '\0';
        if (first == '.') out.push_back('.');
        out.append(name);
        out.append(value);
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
        out.append("\r\n");
    };
    add("X-News-Server: ", GreetingText(ctx_.systemName));
    add("Date: ", MakeRfcDate(base.GetDate(), base.GetTime()));
    add("Message-ID: <", id + ">");
    add("From: ", MakeFromAddress(kludgeFrom, from, ToFido(base.GetOrig()), ctx_.settings.gatewayDomain));
    add("Newsgroups: ", newsGroup);
    add("Subject: ", subject);
    // Header lines kept from a post are stored with the prefix "850-", written by CmdPost.
    // "850-Organization: Club" goes out as "Organization: Club", unless the server builds that
    // header itself.
    for (const auto& k : kludges)
        if (k.size() + 1 > 2 && StartsWithNoCase(k, "850-") && !IsBuiltHeader(std::string_view(k).substr(4)))
            add(std::string_view(k).substr(4), {});
    // The served text names the character set its bytes are in: the one the
    // map produces, or the board's own code page when no map applies.
    if (bodyEightBit || HasEightBit(std::string_view(out).substr(start))) {
        // LATIN-1 text needs no map and is sent unchanged, so it has to be named here beside the
        // sets that a map turns into ISO-8859-1.
        bool latin1 = maps_->HasLatin1Map(charset) || charset == "LATIN-1";
        out.append("MIME-Version: 1.0\r\n");
        out.append(std::string("Content-Type: text/plain; charset=") + (latin1 ? "ISO-8859-1" : "IBM437") + "\r\n");
        out.append("Content-Transfer-Encoding: 8bit\r\n");
    }
    out.append("\r\n");
}

// Serves ARTICLE, HEAD, BODY and STAT, which differ only in the status line and the parts sent.
// The article is named by identifier, by number or, without an argument, by the current position.
void NewsSession::CmdArticle(NewsCommandset cmd, std::string_view arg) {
    MsgBasePtr base;
    MessageAreaExtRecord ext;
    if (!OpenGroupForReading(base, ext)) return;
    BaseCloser closer{*this, base};
    bool byId = !arg.empty() && arg[0] == '<';
    int32_t number = arg.empty() ? currentArticle_ : byId ? FindMessageById(arg, *base) : StrToLongNs(arg);
    // Covers the -1 of a failed identifier search as well as the zero position of an empty group.
    if (number <= 0) {
        Reply(430);
        return;
    }
    ctx_.groupStats.AddGroupStat(ext.NewsGroup(), GroupCounter::Read);
    base->SeekFirst(number);
    if (!base->SeekFound()) {
        Reply(430);
        return;
    }
    base->ReadHeader();
    // The seek stops at the first message at or above the number: with 5 and 7 stored, a request
    // for 6 lands on 7.
    if (base->GetMsgNum() != number) {
        // No message has this number: nothing else is sent in its place.
        Reply(430);
        return;
    }
    MessageLines text;
    if (cmd == nwsStat) {
        text.kludges = ReadKludgeLines(*base);
        // STAT reads the text only if the identifier depends on it. It must happen here, because
        // GetMessageId is given the address of text.body below and then does not read the base
        // itself.
        if (MessageIdNeedsText(FindKludge(text.kludges, "MSGID:"))) text.body = ReadBodyLines(*base, 80);
    } else {
        // HEAD reads the text too: the MIME headers depend on the bytes served.
        ReadMessageLines(*base, 80, text);
    }
    std::string id = GetMessageId(*base, text.kludges, &text.body);
    // A member buffer, so a run of articles reuses the same memory. It still holds the previous
    // reply and must be cleared first.
    std::string& out = replyBuf_;
    out.clear();
    out.append(cmd == nwsArticle ? "220 " : cmd == nwsHead ? "221 " : cmd == nwsBody ? "222 " : "223 ");
    out.append(std::to_string(number));
    out.append(" <");
    out.append(id);
    out.append(cmd == nwsArticle ? "> article retrieved - head and body follows\r\n"
               : cmd == nwsHead  ? "> article retrieved - head follows\r\n"
               : cmd == nwsBody  ? "> article retrieved - body follows\r\n"
                                 : "> article retrieved - request text seperately\r\n");
    // Retrieval by identifier leaves the current position alone, so a following NEXT or LAST goes
    // on from where the reader was.
    if (!byId) currentArticle_ = number;
    if (cmd != nwsStat) {
        std::string charset = MessageCharset(text.kludges);
        std::string& body = bodyBuf_;
        body.clear();
        // The body is converted before the header is built, since the header has to say whether
        // eight-bit bytes follow. That is why it gets a buffer of its own and is appended
        // afterwards.
        bool bodyEightBit = AppendServedBody(text.body, charset, body);
        if (cmd == nwsArticle || cmd == nwsHead)
            AppendArticleHeader(ext.NewsGroup(), id, *base, text.kludges, charset, bodyEightBit, out);
        if (cmd == nwsArticle || cmd == nwsBody) out.append(body);
        out.append(".\r\n");
    }
    link_.Write(out);
    // A long article's buffers are not kept for the rest of the session.
    if (out.capacity() > kKeptReplyBytes) std::string().swap(out);
    // Swapping with an empty string gives the memory back; clear alone would keep the capacity.
    if (bodyBuf_.capacity() > kKeptReplyBytes) std::string().swap(bodyBuf_);
}

// Steps from the current number to its neighbour and answers with that message's number and
// identifier. The current message may have been deleted since it was selected, so the step starts
// from where the seek lands.
void NewsSession::CmdLastNext(NewsCommandset cmd) {
    MsgBasePtr base;
    MessageAreaExtRecord ext;
    if (!OpenGroupForReading(base, ext)) return;
    BaseCloser closer{*this, base};
    if (currentArticle_ == 0) {
        Reply(420);
        return;
    }
    if (cmd == nwsLast && currentArticle_ == firstArticle_) {
        Reply(422);
        return;
    }
    base->SeekFirst(currentArticle_);
    if (base->SeekFound()) {
        base->ReadHeader();
        // If the current message is gone, the seek already stands on the next higher one, and NEXT
        // must not step again. With 5 and 8 left and 6 the current number, NEXT gives 8 at once,
        // while LAST steps back from 8 to 5.
        if (cmd == nwsLast || base->GetMsgNum() == currentArticle_) {
            if (cmd == nwsLast) base->SeekPrior(); else base->SeekNext();
        }
    } else if (cmd == nwsLast) {
        // Nothing at or above the current number: the prior one is the last message.
        base->SeekFirst(base->HighMsgNum() + 1);
        base->SeekPrior();
    }
    // Reached at either end of the group. currentArticle_ has not been changed yet, so the
    // position survives the 422.
    if (!base->SeekFound()) {
        Reply(422);
        return;
    }
    base->ReadHeader();
    currentArticle_ = base->GetMsgNum();
    auto kludges = ReadKludgeLinesUntil(*base, {"MSGID:"});
    link_.WriteLine("223 " + std::to_string(currentArticle_) + " <" + GetMessageId(*base, kludges) +
                    "> article retrieved - request text seperately");
}

void NewsSession::CmdXover(std::string_view arg) {
    MsgBasePtr base;
    MessageAreaExtRecord ext;
    if (!OpenGroupForReading(base, ext)) return;
    BaseCloser closer{*this, base};
    // Without an argument the range is the current article, "5" is that one article, "5-9" runs to
    // 9, and "5-" runs to the last number found when the group was selected.
    int32_t first = 0, last = 0;
    std::string a = NsTrim(arg);
    if (a.empty()) {
        first = last = currentArticle_;
    } else if (auto dash = a.find('-'); dash == std::string::npos) {
        first = last = StrToLongNs(a);
    } else {
        first = StrToLongNs(a.substr(0, dash));
        std::string rest = a.substr(dash + 1);
        last = NsTrim(rest).empty() ? lastArticle_ : StrToLongNs(rest);
    }
    Reply(224);
    // A reversed range such as "9-5" is no error: the client gets 224 and an empty list.
    if (first <= last) {
        // The lines are gathered and queued a few dozen kilobytes at a time.
        constexpr std::size_t kQueueAt = 32 * 1024;
        std::string lines, date;
        // Reserved a little beyond the threshold, so that the line which crosses it usually fits
        // without the string growing.
        lines.reserve(kQueueAt + 1024);
        // Starts at the first message at or above the lower bound and follows the base from there,
        // so gaps in the numbering need no special care.
        base->SeekFirst(first);
        while (base->SeekFound()) {
            base->ReadHeader();
            int32_t num = base->GetMsgNum();
            if (num > last) break;
            // Reading can stop early because only the identifier and the character set are needed
            // from these lines.
            auto kludges = ReadKludgeLinesUntil(*base, {"MSGID:", "CHRS: "});
            std::string charset = MessageCharset(kludges);
            std::string subject = base->GetSubject(), from = base->GetFrom();
            std::string id = GetMessageId(*base, kludges);
            maps_->MapToLatin1(charset, subject);
            maps_->MapToLatin1(charset, from);
            date.clear();
            AppendRfcDate(date, base->GetDate(), base->GetTime());
            AppendOverviewLine(lines, num, subject, from, date, id);
            lines.append("\r\n");
            if (lines.size() >= kQueueAt) {
                link_.Write(lines);
                lines.clear();
            }
            base->SeekNext();
        }
        // Sends the rest that stayed below the threshold; it may be empty.
        link_.Write(lines);
    }
    link_.WriteLine(".");
}

// ---------------------------------------------------------------------------
// AUTHINFO

bool NewsSession::CheckNewsLogin(std::string& name, std::string_view password) {
    // Upper-cases the caller's string in place. CmdAuthInfo passes userName_, so the session goes
    // on with this form of the name, in the log and in UserMayPost.
    name = NsUpperStr(name);
    if (NsTrim(name).empty()) return false;
    if (name == NsUpperStr(ctx_.systemName) && !ctx_.server.SystemNameLoginAllowed()) return false;
    // Held from the search to the read of the record, because the number found is only meaningful
    // while the user base stays as it was searched.
    std::lock_guard<std::mutex> lock(ctx_.userBaseMutex);
    int32_t n = SearchUser(name);
    if (n < 0) return false;
    UserRecord rec;
    if (!ReadUserRecord(rec, n)) return false;
    // The user record holds a CRC instead of the password, so the client's password is put through
    // NsCrcString and the two numbers are compared.
    if (NsCrcString(password) != static_cast<uint32_t>(rec.PasswordCrc())) return false;
    // Set only after all tests have passed; a failed attempt leaves the login record as it was.
    loginRecord_ = rec;
    return true;
}

void NewsSession::CmdAuthInfo(std::string_view arg) {
    std::string sub = NsUpperStr(ExtractWordNs(arg, 1));
    std::string value;
    {
        // Skips the first word and takes the whole rest as the value, so "USER John Smith" keeps
        // both parts of the name.
        std::size_t i = 0;
        while (i < arg.size() && IsWordDelim(arg[i])) ++i;
        while (i < arg.size() && !IsWordDelim(arg[i])) ++i;
        value = NsTrim(arg.substr(i));
    }
    if (loggedIn_) {
        // Already logged in: nothing changes.
        Reply(sub == "USER" || sub == "PASS" ? 482 : 500);
        return;
    }
    if (sub == "USER") {
        userName_ = value;
        // The same answer goes out for a known and an unknown name; the check waits for PASS. A
        // PASS without a USER before it is checked with an empty name, which CheckNewsLogin
        // refuses.
        Reply(381);
    } else if (sub == "PASS") {
        password_ = value;
        if (CheckNewsLogin(userName_, password_)) {
            loggedIn_ = true;
            Log('!', Prefix() + "User " + SafeText(userName_) + " authenticated");
            Reply(281);
        } else {
            Log('!', Prefix() + "User failed to logon (" + SafeText(userName_) + ")");
            Reply(482);
        }
    } else {
        Reply(500);
    }
}

// A file named ALLOW- plus the group name in the work directory limits posting to the users listed
// in it, one per line. A group without such a file has no such limit, and an empty list lets
// nobody post.
bool NewsSession::UserMayPost(std::string_view user, std::string_view newsGroup) {
    if (!ValidGroupFileName(newsGroup)) return true;
    std::string wanted = UpperAscii("ALLOW-" + std::string(newsGroup));
    std::filesystem::path file;
    std::error_code ec;
    // The directory is searched entry by entry because the file's name may be in any letter case,
    // which a direct open would not find on a case-sensitive file system.
    for (auto it = std::filesystem::directory_iterator(ctx_.workDir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (UpperAscii(it->path().filename().string()) == wanted) {
            file = it->path();
            break;
        }
    }
    if (file.empty()) return true;
    NsFile f;
    if (f.Open(file.string(), 0, platform::OpenAction::kOpenExisting) != 0) return true;
    auto bytes = f.ReadAll();
    std::string who = NsUpperStr(NsTrim(user));
    for (std::string_view l : TextLines(bytes)) {
        // Lines that begin with a percent sign are skipped as remarks. The others are trimmed and
        // compared without regard to letter case.
        if (!l.empty() && l[0] == '%') continue;
        if (NsUpperStr(NsTrim(l)) == who) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// POST

bool NewsSession::ReadArticleLine(std::string& line) {
    // Shares the deadline of Run, but here an empty line restarts it too, since blank lines are
    // part of an article. False means that quit_ is set, and the caller should return without a
    // reply.
    for (;;) {
        int64_t left = lastActivityMs_ + kSessionIdleMs - platform::MonotonicMs();
        if (left <= 0) {
            timedOut_ = quit_ = true;
            return false;
        }
        LinkRead r = link_.ReadLine(line, left);
        if (r == LinkRead::Closed) {
            quit_ = true;
            return false;
        }
        if (r == LinkRead::Line) {
            lastActivityMs_ = platform::MonotonicMs();
            return true;
        }
    }
}

// Checks one group and saves the article there. Skipped stands for a group that is unknown or
// could not be stored to; the two Refused values carry the code the client gets if no group took
// the article.
NewsSession::PostOutcome NewsSession::PostToGroup(const std::string& group, const std::string& tempFile,
                                                  const MsgPostRecord& rec) {
    int32_t area = ctx_.groupIndex.FindGroupArea(group);
    if (area < 0) return PostOutcome::Skipped;
    MessageAreaRecord a;
    MessageAreaExtRecord e;
    ReadMessageAreaRecord(a, static_cast<uint32_t>(area), true);
    ReadMessageAreaExtRecord(e, static_cast<uint32_t>(area), true);
    // The results of the two reads are not looked at. A failed read leaves an empty record, which
    // this test turns away.
    if (a.Name().empty() || a.AreaNum() == 0) return PostOutcome::Skipped;
    uint8_t level = e.NewsAccessLevel();
    if (level == 0) return PostOutcome::Refused440;
    // Level 0 takes no posts at all. Levels 2 and 3 need a login, the right to write in the area
    // and a place on the group's list if there is one; other levels skip these tests.
    if (level == 2 || level == 3) {
        if (!loggedIn_ || !CheckMsgAreaAccess(AccessSubject{loginRecord_, kNewsSessionAge}, a, false, false, 0)) {
            Log('!', Prefix() + "Post to " + SafeText(a.Name()) + " denied - not authenticated");
            ctx_.groupStats.AddGroupStat(group, GroupCounter::Deny);
            // A logged-in poster lacks the rights, not a login.
            return loggedIn_ ? PostOutcome::Refused440 : PostOutcome::Refused480;
        }
        if (!UserMayPost(userName_, e.NewsGroup())) {
            Log('!', Prefix() + "Post to " + SafeText(group) + " denied - user is not authenticated for this area");
            ctx_.groupStats.AddGroupStat(group, GroupCounter::Deny);
            return PostOutcome::Refused440;
        }
    }
    Log('!', Prefix() + "Post to " + SafeText(a.Name()));
    std::string date, time;
    ParseRfcDate(rec.date, date, time);

    NsFile tf;
    // Opened by name for each group anew, because each group gets a complete message of its own
    // from the same file.
    if (tf.Open(tempFile, 0, platform::OpenAction::kOpenExisting) != 0) return PostOutcome::Skipped;
    auto bytes = tf.ReadAll();
    tf.Close();

    // Marks a save in progress, which Shutdown waits for through WaitForSaves. The guard ends it
    // on every way out of the method, including the early return when the base does not open.
    ctx_.BeginSave();
    struct SaveGuard { NewsServerContext& c; ~SaveGuard() { c.EndSave(); } } guard{ctx_};
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(a))) return PostOutcome::Skipped;
    bool netmail = a.Kind() == 1;
    // Kind 1 is stored as netmail, kind 2 as echomail and other kinds as local mail.
    base->SetMailType(netmail ? kMailTypeNet : a.Kind() == 2 ? kMailTypeEcho : kMailTypeLocal);
    NetAddressRecord addr;
    GetAkaAddress(addr, a.AkaNumber());
    std::string addrText = MsgAddrToStr(addr);
    base->NewMsg();
    base->SetLocal(true);
    base->SetEcho(true);
    if (netmail) base->SetNetmail(true);
    base->SetOrig(addr);
    base->SetFrom(rec.from);
    base->SetTo("All");
    base->SetSubject(rec.subject);
    base->SetDate(date);
    base->SetTime(time);
    base->WriteKludge("\x01" "ORIG-IP: " + address_);
    base->WriteKludge("\x01" "MSGID: " + addrText + "@QUELLAN " + rec.messageId);
    // The control byte is a separate literal on purpose. A hexadecimal escape takes in all hex
    // digits that follow, so written together it would swallow the C of CHRS.
    base->WriteKludge("\x01" "CHRS: IBMPC 2");
    base->WriteKludge("\x01" "TID: " + rec.newsReader);
    // The file begins with the kept header lines, each marked with the 0x01 byte and "850-", so
    // they enter the message ahead of the text.
    for (std::string_view l : TextLines(bytes))
        base->WriteTextLine(l);
    AddOriginLine(a, *base);
    int32_t rc = SaveMessage(*base);
    CloseMsgBase(base);
    // A failed save is logged and reported as Skipped, so CmdPost still tries the remaining
    // groups.
    if (rc != 0) {
        Log('!', Prefix() + "Post to " + SafeText(a.Name()) + " could not be saved - " +
                     (rc == kMsgErrTextFull ? std::string("message base full") : std::string("message base error")) +
                     " (error " + std::to_string(rc) + ")");
        return PostOutcome::Skipped;
    }
    // Counted only after the message is really in the base.
    ctx_.groupStats.AddGroupStat(group, GroupCounter::Write);
    return PostOutcome::Stored;
}

// Makes the same tests as PostToGroup, but without log entries, counters or a reply, and stops at
// the first group that passes. The two must stay in step: if this one were stricter, an article
// that a group accepts would never be spooled.
bool NewsSession::AnyGroupWouldTake(const std::vector<std::string>& groups) {
    for (const auto& group : groups) {
        int32_t area = ctx_.groupIndex.FindGroupArea(group);
        if (area < 0) continue;
        MessageAreaRecord a;
        MessageAreaExtRecord e;
        ReadMessageAreaRecord(a, static_cast<uint32_t>(area), true);
        ReadMessageAreaExtRecord(e, static_cast<uint32_t>(area), true);
        if (a.Name().empty() || a.AreaNum() == 0) continue;
        uint8_t level = e.NewsAccessLevel();
        if (level == 0) continue;
        if (level == 2 || level == 3) {
            if (!loggedIn_ || !CheckMsgAreaAccess(AccessSubject{loginRecord_, kNewsSessionAge}, a, false, false, 0))
                continue;
            if (!UserMayPost(userName_, e.NewsGroup())) continue;
        }
        return true;
    }
    return false;
}

// Asks for the article, parses its header, spools the body to a temporary file and then offers it
// to each group. Once the client has been told to send, the article is read up to its final dot
// even when it is already lost; otherwise the rest of it would be taken for commands.
void NewsSession::CmdPost() {
    Reply(340);
    link_.Flush();  // the client may wait for it before it sends the article
    PostHeaderParser parser;
    bool endedInHeader = false;
    std::string line;
    // The article's size as sent, line ends included, against the limit.
    const int64_t limit = ctx_.settings.maxArticleBytes;
    int64_t articleBytes = 0;
    // A limit of zero or less means no limit. The sum counts two bytes for each line's end, which
    // ReadLine has removed, so "abc" adds 5.
    auto tooLarge = [&] { return limit > 0 && articleBytes > limit; };
    for (;;) {
        if (!ReadArticleLine(line)) return;
        articleBytes += int64_t(line.size()) + 2;
        if (line.empty()) break;
        if (line == ".") {
            // The article ended without a blank line and so has no body. The body loop must then
            // be skipped, or it would wait for text that does not come.
            endedInHeader = true;
            break;
        }
        parser.AddLine(line);
    }
    MsgPostRecord rec = parser.Finish();
    rec.messageId = StripMessageId(rec.messageId);
    // An article without a usable identifier gets one made of a new serial and the configured
    // domain.
    if (rec.messageId.empty()) rec.messageId = NewMsgIdSerial() + "@" + ctx_.settings.msgIdDomain;
    if (rec.newsReader.empty()) rec.newsReader = "Orvane news server";
    if (rec.date.empty()) rec.date = MakeRfcDate(TodayMmDdYy(), NowHhMm());
    rec.serverText = GreetingText(ctx_.systemName);
    // Only noted here: the article lacks a header it must have, but its body is still on the way
    // and has to be read first.
    bool failed = rec.from.empty() || rec.subject.empty() || rec.newsgroups.empty();
    // Each group once, however often (and in whichever case) it is named.
    std::vector<std::string> groups;
    for (auto& g : SplitNewsgroups(rec.newsgroups)) {
        bool seen = false;
        // The first spelling and the order are kept, so "Misc,misc" leaves one group. Without this
        // the article would be saved twice in the same area.
        for (const auto& h : groups) seen = seen || NsUpperStr(h) == NsUpperStr(g);
        if (!seen) groups.push_back(std::move(g));
    }
    // Only an article that some named group would take is spooled; the
    // others are read to their end and refused group by group as usual.
    const bool spool = !failed && !tooLarge() && AnyGroupWouldTake(groups);

    // The article is spooled to a file of its own, created exclusively and
    // readable by the server's user only.
    std::string tempFile;
    NsFile tf;
    bool writeOk = true;
    // A post that says its text is UTF-8 is read as UTF-8; any other as
    // LATIN-1. Encoded words of From and Subject are stored as their text.
    const bool utf8 = IsUtf8CharsetName(ContentTypeCharset(KeptHeaderValue(rec.extraLines, "Content-Type:")));
    // Converted once, before the groups are visited, so that each copy is stored with the same
    // name and subject.
    rec.from = PostHeaderToIbmPc(*maps_, rec.from, utf8);
    rec.subject = PostHeaderToIbmPc(*maps_, rec.subject, utf8);
    BodyTransferDecoder bodyDecoder(KeptHeaderValue(rec.extraLines, "Content-Transfer-Encoding:"));
    std::vector<std::string> bodyLines;
    // Writes what the decoder has produced and empties the list. The list is emptied even after a
    // failed write, so lines do not pile up while the rest of the article is read.
    auto spoolLines = [&] {
        for (const auto& l : bodyLines) {
            if (!writeOk) break;
            std::string stored = PostTextToIbmPc(*maps_, l, utf8, true) + "\r\n";
            writeOk = tf.WriteAll(stored.data(), stored.size());
        }
        bodyLines.clear();
    };
    if (spool) {
        std::string stem;
        // Only ASCII letters and digits of the client's identifier reach the file name, so it
        // cannot bring in separators or dots: "a.b/c@x" gives "abcx". The cut to 100 leaves room
        // for the time and the attempt number.
        for (char c : rec.messageId)
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) stem.push_back(c);
        if (stem.size() > 100) stem.resize(100);
        stem += std::to_string(CurrentPackedTime());
        // A name already taken leads to the next one, with "_1", "_2" and so on added. Another
        // error ends the search at once, as a different name would not help.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::string name = stem + (attempt ? "_" + std::to_string(attempt) : std::string()) + ".$$$";
            std::string path = (ctx_.workDir / name).string();
            int32_t rc = tf.Open(path, 1, platform::OpenAction::kCreateNew, 0600);
            if (rc == 0) {
                tempFile = path;
                break;
            }
            if (rc != platform::kErrFileExists) break;
        }
        if (tempFile.empty()) failed = true;
    }
    if (spool && !failed) {
        std::string head;
        // The prefix marks header lines the server keeps without using them; AppendArticleHeader
        // finds them by it when the article is served.
        for (const auto& x : rec.extraLines) head += "\x01" "850-" + x + "\r\n";
        writeOk = tf.WriteAll(head.data(), head.size());
    }
    if (!endedInHeader) {
        for (;;) {
            // The client is gone or timed out in the middle of the body. Nothing is stored, no
            // reply is sent and the unfinished file is removed.
            if (!ReadArticleLine(line)) {
                tf.Close();
                if (!tempFile.empty()) std::filesystem::remove(tempFile);
                return;
            }
            if (line == ".") break;
            articleBytes += int64_t(line.size()) + 2;
            if (tooLarge() && tf.IsOpen()) {
                // Over the limit: what was spooled goes at once.
                tf.Close();
                std::error_code ec;
                std::filesystem::remove(tempFile, ec);
                tempFile.clear();
            }
            // Lines that can no longer be stored are read and dropped until the final dot. This
            // also covers an article that was not spooled at all, for which tf was never opened.
            if (failed || !writeOk || !tf.IsOpen()) continue;
            // Undoes the dot doubling of the sender, "..sig" becoming ".sig". It comes before the
            // decoder, which has to see the line as it was written.
            if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.erase(0, 1);
            bodyDecoder.AddLine(line, bodyLines);
            spoolLines();
        }
        if (!failed && writeOk && tf.IsOpen()) {
            // The decoder may still hold a piece that no line end has completed, so it is asked
            // for the rest once the last line has been read.
            bodyDecoder.Finish(bodyLines);
            spoolLines();
        }
    }
    // PostToGroup opens the file by its name, so it has to be complete and closed before the
    // groups are visited.
    tf.Close();
    if (!writeOk) failed = true;
    link_.DropWaitingEmptyLine();
    if (tooLarge()) {
        Log('!', Prefix() + "Post refused - article larger than " + std::to_string(limit) + " bytes");
        failed = true;
    }

    int finalCode = 441;
    // Reached without a file too, when no group would take the article. PostToGroup then returns
    // its refusal before it comes to open the file, so the client gets 440 or 480 instead of a
    // bare 441.
    if (!failed) {
        bool stored = false;
        int firstRefusal = 0;
        for (const auto& g : groups) {
            PostOutcome o = PostToGroup(g, tempFile, rec);
            if (o == PostOutcome::Stored) stored = true;
            if (!firstRefusal && o == PostOutcome::Refused440) firstRefusal = 440;
            if (!firstRefusal && o == PostOutcome::Refused480) firstRefusal = 480;
        }
        // One stored copy is enough for 240, whatever the other groups said. Otherwise the first
        // refusal counts: 480 followed by 440 answers 480. If all groups were merely skipped, the
        // answer is 441.
        finalCode = stored ? 240 : firstRefusal ? firstRefusal : 441;
    }
    if (!tempFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(tempFile, ec);
    }
    Reply(finalCode);
}

}  // namespace orv
