// Tessik's start-up, header screen, start-up password, the node list (its
// main loop) with the call statistics and their three-second refresh, and
// the shell key.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "boarddata/bugreportinfo.h"
#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/useron.h"
#include "core/editfield.h"
#include "core/fatal.h"
#include "core/filehooks.h"
#include "core/fileobj.h"
#include "core/fileretry.h"
#include "core/keyboard.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/strings.h"
#include "core/switches.h"
#include "core/syslog.h"
#include "core/timer.h"
#include "core/wintitle.h"
#include "boarddata/bugreportinfo.h"
#include "monitor/dialogs.h"
#include "monitor/tessik.h"
#include "platform/console.h"
#include "platform/process.h"

namespace orv {

// Runs the node monitor from start-up to exit: RunTessik prepares console and screen, reads the
// configuration, asks for the password and then stays in NodeListScreen until Esc. The list reads
// its rows from useron.bbs through the file pointer kept in the shared state, and hands ALT keys
// to NodeListKeys. IdleRefresh, installed as idle procedure, redraws the statistics and pushes a
// pseudo key into the list, but just while RefreshEnabled is set; code that reads keys for another
// purpose has to clear that flag first.
TessikState& Tessik() {
    static TessikState state;
    return state;
}

// ------------------------------------------------------------ header screen

void DrawHeaderScreen() {
    const int w = ScreenCols(), h = ScreenRows();
    // Automatic updates stay off while the parts are drawn, so the screen appears in one piece
    // with UpdateScreen below.
    SetAutoUpdate(false);
    CursorOff();
    SetTextAttr(7);
    FillScreen(0x07, 0xB1);
    const std::string blank(std::size_t(w), ' ');
    WriteAt(1, 1, 0x07, blank);
    WriteAt(1, 2, 0x01, std::string(std::size_t(w), char(0xCD)));
    WriteAt(1, h - 1, 0x01, std::string(std::size_t(w), char(0xC4)));
    WriteAt(1, h, 0x07, blank);
    WriteAt(1, 1, 0x0E, std::string(kTessikTitle) + " v" + std::string(kTessikVersion));
    WriteRight(w - 1, 1, 0x0E, "Node monitor for Linux");
    SetAutoUpdate(true);
    UpdateScreen();
}

bool ShowHeader(std::string& error) {
    AllocateConfigRecords();
    const ConfigReadResult r = ReadConfigFiles();
    if (!r.ok) {
        error = r.message + " " + r.fileName;
        ReportFileError(r.message, r.fileName, r.error);
    }
    DrawHeaderScreen();
    return true;
}

// ------------------------------------------------------------- the password

bool PasswordPrompt(std::string_view storedPassword) {
    // With no stored password, access is granted before anything is drawn or read.
    if (storedPassword.empty()) return true;
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    DrawWindow(31, 11, 49, 15, Ui().WindowAttr, Ui().FrameStyle, true, " Password ");
    std::string entry;
    CursorOn();
    FieldEditor(33, 13, Ui().FieldAttr, entry, 15, KeySetRange(32, 255), KeySetOf("\r\x1b"), 15, 15,
                true, false, true, true, Ui().FieldAttr);
    RestoreScreenImage(saved);
    // The screen is restored before this decision, so both outcomes leave it as it was. An empty
    // entry is refused. The stored password is upper-cased for the comparison, so "Secret" is
    // matched by the entry "SECRET".
    return !entry.empty() && UpperStr(storedPassword) == entry;
}

// -------------------------------------------------------------- node list

const char* NodeStatusText(uint8_t status) {
    static const char* const texts[] = {"Browsing", "Up/downloading", "Read/Writing msgs", "Door",
                                        "Chatting", "Questionnaire",  "IRC", "Newuser logon"};
    // The bound equals the number of texts above and must change with it. A null result tells
    // FormatUseronRecord to use the text stored in the record.
    return status < 8 ? texts[status] : nullptr;
}

NodeLine FormatUseronRecord(const UseronRecord& rec, int index) {
    NodeLine l;
    const int32_t node = rec.Line() != 0 ? rec.Line() : rec.NodeNumber();
    const std::string name = rec.Name();
    // Without a name or a number the slot counts as inactive. It is labelled with its position in
    // the file, even if the record holds a number, and its other columns stay empty.
    if (name.empty() || node == 0) {
        l.node = std::to_string(index);
        l.name = "(Inactive)";
        return l;
    }
    l.node = std::to_string(node);
    l.name = name;
    l.location = rec.City();
    l.calls = std::to_string(unsigned(rec.NoCalls()));
    const char* text = NodeStatusText(rec.Status());
    l.status = text ? text : rec.StatusText();
    return l;
}

// Reads the record anew on each call, so a redraw of the list picks up what the nodes have written
// since.
NodeLine FormatNodeLine(int index) {
    UseronRecord rec;
    FileObj* f = Tessik().UseronFile;
    if (f && f->IsOpen) {
        // Records are counted from 1 but file offsets from 0: index 1 reads at offset 0, index 3
        // at twice the record size. A short read clears the record, so no half-filled line is
        // shown.
        f->Seek((index - 1) * int32_t(UseronRecord::kSize));
        if (f->BlkRead(rec.data(), int32_t(UseronRecord::kSize)) != int32_t(UseronRecord::kSize))
            rec.Clear();
    }
    return FormatUseronRecord(rec, index);
}

void DrawCallStats() {
    SysInfoRecord info;
    ReadSysInfo(info);
    const std::size_t today = ReadLastCalls().size();
    // Both files are read before the batch begins; the batch then lasts to the end of the function
    // and covers the window and its three lines.
    ScreenBatch batch;
    DrawWindow(3, 18, 78, 22, Ui().WindowAttr, Ui().FrameStyle, true, " Total ");
    const uint8_t a = Ui().NormalAttr;
    WriteAt(5, 19, a, "Total calls   : " + std::to_string(info.TotalCalls()));
    WriteAt(5, 20, a, "Last caller   : " + info.LastCaller());
    WriteAt(5, 21, a, "Todays calls  : " + std::to_string(today));
}

// Runs whenever the program waits for a key. While a pushed-back key is still pending it does
// nothing, so pseudo keys don't pile up; the timer is not restarted then, and the next idle call
// tries again.
void IdleRefresh() {
    TessikState& st = Tessik();
    if (!st.RefreshEnabled || !TimerExpired(st.RefreshTimer) || KeyPushedBack()) return;
    PushBackKey(0xFE);
    DrawCallStats();
    StartTimer(st.RefreshTimer, SecsToTicks(3));
}

// Handles the list's ALT keys for the selected item. Each path returns -1, the unknown scan codes
// included.
int NodeListKeys(uint8_t scanCode, int index) {
    const std::string n = std::to_string(index);
    // The refresh's pseudo key is meant for the list: inside the editor and
    // the input boxes it would be typed as a character every three seconds.
    TessikState& st = Tessik();
    // The old value is kept and put back at the end, whatever the called dialog or AttachSession
    // did to the flag in between.
    const bool refresh = st.RefreshEnabled;
    st.RefreshEnabled = false;
    switch (scanCode) {
    case scan::AltT: {
        std::unique_ptr<ScreenImageRecord> saved;
        SaveScreenImage(saved);
        FillScreen(Ui().NormalAttr, ' ');
        NoticeBox(" NOTICE ", "Contacting node " + n, 1, false);
        if (!AttachSession(index)) {
            // The attach switched the refresh back on; the notice waits for
            // the operator's key, not for the refresh's.
            st.RefreshEnabled = false;
            NoticeBox(" ERROR ", "Unable to contact node " + n, 0, true);
        }
        RestoreScreenImage(saved);
        break;
    }
    case scan::AltP: AskStartPort(); break;
    case scan::AltS: AskServerHost(); break;
    case scan::AltD: ForceNodeDown(index); break;
    case scan::AltM: SendMessageDialog(index); break;
    default: break;
    }
    st.RefreshEnabled = refresh;
    return -1;
}

// Owns useron.bbs for as long as the list runs and lends it to FormatNodeLine through the shared
// state.
void NodeListScreen() {
    CursorOff();
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    auto file = std::make_unique<FileObj>(SystemDirPath() + "useron.bbs");
    file->Mode = kModeReadWriteDenyNone;
    if (!file->Open(1)) {
        // A board whose useron.bbs may only be read is still listed.
        file->Mode = kModeReadDenyNone;
        // If this attempt fails too, the list still opens, with 0 items.
        file->Open(1);
    }
    Tessik().UseronFile = file.get();
    DrawCallStats();

    ListBrowserSpec s;
    s.framed = true;
    s.textColumn = 4;
    // The widths add up to 73, one less than the 74 columns between the frame at 3 and 78. The
    // last column is 15 wide, so "Read/Writing msgs" with its 17 characters does not fit whole.
    s.widths = {5, 29, 18, 6, 15};
    s.x1 = 3;
    s.y1 = 4;
    s.x2 = 78;
    s.y2 = 16;
    s.title = " Nodes available ";
    s.help = "ALT: T - Attach  M - Send message  D - Shut down  P - Specify port  S - Server";
    // The count is worked out from the current file size at each call, so a growing file adds
    // rows. The integer division leaves out an incomplete record at the end.
    s.itemCount = [&] {
        return file->IsOpen ? file->FileSize() / int32_t(UseronRecord::kSize) : 0;
    };
    s.itemText = [](int item, int) {
        const NodeLine l = FormatNodeLine(item);
        ListColumns c;
        c[0] = l.node;
        c[1] = l.name;
        c[2] = l.location;
        c[3] = l.calls;
        c[4] = l.status;
        return c;
    };
    // Finding nothing for any text means that typed characters do not move the selection.
    s.search = [](const std::string&) { return -1; };
    s.exitTest = [](uint8_t key) { return key == 27; };
    s.extendedKey = [](uint8_t sc, int item, int&, int&, int&, int&) { return NodeListKeys(sc, item); };
    s.leadingBlank = true;
    ListBrowser(s);

    // The shared pointer is cleared before the file is destroyed, so FormatNodeLine cannot reach a
    // dead object.
    Tessik().UseronFile = nullptr;
    file.reset();
    RestoreScreenImage(saved);
    CursorOn();
}

// -------------------------------------------------------------- shell key


std::string CommandProcessor() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        const char* v = std::getenv(var);
        // A variable that is set but empty is passed over like a missing one.
        if (v != nullptr && *v != '\0') return v;
    }
    return "/bin/sh";
}

// Lends the terminal to a child shell and waits for it. The console is suspended before the
// message goes to plain stdout and resumed before the saved screen is drawn again; the directory
// noted beforehand is set again after the child ends.
void ShellToCommand(std::string_view message) {
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    SetTextAttr(7);
    FillScreen(0x0F, ' ');
    GotoXY(1, 1);
    platform::Console& con = platform::Console::Instance();
    con.SuspendForChild();
    con.WriteStdout("\n" + std::string(message) + "\n\n\n");
    CursorOn();
    const std::string dir = platform::CurrentDirectory();
    const std::string program = CommandProcessor();
    // Text still buffered here could otherwise appear after the shell's own output.
    std::fflush(stdout);
    platform::RunProgramWait(program, {program});
    con.ResumeAfterChild();
    CursorOff();
    platform::ChangeDirectory(dir);
    RestoreScreenImage(saved);
}

void ShellKeyHook(uint8_t& scanCode) {
    if (scanCode == scan::AltZ || scanCode == scan::AltJ)
        ShellToCommand("Type \"EXIT\" to return to Orvane/OS2 Manager.");
}

// ---------------------------------------------------------------- program

int RunTessik(int argc, char** argv) {
    NodeProgram = false;
    ParseCmdLineSwitches(argc, argv);
    InitFatalHandler();
    InitKeyInput();
    SetWindowTitle(kTessikTitle);
    SetLogNodeNumber(0);
    platform::Console::Instance().Open();
    InitScreen();
    // A data-file error ends the monitor with its log lines only; the
    // screen is left alone.
    FileReportHooks hooks;
    hooks.prepareConsole = [] {};
    hooks.consoleLine = [](std::string_view) {};
    hooks.finishConsole = [] {};
    // The hooks go in before ShowHeader, whose configuration reading is the first step here that
    // can report a file error.
    SetFileReportHooks(hooks);

    std::string error;
    ShowHeader(error);
    // The configuration is read: the log takes its name and line style from
    // it, and the bug report its board lines.
    SetSystemLogName(GetSystemLogName());
    SetLogStyle(GlobalConfigRecord().GetU8(1547));
    SetLogEnabled(true);
    InstallBoardBugReportInfo();
    InitFileNames();
    SetKeyFilter(ShellKeyHook);
    SetIdleProc(IdleRefresh);
    StartTimer(Tessik().RefreshTimer, SecsToTicks(3));

    // Shared by both ways out, so a refused password clears the screen and returns 0 just as a
    // normal end does.
    auto finish = [] {
        SetTextAttr(7);
        CursorOn();
        FillScreen(0x0F, ' ');
        UpdateScreen();
        return 0;
    };
    if (!PasswordPrompt(GlobalConfigRecord().MonitorPassword())) return finish();
    // Set after the password prompt, because the idle procedure is already installed and its
    // pseudo key would otherwise land in the password field.
    Tessik().RefreshEnabled = true;
    Tessik().ServerHost = "localhost";
    NodeListScreen();
    return finish();
}

}  // namespace orv
