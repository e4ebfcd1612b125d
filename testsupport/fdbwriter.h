// Writes a file area's database (fdb<area>.hdr, .idx and .txt in the HDR,
// IDX and TXT sub-directories) from a list of files, straight from the
// documented layouts and with its own byte and key code, so that tests can
// compare what the board's file-database objects write and read against an
// independent writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct FdbFileSpec {
    std::string name;                 // 8.3 name
    int32_t size = 0;
    int32_t field17 = 0;
    std::string uploader;
    int32_t uploadDate = 0;           // packed DOS date and time
    int32_t fileDate = 0;
    int32_t lastDownload = 0;
    uint16_t timesDownloaded = 0;
    uint8_t attribute = 0;
    std::string password;
    std::array<std::string, 5> keywords{};
    uint16_t cost = 0;
    std::string description;          // "" = none (offset -1)
    std::string longName;             // "" = none (offset 0)
};

class FdbWriter {
public:
    // fdbDir: the Linux directory that the configuration names as the
    // file-database directory.
    FdbWriter(std::string fdbDir, int32_t area) : dir_(std::move(fdbDir)), area_(area) {}
    void Add(const FdbFileSpec& f) { files_.push_back(f); }
    // Writes the three files anew; "" or the reason of a failure.
    std::string Write() const;

    // The bytes each file gets (what Write puts on disk).
    void Build(std::vector<uint8_t>& hdr, std::vector<uint8_t>& idx, std::vector<uint8_t>& txt) const;
    std::string HdrPath() const;
    std::string IdxPath() const;
    std::string TxtPath() const;

private:
    std::string dir_;
    int32_t area_;
    std::vector<FdbFileSpec> files_;
};

}  // namespace orv::test
