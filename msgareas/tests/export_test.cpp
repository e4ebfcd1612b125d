// The area operator's export key "X": the lines appended to the file, and
// names that would leave the node's directory refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "msgareas/export.h"
#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Queues the keys, each after its own delay, and then runs the interactive reader on one message
// of the local area. It can be called again on the same board, as the export tests do, and files
// written by an earlier call are still there.
uint8_t Show(test::MsgBoard& b, int32_t num, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) b.call.Line().KeysAfter(500, k);
    uint8_t screen = 0, result = 0;
    int32_t thread = 0;
    b.call.Run([&] { result = MessageReaderLoop(test::kLocal, num, true, screen, thread, false); });
    return result;
}

TEST(Export, MessageIsAppendedWithItsHeader) {
    test::MsgBoard b;
    b.Start();
    b.MakeAreaOperator();
    // The middle line starts with 0x01, to show how a control line comes out in the exported file.
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Subj", {"line one", "\x01" "FAKE: kludge", "end"});
    // Exported twice: the second copy follows the first. The reader then
    // shows the message again (result 0).
    EXPECT_EQ(Show(b, n, {"X", "exp.txt\r"}), kReadAgain);
    EXPECT_EQ(Show(b, n, {"X", "exp.txt\r"}), kReadAgain);
    const std::string file = b.call.ReadFile("exp.txt");
    // The complete header block as it must stand in the file, ending in a rule of 79 dashes. The
    // message number is filled in from n.
    const std::string one = "{262} #" + std::to_string(n) + " - Local\r\n{380}12-26-26 10:00\r\n{354}Robert Smith\r\n"
                            "{355}John Doe\r\n{356}Subj\r\n" + std::string(79, '-') + "\r\n";
    ASSERT_THAT(file, HasSubstr(one));
    // Searching again from one character past the first match finds a second header, which shows
    // that the second export was appended and did not overwrite the file.
    EXPECT_NE(file.find(one, file.find(one) + 1), std::string::npos);
    // The kludge line is exported with "@" in place of 0x01, and an empty line closes the message.
    EXPECT_THAT(file, HasSubstr("line one\r\n@FAKE: kludge\r\nend\r\n\r\n"));
    EXPECT_THAT(file, Not(HasSubstr("\x01")));
    EXPECT_THAT(b.call.Output(), HasSubstr("{443}"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{379}"));
}

TEST(Export, NamesOutsideTheNodeDirectoryAreRefused) {
    struct Case {
        std::string name;
        bool boardOperator, allowed;
    };
    // A plain name is enough for an area operator, while the board operator may also name a
    // subdirectory. An empty name is refused even for the board operator.
    const Case cases[] = {
        {"exp.txt", false, true},     {"../exp.txt", false, false}, {"..", false, false},
        {".", false, false},          {"sub/exp.txt", false, false}, {"sub\\exp.txt", false, false},
        {"C:exp.txt", false, false},  {"sub/exp.txt", true, true},   {"", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportNameAllowed(c.name, c.boardOperator), c.allowed) << c.name << " " << c.boardOperator;

    // Through the reader: the refusal is told and nothing is written.
    test::MsgBoard b;
    b.Start();
    b.MakeAreaOperator();
    // The directory has to exist, or the missing sub/x.txt could be due to a failed open and not
    // to the refusal.
    std::filesystem::create_directories(b.call.BoardDir() + "/sub");
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Subj", {"text"});
    EXPECT_EQ(Show(b, n, {"X", "../escaped.txt\r", "\r"}), kReadAgain);
    EXPECT_EQ(Show(b, n, {"X", "sub/x.txt\r", "\r"}), kReadAgain);
    // "../" from the board directory leads to its parent, so that is where an escaped file would
    // appear.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(b.call.BoardDir()).parent_path() / "escaped.txt"));
    EXPECT_FALSE(b.call.FileExists("sub/x.txt"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{378}"));
}

TEST(Export, OnlyAnAreaOperatorHasTheKey) {
    test::MsgBoard b;
    b.Start();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Subj", {"text"});
    // The same keys as in the export test but without MakeAreaOperator. The result is ignored, as
    // only the absence of the file matters here.
    Show(b, n, {"X", "exp.txt\r"});
    EXPECT_FALSE(b.call.FileExists("exp.txt"));
}

}  // namespace
}  // namespace orv
