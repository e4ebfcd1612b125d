// Attached files: the directories below the attach directory (one per
// message, a second in the same hour too), which subjects count as
// attachment directories, the caller's files received for a new message,
// and the reader's attachment key (list, erase, and a subject pointing
// elsewhere left alone).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/lookups.h"
#include "msgareas/attachments.h"
#include "msgareas/entry.h"
#include "msgareas/msgtext.h"
#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"
#include "platform/paths.h"
#include "session/context.h"
#include "testsupport/bytes.h"
#include "testsupport/jamoracle.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A message board with an attach directory and one extra area that takes attachments. The
// constructor sets these up before a test calls Start or StartWithProtocol. `attach` ends in a
// slash, so tests append directory names to it directly. Area 9 is record 4: the posting and entry
// helpers use the record number, the reading helpers the area number.
struct AttachBoard : test::MsgBoard {
    AttachBoard() {
        attach = call.BoardDir() + "/attach/";
        fs::create_directories(attach);
        call.Board().Config().attachDir = attach;
        // Area 9 (record 4) takes attachments.
        call.Board().AddMessageArea({.number = 9, .name = "Files", .attributes = 0x44, .jam = true,
                                     .sysopLevel = 200, .jamPath = call.BoardDir() + "/msgs/files"});
    }
    void StartWithProtocol() {
        Start();
        // One external protocol, key 'E', the caller's default: it
        // "receives" `received` into the directory it is given.
        ProtocolRecord p;
        // The offsets follow from the field sizes: a text of at most n characters takes n + 1
        // bytes. So the one at 20 with 80 characters ends before 20 + 81 = 101, where the next
        // begins.
        p.SetPStr(0, 15, "Extern");
        p.SetU8(16, 'E');
        p.SetU8(19, 1);
        p.SetPStr(20, 80, call.BoardDir() + "/ext.log");
        p.SetPStr(101, 80, call.BoardDir() + "/ext.ctl");
        p.SetPStr(182, 80, "xsend #--batch");
        p.SetPStr(263, 80, "Send @");
        // The action below takes the directory from what follows "=" in the last argument, so this
        // command has to end with "--into=" and the directory.
        p.SetPStr(344, 80, "xrecv --into=#");
        p.SetPStr(425, 80, "Into @");
        // The log lines the action writes start with this word; change both together.
        p.SetPStr(506, 20, "Got");
        p.SetPStr(527, 20, "Sent");
        p.SetU8(549, 2);
        test::WriteFileString(DataFilePaths()[DataFile::Protocol],
                              std::string(reinterpret_cast<const char*>(p.data()), p.size()));
        UserRecord me = CurrentUser();
        // Must be the same key as the one put into the protocol record above.
        me.SetU8(957, 'E');
        SetCurrentUser(me);
        // The lambda holds `this` and reads `received` when the program is run, so a test may fill
        // the list after StartWithProtocol. The fixture must stay where it is in memory until
        // then.
        call.Runner().action = [this](const test::ProgramCall& c) {
            const std::string arg = c.argv.back();
            const std::string dir = arg.substr(arg.find('=') + 1);
            std::string log;
            for (const auto& [name, body] : received) {
                test::WriteFileString(fs::path(dir) / name, body);
                // Directory and name are joined without a separator here, so the directory is
                // expected to end in a slash; the file itself is written through fs::path, which
                // adds one if needed.
                log += "Got " + dir + name + "\r\n";
            }
            test::WriteFileString(call.BoardDir() + "/ext.log", log);
            // Success is returned even when nothing was received, so that case shows in the empty
            // log and directory, not in the exit code.
            return 0;
        };
    }
    std::vector<std::pair<std::string, std::string>> received;
    std::string attach;
};

TEST(Attachments, DirectoriesAndWhichSubjectsCount) {
    AttachBoard b;
    b.Start();
    const std::string first = CreateAttachDir(), second = CreateAttachDir();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);  // the same hour: the next number
    EXPECT_TRUE(fs::is_directory(platform::HostPath(first)));
    fs::create_directories(b.attach + "12262610.5/inner");
    fs::create_directories(b.call.BoardDir() + "/elsewhere");
    // The link lies directly inside the attach directory but resolves to a place outside it, so a
    // check that compared names alone would accept it.
    fs::create_directory_symlink(b.call.BoardDir() + "/elsewhere", b.attach + "link");
    // Apart from "missing.1" and the empty text, the rejected paths lead to real directories
    // ("elsewhere" is created for this), so they are refused for where they are and not for being
    // absent.
    const std::pair<std::string, bool> cases[] = {
        {first, true},
        {b.attach + "12262610.5", true},
        {b.attach + "12262610.5/", true},
        {b.attach, false},                          // the attach directory itself
        {b.attach + "12262610.5/inner", false},     // not directly inside
        {b.attach + "../elsewhere", false},
        {b.attach + "link", false},                 // a link leading out
        {b.attach + "missing.1", false},
        {"/etc", false},
        {"", false},
    };
    for (const auto& [dir, ok] : cases) EXPECT_EQ(IsAttachDir(dir), ok) << dir;
}

// The keys are queued before the loop starts, each with its own delay, and answer the prompts in
// turn; a new prompt in the reader therefore shifts the meaning of the keys after it. `screen` and
// `thread` are needed for the call but not examined.
uint8_t ReadWithKey(AttachBoard& b, int32_t num, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) b.call.Line().KeysAfter(500, k);
    uint8_t screen = 0, result = 0;
    int32_t thread = 0;
    b.call.Run([&] { result = MessageReaderLoop(9, num, true, screen, thread, false); });
    return result;
}

// The subject carries the directory, as it does for a message with attached files. Returns the
// message number that ReadWithKey and AttachAttribute expect.
int32_t PostAttached(AttachBoard& b, const std::string& subject) {
    SystemMessage m;
    m.from = "Robert Smith";
    m.to = "John Doe";
    m.subject = subject;
    m.fileAttach = true;
    m.lines = {"files for you"};
    return PostSystemMessage(4, m);
}

// Opens the base afresh and reads the header from it, so the answer is what was stored and not
// what the reader held in memory. EXPECT is used because the ASSERT macros need a function
// returning void.
bool AttachAttribute(AttachBoard& b, int32_t num) {
    MsgBasePtr base;
    EXPECT_TRUE(OpenOrCreateMsgBase(base, b.BaseId(9)));
    base->SeekFirst(num);
    EXPECT_EQ(base->ReadHeader(), 0);
    // Taken before CloseMsgBase, since the header belongs to the open base.
    const bool on = base->IsFileAttach();
    CloseMsgBase(base);
    return on;
}

TEST(Attachments, ReaderListsAndTheAddresseeErases) {
    AttachBoard b;
    b.Start();
    const std::string dir = b.attach + "12262610.1";
    fs::create_directories(dir + "/sub");
    test::WriteFileString(dir + "/report.txt", "data");
    int32_t n = PostAttached(b, dir);
    // The key, Enter through the listing and the download, yes to erasing.
    EXPECT_EQ(ReadWithKey(b, n, {"F", "\r", "\r", "Y"}), kReadAgain);
    EXPECT_THAT(b.call.Output(), HasSubstr("report.txt"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{132}"));
    EXPECT_FALSE(fs::exists(dir + "/report.txt"));
    EXPECT_TRUE(fs::exists(dir + "/sub"));  // only files are erased
    // The attribute goes once the files are erased, even though the directory remains because of
    // "sub".
    EXPECT_FALSE(AttachAttribute(b, n));
}

TEST(Attachments, SubjectOutsideTheAttachDirectoryIsLeftAlone) {
    AttachBoard b;
    b.Start();
    const std::string outside = b.call.BoardDir() + "/private";
    fs::create_directories(outside);
    test::WriteFileString(outside + "/users.bbs", "precious");
    int32_t n = PostAttached(b, outside);
    // The "Y" is queued so that a question about erasing would be answered with yes. That the file
    // survives then shows that the subject was refused, not that the caller declined.
    EXPECT_EQ(ReadWithKey(b, n, {"F", "\r", "Y"}), kReadAgain);
    EXPECT_THAT(b.call.Output(), HasSubstr("{127}"));
    // The name must not appear either: listing such a directory would already reveal what is in
    // it.
    EXPECT_THAT(b.call.Output(), Not(HasSubstr("users.bbs")));
    EXPECT_EQ(test::ReadFileString(outside + "/users.bbs"), "precious");
    EXPECT_TRUE(AttachAttribute(b, n));  // not this board's to clear
}

void EnterWithAttachment(AttachBoard& b, int32_t& saved) {
    // Addressee and subject given; no header change, not private; the
    // line editor's text; no receipt; yes to attachments; Enter at the
    // protocol question; no carbon copies.
    for (const char* k : {"N", "N", "Here they are\r", "\r", "S", "N", "Y", "\r", "\r", "\r", "N", "\r"})
        b.call.Line().KeysAfter(400, k);
    // `saved` keeps the 0 it was given by the test unless EnterMessage returns a number, which is
    // what the ASSERT_GT checks rely on.
    b.call.Run([&] { saved = EnterMessage({.areaRecNo = 4, .to = "Robert Smith", .subject = "Files"}); });
}

TEST(Attachments, EntryReceivesTheCallersFiles) {
    AttachBoard b;
    b.StartWithProtocol();
    b.received = {{"PHOTO.JPG", std::string(2000, 'p')}};
    int32_t saved = 0;
    EnterWithAttachment(b, saved);
    ASSERT_GT(saved, 0);
    test::jam::Base base;
    // The base is decoded by the test support's own JAM reader, independently of the code under
    // test. An empty optional means that decoding succeeded.
    ASSERT_FALSE(test::jam::Decode(b.call.BoardDir() + "/msgs/files", base).has_value());
    ASSERT_EQ(base.messages.size(), 1u);
    const std::string subject = base.messages[0].Field(6);
    // The subject typed was "Files"; with attachments it has been replaced by the directory that
    // holds them.
    EXPECT_TRUE(IsAttachDir(subject)) << subject;
    EXPECT_NE(base.messages[0].attribute & 0x00002000u, 0u);  // file attached
    EXPECT_EQ(test::ReadFileString(platform::HostPath(subject) + "/PHOTO.JPG"), std::string(2000, 'p'));
    EXPECT_TRUE(b.call.LogHas('>', "Following message has files attached:"));
    EXPECT_TRUE(b.call.LogHas('>', "End of file attaches"));
}

TEST(Attachments, NothingReceivedAttachesNothingAndSaysSo) {
    AttachBoard b;
    b.StartWithProtocol();
    int32_t saved = 0;
    // `received` is left empty, so the program runs, writes an empty log and puts nothing into the
    // directory.
    EnterWithAttachment(b, saved);
    ASSERT_GT(saved, 0);
    test::jam::Base base;
    ASSERT_FALSE(test::jam::Decode(b.call.BoardDir() + "/msgs/files", base).has_value());
    ASSERT_EQ(base.messages.size(), 1u);
    // With nothing attached the typed subject must survive, and the attribute must stay clear;
    // otherwise readers would take "Files" for a directory.
    EXPECT_EQ(base.messages[0].Field(6), "Files");
    EXPECT_EQ(base.messages[0].attribute & 0x00002000u, 0u);
    EXPECT_TRUE(b.call.LogHas('!', "Did not receive any attaches, directory removed"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{186}"));
    // The directory made for this message is gone again, so nothing is left below the attach
    // directory.
    EXPECT_TRUE(fs::is_empty(b.attach));
}

TEST(Attachments, UploadedTextKeepsSoftBreaksOnRequest) {
    test::MsgBoard b;
    b.Start();
    // The escape \x8d ends at the "t" because that is no hex digit. A word starting with a to f in
    // its place would be drawn into the escape and change the test text.
    b.call.WriteFile("msgtmp", "one\x8dtwo\r\nthree\r\n");
    EXPECT_EQ(ReadMessageText("msgtmp", 6000, true), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(ReadMessageText("msgtmp", 6000, false), (std::vector<std::string>{"one\x8dtwo", "three"}));
    // A blank arriving after 120 characters ends the line; a missing file
    // is one empty line.
    b.call.WriteFile("msgtmp", std::string(121, 'a') + " b\r\n");
    // The 121 characters are past the limit when the blank arrives, so the line is closed there.
    // The blank itself is dropped, and "b" begins the next line.
    EXPECT_EQ(ReadMessageText("msgtmp", 6000, true), (std::vector<std::string>{std::string(121, 'a'), "b"}));
    EXPECT_EQ(ReadMessageText("missing", 6000, true), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace orv
