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

bool GroupStats::LoadLocked(std::vector<GroupStatRecord>& recs) {
    recs.clear();
    NsFile f;
    if (f.Open(file_.string(), 0, platform::OpenAction::kOpenExisting) != 0) return false;
    GroupStatRecord r;
    while (f.ReadExact(r.data(), r.size())) recs.push_back(r);
    return true;
}

GroupCounts GroupStats::ReadGroupStats(std::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<GroupStatRecord> recs;
    GroupCounts c;
    if (!LoadLocked(recs)) return c;
    std::string key = Key(name);
    // Record 0 is the file's start stamp, never a group.
    for (std::size_t i = 1; i < recs.size(); ++i) {
        if (Key(recs[i].Name()) == key) {
            c.read = recs[i].ReadCount();
            c.write = recs[i].WriteCount();
            c.deny = recs[i].DenyCount();
            break;
        }
    }
    return c;
}

void GroupStats::UpdateLocked(std::string_view name, const GroupCounts& counts) {
    NsFile f;
    if (f.Open(file_.string(), 2, platform::OpenAction::kOpenOrCreate) != 0) return;
    int64_t len = f.Length();
    if (len < static_cast<int64_t>(GroupStatRecord::kSize)) {
        GroupStatRecord r0;
        r0.SetName(NowHHMM());
        r0.SetDate(TodayLong());
        if (!f.Seek(0) || !f.WriteAll(r0.data(), r0.size())) return;
        len = static_cast<int64_t>(r0.size());
    }
    std::string key = Key(name);
    int64_t nrec = len / static_cast<int64_t>(GroupStatRecord::kSize);
    GroupStatRecord r;
    for (int64_t i = 1; i < nrec; ++i) {
        if (!f.Seek(i * static_cast<int64_t>(r.size())) || !f.ReadExact(r.data(), r.size())) break;
        if (Key(r.Name()) != key) continue;
        r.SetReadCount(counts.read);
        r.SetWriteCount(counts.write);
        r.SetDenyCount(counts.deny);
        r.SetDate(TodayLong());
        if (f.Seek(i * static_cast<int64_t>(r.size()))) f.WriteAll(r.data(), r.size());
        return;
    }
    GroupStatRecord n;
    n.SetName(name.substr(0, std::min<std::size_t>(name.size(), 100)));
    n.SetReadCount(counts.read);
    n.SetWriteCount(counts.write);
    n.SetDenyCount(counts.deny);
    n.SetDate(TodayLong());
    if (f.Seek(nrec * static_cast<int64_t>(n.size()))) f.WriteAll(n.data(), n.size());
}

void GroupStats::UpdateGroupStats(std::string_view name, const GroupCounts& counts) {
    std::lock_guard<std::mutex> lock(mu_);
    UpdateLocked(name, counts);
}

void GroupStats::AddGroupStat(std::string_view name, GroupCounter which) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<GroupStatRecord> recs;
    GroupCounts c;
    std::string key = Key(name);
    if (LoadLocked(recs)) {
        for (std::size_t i = 1; i < recs.size(); ++i) {
            if (Key(recs[i].Name()) == key) {
                c = {recs[i].ReadCount(), recs[i].WriteCount(), recs[i].DenyCount()};
                break;
            }
        }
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
