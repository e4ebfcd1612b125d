/*
 * Loads the limits records and picks the one that applies to a caller. ReadLimitsFile fills a
 * vector in file order, and SelectLimits relies on that order being ascending by level. The chosen
 * record then finds its download limit through the speed table. Capping is a separate step that
 * the reader does not do.
 */
#include "session/limits.h"

#include <array>

#include "core/fileobj.h"
#include "core/fileretry.h"

namespace orv {

namespace {
// Byte offsets into the record. CapWords handles offset 67 on its own.
constexpr std::array<std::size_t, 23> kLimitWords = {2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24,
                                                     26, 28, 30, 38, 40, 42, 44, 46, 48, 63, 65};
}  // namespace

void LimitsRecord::CapWords() {
    for (std::size_t off : kLimitWords)
        if (GetU16(off) > kUnlimited) SetU16(off, kUnlimited);
    if (GetU16(67) > kUnlimited) SetU16(67, kUnlimited);
}

std::size_t LimitsRecord::SpeedWordOffset(uint16_t s) {
    // Must come first: 11520 would otherwise pass the test for below 12000 and get offset 14, the
    // band of 9600.
    if (s == 11520) return 67;
    if (s < 300) return 26;
    if (s < 1200) return 4;
    if (s < 2400) return 6;
    if (s < 4800) return 8;
    if (s < 7200) return 10;
    if (s < 9600) return 12;
    if (s < 12000) return 14;
    if (s < 14400) return 16;
    if (s < 16800) return 18;
    if (s < 19200) return 20;
    if (s < 21600) return 22;
    if (s < 26400) return 38;
    if (s < 28800) return 42;
    if (s < 31200) return 44;
    if (s < 33600) return 63;
    if (s < 38400) return 65;
    if (s < 57600) return 24;
    if (s < 64000) return 46;
    return 48;
}

uint16_t LimitsRecord::DownloadLimitFor(uint16_t speed) const { return GetU16(SpeedWordOffset(speed)); }

bool ReadLimitsFile(const std::string& name, std::vector<LimitsRecord>& out, int32_t* error) {
    out.clear();
    std::unique_ptr<FileObj> f;
    const int32_t rc = OpenFileRetry(f, name, int32_t(LimitsRecord::kSize), kModeReadDenyNone, false, false);
    if (rc != 0) {
        if (error) *error = rc;
        CloseFileRetry(f);
        return false;
    }
    const int32_t count = f->FileSize();
    out.reserve(std::size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        LimitsRecord r;
        // A short read ends the loop but still counts as success, with the records read so far.
        if (f->BlkRead(r.data(), 1) != 1) break;
        out.push_back(r);
    }
    CloseFileRetry(f);
    if (error) *error = 0;
    return true;
}

LimitsRecord SelectLimits(const std::vector<LimitsRecord>& records, uint16_t level) {
    LimitsRecord zero;
    if (level == 0 || records.empty()) return zero;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const uint16_t l = records[i].Security();
        if (l == level) return records[i];
        // With levels 10, 20 and 50, a wanted 30 stops at 50 and gets the record of 20.
        if (l > level) return records[i == 0 ? 0 : i - 1];
    }
    return records.back();
}

}  // namespace orv
