// Message posting helpers.
#include "boarddata/msgpost.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <unordered_set>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/jammsgbase.h"
#include "boarddata/lookups.h"
#include "boarddata/useron.h"
#include "core/language.h"
#include "core/netaddr.h"
#include "core/progstate.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"

namespace orv {

namespace {

// Composes, stores and links messages and answers questions about an area's base. A call that
// names an area reads its record, turns it into a base-type string with GetMsgBaseId, opens the
// base, works on it and closes it again; overloads taking an open base leave closing to the
// caller. Posting runs in a fixed order: start a message, fill its header, write control lines,
// text and origin, then store it through SaveMessage. The process shares the locked-base question,
// the directory for relative JAM paths and the set of issued MSGID serials.
std::mutex gQuestionMutex;
// Guarded by gQuestionMutex; SaveMessage copies it under the lock and calls the copy.
std::function<bool()> gLockedQuestion;

// Record numbers start at 1, so anything lower is refused before the read. A record whose area
// number is 0 also counts as no area, which lets callers treat false as "nothing to work on".
bool ReadArea(int32_t recNo, MessageAreaRecord& area) {
    if (recNo <= 0) return false;
    return ReadMessageAreaRecord(area, uint32_t(recNo), false) && area.AreaNum() != 0;
}

NetAddressRecord AreaAddress(const MessageAreaRecord& area) {
    NetAddressRecord a;
    GetAkaAddress(a, area.AkaNumber());
    return a;
}

// Yields an empty text when no language is loaded, so messages built from it lose a word rather
// than fail.
std::string LanguageText(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? lang->GetString(n) : std::string();
}

std::string AreaKindName(uint8_t kind) {
    switch (kind) {
        case 0: return LanguageText(381);
        case 1: return LanguageText(382);
        case 2: return LanguageText(383);
        case 3: return LanguageText(662);
        case 4: return LanguageText(663);
        default: return std::string();
    }
}

}  // namespace

// ---- base ids and control lines ----

std::string GetMsgBaseId(uint8_t attribute, std::string_view jamPath, int32_t areaNumber,
                         std::string_view msgBaseDir) {
    if (attribute & 0x80) return "J" + std::string(jamPath);
    // The *.bbs base holds boards 1 to 200 only; another area number gives
    // board 000, which the base refuses (a wider number would shift the
    // directory into the board digits).
    if (areaNumber < 1 || areaNumber > 200) areaNumber = 0;
    // Three digits are fixed because the directory follows them directly: area 7 with directory
    // "/msg/" gives "H007/msg/", and area 250 gives "H000/msg/".
    char num[16];
    std::snprintf(num, sizeof num, "%03d", int(areaNumber));
    return "H" + std::string(num) + std::string(msgBaseDir);
}

std::string GetMsgBaseId(uint8_t attribute, std::string_view jamPath, int32_t areaNumber) {
    return GetMsgBaseId(attribute, jamPath, areaNumber, MsgBaseDirPath());
}

namespace {
std::string& BoardDir() {
    // A function-local static is constructed on first use, so it is ready even if another static
    // initializer asks for it.
    static std::string dir;
    return dir;
}
// An empty path counts as absolute so that GetMsgBaseId leaves it empty instead of turning it into
// the bare board directory. Any drive prefix counts too, even without a separator after the colon.
bool IsAbsoluteDosName(std::string_view s) {
    return s.empty() || s[0] == '/' || s[0] == '\\' || (s.size() >= 2 && s[1] == ':');
}
}  // namespace

void SetJamBaseDirectory(std::string dir) { BoardDir() = std::move(dir); }
const std::string& JamBaseDirectory() { return BoardDir(); }

std::string GetMsgBaseId(const MessageAreaRecord& area) {
    std::string jam = area.JamPath();
    // Without a board directory the path is used just as the record holds it.
    if (!BoardDir().empty() && !IsAbsoluteDosName(jam)) {
        std::string_view rest = jam;
        while (rest.rfind("./", 0) == 0 || rest.rfind(".\\", 0) == 0) rest.remove_prefix(2);
        // Plain concatenation, which is why the directory must end in a separator. With "/bbs/"
        // set, ".\JAM\NET" loses its leading ".\" and becomes "/bbs/JAM\NET".
        jam = BoardDir() + std::string(rest);
    }
    return GetMsgBaseId(area.Attributes(), jam, area.AreaNum());
}

std::string NewMsgIdSerial() {
    // The serial is a random part (0..254) plus the date MMDDYY and the time
    // HHMMSShh read as decimal numbers. Different instants can give the same
    // sum, so a serial this process has handed out already is moved on: a
    // tosser's duplicate check would otherwise drop the second message.
    static std::mutex m;
    static std::mt19937 gen(uint32_t(platform::NowWall().Nanos) ^ uint32_t(platform::NowUnixSeconds()));
    static std::unordered_set<uint32_t> issued;
    platform::LocalTime t = platform::NowLocal();
    // Month 3, day 15 and a year ending in 24 give 31524. A time of 14:30:25.50 gives 14302550 on
    // the next line; with a random part of 100 the sum is 14334174, written as "00dab8de".
    uint32_t date = uint32_t(t.Month * 10000 + t.Day * 100 + (t.Year % 100));
    uint32_t time = uint32_t(t.Hour * 1000000 + t.Min * 10000 + t.Sec * 100 + t.Hundredths);
    // The generator and the set of issued serials are both changed below, so the lock must be held
    // from the random draw to the insert.
    std::lock_guard<std::mutex> lock(m);
    uint32_t serial = uint32_t(std::uniform_int_distribution<uint32_t>(0, 254)(gen)) + date + time;
    if (issued.size() > 100000) issued.clear();
    while (!issued.insert(serial).second) ++serial;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", serial);
    return buf;
}

std::string MakeMsgIdLine(const NetAddressRecord& addr) {
    return "\x01MSGID: " + MsgAddrToStr(addr) + " " + NewMsgIdSerial();
}

void AddOriginLine(std::string_view origin, std::string_view addressText, MsgBaseObj& base) {
    // Origin and address together get at most 67 characters. The address is kept whole and the
    // origin is cut: "2:280/1" takes 7 and leaves 60. An address of 67 characters or more leaves
    // no room for the origin; the test also keeps the unsigned subtraction from wrapping.
    std::size_t room = addressText.size() < 67 ? 67 - addressText.size() : 0;
    base.WriteTextLine("---");
    base.WriteTextLine(" * Origin: " + std::string(origin.substr(0, room)) + " (" + std::string(addressText) + ")");
}

void AddOriginLine(const MessageAreaRecord& area, MsgBaseObj& base) {
    if (!area.EchoInfo() || area.Kind() != 2) return;
    std::string addr = MsgAddrToStr(AreaAddress(area));
    std::string origin = area.Origin();
    // The default replaces only an empty origin and is cut to length by the overload like any
    // other.
    if (origin.empty()) origin = GlobalConfigRecord().DefaultOrigin();
    AddOriginLine(origin, addr, base);
}

// ---- saving ----

void SetSaveLockedQuestion(std::function<bool()> ask) {
    std::lock_guard<std::mutex> lock(gQuestionMutex);
    gLockedQuestion = std::move(ask);
}

int32_t SaveMessage(MsgBaseObj& base, std::string_view tossListDir) {
    // The directory has to be set before the first WriteMsg, as the attempts below reuse it.
    base.SetTossListDir(tossListDir);
    int32_t rc = kMsgErrLocked;
    for (int attempt = 0; attempt < 10; ++attempt) {
        rc = base.WriteMsg();
        if (rc == 0) return 0;
        // Errors other than a locked base are retried as well, but without asking the user.
        if (rc == kMsgErrLocked && NodeProgram.load()) {
            std::function<bool()> ask;
            {
                // The lock covers only the copy. The question may wait long for an answer, and a
                // hook that itself called SetSaveLockedQuestion would deadlock if the mutex were
                // still held.
                std::lock_guard<std::mutex> lock(gQuestionMutex);
                ask = gLockedQuestion;
            }
            // A "no" leaves rc at the locked error, which the caller then receives.
            if (ask && !ask()) break;
        }
    }
    return rc;
}

int32_t SaveMessage(MsgBaseObj& base) { return SaveMessage(base, MsgBaseDirPath()); }

// ---- replies ----

namespace {
// Seeks message `number` exactly and reads its header.
bool SeekExact(MsgBaseObj& base, int32_t number) {
    // The seek alone is not proof of a match, so the number in the header read is compared too.
    // Success leaves that header loaded, ready for the link setters and RewriteHeader in
    // LinkReply.
    base.SeekFirst(number);
    return base.SeekFound() && base.ReadHeader() == 0 && base.GetMsgNum() == number;
}
}  // namespace

void LinkReply(MsgBaseObj& base, int32_t reply, int32_t original) {
    if (reply <= 0 || original <= 0) return;
    if (SeekExact(base, reply)) {
        base.SetReplyTo(original);
        base.RewriteHeader();
    }
    if (!SeekExact(base, original)) return;
    // Must be read while the original's header is loaded, because the walk below replaces it with
    // the headers of the replies.
    int32_t first = base.GetFirstReply();
    if (first <= 0) {
        base.SetFirstReply(reply);
        base.RewriteHeader();
        return;
    }
    if (dynamic_cast<JamMsgBaseObj*>(&base) == nullptr) {
        // A base without reply chains: the next-reply link has no effect.
        base.SetNextReply(reply);
        base.RewriteHeader();
        return;
    }
    // The reply already heads the chain. Going on would visit it as the first link and could make
    // it point to itself.
    if (first == reply) return;
    // Follow the chain of replies (the first reply, then each reply's next
    // reply) to its end and link the new reply there. The walk is bounded so
    // a damaged chain cannot loop.
    int32_t current = first;
    // Bounds the walk and also marks bad links: a next-reply number above it is treated as the end
    // of the chain and overwritten.
    int32_t high = base.HighMsgNum();
    for (int32_t steps = 0; steps <= high + 1; ++steps) {
        // Each step loads the header of the current reply, so the link written at the end goes
        // into the last one. If the original's first reply is 12, 12 points to 15 and 15 to
        // nothing, adding 20 visits 12 and 15 and stores 20 in 15.
        if (!SeekExact(base, current)) return;
        int32_t next = base.GetNextReply();
        // Already linked; stopping here makes a repeated call harmless to the chain.
        if (next == reply) return;
        if (next <= 0 || next > high) {
            base.SetNextReply(reply);
            base.RewriteHeader();
            return;
        }
        current = next;
    }
}

void LinkReply(int32_t reply, int32_t original, int32_t areaRecNo) {
    if (reply <= 0 || original <= 0 || areaRecNo <= 0) return;
    MessageAreaRecord area;
    if (!ReadArea(areaRecNo, area)) return;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return;
    LinkReply(*base, reply, original);
    CloseMsgBase(base);
}

// Takes the first character after each run of blanks, so "John  Smith" gives "JS" and the template
// "@> " becomes "JS> ". An empty name removes the markers and leaves the rest of the template.
std::string QuotePrefix(std::string_view tmpl, std::string_view senderName) {
    std::string initials;
    bool atStart = true;
    for (char c : senderName) {
        if (c == ' ') {
            atStart = true;
        } else {
            if (atStart) initials.push_back(c);
            atStart = false;
        }
    }
    std::string up = initials, low = initials;
    for (char& c : up) c = UpCaseChar(c);
    for (char& c : low) c = LoCaseChar(c);
    std::string s(tmpl);
    if (auto p = s.find('@'); p != std::string::npos) s.replace(p, 1, up);
    if (auto p = s.find('#'); p != std::string::npos) s.replace(p, 1, low);
    return s;
}

bool ReadReplyOriginal(MsgBaseObj& base, int32_t msgNum, int width, ReplyOriginal& out) {
    out = ReplyOriginal{};
    base.SeekFirst(msgNum);
    if (!base.SeekFound() || base.ReadHeader() != 0) return false;
    // The text is read from its start, after the header has been loaded.
    base.StartText();
    out.from = base.GetFrom();
    out.to = base.GetTo();
    out.subject = base.GetSubject();
    out.dateTime = base.GetDate() + " " + base.GetTime();
    out.origAddr = MsgAddrToStr(base.GetOrig());
    while (!base.EndOfText()) {
        std::string line = base.ReadTextLine(width);
        // Control lines are matched by upper-cased keyword, but values are cut from the unchanged
        // text so their case survives. None of them reaches the quoted lines.
        if (!line.empty() && line[0] == '\x01') {
            std::string body = line.substr(1);
            std::string up = body;
            for (char& c : up) c = UpCaseChar(c);
            // The min keeps substr from throwing when the line is shorter than the keyword length.
            auto valueAfter = [&](std::size_t n) { return TrimStr(body.substr(std::min(n, body.size()))); };
            if (up.rfind("REPLYTO", 0) == 0) {
                out.replyTo = valueAfter(7);
            } else if (up.rfind("REPLYADDR", 0) == 0) {
                out.replyAddr = valueAfter(9);
            } else if (up.rfind("MSGID:", 0) == 0) {
                out.msgId = valueAfter(6);
                // "0:0/0" is how an all-zero address reads, so the header named no sender address
                // and the MSGID has to supply it. "2:280/1@fidonet 1234abcd" is cut at '@', or at
                // the first blank when there is no domain, giving "2:280/1".
                if (out.origAddr == "0:0/0") {
                    std::string v = out.msgId;
                    auto at = v.find('@');
                    if (at != std::string::npos) v.resize(at);
                    else if (auto sp = v.find(' '); sp != std::string::npos) v.resize(sp);
                    out.origAddr = v;
                }
            }
            continue;
        }
        out.lines.push_back(line);
        if (out.lines.size() > 3000) break;
    }
    return true;
}

bool ReadReplyOriginal(int32_t areaRecNo, int32_t msgNum, ReplyOriginal& out) {
    out = ReplyOriginal{};
    MessageAreaRecord area;
    if (!ReadArea(areaRecNo, area)) return false;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return false;
    // The width depends on the sender, known only once the header is read.
    base->SeekFirst(msgNum);
    std::string from;
    if (base->SeekFound() && base->ReadHeader() == 0) from = base->GetFrom();
    // Quoted lines should still fit in 78 columns once the prefix is added: a prefix of 5
    // characters leaves 73. If the header could not be read the name stays empty, and the call
    // below makes its own check and returns false.
    int width = 78 - int(QuotePrefix(GlobalConfigRecord().QuotePrefix(), from).size());
    bool ok = ReadReplyOriginal(*base, msgNum, width, out);
    CloseMsgBase(base);
    return ok;
}

// ---- a complete generated message ----

int32_t PostSystemMessage(int32_t areaRecNo, const SystemMessage& msg) {
    MessageAreaRecord area;
    if (!ReadArea(areaRecNo, area)) return 0;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return 0;
    ExitinfoRecord& session = GlobalExitinfoRecord();
    bool netmail = area.Kind() == 1;
    NetAddressRecord orig = AreaAddress(area);
    NetAddressRecord dest;
    if (netmail) {
        // Netmail starts from the area's own address at both ends, and each address given in msg
        // then replaces its side. In other areas both texts are ignored and the destination stays
        // as constructed.
        dest = orig;
        if (!msg.destAddr.empty()) {
            std::string s = msg.destAddr;
            StrToAddrParts(s, dest.Zone, dest.Net, dest.Node, dest.Point);
        }
        if (!msg.origAddr.empty()) {
            std::string s = msg.origAddr;
            StrToAddrParts(s, orig.Zone, orig.Net, orig.Node, orig.Point);
        }
    }
    // Begins the message that the setters and text writes below fill in; nothing is stored until
    // SaveMessage.
    base->NewMsg();
    switch (area.Kind()) {
        case 0: base->SetMailType(kMailTypeLocal); break;
        case 1:
            base->SetMailType(kMailTypeNet);
            base->SetNetmail(true);
            session.SetBool(1276, true);
            break;
        case 2:
            base->SetMailType(kMailTypeEcho);
            session.SetBool(1277, true);
            break;
        default: break;
    }
    base->SetOrig(orig);
    base->SetDest(dest);
    base->SetFrom(msg.from);
    base->SetTo(msg.to);
    base->SetSubject(msg.subject);
    if (!msg.date.empty()) base->SetDate(msg.date);
    if (!msg.time.empty()) base->SetTime(msg.time);
    base->SetLocal(true);
    base->SetEcho(true);
    base->SetNetmail(netmail);
    base->SetKillSent(msg.killSent);
    base->SetCrash(msg.crash);
    base->SetReceiptReq(msg.receiptReq);
    base->SetIsReceipt(msg.isReturnReceipt);
    base->SetFileAttach(msg.fileAttach);
    if (msg.received) base->SetReceived(true);
    if (msg.sent) base->SetSent(true);
    if (msg.isPrivate) base->SetPrivate(true);
    base->WriteKludge("\x01PID: " + std::string(kPidText));
    // Uses orig after any override, so the MSGID carries the same address as the header's origin.
    base->WriteKludge(MakeMsgIdLine(orig));
    if (!msg.replyValue.empty()) base->WriteKludge("\x01REPLY: " + msg.replyValue);
    for (const std::string& line : msg.lines) base->WriteTextLine(line);
    // Comes after the text so that the tear and origin lines close the message; other kinds of
    // area get none.
    AddOriginLine(area, *base);
    int32_t rc = SaveMessage(*base);
    // The number is taken before the base is closed, as the object is not used after that.
    int32_t number = rc == 0 ? base->GetMsgNum() : 0;
    CloseMsgBase(base);
    if (rc != 0) {
        LogMsg('!', "Message could not be saved in area #" + std::to_string(area.AreaNum()) + " : " + area.Name() +
                        " (error " + std::to_string(rc) + ")");
        return 0;
    }
    if (msg.logAndNotify) {
        LogMsg('>', "Message #" + std::to_string(number) + " posted in " + AreaKindName(area.Kind()) + " area #" +
                        std::to_string(area.AreaNum()) + " : " + area.Name());
        std::string self = TrimStr(session.User().Name());
        std::string to = TrimStr(msg.to);
        std::string toUp = to, selfUp = self;
        for (char& c : toUp) c = UpCaseChar(c);
        for (char& c : selfUp) c = UpCaseChar(c);
        // Both names are trimmed and upper-cased first, so a user writing to themselves gets no
        // notice whatever the spelling. An empty recipient is not looked up.
        if (!toUp.empty() && toUp != selfUp) {
            int node = FindUserOnline(toUp, false);
            if (node > 0) {
                const ConfigRecord& cfg = GlobalConfigRecord();
                // Builds two lines: the sender's name with the node number between two configured
                // characters and a language text, then the area name in quotes.
                std::string text = self + " " + std::string(1, char(cfg.GetU8(2330))) + LanguageText(496) + " " +
                                   std::to_string(LogNodeNumber()) + std::string(1, char(cfg.GetU8(2331))) + " " +
                                   LanguageText(628) + "\r\n\"" + area.Name() + "\"";
                SendNodeMessage(node, text);
            }
        }
    }
    return number;
}

// ---- area counts ----

std::string GetAreaAddress(int32_t areaRecNo) {
    MessageAreaRecord area;
    if (!ReadArea(areaRecNo, area)) return MsgAddrToStrFull(NetAddressRecord{});
    return MsgAddrToStrFull(AreaAddress(area));
}

int32_t GetAreaMsgCount(const MessageAreaRecord& area) {
    if (area.AreaNum() == 0) return 0;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return 0;
    int32_t n = base->MsgCount();
    CloseMsgBase(base);
    return n;
}

int32_t GetAreaHighMsg(const MessageAreaRecord& area) {
    if (area.AreaNum() == 0) return 0;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return 0;
    int32_t n = base->HighMsgNum();
    CloseMsgBase(base);
    return n;
}

int32_t GetAreaLastRead(const MessageAreaRecord& area, int32_t userNumber, std::string_view userName) {
    if (area.AreaNum() == 0) return 0;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return 0;
    // The base is given both the user number and the CRC of the name, so the caller need not know
    // by which one it keeps its last-read marks.
    int32_t n = base->GetLastRead(userNumber, JamNameCrc(userName));
    CloseMsgBase(base);
    return n;
}

int32_t GetAreaLastRead(const MessageAreaRecord& area) {
    const ExitinfoRecord& session = GlobalExitinfoRecord();
    return GetAreaLastRead(area, session.UserNumber(), session.User().Name());
}

void GetMsgBaseStats(MsgBaseObj& base, int32_t& count, int32_t& lowest, int32_t& highest) {
    count = base.MsgCount();
    base.SeekFirst(1);
    lowest = (base.SeekFound() && base.ReadHeader() == 0) ? base.GetMsgNum() : 0;
    highest = base.HighExistingMsg();
}

void GetAreaMsgStats(const MessageAreaRecord& area, int32_t& count, int32_t& lowest, int32_t& highest) {
    // Zeroed first so that both early returns leave defined results.
    count = lowest = highest = 0;
    if (area.AreaNum() == 0) return;
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return;
    GetMsgBaseStats(*base, count, lowest, highest);
    CloseMsgBase(base);
}

int32_t FindNetmailArea() {
    // Returns the area number from the record, not its position in the file; functions here with
    // an areaRecNo parameter expect the position.
    for (const MessageAreaRecord& r : ReadAllRecords<MessageAreaRecord>(DataFilePaths()[DataFile::MessageAreas]))
        if (r.Kind() == 1) return r.AreaNum();
    return 0;
}

}  // namespace orv
