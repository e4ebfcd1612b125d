// Viewing a file of a file area: archive member lines and totals, GIF facts,
// the file found by the name typed, the listing page's viewer with its
// password, the external viewer with the file as one argument.
#include "filearea/viewing.h"

#include <gtest/gtest.h>

#include "archive/registry.h"
#include "core/syslog.h"
#include "filearea/template.h"
#include "fileboard.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/calldriver.h"
#include "testsupport/childproc.h"

namespace orv {
namespace {

using test::FileBoard;

// Builds the start of a GIF: signature, width and height with the low byte first, the flags, then
// ten zero bytes as filler. A width of 640 is stored as the bytes 128 and 2, since 2 * 256 + 128 =
// 640.
std::string Gif(int w, int h, uint8_t flags) {
    std::string g = "GIF89a";
    g += char(w & 255);
    g += char(w >> 8);
    g += char(h & 255);
    g += char(h >> 8);
    g += char(flags);
    g += std::string(10, '\0');
    return g;
}

TEST(FileViewing, ArchiveEntryLines) {
    // The percentage is the space saved: 333 of 1000 bytes gives 67%, and a packed size larger
    // than the original goes negative, as 150 of 100 gives -50%. Folders are dropped from the
    // name, seconds from the time, and an unknown month becomes 00. A backquote is doubled because
    // a single one starts a colour or column code, and a control character is shown as a dot.
    struct Case {
        std::string name, dateTime;
        uint32_t unpacked, packed;
        std::string want;
    } cases[] = {
        {"A.TXT", "09:05:00 17-Mar-1994", 1000, 333, "`A3:A.TXT`A7:`X15:1000`X24:333`X33:67%`X39:03-17-1994`X50:09:05"},
        {"dir/sub/B.TXT", "23:59:59 01-Dec-2023", 100, 150, "`A3:B.TXT`A7:`X15:100`X24:150`X33:-50%`X39:12-01-2023`X50:23:59"},
        {"C.TXT", "00:00:00 05-?\?\?-1980", 0, 0, "`A3:C.TXT`A7:`X15:1`X24:1`X33: 0%`X39:00-05-1980`X50:00:00"},
        {"A`B\x18.TXT", "12:00:00 31-Jan-2000", 10, 9, "`A3:A``B..TXT`A7:`X15:10`X24:9`X33:10%`X39:01-31-2000`X50:12:00"},
    };
    for (Case& c : cases) {
        ArchiveEntry e;
        e.Name = c.name;
        e.DateTime = c.dateTime;
        e.OriginalSize = c.unpacked;
        e.PackedSize = c.packed;
        // The call also changes the entry: sizes of 0 are raised to 1, which avoids a division by
        // zero and carries into the totals. The two checks after it therefore have to follow the
        // call.
        EXPECT_EQ(ArchiveEntryLine(e), c.want) << c.name;
        EXPECT_GE(e.OriginalSize, 1u);
        EXPECT_GE(e.PackedSize, 1u);
    }
}

TEST(FileViewing, GifFactsAndTheNameTyped) {
    FileBoard b;
    b.Disk("PIC.GIF", Gif(640, 480, 0xF7));
    b.Disk("SMALL.GIF", Gif(32, 16, 0x80));
    int32_t w = 0, h = 0, colours = 0;
    ASSERT_TRUE(ReadGifHeader(b.files + "PIC.GIF", w, h, colours));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The low three bits of the flags give the colours as a power of two: 0xF7 holds 7, so 2 to
    // the power 8 is 256, while 0x80 holds 0 and gives 2.
    EXPECT_EQ(colours, 256);
    ASSERT_TRUE(ReadGifHeader(b.files + "SMALL.GIF", w, h, colours));
    EXPECT_EQ(colours, 2);
    EXPECT_FALSE(ReadGifHeader(b.files + "MISSING.GIF", w, h, colours));
    // PIC finds PIC.GIF by PIC.*, PIC.GI by PIC.GI*.
    for (const char* typed : {"PIC", "PIC.GI", "pic.gif"}) {
        b.ts.line.ClearSent();
        b.ts.line.Keys(std::string(typed) + "\r\r");
        // With an empty name the caller is asked for one, so two Enters are queued: one ends the
        // name, the other answers the prompt after the view. The dimensions in the output show
        // that each spelling led to PIC.GIF.
        EXPECT_TRUE(ViewArchive("1", true, "")) << typed;
        EXPECT_NE(b.ts.line.Sent().find("640x480, 256"), std::string::npos) << b.ts.line.Sent();
    }
    // No such file, a name that leaves the directory, not an archive.
    b.Disk("README.TXT", "plain text");
    // The second name would lead from the files directory into the database directory beside it.
    // README.TXT does exist, but it is neither an archive nor a picture, so it is refused as well.
    for (const char* typed : {"NOPE", "../fdb/x", "README.TXT"}) {
        b.ts.line.ClearSent();
        b.ts.line.Keys(std::string(typed) + "\r\r");
        EXPECT_FALSE(ViewArchive("1", true, "")) << typed;
    }
}

TEST(FileViewing, ArchiveListingWithTotals) {
    // The archive listers are set up before an archive is viewed; the picture test above does
    // without this step.
    ArchiveListersInit();
    FileBoard b;
    // The stored data is 333 bytes while the entry claims an original size of 1000, which gives a
    // known ratio without real compression. The empty member exercises the raising of zero sizes
    // to 1.
    test::BuildZip({{.name = "docs/READ.ME", .data = std::string(333, 'x'), .original = 1000},
                    {.name = "ZERO.TXT", .data = "", .original = 0}})
        .WriteTo(b.files + "PACK.ZIP");
    b.ts.line.Keys("\r");
    // The name is given here, so nothing is asked and the single Enter queued is for the end of
    // the listing.
    EXPECT_TRUE(ViewArchive("1", false, "PACK.ZIP"));
    const std::string& out = b.ts.line.Sent();
    EXPECT_NE(out.find("Contents of PACK.ZIP"), std::string::npos) << out;
    EXPECT_NE(out.find("READ.ME"), std::string::npos) << out;
    EXPECT_EQ(out.find("docs/"), std::string::npos) << out;
    EXPECT_NE(out.find("03-17-1994"), std::string::npos) << out;
    // Totals: 1000 + 1 unpacked, 333 + 1 packed, 67%.
    EXPECT_NE(out.find("1001"), std::string::npos) << out;
    EXPECT_NE(out.find("334"), std::string::npos) << out;
    EXPECT_NE(out.find("67%"), std::string::npos) << out;
}

// The listing page's viewer: a name in another case finds its entry; a
// wrong password shows nothing, is logged without the text typed and is
// asked again the next time; the right one shows the file.
TEST(FileViewing, ViewFileFromTheListingPage) {
    FileBoard b;
    test::TempDir logDir;
    // The log goes into a directory of its own, so the text read back below comes from this test
    // alone. Logging is a global switch and is turned off again at the end.
    SetSystemLogName(logDir.Dos("orvane.log"));
    SetLogEnabled(true);
    b.Disk("ONE.TXT", "the first file's text");
    b.Disk("TWO.TXT", "the second file's text");
    // The page's entries outlive a test, so leftovers are wiped before two are set by hand, and
    // wiped again at the end for the tests that follow.
    for (auto& e : TagHeaderList()) e = TagHeaderEntry{};
    TagHeaderList()[1] = {.Name = "ONE.TXT", .Area = 1};
    TagHeaderList()[2] = {.Name = "TWO.TXT", .Area = 1, .Password = "Secret"};
    b.ts.line.Keys("one.txt\r\r");
    ViewFile();
    EXPECT_NE(b.ts.line.Sent().find("the first file's text"), std::string::npos) << b.ts.line.Sent();

    b.ts.line.ClearSent();
    // The answers are the entry number, the password, and an Enter after the message.
    b.ts.line.Keys("2\rwrong\r\r");
    ViewFile();
    EXPECT_EQ(b.ts.line.Sent().find("second file"), std::string::npos);
    EXPECT_NE(b.ts.line.Sent().find("Wrong password."), std::string::npos) << b.ts.line.Sent();
    // A failed try must leave the stored password in place, since that is what makes the next view
    // ask for it.
    EXPECT_EQ(TagHeaderList()[2].Password, "Secret");
    std::string log = test::ReadText(logDir.Dos("orvane.log"));
    EXPECT_NE(log.find("Viewing password-protected file TWO.TXT"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos);

    b.ts.line.ClearSent();
    // The password is stored as "Secret" and typed in lower case, so case does not matter.
    b.ts.line.Keys("2\rsecret\r\r");
    ViewFile();
    EXPECT_NE(b.ts.line.Sent().find("the second file's text"), std::string::npos) << b.ts.line.Sent();
    // The right answer empties the stored password, in contrast to the failed try above.
    EXPECT_TRUE(TagHeaderList()[2].Password.empty());
    // The result is the entry number, with 0 for no match. Quotes around the name are ignored, and
    // a mask works in any case.
    EXPECT_EQ(FindListedFile("\"two.*\""), 2);
    EXPECT_EQ(FindListedFile("THREE.TXT"), 0);
    SetLogEnabled(false);
    for (auto& e : TagHeaderList()) e = TagHeaderEntry{};
}

// The board's viewer gets the file as one argument, whatever its name.
TEST(FileViewing, ExternalViewerGetsThePathAsOneArgument) {
    // The area, the viewer command and the user are added to the board before Start; Run then
    // executes the viewing inside that session.
    test::CallDriver call;
    const std::string files = call.BoardDir() + "files/";
    std::filesystem::create_directories(files);
    call.Board().AddFileArea({.number = 2, .name = "Files", .path = files});
    const std::string viewer = "arcview -l @";
    // The command is stored as a Pascal string, a length byte followed by the text: here 12 and
    // then "arcview -l @". The patch must carry that byte, and the length has to fit into it.
    std::vector<uint8_t> cmd{uint8_t(viewer.size())};
    cmd.insert(cmd.end(), viewer.begin(), viewer.end());
    call.Board().Config().configRaPatches.push_back({5228, cmd});
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    // The name holds a blank, a semicolon and $(x), all of which a shell would split on or
    // interpret.
    std::ofstream(files + "a b;$(x).zip") << "PK";
    call.Run([] { ViewArchive("2", false, "a b;$(x).zip"); });
    ASSERT_EQ(call.Runner().calls.size(), 1u);
    const auto& argv = call.Runner().calls[0].argv;
    // Three arguments prove that the command is split into words before @ is replaced by the path.
    // Splitting afterwards would break the path at its blank and give four.
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "arcview");
    EXPECT_EQ(argv[1], "-l");
    EXPECT_EQ(argv[2], files + "a b;$(x).zip");
}

}  // namespace
}  // namespace orv
