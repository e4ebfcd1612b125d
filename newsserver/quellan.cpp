#include "newsserver/quellan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "boarddata/config.h"
#include "boarddata/bugreportinfo.h"
#include "core/bugreport.h"
#include "core/fatal.h"
#include "core/fileobj.h"
#include "core/fileretry.h"
#include "core/keyboard.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/sockets.h"
#include "core/switches.h"
#include "core/syslog.h"
#include "core/tcp.h"
#include "core/wintitle.h"
#include "core/yesno.h"
#include "newsserver/context.h"
#include "newsserver/nstext.h"
#include "newsserver/postspool.h"
#include "newsserver/server.h"
#include "newsserver/statusscreen.h"
#include "platform/console.h"
#include "platform/exitproc.h"
#include "platform/signals.h"
#include "platform/threads.h"

namespace orv {

QuellanSwitches ParseQuellanSwitches(const std::vector<std::string>& params) {
    QuellanSwitches s;
    for (const auto& p : params) {
        if (p.size() < 2) continue;
        std::string rest = NsUpperStr(std::string_view(p).substr(1));
        if (rest == "XDEBUGSCRN") s.debugScreen = true;
        if (p[0] == '-' || p[0] == '/') {
            if (rest == "NODNS") s.noDns = true;
            if (rest == "STAT") s.stat = true;
        }
    }
    return s;
}

namespace {

// Shared by the main block, the keyboard thread and the exit procedure.
struct Program {
    NewsServerContext ctx;
    StatusScreen screen;
    std::unique_ptr<tTcpServer> listener;
    std::unique_ptr<NewsServer> server;
    QuellanSwitches switches;
    std::thread keyboard;
    std::atomic<bool> keyboardEnded{false};
    // A fatal error met by the keyboard thread; the main block reports it
    // once the server has stopped.
    std::mutex fatalMu;
    std::string fatalText;
    // The server is stopped once; a session thread still running after the
    // wait (a slow name lookup, say) keeps the server and context alive, so
    // the process then ends without destroying them.
    std::mutex stopMu;
    std::atomic<std::thread::id> stopper{};  // the thread inside StopServer
    bool serverStopped = false;  // guarded by stopMu
    std::atomic<bool> sessionsLeft{false};
};
Program* gProgram = nullptr;

// Text for standard output: the block character 0xFE of the board's code
// page as UTF-8.
constexpr const char* kFatalMark = "\xE2\x96\xA0 ";

// Stops the server once. A second caller (the exit procedure after a fatal
// error) waits until the first has finished, so it sees whether sessions are
// left before it destroys anything; a fault inside the first call (the exit
// procedure then runs on the same thread) destroys nothing and never waits.
// True when the server may be destroyed.
bool StopServer(Program& p) {
    if (p.stopper.load() == std::this_thread::get_id()) {
        p.sessionsLeft = true;
        return false;
    }
    std::lock_guard<std::mutex> lock(p.stopMu);
    p.stopper = std::this_thread::get_id();
    if (p.server && !p.serverStopped) {
        p.serverStopped = true;
        if (!p.server->Shutdown(10000)) p.sessionsLeft = true;
    }
    p.stopper = std::thread::id{};
    return !p.sessionsLeft;
}

[[noreturn]] void ServerFatalError(const std::string& text) {
    int sockErr = SockErrorNo();
    std::string sockText = SockErrorText(sockErr);
    if (gProgram) {
        gProgram->ctx.terminate = true;
        StopServer(*gProgram);
    }
    FillScreen(0x07, ' ');
    platform::Console::Instance().Close();
    std::printf("%sFatal error occured!\n%s%s\n%s#%d, %s\n", kFatalMark, kFatalMark, SafeText(text).c_str(),
                kFatalMark, sockErr, sockText.c_str());
    std::fflush(stdout);
    CursorOn();
    platform::ProgramExit(255);
}

void RebuildGroupIndex(Program& p, bool fromKeyboard) {
    std::string error;
    if (p.ctx.groupIndex.Build(p.ctx.messagesOrvPath, error)) return;
    if (!fromKeyboard) ServerFatalError(error);
    std::lock_guard<std::mutex> lock(p.fatalMu);
    p.fatalText = error;
    p.server->RequestStop();
}

void AskShutdown(Program& p) {
    p.screen.promptOnScreen = true;
    bool yes = LocalAskYesNo("Shutdown news server? (y/N)? \xB0", false, true);
    if (yes) {
        p.server->RequestStop();
        platform::SleepMs(1000);
    }
    p.screen.promptOnScreen = false;
    if (!yes) p.screen.Refresh(*p.server, true);
}

// Every 500 ms: the console keys (ESC, ALT-R) and, for a server without a
// terminal, SIGTERM/SIGINT (shutdown) and SIGHUP (rebuild the index).
void KeyboardThread(Program& p) {
    bool headless = platform::Console::Instance().IsHeadless();
    while (!p.ctx.terminate) {
        switch (platform::WaitSignalEvent(headless ? 500 : 0)) {
            case platform::SignalEvent::Terminate:
            case platform::SignalEvent::Interrupt:
                p.server->RequestStop();
                continue;
            case platform::SignalEvent::Hangup:
                RebuildGroupIndex(p, true);
                continue;
            default: break;
        }
        if (headless) continue;
        while (!p.ctx.terminate && KeyPressedHooked()) {
            uint8_t k = ReadKeyHooked();
            if (k == 27) {
                AskShutdown(p);
            } else if (k == 0) {
                uint8_t scanCode = ReadKeyHooked();
                if (scanCode == scan::AltR) RebuildGroupIndex(p, true);
            }
        }
        for (int i = 0; i < 5 && !p.ctx.terminate; ++i) platform::SleepMs(100);
    }
    p.keyboardEnded = true;
}

void ShowStatReport() {
    ScreenBatch batch;
    FillScreen(0x07, ' ');
    WriteAt(1, 1, 0x0E, std::string(kProductTitle) + " NNTP SERVER v" + kQuellanVersion);
    FillBox(1, 2, kScreenCols, 2, Ui().RuleAttr, Ui().RuleChar1);
    WriteAt(1, 4, 0x07, "Creating newsgroup statistics file (NWSSTATS.TXT)");
    GotoXY(1, 6);
    CursorOn();
}

void ExitProcedure() {
    Program* p = gProgram;
    if (!p) return;
    if (StopServer(*p)) {
        p->server.reset();
        p->listener.reset();  // shuts down and closes the listening socket
    }
    if (p->keyboard.joinable()) {
        p->ctx.terminate = true;
        if (p->keyboard.get_id() == std::this_thread::get_id()) p->keyboard.detach(); else p->keyboard.join();
    }
}

}  // namespace

int RunQuellan(int argc, char** argv) {
    std::vector<std::string> params(argv + 1, argv + argc);
    NodeProgram = false;
    ParseCmdLineSwitches(argc, argv);
    static Program program;
    gProgram = &program;
    Program& p = program;
    InitFatalHandler();
    platform::InstallExitProc(ExitProcedure);
    SockInit();

    SetWindowTitle(std::string(kProductTitle) + " NNTP SERVER");
    platform::Console::Instance().Open();
    InitScreen();
    SetAutoUpdate(true);

    // ShowHeader
    CursorOff();
    p.screen.DrawHeader();
    p.switches = ParseQuellanSwitches(params);
    if (p.switches.stat) {
        ShowStatReport();
        WriteGroupStatistics(p.ctx.workDir);
        platform::Console::Instance().Close();
        return 0;
    }

    ConfigReadResult cr = ReadConfigFiles();
    if (!cr.ok) ReportFileError(cr.message, cr.fileName, cr.error);
    SetSystemLogName(GetSystemLogName());
    SetLogStyle(GlobalConfigRecord().GetU8(1547));
    SetLogEnabled(true);
    InstallBoardBugReportInfo();
    InitFileNames();
    p.ctx.systemName = GlobalConfigRecord().SystemName();
    p.ctx.messagesRaPath = DataFilePaths()[DataFile::MessageAreas];
    p.ctx.messagesOrvPath = DataFilePaths()[DataFile::MessageAreaExt];
    p.ctx.settings = NewsSettings::FromEnvironment();
    {
        std::unique_ptr<FileObj> f;
        const std::string& name = DataFilePaths()[DataFile::NewsServer];
        OpenFileRetry(f, name, static_cast<int32_t>(ServerRecord::kSize), 0x40, false, true);
        if (BlockReadRetry(f, p.ctx.server.data(), 1) != 0) {
            CloseFileRetry(f);
            ReportFileError("Unable to read file.", name, 100);
        }
        CloseFileRetry(f);
    }

    // The listening socket.
    p.listener = std::make_unique<tTcpServer>();
    p.listener->ReuseAddress = 1;
    // The listen queue covers the whole session table, so a burst of clients
    // as large as the table is queued and greeted rather than left hanging
    // (an overflowing queue with SYN cookies leaves clients that believe they
    // are connected but are never accepted). The kernel cuts the value to
    // its own limit (net.core.somaxconn).
    p.listener->Backlog = std::clamp<int32_t>(p.ctx.server.MaxConnections(), 128, kMaxSessionSlots);
    if (const char* bind = std::getenv("QUELLAN_BIND_ADDRESS"); bind && *bind) {
        uint32_t a = ParseDottedAddress(bind);
        if (a == kInvalidAddress) ServerFatalError(std::string("Invalid QUELLAN_BIND_ADDRESS ") + bind);
        p.listener->SetBindAddress(a);
    }
    std::string error;
    int32_t port = p.ctx.server.Port();
    if (port < 1 || port > 65535 || !p.listener->SetupServer(static_cast<uint16_t>(port), error)) {
        if (error.empty()) error = "Unable to bind to socket, RC=-1";
        ServerFatalError(error);
    }
    p.listener->SetBlocking(false);

    p.server = std::make_unique<NewsServer>(p.ctx, p.listener->ListenSocket(), p.switches.noDns);
    p.server->onTableChanged = [&p] { p.screen.Refresh(*p.server); };
    p.screen.DrawWindows(GetLocalHostName(), port, p.ctx.server.MaxConnections());
    p.screen.Refresh(*p.server, true);
    RebuildGroupIndex(p, false);
    if (p.switches.debugScreen) {
        p.screen.DrawDebugWindow();
        p.ctx.debugEcho = [&p](std::string_view line) { p.screen.DebugEcho(line); };
    }

    // Spool files of posts that a killed server never finished hold posts
    // to groups that may be restricted: they go before anybody connects.
    p.ctx.ReserveLogHandle();
    if (int left = RemoveLeftSpoolFiles(p.ctx.workDir); left > 0)
        LogMsg('!', "Removed " + std::to_string(left) + " spool file(s) left by an earlier run");

    platform::CatchSignalEvents();
    p.keyboard = std::thread([&p] { KeyboardThread(p); });
    p.server->StartAcceptThread();
    LogMsg('>', "");
    LogMsg('>', std::string("Orvane QUELLAN ") + kQuellanVersion + " firing up");

    p.server->JoinAcceptThread();
    p.ctx.terminate = true;
    if (p.keyboard.joinable()) p.keyboard.join();
    {
        std::string fatal;
        {
            std::lock_guard<std::mutex> lock(p.fatalMu);
            fatal = p.fatalText;
        }
        if (!fatal.empty()) ServerFatalError(fatal);
    }
    ExitProcedure();
    FillScreen(0x07, ' ');
    CursorOn();
    platform::Console::Instance().Close();
    // A session thread still running uses the server and the context: end
    // without running their destructors.
    if (p.sessionsLeft) platform::ProgramExit(0);
    return 0;
}

}  // namespace orv
