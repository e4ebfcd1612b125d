// Archives made by the Debian archivers, and the fixture builder's output,
// listed by us and by the archivers' own listers: the same names and sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "archive/tests/listing.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

struct Member {
    std::string name;
    uint64_t original = 0;
    std::optional<uint64_t> packed;  // where the peer shows it
    // Packed sizes count only when both sides have one, so equality does not carry over: a/5
    // equals a, and a equals a/6, yet a/5 and a/6 differ.
    bool operator==(const Member& o) const {
        return name == o.name && original == o.original && (!packed || !o.packed || *packed == *o.packed);
    }
};

std::ostream& operator<<(std::ostream& os, const Member& m) {
    os << m.name << " " << m.original;
    if (m.packed) os << "/" << *m.packed;
    return os;
}

// Returns standard output only. The exit status is dropped, so a command that fails to run looks
// like one that printed nothing, and callers must check for an empty result.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Skips the test on a developer machine without the archiver; in CI a
// missing archiver is a failure.
#define REQUIRE_TOOLS(...)                                                          \
    for (const char* tool : {__VA_ARGS__}) {                                        \
        if (!HaveTool(tool)) {                                                      \
            if (std::getenv("CI") != nullptr) FAIL() << tool << " is not installed"; \
            GTEST_SKIP() << tool << " is not installed";                            \
        }                                                                           \
    }

// The three numbers are capture groups of the pattern, with packed 0 for a peer whose packed size
// is not taken. A line must match as a whole, which drops headings and rulers. The size groups
// must capture digits, since stoull throws on anything else.
std::vector<Member> Lines(const std::string& text, const std::regex& re, int name, int original, int packed) {
    std::vector<Member> out;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // The match has to reach the end of the line, and '.' does not match \r in this grammar,
        // so a line ending in \r\n would be lost.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!std::regex_match(line, m, re)) continue;
        Member e{m[std::size_t(name)].str(), std::stoull(m[std::size_t(original)].str()), std::nullopt};
        if (packed > 0) e.packed = std::stoull(m[std::size_t(packed)].str());
        out.push_back(e);
    }
    return out;
}

std::vector<Member> UnzipV(const std::string& file) {
    // The eight hex digits of the CRC are what tell a member line from the totals. The ratio may
    // be negative, for a member that grew when packed.
    static const std::regex re(R"(\s*(\d+)\s+\S+\s+(\d+)\s+-?\d+%\s+\S+\s+\S+\s+[0-9a-f]{8}\s+(.+))");
    return Lines(Shell("unzip -v '" + file + "'"), re, 3, 1, 2);
}
std::vector<Member> ArjL(const std::string& file) {
    // Nothing may come before the name, so indented lines do not match.
    static const std::regex re(R"((\S+)\s+(\d+)\s+(\d+)\s+\d\.\d+\s+.*)");
    return Lines(Shell("arj l '" + file + "'"), re, 1, 2, 3);
}
std::vector<Member> LhasaV(const std::string& file) {
    // The packed size comes before the original one here. It is matched but not taken: the 0 below
    // leaves Member::packed empty, and the comparison passes over it.
    static const std::regex re(R"(\S+\s+(\d+)\s+(\d+)\s+\S+%\s+-l\w\w-\s+[0-9a-f]{4}\s+\w{3}\s+\d+\s+\S+\s+(.+))");
    return Lines(Shell("lhasa v '" + file + "'"), re, 3, 2, 0);
}
std::vector<Member> NomarchLv(const std::string& file) {
    // The packed size is group 2 and the original size group 3, the reverse of ArjL, hence the
    // swapped numbers below.
    static const std::regex re(R"((\S+)\s*\t\d+ \(\w+\)\t\s*(\d+)\s+(\d+)\s+.*)");
    return Lines(Shell("nomarch -lv '" + file + "'"), re, 1, 3, 2);
}
std::vector<Member> SevenZip(const std::string& file) {
    std::vector<Member> out;
    std::istringstream in(Shell("7z l -slt '" + file + "'"));
    std::string line;
    // The archive has a Path line of its own above the row of dashes, which would count as a
    // member if reading began earlier.
    bool inFiles = false;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) inFiles = true;
        if (!inFiles) continue;
        // Path opens a new member, and the size lines after it fill in the last one opened. A
        // packed size can be blank, so the length test keeps an empty string from stoull, which
        // would throw.
        if (line.rfind("Path = ", 0) == 0) out.push_back({line.substr(7), 0, std::nullopt});
        else if (!out.empty() && line.rfind("Size = ", 0) == 0) out.back().original = std::stoull(line.substr(7));
        else if (!out.empty() && line.rfind("Packed Size = ", 0) == 0 && line.size() > 14)
            out.back().packed = std::stoull(line.substr(14));
    }
    return out;
}
std::vector<Member> Lsar(const std::string& file) {
    static const std::regex re(R"(\s*\d+\.\s+\S+\s+(\d+)\s+\S+%\s+\S+\s+\S+\s+\S+\s+(.+))");
    return Lines(Shell("lsar -l '" + file + "'"), re, 2, 1, 0);
}

// Brings our listing into the peers' form, in listing order, which the vector comparison also
// checks. Without withPacked the packed size stays empty and is not compared.
std::vector<Member> Ours(const Listing& l, bool withPacked = true) {
    std::vector<Member> out;
    for (const auto& e : l.members)
        out.push_back({e.Name, e.OriginalSize, withPacked ? std::optional<uint64_t>(e.PackedSize) : std::nullopt});
    return out;
}

class Peers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        // 2000 numbered lines make 8893 bytes (18 + 270 + 3600 + 5005), long and regular enough to
        // compress.
        for (int i = 1; i <= 2000; ++i) text += std::to_string(i) + "\n";
        WriteFileString(dir / "b.txt", text);
        WriteFileString(dir / "a.txt", "hello world hello world hello\n");
        std::string noise;
        // A fixed start value gives the same noise on every run. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        uint32_t x = 12345;
        for (int i = 0; i < 1000; ++i) {
            x = x * 1103515245u + 12345u;
            noise += char(x >> 24);
        }
        WriteFileString(dir / "c.bin", noise);
        dir.MakeDir("sub");
        WriteFileString(dir / "sub" / "d.txt", "in a directory\n");
    }
    // Runs a shell command in the directory; the archive must exist after.
    std::string Make(const std::string& cmd, const std::string& archive) {
        // The parentheses make the redirect cover the whole command, while a redirect inside it,
        // such as the one that writes piped.zip, still holds. Shell drops the exit status, so a
        // failed command shows up as a missing archive.
        Shell("cd '" + dir.path().string() + "' && (" + cmd + ") >/dev/null");
        const auto p = dir / archive;
        EXPECT_TRUE(std::filesystem::exists(p)) << cmd;
        return p.string();
    }
    TempDir dir;
};

TEST_F(Peers, Zip) {
    REQUIRE_TOOLS("zip", "unzip");
    struct Case { const char* cmd; const char* file; const char* tag; };
    // The tag follows the highest version a member needs, and only 20 exactly gives ZIP2. Stored
    // files need 10, so ZIP1; deflate needs 20, so ZIP2; ZIP64 needs 45, so ZIP1 again.
    const Case cases[] = {
        {"zip -q -0 stored.zip a.txt b.txt c.bin", "stored.zip", "ZIP1"},
        {"zip -q -9 deflated.zip a.txt b.txt sub/d.txt", "deflated.zip", "ZIP2"},
        {"zip -q -fz zip64.zip a.txt b.txt", "zip64.zip", "ZIP1"},
    };
    for (const auto& c : cases) {
        const std::string file = Make(c.cmd, c.file);
        const Listing l = ListFile(file);
        ASSERT_TRUE(l.detected) << c.cmd;
        EXPECT_EQ(l.tag, c.tag) << c.cmd;
        const auto peer = UnzipV(file);
        // Two empty lists would compare equal, so a peer whose output no longer fits the pattern
        // has to fail here.
        EXPECT_FALSE(peer.empty());
        EXPECT_EQ(Ours(l), peer) << c.cmd;
    }
    // Written to a pipe: sizes follow the data in descriptors. The first
    // member is listed and the walk ends in its data.
    const std::string piped = Make("zip -q - a.txt b.txt | cat > piped.zip", "piped.zip");
    const Listing l = ListFile(piped);
    ASSERT_EQ(l.members.size(), 1u);
    // Only the name is compared: unzip takes its sizes from the central directory, which our walk
    // does not reach here.
    EXPECT_EQ(l.members[0].Name, UnzipV(piped).at(0).name);
    EXPECT_EQ(l.tag, "ZIP2");
}

TEST_F(Peers, SevenZip) {
    REQUIRE_TOOLS("7z");
    const std::string zip = Make("7z a -tzip -bd seven.zip a.txt b.txt c.bin", "seven.zip");
    const Listing l = ListFile(zip);
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveZip);
    EXPECT_EQ(Ours(l), SevenZip(zip));
    // A 7z archive is no format of ours.
    EXPECT_FALSE(ListFile(Make("7z a -t7z -bd seven.7z a.txt b.txt", "seven.7z")).detected);
}

TEST_F(Peers, Arj) {
    REQUIRE_TOOLS("arj");
    for (const char* method : {"-m0", "-m1"}) {
        // The method is part of the file name, giving made-m0.arj and made-m1.arj. With one name,
        // the second round would add to the first round's archive.
        const std::string file = Make(std::string("arj a ") + method + " -y made" + method + ".arj a.txt b.txt c.bin",
                                      std::string("made") + method + ".arj");
        const Listing l = ListFile(file);
        ASSERT_TRUE(l.detected) << method;
        EXPECT_EQ(l.formatId, kArchiveArj);
        const auto peer = ArjL(file);
        EXPECT_EQ(peer.size(), 3u);
        EXPECT_EQ(Ours(l), peer) << method;
        if (std::string(method) == "-m0") {
            for (const auto& e : l.members) EXPECT_EQ(e.Method, "Stored    ");
        }
    }
}

TEST_F(Peers, Lha) {
    REQUIRE_TOOLS("lha", "lhasa");
    // jlha writes header level 2 unless told otherwise.
    struct Case { const char* cmd; const char* file; const char* typeName; };
    // The type name depends on the header level: level 0 has its own, while levels 1 and 2 share
    // one.
    const Case cases[] = {
        {"lha a0 level0.lzh a.txt b.txt c.bin", "level0.lzh", "LHArc/LA"},
        {"lha a1 level1.lzh a.txt b.txt c.bin", "level1.lzh", "LHA"},
        {"lha a level2.lzh a.txt b.txt c.bin", "level2.lzh", "LHA"},
    };
    for (const auto& c : cases) {
        const std::string file = Make(c.cmd, c.file);
        const Listing l = ListFile(file);
        ASSERT_TRUE(l.detected) << c.cmd;
        EXPECT_EQ(l.typeName, c.typeName) << c.cmd;
        const auto peer = LhasaV(file);
        EXPECT_EQ(peer.size(), 3u) << c.cmd;
        // A level-1 header counts its extensions in the packed size; compare
        // names and original sizes.
        EXPECT_EQ(Ours(l, false), peer) << c.cmd;
    }
}

TEST_F(Peers, Arc) {
    REQUIRE_TOOLS("arc", "nomarch");
    const std::string file = Make("arc a made.arc a.txt b.txt c.bin", "made.arc");
    const Listing l = ListFile(file);
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveArc);
    const auto peer = NomarchLv(file);
    EXPECT_EQ(peer.size(), 3u);
    EXPECT_EQ(Ours(l), peer);
    // Stops the test before members[2] is read from a shorter list.
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[2].Method, "Stored    ");  // noise does not pack
}

TEST_F(Peers, BuilderOutputListsInTheArchivers) {
    REQUIRE_TOOLS("unzip", "arj", "lhasa", "nomarch", "lsar");
    const std::vector<ArchiveMember> m = {
        {.name = "alpha.txt", .data = "alpha alpha alpha", .method = 0},
        {.name = "beta.dat", .data = std::string(300, 'b'), .method = 0},
    };
    // Each row ties an image to the parser of the archiver that must read it. packed is false for
    // the parsers that give no packed size.
    struct Case {
        const char* file;
        ArchiveImage image;
        std::vector<Member> (*peer)(const std::string&);
        bool packed;
    };
    const Case cases[] = {
        {"b.zip", BuildZip(m), UnzipV, true},
        {"b.arj", BuildArj(m), ArjL, true},
        {"b0.lzh", BuildLha(m), LhasaV, false},
        {"b1.lzh", BuildLha(m, {.lhaLevel = 1}), LhasaV, false},
        {"b.arc", BuildArc(m), NomarchLv, true},
        {"b.rar", BuildRar(m), Lsar, false},
    };
    for (const auto& c : cases) {
        c.image.WriteTo(dir / c.file);
        const std::string file = (dir / c.file).string();
        // Expecting two members keeps an archiver that rejects the image, and so prints no member
        // lines, from going unnoticed.
        const auto peer = c.peer(file);
        EXPECT_EQ(peer.size(), 2u) << c.file;
        EXPECT_EQ(Ours(ListFile(file), c.packed), peer) << c.file;
    }
}

}  // namespace
}  // namespace orv::test
