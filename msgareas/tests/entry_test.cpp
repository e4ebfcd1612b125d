// Message entry: addressees (names.ctl, the operator, "all", unknown users),
// the quote and forward lines, and what is saved, checked with the
// independent JAM decoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msgareas/entry.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"
#include "testsupport/jamoracle.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Strings = std::vector<std::string>;

// Queues each answer behind those already waiting, so several calls in a row build one dialogue.
// It has to be called before Run, and one answer too many or too few shifts every later prompt
// onto the wrong key.
void Answers(test::MsgBoard& b, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) b.call.Line().KeysAfter(400, a);
}

struct Saved {
    std::string from, to, subject, text;
};

// Reads the area's JAM files with the independent decoder and leaves out messages whose index
// entry is deleted. The stem is the file name without extension, so it works for the JAM areas but
// not for *.bbs. The streamed *err is evaluated only when the check fails, so an empty optional is
// not dereferenced.
std::vector<Saved> SavedIn(test::MsgBoard& b, const std::string& stem) {
    test::jam::Base base;
    auto err = test::jam::Decode(b.call.BoardDir() + "/msgs/" + stem, base);
    EXPECT_FALSE(err.has_value()) << *err;
    std::vector<Saved> v;
    for (const auto& m : base.messages)
        if (!m.indexDeleted) v.push_back({m.Field(2), m.Field(3), m.Field(6), m.text});
    return v;
}

TEST(Entry, Addressees) {
    struct Case {
        int area;
        // Nonzero adds an extra area with this type and sends the message there; the area field is
        // then ignored.
        uint8_t msgType;
        Strings answers;     // addressee and what follows up to the text
        std::string to;      // saved addressee ("" nothing saved)
        std::string subject;
        std::string seen;    // a text of the dialogue
    };
    const Case cases[] = {
        // a names.ctl alias in another letter case: its addressee and subject
        {test::kLocal, 0, {"*Bob\r", "N", "N"}, "Robert Smith", "From the list", "{304}"},
        // sysop in a local area: the operator
        {test::kLocal, 0, {"sysop\r", "Hi\r", "N", "N"}, "The Sysop", "Hi", ""},
        // sysop in echomail: refused
        {test::kEcho, 0, {"SysOp\r", "\r"}, "", "", "{309}"},
        // "all" in a public-only area: no private question
        {test::kLocal, 2, {"all\r", "Hi\r", "N"}, "All", "Hi", ""},
        // an unknown local addressee without /U is asked again
        {test::kLocal, 0, {"Nobody Here\r", "Robert Smith\r", "Hi\r", "N", "N"}, "Robert Smith", "Hi", "{486}"},
    };
    for (const Case& c : cases) {
        test::MsgBoard b;
        // This is the name that the answer "sysop" must turn into in the local area.
        b.call.Board().Config().sysopName = "The Sysop";
        if (c.msgType != 0) b.call.Board().AddMessageArea({.number = 9, .name = "Public", .msgType = c.msgType,
                                                           .jam = true, .sysopLevel = 200,
                                                           .jamPath = b.call.BoardDir() + "/msgs/public"});
        b.Start();
        // The first line has no commas and must not stop the alias after it from being found. "BOB
        // " with its trailing blank has to match the typed "*Bob". The last column supplies the
        // subject, which is why that case has no subject among its answers.
        b.call.WriteFile("names.ctl", "bad line without commas\r\nBOB , Robert Smith, 1:2/3, From the list\r\n");
        // The added area has number 9 but is record 4, and EnterMessage is given the record.
        int rec = c.msgType != 0 ? 4 : c.area;
        Answers(b, c.answers);
        // The text, the save, no receipt, no carbon copies.
        Answers(b, {"Hello there\r", "\r", "S", "N", "N"});
        // Starts at 0, the same value a refused entry returns; the cases that save check for a
        // number above 0.
        int32_t saved = 0;
        b.call.Run([&] { saved = EnterMessage({.areaRecNo = rec}); });
        SCOPED_TRACE(c.answers[0]);
        if (!c.seen.empty()) {
            EXPECT_THAT(b.call.Output(), HasSubstr(c.seen));
        }
        if (c.to.empty()) {
            EXPECT_EQ(saved, 0);
            continue;
        }
        EXPECT_GT(saved, 0);
        // Maps the record back to the file stem: 4 is the added area, then echo, and the rest is
        // local.
        auto msgs = SavedIn(b, rec == 4 ? "public" : rec == test::kEcho ? "echo" : "local");
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].from, "John Doe");
        EXPECT_EQ(msgs[0].to, c.to);
        EXPECT_EQ(msgs[0].subject, c.subject);
        EXPECT_THAT(msgs[0].text, HasSubstr("Hello there\r"));
    }
}

TEST(Entry, QuoteAndForwardLines) {
    test::MsgBoard b;
    b.call.Board().Config().quotePrefix = " @> ";
    std::string intro = "On ` @ wrote to #:";
    // The setting is stored as a length byte followed by the characters, here 18 and then the 18
    // characters of the intro. The length must fit in one byte, so a text over 255 characters
    // would not work this way.
    std::vector<uint8_t> pstr{uint8_t(intro.size())};
    pstr.insert(pstr.end(), intro.begin(), intro.end());
    b.call.Board().Config().configRaPatches.push_back({2219, pstr});
    b.Start();
    // In the intro the backquote becomes the time 10:30, @ the first name and # the second. In the
    // prefix @ becomes initials, here JD from the second name. The intro is followed by an empty
    // line, and an empty source line stays empty without a prefix.
    std::vector<std::string> q = QuoteLines("Robert Smith", "John Doe", "12-24-26 10:30", {"first", "", "second"});
    EXPECT_EQ(q, (std::vector<std::string>{"On 10:30 Robert Smith wrote to John Doe:", "", " JD> first", "",
                                           " JD> second"}));
    // The forward header keeps the date and drops the time, so "12-24-26 10:30" gives "12-24-26".
    // It ends with an empty line that separates it from the forwarded text.
    std::vector<std::string> f = ForwardHeaderLines("Robert Smith", "All", "12-24-26 10:30", "Local", "John Doe");
    EXPECT_EQ(f, (std::vector<std::string>{" * Message originally:", "     From: Robert Smith", "     To  : All",
                                           "     Date: 12-24-26", "     Area: \"Local\"",
                                           " * Forwarded by John Doe using Orvane/OS2 0.07", ""}));
}

TEST(Entry, DeclinedQuoteStartsEmptyAndReplyIsSaved) {
    test::MsgBoard b;
    b.Start();
    // Addressee and subject come with the request, so the answers start at the header question and
    // not at a name.
    EntryRequest req{.areaRecNo = test::kEcho, .to = "Robert Smith", .subject = "Re: x", .reply = true,
                     .quote = {"quoted text"}, .quoteName = "Robert Smith"};
    // No header change, not private, decline the quote, one line, save.
    Answers(b, {"N", "N", "N", "Mine\r", "\r", "S"});
    int32_t saved = 0;
    b.call.Run([&] { saved = EnterMessage(req); });
    ASSERT_GT(saved, 0);
    auto msgs = SavedIn(b, "echo");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_THAT(msgs[0].text, Not(HasSubstr("quoted text")));
    EXPECT_THAT(msgs[0].text, HasSubstr("Mine\r"));
    // The origin line is expected because the reply goes into the echomail area.
    EXPECT_THAT(msgs[0].text, HasSubstr(" * Origin: Test origin"));
}

TEST(Entry, CarrierDropDuringTheTextSavesNothing) {
    test::MsgBoard b;
    b.Start();
    // The answers stop in the middle of the text with no save key after them; the keys running dry
    // is what stands for the lost carrier.
    Answers(b, {"Robert Smith\r", "Subject\r", "N", "N", "half a text\r"});
    // Starting at -1 shows that the 0 below was really returned by EnterMessage and is not left
    // over from the initial value.
    int32_t saved = -1;
    b.call.Run([&] { saved = EnterMessage({.areaRecNo = test::kLocal}); });
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(b.Numbers(test::kLocal).empty());
}

TEST(Entry, NoWriteAccessIsRefused) {
    test::MsgBoard b;
    b.call.Board().AddMessageArea({.number = 9, .name = "Closed", .jam = true, .writeLevel = 500,
                                   .sysopLevel = 200, .jamPath = b.call.BoardDir() + "/msgs/closed"});
    b.Start();
    Answers(b, {"\r"});
    // Starts at -1 so that the 0 expected below can only come from the refusal.
    int32_t saved = -1;
    b.call.Run([&] { saved = EnterMessage({.areaRecNo = 4}); });
    EXPECT_EQ(saved, 0);
    EXPECT_THAT(b.call.Output(), HasSubstr("{314}"));
}

TEST(Entry, FullScreenEditorOnAnsiLineEditorOnPlain) {
    struct Case {
        const char* what;
        bool ansi;
        Strings text;         // the editor's keys
        bool saved;
        std::string body;     // in the saved text
    };
    // The quote window holds the intro, an empty line and then the quoted line, as QuoteLines
    // builds them. Two steps down from the first line therefore reach " RS> original line", which
    // Enter copies into the text. The second Ctrl-Q closes the window again, so the keys that
    // follow are typed into the message.
    const std::string quoteCopy = "\x11\x18\x18\r\x11";  // ^Q, down twice, copy, ^Q
    const Case cases[] = {
        {"the quote window's line copied under the typed one", true, {quoteCopy + "My reply\x1a"}, true,
         "My reply\r RS> original line\r"},
        {"ABORT from the menu", true, {"My reply\r/ABORT\r"}, false, ""},
        {"nothing typed", true, {"\x1a"}, false, ""},
        {"a plain terminal gets the line editor", false, {"Mine\r", "\r", "S"}, true, "Mine\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MsgBoard b(c.ansi);
        b.call.Board().Config().quotePrefix = " @> ";
        b.ConfigureInternalEditor();
        b.Start();
        // The full-screen editor is chosen in the plain terminal case too, so there it is the
        // terminal and not the user's setting that leads to the line editor.
        b.ChooseFullScreenEditor();
        b.WriteEditorScripts();
        EntryRequest req{.areaRecNo = test::kLocal, .to = "Robert Smith", .subject = "Re: x", .reply = true,
                         .quote = {"original line"}, .quoteName = "John Doe"};
        // No header change, not private; the line editor asks whether the
        // quote stays; after the text no receipt and no carbon copies.
        Answers(b, {"N", "N"});
        // This extra answer must stand between the header questions and the text; in the ANSI
        // cases it would be typed into the message as an "N".
        if (!c.ansi) Answers(b, {"N"});
        Answers(b, c.text);
        Answers(b, {"N", "N", "\r"});
        int32_t saved = 0;
        b.call.Run([&] { saved = EnterMessage(req); });
        // The information file must be gone after every outcome, saved or abandoned.
        EXPECT_FALSE(b.call.FileExists("msginf"));
        if (!c.saved) {
            EXPECT_EQ(saved, 0);
            EXPECT_FALSE(b.call.FileExists("msgtmp"));
            EXPECT_TRUE(b.Numbers(test::kLocal).empty());
            continue;
        }
        ASSERT_GT(saved, 0);
        EXPECT_FALSE(b.call.FileExists("msgtmp"));
        auto msgs = SavedIn(b, "local");
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_THAT(msgs[0].text, HasSubstr(c.body));
        if (c.ansi) {
            EXPECT_THAT(b.call.Output(), HasSubstr("\x1b["));
        } else {
            // Looks for a bare escape character and not just "\x1b[", so no kind of escape
            // sequence may reach a plain terminal.
            EXPECT_THAT(b.call.Output(), Not(HasSubstr("\x1b")));
        }
    }
}

TEST(Entry, CarrierDropInTheFullScreenEditorSavesNothing) {
    test::MsgBoard b(true);
    b.ConfigureInternalEditor();
    b.Start();
    b.ChooseFullScreenEditor();
    b.WriteEditorScripts();
    // No Ctrl-Z follows the text, so the editor runs out of keys while it is still open. The
    // half-typed text must reach neither the message base nor a msgtmp file left behind.
    Answers(b, {"Robert Smith\r", "Subject\r", "N", "N", "half a text"});
    b.call.Run([&] { EnterMessage({.areaRecNo = test::kLocal}); });
    EXPECT_TRUE(b.Numbers(test::kLocal).empty());
    EXPECT_FALSE(b.call.FileExists("msgtmp"));
}

TEST(Entry, TextUploadOffered) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        test::MsgBoard b;
        b.call.Board().Config().configRaPatches.push_back({1502, {1}});
        b.Start();
        // Addressee, subject, no header change, not private; the upload
        // question. Declined: the line editor; accepted with no protocol
        // that can take a text: no text, nothing saved.
        Answers(b, {"Robert Smith\r", "Subject\r", "N", "N", accept ? "Y" : "N"});
        if (accept) Answers(b, {"\r", "\r", "\r", "\r"});
        else Answers(b, {"Typed\r", "\r", "S", "N", "N"});
        int32_t saved = 0;
        b.call.Run([&] { saved = EnterMessage({.areaRecNo = test::kLocal}); });
        // The brace is left open because more follows the number in the output, and that part is
        // not compared.
        EXPECT_THAT(b.call.Output(), HasSubstr("{339 "));
        EXPECT_EQ(saved > 0, !accept);
        if (accept) {
            EXPECT_THAT(b.call.Output(), HasSubstr("{340}"));
        }
        EXPECT_FALSE(b.call.FileExists("msgtmp"));
    }
}

TEST(Entry, ExternalEditorGetsItsArgumentsAndLeavesTheText) {
    test::MsgBoard b;
    const std::string cmd = "myedit";
    // Length byte first, then the command: 6 followed by "myedit".
    std::vector<uint8_t> pstr{uint8_t(cmd.size())};
    pstr.insert(pstr.end(), cmd.begin(), cmd.end());
    b.call.Board().Config().configRaPatches.push_back({1117, pstr});
    // The two bytes 7 and 0, taken low byte first, are the 7 expected as the last argument.
    b.call.Board().Config().configRaPatches.push_back({1479, {7, 0}});
    b.Start();
    b.ChooseFullScreenEditor();
    std::string msginf;
    // Runs in place of the external program. It must read msginf at this moment, since the file is
    // removed before EnterMessage returns, and it leaves its text in msgtmp as a real editor
    // would.
    b.call.Runner().action = [&](const test::ProgramCall&) {
        msginf = b.call.ReadFile("msginf");
        // The literal is split after \x01 because F and A are hex digits and would otherwise be
        // read as part of the escape.
        b.call.WriteFile("msgtmp", "Written outside\r\n\x01" "FAKE: kludge\r\n");
        return 0;
    };
    // The header questions come first; the last two answers decline the receipt and the carbon
    // copies. Nothing is queued for the text, which comes from the program.
    Answers(b, {"Robert Smith\r", "Subject\r", "N", "N", "N", "N"});
    int32_t saved = 0;
    b.call.Run([&] { saved = EnterMessage({.areaRecNo = test::kLocal}); });
    ASSERT_GT(saved, 0);
    ASSERT_EQ(b.call.Runner().calls.size(), 1u);
    const auto& argv = b.call.Runner().calls[0].argv;
    // Guards the end() - 4 below, which would point before the start of a shorter list.
    ASSERT_GE(argv.size(), 4u);
    // port, speed, minutes left, the configured word: each its own argument
    const Strings expected{std::to_string(Session().Modem.port), "38400",
                           std::to_string(std::min(TimeLeft(), 32767)), "7"};
    // Compares the last four arguments only, so the way the command itself is started in front of
    // them is left open.
    EXPECT_EQ(Strings(argv.end() - 4, argv.end()), expected);
    EXPECT_EQ(msginf, "John Doe\r\nRobert Smith\r\nSubject\r\n0\r\nLocal\r\nNO\r\n");
    EXPECT_FALSE(b.call.FileExists("msginf"));
    EXPECT_FALSE(b.call.FileExists("msgtmp"));
    auto msgs = SavedIn(b, "local");
    ASSERT_EQ(msgs.size(), 1u);
    // The CR LF of the file is stored as a bare CR, and the 0x01 becomes "@", so a line written
    // outside cannot pass as a control line.
    EXPECT_THAT(msgs[0].text, HasSubstr("Written outside\r@FAKE: kludge\r"));
}

}  // namespace
}  // namespace orv
