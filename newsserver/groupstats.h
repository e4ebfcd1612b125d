// Per-newsgroup counters in NWSGROUP.STA and the report NWSSTATS.TXT.
//
// NWSGROUP.STA holds 288-byte records. Record 0 carries the time (HH:MM, in
// the name field) and date the file was started; each following record holds
// one group's name, Read#, Write# and Deny# and the date of its last update.
// Group names are compared trimmed and upper-cased.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "newsserver/nsfile.h"

namespace orv {

struct GroupStatRecord : FixedRecord<288> {
    std::string Name() const { return GetPStr(0, 100); }
    int32_t ReadCount() const { return GetI32(101); }
    int32_t WriteCount() const { return GetI32(105); }
    int32_t DenyCount() const { return GetI32(109); }
    std::string Date() const { return GetPStr(113, 10); }
    void SetName(std::string_view s) { SetPStr(0, 100, s); }
    void SetReadCount(int32_t v) { SetI32(101, v); }
    void SetWriteCount(int32_t v) { SetI32(105, v); }
    void SetDenyCount(int32_t v) { SetI32(109, v); }
    void SetDate(std::string_view s) { SetPStr(113, 10, s); }
};
static_assert(sizeof(GroupStatRecord) == 288);

inline constexpr const char* kGroupStatsFile = "NWSGROUP.STA";
inline constexpr const char* kStatsReportFile = "NWSSTATS.TXT";

enum class GroupCounter { Read, Write, Deny };

struct GroupCounts {
    int32_t read = 0, write = 0, deny = 0;
};

class GroupStats {
public:
    explicit GroupStats(std::filesystem::path file = kGroupStatsFile);
    ~GroupStats() { Flush(); }
    GroupStats(const GroupStats&) = delete;
    GroupStats& operator=(const GroupStats&) = delete;

    // The counters of a group; all 0 when the file or the group is missing.
    GroupCounts ReadGroupStats(std::string_view name);
    // Stores the counters of a group with today's date.
    void UpdateGroupStats(std::string_view name, const GroupCounts& counts);
    // Adds 1 to one counter of a group, as one step under the lock.
    void AddGroupStat(std::string_view name, GroupCounter which);
    // Writes any changed record that no count has written yet (the server
    // calls it now and then and when it stops).
    void Flush();

private:
    // The file stays open for the process and its records are kept in
    // memory; a changed record is one positioned write. At most once a
    // second the name is looked at again: a file removed, replaced or
    // changed in size by somebody else is read afresh.
    //
    // A count changes the record under the lock and marks it; the writes are
    // made outside the lock by one thread at a time: the thread that finds
    // nobody writing writes every marked record, and again while others mark
    // more meanwhile. So the sessions never wait for each other's writes,
    // and when a count returns its record is written or being written.
    bool LoadLocked(bool create);
    void UpdateLocked(std::string_view name, const GroupCounts& counts);
    int FindLocked(std::string_view name) const;
    void MarkLocked(std::size_t index);
    void WriteMarked(std::unique_lock<std::mutex>& lock);
    std::filesystem::path file_;
    std::mutex mu_;
    std::shared_ptr<NsFile> fd_;
    uint64_t device_ = 0, inode_ = 0;
    int64_t checkedAtMs_ = 0;
    bool checkedOnce_ = false;
    std::vector<GroupStatRecord> recs_;
    std::vector<std::string> keys_;  // each record's name, trimmed and upper-cased
    std::vector<uint8_t> marked_;    // per record: changed and not yet written
    bool anyMarked_ = false;
    bool writing_ = false;
    std::vector<std::pair<std::size_t, GroupStatRecord>> batch_;  // the writer's copy
    int64_t dateSecs_ = 0;
    std::string date_;  // today's date as stored, made at dateSecs_
};

// Writes NWSSTATS.TXT (in `dir`) from NWSGROUP.STA; false (no report) when
// NWSGROUP.STA cannot be opened.
bool WriteGroupStatistics(const std::filesystem::path& dir = ".");

// The fixed-width row of the report: name 50, Read# 5, two blanks, Write# 5,
// two blanks, Deny# 5, each left-aligned and cut to its width.
std::string StatsReportRow(std::string_view name, std::string_view read, std::string_view write,
                           std::string_view deny);

}  // namespace orv
