/*
 * Keeps group counters in memory as records mirrored to a file, and turns that file into a text
 * report. A count takes mu_, has LoadLocked refresh the records, finds or appends the group's
 * record, changes and marks it, and then WriteMarked writes marked records with the lock released.
 * recs_, keys_ and marked_ run in parallel: one index serves all three and also gives the record's
 * place in the file. WriteGroupStatistics opens the file by itself, so it sees only what has been
 * written.
 */
#include "newsserver/groupstats.h"

#include <cstdio>

#include "newsserver/nsfile.h"
#include "newsserver/nstext.h"
#include "platform/clock.h"

namespace orv {

namespace {
std::string Two(int v) {
    // A negative value is brought into 0..99 too: -7 gives -7 + 100 = 93, so both characters are
    // digits.
    int n = ((v % 100) + 100) % 100;
    return std::string{char('0' + n / 10), char('0' + n % 10)};
}
std::string TodayLong() {
    auto t = platform::NowLocal();
    int y = t.Year % 10000;
    // 9 March 2024 gives "03-09-2024", ten characters, which just fill the record's date field.
    return Two(t.Month) + "-" + Two(t.Day) + "-" + Two(y / 100) + Two(y % 100);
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

namespace {
// Rounds one writer makes while others keep marking records; what is still
// marked after them is written by the next count or the next Flush.
constexpr int kMaxWriteRounds = 64;
}  // namespace

bool GroupStats::LoadLocked(bool create) {
    int64_t now = platform::MonotonicMs();
    // This shortcut needs an open fd_: after a failed write has dropped it, the next call reads
    // the file again without waiting out the second.
    if (fd_ && fd_->IsOpen() && checkedOnce_ && now - checkedAtMs_ < 1000) return true;
    platform::HostStat st = platform::StatHost(file_.string());
    checkedAtMs_ = now;
    checkedOnce_ = true;
    // The size must match the records held: three records mean 864 bytes.
    if (fd_ && fd_->IsOpen() && st.exists && st.device == device_ && st.inode == inode_ &&
        st.size == static_cast<int64_t>(recs_.size() * GroupStatRecord::kSize))
        return true;
    // Only this reference is dropped; a writer at work holds its own, so its file stays open until
    // it is done.
    fd_.reset();
    recs_.clear();
    keys_.clear();
    marked_.clear();
    anyMarked_ = false;
    if (!st.exists && !create) return false;
    auto f = std::make_shared<NsFile>();
    if (f->Open(file_.string(), 2, platform::OpenAction::kOpenOrCreate) != 0) return false;
    // The identity comes from the open handle, since st was taken before the open and knows
    // nothing of a file created by it.
    platform::HostStat opened = f->Stat();
    device_ = opened.device;
    inode_ = opened.inode;
    GroupStatRecord r;
    while (f->ReadExact(r.data(), r.size())) {
        recs_.push_back(r);
        keys_.push_back(Key(r.Name()));
    }
    marked_.assign(recs_.size(), 0);
    fd_ = std::move(f);
    return true;
}

void GroupStats::MarkLocked(std::size_t index) {
    marked_[index] = 1;
    anyMarked_ = true;
}

void GroupStats::WriteMarked(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;  // the thread writing now takes these records too
    writing_ = true;
    for (int round = 0; round < kMaxWriteRounds && anyMarked_; ++round) {
        // The copy keeps the file open during the unlocked writes, even if LoadLocked resets fd_
        // meanwhile.
        std::shared_ptr<NsFile> file = fd_;
        batch_.clear();
        for (std::size_t i = 0; i < marked_.size(); ++i)
            if (marked_[i]) {
                // Records are copied because recs_ may change or move its storage once the lock is
                // released; writing_ keeps other threads out of batch_.
                batch_.emplace_back(i, recs_[i]);
                marked_[i] = 0;
            }
        // Cleared before unlocking, so a mark set during the writes brings another round.
        anyMarked_ = false;
        lock.unlock();
        bool ok = file != nullptr;
        for (const auto& [i, rec] : batch_) {
            if (!ok) break;
            // The index gives the position: record 2 starts at byte 576.
            ok = file->WriteAt(static_cast<int64_t>(i) * static_cast<int64_t>(GroupStatRecord::kSize), rec.data(),
                               rec.size());
        }
        lock.lock();
        // If another thread has reopened the file meanwhile, its new handle is kept.
        if (!ok && fd_ == file) fd_.reset();  // read afresh next time
    }
    writing_ = false;
}

void GroupStats::Flush() {
    std::unique_lock<std::mutex> lock(mu_);
    WriteMarked(lock);
}

// A linear scan; with duplicate names the first record wins.
int GroupStats::FindLocked(std::string_view name) const {
    // The file keeps the first 100 characters of a name.
    std::string key = Key(name.substr(0, std::min<std::size_t>(name.size(), 100)));
    // Record 0 is the file's start stamp, never a group.
    for (std::size_t i = 1; i < keys_.size(); ++i)
        if (keys_[i] == key) return static_cast<int>(i);
    return -1;
}

GroupCounts GroupStats::ReadGroupStats(std::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    GroupCounts c;
    if (!LoadLocked(false)) return c;
    int i = FindLocked(name);
    if (i > 0) c = {recs_[i].ReadCount(), recs_[i].WriteCount(), recs_[i].DenyCount()};
    return c;
}

void GroupStats::UpdateGroupStats(std::string_view name, const GroupCounts& counts) {
    std::unique_lock<std::mutex> lock(mu_);
    UpdateLocked(name, counts);
    WriteMarked(lock);
}

void GroupStats::UpdateLocked(std::string_view name, const GroupCounts& counts) {
    if (!LoadLocked(true)) return;
    // The stamp must go in first, so that the first group gets index 1.
    if (recs_.empty()) {
        GroupStatRecord r0;
        r0.SetName(NowHHMM());
        r0.SetDate(TodayLong());
        recs_.push_back(r0);
        keys_.push_back(Key(r0.Name()));
        marked_.push_back(0);
        MarkLocked(0);
    }
    int i = FindLocked(name);
    if (i < 0) {
        GroupStatRecord r;
        r.SetName(name.substr(0, std::min<std::size_t>(name.size(), 100)));
        recs_.push_back(r);
        keys_.push_back(Key(r.Name()));
        marked_.push_back(0);
        i = static_cast<int>(recs_.size()) - 1;
    }
    // Taken only after the push_back above, which may move the records and would leave an earlier
    // reference dangling.
    GroupStatRecord& r = recs_[static_cast<std::size_t>(i)];
    r.SetReadCount(counts.read);
    r.SetWriteCount(counts.write);
    r.SetDenyCount(counts.deny);
    // The date text is made once a second, not per count.
    if (int64_t secs = platform::NowUnixSeconds(); secs != dateSecs_ || date_.empty()) {
        date_ = TodayLong();
        dateSecs_ = secs;
    }
    r.SetDate(date_);
    MarkLocked(static_cast<std::size_t>(i));
}

void GroupStats::AddGroupStat(std::string_view name, GroupCounter which) {
    std::unique_lock<std::mutex> lock(mu_);
    GroupCounts c;
    if (LoadLocked(true)) {
        int i = FindLocked(name);
        if (i > 0) c = {recs_[i].ReadCount(), recs_[i].WriteCount(), recs_[i].DenyCount()};
    }
    switch (which) {
        case GroupCounter::Read: ++c.read; break;
        case GroupCounter::Write: ++c.write; break;
        case GroupCounter::Deny: ++c.deny; break;
    }
    // UpdateLocked stores whole counts, so the sum is formed under the same lock: 7 reads become
    // 8. UpdateGroupStats would lock mu_ a second time, which std::mutex does not allow.
    UpdateLocked(name, c);
    WriteMarked(lock);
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
    // An empty file still gives a report, with a default record as its stamp and totals of 0.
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
    // 64 bits, so that adding up many 32-bit counts does not overflow.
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
    // Opened only once the text is complete, so a missing statistics file leaves an earlier report
    // untouched.
    if (o.Open((dir / kStatsReportFile).string(), 1, platform::OpenAction::kCreateTruncate) != 0) return false;
    return o.WriteAll(out.data(), out.size());
}

}  // namespace orv
