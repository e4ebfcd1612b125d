// The file areas over damaged databases: header, index and description
// files cut short, overwritten with garbage, or with offsets pointing
// anywhere. Listings, searches, tagging by name and the viewer give what
// they can read, never a crash or a hang, and leave the files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "filearea/listing.h"
#include "filearea/search.h"
#include "filearea/tagscreen.h"
#include "filearea/uploaddesc.h"
#include "fileboard.h"

namespace orv {
namespace {

using test::FileBoard;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One seeded damage of one of the three files.
void Damage(std::mt19937& rng, const std::vector<std::string>& paths) {
    const std::string& path = paths[rng() % paths.size()];
    std::string bytes = Read(path);
    switch (rng() % 4) {
        case 0:  // cut short anywhere
            bytes.resize(bytes.empty() ? 0 : rng() % bytes.size());
            break;
        case 1:  // random bytes
            for (int i = 0; i < 40 && !bytes.empty(); ++i) bytes[rng() % bytes.size()] = char(rng());
            break;
        case 2:  // every 32-bit field of a header at a random value (offsets far away or negative)
            for (std::size_t at = 0; at + 4 <= bytes.size(); at += 194) {
                for (std::size_t off : {13u, 17u, 170u, 174u}) {
                    uint32_t v = rng();
                    if (at + off + 4 <= bytes.size()) std::memcpy(&bytes[at + off], &v, 4);
                }
            }
            break;
        default:  // length bytes of the strings at their maximum
            for (std::size_t at = 0; at < bytes.size(); at += 97) bytes[at] = char(0xFF);
            break;
    }
    Write(path, bytes);
}

TEST(DamagedFileDatabases, ListingsSearchesAndTaggingSurvive) {
    FileBoard b;
    std::vector<test::FdbFileSpec> files;
    for (int i = 1; i <= 60; ++i) {
        test::FdbFileSpec f;
        f.name = "F" + std::to_string(i) + ".ZIP";
        f.size = 1000 * i;
        f.description = "file number " + std::to_string(i) + "\nsecond line";
        if (i % 7 == 0) f.longName = "A long file name number " + std::to_string(i) + ".zip";
        f.keywords[0] = "KEY" + std::to_string(i % 5);
        files.push_back(f);
    }
    test::FdbWriter fw(b.fdbDir, 1);
    for (const auto& f : files) fw.Add(f);
    const std::vector<std::string> paths = {fw.HdrPath(), fw.IdxPath(), fw.TxtPath()};
    std::mt19937 rng(20261227);
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(fw.Write(), "");
        for (int d = 0; d <= int(rng() % 3); ++d) Damage(rng, paths);
        std::vector<std::string> before;
        for (const auto& p : paths) before.push_back(Read(p));
        ClearTagList(TagListHandle());
        b.ts.line.ClearSent();
        b.ts.line.KeysAfter(100, "\r\r\r\r");
        ListFiles("1", kSearchAll, true);
        b.ts.line.KeysAfter(100, "key2\r\r\r\r");
        ListFiles("1", kSearchText, true);
        b.ts.line.KeysAfter(100, "f1*\r\r\r\r");
        ListFiles("1", kSearchName, true);
        b.ts.line.Keys("YNYNQ\r\r");
        AddTagsByName("F1*.ZIP", 1, false, false, false);
        EXPECT_LE(TagCount(*TagListHandle()), kMaxTags) << "round " << round;
        FindFileRecord(true, "*", 1);
        // Reading changed nothing on disk.
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(Read(paths[i]), before[i]) << "round " << round;
        EXPECT_LT(b.ts.line.Sent().size(), 4u * 1024 * 1024) << "round " << round;
    }
}

}  // namespace
}  // namespace orv
