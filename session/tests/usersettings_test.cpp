/*
 * Drives the caller's settings dialogs with typed keys and checks what they show and store. Most
 * tests set up a board and its users, start a call as user 0, queue the keys and then run the
 * dialog, which takes its answers from that queue. Texts of the language file show up in the
 * output as their number in braces, so a test recognises a refusal by its number. Results are read
 * from the current user, from the stored user record, or from the log.
 */
#include "session/usersettings.h"

#include <gtest/gtest.h>

#include "boarddata/users.h"
#include "core/crc.h"
#include "core/language.h"
#include "session/context.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Formats 1, 2 and 3 read day-month-year, month-day-year and year-month-day; 5, 6 and 7 are the
// same orders with a four-digit year, and 4 and 9 read this sample as 1 does. The year comes back
// in two digits, 1998 as 98.
TEST(UserSettings, CheckDateReadsFixedPositionsAndRefusesImpossibleDates) {
    struct Case {
        const char* text;
        int format;
        bool valid;
        int32_t month, day, year;
    } cases[] = {
        {"01-02-98", 1, true, 2, 1, 98},    {"02-01-98", 2, true, 2, 1, 98},
        {"98-02-01", 3, true, 2, 1, 98},    {"01-02-98", 4, true, 2, 1, 98},
        {"01-02-1998", 5, true, 2, 1, 98},  {"02-01-1998", 6, true, 2, 1, 98},
        {"1998-02-01", 7, true, 2, 1, 98},  {"01-02-98", 9, true, 2, 1, 98},
        {"01-13-98", 1, false, 0, 0, 0},    {"32-01-98", 1, false, 0, 0, 0},
        {"00-01-98", 1, false, 0, 0, 0},    {"01-00-98", 1, false, 0, 0, 0},
        {"01-02", 1, false, 0, 0, 0},       {"01-02-98", 5, false, 0, 0, 0},
        {"", 1, false, 0, 0, 0},            {"a1-02-98", 1, false, 0, 0, 0},
    };
    // The three outputs are compared just for accepted dates, so callers should not rely on their
    // values after a refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
        int32_t m = -1, d = -1, y = -1;
        EXPECT_EQ(CheckDate(c.text, c.format, false, m, d, y), c.valid);
        if (c.valid) {
            EXPECT_EQ((std::array<int32_t, 3>{m, d, y}), (std::array<int32_t, 3>{c.month, c.day, c.year}));
        }
    }
    int32_t m, d, y;
    // With the flag set, 1998 still passes but 2999 is refused, although both texts fit format 5.
    EXPECT_TRUE(CheckDate("01-02-1998", 5, true, m, d, y));
    EXPECT_FALSE(CheckDate("01-02-2999", 5, true, m, d, y));
}

TEST(UserSettings, AskDateForcesSeparatorsAndAsksAgain) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    std::string date;
    // 13/13/98 has no possible month in either order, so {498} appears and the question comes
    // again. The second answer is read day first and returned month first with dashes: 01/02/98
    // becomes 02-01-98.
    call.Line().Keys("13/13/98\r01/02/98\r");
    call.Run([&] {
        UserRecord u = CurrentUser();
        u.SetU8(916, 1);
        SetCurrentUser(u);
        AskDate(date, 8, false, "Date ", false, false);
    });
    EXPECT_EQ(date, "02-01-98");
    EXPECT_NE(call.Output().find("{498}"), std::string::npos) << call.Output();
}

TEST(UserSettings, HandleChangeRefusesTakenListedAndSysopHandles) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Board().AddUser({.name = "Ann Smith", .handle = "Annie"});
    call.WriteFile("handles.ctl", "Badname\n");
    call.Start({.user = 0});
    // SysOp is reserved, annie is the handle of the second user and badname stands in handles.ctl,
    // the last two matched in another case. Each gives one {21} before The Hawk is accepted.
    call.Line().Keys("SysOp\rannie\rbadname\rThe Hawk\r");
    call.Run([] { ChangeHandle(); });
    std::string out = call.Output();
    std::size_t refusals = 0;
    for (std::size_t at = out.find("{21}"); at != std::string::npos; at = out.find("{21}", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 3u) << out;
    UserRecord u;
    ASSERT_TRUE(ReadUserRecord(u, 0));
    EXPECT_EQ(u.Handle(), "The Hawk");
    // The new handle can be searched for at once, in any case; 0 is the caller's own record
    // number, not a failure.
    EXPECT_EQ(SearchUser("the hawk"), 0);

    // An empty answer, or the caller's own name in another case, is his name.
    call.Line().Keys("JOHN DOE\r");
    call.Run([] { ChangeHandle(); });
    ASSERT_TRUE(ReadUserRecord(u, 0));
    // The handle keeps the capitals that were typed, not the spelling of the stored name.
    EXPECT_EQ(u.Handle(), "JOHN DOE");
}

// One dialog: keys holds the old password, the new one and its repeat, each ended by \r, and text
// must appear in the output. A refused attempt is followed by an empty answer.
struct PasswordCase {
    std::string keys, text;
    bool changed;
};

TEST(UserSettings, PasswordChangeRulesAndStorage) {
    PasswordCase cases[] = {
        {"wrong\r\r", "{35}", false},
        {"secret\rpassword\r\r", "{113}", false},  // listed in pwdtrash.ctl
        {"secret\rdoe\r\r", "{113}", false},       // the last name
        {"secret\rab\r\r", "{48} 4 {49}", false},
        {"secret\rSECRET\r\r", "{47}", false},
        {"secret\rnewpass\rnewpasz\r\r", "{26}", false},
        {"secret\rnewpass\rNewPass\r\r", "{224}", true},
    };
    for (bool keepText : {false, true}) {
        for (const PasswordCase& c : cases) {
            SCOPED_TRACE(c.keys);
            test::CallDriver call;
            call.Board().Config().keepPasswordText = keepText;
            call.Board().Config().configRaPatches.push_back({1474, {1}});
            // This 4 is the number shown when "ab" is refused as too short, in {48} 4 {49}.
            call.Board().Config().configRaPatches.push_back({1539, {4}});
            call.Board().AddUser({.name = "John Doe", .password = "secret", .security = 20});
            call.WriteFile("pwdtrash.ctl", "PASSWORD\n");
            call.Start({.user = 0});
            call.Line().Keys(c.keys);
            call.Run([] { ChangePassword(); });
            EXPECT_NE(call.Output().find(c.text), std::string::npos) << call.Output();
            UserRecord u;
            ASSERT_TRUE(ReadUserRecord(u, 0));
            // The CRC is taken over the password in capitals, so newpass and its repeat NewPass
            // count as equal, and SECRET is refused as the old password again.
            EXPECT_EQ(uint32_t(u.PasswordCrc()), uint32_t(CrcString(c.changed ? "NEWPASS" : "SECRET")));
            // The readable text is stored only by a successful change with keepPasswordText on;
            // otherwise the field stays empty.
            EXPECT_EQ(u.PasswordText(), c.changed && keepText ? "NEWPASS" : "");
            // Neither a mistyped old password nor the new one may reach the log. The search minds
            // case, so the expected line beginning with "Wrong" does not trip it.
            for (const std::string& line : call.LogLines()) {
                EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
                EXPECT_EQ(line.find("NEWPASS"), std::string::npos) << line;
            }
            if (c.text == "{35}") {
                EXPECT_TRUE(call.LogHas('!', "Wrong old password given when changing the password"));
            }
        }
    }
}

TEST(UserSettings, PhoneNumberNeedsThreeDigits) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    std::string phone;
    // 1--2 has just two digits and is turned down, 555-1234 is rejected with N at the
    // confirmation, and 555-4321 is confirmed with Y.
    call.Line().Keys("1--2\rY555-1234\rN555-4321\rY");
    call.Run([&] { AskPhoneNumber(phone, 15, 18); });
    EXPECT_EQ(phone, "555-4321");
}

TEST(UserSettings, ProtocolChoiceOffersWhatTheLineAllows) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Board().AddProtocol({.name = "Lrzsz Zmodem", .key = 'l', .availability = 1});
    // Availability 2 keeps this protocol off the list on this call, while the one with
    // availability 1 is offered.
    call.Board().AddProtocol({.name = "Reliable Only", .key = 'R', .availability = 2});
    call.Board().Config().configRaPatches.push_back({2281, {1, 0, 0, 0, 0, 1}});
    call.Start({.user = 0});
    // Neither R, the key of the protocol left out, nor 1 settles the choice. The l does, and it is
    // stored as a capital L although the list shows it as (l).
    call.Line().Keys("R1l\r");
    call.Run([] { SelectProtocol(); });
    const std::string& out = call.Output();
    EXPECT_NE(out.find("(X)  Xmodem"), std::string::npos) << out;
    EXPECT_EQ(out.find("Xmodem/1K"), std::string::npos) << out;
    EXPECT_NE(out.find("(l)  Lrzsz Zmodem"), std::string::npos) << out;
    EXPECT_EQ(out.find("Reliable"), std::string::npos) << out;
    EXPECT_EQ(CurrentUser().DefaultProtocol(), 'L');

    // Enter keeps the choice.
    call.Line().Keys("\r");
    call.Run([] { SelectProtocol(); });
    EXPECT_EQ(CurrentUser().DefaultProtocol(), 'L');
}

TEST(UserSettings, DateFormatAndSubstituteName) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Board().AddUser({.name = "Ann Smith"});
    call.Start({.user = 0});
    // Both dialogs draw on this one queue: 7 is the date format, Nobody is an unknown user and
    // gives {486}, and ann smith is found in spite of the case and kept as typed.
    call.Line().Keys("7\rNobody\rann smith\r\r");
    call.Run([] {
        SelectDateFormat();
        AskUserName("");
    });
    EXPECT_EQ(CurrentUser().DateFormat(), 7);
    EXPECT_NE(call.Output().find("{486}"), std::string::npos) << call.Output();
    EXPECT_EQ(SubstituteUserName(), "ann smith");
    // A second call clears it.
    call.Line().Keys("\r");
    call.Run([] { AskUserName(""); });
    EXPECT_EQ(SubstituteUserName(), "");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(UserSettings, LanguageListSkipsRefusedLanguagesAndLoadsTheChoice) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Board().AddLanguage({.name = "English", .definitionFile = "english.ral"});
    // Security 200 is above the caller's 20, so this language is left out of the list.
    call.Board().AddLanguage({.name = "Operators", .definitionFile = "oper.ral", .security = 200});
    call.Board().AddLanguage({.name = "Nederlands", .definitionFile = "dutch.ral"});
    call.Board().AddLanguage({.name = "Deutsch", .definitionFile = "missing.ral"});
    call.Start({.user = 0});
    call.WriteFile("english.ral", std::string(1380, '\0'));
    call.WriteFile("dutch.ral", std::string(1380, '\0'));
    // Each run of the dialog uses one answer: the 4 stays in the queue for the second
    // ChangeLanguage below.
    call.Line().Keys("3\r4\r");
    call.Run([] { ChangeLanguage(false); });
    const std::string& out = call.Output();
    // The refused language takes no place: Nederlands fills the second column.
    EXPECT_NE(out.find("  1 ..... English"), std::string::npos) << out;
    EXPECT_NE(out.find("  3 ..... Nederlands\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  4 ..... Deutsch"), std::string::npos) << out;
    EXPECT_EQ(out.find("Operators"), std::string::npos) << out;
    // The number is the language's place among those added, counting the refused one, so
    // Nederlands is 3 although it is listed second.
    EXPECT_EQ(CurrentUser().Language(), 3);
    EXPECT_NE(LoadedLanguageFile().fileName.find("dutch.ral"), std::string::npos);
    // A definition file that cannot be opened falls back to the default.
    call.Run([] { ChangeLanguage(false); });
    // The user record keeps the chosen number 4 even though the file loaded in its place is
    // english.ral.
    EXPECT_EQ(CurrentUser().Language(), 4);
    EXPECT_NE(LoadedLanguageFile().fileName.find("english.ral"), std::string::npos);
    EXPECT_TRUE(call.LogHas('!', "Could not open language definition file missing.ral"));
}

}  // namespace
}  // namespace orv
