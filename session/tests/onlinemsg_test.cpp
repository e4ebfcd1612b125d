/*
 * Checks the messages callers send to each other's nodes, from the formatting of the text to the
 * file it is appended to. Send starts a call on node 1 with Ann Able on node 2, types the answers
 * to the prompts and the editor, and returns the output, the log and the node file. Other tests
 * call OnlineMessageText and AppendOnlineMessage directly, including appends from two threads at
 * once.
 */
#include "session/onlinemsg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "boarddata/config.h"
#include <filesystem>

#include "boarddata/datafile.h"
#include "core/language.h"
#include "session/tests/editor_language.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(OnlineMessage, BothFormsByteForByte) {
    const std::vector<std::string> lines = {"Hello there", "second line", ""};
    // The node number picks the form: node 12 gets language references and a closing prompt, node
    // 1200 three 0x01 bytes and a quoted name. In the last case below, the control bytes in the
    // name and the text become spaces and the backquote a plain quote.
    EXPECT_EQ(OnlineMessageText(12, "Ann Able", 3, lines),
              "\r\n\r\n\x0B]497 Ann Able \x0B]496 3:\r\nHello there\r\nsecond line\r\n\r\n\r\n\x0B]258\x01\r\n");
    EXPECT_EQ(OnlineMessageText(1200, "Ann Able", 3, lines),
              "\x01\x01\x01\"Ann Able\" 3\r\nHello there\r\nsecond line\r\n\r\n\r\n");
    // Nothing a caller typed can act at the receiving node.
    EXPECT_EQ(OnlineMessageText(1200, "A\x0B" "B", 1, {"x\x18y`A12:"}), "\x01\x01\x01\"A B\" 1\r\nx y'A12:\r\n\r\n");
}

// An empty file field means that nothing was written, since Send fills it only when the node file
// exists.
struct Sent {
    std::string out, file;
    int code = 0;
    std::vector<std::string> log;
};

// Caller 1 (John Doe, or the operator) sends from node 1.
Sent Send(const std::string& keys, const std::string& data = "", bool asSysop = false,
          const std::vector<UseronSpec>& extra = {}, const std::string& fileName = "NODE2.RA") {
    test::CallDriver call;
    // The operator differs from the ordinary caller by name alone; the security level is 20 for
    // both.
    call.Board().AddUser({.name = asSysop ? "Sysop Person" : "John Doe", .handle = "JD", .security = 20});
    call.Board().AddUseron({.node = 1, .name = "John Doe", .handle = "JD"});
    call.Board().AddUseron({.node = 2, .name = "Ann Able", .handle = "Annie"});
    // Added before the call starts, so that the extra nodes are already on line when the sender
    // picks one.
    for (const auto& e : extra) call.Board().AddUseron(e);
    call.Start({.user = 0, .rate = 38400, .markerLanguage = false});
    SetCurrentLanguage(test::EditorLanguage());
    // '|' marks a pause: prompts that flush keys typed ahead come first.
    std::size_t at = 0;
    // Cuts the keys at each '|': the first chunk is typed at once, the later ones after a delay.
    // "3\r|N|\r" becomes three chunks.
    for (bool first = true;; first = false) {
        const std::size_t bar = keys.find('|', at);
        const std::string chunk = keys.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (first) call.Line().Keys(chunk);
        else call.Line().KeysAfter(200, chunk);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    Sent s;
    // Node 0 makes the function ask for the node, which is why the keys start with a node number.
    s.code = call.Run([&] { SendOnlineMessage(0, data); });
    s.out = call.Output();
    if (call.FileExists(fileName)) s.file = call.ReadFile(fileName);
    s.log = call.LogLines();
    // The language set above is global, so it is put back before the next test runs.
    SetCurrentLanguage(nullptr);
    return s;
}

TEST(OnlineMessage, TypedNodeGetsTheTextAndTheLogLine) {
    // The editor saves on an empty line followed by S at its menu.
    Sent s = Send("2\r|Hi Ann\rsee you\r\r|S|\r");
    EXPECT_THAT(s.out, HasSubstr("{98}"));
    // The text built for node 0 has the same form as the one written for node 2. The empty line
    // that led to the editor menu is stored as the last line.
    EXPECT_EQ(s.file, OnlineMessageText(0, "John Doe", 1, {"Hi Ann", "see you", ""})) << s.out;
    EXPECT_THAT(s.out, HasSubstr("{105}{106}"));
    bool logged = false;
    // The comparison binds tighter than |=, so one exactly equal log line is enough to set the
    // flag.
    for (const auto& l : s.log) logged |= l == "> Sent on-line message to Ann Able (Line 2)";
    EXPECT_TRUE(logged);

    // Handles for both ends with /h in any case.
    s = Send("2\r|Hi\r\r|S|\r", "/h");
    // With /h the sender appears as JD in the message, and the list of callers shows Annie instead
    // of Ann Able.
    EXPECT_THAT(s.file, HasSubstr("\x0B]497 JD \x0B]496 1:"));
    EXPECT_THAT(s.out, HasSubstr("Annie"));
}

TEST(OnlineMessage, BadTargetsWriteNothing) {
    // A refused node leads back to the prompt, where the second return ends it. A hidden caller
    // gets the same text 99 as a node that does not exist, while a caller who wants no messages is
    // named in the refusal.
    struct Case {
        const char* keys;
        std::vector<UseronSpec> extra;
        const char* expect;
    } cases[] = {
        {"0\r\r", {}, "{99}"},                                                 // node 0
        {"9\r\r", {}, "{99}"},                                                 // past the end
        {"3\r\r", {{.node = 3, .name = "Hid", .hidden = true}}, "{99}"},       // hidden
        {"3\r\r", {{.node = 3, .name = "Do Not", .doNotDisturb = true}}, "Do {100}"},
        {"\r", {}, "{98}"},                                                    // empty ends it
    };
    for (const Case& c : cases) {
        Sent s = Send(c.keys, "", false, c.extra, "NODE3.RA");
        EXPECT_THAT(s.out, HasSubstr(c.expect)) << c.keys;
        // Text 102 must not appear, since each of these targets is turned down before a message
        // can be written.
        EXPECT_THAT(s.out, Not(HasSubstr("{102}"))) << c.keys;
        EXPECT_EQ(s.file, "") << c.keys;
    }
}

TEST(OnlineMessage, OperatorMaySendToDoNotDisturbAfterYes) {
    std::vector<UseronSpec> dnd = {{.node = 3, .name = "Do Not", .doNotDisturb = true}};
    Sent s = Send("3\r|Y|hello\r\r|S|\r", "", true, dnd, "NODE3.RA");
    // The operator is asked to confirm instead of being refused. Y goes on to the editor, and N
    // leaves no file behind.
    EXPECT_THAT(s.out, HasSubstr("{101 [y"));
    EXPECT_THAT(s.file, HasSubstr("hello\r\n")) << s.out;
    s = Send("3\r|N|\r", "", true, dnd, "NODE3.RA");
    EXPECT_EQ(s.file, "");
}

TEST(OnlineMessage, MessagesAppendWholeBehindEachOther) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    // Each message is filled with its own letter 200 times, so a piece of one inside the other
    // would show up in the walk below.
    const std::string a = OnlineMessageText(5, "A", 1, {std::string(200, 'a')});
    const std::string b = OnlineMessageText(5, "B", 2, {std::string(200, 'b')});
    constexpr int kEach = 200;
    std::thread t1([&] { for (int i = 0; i < kEach; ++i) AppendOnlineMessage(5, a); });
    std::thread t2([&] { for (int i = 0; i < kEach; ++i) AppendOnlineMessage(5, b); });
    t1.join();
    t2.join();
    std::string f = call.ReadFile("NODE5.RA");
    // Checked first, because a lost message would change the size and yet leave whole messages for
    // the walk.
    ASSERT_EQ(f.size(), (a.size() + b.size()) * kEach);
    std::size_t at = 0;
    while (at < f.size()) {
        // At each position one complete message has to start, and the walk moves on by its length.
        // The order of the two senders is free.
        if (f.compare(at, a.size(), a) == 0) at += a.size();
        else if (f.compare(at, b.size(), b) == 0) at += b.size();
        else FAIL() << "interleaved at " << at;
    }
}

TEST(OnlineMessage, UnwritableFileIsLogged) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    // A directory that already has the file's name makes the open fail, which must give false and
    // a log line.
    std::filesystem::create_directories(datafile::Host(NodeMessageFileName(7)));  // a directory
    EXPECT_FALSE(AppendOnlineMessage(7, "x"));
    EXPECT_TRUE(call.LogHas('!', "Unable to write on-line message file " + NodeMessageFileName(7)));
}

}  // namespace
}  // namespace orv
