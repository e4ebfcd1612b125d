// The pure pieces of the news server: reply texts, command parsing, keys,
// article header builders, overview lines and POST header parsing.
#include <gtest/gtest.h>

#include "core/crc.h"
#include "core/strings.h"
#include "newsserver/articlefmt.h"
#include "newsserver/commands.h"
#include "newsserver/nstext.h"
#include "newsserver/postparse.h"
#include "newsserver/quellan.h"
#include "newsserver/replies.h"

namespace orv {
namespace {

// The comparisons are exact, so changing even one letter of a reply breaks this test. ResponseLine
// puts the code and a space before the text, and a code without a text, such as 231, gives an
// empty ResponseText. The help ends with the lone dot that closes a multi-line reply.
TEST(Replies, TextsKeepTheirOwnSpelling) {
    EXPECT_EQ(ResponseLine(200, "Demo BBS"), "200 Orvane news server running at Demo BBS ready - posting allowed");
    EXPECT_EQ(ResponseLine(503, "x"), "503 Program fault - command not peformed");
    EXPECT_EQ(ResponseLine(215, "x"), "215 List of newsgroups follow");
    EXPECT_EQ(ResponseLine(340, "x"), "340 Send article to be posted. End with <CR-LF>.<CR-LF>");
    EXPECT_EQ(ResponseText(231, "x"), "");
    ASSERT_EQ(HelpLines().size(), 12u);
    EXPECT_EQ(HelpLines()[2], "BODY    [MessageID | Number]");
    EXPECT_EQ(HelpLines()[5], "GROUP   newsgroup");
    EXPECT_EQ(HelpLines().back(), ".");
}

// Blanks, a tab and a semicolon all end the command word. Only the word is upper-cased; the
// argument loses its outer blanks but keeps its case and inner spaces. A word must match as a
// whole, so QUITX is an error, and the word and argument are still returned then.
TEST(Commands, WordIsCutUpperCasedAndLookedUp) {
    struct Case { const char* line; NewsCommandset cmd; const char* word; const char* arg; };
    const Case cases[] = {
        {"quit", nwsQuit, "QUIT", ""},
        {"  group   demo.general  ", nwsGroup, "GROUP", "demo.general"},
        {"MODE;READER", nwsMode, "MODE", "READER"},
        {"FOO bar", nwsError, "FOO", "bar"},
        {"authinfo\tuser John Doe", nwsAuth, "AUTHINFO", "user John Doe"},
        {"XCRASH", nwsCrash, "XCRASH", ""},
        {"QUITX", nwsError, "QUITX", ""},
        {"NewNews x", nwsNewNews, "NEWNEWS", "x"},
    };
    for (const auto& c : cases) {
        auto r = ParseCommandLine(c.line);
        EXPECT_EQ(r.command, c.cmd) << c.line;
        EXPECT_EQ(r.word, c.word) << c.line;
        EXPECT_EQ(r.argument, c.arg) << c.line;
    }
}

TEST(Keys, CrcStringMatchesTheBoardKey) {
    EXPECT_EQ(NsCrcString(""), 0xFFFFFFFFu);
    EXPECT_EQ(NsCrcString("abc"), 0x5C7CFCB7u);
    // Case is folded before the sum is taken, so both spellings share one key, while a trailing
    // space gives another key.
    EXPECT_EQ(NsCrcString("ABC"), 0x5C7CFCB7u);
    EXPECT_NE(NsCrcString("abc "), NsCrcString("abc"));
    // Bytes above 0x7F have case too: 0x84 becomes 0x8E, which an ASCII-only rule would leave
    // alone.
    EXPECT_EQ(NsUpperStr("\x84x"), "\x8EX");
    // Every character cases and keys as the board's own rule does, so group
    // and password keys match those other board programs store.
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        EXPECT_EQ(NsUpCaseChar(ch), UpCaseChar(ch)) << c;
        EXPECT_EQ(NsLoCaseChar(ch), LoCaseChar(ch)) << c;
        // The byte stands between two letters so it is tested inside a key. For c = 0 the string
        // still has three bytes, since std::string does not end at a zero.
        std::string s = std::string("a") + ch + "Z";
        EXPECT_EQ(NsCrcString(s), static_cast<uint32_t>(CrcString(s))) << c;
    }
}

// Dates come as month-day-year with two year digits: 24 gives 2024, while 80 and 99 give 1980 and
// 1999. The weekday is worked out from the date, and the seconds are 00.
TEST(ArticleFormat, RfcDate) {
    EXPECT_EQ(MakeRfcDate("03-02-24", "09:30"), "Sat, 02 Mar 2024 09:30:00 GMT");
    EXPECT_EQ(MakeRfcDate("12-31-99", "23:59"), "Fri, 31 Dec 1999 23:59:00 GMT");
    EXPECT_EQ(MakeRfcDate("01-01-80", "00:00"), "Tue, 01 Jan 1980 00:00:00 GMT");
}

// A first argument that is not empty is returned as it stands, and so is a name that already holds
// an address. Otherwise the address is built from the name, with dots for spaces, and from the
// node in the order point, node, net, zone. If part of the name is quoted, only that part is used,
// so Public is dropped.
TEST(ArticleFormat, FromAddress) {
    FidoAddress a{2, 280, 100, 0};
    EXPECT_EQ(MakeFromAddress("", "John Doe", a, "fidonet.org"), "\"John Doe\" <John.Doe@p0.f100.n280.z2.fidonet.org>");
    EXPECT_EQ(MakeFromAddress("joe@example.com (Joe)", "John Doe", a, "x"), "joe@example.com (Joe)");
    EXPECT_EQ(MakeFromAddress("", "\"Joe\" <joe@x.y>", a, "x"), "\"Joe\" <joe@x.y>");
    EXPECT_EQ(MakeFromAddress("", "\"Joe Q\" Public", a, "g"), "\"Joe Q\" <Joe.Q@p0.f100.n280.z2.g>");
}

TEST(ArticleFormat, MessageIdFromKludgeOrBuilt) {
    std::vector<std::string> lines = {"Alpha", "Beta", "Gamma", "Delta"};
    // The id is put together from the date digits 030224, the time 0930, five letters of the
    // subject and three from each line. After Alp, Bet and Gam only the D of Delta is taken, which
    // makes 25 characters before the @.
    EXPECT_EQ(BuildMessageId("", "03-02-24", "09:30", "Second post", lines, "P"), "0302240930SeconAlpBetGamD@P");
    // The second word of the first argument wins over the built form. It gets the given host only
    // when it has no @ of its own, and angle brackets are removed.
    EXPECT_EQ(BuildMessageId("2:280/100 1a2b3c4d", "", "", "", {}, "q.invalid"), "1a2b3c4d@q.invalid");
    EXPECT_EQ(BuildMessageId("2:280/100@QUELLAN abc@host", "", "", "", {}, "q"), "abc@host");
    EXPECT_EQ(BuildMessageId("2:280/100 <abc@host>", "", "", "", {}, "q"), "abc@host");
    EXPECT_TRUE(MessageIdNeedsText("2:280/100"));
    EXPECT_FALSE(MessageIdNeedsText("2:280/100 1"));
}

TEST(ArticleFormat, OverviewLineFields) {
    // Tabs separate the fields, so a tab within one becomes a space. CR and LF become one space
    // each, which is why two stand between Jo and Doe.
    EXPECT_EQ(BuildOverviewLine(7, "Hi\tthere", "Jo\r\nDoe", "D", "id@x"), "7\tHi there\tJo  Doe\tD\t<id@x>\t\t0\t0\t0");
    std::string longSubject(300, 's');
    EXPECT_GT(BuildOverviewLine(1, longSubject, "f", "d", "i").size(), 300u);
    // Only a dot at the start of a line is doubled; without that a text line "." would end the
    // reply early.
    EXPECT_EQ(DotStuff(".x"), "..x");
    EXPECT_EQ(DotStuff("."), "..");
    EXPECT_EQ(DotStuff("x."), "x.");
}

// Field names match in any case, and a line that starts with a blank continues the one before it,
// joined by a single space. From is kept both as a field and as an extra line. Newsgroupsx must
// not be taken for Newsgroups.
TEST(PostHeader, FieldsExtrasAndFolding) {
    PostHeaderParser p;
    p.AddLine("From: Joe <joe@x.y>");
    p.AddLine("subject: Hello");
    p.AddLine("\tworld");
    p.AddLine("Newsgroups: a.b , c.d,,");
    p.AddLine("Organization: Somewhere");
    p.AddLine("Message-ID: <abc@x>");
    p.AddLine("X-News-Reader: tinny");
    p.AddLine("Newsgroupsx: no");
    auto r = p.Finish();
    EXPECT_EQ(r.from, "Joe <joe@x.y>");
    EXPECT_EQ(r.subject, "Hello world");
    EXPECT_EQ(r.messageId, "<abc@x>");
    EXPECT_EQ(r.newsReader, "tinny");
    ASSERT_EQ(r.extraLines.size(), 3u);
    EXPECT_EQ(r.extraLines[0], "From: Joe <joe@x.y>");
    EXPECT_EQ(r.extraLines[1], "Organization: Somewhere");
    auto groups = SplitNewsgroups(r.newsgroups);
    // The blank before the comma is trimmed and the empty names after the last commas are dropped.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], "a.b");
    EXPECT_EQ(groups[1], "c.d");
    EXPECT_EQ(StripMessageId("<abc@x>"), "abc@x");
    EXPECT_EQ(StripMessageId("<"), "");
    EXPECT_EQ(StripMessageId("abc"), "abc");
}

TEST(PostHeader, EndlessHeadersStayBounded) {
    PostHeaderParser p;
    p.AddLine("References: <a@b>");
    for (int i = 0; i < 100000; ++i) p.AddLine(" <more@b>");
    for (int i = 0; i < 100000; ++i) p.AddLine("X-Junk: " + std::to_string(i));
    p.AddLine("Subject: " + std::string(200000, 's'));
    auto r = p.Finish();
    ASSERT_EQ(r.extraLines.size(), kMaxExtraHeaderLines);
    EXPECT_EQ(r.extraLines[0].size(), kMaxHeaderLineLength);
    // These 27 characters show that the folded lines were joined up to the limit and the line was
    // then cut, not thrown away.
    EXPECT_EQ(r.extraLines[0].substr(0, 27), "References: <a@b> <more@b> ");
    EXPECT_EQ(r.extraLines[1], "X-Junk: 0");
    // The limit counts the whole line, so the 9 characters of "Subject: " come off the value.
    EXPECT_EQ(r.subject.size(), kMaxHeaderLineLength - 9);
    EXPECT_TRUE(p.Finish().extraLines.empty());  // a fresh record after Finish
}

TEST(PostHeader, AtMost200ExtraLines) {
    PostHeaderParser p;
    for (int i = 0; i < 250; ++i) p.AddLine("X-Extra-" + std::to_string(i) + ": v");
    // The number is written out here, while the test above uses the constant, so a change to the
    // constant shows up.
    EXPECT_EQ(p.Finish().extraLines.size(), 200u);
}

// The word is compared without case but as a whole: STATS and a trailing space both fail. In
// "-/nodns" only the dash is skipped, so the slash spoils the match.
TEST(Switches, EachParameterOnItsOwn) {
    struct Case { std::vector<std::string> params; bool debug, noDns, stat; };
    const Case cases[] = {
        {{"/xdebugscrn"}, true, false, false},
        {{"XDEBUGSCRN"}, false, false, false},  // the first character is not part of the word
        {{"-NODNS", "QXDEBUGSCRN"}, true, true, false},
        {{"NODNS", "+STAT"}, false, false, false},
        {{"/sTaT"}, false, false, true},
        {{"/STATS", "-stat "}, false, false, false},
        {{"-/nodns"}, false, false, false},
    };
    for (const auto& c : cases) {
        auto s = ParseQuellanSwitches(c.params);
        EXPECT_EQ(s.debugScreen, c.debug) << c.params[0];
        EXPECT_EQ(s.noDns, c.noDns) << c.params[0];
        EXPECT_EQ(s.stat, c.stat) << c.params[0];
    }
}

}  // namespace
}  // namespace orv
