#include "session/chat.h"

#include <cstdio>
#include <memory>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "core/screen.h"
#include "core/strings.h"
#include "platform/clock.h"
#include "session/chatsplit.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/menuregistry.h"
#include "session/nodefiles.h"
#include "session/paging.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "session/usereditorkeys.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr uint8_t kOperatorColour = 14, kCallerColour = 3;

struct ChatState {
    bool active = false;
    uint8_t colour = 0;
    bool captureOpen = false;
    std::FILE* capture = nullptr;
    std::string captureLine{};
};

ChatState& Chat() {
    static ChatState s;
    return s;
}

bool WordSeparator(char c) {
    switch (c) {
        case '\n': case '\r': case ' ': case '!': case ')': case ',': case '.': case '/': case '?': case ']':
            return true;
        default:
            return false;
    }
}

void CaptureWrite(const std::string& line) {
    ChatState& c = Chat();
    if (!c.captureOpen || c.capture == nullptr) return;
    std::fputs(line.c_str(), c.capture);
    std::fputs("\r\n", c.capture);
    std::fflush(c.capture);
}

// The next key of either side; false when none is waiting.
bool NextChatKey(char& key, bool& fromOperator) {
    if (!TermKeyWaiting()) return false;
    InputObj* in = Out().Input;
    if (in == nullptr || !in->ReadKey(key)) return false;
    // A local session has only the operator's keyboard.
    fromOperator = !Session().Remote() || in->LastKeyFromOperator();
    return true;
}

}  // namespace

ChatEmsiInfo& ChatEmsi() {
    static ChatEmsiInfo info;
    return info;
}

uint8_t& ChatMode() {
    static uint8_t mode = 0;
    return mode;
}

std::string& ExternalChatProgram() {
    static std::string command;
    return command;
}

std::string& CaptureFileName() {
    static std::string name = "CHAT.LOG";
    return name;
}

bool CaptureLogOpen() { return Chat().captureOpen; }

void OpenCaptureLog() {
    ChatState& c = Chat();
    if (c.captureOpen) return;
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    std::string name = CaptureFileName();
    {
        // The box takes the operator's keys wherever he types (the local
        // keyboard or the node monitor).
        OperatorKeySource keys;
        LocalInputBox("Capture filename", name, 128);
    }
    // The box hands back an empty text when it was left with Esc.
    if (!name.empty() && !Session().State.CallerOffLine) {
        CaptureFileName() = name;
        const std::string host = datafile::Host(name);
        c.capture = std::fopen(host.c_str(), "ab");
        if (c.capture != nullptr) {
            const UserRecord u = CurrentUser();
            c.captureOpen = true;
            CaptureWrite("");
            CaptureWrite("** Capture log file opened at " + NowHhMm() + " on " + TodayMmDdYy());
            CaptureWrite("** Chatting with " + u.Name() + " of " + u.Location());
            CaptureWrite("");
        }
    }
    RestoreScreen(screen);
}

void CloseCaptureLog() {
    ChatState& c = Chat();
    if (!c.captureOpen) return;
    CaptureWrite(c.captureLine);
    c.captureLine.clear();
    if (c.capture) std::fclose(c.capture);
    c.capture = nullptr;
    c.captureOpen = false;
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    const ConfigRecord& cfg = GlobalConfigRecord();
    const uint8_t box = cfg.LocalBoxColour();
    LocalBox(29, 11, 51, 13, box & 0x0F, uint8_t(box >> 4), "");
    LocalWrite(31, 12, uint8_t((cfg.ControlLineBack() << 4) | (cfg.HighlightFore() & 0x0F)), "Capturelog closed");
    Session().Proc().Sleep(1500);
    RestoreScreen(screen);
}

void ChatChar(char ch, bool fromOperator, std::string& wordBuffer, std::string& lineWord) {
    ChatState& c = Chat();
    const auto b = static_cast<unsigned char>(ch);
    ChatSplitScreen& split = ChatSplit();
    if (b == 13) {
        wordBuffer.clear();
        if (split.IsOpen()) {
            // The caller's program shows the talk; the operator's screen
            // has a half for each side.
            split.Write(fromOperator, "\r");
            if (fromOperator) SendRemoteStr("\r\n");
        } else {
            TermNewLine();
        }
        if (c.captureOpen) {
            CaptureWrite(c.captureLine);
            c.captureLine.clear();
        }
        if (!split.IsOpen()) TermUpdateLocalCursor();
        return;
    }
    if (b == 27) {
        wordBuffer.clear();
        return;
    }
    if (b == 8) wordBuffer = "\b \b";
    if (!(b == 8 || (b >= 32 && b <= 254))) return;
    const uint8_t want = fromOperator ? kOperatorColour : kCallerColour;
    if (split.IsOpen()) {
        split.ScrollIfFull(fromOperator);
        if (c.colour != want) {
            c.colour = want;
            lineWord.clear();
        }
        split.Write(fromOperator, wordBuffer);
        if (fromOperator) SendRemoteStr(wordBuffer);
        return;
    }
    if (c.colour != want) {
        TermWrite("`A" + std::to_string(want) + ":");
        TermFlush();
        c.colour = want;
        lineWord.clear();
    }
    // Typed text is written as it is: a backquote shows as a backquote.
    const bool saved = TermBackquoteCodes();
    TermSetBackquoteCodes(false);
    WriteOutput(wordBuffer);
    TermFlush();
    TermSetBackquoteCodes(saved);
}

bool EmsiChatSignal(bool start) {
    const ChatEmsiInfo& info = ChatEmsi();
    if (!info.iemsiSession || info.capabilities.find("CHT") == std::string::npos) return false;
    const std::string seq = std::string(start ? "**EMSI_CHTF5D4" : "**EMSI_TCH3C60") + "\r";
    FlushOutBuffer();
    SendRemoteStr(seq);
    FlushOutBuffer();
    std::string answer;
    const int64_t deadline = platform::MonotonicMs() + 10000;
    while (answer.size() < 14 && platform::MonotonicMs() < deadline && !Session().State.CallerOffLine) {
        char k = 0;
        bool fromOp = false;
        if (NextChatKey(k, fromOp)) {
            if (!fromOp) answer += k;
            continue;
        }
        if (!PeriodicCheck()) break;
        if (Out().Input) Out().Input->WaitKey(100);
        else Session().Proc().Sleep(100);
    }
    if (Session().State.CallerOffLine) return true;
    const bool ack = answer.size() == 14 && answer[0] == '*' && answer.substr(7, 2) == "AC";
    if (!ack) {
        SendRemoteStr(seq);
        FlushOutBuffer();
    }
    Session().Proc().Sleep(100);
    FlushOutBuffer();
    return true;
}

namespace {

// The remote chat's key loop (from the capture switch to the EMSI stop
// sequence), until the operator's Esc or the caller's hang-up.
void ChatKeyLoop(std::string& lineWord) {
    ChatState& c = Chat();
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    if (GlobalConfigRecord().GetBool(3088)) OpenCaptureLog();
    const bool emsi = EmsiChatSignal(true);
    if (emsi) ChatSplit().Open();
    ChatMode() = emsi ? 1 : 0;
    for (;;) {
        if (st.CallerOffLine) break;
        char k = 0;
        bool fromOp = false;
        if (!NextChatKey(k, fromOp)) {
            if (!PeriodicCheck()) break;
            if (Out().Input) Out().Input->WaitKey(100);
            else ctx.Proc().Sleep(100);
            continue;
        }
        const auto b = static_cast<unsigned char>(k);
        if (b == 1 && fromOp) {
            if (c.captureOpen) CloseCaptureLog();
            else OpenCaptureLog();
            continue;
        }
        if (b == 27 && !fromOp) continue;
        if (!(b == 8 || b == 13 || b == 27 || (b >= 32 && b <= 254))) continue;
        if (b == 8) {
            if (!c.captureLine.empty()) c.captureLine.pop_back();
        } else if (b != 13 && b != 27 && c.captureLine.size() < 80) {
            c.captureLine += k;
        }
        if (WordSeparator(k)) lineWord.clear();
        else if (b != 8 && b != 27) lineWord += k;
        if (!emsi && OutWhereX() == 79 && b != 13 && lineWord.size() < 70) {
            const int from = 80 - int(lineWord.size());
            TermWrite("`X" + std::to_string(from) + ":");
            TermWrite(std::string(std::size_t(80 - from), ' '));
            TermNewLine();
            lineWord.pop_back();
            const bool saved = TermBackquoteCodes();
            TermSetBackquoteCodes(false);
            WriteOutput(lineWord);
            TermSetBackquoteCodes(saved);
            lineWord += k;
        }
        std::string buffer(1, k);
        ChatChar(k, fromOp, buffer, lineWord);
        if (b == 27 && fromOp) break;
    }
    EmsiChatSignal(false);
    ChatSplit().Close();
    ChatMode() = 0;
}

}  // namespace

void RunChat() {
    ChatState& c = Chat();
    if (c.active) return;
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    ExitinfoRecord& ex = SessionRecord();
    const bool savedBackquote = TermBackquoteCodes();
    const bool savedOlm = st.OnlineMessagesEnabled;
    const bool savedInactivity = st.InactivityCheckOn;
    TermSetBackquoteCodes(true);
    st.OnlineMessagesEnabled = false;
    st.InactivityCheckOn = false;
    // The configuration's chat option: no minutes counted while chatting.
    st.TimeFrozen = GlobalConfigRecord().ChatOption1498() != 0;
    ex.SetBool(1317, false);
    ctx.Console().ShowStatusBar(1);
    ex.SetU16(1303, 0);
    c.active = true;
    c.colour = 0;
    std::string lineWord;

    TermNewLine();
    TermNewLine();
    TermNewLine();
    if (DisplayFile("STARTCHT", "") == kDisplayNotFound) TermWriteLn(TermLang(69));
    c.captureLine.clear();
    const std::string external = ExternalChatProgram();
    if (!external.empty() && ctx.CallerLoggedIn) {
        int32_t exitCode = 0;
        RunExternal(external, false, true, exitCode);
    } else {
        TermNewLine();
        if (!ctx.Remote()) {
            TermWriteLn("`A14:" + TermLang(70));
        } else {
            ChatKeyLoop(lineWord);
        }
        TermNewLine();
        TermNewLine();
    }
    WriteOwnUseron(0, "");
    CloseCaptureLog();
    if (DisplayFile("ENDCHT", "") == kDisplayNotFound) TermWriteLn("`A7:" + TermLang(71));
    TermStuffKey(255);
    c.active = false;
    st.TimeFrozen = false;
    TermSetBackquoteCodes(savedBackquote);
    st.OnlineMessagesEnabled = savedOlm;
    st.InactivityCheckOn = savedInactivity;
}

void RegisterChatMenuFunctions() {
    RegisterMenuFunction(11, [](const std::string& data) {
        PageSysop(data);
        return '\0';
    });
}

}  // namespace orv
