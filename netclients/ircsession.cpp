/*
 * Puts a caller on an IRC server: the options or a prompt give the host, the nick is registered,
 * and then a loop alternates between receive passes, which show server lines, and a one-line
 * editor that a waiting key opens. A finished line goes to the command handler if it starts with a
 * slash, otherwise to the current channel. The session's state sits in one static unit that the
 * receive pass, the editor, the commands and the cleanup share. Terminal settings are saved before
 * the client starts, and IrcCleanup puts them back on each way out of RunIrcClient as well as
 * through the session's cleanup hook.
 */
#include "netclients/ircsession.h"

#include <fstream>
#include <memory>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "netclients/irccolour.h"
#include "netclients/ircserverline.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/menuregistry.h"
#include "session/nodefiles.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

constexpr const char* kErrorColour = "`A12:";
constexpr const char* kNoticeColour = "`A13:";
// The fallback for a server whose end of MOTD is not noticed: the automatic join may start this
// long after registration even so.
constexpr int32_t kJoinTimerMs = 35000;
// The automatic join: a few tries, some seconds apart; a failure reply
// from the server ends it.
constexpr int32_t kMaxJoinAttempts = 3;
constexpr int64_t kJoinGapMs = 5000;
constexpr int64_t kInputIdleMs = 10000;
// Both typed characters and Tab completion keep to this limit; a key or a nick that would exceed
// it is ignored.
constexpr std::size_t kMaxInput = 250;
// The longest line an IRC server may send, without its CR LF.
constexpr std::size_t kMaxServerLine = 510;
// The who-is-online status of a caller in the IRC client.
constexpr uint8_t kUseronInIrc = 6;

// It outlives a single run of the menu function, so RunIrcClient has to reset the per-session
// fields itself. The saved fields hold what IrcCleanup gives back to the terminal and the session.
struct IrcUnit {
    std::unique_ptr<tIRCclient> client;
    std::function<void()> savedCleanup;
    bool savedBackquotes = true;
    CharSet savedStopKeys;
    std::string joinChannel;
    std::string listFile;
    std::string defaultColour = "`A3:";
    std::string host;
    // Counts up to kMaxJoinAttempts; success or refusal sets it straight to that maximum, which
    // switches the automatic join off.
    int32_t joinAttempts = 0;
    int64_t joinAt = 0;     // when the automatic join may start
    int64_t lastJoinTry = 0;
    // Set by the QUIT command and read by the main loop after each input line.
    bool quit = false;
    bool draining = false;  // dropping the rest of an over-long line
};
IrcUnit& Unit() {
    static IrcUnit u;
    return u;
}

// Text the caller typed or the server named, written among the board's
// own codes: backquotes doubled, control characters shown as '.'.
std::string Inert(std::string_view s) {
    // "a`b" becomes "a``b", and a byte 7 becomes '.'. The comparison is made on unsigned char
    // because, where char is signed, bytes from 128 up would be negative and would all turn into
    // dots.
    std::string out;
    for (char ch : s) {
        if (ch == '`') out += "``";
        else if (static_cast<unsigned char>(ch) < 32) out += '.';
        else out += ch;
    }
    return out;
}

// The text is taken as board codes, so anything typed or received has to pass through Inert before
// it is joined in.
void WriteLine(const std::string& boardText) {
    TermWrite(boardText);
    TermNewLine();
}

// Connects the line interpreter to this session. It keeps only a reference to the client, so it
// must not outlive it; ShowServerLine makes one for each line.
class SessionSink : public IrcLineSink {
public:
    explicit SessionSink(tIRCclient& c) : c_(c) {}
    void SendLine(const std::string& line) override { c_.SendStrLn(line); }
    void Notice(const std::string& target, const std::string& text) override { IrcNotice(c_, target, text); }
    int32_t IdleSeconds() override {
        // With the deadline one limit after the last key, subtracting the limit again leaves minus
        // the idle time. For a limit of 300 s and 240 s left: 240000 - 300000 = -60000, so 60
        // seconds. The limit is widened to 64 bits before the multiplication to keep it from
        // overflowing.
        const SessionState& s = Session().State;
        int64_t ms = s.InactivityDeadlineMs - platform::MonotonicMs() - int64_t(s.InactivityLimit) * 1000;
        return int32_t((ms < 0 ? -ms : ms) / 1000);
    }
    std::time_t Now() override { return std::time(nullptr); }
    int64_t MonotonicMs() override { return platform::MonotonicMs(); }

private:
    tIRCclient& c_;
};

// Interpreting the line comes first and has side effects: it updates the client's channel table
// and may send answers through the sink. Only then is the resulting text coloured and written.
void ShowServerLine(tIRCclient& c, const std::string& line) {
    SessionSink sink(c);
    std::string text = IrcServerLine(c, line, sink);
    WriteLine(IrcColourText(text, Unit().defaultColour));
    TermFlush();
    TermUpdateLocalCursor();
}

// Also runs as the session's cleanup hook, so it allows for there being no client.
void IrcCleanup() {
    IrcUnit& u = Unit();
    if (u.client) {
        // An exception from the disconnect is swallowed, since the hook and the terminal settings
        // below must be restored in any case.
        try {
            u.client->Disconnect();
        } catch (...) {
        }
    }
    u.client.reset();
    Session().CleanupHook = u.savedCleanup;
    u.savedCleanup = nullptr;
    TermSetBackquoteCodes(u.savedBackquotes);
    Out().StopKeys = u.savedStopKeys;
}

bool KeyWaiting() { return TermKeyWaiting(); }

// A short wait on each side in turn, so that neither keys nor the server's
// lines wait long and an idle session sleeps.
void WaitKeyOrData(tIRCclient& c) {
    // There may be no input object, in which case only the socket is waited on. A key that arrived
    // during the first wait skips the second.
    if (Out().Input) Out().Input->WaitKey(10);
    if (!KeyWaiting()) c.WaitForData(10);
}

// One receive pass: the automatic join when its time has come, then one
// line from the server shown, or a short wait.
void IrcReceivePass(tIRCclient& c) {
    IrcUnit& u = Unit();
    int64_t now = platform::MonotonicMs();
    // The join waits for the end of the MOTD or the timer, for the gap since the last try, and for
    // a moment with no server data pending, so lines that have already arrived are shown first.
    if ((c.endOfMotd || now >= u.joinAt) && !u.joinChannel.empty() && u.joinAttempts < kMaxJoinAttempts &&
        now - u.lastJoinTry >= kJoinGapMs && !c.SockDataAvailable()) {
        ++u.joinAttempts;
        u.lastJoinTry = now;
        if (IrcJoin(c, u.joinChannel, "")) {
            u.joinAttempts = kMaxJoinAttempts;
            c.IrcNextChannel();
        } else if (c.lastErrorCode != 0) {
            // With no error code the failure counts as a missing answer, and the join is tried
            // again after the gap until three tries are used up.
            u.joinAttempts = kMaxJoinAttempts;  // refused: no further try
        }
    }
    std::string line;
    if (c.RecvStrLn(line, false)) {
        // A text longer than an IRC line shows its start once; the rest of
        // it, up to its line end, is read and dropped.
        bool cut = c.LastLineWasCut();
        // The flag from the previous piece decides about this one, so it is read before being
        // overwritten. For a line arriving in three pieces, the first is shown and sets the flag,
        // the second is dropped and keeps it, the third is dropped and clears it; the next line is
        // shown again.
        bool drop = u.draining;
        u.draining = cut;
        if (drop) return;
        if (cut && line.size() > kMaxServerLine) line.resize(kMaxServerLine);
        // Put back to 1 before each server line, so that the count does not build up over a long
        // session.
        TermSetLineCount(1);
        ShowServerLine(c, line);
    } else {
        WaitKeyOrData(c);
    }
}

std::string Prompt(const tIRCclient& c) {
    if (!c.InUse(c.currentChannel)) return std::string();
    // The prefix is the board's own text and keeps its codes; only the channel name is made inert.
    return IrcFormat(c.channelPrefix, Inert(c.Channel(c.currentChannel).name));
}

// The caller's line editor (see ircsession.h): the prompt, one line edited
// in place with horizontal scrolling, Tab, ^X and ^Y; server lines are held
// back until the caller has not typed for ten seconds.
void IrcInputLine(tIRCclient& c, std::string& text) {
    // TEXT is both the initial content and the result. Whatever was typed stays in it however the
    // editor ends, by Enter, a lost connection or a failed periodic check.
    if (!c.InUse(c.currentChannel)) c.IrcNextChannel();
    int32_t start = 0, width = 0;
    std::size_t cur = text.size(), view = 0;
    const ConfigRecord& cfg = GlobalConfigRecord();
    // Start and width are worked out anew each time because the prompt's length depends on the
    // current channel. If the cursor stands in column 11 after the prompt, start is 10 and the
    // field is 68 columns wide; a long prompt still leaves it 10.
    auto drawPrompt = [&]() {
        TermWrite("`X1:`E:" + Prompt(c));
        start = OutWhereX() - 1;
        width = 78 - start;
        if (width < 10) width = 10;
        // The field in the board's input colours, drawn as a bar where the
        // terminal can show a background.
        if (cfg.InputColour1() != 0 || cfg.InputColour2() != 0)
            TermWrite("`F" + std::to_string(cfg.InputColour1()) + ":`B" + std::to_string(cfg.InputColour2()) + ":");
        if (cfg.InputColour2() != 0 && (TermAnsi() || TermAvatar()))
            TermWrite("`X" + std::to_string(start + 1) + ":" + std::string(std::size_t(width), ' ') +
                      std::string(std::size_t(width), '\b'));
    };
    auto clearLine = [&]() {
        TermWrite("`F" + std::to_string(cfg.NormalFore()) + ":`B" + std::to_string(cfg.NormalBack()) + ":`X1:`E:");
    };
    // With a width of 68, a cursor reaching 68 in view 0 moves the view to 64, which puts it in
    // the fifth column. Moving left from there to 63 takes the view back by 63, to 1.
    auto redraw = [&]() {
        // Off the field on the left the view steps back by all but five of
        // its columns; off on the right it moves so that the cursor stands in
        // the field's fifth column.
        if (cur < view) view = view > std::size_t(width - 5) ? view - std::size_t(width - 5) : 0;
        // Guards the unsigned difference cur - view below, which would wrap round if the cursor
        // were still left of the view.
        if (cur < view) view = cur;
        if (cur >= view + std::size_t(width)) view = cur - 4;
        std::string visible = text.substr(std::min(view, text.size()), std::size_t(width - 1));
        // Padding with blanks wipes characters left on the screen from a longer text.
        visible.resize(std::size_t(width - 1), ' ');
        TermWrite("`X" + std::to_string(start + 1) + ":");
        WriteOutsideText(visible);
        TermWrite("`X" + std::to_string(start + 1 + int32_t(cur - view)) + ":");
        TermUpdateLocalCursor();
        TermFlush();
    };
    drawPrompt();
    redraw();
    int64_t lastKey = platform::MonotonicMs();
    for (;;) {
        // Starts as true because a waiting key ends the loop condition before PeriodicCheck is
        // called, and that must not look like a lost caller.
        bool online = true;
        while (!KeyWaiting() && (online = PeriodicCheck()) && c.IsConnected()) {
            if (platform::MonotonicMs() - lastKey >= kInputIdleMs) {
                clearLine();
                // Lines already buffered are still shown after the connection has dropped. The
                // first key ends this loop unread; the prompt and the unfinished text are then
                // drawn again and the ten seconds start anew.
                while (!KeyWaiting() && (online = PeriodicCheck()) && (c.IsConnected() || !c.fReadBuf.empty()))
                    if (c.SockDataAvailable()) IrcReceivePass(c);
                    else WaitKeyOrData(c);
                drawPrompt();
                redraw();
                lastKey = platform::MonotonicMs();
                continue;
            }
            WaitKeyOrData(c);
        }
        if (!online) break;
        // Without a key the inner loop can have ended because the connection went away, which ends
        // the editor; otherwise a key came and went, and waiting resumes.
        if (!KeyWaiting()) {
            if (!c.IsConnected()) break;
            continue;
        }
        uint8_t key = TermReadKeyNoWait();
        lastKey = platform::MonotonicMs();
        if (key == 13) break;
        switch (key) {
        case 8:
        case 127:
            if (cur > 0) text.erase(--cur, 1);
            break;
        case 9: {
            // Only the word directly before the cursor is completed. With "hi bo" and the cursor
            // at 5, the word is "bo"; the nick "Bob42" replaces it and the cursor moves to 5 - 2 +
            // 5 = 8. An empty word is skipped, as an empty prefix would match the first nick in
            // the list.
            std::string before = text.substr(0, cur);
            std::size_t at = before.find_last_of(" \t;");
            std::string word = at == std::string::npos ? before : before.substr(at + 1);
            std::string nick = IrcCompleteNick(c, word);
            if (!word.empty() && !nick.empty() && text.size() - word.size() + nick.size() <= kMaxInput) {
                text.replace(cur - word.size(), word.size(), nick);
                cur = cur - word.size() + nick.size();
            }
            drawPrompt();
            break;
        }
        case 24:
            c.IrcNextChannel();
            // The new channel's name changes the prompt and with it the field's position and
            // width.
            drawPrompt();
            break;
        case 25:
            if (!text.empty()) {
                text.clear();
                cur = view = 0;
                drawPrompt();
            }
            break;
        case 27:
            switch (ReadCursorKey()) {
            case 'C': if (cur < text.size()) ++cur; break;
            case 'D': if (cur > 0) --cur; break;
            case 'H': cur = 0; view = 0; break;
            case 'K': cur = text.size(); break;
            default: break;
            }
            break;
        default:
            // The key is unsigned, so characters from 128 up are accepted; control characters
            // without a case of their own are ignored.
            if (key >= 32 && text.size() < kMaxInput) text.insert(cur++, 1, char(key));
            break;
        }
        redraw();
        if (!PeriodicCheck()) break;
    }
    TermWrite(Unit().defaultColour);
}

// Applies the channel list to a raw line. Anything but JOIN or its short form J passes, with or
// without a leading slash.
bool LineChannelsAllowed(const std::string& line, const std::string& listFile) {
    std::string word = UpperStr(ExtractWord(line, 1, WordDelims));
    if (!word.empty() && word[0] == '/') word.erase(0, 1);
    if (word != "JOIN" && word != "J") return true;
    return IrcChannelAllowed(line, listFile);
}

}  // namespace

// For each channel the first matching rule decides: a leading '-' refuses, any other first
// character allows, and no match allows. With the rules "+#help" and "-#*", "JOIN #help,#games" is
// refused because of #games: one refused channel refuses the whole line. A list that can't be
// opened allows everything.
bool IrcChannelAllowed(const std::string& line, const std::string& listFile) {
    if (listFile.empty()) return true;
    std::string channels = ExtractWord(line, 2, WordDelims);
    // A full name is taken as it stands; a bare one is looked for where the
    // board's data files are.
    std::ifstream in(listFile);
    if (!in) in.open(LocateDataFile(listFile));
    if (!in) return true;
    std::vector<std::string> rules;
    std::string entry;
    while (std::getline(in, entry)) {
        // A list with CR LF line ends would otherwise carry the CR into the pattern, which would
        // then match no channel. Empty lines must go as well, because the matching below reads
        // each rule's first character.
        if (!entry.empty() && entry.back() == '\r') entry.pop_back();
        if (entry.empty() || entry[0] == ';') continue;
        rules.push_back(entry);
    }
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = channels.find(',', pos);
        std::string channel = channels.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        for (const std::string& r : rules) {
            if (!MatchWildcard(r.substr(1), channel)) continue;
            if (r[0] == '-') return false;
            break;
        }
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

// An empty prefix matches the first nick. The nick is returned in the list's own spelling, not in
// the case that was typed.
std::string IrcCompleteNick(const IrcClientState& st, std::string_view prefix) {
    std::string p = UpperStr(TrimStr(prefix));
    if (!st.InUse(st.currentChannel)) return std::string();
    const auto& ch = st.Channel(st.currentChannel);
    if (!ch.nicks) return std::string();
    for (const std::string& n : *ch.nicks)
        if (n.size() >= p.size() && UpperStr(n.substr(0, p.size())) == p) return n;
    return std::string();
}

// LINE doubles as the work state: a command dealt with here clears it, and whatever remains at the
// end is sent raw. The first character is removed unchecked, so the caller must pass a line that
// begins with the slash.
void IrcUserCommand(tIRCclient& c, std::string& line) {
    IrcUnit& u = Unit();
    if (!line.empty()) line.erase(0, 1);
    auto word = [&](int32_t n) { return ExtractWord(line, n, WordDelims); };
    auto command = [&]() { return UpperStr(word(1)); };
    // POS counts from 1; a position past the end gives an empty string instead of an exception
    // from substr.
    auto from = [&](std::size_t pos) { return pos <= line.size() ? line.substr(pos - 1) : std::string(); };
    std::string cmd = command();
    if (cmd == "JOIN" || cmd == "J") {
        if (!IrcChannelAllowed(line, u.listFile)) {
            WriteLine(TermLang(680));
        } else {
            IrcJoin(c, word(2), word(3));
            // This also runs after a failed join, so code that uses the current channel checks
            // InUse first.
            c.currentChannel = c.FindChannel(word(2));
        }
        line.clear();
    } else if (cmd == "MSG") {
        std::string nick = word(2);
        // In "MSG bob hi" the nick has 3 letters, so the text starts at position 3 + 6 = 9. This
        // counts on single blanks before the nick.
        std::string text = TrimLead(from(nick.size() + 6));
        IrcPrivmsg(c, nick, text);
        WriteLine(u.defaultColour + "-> *" + Inert(nick) + "* " + Inert(text));
        line.clear();
    } else if (cmd == "CTCP") {
        std::string target = word(2), what = UpperStr(word(3));
        IrcPrivmsg(c, target, "\x01" + what + "\x01");
        WriteLine(std::string("`A12:-> [") + Inert(what) + "] " + Inert(target));
        line.clear();
    } else if (cmd == "ME") {
        if (!c.InUse(c.currentChannel)) {
            WriteLine(std::string(kErrorColour) + TermLang(677));
        } else {
            std::string text = from(4);
            const std::string& name = c.Channel(c.currentChannel).name;
            // The literal is split because a hex escape takes in every hex digit after it: the A
            // and C of ACTION would become part of the character code.
            IrcPrivmsg(c, name, "\x01" "ACTION " + text + "\x01");
            WriteLine(IrcFormat(c.channelPrefix, Inert(name)) + kNoticeColour + "* " + Inert(TrimStr(c.nick)) +
                      " " + Inert(text) + u.defaultColour);
        }
        line.clear();
    } else if (cmd == "DNS") {
        std::string host = TrimStr(from(5));
        WriteLine(std::string(kNoticeColour) + "*** Looking up " + Inert(host));
        // Shows the message before the lookup, which may hold up the session for a while.
        TermFlush();
        std::string result;
        if (tTcpClient::ResolveHostOrAddress(host, result))
            WriteLine(std::string(kNoticeColour) + "*** Resolved " + Inert(host) + " to " + Inert(result));
        else
            WriteLine(std::string(kNoticeColour) + "*** Unable to resolve " + Inert(host) + ".");
        line.clear();
    } else if (cmd == "PART" || cmd == "P") {
        if (!c.InUse(c.currentChannel)) {
            WriteLine(std::string(kErrorColour) + TermLang(677));
        } else {
            // With no channel given, the current one is appended so that word(2) finds it.
            if (WordCount(line, WordDelims) == 1) line += " " + c.Channel(c.currentChannel).name;
            IrcPart(c, word(2));
            c.IrcNextChannel();
        }
        line.clear();
    } else if (cmd == "NICK") {
        // Not cleared: the rewritten line falls through to the raw send at the end.
        line = "NICK :" + IrcSafeNick(TrimStr(from(6)));
    } else if (cmd == "HELP") {
        // If the board has no help screen to show, the command goes to the server instead.
        if (DisplayFile("IRCHELP", "") == kDisplayShown) line.clear();
    } else if (cmd == "QUIT") {
        std::string message = TrimStr(from(6));
        if (message.empty()) message = "Leaving";
        IrcQuit(c, message);
        // Gives the QUIT a moment to go out before the main loop ends and cleanup disconnects.
        tTcpClient::Delay(100);
        u.quit = true;
        line.clear();
    }
    // A second slash skips the client's own commands: "//part #a" matches none of them and goes
    // out as "part #a".
    if (!line.empty() && line[0] == '/') line.erase(0, 1);
    if (line.empty()) return;
    // A raw JOIN is held to the channel list like the caller's own.
    if (!LineChannelsAllowed(line, u.listFile)) {
        WriteLine(TermLang(680));
        return;
    }
    c.SendStrLn(line.substr(0, 255));
}

void RunIrcClient(std::string_view options) {
    IrcUnit& u = Unit();
    u.savedCleanup = Session().CleanupHook;
    // Installed before the client exists, so that a session ending in the middle of the steps
    // below is still cleaned up.
    Session().CleanupHook = IrcCleanup;
    u.savedBackquotes = TermBackquoteCodes();
    u.client.reset();
    u.quit = false;
    u.draining = false;

    std::string opts(options);
    std::string hostText = GetOptionValue(opts, "/SERVER=", false);
    u.joinChannel = GetOptionValue(opts, "/CHANNEL=", false);
    if (u.joinChannel.empty()) u.joinChannel = GetOptionValue(opts, "/JOIN=", false);
    u.listFile = GetOptionValue(opts, "/CHANLIST=", false);
    // Split for the same reason as in the ME command: joined, the escape would take the A as a hex
    // digit and yield a single character.
    std::string realTemplate = "\x06" "A";
    // Testing for the option itself lets an empty "/REALNAME=" replace the default with an empty
    // name.
    if (UpperStr(opts).find("/REALNAME=") != std::string::npos)
        realTemplate = UnderscoreToSpace(GetOptionValue(opts, "/REALNAME=", false));

    u.savedStopKeys = Out().StopKeys;
    Out().StopKeys = CharSet();
    TermNewLine();
    TermNewLine();

    u.client = std::make_unique<tIRCclient>();
    tIRCclient& c = *u.client;
    // A caller without a handle goes by his name: an empty nick is refused
    // by every server.
    std::string handle = SessionRecord().User().Handle();
    if (TrimStr(handle).empty()) handle = SessionRecord().User().Name();
    c.nick = IrcSafeNick(handle);
    c.realname = TermExpandCodes(realTemplate);
    c.password.clear();
    c.channelPrefix = TermLang(678);
    c.nickPrefix = TermLang(679);
    CharSet allowed;
    for (int ch = 32; ch <= 254; ++ch) allowed.Add(char(ch));
    auto ask = [&](uint16_t lang) {
        std::string prompt = TermLang(lang);
        TermWrite("`A3:" + prompt);
        // Measured without the colour codes, which take up no columns on the screen.
        int32_t width = 78 - int32_t(VisibleLength(prompt));
        if (width < 1) width = 1;
        std::string answer;
        InputString(answer, uint8_t(width > 255 ? 255 : width), width, allowed, false, false, false, false);
        TermNewLine();
        return TrimStr(answer);
    };
    if (hostText.empty()) hostText = ask(676);
    int32_t port = 6667;
    std::size_t colon = hostText.find(':');
    if (colon != std::string::npos) {
        std::string digits = hostText.substr(colon + 1);
        // A colon with nothing or a non-digit after it leaves port 0, which is refused below. The
        // test against 65535 comes before each multiplication, so a long run of digits can't
        // overflow: "70000" ends as 70000 and is refused by the range check.
        port = 0;
        for (char ch : digits) {
            if (ch < '0' || ch > '9' || port > 65535) {
                port = 0;
                break;
            }
            port = port * 10 + (ch - '0');
        }
        hostText = hostText.substr(0, colon);
    }
    u.host = hostText;
    bool hostOk = !hostText.empty() && port > 0 && port <= 65535;
    for (char ch : hostText)
        if (!(std::isalnum(uint8_t(ch)) || ch == '.' || ch == '-' || ch == '_')) hostOk = false;
    if (!hostOk) {
        IrcCleanup();
        return;
    }
    WriteLine(IrcFormat(TermLang(674), hostText));
    TermFlush();
    TermUpdateLocalCursor();
    std::string error;
    if (!c.ConnectToServer(hostText, uint16_t(port), error)) {
        LogMsg('!', "IRC-CLIENT: " + error);
        WriteLine(std::string(kErrorColour) + IrcFormat(TermLang(673), hostText));
        TermPressEnter();
        IrcCleanup();
        return;
    }
    c.userName = handle;
    for (char& ch : c.userName)
        if (ch == ' ') ch = '_';
    // Built once from the handle; a different nick chosen below does not change it.
    c.userName = IrcSafeNick(c.userName) + (c.userName.size() > 8 ? c.userName.substr(8) : std::string());
    auto show = [&](const std::string& line) { ShowServerLine(c, line); };
    bool ok = IrcRegister(c, show);
    // Only a nick that is malformed (432) or already in use (433) is worth asking for again; any
    // other failure, or an empty answer, ends the attempt.
    while (!ok && (c.lastErrorCode == 433 || c.lastErrorCode == 432) && !c.nick.empty()) {
        c.nick = IrcSafeNick(ask(685));
        if (c.nick.empty()) break;
        ok = IrcRegister(c, show);
    }
    if (!ok) {
        WriteLine(std::string(kErrorColour) + IrcFormat(TermLang(675), hostText));
        TermPressEnter();
        IrcCleanup();
        return;
    }
    TermFlush();
    u.joinAttempts = 0;
    u.lastJoinTry = 0;
    u.joinAt = platform::MonotonicMs() + kJoinTimerMs;
    // Takes the colour in force after the nick prefix, so that server text returns to the same
    // colour as the caller's own lines.
    u.defaultColour = "`A" + std::to_string(ColorAfterCodes(c.nickPrefix)) + ":";
    // Set only once registration has succeeded, so the earlier returns have no status to undo.
    WriteOwnUseron(kUseronInIrc, "");

    for (;;) {
        bool online = true;
        while (c.IsConnected() && !KeyWaiting() && (online = PeriodicCheck())) IrcReceivePass(c);
        if (!online) break;
        // The loss is reported only when the receive buffer is empty.
        if (!c.IsConnected() && c.fReadBuf.empty()) {
            LogMsg('!', "IRC-CLIENT: connection to " + hostText + " lost");
            WriteLine(std::string(kErrorColour) + "`X1:`E:" + IrcFormat(TermLang(681), hostText));
            TermPressEnter();
            break;
        }
        TermFlush();
        std::string line;
        // The key that ended the receive loop has only been noticed, not read; the editor takes it
        // as its first character.
        IrcInputLine(c, line);
        line = TrimStr(line);
        TermWrite(u.defaultColour + "`X1:`E:");
        // Taken before the command handler runs, since that may clear or rewrite the line.
        std::string first = UpperStr(ExtractWord(line, 1, WordDelims));
        if (!line.empty() && line[0] == '/') {
            IrcUserCommand(c, line);
        } else if (!line.empty()) {
            if (c.InUse(c.currentChannel)) {
                const std::string& name = c.Channel(c.currentChannel).name;
                // An IRC server does not send a client's own channel messages back, so the line is
                // shown here.
                WriteLine(IrcFormat(c.channelPrefix, Inert(name)) + IrcFormat(c.nickPrefix, Inert(TrimStr(c.nick))) +
                          Inert(line));
                IrcPrivmsg(c, name, line);
            } else {
                WriteLine(std::string(kErrorColour) + TermLang(677));
            }
        }
        TermFlush();
        TermUpdateLocalCursor();
        if (first == "/QUIT" || u.quit || !PeriodicCheck()) break;
    }
    WriteOwnUseron(0, "");
    IrcCleanup();
}

void RegisterIrcClientFunctions() {
    RegisterMenuFunction(100, [](const std::string& data) {
        RunIrcClient(data);
        return '\0';
    });
}

}  // namespace orv
