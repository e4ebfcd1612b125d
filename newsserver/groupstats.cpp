#include "newsserver/groupstats.h"

#include <cstdio>

#include "newsserver/nsfile.h"
#include "newsserver/nstext.h"
#include "platform/clock.h"

namespace orv {

namespace {
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}
std::string TodayLong() {
    auto t = platform::NowLocal();
    char b[16];
    std::snprintf(b, sizeof b, "%02d-%02d-%04d", t.Month, t.Day, t.Year);
    return b;
}
std::string NowHHMM() {
    auto t = platform::NowLocal();
    return Two(t.Hour) + ":" + Two(t.Min);
}
std::string Key(std::string_view name) { return NsUpperStr(NsTrim(name)); }
std::string Cut(std::string_view s, std::size_t w) {
    std::string r(s.substr(0, std::min(s.size(), w)));
    r.resize(w, ' ');
    return r;
}
}  // namespace

std::string StatsReportRow(std::string_view name, std::string_view read, std::string_view write,
                           std::string_view deny) {
    return Cut(name, 50) + Cut(read, 5) + "  " + Cut(write, 5) + "  " + Cut(deny, 5);
}

GroupStats::GroupStats(std::filesystem::path file) : file_(std::move(file)) {}

void GroupStats::NoteFileLocked() {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(file_, ec);
    int64_t size = ec ? -1 : static_cast<int64_t>(std::filesystem::file_size(file_, ec));
    if (ec) {
        cached_ = false;
        return;
    }
    size_ = size;
    mtime_ = mtime;
    cached_ = true;
}

bool GroupStats::LoadLocked() {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(file_, ec);
    int64_t size = ec ? -1 : static_cast<int64_t>(std::filesystem::file_size(file_, ec));
    if (ec) {
        cached_ = false;
        recs_.clear();
        return false;
    }
    if (cached_ && size == size_ && mtime == mtime_) return true;
    recs_.clear();
    cached_ = false;
    NsFile f;
    if (f.Open(file_.string(), 0, platform::OpenAction::kOpenExisting) != 0) return false;
    GroupStatRecord r;
    while (f.ReadExact(r.data(), r.size())) recs_.push_back(r);
    size_ = size;
    mtime_ = mtime;
    cached_ = true;
    return true;
}

int GroupStats::FindLocked(std::string_view name) const {
    // The file keeps the first 100 characters of a name.
    std::string key = Key(name.substr(0, std::min<std::size_t>(name.size(), 100)));
    // Record 0 is the file's start stamp, never a group.
    for (std::size_t i = 1; i < recs_.size(); ++i)
        if (Key(recs_[i].Name()) == key) return static_cast<int>(i);
    return -1;
}

GroupCounts GroupStats::ReadGroupStats(std::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    GroupCounts c;
    if (!LoadLocked()) return c;
    int i = FindLocked(name);
    if (i > 0) c = {recs_[i].ReadCount(), recs_[i].WriteCount(), recs_[i].DenyCount()};
    return c;
}

void GroupStats::UpdateLocked(std::string_view name, const GroupCounts& counts) {
    LoadLocked();
    NsFile f;
    if (f.Open(file_.string(), 2, platform::OpenAction::kOpenOrCreate) != 0) return;
    int64_t len = f.Length();
    if (len < static_cast<int64_t>(GroupStatRecord::kSize)) {
        GroupStatRecord r0;
        r0.SetName(NowHHMM());
        r0.SetDate(TodayLong());
        if (!f.Seek(0) || !f.WriteAll(r0.data(), r0.size())) return;
        recs_.assign(1, r0);
    }
    int i = FindLocked(name);
    GroupStatRecord r;
    if (i > 0) {
        r = recs_[static_cast<std::size_t>(i)];
    } else {
        r.SetName(name.substr(0, std::min<std::size_t>(name.size(), 100)));
        i = static_cast<int>(recs_.size());
    }
    r.SetReadCount(counts.read);
    r.SetWriteCount(counts.write);
    r.SetDenyCount(counts.deny);
    r.SetDate(TodayLong());
    if (!f.Seek(static_cast<int64_t>(i) * static_cast<int64_t>(r.size())) || !f.WriteAll(r.data(), r.size())) {
        cached_ = false;
        return;
    }
    f.Close();
    if (static_cast<std::size_t>(i) < recs_.size()) recs_[static_cast<std::size_t>(i)] = r; else recs_.push_back(r);
    NoteFileLocked();
}

void GroupStats::UpdateGroupStats(std::string_view name, const GroupCounts& counts) {
    std::lock_guard<std::mutex> lock(mu_);
    UpdateLocked(name, counts);
}

void GroupStats::AddGroupStat(std::string_view name, GroupCounter which) {
    std::lock_guard<std::mutex> lock(mu_);
    GroupCounts c;
    if (LoadLocked()) {
        int i = FindLocked(name);
        if (i > 0) c = {recs_[i].ReadCount(), recs_[i].WriteCount(), recs_[i].DenyCount()};
    }
    switch (which) {
        case GroupCounter::Read: ++c.read; break;
        case GroupCounter::Write: ++c.write; break;
        case GroupCounter::Deny: ++c.deny; break;
    }
    UpdateLocked(name, c);
}

bool WriteGroupStatistics(const std::filesystem::path& dir) {
    NsFile in;
    if (in.Open((dir / kGroupStatsFile).string(), 0, platform::OpenAction::kOpenExisting) != 0) return false;
    std::vector<GroupStatRecord> recs;
    GroupStatRecord r;
    while (in.ReadExact(r.data(), r.size())) recs.push_back(r);
    in.Close();
    std::string out;
    auto line = [&out](std::string_view s) { out.append(s); out.append("\r\n"); };
    GroupStatRecord r0 = recs.empty() ? GroupStatRecord{} : recs[0];
    line("Orvane QUELLAN Statistics file.");
    line("");
    line("");
    line("Start date: " + r0.Date() + " " + r0.Name());
    line("End date  : " + TodayLong() + " " + NowHHMM());
    line("");
    line("");
    line(StatsReportRow("Group name", "Read#", "Write#", "Deny#"));
    line(std::string(79, '-'));
    int64_t tr = 0, tw = 0, td = 0;
    for (std::size_t i = 1; i < recs.size(); ++i) {
        const auto& g = recs[i];
        line(StatsReportRow(g.Name(), std::to_string(g.ReadCount()), std::to_string(g.WriteCount()),
                            std::to_string(g.DenyCount())));
        tr += g.ReadCount();
        tw += g.WriteCount();
        td += g.DenyCount();
    }
    line(std::string(79, '-'));
    line(StatsReportRow("Totals", std::to_string(tr), std::to_string(tw), std::to_string(td)));
    NsFile o;
    if (o.Open((dir / kStatsReportFile).string(), 1, platform::OpenAction::kCreateTruncate) != 0) return false;
    return o.WriteAll(out.data(), out.size());
}

}  // namespace orv
