/*
 * Sends IRC commands and judges them by the numeric that comes back. IrcRegister runs first and
 * loops until the welcome, a refusal, a lost connection or the time limit; the channel commands
 * then send one line and let IrcWaitReply look for a failure code. RecvStrLn with true only peeks
 * and with false takes the line off, so lines that are not consumed here stay for the receive
 * pass. The reason for a failure is left in lastErrorCode.
 */
#include "netclients/ircclient.h"

#include "core/strings.h"
#include "platform/clock.h"

namespace orv {

namespace {

bool NickChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '[' ||
           c == ']' || c == '\\' || c == '`' || c == '_' || c == '^' || c == '{' || c == '|' || c == '}' ||
           c == '-';
}

bool InSet(int32_t code, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes)
        if (c == code) return true;
    return false;
}

// "COMMAND target :text", without ':' for an empty text.
std::string WithText(const std::string& head, const std::string& text) {
    return text.empty() ? head : head + " :" + text;
}

}  // namespace

int32_t IrcLineCode(std::string_view line) {
    std::string word = (!line.empty() && line[0] == ':') ? ExtractWord(line, 2, WordDelims)
                                                         : ExtractWord(line, 1, WordDelims);
    // The limit of three characters sends words such as "PRIVMSG" to 0 and keeps the value at 999
    // or less; ":srv 433 * bob" gives 433.
    if (word.empty() || word.size() > 3) return 0;
    int32_t n = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9') return 0;
        n = n * 10 + (ch - '0');
    }
    return n;
}

bool IrcWaitReply(tIRCclient& c, bool wait, std::initializer_list<int32_t> codes) {
    if (wait) {
        for (int i = 0; i < 300 && !c.SockDataAvailable(); ++i) c.WaitForData(10);
        // A line that is still coming in gets the rest of the wait.
        std::string probe;
        for (int i = 0; i < 100 && !c.RecvStrLn(probe, true) && c.IsConnected(); ++i) c.WaitForData(10);
    }
    std::string line;
    // No whole line counts as no failure, so the callers take silence as success.
    if (!c.RecvStrLn(line, true)) return false;
    int32_t code = IrcLineCode(line);
    if (code == 0 || !InSet(code, codes)) return false;
    c.lastErrorCode = code;
    return true;
}

std::string IrcSafeNick(std::string_view text) {
    // The cut comes before the replacement: "my nick#1!" becomes "my nick#" and then "my_nick_".
    std::string nick(text.substr(0, 8));
    for (char& ch : nick)
        if (!NickChar(ch)) ch = '_';
    return nick;
}

bool IrcRegister(tIRCclient& c, const std::function<void(const std::string&)>& showLine, int32_t timeoutMs) {
    if (!c.password.empty()) c.SendStrLn("PASS " + c.password);
    c.SendStrLn("NICK " + c.nick);
    if (c.userName.empty()) c.userName = "username";
    c.SendStrLn("USER " + c.userName + " hostname servername :" + c.realname);
    int64_t deadline = platform::MonotonicMs() + timeoutMs;
    for (;;) {
        std::string line;
        if (c.RecvStrLn(line, true)) {
            int32_t code = IrcLineCode(line);
            if (code == 1) return true;
            // The welcome has already returned above and stays unread; any other line is taken off
            // here, or the next peek would see it again.
            c.RecvStrLn(line, false);
            // 464, the refused password, is in neither list and is tested by itself.
            if (InSet(code, kIrcPassCodes) || InSet(code, kIrcNickCodes) || code == 464) {
                c.lastErrorCode = code;
                return false;
            }
            if (showLine) showLine(line);
            continue;
        }
        // The deadline counts only when no whole line is waiting, so lines already received are
        // handled first.
        int64_t left = deadline - platform::MonotonicMs();
        if (left <= 0 || !c.IsConnected()) {
            c.lastErrorCode = 0;
            return false;
        }
        // Short waits let a lost connection be noticed early; with 250 ms left they are at most
        // 100, 100 and 50 ms.
        c.WaitForData(int32_t(left > 100 ? 100 : left));
    }
}

bool IrcJoin(tIRCclient& c, const std::string& channel, const std::string& key) {
    // Trimming removes the blank left behind by an empty key.
    c.SendStrLn(TrimStr("JOIN " + channel + " " + key));
    if (!c.SockDataAvailable()) c.WaitForData(50);
    if (IrcWaitReply(c, true, kIrcJoinCodes)) return false;
    c.AddChannel(channel);
    return true;
}

bool IrcPart(tIRCclient& c, const std::string& channel) {
    c.SendStrLn("PART " + channel);
    // Does not wait: only a refusal that is already there makes the result false.
    bool failed = IrcWaitReply(c, false, kIrcPartCodes);
    c.IrcRemoveChannel(channel);
    return !failed;
}

bool IrcPrivmsg(tIRCclient& c, const std::string& target, const std::string& text) {
    c.SendLongStrLn(WithText("PRIVMSG " + target, text));
    return !IrcWaitReply(c, false, kIrcMsgCodes);
}

bool IrcNotice(tIRCclient& c, const std::string& target, const std::string& text) {
    c.SendStrLn(WithText("NOTICE " + target, text));
    return !IrcWaitReply(c, false, kIrcMsgCodes);
}

void IrcQuit(tIRCclient& c, const std::string& message) { c.SendStrLn(WithText("QUIT", message)); }

}  // namespace orv
