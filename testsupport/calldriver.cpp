/*
 * Plays one call inside a test process, with a temporary board, recorders for the line, child
 * programs, console and process, and the global session, output and log state joined to them.
 * Start writes and loads the board, then points the session and the terminal at the recorders. Run
 * executes the code under test and turns a thrown CallEnded into its exit code; Output and
 * LogLines read back the results. The destructor resets the globals while the members they point
 * to still exist.
 */
#include "testsupport/calldriver.h"

#include <fstream>
#include <sstream>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/users.h"
#include "core/emulator.h"
#include "core/progstate.h"
#include "core/syslog.h"
#include "platform/process.h"
#include "session/sessionhooks.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "testsupport/bytes.h"

namespace orv::test {

void CallLineRecorder::SetDtr(bool on) {
    dtr.push_back(on);
    // Carrier() reads the same line_, so the session sees the hang-up at its next check. Switching
    // DTR on again does not bring the carrier back.
    if (!on && dtrOffHangsUp) line_.SetCarrier(false);
}

int RecordingRunner::Run(const std::string& program, const std::vector<std::string>& argv, int inheritFd) {
    ProgramCall c{program, argv, inheritFd, platform::CurrentDirectory()};
    // The action gets the local c, not the stored element, so a nested Run() that grows calls
    // cannot invalidate it.
    calls.push_back(c);
    if (realPrograms) return SystemProgramRunner().Run(program, argv, inheritFd);
    return action ? action(c) : 0;
}

uint8_t RecordingConsole::ReadLocalKey() {
    if (localKeys.empty()) return 0;
    const uint8_t k = localKeys.front();
    localKeys.pop_front();
    return k;
}

void RecordingConsole::Tone(int hz, int ms) { tones.emplace_back(hz, ms); }

// Members are built in header order: board_ needs the path from dir_, line_ and process_ use
// clock_, and input_ and callLine_ sit on line_.
CallDriver::CallDriver(int node)
    : node_(node), board_(dir_.Str()), line_(&clock_), input_(&line_), callLine_(line_), process_(clock_), savedCwd_(platform::CurrentDirectory()) {
    clock_.SetLocal(2026, 3, 14, 12, 0, 0);
    board_.Config().systemName = "Driver Board";
}

CallDriver::~CallDriver() {
    Session() = SessionContext{};
    GlobalExitinfoRecord().Clear();
    ResetOutputState();
    SetCurrentLanguage(nullptr);
    SetLogEnabled(false);
    platform::ChangeDirectory(savedCwd_);
}

void CallDriver::Limits(const std::vector<std::pair<uint16_t, uint16_t>>& levels) {
    std::vector<uint8_t> bytes;
    for (const auto& [level, minutes] : levels) {
        std::vector<uint8_t> rec(80, 0);
        // Both words go in low byte first: level 300 becomes 44, 1 (1 * 256 + 44).
        rec[0] = uint8_t(level);
        rec[1] = uint8_t(level >> 8);
        rec[2] = uint8_t(minutes);
        rec[3] = uint8_t(minutes >> 8);
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    LimitsBytes(bytes);
}

void CallDriver::LimitsBytes(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(dir_.Str() + "limits.ra", bytes);
}

void CallDriver::Events(const std::vector<EventSpec>& events) {
    std::vector<uint8_t> bytes;
    for (const auto& e : events) {
        // Strings are a length byte followed by the characters, cut to 5 and 8. "12:30" sets
        // rec[1] to 5 and fills rec[2] to rec[6]; a full date ends at rec[18], the last byte.
        std::vector<uint8_t> rec(19, 0);
        rec[1] = uint8_t(std::min<std::size_t>(e.start.size(), 5));
        for (std::size_t i = 0; i < rec[1]; ++i) rec[2 + i] = uint8_t(e.start[i]);
        rec[7] = e.errorLevel;
        rec[10] = uint8_t(std::min<std::size_t>(e.lastRun.size(), 8));
        for (std::size_t i = 0; i < rec[10]; ++i) rec[11 + i] = uint8_t(e.lastRun[i]);
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    WriteFileBytes(dir_.Str() + "events.ra", bytes);
}

void CallDriver::WriteFile(std::string_view relName, std::string_view content) {
    std::ofstream(dir_.Str() + std::string(relName), std::ios::binary) << content;
}

std::string CallDriver::ReadFile(std::string_view relName) const {
    return ReadFileString(dir_.Str() + std::string(relName));
}

bool CallDriver::FileExists(std::string_view relName) const {
    return std::ifstream(dir_.Str() + std::string(relName)).good();
}

void CallDriver::Start(const CallSetup& setup) {
    std::string err;
    if (!board_.Write(&err)) throw std::runtime_error("board: " + err);
    const ConfigReadResult r = ReadConfigFilesFrom(dir_.Str(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    if (!r.ok) throw std::runtime_error("config: " + r.message + " " + r.fileName);
    NodeProgram = true;
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), true, node_);
    SetSystemLogName(dir_.Str() + "orvane.log");
    // LogLines() cuts entries at the columns of this style, so change both together.
    SetLogStyle(1);
    SetLogNodeNumber(node_);
    SetLogEnabled(true);
    platform::ChangeDirectory(dir_.path().string());
    defExitCode = 0;

    ExitinfoRecord& ex = GlobalExitinfoRecord();
    ex.Clear();
    ex.SetBaudRate(setup.rate);
    UserRecord u;
    if (setup.user >= 0) ReadUserRecord(u, setup.user);
    // Set after the read, which would overwrite these bits, and before u goes into exitinfo and
    // LoginCopy.
    u.SetBit(434, 3, setup.ansi);
    u.SetBit(435, 1, setup.avatar);
    ex.SetUser(u);
    ex.SetUserNumber(int16_t(setup.user));
    ex.SetMinutesLeft(uint16_t(setup.timeLeft));
    ex.SetLogonTime(NowHhMm());
    SysInfoRecord si;
    ReadSysInfo(si);
    ex.SetSysInfo(si);

    SessionContext& s = Session();
    s = SessionContext{};
    s.Node = node_;
    s.NodeSession = true;
    s.CallerLoggedIn = setup.user >= 0;
    s.UserRecordValid = setup.user >= 0;
    s.LoginCopy = u;
    // Rate 0 gives no line even when withLine is true; the terminal's o.Line below follows this
    // choice.
    s.Line = (setup.withLine && setup.rate != 0) ? &callLine_ : nullptr;
    s.Runner = &runner_;
    s.Process = &process_;
    s.Operator = &console_;
    StartCall(setup.inactivitySecs);
    s.State.Limits.SetDailyTime(setup.dailyLimit);
    ResetOutputState();
    EmuResetClear();
    OutputState& o = Out();
    o.Line = s.Line ? &line_ : nullptr;
    o.Input = &input_;
    // Terminal waits pass in fake time and, unlike process_.Sleep, are not added to sleptMs.
    o.Sleep = [this](int32_t ms) { clock_.AdvanceMs(ms); };
    SetEmulation(setup.ansi, setup.avatar, setup.rip);
    InstallSessionHooks();
    if (setup.markerLanguage) SetCurrentLanguage(std::make_shared<MarkerLanguage>());
}

int CallDriver::Run(const std::function<void()>& body) {
    // ThrowingProcess::Exit unwinds through the body, so destructors there run. Other exceptions
    // are not caught here and reach the test.
    try {
        body();
    } catch (const CallEnded& e) {
        return e.code;
    }
    return kStillOnLine;
}

const std::string& CallDriver::Output() {
    if (Out().Line) FlushOutBuffer();
    return line_.Sent();
}

std::vector<std::string> CallDriver::LogLines() const {
    std::vector<std::string> out;
    std::istringstream in(ReadFileString(dir_.Str() + "orvane.log"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Short style: level, blank, HH:MM:SS, two blanks, text.
        if (line.size() < 12) continue;
        // In "! 12:00:05  Inactivity timeout" the text starts at column 12, which gives "!
        // Inactivity timeout". The size check above keeps substr(12) from throwing.
        std::string entry = line.substr(0, 1) + " " + line.substr(12);
        if (entry.find(" system log created.") != std::string::npos) continue;
        out.push_back(entry);
    }
    return out;
}

bool CallDriver::LogHas(char level, std::string_view text) const {
    // The whole entry must match, not just a part of it.
    const std::string want = std::string(1, level) + " " + std::string(text);
    for (const auto& l : LogLines())
        if (l == want) return true;
    return false;
}

}  // namespace orv::test
