/*
 * Takes a message from the first prompt to the saved record, for new messages, replies and
 * forwards. PostMessageFunction and ForwardMessage fill an EntryRequest, and EnterMessage does the
 * rest in order: access, sender, addressee, subject, attributes, text, attachments, saving,
 * copies. The file msgtmp is the shared exchange point for text: quotes are put there, and an
 * upload or editor leaves its result there to be read back. It is therefore erased where old
 * content could pass for new text. An early return, as on an empty answer or a lost caller, saves
 * nothing.
 */
#include "msgareas/entry.h"

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/language.h"
#include "core/stringarray.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "core/filehelpers.h"
#include "msgareas/attachments.h"
#include "msgareas/fullscreen.h"
#include "msgareas/msgtext.h"
#include "msgareas/readarea.h"
#include "msgareas/selection.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/lineeditor.h"
#include "session/menuregistry.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"
#include "transfer/upload.h"

namespace orv {

namespace {

constexpr int32_t kEditorLines = 60;
constexpr int32_t kMaxTextLines = 6000;
constexpr int32_t kFullScreenLines = 400, kQuoteWindowLines = 200;

// The full-screen or an external editor: configured, and chosen in the
// caller's settings. The built-in one needs ANSI or AVATAR; a plain
// terminal gets the line editor.
bool UseEditor(const UserRecord& me) {
    const std::string cmd = TrimStr(GlobalConfigRecord().ExternalEditor());
    if (cmd.empty() || !(me.Attr1() & 0x40)) return false;
    return UpperStr(cmd) != "INTERNAL" || TermAnsi() || TermAvatar();
}

// msgtmp holds the quote; the edited text goes back into it (nothing
// when the edit was abandoned or left empty).
void RunInternalEditor(const EditorInfo& info) {
    StringArrayObj quote(kQuoteWindowLines), text(kFullScreenLines);
    std::vector<std::string> q = ReadMessageText(kMsgTmp, kQuoteWindowLines, false);
    // The file's presence is the sign for a quote, which is why EnterMessage erases msgtmp before
    // editing a message that is no reply.
    const bool hasQuote = FileExist(kMsgTmp);
    for (std::size_t i = 0; i < q.size(); ++i) quote.Put(int32_t(i + 1), q[i]);
    const int32_t n = FullScreenEdit(info, hasQuote, quote, text);
    if (n <= 0) {
        // Without this the quote still in the file would be read back as the caller's text.
        EraseFile(kMsgTmp);
        return;
    }
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= n; ++i) lines.push_back(text.Get(i));
    WriteMessageText(kMsgTmp, lines);
}

// A protocol receives the text as "msgtmp." (the DOS spelling of a name
// without extension); here it is msgtmp.
void TakeUploadedText() {
    // EnterMessage erases msgtmp before the upload, so one found here is the received one.
    if (FileExist(kMsgTmp)) return;
    FileObj received("msgtmp.");
    if (FileExist("msgtmp.")) received.Rename(kMsgTmp);
}

// The configured editor with the port, the speed, the minutes left and the
// configured word as its arguments.
void RunExternalEditor(const ConfigRecord& cfg) {
    SessionContext& ctx = Session();
    uint32_t speed = ctx.Speed();
    // A speed held as 11520 goes to the editor as 115200.
    if (speed == 11520) speed = 115200;
    const int32_t port = ctx.Remote() ? ctx.Modem.port : 1;
    // With the editor ED, port 1, speed 115200, 30 minutes left and the number 5, this gives ED 1
    // 115200 30 5. The minutes are capped at 32767, the top of a signed 16-bit number.
    const std::string cmd = TrimStr(cfg.ExternalEditor()) + " " + std::to_string(port) + " " +
                            std::to_string(speed) + " " + std::to_string(std::min(TimeLeft(), 32767)) + " " +
                            std::to_string(cfg.EditorLastNumber());
    int32_t code = 0;
    RunExternal(cmd, false, true, code);
}

bool OffLine() { return Out().OffLine || Session().State.CallerOffLine; }

std::string AreaKindName(uint8_t kind) {
    switch (kind) {
    case 0: return TermLang(381);
    case 1: return TermLang(382);
    case 2: return TermLang(383);
    case 3: return TermLang(662);
    default: return TermLang(663);
    }
}

bool IsGroupMail(std::string_view to) {
    return !to.empty() && (to[0] == '<' || to[0] == '=' || to[0] == '>' || to[0] == '@');
}

std::string AskName(uint16_t prompt, std::string start, bool capitalise) {
    TermWrite("`A14:" + TermLang(prompt));
    std::string s = std::move(start);
    InputString(s, 35, 35, AllPrintable(), capitalise, false, false, false);
    TermNewLine();
    return TrimStr(s);
}

// The addressee prompt; "" ends the entry.
std::string AskAddressee(const MessageAreaRecord& area, std::string given, const std::string& options,
                         std::string& subject) {
    // Loops until a name passes the rules of the area's kind. The checks run in order: group
    // selectors, then a * alias, then the sysop's names and ALL, and last the user file; a name
    // that an alias yields goes through the later ones too. A name handed in is shown and returned
    // without them.
    const ConfigRecord& cfg = GlobalConfigRecord();
    UserRecord me = CurrentUser();
    if (UpperStr(given) == "SYSOP") given = cfg.SysopName();
    for (;;) {
        std::string to;
        if (!given.empty()) {
            TermWrite("`A14:" + TermLang(307) + "`A03:");
            WriteOutsideTextLn(given);
            return given;
        }
        to = AskName(307, "", area.Kind() != 3);
        if (to.empty() || OffLine()) return "";
        // Kind 3 wants an address with both a dot and an @; anything else is asked for again.
        if (area.Kind() == 3 && (to.find('.') == std::string::npos || to.find('@') == std::string::npos)) {
            TermNewLine();
            TermNewLine();
            TermWriteLn("`A12:" + TermLang(667) + "`A3:");
            continue;
        }
        // Below the required level the text is treated as an ordinary name and meets the checks
        // below.
        if (IsGroupMail(to) && me.Security() >= cfg.GroupMailLevel()) return to;
        if (to[0] == '*') {
            std::string aliasTo, aliasSubject;
            // *bob looks up bob. An alias that isn't found leaves the text, star included, as the
            // name to check.
            if (LookupNamesCtl(to.substr(1), aliasTo, aliasSubject)) {
                to = aliasTo;
                if (!aliasSubject.empty()) subject = aliasSubject;
            }
        }
        std::string up = UpperStr(to);
        // Mail to SYSOP is refused in kind 2: a notice is shown, and the empty result ends the
        // entry.
        if (up == "SYSOP" && area.Kind() == 2) {
            if (FindDisplayFile("NOTSYSOP")) {
                DisplayFile("NOTSYSOP", "");
            } else {
                TermNewLine();
                TermNewLine();
                TermWriteLn(TermLang(309));
                TermPressEnter();
            }
            return "";
        }
        if (up == "SYSOP") return cfg.SysopName();
        if (up == UpperStr(cfg.SysopName())) return to;
        if (up == "ALL") {
            if (area.MsgType() != 1) return "All";
            return to;
        }
        if (area.Kind() == 0) {
            TermWrite("`A3:" + TermLang(304));
            if (SearchUser(to) >= 0) {
                TermNewLine();
                return to;
            }
            // Only with /U may a name missing from the user file stand, if question 308 is
            // answered no; a yes, or no /U at all, leads back to the prompt.
            if (UpperStr(options).find("/U") != std::string::npos) {
                TermNewLine();
                if (!AskYesNo(308)) return to;
                continue;
            }
            TermWriteLn("`X1:`E:" + TermLang(486));
            continue;
        }
        return to;
    }
}

// Group mail: one copy per selected user; false when the addressee selects
// by a rule this board does not know (then it is saved to the literal name).
bool SelectsUser(const std::string& to, const UserRecord& u) {
    std::string up = UpperStr(to);
    if (up == "@ALL") return true;
    int32_t n = 0;
    // Reads the digits after the first character, stopping at the first other one: >50 gives 50,
    // and a selector without digits gives 0. The limit keeps n below a million, so it can't
    // overflow.
    for (std::size_t i = 1; i < to.size() && to[i] >= '0' && to[i] <= '9' && n < 100000; ++i)
        n = n * 10 + (to[i] - '0');
    switch (to[0]) {
    case '=': return u.Security() == n;
    // The number stands on the left of the sign: >50 selects users with a security level below 50,
    // and <50 those above it.
    case '>': return u.Security() < n;
    case '<': return u.Security() > n;
    case '@': return to.size() > 1 && UpCaseChar(to[1]) != 'A' && u.GetU16(485) > n;
    default: return false;
    }
}

}  // namespace

// A leading \x01 marks a control line in Fido-style messages. Turned into @, it stays plain text;
// one further along the line is left alone.
std::string DefuseTypedLine(std::string line) {
    if (!line.empty() && line[0] == '\x01') line[0] = '@';
    return line;
}

bool LookupNamesCtl(std::string_view alias, std::string& to, std::string& subject) {
    std::vector<std::string> lines;
    if (!datafile::ReadLines("NAMES.CTL", lines)) return false;
    std::string key = UpperStr(TrimStr(alias));
    bool found = false;
    // There is no stop at the first match, so the last line with the alias counts.
    for (const std::string& l : lines) {
        if (l.find(',') == std::string::npos) continue;  // a damaged line matches nothing
        if (UpperStr(TrimStr(CommaField(l, 1))) != key || key.empty()) continue;
        // Both outputs are overwritten by a match even if its name is empty and the result false,
        // so AskAddressee passes variables of its own.
        to = TrimStr(CommaField(l, 2));
        subject = TrimStr(CommaField(l, 4));
        found = !to.empty();
    }
    return found;
}

std::vector<std::string> QuoteLines(std::string_view quoteName, std::string_view author,
                                    std::string_view dateTime, const std::vector<std::string>& lines) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    std::string intro = cfg.QuoteIntro();
    ReplaceFirst(intro, "@", quoteName);
    ReplaceFirst(intro, "#", author);
    // The time is the second word of the date and time: 13:45 out of 01-02-97 13:45.
    ReplaceFirst(intro, "`", ExtractWord(dateTime, 2, CharSet(" ")));
    std::vector<std::string> out{intro, ""};
    std::string prefix = QuotePrefix(cfg.QuotePrefix(), author);
    for (const std::string& l : lines) out.push_back(TrimStr(l).empty() ? l : prefix + l);
    return out;
}

std::vector<std::string> ForwardHeaderLines(std::string_view from, std::string_view to,
                                            std::string_view dateTime, std::string_view area,
                                            std::string_view sender) {
    return {" * Message originally:",
            "     From: " + std::string(from),
            "     To  : " + std::string(to),
            "     Date: " + ExtractWord(dateTime, 1, CharSet(" ")),
            "     Area: \"" + std::string(area) + "\"",
            " * Forwarded by " + std::string(sender) + " using Orvane/OS2 0.07",
            ""};
}

// Returns the number of the saved message, or 0 when the entry ended before saving. With group
// mail it is that of the last copy that got a number; carbon copies don't change it.
int32_t EnterMessage(const EntryRequest& req) {
    if (req.areaRecNo <= 0) return 0;
    const ConfigRecord& cfg = GlobalConfigRecord();
    MessageAreaRecord area;
    if (!ReadMessageAreaRecord(area, uint32_t(req.areaRecNo), false) || area.AreaNum() == 0 ||
        area.Name().empty()) {
        LogMsg('!', "Invalid messageboard specified");
        return 0;
    }
    // Taken from the request before the addressee can change, as the quote's intro and prefix need
    // the name being replied to.
    std::string author = req.to.substr(0, 35);
    UserRecord me = CurrentUser();
    AccessSubject who{me};
    if ((area.MsgType() == 3 && me.Security() != area.SysopLevel()) ||
        !CheckMsgAreaAccess(who, area, false, false, 0)) {
        TermNewLine();
        TermWriteLn("`A3:" + TermLang(314));
        TermPressEnter();
        return 0;
    }

    // Who writes where.
    TermClearScreen();
    TermWriteLn("`A3:");
    std::string to = req.to;
    if (req.forward) {
        TermWrite(TermLang(316));
        WriteOutsideTextLn(req.to);
        // For a forward, req.to describes the source area and names no person, so it is shown and
        // then cleared; AskAddressee then prompts.
        to.clear();
    } else {
        TermWrite(TermLang(req.reply ? 317 : 318) + " " + AreaKindName(area.Kind()) + " " + TermLang(319) + " \"");
        WriteOutsideText(area.Name());
        TermWriteLn("\".");
    }
    TermNewLine();

    std::string destAddr = req.destAddr, replyAddr = req.replyAddr;
    if (area.Kind() != 1) {
        replyAddr.clear();
    } else if (!req.replyTo.empty()) {
        // The second word of the reply-to value is the address and the third the name; they
        // replace the request's own.
        destAddr = ExtractWord(req.replyTo, 2, CharSet(" "));
        to = ExtractWord(req.replyTo, 3, CharSet(" "));
    }

    // The sender.
    std::string from = (area.WriteUnderHandle() && !me.Handle().empty()) ? me.Handle() : me.Name();
    if (area.AliasChoice() && !area.WriteUnderHandle() && AskYesNo(321)) {
        for (;;) {
            TermWrite("`A10:" + TermLang(303));
            std::string alias = me.Handle();
            InputString(alias, 35, 35, AllPrintable(), true, false, false, false);
            TermNewLine();
            alias = TrimStr(alias);
            if (alias.empty() || OffLine()) return 0;
            std::string up = UpperStr(alias);
            // Another user's name can't be taken, but the caller's own name and handle can.
            if (SearchUser(alias) >= 0 && up != UpperStr(me.Name()) && up != UpperStr(me.Handle())) {
                TermWriteLn("`A12:" + TermLang(305));
                continue;
            }
            from = alias;
            break;
        }
    }
    TermWrite("`A14:" + TermLang(322) + "`A3:");
    WriteOutsideTextLn(from);

    std::string subject = req.subject;
    if (area.Kind() != 4) {
        to = AskAddressee(area, to, req.options, subject);
        if (to.empty()) return 0;
    }
    if (area.Kind() == 1 && destAddr.empty()) {
        TermWrite("`A14:" + TermLang(310));
        InputString(destAddr, 15, 15, AllPrintable(), false, false, false, false);
        TermNewLine();
        destAddr = TrimStr(destAddr);
        if (destAddr.empty()) return 0;
    }
    if (!req.forward) {
        if (subject.empty()) {
            TermWrite("`A14:" + TermLang(302));
            InputString(subject, 72, 72, AllPrintable(), false, false, false, false);
            TermNewLine();
            subject = TrimStr(subject);
            if (subject.empty()) return 0;
        } else {
            TermWrite("`A14:" + TermLang(302) + "`A3:");
            WriteOutsideTextLn(subject);
        }
    }
    if (OffLine()) return 0;
    // The header may be changed before the text.
    if (AskYesNo(325)) {
        const LanguageObj* lang = CurrentLanguage();
        auto key = [&](uint16_t n) { return lang ? UpCaseChar(lang->GetKeyChar(n)) : '\0'; };
        auto text = [&](uint16_t n) { return lang ? lang->GetKeyText(n) : std::string(); };
        std::string keys326 = lang ? lang->GetKeys(326) : std::string();
        // Text 326 can carry a second key letter, which abandons the message; 0 means there is
        // none.
        char clearKey = keys326.size() > 1 ? UpCaseChar(keys326[1]) : '\0';
        for (;;) {
            TermNewLine();
            TermWriteLn("`A03:" + TermLang(328));
            TermWrite((area.Kind() != 4 ? text(327) + " " : std::string()) + text(326));
            const ConfigRecord& c = GlobalConfigRecord();
            TermWrite("`F" + std::to_string(c.ReaderPromptFore()) + ":`B" + std::to_string(c.ReaderPromptBack()) + ":");
            char k = 0;
            while (!TermKeyWaiting()) {
                if (!PeriodicCheck()) return 0;
                TermIdle();
            }
            k = UpCaseChar(char(TermReadKeyNoWait()));
            if (k == '\r') break;
            if (k == key(327) && area.Kind() != 4) {
                TermWriteLn(TermLang(329) + "`A3:");
                to = AskAddressee(area, "", req.options, subject);
                if (to.empty()) return 0;
            } else if (k == key(326)) {
                TermWrite(TermLang(330));
                subject.clear();
                InputString(subject, 72, 72, AllPrintable(), false, false, false, false);
                TermNewLine();
                subject = TrimStr(subject);
                if (subject.empty()) return 0;
            } else if (k != 0 && k == clearKey) {
                TermWriteLn(TermLang(331));
                return 0;
            }
        }
    }
    // Kind 4 has no addressee, and a forward may go without a subject.
    if ((to.empty() && area.Kind() != 4) || from.empty() || (subject.empty() && !req.forward)) return 0;

    // Attributes.
    bool isPrivate = false, killSent = false, crash = false;
    // Type 1 forces private and type 0 asks, except for mail to ALL; other types stay public.
    if (area.MsgType() == 1) isPrivate = true;
    else if (area.MsgType() == 0 && UpperStr(to) != "ALL") isPrivate = AskYesNo(332);
    if (area.Kind() == 1) {
        uint8_t ks = cfg.NetmailKillSent();
        // 0 sets the flag, 1 leaves it off, and other values ask.
        killSent = ks == 0 ? true : ks == 1 ? false : AskYesNo(333);
        uint16_t crashLevel = cfg.GetU16(1504), crashNoAsk = cfg.GetU16(1510);
        // With levels of 50 and 100, a caller at 40 gets no crash flag, one at 60 is asked, and
        // one at 100 has it set without a question.
        if (me.Security() >= crashLevel) crash = me.Security() >= crashNoAsk ? true : AskYesNo(334);
    }

    // The text: quoted or forwarded lines first (also in msgtmp, where an
    // editor finds them), then an editor.
    std::vector<std::string> start;
    if (req.reply && !req.forward) {
        TermWriteLn(TermLang(338));
        start = QuoteLines(req.quoteName, author, req.originalDateTime, req.quote);
    } else if (req.reply && req.forward) {
        // For a forward, ForwardMessage has put the original addressee into destAddr, and it fills
        // the To line here.
        start = ForwardHeaderLines(req.quoteName, req.destAddr, req.originalDateTime, req.originalArea, from);
        start.insert(start.end(), req.quote.begin(), req.quote.end());
    }
    if (req.reply) WriteMessageText(kMsgTmp, start);
    std::vector<std::string> lines;
    if (!req.forward && !req.reply && Session().Remote() && cfg.OfferTextUpload() && AskYesNo(339)) {
        // An old msgtmp would make TakeUploadedText stop early and be read as the upload.
        EraseFile(kMsgTmp);
        TermClearScreen();
        UploadMenu("", UploadRequest{.attach = false, .messageText = true, .attachDir = ""});
        TakeUploadedText();
        if (OffLine()) return 0;
        lines = ReadMessageText(kMsgTmp, kMaxTextLines, !area.SoftCrNotBreak());
    } else if (UseEditor(me)) {
        if (area.Kind() == 4) to = "All";
        WriteMsgInf({from, to, subject, std::to_string(GetAreaHighMsg(area)), area.Name()}, isPrivate);
        // For a reply msgtmp holds the quote and must stay.
        if (!req.reply) EraseFile(kMsgTmp);
        if (UpperStr(TrimStr(cfg.ExternalEditor())) == "INTERNAL")
            RunInternalEditor({from, to, subject, area.Name(), GetAreaHighMsg(area), isPrivate});
        else
            RunExternalEditor(cfg);
        TermClearScreen();
        EraseFile(kMsgInf);
        if (OffLine()) return 0;  // a caller gone in the editor saves nothing
        lines = ReadMessageText(kMsgTmp, kMaxTextLines, !area.SoftCrNotBreak());
        FlushInput();
    } else {
        int32_t quoteCount = int32_t(start.size());
        if (quoteCount > 0 && req.reply && !req.forward && !AskYesNo(337)) quoteCount = 0;
        // Room for the longer of 60 lines and the quote, plus one. A quote of 80 lines gives a
        // capacity of 81, an array of 82 and a limit of 80.
        int32_t capacity = std::max(kEditorLines, quoteCount) + 1;
        StringArrayObj text(capacity + 1);
        for (int32_t i = 0; i < quoteCount; ++i) text.Put(i + 1, start[std::size_t(i)]);
        int32_t maxLines = capacity - 1;
        EditLines(TermLang(283), maxLines, text, quoteCount);
        // A caller who went off line (or aborted) leaves nothing half-written.
        if (OffLine() || maxLines <= 0) return 0;
        for (int32_t i = 1; i < maxLines; ++i) lines.push_back(text.Get(i));
    }
    // Done before the program's own lines are put in front, so it covers the text as it was
    // entered.
    for (std::string& l : lines) l = DefuseTypedLine(std::move(l));
    if (lines.size() == 1 && TrimStr(lines[0]).empty()) lines.clear();
    // Left out of an empty text, which would otherwise no longer look empty to the check below.
    if (!replyAddr.empty() && !lines.empty()) lines.insert(lines.begin(), {"To: " + replyAddr, ""});
    std::string enteredTo = to;
    if (!me.ForwardTo().empty()) to = me.ForwardTo();
    if (lines.empty()) {
        EraseFile(kMsgTmp);
        TermClearScreen();
        TermWriteLn("`A12:" + TermLang(340));
        TermPressEnter();
        return 0;
    }
    bool receipt = false;
    if (me.Security() >= cfg.ReturnReceiptLevel() && UpperStr(to) != "ALL" && area.Kind() == 0)
        receipt = AskYesNo(56);
    bool attached = false;
    // A successful upload replaces the subject with the directory's path, which is how the reader
    // finds the files. It comes after the empty-text check, so a message without text starts no
    // upload.
    if (area.AttachesAllowed() && req.allowAttach && AskYesNo(300)) attached = ReceiveAttachments(subject);
    if (OffLine()) return 0;
    if (to != enteredTo) lines.insert(lines.begin(), {"* Automaticly forward for " + enteredTo, ""});

    SystemMessage msg;
    msg.from = from;
    msg.subject = subject;
    msg.receiptReq = receipt;
    msg.isPrivate = isPrivate;
    msg.killSent = killSent;
    msg.crash = crash;
    msg.fileAttach = attached;
    msg.lines = lines;
    msg.destAddr = destAddr;
    msg.origAddr = req.origAddr;
    msg.logAndNotify = true;
    msg.date = TodayMmDdYy();
    msg.time = NowHhMm();
    msg.replyValue = req.msgId;
    // msg is held by reference and reused for each copy: only the addressee changes here, and
    // lines added later, such as the carbon copy note, go out with the next save.
    auto save = [&](const std::string& addressee) {
        msg.to = addressee;
        return PostSystemMessage(req.areaRecNo, msg);
    };

    int32_t saved = 0;
    if (IsGroupMail(to)) {
        if (me.Security() < cfg.GroupMailLevel() || area.Kind() != 0) {
            LogMsg('!', "Groupmail attempt - aborted");
            saved = save(to);
        } else {
            UserRecord u;
            for (int32_t n = 0; ReadUserRecord(u, n); ++n) {
                if (u.Name().empty() || !SelectsUser(to, u)) continue;
                int32_t num = save(u.Name());
                // One failed copy doesn't spoil the result: a positive number from an earlier one
                // stays.
                if (num > 0) saved = num;
                TermWrite("`A15:`X1:`E:");
                WriteOutsideText(u.Name());
                TermWrite(" (#" + std::to_string(num) + ")");
            }
            TermNewLine();
        }
    } else {
        TermNewLine();
        saved = save(to);
        TermWrite(TermLang(301) + " (#" + std::to_string(saved) + ")");
        TermNewLine();
        TermNewLine();
    }
    if (saved <= 0) {
        TermWriteLn("`A12:" + TermLang(340));
    }

    // Carbon copies.
    if (saved > 0 && req.allowCC && me.Security() >= cfg.CarbonCopyLevel() && area.Kind() == 0 &&
        AskYesNo(639)) {
        // Inserted once before the loop, so each copy carries a single note.
        msg.lines.insert(msg.lines.begin(), {"* Carbon copy, originally to: " + enteredTo, ""});
        for (;;) {
            // Takes the subject an alias may bring, so the copies keep the one of the original.
            std::string dummy;
            std::string cc = AskAddressee(area, "", req.options, dummy);
            if (cc.empty() || OffLine()) break;
            int32_t n = save(cc);
            TermNewLine();
            TermWriteLn(TermLang(301) + " (#" + std::to_string(n) + ")");
        }
    }

    EraseFile(kMsgTmp);
    // Read afresh, because writing back the copy made at the start would undo changes made to the
    // record since.
    me = CurrentUser();
    me.SetU16(448, uint16_t(me.MsgsPosted() + 1));
    SetCurrentUser(me);
    return saved;
}

void PostMessageFunction(std::string_view options) {
    std::string opts(options);
    std::string first = UpperStr(ExtractWord(opts, 1, CharSet(" ")));
    int32_t areaNum = 0;
    if (first == "/M") {
        areaNum = CurrentMessageArea();
    } else {
        // A first word that isn't a number, or one above 65535, gives 0, and the current area is
        // taken below.
        for (char c : first) {
            if (c < '0' || c > '9') { areaNum = 0; break; }
            areaNum = areaNum * 10 + (c - '0');
            if (areaNum > 65535) { areaNum = 0; break; }
        }
    }
    if (areaNum == 0) areaNum = CurrentMessageArea();
    if (areaNum == 0) return;
    EntryRequest req;
    // The options name an area by number, while EnterMessage wants its record number.
    req.areaRecNo = int32_t(GetMessageAreaRecNo(uint32_t(areaNum)));
    auto opt = [&](std::string_view key) {
        std::string v = GetOptionValue(opts, key, false);
        // Options are split at spaces, so underscores stand for them: /S=Old_news becomes Old
        // news.
        for (char& c : v)
            if (c == '_') c = ' ';
        return v;
    };
    req.to = opt("/T=");
    req.destAddr = opt("/N=");
    req.subject = opt("/S=");
    req.options = std::string(options);
    EnterMessage(req);
    if (UpperStr(options).find("/L") != std::string::npos) {
        // The log-off of menu function 9 belongs to the menu executor.
        if (const MenuFunctionHandler* f = FindMenuFunction(9)) (*f)("");
    }
}

void ForwardMessage(const MessageAreaRecord& area, int32_t msgNum) {
    int32_t target = 0;
    ListMessageAreas("/NONEW", false, false, false);
    AskNumber("`A15:" + TermLang(311), 0, 99999, 0, target);
    if (target <= 0) return;
    ReplyOriginal orig;
    if (!ReadReplyOriginal(int32_t(GetMessageAreaRecNo(area.AreaNum())), msgNum, orig)) return;
    EntryRequest req;
    req.areaRecNo = target;
    // A phrase for the screen that names the source area; EnterMessage shows it and then asks for
    // the addressee.
    req.to = " " + AreaKindName(area.Kind()) + " " + TermLang(319) + " \"" + area.Name() + "\"";
    req.subject = orig.subject;
    // Both flags are needed: reply has the text written to msgtmp, and forward picks the
    // forwarding header and skips the subject prompt.
    req.reply = req.forward = true;
    req.quote = orig.lines;
    req.quoteName = orig.from;
    req.destAddr = orig.to;
    req.originalDateTime = orig.dateTime;
    req.originalArea = area.Name();
    req.msgId = orig.msgId;
    EnterMessage(req);
}

}  // namespace orv
