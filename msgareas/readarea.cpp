/*
 * Walks the messages of one or several areas and acts on what the reader reports for each.
 * ReadMessages turns the menu options into a list of areas, asks its questions once and calls
 * ReadMessageArea for each area it can use. ReadMessageArea steps through the open base and hands
 * a message to the reader, the list row or the marking header, depending on the mode. The result
 * code then decides whether the walk steps on, shows the message again, jumps or leaves. Leaving
 * with kReadPrevious makes ReadMessages go back to an earlier area of its list.
 */
#include "msgareas/readarea.h"

#include <array>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/dateformat.h"
#include "core/language.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "msgareas/entry.h"
#include "msgareas/marked.h"
#include "msgareas/reader.h"
#include "msgareas/selection.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/periodic.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// Without a language loaded this gives '\0', the same value WaitKey uses for a caller who is gone.
char KeyChar(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? UpCaseChar(lang->GetKeyChar(n)) : '\0';
}
std::string KeyText(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? lang->GetKeyText(n) : std::string();
}

std::string UpFirst(std::string s) {
    if (!s.empty()) s[0] = UpCaseChar(s[0]);
    return s;
}

// Polls for a key and runs the periodic check between polls. When that check fails the wait ends
// with 0, which the prompts here take as the end of the question.
char WaitKey() {
    while (!TermKeyWaiting()) {
        if (!PeriodicCheck()) return 0;
        TermIdle();
    }
    return UpCaseChar(char(TermReadKeyNoWait()));
}

// The read-type prompt; 0 when the caller went off line.
char AskReadType() {
    for (;;) {
        char key = 0;
        std::string result;
        // On ANSI and AVATAR screens the script is tried first and the first character of its
        // result counts as the key. If it does not run, the written prompt below takes over. A key
        // that fits no choice leads round the outer loop and the question is put again.
        if ((TermAnsi() || TermAvatar()) && RunScriptFor("READTYPE /N", result)) {
            key = result.empty() ? '\0' : UpCaseChar(result[0]);
        } else {
            TermWriteLn("`A3:");
            TermWriteLn(KeyText(446) + ",  " + KeyText(447) + ", " + KeyText(448) + ", " + KeyText(449) + ",");
            TermWriteLn(KeyText(450) + ", " + KeyText(451) + ",   " + KeyText(452) + ", " + KeyText(459) + ".");
            TermWrite("`A15:" + TermLang(298));
            for (;;) {
                key = WaitKey();
                if (key == 0) return 0;
                bool known = false;
                for (uint16_t n : {446, 447, 448, 450, 451, 452, 459, 449})
                    if (key == KeyChar(n)) known = true;
                if (known) break;
            }
        }
        // Pairs the key of each choice with the text echoed for it. Key 449 is left out because it
        // is no answer: it shows the help file and asks again.
        static constexpr std::array<std::pair<uint16_t, uint16_t>, 7> kEcho{
            {{446, 453}, {447, 454}, {448, 455}, {450, 456}, {451, 457}, {452, 460}, {459, 458}}};
        for (auto [k, echo] : kEcho)
            if (key == KeyChar(k)) {
                TermWriteLn(TermLang(echo));
                return key;
            }
        if (key == KeyChar(449)) {
            TermWriteLn(TermLang(269));
            DisplayFile("READHELP", "");
            continue;
        }
        // A script can come back without a usable key because the line has dropped; without this
        // test the question would be repeated endlessly.
        if (Out().OffLine) return 0;
    }
}

// The search prompt; false leaves the selection unset.
bool AskReadSelection(uint8_t& selection, std::string& text) {
    TermNewLine();
    char key = 0;
    std::string result;
    if ((TermAnsi() || TermAvatar()) && RunScriptFor("RDSELECT /N", result)) {
        key = result.empty() ? '\0' : UpCaseChar(result[0]);
    } else {
        const ConfigRecord& cfg = GlobalConfigRecord();
        TermWriteLn("`A11:" + TermLang(461));
        TermWriteLn("`A11:" + KeyText(462) + ", " + KeyText(463) + ", " + KeyText(464) + ", " + KeyText(57) +
                    ", " + KeyText(465));
        TermNewLine();
        TermWrite("`A15:" + TermLang(298) + "`F" + std::to_string(cfg.ReaderPromptFore()) + ":`B" +
                  std::to_string(cfg.ReaderPromptBack()) + ":");
        for (;;) {
            key = WaitKey();
            if (key == 0) return false;
            if (key == KeyChar(462) || key == KeyChar(463) || key == KeyChar(464) || key == KeyChar(57) ||
                key == KeyChar(465))
                break;
        }
    }
    uint16_t first = 0, second = 0;
    bool capitalise = false;
    // Each search has its heading and its question text. Only names, sender and addressee, are
    // typed with the capitalise switch on. Key 465, or an unknown key from the script, falls to
    // the last branch and abandons the search.
    if (key == KeyChar(462)) { first = 468; second = 469; capitalise = true; selection = kSelectSender; }
    else if (key == KeyChar(463)) { first = 466; second = 467; capitalise = true; selection = kSelectAddressee; }
    else if (key == KeyChar(464)) { first = 470; second = 471; selection = kSelectSubject; }
    else if (key == KeyChar(57)) { first = 649; second = 650; selection = kSelectText; }
    else return false;
    TermWrite(TermLang(first) + "`A15:");
    TermNewLine();
    TermWriteLn("`A3:");
    TermWrite(TermLang(second));
    text.clear();
    InputString(text, 35, 35, AllPrintable(), capitalise, false, false, false);
    TermNewLine();
    text = TrimStr(text);
    // Blanks alone count as no answer. The selection returns to kSelectAll and the false result
    // makes ReadMessages leave without reading.
    if (text.empty()) {
        selection = kSelectAll;
        return false;
    }
    return true;
}

// Tests the message whose header has been read, so ReadHeader must come before it. The name and
// subject searches look for the text anywhere in the field and ignore case: "smi" finds "John
// Smith". A selection without a case, such as kSelectAll, accepts the message.
bool MessageMatches(MsgBaseObj& m, int32_t area, uint8_t selection, const std::string& text) {
    std::string t = UpperStr(text);
    bool ok = true;
    switch (selection) {
    case kSelectMarked: ok = IsMsgMarked(area, m.GetMsgNum()); break;
    case kSelectSender: ok = UpperStr(m.GetFrom()).find(t) != std::string::npos; break;
    case kSelectAddressee: ok = UpperStr(m.GetTo()).find(t) != std::string::npos; break;
    case kSelectSubject: ok = UpperStr(m.GetSubject()).find(t) != std::string::npos; break;
    case kSelectText:
        ok = false;
        // The search needs the text from its beginning. Each piece read is searched alone, so a
        // phrase that runs from one piece into the next is not found; reading ends at the first
        // hit.
        m.StartText();
        while (!ok && !m.EndOfText()) ok = UpperStr(m.ReadTextLine(79)).find(t) != std::string::npos;
        break;
    default: break;
    }
    // The text search may have read part or all of the text, so the position is put back for
    // whoever reads the message next.
    m.StartText();
    return ok;
}

// Shows the header of one message in scan mode and, with askMark, offers to mark it. The false
// result ends the walk: it comes when output was stopped, when the end key was pressed or when the
// caller is off line.
bool ShowHeaderForMarking(uint8_t& screenState, MsgBaseObj& m, const MessageAreaRecord& area, bool askMark,
                          bool& endScan) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    // Packs two colours into one attribute byte, background in the upper four bits. Background 1
    // and foreground 14 give 16 + 14 = 30, written as the code for attribute 30.
    uint8_t normal = uint8_t((cfg.NormalBack() << 4) | (cfg.NormalFore() & 0x0f));
    TermWrite("`A" + std::to_string(normal) + ":");
    TermNewLine();
    TermNewLine();
    TermWrite("`A15:" + UpFirst(TermLang(262)) + " #" + std::to_string(m.GetMsgNum()) + " - ");
    WriteOutsideTextLn(area.Name());
    TermWrite("`A14:" + TermLang(380) + " ");
    WriteOutsideTextLn(FormatUserDate(m.GetDate(), 0, 1) + " " + m.GetTime());
    TermWrite("`A14:" + TermLang(354) + " ");
    WriteOutsideTextLn(m.GetFrom());
    TermWrite(TermLang(355));
    WriteOutsideTextLn(m.GetTo());
    TermWrite(TermLang(356));
    WriteOutsideTextLn(m.GetSubject());
    if (askMark) {
        TermNewLine();
        uint8_t a = uint8_t((cfg.ReaderPromptBack() << 4) | (cfg.ReaderPromptFore() & 0x0f));
        TermWrite("`A" + std::to_string(a) + ":" + KeyText(372));
        char yes = KeyChar(1), no = KeyChar(2), end = KeyChar(445);
        for (;;) {
            char k = WaitKey();
            if (k == 0) break;
            // Enter counts as no, so a caller can page through the headers without marking
            // anything by accident.
            if (k == '\r') k = no;
            if (k == yes) { TermWriteLn(KeyText(1)); MarkMsg(area.AreaNum(), m.GetMsgNum()); break; }
            if (k == no) { TermWriteLn(KeyText(2)); break; }
            if (k == end) { TermWriteLn(KeyText(445)); endScan = true; break; }
        }
    }
    // The stop is remembered before the flag is cleared, so the walk ends by the return value and
    // the text that follows it is not suppressed.
    bool stopped = TermOutputStopped();
    TermSetOutputStopped(false);
    return !stopped && !endScan && !Out().OffLine;
}

}  // namespace

// Reads the original, picks the area for the answer and hands both to EnterMessage. If the
// original cannot be read, nothing is entered. Sender, subject, text lines and addresses of the
// original become addressee, subject, quote and reply addresses of the new message.
void ReplyToMessage(const MessageAreaRecord& area, int32_t msgNum) {
    // An area has both an area number and a record number. The calls on the original and the entry
    // request take the record number, so it is looked up here and again for the target area.
    uint32_t recNo = GetMessageAreaRecNo(area.AreaNum());
    ReplyOriginal orig;
    if (!ReadReplyOriginal(int32_t(recNo), msgNum, orig)) return;
    MessageAreaRecord target = area;
    // The question is put only when the configuration allows it and the area is of kind 2. The
    // area's own netmail reply area goes before the general one. If neither exists, target stays
    // the original area and the reply is saved there.
    if (GlobalConfigRecord().GetU8(2176) != 0 && area.Kind() == 2 && AskYesNo(313)) {
        int32_t net = area.NetmailReplyArea() != 0 ? area.NetmailReplyArea() : FindNetmailArea();
        if (net != 0) ReadMessageAreaRecord(target, uint32_t(net), true);
    }
    EntryRequest req;
    req.areaRecNo = int32_t(GetMessageAreaRecNo(target.AreaNum()));
    req.to = orig.from;
    req.subject = orig.subject;
    req.reply = true;
    req.quote = orig.lines;
    req.quoteName = orig.from;
    req.destAddr = orig.origAddr;
    req.replyTo = orig.replyTo;
    req.replyAddr = orig.replyAddr;
    req.msgId = orig.msgId;
    req.originalDateTime = orig.dateTime;
    int32_t saved = EnterMessage(req);
    // The link holds message numbers, and those mean something only within one area. A reply that
    // went to another area is therefore left unlinked, and so is one that was not saved.
    if (saved > 0 && target.AreaNum() == area.AreaNum()) LinkReply(saved, msgNum, int32_t(recNo));
}

// Sets nothing but the area, so the entry begins without addressee, subject or quote from here.
void EnterNewMessage(const MessageAreaRecord& area) {
    EntryRequest req;
    req.areaRecNo = int32_t(GetMessageAreaRecNo(area.AreaNum()));
    EnterMessage(req);
}

// The columns are 5, 24, 23 and 22 wide with 1, 1 and 2 blanks between them, 78 in all, which
// leaves an 80-column line unfilled. The dashes of the header use the same widths; change both
// together.
bool ListHeaderLine(bool header, uint8_t& screenState, int32_t msgNum, std::string_view from,
                    std::string_view to, std::string_view subject, bool quiet) {
    if (header) {
        screenState = uint8_t(screenState + 2);
        TermNewLine();
        TermNewLine();
        TermWriteLn("`A14:" + TermLang(364));
        TermWriteLn(RepeatChar('-', 5) + " " + RepeatChar('-', 24) + " " + RepeatChar('-', 23) + "  " +
                    RepeatChar('-', 22));
        return !TermOutputStopped();
    }
    TermWrite("`A3:" + LeftJustify(std::to_string(msgNum), 5) + " ");
    {
        OutsideTextScope scope;
        // Cuts first and pads afterwards, so each field has exactly its width: a name of 30
        // characters keeps 24, one of 10 gets 14 blanks.
        auto cut = [](std::string_view s, int w) { return LeftJustify(s.substr(0, std::size_t(w)), w); };
        TermWrite(cut(from, 24) + " " + cut(to, 23) + "  " + cut(subject, 22));
    }
    TermNewLine();
    return !TermOutputStopped();
}

// The base is opened here and has to be closed on each way out once that has succeeded: the two
// early returns do it themselves, the rest goes through done.
uint8_t ReadMessageArea(const ReadAreaArgs& a) {
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, uint32_t(a.area), true);
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) {
        LogMsg('!', "Unable to read message board (" + area.Name() + ")");
        return kReadStop;
    }
    MsgBaseObj& m = *base;
    m.SeekFirst(a.start <= 0 ? 1 : a.start);
    // SeekFirst lands on the first message at or above the number. With messages 3, 5 and 9 and
    // start 7 it finds 9, which is above 7, so one step back gives 5. With start 12 it finds
    // nothing and the highest message, 9, is taken.
    if (!a.forward) {
        // Backward: the highest message at or below the start number.
        if (!m.SeekFound()) m.SeekFirst(m.HighExistingMsg());
        else if (m.ReadHeader() == 0 && m.GetMsgNum() > a.start) m.SeekPrior();
    }
    if (!a.quiet) {
        TermNewLine();
        TermNewLine();
        TermWrite("`A15:" + TermLang(669));
    }
    uint8_t screenState = 0;
    int32_t threadTarget = -1;
    uint8_t result = kReadNext;
    if (a.mode == kModeList) ListHeaderLine(true, screenState, 0, "", "", "", a.quiet);
    UserRecord me = CurrentUser();
    AccessSubject who{me};
    // In combined reading an area with nothing from the start number is left without a word.
    // ReadMessages treats this result like a finished area and goes to the next one.
    if (a.quiet && !m.SeekFound()) {
        CloseMsgBase(base);
        return kReadNoneFromStart;
    }
    bool skipEndTest = false;
    bool endScan = false;
    while (m.SeekFound()) {
        if (m.ReadHeader() != 0) break;
        int32_t current = m.GetMsgNum();
        bool matches = MessageMatches(m, a.area, a.selection, a.searchText);
        if (a.mode == kModeRead) {
            if (matches) {
                // The reader opens the base itself; this object only walks.
                result = MessageReaderLoop(a.area, current, a.interactive, screenState, threadTarget, false);
            } else {
                result = kReadNext;
            }
        } else {
            result = kReadNext;
            // List and scan mode check the right to read here. In read mode MessageReaderLoop
            // makes the same check and answers kReadNext for a message the caller may not see.
            if (matches && CanReadMessage(who, area, m.GetTo(), m.IsPrivate())) {
                bool go = a.mode == kModeList
                              ? ListHeaderLine(false, screenState, current, m.GetFrom(), m.GetTo(), m.GetSubject(), a.quiet)
                              : ShowHeaderForMarking(screenState, m, area, a.askMark, endScan);
                if (!go) {
                    result = kReadStop;
                    break;
                }
            }
        }
        if (Out().OffLine) break;
        skipEndTest = false;
        // Only kReadNext sets step. Results that position the base themselves continue the loop
        // directly; the others fall through and seek current again.
        bool step = false;
        switch (result) {
        case kReadNext: step = true; break;
        case kReadPrevious: {
            // One step against the reading direction; at the first message
            // of the direction the reading leaves with 2 (combined reading
            // steps back an area).
            if (a.forward) m.SeekPrior(); else m.SeekNext();
            // An unchanged number means the base did not move, which counts as the end of the
            // direction too. This return skips the closing text, since the reading may go on in
            // another area.
            if (!m.SeekFound() || (m.ReadHeader() == 0 && m.GetMsgNum() == current)) {
                CloseMsgBase(base);
                return kReadPrevious;
            }
            skipEndTest = true;
            continue;
        }
        case kReadStop: break;
        case kReadReply: ReplyToMessage(area, current); break;
        case kReadEnter: EnterNewMessage(area); break;
        case kReadDelete: {
            // The configuration decides whether the question comes first; with this byte at 0 the
            // deletion is tried at once.
            bool ask = GlobalConfigRecord().GetU8(2336) != 0;
            if (!ask || AskYesNo(299)) DeleteMessageNumber(a.area, current, false);
            if (!a.forward) {
                // Afterwards the message may still exist, because the deletion can be declined or
                // refused, so the base is asked rather than assumed. If it is still there, one
                // step back is enough.
                m.SeekFirst(current);
                if (m.SeekFound() && m.ReadHeader() == 0 && m.GetMsgNum() == current) m.SeekPrior();
                else {
                    // The message is gone: the one before it comes next.
                    m.SeekFirst(1);
                    int32_t before = 0;
                    // Walks up from the bottom and keeps the last number below the deleted one.
                    // With 3, 5 and 9 and message 5 gone, before becomes 3 and the walk ends at 9.
                    while (m.SeekFound() && m.ReadHeader() == 0 && m.GetMsgNum() < current) {
                        before = m.GetMsgNum();
                        m.SeekNext();
                    }
                    // No lower message is left, so the backward walk is complete. The goto leaves
                    // the switch and the loop together, and kReadNext lets a combined reading go
                    // on.
                    if (before == 0) { result = kReadNext; goto done; }
                    m.SeekFirst(before);
                }
            } else {
                // If the message is gone, this lands on the next higher one; if it was kept, it is
                // shown again.
                m.SeekFirst(current);
            }
            continue;
        }
        case kReadForward: ForwardMessage(area, current); break;
        case kReadThread:
            // The reader sets the target to 0 when the thread has nothing in the chosen direction.
            // Then, or when no message exists from the target on, the current message is shown
            // again.
            if (threadTarget > 0) {
                m.SeekFirst(threadTarget);
                if (!m.SeekFound()) m.SeekFirst(current);
            } else {
                m.SeekFirst(current);
            }
            continue;
        default: break;
        }
        // The break in the switch left only the switch, so the stop is tested again here to end
        // the loop.
        if (result == kReadStop) break;
        if (!step) {
            // After a reply, a new message, a forward or kReadAgain the same message comes up
            // again. The seek is needed because the base may have changed meanwhile.
            m.SeekFirst(current);
            continue;
        }
        if (a.oneOnly) break;
        if (a.forward) m.SeekNext(); else m.SeekPrior();
        if (!m.SeekFound()) break;
        // A step that ends on the same number made no progress; without this test the last message
        // could be shown over and over.
        if (m.ReadHeader() != 0 || m.GetMsgNum() == current) break;
        (void)skipEndTest;
        (void)endScan;
    }
done:
    // Combined reading passes quiet, so the closing text does not appear after each area;
    // ReadMessages writes it once at the end.
    if (!a.quiet) {
        TermWrite("`A7:");
        TermNewLine();
        TermNewLine();
        TermWriteLn(a.newMessages ? "`A15:" + TermLang(374) : TermLang(373));
        TermPressEnter();
    }
    CloseMsgBase(base);
    return result;
}

// An empty option or /M in either case means the current area. Otherwise the first word is the
// area number, and anything that is not a usable number means the combined areas.
void ReadMessages(std::string_view options, uint8_t mode) {
    std::string up = UpperStr(options);
    int32_t areaNum = 0;
    if (up.find("/M") != std::string::npos || TrimStr(options).empty()) {
        areaNum = CurrentMessageArea();
    } else {
        std::string word = TrimStr(options);
        std::size_t sp = word.find(' ');
        if (sp != std::string::npos) word = word.substr(0, sp);
        areaNum = 0;
        for (char c : word) {
            // "12 /X" gives 12, "12A" gives 0. The limit is tested after each digit, so 70000
            // becomes 0 at its last digit, the sum cannot overflow and the number fits the 16-bit
            // list.
            if (c < '0' || c > '9') { areaNum = 0; break; }
            areaNum = areaNum * 10 + (c - '0');
            if (areaNum > 65535) { areaNum = 0; break; }
        }
    }
    UserRecord me = CurrentUser();
    std::vector<uint16_t> list;
    bool combined = areaNum == 0;
    MessageAreaRecord rec;
    if (combined) {
        for (int i = 0; i < 200; ++i)
            if (me.CombinedArea(i) != 0) list.push_back(me.CombinedArea(i));
        LogMsg('>', "Reading message area #0 : COMBINED");
    } else {
        ReadMessageAreaRecord(rec, uint32_t(areaNum), true);
        list.push_back(uint16_t(areaNum));
        LogMsg('>', "Reading message area #" + std::to_string(areaNum) + " : " + rec.Name());
    }

    // The questions are put at the first area that can be read and has messages; the answers then
    // hold for the areas after it.
    bool asked = false;
    char type = 0;
    ReadAreaArgs args;
    args.mode = mode;
    args.quiet = combined;
    int32_t typed = 0;
    // For each area of the list, the start number to use when the reading steps back into it; 0
    // means that none is set.
    std::vector<int32_t> carried(list.size(), 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        MessageAreaRecord area;
        if (!ReadMessageAreaRecord(area, list[i], true) || area.AreaNum() == 0 || area.Name().empty()) continue;
        // A combined reading passes over an area the caller may not read, while a single one says
        // so and returns. The empty area below is treated the same way.
        if (!CheckUserFlags(me.Flags(), area.ReadFlagsRequired(), area.ReadFlagsForbidden()) ||
            me.Security() < area.ReadLevel()) {
            if (combined) continue;
            TermNewLine();
            TermWriteLn(TermLang(376));
            TermPressEnter();
            return;
        }
        int32_t count = 0, lowest = 0, highest = 0;
        GetAreaMsgStats(area, count, lowest, highest);
        if (count == 0) {
            if (combined) continue;
            TermWrite("`A12:");
            TermNewLine();
            TermWriteLn(TermLang(375));
            TermPressEnter();
            return;
        }
        if (!asked) {
            asked = true;
            type = AskReadType();
            if (type == 0 || type == KeyChar(459)) return;
            if (type == KeyChar(452)) {
                if (!AskReadSelection(args.selection, args.searchText)) return;
            }
            TermWrite("`A11:" + TermLang(365) + " \"");
            WriteOutsideText(area.Name());
            TermWriteLn("\" " + TermLang(366) + " " + std::to_string(count) + " " + TermLang(263));
            TermWriteLn("`A15:" + TermLang(78) + " 1 - " + std::to_string(highest));
            // For new messages no number is asked, because each area supplies its own start from
            // its last-read pointer.
            if (type != KeyChar(451)) {
                AskNumber("`A15:" + TermLang(type == KeyChar(448) ? 367 : 368), 1, highest, 0, typed);
            }
            TermWrite("`A15:");
            TermSetLineCount(1);
            args.interactive = mode == kModeRead ? AskYesNo(369) : false;
            if (mode == kModeScan && type != KeyChar(450)) {
                args.askMark = AskYesNo(370);
                // Old marks are offered for clearing only when new ones are about to be set.
                // Scanning the marked messages themselves skips both questions, so the list it
                // walks is not emptied.
                if (args.askMark && MarkedCount() > 0 && AskYesNo(371)) ClearMarked();
            }
            if (type == KeyChar(450)) args.selection = kSelectMarked;
            args.forward = type != KeyChar(447);
            args.oneOnly = type == KeyChar(448);
            args.newMessages = type == KeyChar(451);
        }
        // Later lines override earlier ones: the typed number, then the area's highest for
        // backward reading without a number, then the last-read pointer plus one, then a carried
        // number. With the pointer at 40, new messages start at 41.
        int32_t start = typed;
        if (type == KeyChar(447) && start == 0) start = highest;
        if (args.oneOnly && start == 0) return;
        if (args.newMessages) start = GetAreaLastRead(area) + 1;
        if (carried[i] != 0) start = carried[i];
        args.area = area.AreaNum();
        args.start = start;
        uint8_t r = ReadMessageArea(args);
        if (mode != kModeRead && TermOutputStopped()) break;
        if (r == kReadStop) break;
        if (r == kReadPrevious) {
            // Back to the previous area of the list, at its highest message.
            std::size_t j = i;
            bool found = false;
            while (j > 0) {
                --j;
                MessageAreaRecord prev;
                if (ReadMessageAreaRecord(prev, list[j], true) && prev.AreaNum() != 0) {
                    int32_t c = 0, lo = 0, hi = 0;
                    GetAreaMsgStats(prev, c, lo, hi);
                    // An empty area would give nothing to step back to, so the search goes on
                    // further down the list.
                    if (c == 0) continue;
                    carried[j] = hi;
                    found = true;
                    break;
                }
            }
            if (!found) break;
            // For j = 0 this wraps to the largest size_t, and the increment of the loop brings it
            // back to 0. Unsigned arithmetic defines that, so i must stay unsigned.
            i = j - 1;  // the loop's step brings it to j
            continue;
        }
        if (Out().OffLine) return;
    }
    // Only when an area got as far as the questions is there a reading to close; with no usable
    // area in the list nothing is written here.
    if (combined && asked) {
        TermWriteLn("`A15:" + TermLang(args.newMessages ? 374 : 373));
        TermPressEnter();
    }
    // A stop given during the reading ends here, so that it does not carry over to what is written
    // next.
    TermSetOutputStopped(false);
}

}  // namespace orv
