/*
 * Loads and saves a node's session record and turns it into the text files that door programs
 * read. WriteExitinfo stamps and stores the record, and ReadExitinfo brings it back. For the door
 * files a Build function collects CR LF lines in a TextBuffer from the record, the DoorSession and
 * the configuration, and a Write function puts the text in the session's directory. The template
 * and msginf writers assemble their text in a plain string instead.
 */
#include "boarddata/exitinfo.h"

#include <memory>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/dateformat.h"
#include "core/strings.h"

namespace orv {
namespace {

std::string FirstWord(const std::string& s) {
    std::string t = TrimStr(s);
    auto sp = t.find(' ');
    return sp == std::string::npos ? t : t.substr(0, sp);
}

// A single word has no last word: "Ann van Dam" gives "Dam", but "Ann" gives "", while FirstWord
// returns "Ann" for both.
std::string LastWord(const std::string& s) {
    std::string t = TrimStr(s);
    auto sp = t.rfind(' ');
    return sp == std::string::npos ? "" : t.substr(sp + 1);
}

const char* YN(bool b) { return b ? "Y" : "N"; }

std::string InDir(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    std::string d = dir;
    if (d.back() != '\\' && d.back() != '/') d += '/';
    return d + name;
}

}  // namespace

// The nested records are handed out as copies: a change reaches the session record only when the
// copy goes back through the matching setter.
SysInfoRecord ExitinfoRecord::SysInfo() const {
    SysInfoRecord r;
    GetBytes(kSysInfoOffset, r.data(), r.size());
    return r;
}
void ExitinfoRecord::SetSysInfo(const SysInfoRecord& r) { SetBytes(kSysInfoOffset, r.data(), r.size()); }
TimeLogRecord ExitinfoRecord::TimeLog() const {
    TimeLogRecord r;
    GetBytes(kTimeLogOffset, r.data(), r.size());
    return r;
}
void ExitinfoRecord::SetTimeLog(const TimeLogRecord& r) { SetBytes(kTimeLogOffset, r.data(), r.size()); }
UserRecord ExitinfoRecord::User() const {
    UserRecord r;
    GetBytes(kUserOffset, r.data(), r.size());
    return r;
}
void ExitinfoRecord::SetUser(const UserRecord& u) { SetBytes(kUserOffset, u.data(), u.size()); }

ExitinfoRecord& GlobalExitinfoRecord() {
    static std::unique_ptr<ExitinfoRecord> rec = std::make_unique<ExitinfoRecord>();
    return *rec;
}

std::string ExitinfoFileName() {
    if (GlobalConfigRecord().ExitinfoInCurrentDir()) return "exitinfo.bbs";
    // Joined without a separator, so SystemDirPath must end in one.
    return SystemDirPath() + "exitinfo.bbs";
}

// Changes the caller's record as well: the write time is cut to the five characters its field
// holds. The bytes go over the start of the file without truncating it.
bool WriteExitinfo(ExitinfoRecord& rec) {
    rec.SetWriteTime(NowTimeStr(false, false).substr(0, 5));
    return datafile::WriteAt(ExitinfoFileName(), 0, rec.data(), rec.size(), true, true);
}

bool ReadExitinfo(ExitinfoRecord& rec) {
    ExitinfoRecord tmp;
    int64_t got = datafile::ReadAt(ExitinfoFileName(), 0, tmp.data(), tmp.size());
    if (got < 0) return false;
    // A short file, say 2000 of 2363 bytes, yields a cleared record and still true; only a failed
    // open returns false and leaves rec alone.
    if (got != int64_t(tmp.size())) tmp.Clear();
    rec = tmp;
    return true;
}

TextBuffer::TextBuffer(std::size_t size) : buf_(size, 0) {}

bool TextBuffer::Append(std::string_view text) {
    // All or nothing: a text that does not fit leaves the buffer as it was. The default 10240
    // bytes take at most 10239 of text, and as the buffer starts zeroed, the byte after the text
    // stays zero.
    if (count_ + text.size() + 1 > buf_.size()) return false;
    std::memcpy(buf_.data() + count_, text.data(), text.size());
    count_ += text.size();
    return true;
}

bool TextBuffer::AppendLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return Append(line);
}

std::string BuildDorinfo(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate,
                         bool useHandle, bool plainRate) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    const UserRecord u = ex.User();
    const std::string caller = useHandle ? u.Handle() : u.Name();
    int mode = 0;
    // The later test wins: a session with both ansi and rip set gets 3.
    if (s.ansi) mode = 1;
    if (s.avatar) mode = 2;
    if (s.rip) mode = 3;
    const bool reliable = ex.ErrorCorrecting() && !plainRate;
    // The field goes up to 65535; the cap keeps the number within a signed 16-bit integer.
    const unsigned minutes = ex.MinutesLeft() > 32767 ? 32767 : ex.MinutesLeft();
    TextBuffer b;
    b.AppendLine(UpperStr(cfg.SystemName()));
    b.AppendLine(UpperStr(FirstWord(cfg.SysopName())));
    b.AppendLine(UpperStr(LastWord(cfg.SysopName())));
    // Rate 0 gives COM0 whatever the port. With port 2, rate 2400, error correction and no
    // plainRate, these two lines read "COM2" and "2400 BAUD-R,N,8,1".
    b.AppendLine("COM" + std::to_string(rate == 0 ? 0 : s.comPort));
    b.AppendLine(std::to_string(rate) + " " + (reliable ? "BAUD-R" : "BAUD") + ",N,8,1");
    b.AppendLine("0");
    b.AppendLine(UpperStr(FirstWord(caller)));
    b.AppendLine(UpperStr(LastWord(caller)));
    b.AppendLine(UpperStr(u.Location()));
    b.AppendLine(std::to_string(mode));
    b.AppendLine(std::to_string(u.Security()));
    b.AppendLine(std::to_string(minutes));
    b.AppendLine("");
    return std::string(b.Text());
}

std::string BuildDoorSys(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate,
                         int32_t userNumber, std::string_view todayYy) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    const UserRecord u = ex.User();
    const unsigned minutes = ex.MinutesLeft() > 32767 ? 32767 : ex.MinutesLeft();
    const uint32_t limit = s.dailyDownloadLimitKb > 65534 ? 65534 : s.dailyDownloadLimitKb;
    const std::string msgDir = cfg.MsgBaseDir();
    std::string sub = u.SubscriptionDate();
    // Without a subscription date the last day of the current year stands in: "94" gives
    // "31-12-94".
    if (sub.empty()) sub = "31-12-" + std::string(todayYy);
    const std::string lines[53] = {
        "COM" + std::to_string(rate == 0 ? 0 : s.comPort) + ":",
        std::to_string(rate),
        "8",
        std::to_string(s.nodeNumber),
        std::to_string(rate),
        YN(s.localScreen),
        YN(s.printer),
        YN(s.sysopAvailable),
        YN(s.sysopAvailable),
        u.Name(),
        u.Location(),
        u.HomePhone(),
        u.DataPhone(),
        "",
        std::to_string(u.Security()),
        std::to_string(u.NoCalls()),
        u.LastDate(),
        std::to_string(minutes * 60),
        std::to_string(minutes),
        s.ansi ? "GR" : "NG",
        std::to_string(u.ScreenLength()),
        "N",
        "",
        "",
        sub,
        std::to_string(userNumber),
        u.DefaultProtocol() ? std::string(1, u.DefaultProtocol()) : std::string(),
        std::to_string(u.Uploads()),
        std::to_string(u.Downloads()),
        std::to_string(u.TodayKb()),
        std::to_string(limit),
        u.BirthDate(),
        msgDir,
        msgDir,
        cfg.SysopName(),
        u.Handle(),
        ex.EventTime(),
        YN(ex.ErrorCorrecting()),
        "N",
        "Y",
        std::to_string(cfg.NormalFore()),
        "0",
        u.LastDate(),
        ex.LogonTime(),
        u.LastTime(),
        "32768",
        "0",
        std::to_string(u.UploadsKb()),
        std::to_string(u.DownloadsKb()),
        u.Comment(),
        "0",
        std::to_string(u.MsgsPosted()),
        "",
    };
    TextBuffer b;
    for (const std::string& l : lines) b.AppendLine(l);
    return std::string(b.Text());
}

bool WriteDorinfo(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate, bool useHandle,
                  bool plainRate) {
    const std::string name = InDir(s.directory, "dorinfo1.def");
    datafile::Remove(name);
    return datafile::WriteNew(name, BuildDorinfo(ex, s, rate, useHandle, plainRate));
}

bool WriteDoorSys(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate) {
    const std::string name = InDir(s.directory, "door.sys");
    datafile::Remove(name);
    const std::string today = TodayStr();
    const int32_t userNumber = SearchUser(ex.User().Name());
    // Takes characters 7 and 8 of the date as the year; substr throws when the string is shorter
    // than six.
    return datafile::WriteNew(name, BuildDoorSys(ex, s, rate, userNumber, today.substr(6, 2)));
}

bool CreateTemplateFile(const std::string& name,
                        const std::function<std::string(const std::string&)>& expand) {
    if (name.empty()) return false;
    std::vector<std::string> lines;
    if (!datafile::ReadLines(name + ".RAT", lines)) return false;
    std::string out;
    // ReadLines stripped the line ends, so a template with bare LF comes out with CR LF. Without
    // an expand function the lines are copied unchanged, since calling an empty one would throw.
    for (const std::string& l : lines) out += (expand ? expand(l) : l) + "\r\n";
    return datafile::WriteNew(name, out, true);
}

bool WriteMsgInf(const std::array<std::string, 5>& texts, bool flag, const std::string& dir) {
    std::string out;
    for (const std::string& t : texts) out += t + "\r\n";
    out += flag ? "YES\r\n" : "NO\r\n";
    return datafile::WriteNew(InDir(dir, "msginf"), out, false);
}

}  // namespace orv
