#include "core/syslog.h"

#include <atomic>
#include <mutex>

#include "core/cappedstring.h"
#include "core/dateformat.h"
#include "core/strings.h"
#include "platform/clock.h"
#include "platform/logfile.h"
#include "platform/paths.h"

namespace orv {
namespace {

struct LogSettings {
    std::mutex mu;
    std::string name{kDefaultSystemLogName};
};
LogSettings& Settings() {
    static LogSettings s;
    return s;
}

std::atomic<int32_t> g_node{1};
std::atomic<bool> g_short{false};
std::atomic<bool> g_enabled{false};

std::string Two(int32_t n) { return LeadingZero(n, 2); }

// Bytes below 0x20 in a caller's text (peer-supplied names and fields among
// them) would end or garble the line; they are written as '?'.
std::string Harmless(std::string_view msg) {
    std::string r(msg);
    for (char& c : r)
        if (uint8_t(c) < 0x20) c = '?';
    return r;
}

std::string WithCrLf(std::string line) {
    line = Cap255(std::move(line));
    line += "\r\n";
    return line;
}

}  // namespace

void SetSystemLogName(std::string_view name) {
    std::lock_guard<std::mutex> lock(Settings().mu);
    Settings().name = Cap255(name);
}
std::string SystemLogName() {
    std::lock_guard<std::mutex> lock(Settings().mu);
    return Settings().name;
}
void SetLogNodeNumber(int32_t node) { g_node.store(node); }
int32_t LogNodeNumber() { return g_node.load(); }
void SetLogStyle(uint8_t styleByte) { g_short.store(styleByte != 0); }
bool LogShortStyle() { return g_short.load(); }
void SetLogEnabled(bool enabled) { g_enabled.store(enabled); }
bool LogEnabled() { return g_enabled.load(); }

std::string FormatLogLine(char level, std::string_view msg, const LogStamp& at, bool shortStyle,
                          int32_t node) {
    std::string time = Two(at.Hour) + ":" + Two(at.Min) + ":" + Two(at.Sec);
    std::string line(1, level);
    if (shortStyle) {
        line += " " + time + "  ";
    } else {
        line += " " + Two(at.Day) + "-" + MonthAbbrev(at.Month) + " " + time + " OV" + Two(node) + " ";
    }
    line += msg;
    return Cap255(std::move(line));
}

std::string FormatLogSeparator(const LogStamp& at, int32_t node) {
    std::string line = "----------  " + DayAbbrev(at.DayOfWeek) + " " + Two(at.Day) + " " +
                       MonthAbbrev(at.Month) + " " + Two(at.Year % 100) + ", " +
                       std::string(kLogHeaderText) + " line #" + std::to_string(node);
    return Cap255(std::move(line));
}

void LogMsg(char level, std::string_view msg) {
    if (!LogEnabled()) return;
    // One reading of the clock for every line of this call.
    platform::LocalTime lt = platform::NowLocal();
    LogStamp at{lt.Year, lt.Month, lt.Day, lt.DayOfWeek, lt.Hour, lt.Min, lt.Sec};
    const bool shortStyle = LogShortStyle();
    const int32_t node = LogNodeNumber();

    std::string header = WithCrLf(FormatLogLine(
        '>', std::string(kLogHeaderText) + " system log created.", at, shortStyle, node));
    std::string text;
    if (!msg.empty()) {
        text = WithCrLf(FormatLogLine(level, Harmless(msg), at, shortStyle, node));
    } else {
        text = "\r\n";
        if (shortStyle) text += WithCrLf(FormatLogSeparator(at, node));
    }
    platform::AppendSharedText(platform::HostPath(SystemLogName()), header, text);
}

}  // namespace orv
