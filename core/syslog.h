// The board's system log.
//
// LogMsg appends one line to the log shared by every process of the board.
// Each call opens the file for appending, writes and closes it, so lines of
// different processes and threads interleave whole. The log is never
// truncated; a new log gets its "system log created." line exactly once.
//
// The start-up code sets the file name (from the board data layer), the
// node number and the line style, and enables the log once the
// configuration has been read; before that LogMsg writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// "Orvane/OS2 v0.07": the header text of log separators and new logs.
inline constexpr std::string_view kLogHeaderText = "Orvane/OS2 v0.07";
inline constexpr std::string_view kDefaultSystemLogName = "orvane.log";

// Appends a line of level `level` ('>' event, '!' error, others as callers
// use them). An empty text writes an empty line (and the separator in the
// short style). Failures are silent. Safe from every thread.
void LogMsg(char level, std::string_view msg);

// The log file's name, a DOS-style path of up to 255 characters; until set
// it is "orvane.log" in the current directory.
void SetSystemLogName(std::string_view name);
std::string SystemLogName();
// The node number written in long-style lines and separators (default 1).
void SetLogNodeNumber(int32_t node);
int32_t LogNodeNumber();
// The log-style byte of the configuration: 0 long style, else short.
void SetLogStyle(uint8_t styleByte);
bool LogShortStyle();
// Whether the configuration has been read; LogMsg does nothing before.
void SetLogEnabled(bool enabled);
bool LogEnabled();

// The log lines of one call, built from the given local time (exposed so the
// layout can be checked without a file). `newFile` puts the creation line
// first. Each line is without its CR LF and at most 255 characters.
struct LogStamp {
    int32_t Year, Month, Day, DayOfWeek, Hour, Min, Sec;
};
std::string FormatLogLine(char level, std::string_view msg, const LogStamp& at, bool shortStyle,
                          int32_t node);
std::string FormatLogSeparator(const LogStamp& at, int32_t node);

}  // namespace orv
