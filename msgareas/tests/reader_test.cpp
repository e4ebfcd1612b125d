// The message reader: what a plain terminal receives for one message, the
// reply-chain keys, and the results of the prompt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Shown {
    uint8_t result = 0;
    int32_t thread = 0;
    std::string out;
};

Shown Show(test::MsgBoard& b, int area, int32_t num, const std::string& keys, bool interactive = true) {
    // The keys come once the prompt is up (a key typed during the text
    // is taken only when it is one of the prompt's).
    if (!keys.empty()) b.call.Line().KeysAfter(500, keys);
    Shown s;
    uint8_t screen = 0;
    b.call.Run([&] { s.result = MessageReaderLoop(area, num, interactive, screen, s.thread, false); });
    s.out = b.call.Output();
    return s;
}

TEST(Reader, PlainTerminalGetsTheTextLiterallyWithItsColourRules) {
    test::MsgBoard b;
    b.Start();
    std::string quote15 = "12345678901234>";    // '>' at position 15: a quote
    std::string quote16 = "123456789012345>";   // at 16: plain text
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Hi `A12: there",
                       {"Hello \x01" "inner", "|14Yellow |x1 stays", "`F4:no code ^K", quote15, quote16,
                        "\x0b" "Ynot a macro", "--- tear", " * Origin: somewhere (1:2/3)", "last|"});
    ASSERT_GT(n, 0);
    Shown s = Show(b, test::kLocal, n, "N");
    EXPECT_EQ(s.result, kReadNext);
    EXPECT_THAT(s.out, HasSubstr("Hello @inner\r\n"));
    EXPECT_THAT(s.out, HasSubstr("Yellow |x1 stays\r\n"));
    EXPECT_THAT(s.out, HasSubstr("`F4:no code ^K\r\n"));
    EXPECT_THAT(s.out, HasSubstr("Hi `A12: there"));
    EXPECT_THAT(s.out, HasSubstr(".Ynot a macro"));
    EXPECT_THAT(s.out, HasSubstr("last|"));
    EXPECT_THAT(s.out, HasSubstr("--- tear\r\n * Origin: somewhere (1:2/3)\r\n"));
    EXPECT_THAT(s.out, Not(HasSubstr("\x1b")));  // a plain terminal gets no escape codes
    // The prompt offers what this caller may do, without operator keys.
    EXPECT_THAT(s.out, HasSubstr("{k424}, {k425}, {k426}, {k427}, {k428}, {k430}, {k429}: "));
    EXPECT_THAT(s.out, HasSubstr("{435}"));
}

TEST(Reader, QuoteColourStopsAtPosition15) {
    test::MsgBoard b(true);
    b.Start();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "All", "Quotes",
                       {"12345678901234>q", "123456789012345>p"});
    Shown s = Show(b, test::kLocal, n, "N");
    // Attribute 7 (light grey) before the quote, none before position 16.
    std::string grey = ColourCode(7, false);
    std::size_t q = s.out.find("12345678901234>q");
    std::size_t p = s.out.find("123456789012345>p");
    ASSERT_NE(q, std::string::npos);
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(s.out.rfind(grey, q) + grey.size(), q);
    EXPECT_NE(s.out.rfind(grey, p) + grey.size(), p);
}

TEST(Reader, ControlLinesHiddenUnlessShown) {
    test::MsgBoard b;
    b.Start();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "All", "Kludges", {"\x01" "PID: test", "body"});
    Shown s = Show(b, test::kLocal, n, "N");
    EXPECT_THAT(s.out, Not(HasSubstr("PID: test")));
    Reader().ShowControlLines = true;
    Shown t = Show(b, test::kLocal, n, "N");
    Reader().ShowControlLines = false;
    EXPECT_THAT(t.out, HasSubstr("PID: test\r\n"));
    EXPECT_THAT(t.out, Not(HasSubstr("\x01" "PID")));
}

// The reply links decide "+" and "-" and where they lead.
TEST(Reader, ReplyChainKeys) {
    struct Case {
        int32_t replyTo, first, next;
        std::string prompt;    // what the prompt starts with ("" neither)
        char key;              // the key pressed ('N' when neither is offered)
        int32_t target;        // ThreadTarget after it
    };
    // The message shown is number 5.
    const Case cases[] = {
        {0, 7, 9, "", 'N', -1},                       // both replies, no parent: neither
        {3, 0, 0, "(-) <- {433}, ", '-', 3},
        {0, 7, 0, "{433} -> (+), ", '+', 7},
        {0, 0, 8, "{433} -> (+), ", '+', 8},          // only NextReply: it is followed
        {3, 7, 0, "(-) <- {432} -> (+), ", '+', 7},
        {9, 0, 6, "(-) <- {432} -> (+), ", '+', 9},   // ReplyTo above: it wins
        {9, 7, 6, "(-) <- {432} -> (+), ", '+', 7},   // FirstReply above too: that one
    };
    for (const Case& c : cases) {
        test::MsgBoard b;
        b.Start();
        for (int i = 1; i <= 5; ++i) b.Post(test::kLocal, "Robert Smith", "All", "m" + std::to_string(i), {"x"});
        b.Links(test::kLocal, 5, c.replyTo, c.first, c.next);
        Shown s = Show(b, test::kLocal, 5, std::string(1, c.key));
        SCOPED_TRACE(std::to_string(c.replyTo) + "/" + std::to_string(c.first) + "/" + std::to_string(c.next));
        if (c.prompt.empty()) {
            EXPECT_THAT(s.out, Not(HasSubstr("(+)")));
            EXPECT_THAT(s.out, Not(HasSubstr("(-)")));
            EXPECT_EQ(s.result, kReadNext);
        } else {
            EXPECT_THAT(s.out, HasSubstr(c.prompt + "{k424}"));
            EXPECT_EQ(s.result, kReadThread);
            EXPECT_EQ(s.thread, c.target);
        }
    }
}

TEST(Reader, PromptResultsAndEnterIsNext) {
    const std::pair<std::string, uint8_t> cases[] = {
        {"A", kReadAgain}, {"\r", kReadNext}, {"L", kReadPrevious}, {"R", kReadReply},
        {"E", kReadEnter}, {"Q", kReadStop}, {"D", kReadDelete}, {"Z!N", kReadNext},  // unknown keys ignored
    };
    for (const auto& [keys, result] : cases) {
        test::MsgBoard b;
        b.Start();
        int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "s", {"x"});
        EXPECT_EQ(Show(b, test::kLocal, n, keys).result, result) << keys;
    }
}

TEST(Reader, ShownMessageIsReceivedAndLastReadAdvances) {
    test::MsgBoard b;
    b.Start();
    int32_t toHandle = b.Post(test::kLocal, "Robert Smith", "jd", "to handle", {"x"});
    Show(b, test::kLocal, toHandle, "N");
    MsgBasePtr base;
    ASSERT_TRUE(OpenOrCreateMsgBase(base, b.BaseId(test::kLocal)));
    base->SeekFirst(toHandle);
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_TRUE(base->IsReceived());
    CloseMsgBase(base);
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, test::kLocal, true);
    EXPECT_EQ(GetAreaLastRead(area), toHandle);
}

TEST(Reader, ContinuousModeShowsNoPrompt) {
    test::MsgBoard b;
    b.Start();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "All", "Cont", {"one", "two"});
    Shown s = Show(b, test::kLocal, n, "", false);
    EXPECT_EQ(s.result, kReadNext);
    EXPECT_THAT(s.out, HasSubstr("one\r\ntwo\r\n"));
    EXPECT_THAT(s.out, Not(HasSubstr("{k424}")));
}

TEST(Reader, MissingMessageEndsWithTheLogLines) {
    test::MsgBoard b;
    b.Start();
    Shown s = Show(b, test::kLocal, 3, "");
    EXPECT_EQ(s.result, kReadStop);
    EXPECT_TRUE(b.call.LogHas('!', "Mail-system: seek error (internal error): 3 / BoardNr=1"));
}

TEST(Reader, PrivateMessageOfSomebodyElseIsSkipped) {
    test::MsgBoard b;
    b.Start();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "Someone Else", "secret", {"hidden"}, true);
    Shown s = Show(b, test::kLocal, n, "");
    EXPECT_EQ(s.result, kReadNext);
    EXPECT_THAT(s.out, Not(HasSubstr("hidden")));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The header scripts get the ten parameters and replace the built-in
// header; message text reaches them with nothing that acts as a code.
TEST(ReaderScripts, HeaderScriptsGetTheirParameters) {
    test::MsgBoard b;
    b.Start();
    const char* show =
        "DISPLAY \"h=\" 1\nDISPLAY \",\" 2\nDISPLAY \",\" 5\nDISPLAY \",\" 6\nDISPLAY \",\" 7\n"
        "DISPLAY \",\" 8\nDISPLAY \",\" 9\nDISPLAY \",\" 10\nDISPLAY \";\"\n";
    b.call.WriteFile("RDMSGPS.Q-A", show);
    b.call.WriteFile("RDMSG.Q-A", std::string("DISPLAY \"c:\"\n") + show);
    int32_t n = b.Post(test::kLocal, "Robert `S:Smith", "John Doe", "Sub\x0bYject", {"body"}, true);
    Shown s = Show(b, test::kLocal, n, "N");
    EXPECT_THAT(s.out, HasSubstr("h=Local," + std::to_string(n) + ", {345},Robert 'S:Smith,,John Doe,,Sub.Yject;"));
    EXPECT_THAT(s.out, Not(HasSubstr("{360}")));  // no built-in header
    Shown c = Show(b, test::kLocal, n, "", false);
    EXPECT_THAT(c.out, HasSubstr("c:h=Local,"));
    EXPECT_THAT(c.out, Not(HasSubstr("{360}")));
}

// On ANSI the prompt bar script gets what the caller may do and its answer
// is the key; a plain terminal gets the text prompt.
TEST(ReaderScripts, MessageBarOnAnsiOnly) {
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        test::MsgBoard b(ansi);
        b.Start();
        b.call.WriteFile("MSGBAR.Q-A", "GETPARAMETER 1 1\nDISPLAY \"bar=\" 1\nDISPLAY \";\"\nSETRESULT l\n");
        int32_t first = b.Post(test::kLocal, "Robert Smith", "John Doe", "One", {"x"});
        int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Two", {"x"});
        b.Links(test::kLocal, n, first, 0, 0);
        Shown s = Show(b, test::kLocal, n, ansi ? "" : "N");
        if (ansi) {
            EXPECT_THAT(s.out, HasSubstr("bar=REPLPREV,REPLY,ENTER,DELETE;"));
            EXPECT_EQ(s.result, kReadPrevious);
            EXPECT_THAT(s.out, Not(HasSubstr("{k429}: ")));
        } else {
            EXPECT_THAT(s.out, Not(HasSubstr("bar=")));
            EXPECT_THAT(s.out, HasSubstr("{k429}: "));
            EXPECT_EQ(s.result, kReadNext);
        }
    }
}

// The full-screen viewer pages by the rows below the header and scrolls;
// a plain terminal with the viewer chosen pages as always and gets no
// escape codes.
TEST(ReaderScripts, FullScreenViewerNeedsAnsi) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) lines.push_back("line " + std::to_string(i));
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        test::MsgBoard b(ansi);
        b.Start();
        Reader() = ReaderState{};  // a header of 7 rows
        UserRecord u = CurrentUser();
        u.SetAttr2(uint8_t(u.Attr2() | 0x04));
        u.SetAttr1(uint8_t(u.Attr1() | 0x04));  // page pausing
        u.SetScreenLength(12);
        SetCurrentUser(u);
        int32_t n = b.Post(test::kLocal, "Robert Smith", "All", "Long", lines);
        b.call.Line().KeysAfter(300, "\r");
        b.call.Line().KeysAfter(300, "\r");
        Shown s = Show(b, test::kLocal, n, "N");
        EXPECT_EQ(s.result, kReadNext);
        EXPECT_THAT(s.out, HasSubstr("line 12"));
        // 12 rows: the viewer pages after every 5 lines (below a header of
        // 7 rows), the plain reader once, after the header and 5 lines.
        std::size_t prompts = 0;
        for (std::size_t at = s.out.find("More (Y)es"); at != std::string::npos; at = s.out.find("More (Y)es", at + 1))
            ++prompts;
        EXPECT_EQ(prompts, ansi ? 2u : 1u);
        if (!ansi) {
            EXPECT_THAT(s.out, Not(HasSubstr("\x1b")));
        }
    }
}

}  // namespace
}  // namespace orv
