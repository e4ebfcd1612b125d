// Archive listing: a 10,000-member ZIP from the detection buffer to the
// last member (read the buffer, detect, Scan, FindFirst/FindNext to the end).
//
//     build/bench/orv_archive_bench [members] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/detect.h"
#include "archive/registry.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/tempdir.h"

// Writes a ZIP of generated members into a temporary directory, then times several rounds over
// that same file. Each round starts with a fresh buffer, while one registry serves them all;
// building the archive and registering the formats stay outside the clock. The exit code is 0 only
// when the last round listed as many entries as were asked for.
int main(int argc, char** argv) {
    const int members = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<orv::test::ArchiveMember> m;
    for (int i = 0; i < members; ++i) {
        char name[32];
        // The index keeps the names distinct: i = 123 gives DIR23/FILE00123.TXT, with 20 + 123 %
        // 40 = 23 bytes of data.
        std::snprintf(name, sizeof name, "DIR%02d/FILE%05d.TXT", i % 50, i);
        m.push_back({.name = name, .data = std::string(std::size_t(20 + i % 40), 'x'), .method = 8});
    }
    orv::test::TempDir dir;
    const auto path = dir / "big.zip";
    orv::test::BuildZip(m).WriteTo(path);

    orv::ArchiveRegistry registry;
    orv::RegisterArchiveFormats(registry);
    std::vector<double> ms;
    std::size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        orv::ArchiveBuffer buf;
        const int32_t n = orv::ReadArchiveBuffer(path.string(), buf);
        orv::ArchiveObj* obj = registry.Detect(path.string(), buf, n);
        listed = obj ? orv::ListArchive(*obj).size() : 0;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // With 20 rounds the median is the value at index 10, the upper of the two middle times.
    std::sort(ms.begin(), ms.end());
    std::printf("ZIP of %d members (%zu listed, %lld bytes): median %.2f ms, best %.2f ms, worst %.2f ms over %d rounds\n",
                members, listed, static_cast<long long>(std::filesystem::file_size(path)), ms[ms.size() / 2], ms.front(),
                ms.back(), rounds);
    return listed == std::size_t(members) ? 0 : 1;
}
