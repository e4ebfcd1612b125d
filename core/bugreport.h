// The bug-report form bugrep.frm, rewritten at each fatal error.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The board lines of the form, present only once the configuration is read.
struct BugReportSystemInfo {
    std::string SystemName;
    std::string Sysop;
    std::string Location;
    std::string SystemPath;
    bool Multiline = false;
};

// The session lines of the form, present only while a board node session
// runs. The type-ahead buffer is reported by its count of keys only.
struct BugReportSessionInfo {
    bool HasExitinfo = false;
    std::string UserName;
    int32_t Baud = 0;
    int32_t KeyPosition = 0;
    int32_t PendingKeys = 0;
    bool LocalOnly = false;
    int32_t KbDownloadLimit = 0;
    bool Ansi = false, Avatar = false, Rip = false;
    bool ProcessingLowLevel = false;
    int32_t TransferModeType = 0;
    std::string EmsiUserName;   // empty: no EMSI line
};

void SetBugReportSystemInfo(std::function<std::optional<BugReportSystemInfo>()> provider);
void SetBugReportSessionInfo(std::function<std::optional<BugReportSessionInfo>()> provider);

// The lines of the form for run-time error `code` at time `now`.
std::vector<std::string> BugReportLines(int code, std::time_t now);
// Rewrites bugrep.frm in the current directory (skipped when it cannot be
// created).
void WriteBugReport(int code);

}  // namespace orv
