/*
 * Checks DOS-style directory searches on a host file system that tells upper and lower case apart.
 * Each test builds its own temporary directory and searches it with masks and paths whose case
 * often differs from the disk. FindEntries returns all matches as a list, while DirSearch hands
 * them out one at a time through First and Next. The tests sort names before comparing, so they
 * rely on no search order.
 */
#include "platform/dirsearch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::platform {
namespace {

using test::TempDir;

TEST(HostWildcardMatch, Table) {
    // "*.*" also matches a name without a dot, "?" before the dot stands for exactly one character
    // in "?.DAT", and a mask must cover the whole name, so "*.txt" rejects notes.txt.bak.
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},      {"*", "a.b.c", true},       {"*.TXT", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false}, {"RIVOZ*.*", "RIVOZ12.5", true}, {"RIVOZ*.*", "rivoz3", true},
        {"?.DAT", "a.dat", true},     {"?.DAT", "ab.dat", false}, {"NODE1.RA", "node1.ra", true},
        {"A*B", "AxxB", true},        {"A*B", "AxxC", false},     {"*.J??", "x.JHR", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HostWildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// The sort goes by byte value, so expected lists put a leading dot first, then capitals, then
// small letters.
std::vector<std::string> Names(const std::vector<DirEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FindEntries, MasksAttributesAndCase) {
    TempDir dir;
    test::WriteFileString(dir / "a.txt", "12345");
    test::WriteFileString(dir / "B.TXT", "");
    test::WriteFileString(dir / ".hidden.txt", "");
    test::WriteFileString(dir / "c.doc", "");
    dir.MakeDir("Sub.txt");
    std::string root = dir.path().string();

    // .hidden.txt and Sub.txt fit the mask too, but these attributes do not ask for hidden files
    // or directories. kAttrAnyFile below brings in both.
    EXPECT_EQ(Names(FindEntries(root + "\\*.TXT", kAttrReadOnly | kAttrArchive)),
              (std::vector<std::string>{"B.TXT", "a.txt"}));
    EXPECT_EQ(Names(FindEntries(root + "\\*.txt", kAttrAnyFile)),
              (std::vector<std::string>{".hidden.txt", "B.TXT", "Sub.txt", "a.txt"}));
    // Attribute 0 still finds ordinary files, and the entry carries the name as spelled on disk,
    // not as searched.
    auto one = FindEntries(root + "\\A.TXT", 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "a.txt");
    EXPECT_EQ(one[0].size, 5);
    EXPECT_EQ(one[0].attr & kAttrDirectory, 0);
    auto sub = FindEntries(root + "\\sub.txt", kAttrDirectory);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_NE(sub[0].attr & kAttrDirectory, 0);
    EXPECT_TRUE(FindEntries(root + "\\none.*", kAttrAnyFile).empty());
}

TEST(FindEntries, ReadOnlyAttributeAndDirectoryCase) {
    TempDir dir;
    dir.MakeDir("Files");
    test::WriteFileString(dir / "Files/ro.dat", "");
    ::chmod((dir / "Files/ro.dat").c_str(), 0444);
    // The directory part is matched without regard to case as well, and a read-only file is found
    // even though the attribute argument does not ask for it.
    auto e = FindEntries(dir.path().string() + "\\FILES\\RO.DAT", 0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(e[0].attr & kAttrReadOnly, 0);
}

TEST(FindEntries, NulTellsADirectoryExists) {
    TempDir dir;
    dir.MakeDir("Msg");
    std::string root = dir.path().string();
    // No file called nul exists here: the single entry only says that the directory does, even
    // with attribute 0.
    EXPECT_EQ(FindEntries(root + "\\MSG\\nul", kAttrAnyFile).size(), 1u);
    EXPECT_EQ(FindEntries(root + "\\msg\\NUL", 0).size(), 1u);
    EXPECT_TRUE(FindEntries(root + "\\none\\nul", kAttrAnyFile).empty());
}

TEST(DirSearch, FirstAndNext) {
    TempDir dir;
    test::WriteFileString(dir / "1.q-a", "");
    test::WriteFileString(dir / "2.q-a", "");
    DirSearch s;
    std::vector<std::string> seen;
    for (bool ok = s.First(dir.path().string() + "/*.Q-A", kAttrAnyFile); ok; ok = s.Next())
        seen.push_back(s.Entry().name);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"1.q-a", "2.q-a"}));
    // The same object can start a new search, and First returns false when nothing matches.
    EXPECT_FALSE(s.First(dir.path().string() + "/*.zip", kAttrAnyFile));
}

}  // namespace
}  // namespace orv::platform
