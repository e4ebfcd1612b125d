// The upload duplicate check over 10 file areas of 10,000 records each (one
// in ten with a long name): the time one check of a name that is not there
// takes, as every upload pays it per file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/tempdir.h"
#include "transfer/uploadchecks.h"

// Times CheckDuplicateFile on a board generated in a temporary directory. The board is written and
// its configuration read back into the global records before the area databases are filled, and
// the clock runs only round the checks themselves. The name looked up differs from each generated
// one, since those start with F and the area number.
int main() {
    using namespace orv;
    constexpr int kAreas = 10, kRecords = 10000;
    test::TempDir dir;
    const std::string fdbDir = dir.Str() + "fdb";
    std::filesystem::create_directories(fdbDir);
    BoardWriter w(dir.Str());
    w.Config().fileDbDir = fdbDir + "/";
    // The constant is a bit number, so it is shifted into a mask.
    for (int a = 1; a <= kAreas; ++a)
        w.AddFileArea({.number = uint16_t(a), .name = "Area", .attributes = 1u << kAreaDupCheckBit, .path = dir.Str()});
    std::string err;
    if (!w.Write(&err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
    ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
    for (int a = 1; a <= kAreas; ++a) {
        test::FdbWriter fw(fdbDir, a);
        for (int i = 0; i < kRecords; ++i) {
            test::FdbFileSpec f;
            f.name = "F" + std::to_string(a) + "_" + std::to_string(i) + ".ZIP";
            f.size = i;
            if (i % 10 == 0) f.longName = "A long file name number " + std::to_string(i) + ".zip";
            fw.Add(f);
        }
        // Write returns an error text; an empty one means success.
        if (std::string e = fw.Write(); !e.empty()) { std::fprintf(stderr, "%s\n", e.c_str()); return 1; }
    }
    const int rounds = 5;
    auto t0 = std::chrono::steady_clock::now();
    int found = 0;
    for (int r = 0; r < rounds; ++r) found += CheckDuplicateFile("NOTHERE.ZIP") ? 1 : 0;
    // Seconds per check, averaged over the five rounds: 0.05 s for 100,000 records would print as
    // 50.0 ms and 2,000,000 records/s.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    std::printf("duplicate check over %d records: %.1f ms per name (%.0f records/s)%s\n", kAreas * kRecords,
                secs * 1000, kAreas * kRecords / secs, found ? " (found?)" : "");
    return 0;
}
