/*
 * Shows one message with its header, text and prompt, and returns a code that tells the walk over
 * the area what to do next. MessageReaderLoop opens the base for itself, lets ShowMessageHeader
 * draw the top, feeds the text to ShowMessageLine and then waits for a key. A ReaderRun carries
 * the state of this one showing; the switches in Reader() outlive it and hold for the messages
 * that follow. Two scope objects remove the output hook and close the base on whichever return is
 * taken. The received mark and last-read work come last, and some keys return before them on
 * purpose.
 */
#include "msgareas/reader.h"
#include "msgareas/attachments.h"
#include "msgareas/copymessage.h"
#include "msgareas/export.h"
#include "msgareas/marked.h"
#include "msgareas/readerscripts.h"

#include <algorithm>
#include <string_view>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/language.h"
#include "core/netaddr.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "core/dateformat.h"
#include "session/context.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

// One state for the whole process, created at first use. It is reset by assigning a fresh
// ReaderState when the menu functions are registered for a new call.
ReaderState& Reader() {
    static ReaderState state;
    return state;
}

// Puts a blank before each attribute text, so the result starts with a blank, or is empty when
// none of the flags is set.
std::string MessageAttributeText(MsgBaseObj& msg) {
    std::string s;
    auto add = [&](bool on, uint16_t n) {
        if (on) s += " " + TermLang(n);
    };
    add(msg.IsPrivate(), 345);
    add(msg.IsReceived(), 346);
    add(msg.IsFileAttach(), 347);
    add(msg.IsKillSent(), 348);
    add(msg.IsCrash(), 350);
    add(msg.IsReceiptReq(), 351);
    add(msg.IsAuditReq(), 352);
    add(msg.IsReturnReceipt(), 353);
    return s;
}

std::string NeutraliseInnerKludges(std::string line) {
    // Starts at the second character, because a 0x01 in front marks a control line and
    // ShowMessageLine still has to see it. The bytes 01 'A' 01 'B' become 01 'A' '@' 'B'.
    for (std::size_t i = 1; i < line.size(); ++i)
        if (line[i] == '\x01') line[i] = '@';
    return line;
}

// Receives the output one character at a time and returns true when it has taken the character,
// with replacement to be written instead. For "|14" the bar and the 1 are held back with an empty
// replacement, and the 4 releases the code for colour 14. "|x1" comes out unchanged after its
// third character. What is held lives in Reader().PipeBuffer between calls.
bool PipeColourHook(char ch, std::string& replacement) {
    std::string& buf = Reader().PipeBuffer;
    buf += ch;
    if (buf[0] != '|') {
        if (buf.size() >= 3) buf.clear();
        // Only a bar starts collecting; anything else passes at once.
        buf.clear();
        return false;
    }
    replacement.clear();
    if (buf.size() < 3) return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(buf[1]) && digit(buf[2]))
        replacement = ColourCode(uint8_t((buf[1] - '0') * 10 + (buf[2] - '0')), true);
    else
        replacement = buf;
    buf.clear();
    return true;
}

namespace {

// The reader's hook stays installed only while the reader runs, whichever
// way it leaves; a bar still collected at the end is written as it was.
class PipeHookScope {
public:
    PipeHookScope() {
        Reader().PipeBuffer.clear();
        Out().OutputHook = PipeColourHook;
    }
    ~PipeHookScope() {
        Out().OutputHook = nullptr;
        // The hook is off by now, so the leftover is written and not collected again. A text that
        // ends in "|1" still shows these two characters.
        std::string left = std::move(Reader().PipeBuffer);
        Reader().PipeBuffer.clear();
        if (!left.empty() && !Out().OffLine) WriteOutsideText(left);
    }
};

// Closes the base when the scope ends, which lets MessageReaderLoop return from many places
// without closing it each time. If the base was not opened, there is nothing to close.
class BaseScope {
public:
    MsgBasePtr base;
    ~BaseScope() {
        if (base) CloseMsgBase(base);
    }
};

// The state of one message being shown, passed to the helpers. msg points into the base held by
// BaseScope and screenState at the caller's variable, so neither may be used after
// MessageReaderLoop returns.
struct ReaderRun {
    MessageAreaRecord area{};
    MsgBaseObj* msg = nullptr;
    bool interactive = true;
    int32_t lineCount = 0;
    uint8_t* screenState = nullptr;
    // Empty while the text is running and filled when the prompt is due, so it also tells whether
    // a prompt key can count yet.
    CharSet promptKeys;
    bool fullScreen = false;  // the full-screen viewer (ANSI or AVATAR only)
    bool scrolled = false;    // the viewer has scrolled once
};

// A stored length below 5 leaves no room for header, text and prompt, so 24 rows are assumed.
int ScreenRows() {
    int32_t len = CurrentUser().ScreenLength();
    return len < 5 ? 24 : int(len);
}

std::string AddressText(const NetAddressRecord& a) { return MsgAddrToStr(a); }

std::string UpFirst(std::string s) {
    if (!s.empty()) s[0] = UpCaseChar(s[0]);
    return s;
}

// Message text handed to a display script: the script writes it with its
// codes on, so nothing in it may read as a code.
std::string ScriptSafe(std::string_view s) {
    std::string t = HarmlessText(s);
    // A backquote opens an output code such as `A3: and becomes an apostrophe. CR and LF become
    // blanks, so that a field stays on one line of the header.
    for (char& c : t)
        if (c == '`' || c == '\r' || c == '\n') c = c == '`' ? '\'' : ' ';
    return t;
}

// The body region of the full-screen viewer, from the bottom row up to
// `stopRow`, cleared on the caller's screen.
void ClearBodyRegion(ReaderRun& r, int stopRow) {
    if (!r.fullScreen) return;
    FlushOutBuffer();
    if (!TermAvatar()) {
        TermWrite("`A3:");
        // The sequence goes to the remote side only, so a local session skips it. With 24 rows and
        // stopRow 1 it clears rows 23 down to 1, one at a time.
        if (Session().Remote()) {
            std::string seq;
            for (int row = ScreenRows() - 1; row >= stopRow; --row)
                seq += CursorUpCode() + "\x1b[" + std::to_string(row) + ";1H" + ClearEolCode();
            SendRemoteStr(seq);
        }
    }
    *r.screenState = r.interactive ? Reader().HeaderLines : uint8_t(*r.screenState + 6);
}

void ShowMessageHeader(ReaderRun& r) {
    MsgBaseObj& m = *r.msg;
    if (r.interactive) TermWrite("`S:");
    // The full-screen viewer needs three things: prompts between messages, the caller's own
    // setting (bit 0x04) and a terminal that can position the cursor.
    r.fullScreen = r.interactive && (CurrentUser().Attr2() & 0x04) != 0 && (TermAnsi() || TermAvatar());
    // A stop left from earlier output would cut the header short. It is lifted while the header is
    // drawn and put back at the end, so the caller of this method can still act on it.
    bool stopped = TermOutputStopped();
    TermSetOutputStopped(false);
    std::string attr = MessageAttributeText(m);
    std::string date = FormatUserDate(m.GetDate(), 0, 1);
    std::string origText, destText;
    if (r.interactive) {
        ClearBodyRegion(r, 1);
        if (r.area.Kind() == 1) {
            origText = " " + TermLang(323) + " (" + AddressText(m.GetOrig()) + ")";
            destText = " " + TermLang(323) + " (" + AddressText(m.GetDest()) + ")";
        }
    }
    // The texts go through ScriptSafe because the script interprets codes. For a file attach in
    // interactive mode text 357 stands in place of the subject.
    ReaderHeaderParams params{ScriptSafe(r.area.Name()), std::to_string(m.GetMsgNum()), date, m.GetTime(),
                              attr, ScriptSafe(m.GetFrom()), origText, ScriptSafe(m.GetTo()), destText,
                              r.interactive && m.IsFileAttach() ? TermLang(357) : ScriptSafe(m.GetSubject())};
    const bool ran = RunReaderHeaderScript(r.interactive, params);
    // The script decides how tall its header is, so the height is taken from the cursor row
    // afterwards. Paging and scrolling rely on it, and the clamp keeps it within 1 to 25.
    if (ran && r.interactive) Reader().HeaderLines = uint8_t(std::clamp(OutWhereY(), 1, 25));
    if (ran) {
        // The script drew the header.
    } else if (r.interactive) {
        TermWrite("`F1:`B7:" + ClearEolCode() + " \xfe ");
        WriteOutsideText(r.area.Name());
        TermWriteLn("`X73:`F4:#" + std::to_string(m.GetMsgNum()));
        TermWrite("`A14:" + TermLang(360) + "`A10:");
        WriteOutsideText(date + " " + m.GetTime());
        TermWriteLn("`X33:`A15:" + attr);
        TermWrite("`A14:" + TermLang(361) + "`A11:");
        WriteOutsideTextLn(m.GetFrom() + origText);
        TermWrite("`A14:" + TermLang(362) + "`A11:");
        WriteOutsideTextLn(m.GetTo() + destText);
        TermWrite("`A14:" + TermLang(363));
        if (m.IsFileAttach()) {
            TermWrite("`A15:" + TermLang(357));
        } else {
            TermWrite("`A11:");
            WriteOutsideText(m.GetSubject());
        }
        TermWrite("\r\n`B1:" + ClearEolCode() + "\r\n");
    } else {
        TermNewLine();
        TermWrite("`A15:" + UpFirst(TermLang(262)) + " #" + std::to_string(m.GetMsgNum()) + " - ");
        WriteOutsideText(r.area.Name());
        TermWriteLn("  " + attr);
        TermWrite("`A14:" + TermLang(360) + "`A10:");
        WriteOutsideTextLn(date + m.GetTime());
        TermWrite("`A14:" + TermLang(361) + "`A11:");
        WriteOutsideTextLn(m.GetFrom());
        TermWrite("`A14:" + TermLang(362) + "`A11:");
        WriteOutsideTextLn(m.GetTo());
        TermWrite("`A14:" + TermLang(363) + "`A11:");
        WriteOutsideTextLn(m.GetSubject());
        TermNewLine();
    }
    TermSetOutputStopped(stopped);
    // The rows of the header count towards the first page: with HeaderLines at 6 the count starts
    // at 5. The viewer counts only its own text lines and starts at 0.
    r.lineCount = r.fullScreen ? 0 : Reader().HeaderLines - 1;
}

// A tear line is three dashes followed by a blank or the end of the line, with leading blanks
// allowed: "--- x" counts, "----" and "---x" do not. An origin line must begin with its blank and
// asterisk exactly as written here.
bool IsTearOrOrigin(const std::string& line) {
    std::string t = TrimStr(line);
    if (t.compare(0, 3, "---") == 0 && t.size() >= 3) {
        std::size_t lead = line.find_first_not_of(' ');
        std::string four = line.substr(lead == std::string::npos ? 0 : lead, 4);
        if (TrimStr(four) == "---") return true;
    }
    return line.compare(0, 10, " * Origin:") == 0;
}

// Scrolls the viewer's body region (from the header's last row to the
// bottom) up by one line: AVATAR callers by the scroll sequence, ANSI
// callers by a line feed.
void ScrollBodyRegion() {
    if (TermAvatar()) {
        std::string seq = "\x16\x0a";
        // The AVATAR scroll takes the number of lines, then top row, left column, bottom row and
        // right column, each as one byte. The order is fixed by the protocol.
        for (int v : {1, int(Reader().HeaderLines), 1, ScreenRows(), 80}) seq += char(v);
        SendRemoteStr(seq);
    } else {
        TermWrite("\n");
    }
}

// One text line with its colours and the paging; false when the page ends.
bool ShowMessageLine(ReaderRun& r, char& key, std::string line) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    if (TermKeyWaiting()) {
        char k = char(TermReadKeyNoWait());
        // P pauses the text. Earlier keys are thrown away so that they cannot end the pause at
        // once, and the key that does end it is read and dropped.
        if (k == 'P' || k == 'p') {
            FlushInput();
            while (!TermKeyWaiting() && PeriodicCheck()) TermIdle();
            TermReadKeyNoWait();
        } else if (k == 'S' || k == 's') {
            TermSetOutputStopped(true);
            return false;
        } else if (k != 0) {
            // Other keys are handed back through key. One typed while the text is running is kept
            // and can answer the prompt when that comes.
            key = UpCaseChar(k);
            if (r.promptKeys.Has(key)) return false;
        }
    }
    // True here does not mean that the line was shown; the loop in MessageReaderLoop tests the
    // same flags right after and leaves.
    if (Session().State.CallerOffLine || Out().OffLine) return true;
    line = NeutraliseInnerKludges(std::move(line));
    // Attribute 0 is black on black and the text would be invisible, so the usual text colour is
    // set again.
    if (Out().CurrentAttr == 0) TermWrite("`A3:");
    // A '>' within the first 15 characters marks a quote, so "JS> text" is coloured too. The
    // control-line test comes first, so a '>' in such a line does not change its colour.
    std::size_t quote = line.substr(0, 15).find('>');
    if (!line.empty() && line[0] == '\x01') {
        uint8_t a = uint8_t((cfg.ControlLineBack() << 4) | (cfg.ControlLineFore() & 0x0f));
        TermWrite("`A" + std::to_string(a) + ":");
        WriteOutsideText(line.substr(1));
        TermWrite("`A3:");
    } else if (quote != std::string::npos) {
        TermWrite("`A7:");
        WriteOutsideText(line);
        TermWrite("`A3:");
    } else if (IsTearOrOrigin(line)) {
        TermWrite("`A2:");
        WriteOutsideText(line);
    } else {
        WriteOutsideText(line);
    }
    // Once the viewer has filled its region, a new line has to push the older ones up below the
    // header, which stays where it is.
    if (r.scrolled) {
        TermWrite("\r");
        ScrollBodyRegion();
    } else {
        TermWrite("\r\n");
    }
    ++r.lineCount;
    if (r.interactive) {
        // With 24 rows and a 6-line header, plain paging starts at 5 and prompts when the count
        // reaches 23, after 18 text lines. The viewer starts at 0 and prompts above 17, which is
        // 18 lines as well.
        const int len = ScreenRows();
        if (!r.fullScreen && r.lineCount > len - 2) {
            PagePrompt();
            r.lineCount = 0;
            *r.screenState = 0;
        } else if (r.fullScreen && r.lineCount > len - (Reader().HeaderLines + 1)) {
            // Moves the text up one row first, so that the page prompt gets a line of its own.
            ScrollBodyRegion();
            PagePrompt();
            r.scrolled = true;
            r.lineCount = 0;
            *r.screenState = 0;
        }
        // Pages are counted in r.lineCount here. Setting the terminal's own count back after each
        // line keeps it from reaching a page end in the middle of a message.
        TermSetLineCount(1);
    }
    return true;
}

}  // namespace

// Returns one of the kRead codes, which the walk in ReadMessageArea acts on. threadTarget is -1 on
// return unless + or - was pressed; then it holds the message to jump to, or 0 if there is none.
uint8_t MessageReaderLoop(int32_t areaNum, int32_t msgNum, bool interactive, uint8_t& screenState,
                          int32_t& threadTarget, bool noLastRead) {
    threadTarget = -1;
    // The early returns for a failed open, a failed seek or a lost caller give this value back,
    // and it ends the walk.
    uint8_t result = kReadStop;
    ReaderRun r;
    r.interactive = interactive;
    r.screenState = &screenState;
    ReadMessageAreaRecord(r.area, uint32_t(areaNum), true);
    BaseScope bs;
    if (!OpenOrCreateMsgBase(bs.base, GetMsgBaseId(r.area))) {
        LogMsg('!', "Unable to read message board (" + r.area.Name() + ")");
        return result;
    }
    MsgBaseObj& m = *bs.base;
    r.msg = &m;
    m.SeekFirst(msgNum);
    if (!m.SeekFound() || m.ReadHeader() != 0) {
        LogMsg('!', "Mail-system: seek error (internal error): " + std::to_string(msgNum) +
                        " / BoardNr=" + std::to_string(areaNum));
        LogMsg('!', "AreaName=" + r.area.Name() + ", BoardNr=" + std::to_string(areaNum) +
                        ", AreaNum=" + std::to_string(r.area.AreaNum()));
        return result;
    }
    m.StartText();
    UserRecord me = CurrentUser();
    AccessSubject who{me};
    // A message the caller may not read is passed over without output, and it is not marked
    // received.
    if (!CanReadMessage(who, r.area, m.GetTo(), m.IsPrivate())) return kReadNext;

    const LanguageObj* lang = CurrentLanguage();
    auto keyChar = [&](uint16_t n) { return lang ? UpCaseChar(lang->GetKeyChar(n)) : '\0'; };
    auto keyText = [&](uint16_t n) { return lang ? lang->GetKeyText(n) : std::string(); };
    bool sysop = HasAreaSysopAccess(who, r.area);
    bool write = CheckMsgAreaAccess(who, r.area, false, false, 0);
    int32_t replyTo = m.GetReplyTo(), firstReply = m.GetFirstReply(), nextReply = m.GetNextReply();
    int32_t current = m.GetMsgNum();

    ShowMessageHeader(r);
    // ShowMessageHeader has put back the stop flag from before the header. A reading without
    // prompts ends on it, while an interactive one clears it and shows the text.
    if (TermOutputStopped() && !interactive) return kReadStop;
    TermSetOutputStopped(false);
    TermSetPagePausing(true);
    // Installed after the header, so pipe codes take effect in the message text but not in the
    // header fields.
    PipeHookScope hook;
    TermWrite("`A3:");

    // The prompt keys (built once the text or the page has ended).
    bool plus = false, minus = false;
    // A message that is only a reply offers the way back, and one without a parent but with
    // exactly one forward link offers the way on. A parent together with a forward link offers
    // both.
    if (replyTo > 0 && firstReply == 0 && nextReply == 0) minus = true;
    if (replyTo == 0 && ((firstReply > 0) != (nextReply > 0))) plus = true;
    if (replyTo > 0 && (firstReply > 0 || nextReply > 0)) plus = minus = true;
    uint8_t type = r.area.MsgType();
    bool mayDelete = MayDeleteMessage(m, r.area);
    // Message type 3 takes away both reply (427) and new message (428), type 4 only the reply.
    // Delete depends on MayDeleteMessage, the attachment key on the message itself.
    auto buildKeys = [&] {
        CharSet k;
        for (uint16_t n : {424, 425, 426, 429}) k.Add(keyChar(uint16_t(n)));
        if (type != 3 && type != 4) k.Add(keyChar(427));
        if (m.IsFileAttach()) k.Add(keyChar(431));
        if (type != 3) k.Add(keyChar(428));
        if (mayDelete) k.Add(keyChar(430));
        if (plus) k.Add('+');
        if (minus) k.Add('-');
        return k;
    };
    // On ANSI and AVATAR screens the bar script may answer the prompt itself, and its key is
    // returned. Otherwise the choices are written as text and '\0' tells the loop below to wait
    // for a key.
    auto showPrompt = [&] {
        const ConfigRecord& cfg = GlobalConfigRecord();
        uint8_t a = uint8_t((cfg.ReaderPromptBack() << 4) | (cfg.ReaderPromptFore() & 0x0f));
        TermWriteLn("`A" + std::to_string(a) + ":");
        if (TermAnsi() || TermAvatar()) {
            MessageBarChoices c;
            c.replyNext = plus;
            c.replyPrev = minus;
            c.reply = write && type != 3 && type != 4;
            c.enter = write && type != 3;
            c.del = mayDelete;
            c.fileAttach = m.IsFileAttach();
            c.sysopAccess = sysop;
            char scriptKey = 0;
            if (RunMessageBarScript(c, scriptKey)) return scriptKey;
        }
        std::string p;
        if (plus && minus) p = "(-) <- " + TermLang(432) + " -> (+), ";
        else if (plus) p = TermLang(433) + " -> (+), ";
        else if (minus) p = "(-) <- " + TermLang(433) + ", ";
        p += keyText(424) + ", " + keyText(425) + ", " + keyText(426);
        if (write && type != 3 && type != 4) p += ", " + keyText(427);
        if (write && type != 3) p += ", " + keyText(428);
        if (mayDelete) p += ", " + keyText(430);
        if (m.IsFileAttach()) p += ", " + keyText(431);
        if (sysop) p += ", (!*X/U=)";
        p += ", " + keyText(429) + ": ";
        TermWrite(p);
        return '\0';
    };

    char key = 0;
    bool textEnded = false;
    for (;;) {
        bool pageEnded = false;
        std::string line;
        if (m.EndOfText()) {
            textEnded = true;
        } else {
            line = m.ReadTextLine(79);
            // Control lines are skipped while they are switched off. The loop halts at the end of
            // the text with the last line in hand, so that line has to be tested once more.
            while (!Reader().ShowControlLines && !line.empty() && line[0] == '\x01' && !m.EndOfText())
                line = m.ReadTextLine(79);
            if (!Reader().ShowControlLines && !line.empty() && line[0] == '\x01') {
                textEnded = true;  // the text ended in control lines
            } else {
                if (!ShowMessageLine(r, key, line)) pageEnded = true;
                if (m.EndOfText()) textEnded = true;
            }
        }
        // A stop ends the page. In interactive mode it leads to the prompt, so the caller can
        // still choose what to do with the message; without prompts it ends the showing.
        if (!pageEnded && TermOutputStopped()) {
            pageEnded = true;
            if (!interactive) break;
        }
        if (Session().State.CallerOffLine || Out().OffLine) return result;
        // ShowMessageLine sets the screen state to 0 after a page prompt. For the viewer this is
        // the sign to clear the body before the next page is written.
        if (r.fullScreen && *r.screenState == 0) ClearBodyRegion(r, Reader().HeaderLines - 1);
        r.promptKeys = CharSet();
        if (textEnded || pageEnded) {
            r.promptKeys = buildKeys();
            if (interactive) {
                // The prompt bar's answer counts as the key typed.
                if (char barKey = showPrompt()) key = barKey;
                break;
            }
        }
        if (!interactive && (textEnded || TermOutputStopped())) break;
        if (r.promptKeys.Has(key) || textEnded) break;
    }

    if (!interactive) {
        // Without prompts the result is simply next, or stop if the output was stopped; in both
        // cases the message goes through MessageReceived.
        result = TermOutputStopped() ? kReadStop : kReadNext;
        MessageReceived(m, r.area, noLastRead);
        return result;
    }

    // The prompt: a key of the prompt or an operator key.
    for (;;) {
        // A key typed during the text, or returned by the bar script, is used without waiting if
        // it is valid here. An operator key counts only for a caller with sysop access to the
        // area.
        if (key == 0 || !(r.promptKeys.Has(key) || (sysop && std::string_view("!*XU=/").find(key) != std::string_view::npos))) {
            key = 0;
            while (!TermKeyWaiting()) {
                if (!PeriodicCheck()) return result;
                TermIdle();
            }
            key = UpCaseChar(char(TermReadKeyNoWait()));
            // Enter stands for the key of "next", whatever letter the language gives it.
            if (key == '\r') key = keyChar(425);
        }
        bool operatorKey = sysop && std::string_view("!*XU=/").find(key) != std::string_view::npos;
        if (!r.promptKeys.Has(key) && !operatorKey) {
            key = 0;
            continue;
        }
        if (key == '+' || key == '-') {
            // Plus looks only for higher numbers, minus for lower ones. For message 10 with parent
            // 4, first reply 12 and next reply 15, plus gives 12, since 15 is used only when
            // nothing else was found, and minus gives 4.
            threadTarget = 0;
            if (key == '+') {
                if (current < replyTo) threadTarget = replyTo;
                if (current < firstReply) threadTarget = firstReply;
                if (threadTarget == 0 && nextReply > current) threadTarget = nextReply;
            } else {
                if (current > replyTo) threadTarget = replyTo;
                if (current > firstReply && firstReply > 0) threadTarget = firstReply;
            }
            result = kReadThread;
            break;
        }
        // The prompt keys go first: if the language uses one of the operator characters for a
        // prompt choice, that choice wins.
        if (operatorKey && !r.promptKeys.Has(key)) {
            if (key == '!') {
                TermWriteLn(TermLang(440));
                // The switch lives in Reader(), so it holds for later messages as well; kReadAgain
                // shows this one anew with the other setting.
                Reader().ShowControlLines = !Reader().ShowControlLines;
                result = kReadAgain;
                break;
            }
            if (key == '=') {
                TermWriteLn(TermLang(441));
                m.SetReceived(false);
                m.RewriteHeader();
                // Returns at once, because MessageReceived at the end of this method deals with
                // the received mark that was just removed.
                return kReadNext;
            }
            if (key == 'U') {
                TermWriteLn(TermLang(442));
                std::string sender = m.GetFrom();
                int32_t n = SearchUser(sender);
                UserRecord u;
                if (n < 0 || !ReadUserRecord(u, n)) {
                    TermWrite("`A12:\"");
                    WriteOutsideText(sender);
                    TermWriteLn("\" " + TermLang(164));
                    TermPressEnter();
                } else if (u.Security() > me.Security() ||
                           (UpperStr(u.Name()) == UpperStr(GlobalConfigRecord().SysopName()) &&
                            UpperStr(u.Name()) != UpperStr(me.Name()))) {
                    // A caller changes no one above himself, and only the
                    // operator changes the operator's own record.
                    TermWrite("`A12:\"");
                    WriteOutsideText(sender);
                    TermWriteLn("\" " + TermLang(164));
                    TermPressEnter();
                } else {
                    TermWrite("`A14:" + TermLang(165) + " ");
                    WriteOutsideText(u.Name());
                    int32_t level = u.Security();
                    // The level offered runs from 0 to the caller's own, so no one can be raised
                    // above the person doing it. level starts as the present value.
                    AskNumber(" (" + std::to_string(u.Security()) + "): ", 0, me.Security(), u.Security(), level);
                    u.SetSecurity(uint16_t(level));
                    WriteUserRecord(u, n);
                }
                result = kReadAgain;
                break;
            }
            if (key == '/') {
                TermWriteLn(TermLang(444));
                result = kReadForward;
                break;
            }
            if (key == 'X') {
                TermWriteLn(TermLang(443));
                // Showing the message has moved the text position, so the export needs it back at
                // the start.
                m.StartText();
                ExportMessage(m, r.area, msgNum);
                result = kReadAgain;
                break;
            }
            if (key == '*') {
                TermWriteLn("*");
                // Moved or deleted: on to the next, not marked received.
                if (CopyMessage(r.area, m)) return kReadNext;
                if (Session().State.CallerOffLine || Out().OffLine) return result;
                result = kReadAgain;
                break;
            }
            key = 0;
            continue;
        }
        // The keys come from the language, so they are compared at run time and cannot be switch
        // labels. Each choice echoes its text and sets the code for the walk; a key without a
        // branch goes back to waiting.
        if (key == keyChar(424)) { TermWriteLn(TermLang(434)); result = kReadAgain; }
        else if (key == keyChar(425)) { TermWriteLn(TermLang(435)); result = kReadNext; }
        else if (key == keyChar(426)) { TermWriteLn(TermLang(436)); result = kReadPrevious; }
        else if (key == keyChar(427)) { TermWriteLn(TermLang(438)); result = kReadReply; }
        else if (key == keyChar(428)) { TermWriteLn(TermLang(439)); result = kReadEnter; }
        else if (key == keyChar(429)) { TermWriteLn(keyText(445)); result = kReadStop; }
        else if (key == keyChar(430)) { TermWriteLn(TermLang(437)); result = kReadDelete; }
        else if (key == keyChar(431)) {
            ShowAttachedFiles(m, r.area);
            result = kReadAgain;
        }
        else { key = 0; continue; }
        break;
    }
    TermWrite("`A7:");
    // Reached by the choices that leave the key loop with break. The direct returns above, for
    // '=', for a message moved or deleted by '*' and for a lost caller, skip it.
    MessageReceived(m, r.area, noLastRead);
    const ConfigRecord& cfg = GlobalConfigRecord();
    // The reader has changed the colours, so the configured normal ones are restored for what is
    // written next.
    if (Out().ControlCodes)
        TermWrite("`F" + std::to_string(cfg.NormalFore()) + ":`B" + std::to_string(cfg.NormalBack()) + ":");
    return result;
}

}  // namespace orv
