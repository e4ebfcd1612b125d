/*
 * Sends a short typed message to another node by appending it to that node's message file. The
 * path runs from choosing a node, through a check of its who-is-online record, to the line editor,
 * and then to building and appending the text. Each step can end the sending, and nothing is
 * written to the file before the editor has returned its lines. The registration routine at the
 * end ties this to the menu numbers, along with the who-is-online list and the chat functions.
 */
#include "session/onlinemsg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/stringarray.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/files.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/lineeditor.h"
#include "session/menuregistry.h"
#include "session/termio.h"
#include "session/whosonline.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr int32_t kMaxMessageLines = 20;

// Control characters become blanks and backquotes apostrophes, so typed text cannot add line
// breaks or codes of its own to the message. The unsigned cast keeps characters from 0x80 up,
// which may be negative as plain char, from passing for control characters.
std::string Safe(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
        else if (c == '`') c = '\'';
    }
    return r;
}

std::string FirstWord(const std::string& s) {
    const std::size_t sp = s.find(' ');
    return sp == std::string::npos ? s : s.substr(0, sp);
}

bool HasHandleOption(std::string_view data) { return UpperStr(data).find("/H") != std::string::npos; }

}  // namespace

bool CheckMessageTarget(int32_t node, UseronRecord& r) {
    r.Clear();
    std::vector<UseronRecord> records;
    if (!ReadUseronFile(records)) return false;
    // Node 0 and nodes past the end read as an empty record.
    if (node >= 1 && std::size_t(node) <= records.size()) r = records[std::size_t(node - 1)];
    // Either number in the record may match the node. Node 0 is refused by itself, since it could
    // match a cleared record. A hidden user gets the same answer as an empty node, so the reply
    // does not give the user away.
    if ((int32_t(r.Line()) != node && r.NodeNumber() != node) || node < 1 || r.Name().empty() ||
        r.Hidden()) {
        TermWriteLn(TermLang(99));
        PressEnter(false, true);
        return false;
    }
    if (!r.DoNotDisturb()) return true;
    TermWrite("`A12:");
    WriteOutsideText(HarmlessText(FirstWord(r.Name())));
    TermWriteLn(" " + TermLang(100));
    // Only the user whose name equals the configured sysop name, ignoring case, may go past
    // do-not-disturb, and only after a yes.
    if (UpperStr(CurrentUser().Name()) == UpperStr(GlobalConfigRecord().SysopName())) {
        TermNewLine();
        if (AskYesNo(101)) return true;
    }
    PressEnter(false, true);
    return false;
}

std::string OnlineMessageText(int32_t targetLongNode, std::string_view sender, int32_t ownNode,
                              const std::vector<std::string>& lines) {
    const std::string eol = "\r\n";
    const std::string from = Safe(sender);
    std::string out;
    // The receiver's node number selects the layout: from 1000 up the sender goes in quotes after
    // three 0x01 bytes, as in "Ann Lee" 3; below that, 0x0B sequences frame the text.
    if (targetLongNode >= 1000) {
        out += "\x01\x01\x01\"" + from + "\" " + std::to_string(ownNode) + eol;
        for (const std::string& l : lines) out += Safe(l) + eol;
        out += eol;
    } else {
        out += eol + eol;
        out += "\x0B]497 " + from + " \x0B]496 " + std::to_string(ownNode) + ":" + eol;
        for (const std::string& l : lines) out += Safe(l) + eol;
        out += eol;
        out += "\x0B]258\x01" + eol;
    }
    return out;
}

bool AppendOnlineMessage(int32_t node, std::string_view bytes) {
    const std::string name = NodeMessageFileName(node);
    const std::string host = datafile::Host(name);
    // O_APPEND puts every write at the end, so one write is one whole
    // message even when another node appends at the same moment.
    const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogMsg('!', "Unable to write on-line message file " + name);
        return false;
    }
    // The result is kept until the descriptor is closed, so a failed write does not leave it open.
    const int32_t rc = platform::WriteAllFd(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (rc != 0) LogMsg('!', "Unable to write on-line message file " + name);
    return rc == 0;
}

void SendOnlineMessage(int32_t node, std::string_view data) {
    if (node == 0) {
        ShowWhoIsOnline(data, false);
        TermNewLine();
        TermWrite("`A11:" + TermLang(98));
        std::string typed;
        InputString(typed, 6, 6, CharSet("0123456789"), false, false, false, false);
        TermNewLine();
        if (typed.empty() || Session().State.CallerOffLine) return;
        node = StrToNum(typed);
    } else {
        TermNewLine();
        TermNewLine();
    }
    UseronRecord r;
    if (!CheckMessageTarget(node, r)) return;
    const bool handles = HasHandleOption(data);
    const std::string to = handles ? r.Handle() : r.Name();
    const std::string title =
        TermLang(102) + " " + Safe(to) + " " + TermLang(103) + " " + std::to_string(node);

    StringArrayObj lines(30);
    // The count goes in as the limit of 20 lines and is read back as the number to send; -1 leaves
    // without sending.
    int32_t count = kMaxMessageLines;
    EditLines(title, count, lines, 0);
    if (Session().State.CallerOffLine) return;
    if (count == -1) {
        TermWrite("\r\n" + TermLang(104) + "\r\n");
        TermNewLine();
        PressEnter(false, true);
        return;
    }
    const UserRecord me = CurrentUser();
    // With "/H" both sides appear by handle, while the log line below keeps the receiver's name.
    const std::string sender = handles ? me.Handle() : me.Name();
    TermWrite("\r\n" + TermLang(105));
    LogMsg('>', "Sent on-line message to " + HarmlessText(r.Name()) + " (Line " +
                    std::to_string(UseronNode(r)) + ")");
    std::vector<std::string> text;
    for (int32_t i = 1; i <= count && i <= lines.Count(); ++i) text.push_back(lines.Get(i));
    // The node number names the file; the record's own number only selects the layout. A failed
    // append skips the closing text.
    if (!AppendOnlineMessage(node, OnlineMessageText(r.NodeNumber(), sender, Session().Node, text))) return;
    TermWrite(TermLang(106) + "\r\n");
    TermNewLine();
    PressEnter(false, true);
}

// Function 54 passes node 0, which makes the sender routine show the list and ask for a node.
void RegisterPeopleMenuFunctions() {
    RegisterChatMenuFunctions();
    RegisterMenuFunction(52, [](const std::string& data) {
        ShowWhoIsOnline(data, true);
        return '\0';
    });
    RegisterMenuFunction(54, [](const std::string& data) {
        SendOnlineMessage(0, data);
        return '\0';
    });
}

}  // namespace orv
