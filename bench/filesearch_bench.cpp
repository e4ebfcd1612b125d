// Keyword search over a file area of 100,000 records: every index record is
// read, its description loaded and the text filter applied, as the file
// listing's keyword search does. Prints the records per second.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "boarddata/config.h"
#include "boarddata/filedb.h"
#include "filearea/search.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/tempdir.h"

// Fills one file area of a temporary board with generated records, then times three search texts
// over it. Each text gets its own pass with a newly opened database, so the opening is part of the
// time. Within a pass a record is read first, then its description, and both go to the matcher.
int main() {
    using namespace orv;
    constexpr int kRecords = 100000;
    test::TempDir dir;
    std::string fdbDir = dir.Str() + "fdb";
    std::filesystem::create_directories(fdbDir);
    BoardWriter w(dir.Str());
    w.Config().fileDbDir = fdbDir + "/";
    std::string err;
    if (!w.Write(&err)) { std::fprintf(stderr, "%s\n", err.c_str()); return 1; }
    ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);

    test::FdbWriter fw(fdbDir, 1);
    for (int i = 0; i < kRecords; ++i) {
        test::FdbFileSpec f;
        f.name = "F" + std::to_string(i) + ".ZIP";
        f.size = i * 17;
        f.uploadDate = 0x58210000;
        // Of the 100,000 records 1,031 carry the keyword GAME (i = 0, 97, 194 and so on) and 2,000
        // mention a game in the description; 21 have both, where i is a multiple of 4,850.
        f.keywords[0] = i % 97 == 0 ? "GAME" : "TOOL";
        f.description = "File number " + std::to_string(i) + ", a collection of utilities for the board\n"
                        "with a second line that " + (i % 50 == 0 ? "holds a game" : "says little");
        fw.Add(f);
    }
    if (std::string e = fw.Write(); !e.empty()) { std::fprintf(stderr, "%s\n", e.c_str()); return 1; }

    for (const char* text : {"GAME", "+GAME -DEMO", "ZIP"}) {
        auto t0 = std::chrono::steady_clock::now();
        FdbFileObj db;
        db.Init(1, false);
        int32_t count = db.RecordCount(), hits = 0;
        for (int32_t n = 0; n < count; ++n) {
            db.Read(n);
            // The offset call takes no record number: it depends on the record just read, so
            // Read(n) has to come first.
            db.LoadDescription(db.GetDescOffset());
            std::string desc = db.CopyDescription();
            if (MatchIdxRecord(kSearchText, db.Index(), desc.c_str(), text, false, "")) ++hits;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("search \"%s\": %d records, %d hits, %.3f s (%.0f records/s)\n", text, count, hits, s,
                    count / s);
    }
    return 0;
}
