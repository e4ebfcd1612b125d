/*
 * Reads, writes and searches the fixed-size event records, and copies the pending one in and out
 * of the session record. FindPendingEvent loads the whole file and picks a record number, which
 * callers can hand to the single-record functions. Start times are compared as minutes of the day.
 */
#include "session/events.h"

#include <memory>
#include <vector>

#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "core/fileobj.h"
#include "core/fileretry.h"
#include "core/strings.h"

namespace orv {

bool EventRecord::Disabled() const {
    const std::string t = TrimStr(StartTime());
    return t.empty() || UpperStrAscii(t) == "NONE";
}

EventRecord ExitinfoEvent(const ExitinfoRecord& ex) {
    EventRecord ev;
    ex.GetBytes(kExitinfoEventOffset, ev.data(), ev.size());
    return ev;
}

void SetExitinfoEvent(ExitinfoRecord& ex, const EventRecord& ev) {
    ex.SetBytes(kExitinfoEventOffset, ev.data(), ev.size());
}

// Two digits are required on each side: 07:05 gives 425, while 7:05 and 24:00 give -1.
int ParseHhMm(std::string_view s) {
    if (s.size() != 5 || s[2] != ':') return -1;
    for (int i : {0, 1, 3, 4})
        if (s[i] < '0' || s[i] > '9') return -1;
    const int h = (s[0] - '0') * 10 + (s[1] - '0');
    const int m = (s[3] - '0') * 10 + (s[4] - '0');
    if (h > 23 || m > 59) return -1;
    return h * 60 + m;
}

bool ReadEventRecord(const std::string& name, int n, EventRecord& out) {
    // Without this test, n - 1 would wrap to a huge offset for 0. Record 3 starts at byte 38, and
    // a partly read record counts as a failure.
    if (n < 1) return false;
    return datafile::ReadAt(name, uint64_t(n - 1) * out.size(), out.data(), out.size()) ==
           int64_t(out.size());
}

bool WriteEventRecord(const std::string& name, int n, const EventRecord& ev) {
    if (n < 1) return false;
    std::unique_ptr<FileObj> f;
    // The record size is given at the open, so the seek below counts in records, not bytes.
    if (OpenFileRetry(f, name, int32_t(ev.size()), kModeReadWriteDenyNone, false, false) != 0) {
        CloseFileRetry(f);
        return false;
    }
    bool ok = SeekRetry(f, n - 1) == 0 && BlockWriteRetry(f, ev.data(), 1) == 0;
    CloseFileRetry(f);
    return ok;
}

PendingEvent FindPendingEvent(const std::string& name, int minuteOfDay, std::string_view todayMmDdYy) {
    PendingEvent best;
    std::vector<uint8_t> bytes;
    if (!datafile::ReadAll(name, bytes)) return best;
    // Bytes after the last whole record are ignored.
    const std::size_t count = bytes.size() / EventRecord::kSize;
    for (std::size_t i = 0; i < count; ++i) {
        EventRecord ev;
        ev.SetBytes(0, bytes.data() + i * ev.size(), ev.size());
        // This must precede the parse, since NONE is not a time and would make the whole file
        // count as damaged.
        if (ev.Disabled()) continue;
        const int start = ParseHhMm(ev.StartTime());
        if (start < 0) return PendingEvent{};  // damaged file: no event at all
        if (ev.LastRunDate() == todayMmDdYy || start < minuteOfDay) continue;
        const int32_t to = start - minuteOfDay;
        // At minute 600, with starts 09:00, 23:00 and 11:30, the result is record 3 with 90
        // minutes to go. Of two equal start times the first record is kept.
        if (best.number == 0 || to < best.minutesTo) {
            best.number = int(i + 1);
            best.record = ev;
            best.minutesTo = to;
        }
    }
    return best;
}

}  // namespace orv
