/*
 * Builds a plain-text error form and writes it to bugrep.frm. Two provider callbacks, stored by
 * the setters, supply the system and session sections at the moment the form is built, so the code
 * reporting an error needs to pass nothing but its number. BugReportLines copies the callbacks,
 * runs them and returns the finished lines, which WriteBugReport then puts on disk. When a
 * provider is not set or returns nothing, its section is left out and the rest of the form is
 * still produced.
 */
#include "core/bugreport.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "core/progstate.h"
#include "core/runerror.h"

namespace orv {

namespace {
// Guards g_system and g_session; it is held only while they are assigned or copied, never while a
// provider runs.
std::mutex g_mutex;
std::function<std::optional<BugReportSystemInfo>()> g_system;
std::function<std::optional<BugReportSessionInfo>()> g_session;

const char* const kBanner[6] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xBB",
    "\xBA  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xBA",
    "\xBA  \xDB\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xDB  \xBA",
    "\xBA  \xDB\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xDB  \xBA",
    "\xBA  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xBC",
};

// A label padded with dots to 41 characters, then ": ".
std::string Label(const char* name) {
    // "Error" has 5 characters and gets 36 dots, so the values line up in column 44. The size test
    // also keeps the unsigned subtraction from wrapping on a name longer than 41; the question
    // about the first time is exactly 41 long and gets no dots.
    std::string s(name);
    if (s.size() < 41) s.append(41 - s.size(), '.');
    return s + ": ";
}

const char* Bool(bool b) { return b ? "TRUE" : "FALSE"; }

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string ProgramPath() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the path is empty and the label stands alone.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}
}  // namespace

// Replaces the earlier provider; an empty function removes the section. A report that has already
// copied the old provider may still call it after this returns, so whatever it captures must
// outlive that call.
void SetBugReportSystemInfo(std::function<std::optional<BugReportSystemInfo>()> provider) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_system = std::move(provider);
}

void SetBugReportSessionInfo(std::function<std::optional<BugReportSessionInfo>()> provider) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_session = std::move(provider);
}

std::vector<std::string> BugReportLines(int code, std::time_t now) {
    std::function<std::optional<BugReportSystemInfo>()> sysFn;
    std::function<std::optional<BugReportSessionInfo>()> sesFn;
    {
        // Copying under the lock and calling after its release lets a provider use the setters
        // without deadlock, since std::mutex is not recursive.
        std::lock_guard<std::mutex> g(g_mutex);
        sysFn = g_system;
        sesFn = g_session;
    }
    std::tm tm{};
    localtime_r(&now, &tm);
    std::vector<std::string> l;
    l.emplace_back();
    for (const char* b : kBanner) l.push_back(std::string(15, ' ') + b);
    l.emplace_back();
    l.emplace_back();
    l.push_back(std::string(89, '-'));
    l.emplace_back();
    l.push_back(Label("The program is part of") + "Orvane/OS2 0.07");
    l.push_back(Label("Error") + std::to_string(code) + " / " + RunErrorText(code));
    // tm_mon counts from 0 and tm_year from 1900: values of 0 and 99 print as 01 and 1999, in the
    // order month-day-year.
    l.push_back(Label("Time and Date") + Two(tm.tm_hour) + ":" + Two(tm.tm_min) + ":" +
                Two(tm.tm_sec) + " / " + Two(tm.tm_mon + 1) + "-" + Two(tm.tm_mday) + "-" +
                std::to_string(tm.tm_year + 1900));
    l.push_back(Label("defExitCode") + std::to_string(int(defExitCode.load())));
    if (sysFn) {
        if (std::optional<BugReportSystemInfo> s = sysFn()) {
            l.push_back(Label("System name") + s->SystemName);
            l.push_back(Label("System operator") + s->Sysop);
            l.push_back(Label("Location") + s->Location);
            l.push_back(Label("System path") + s->SystemPath);
            l.push_back(Label("Multiline system") + Bool(s->Multiline));
        }
    }
    l.push_back(Label("Program name") + ProgramPath());
    if (sesFn) {
        if (std::optional<BugReportSessionInfo> s = sesFn()) {
            // The user name, the baud rate and the EMSI line further down depend on HasExitinfo;
            // the other session lines are printed without it.
            if (s->HasExitinfo) {
                l.push_back(Label("User logged on") + s->UserName);
                l.push_back(Label("Baudrate logged on") + std::to_string(s->Baud));
            }
            l.push_back(Label("Current processing in keypress array") +
                        std::to_string(s->KeyPosition));
            // only the number of keys: typed-ahead text may be a password
            l.push_back(Label("Complete not processed key buffer") +
                        std::to_string(s->PendingKeys) + " keys");
            l.push_back(Label("LocalOnly") + Bool(s->LocalOnly));
            l.push_back(Label("Users KB download limit") + std::to_string(s->KbDownloadLimit));
            l.push_back(Label("Ansi/Avatar/Rip") + Bool(s->Ansi) + " / " + Bool(s->Avatar) +
                        " / " + Bool(s->Rip));
            l.push_back(Label("Processinglowlevel") + Bool(s->ProcessingLowLevel));
            l.push_back(Label("Transfermodetype") + std::to_string(s->TransferModeType));
            if (s->HasExitinfo && !s->EmsiUserName.empty())
                l.push_back(Label("EMSI_User.Name") + s->EmsiUserName);
        }
    }
    l.push_back(Label("Program name") + "_____________________________");
    l.push_back(Label("Do you have an idea what caused it?") + "_____________________________");
    l.push_back(Label("Can you reproduce the error") + "( )es, ( )o");
    l.push_back(Label("Is this the first time you get this error") + "( )es, ( )o");
    l.emplace_back();
    l.emplace_back();
    l.push_back(std::string(89, '-'));
    l.emplace_back();
    return l;
}

void WriteBugReport(int code) {
    // The lines are complete before the file is opened, because "wb" empties an existing form at
    // once.
    std::vector<std::string> lines = BugReportLines(code, std::time(nullptr));
    FILE* f = std::fopen("bugrep.frm", "wb");
    if (!f) return;
    for (const std::string& s : lines) {
        std::fwrite(s.data(), 1, s.size(), f);
        std::fwrite("\r\n", 1, 2, f);
    }
    std::fclose(f);
}

}  // namespace orv
