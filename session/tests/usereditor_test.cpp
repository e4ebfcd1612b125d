// The local user editor as a whole: its form on the local screen, moving
// between fields, the leaving steps and what the caller sees of it.
#include "session/usereditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/useron.h"
#include "session/endofcall.h"
#include "core/dateformat.h"
#include "core/language.h"
#include "core/keyboard.h"
#include "platform/console.h"
#include "session/tests/usereditor_fixture.h"
#include "session/usereditorscreen.h"
#include "terminal/outputstate.h"

namespace orv::test {
namespace {

TEST_F(UserEditorTest, FormShowsLabelsFieldsAndKeyLineAtTheirPlaces) {
    StartCall();
    struct Cell {
        int col, row;
        std::string text;
        uint8_t attr;
    };
    std::vector<Cell> cells;
    std::string row1;
    op.whenDry.push_back([&] {
        row1 = Text(1, 1, 80);
        const std::vector<Cell> want = {
            {6, 2, "Name :", kLabelAttr},
            {2, 5, "Password :", kLabelAttr},
            {3, 17, "Fwd   :", kLabelAttr},
            {3, 22, "Comnt :", kLabelAttr},
            {29, 6, "Last time :", kLabelAttr},
            {29, 10, "Birthdate :", kLabelAttr},
            {27, 11, "Time remaining :", kLabelAttr},
            {26, 13, "Last pwd change :", kLabelAttr},
            {64, 2, "Flags  ", kLabelAttr},
            {61, 3, "Combined  ", kLabelAttr},
            {54, 9, "Messages posted :", kLabelAttr},
            {61, 17, "Language :", kLabelAttr},
            // field 1 is being edited; the others show their values
            {13, 2, "John Doe", kEditAttr},
            {13, 3, "Johnny" + std::string(29, char(176)), kLabelAttr},
            {13, 5, "Not visible" + std::string(4, char(176)), kLabelAttr},
            {13, 6, "20" + std::string(3, char(176)), kLabelAttr},
            {13, 9, "--------", kLabelAttr},
            {13, 16, "Unknown", kLabelAttr},
            {11, 22, "A regular", kLabelAttr},
            {41, 6, "10:30", kLabelAttr},
            {41, 7, "03-01-26", kLabelAttr},
            {41, 8, "  -  -  ", kLabelAttr},
            {41, 10, "07-04-80", kLabelAttr},
            {44, 11, "60" + std::string(3, char(176)), kLabelAttr},
            {44, 12, "24", kLabelAttr},
            {44, 15, DateFormatText(0) + std::string(3, char(176)), kLabelAttr},
            {72, 11, "42" + std::string(5, char(176)), kLabelAttr},
            {72, 16, "Z", kLabelAttr},
            {72, 17, "1" + std::string(2, char(176)), kLabelAttr},
            {9, 24, "(TAB) Next field", kEditAttr},
            {31, 24, "(SHIFT-TAB) Previous field", kEditAttr},
            {63, 24, "(ESC) Exit", kEditAttr},
        };
        for (const Cell& c : want) {
            cells.push_back({c.col, c.row, Text(c.col, c.row, int(c.text.size())), GetAttr(c.col, c.row)});
            EXPECT_EQ(cells.back().text, c.text) << c.col << "," << c.row;
            EXPECT_EQ(cells.back().attr, c.attr) << c.col << "," << c.row << " " << c.text;
        }
        EXPECT_EQ(GetAttr(1, 1), kFrameFore | kFrameBack << 4);
        EXPECT_EQ(GetChar(1, 25), FrameChars(4)[6]);
        EXPECT_EQ(GetChar(80, 1), FrameChars(4)[2]);
    });
    const uint8_t before = GetChar(1, 1);
    EXPECT_FALSE(Edit(""));
    EXPECT_THAT(row1, ::testing::HasSubstr(" Edit user "));
    EXPECT_EQ(cells.size(), 32u);
    // The screen is put back, and the caller received nothing.
    EXPECT_EQ(GetChar(1, 1), before);
    EXPECT_EQ(call.Output(), "");
}

TEST_F(UserEditorTest, FieldMovesWrapBetweenTheFirstAndTheLast) {
    StartCall();
    // Shift-Tab on field 1 reaches the language (47); Tab there wraps to the
    // name; Up from the name is 47 again, Down from 47 the name.
    EXPECT_TRUE(Edit(kShiftTab + "3" + kTab + "Ann" + kUp + "4" + kDown + "Bob" + kEsc + "y"));
    EXPECT_EQ(CurrentUser().Language(), 4);
    EXPECT_EQ(CurrentUser().Name(), "Bob");
    // Ctrl-A and Ctrl-F go on, Ctrl-B goes back.
    op.Add("\x01" "Han" "\x02" "Cy" "\x06" "\x06" "Spr" "\x1b" "y");
    EXPECT_TRUE(EditUser(true));
    EXPECT_EQ(CurrentUser().Name(), "Cy");
    EXPECT_EQ(CurrentUser().Handle(), "Han");
    EXPECT_EQ(CurrentUser().Location(), "Spr");
}

TEST_F(UserEditorTest, LeavingWithoutAChangeAsksNothingAndSendsNothing) {
    StartCall();
    bool asked = false;
    op.whenDry.push_back([&] { asked = true; });
    EXPECT_FALSE(Edit(kTab + kTab + kShiftTab + kEsc));
    EXPECT_FALSE(asked);
    EXPECT_EQ(CurrentUser().Name(), "John Doe");
    EXPECT_EQ(call.Output(), "");
    EXPECT_EQ(op.pages.back(), 99);
    EXPECT_FALSE(Out().LocalOnly);
}

TEST_F(UserEditorTest, SaveQuestionComesOnlyAfterAChangeAndNPutsTheCopyBack) {
    StartCall();
    const UserRecord before = CurrentUser();
    std::string question;
    op.whenDry.push_back([&] {
        question = Text(26, 12, 22);
        op.Add("n");
    });
    // Name, security 50 (90 minutes a day), then out.
    EXPECT_FALSE(Edit("Jane Roe" + kEnter + kTab + kTab + kTab + "50" + kEnter + kEsc));
    EXPECT_EQ(question, "Save changes (Y/n) ? " + std::string(1, char(176)));
    EXPECT_EQ(CurrentUser().raw, before.raw);
    // What the session took from the edited record stays for this call.
    EXPECT_EQ(Session().State.Limits.DailyTime(), 90);
    EXPECT_EQ(TimeLeft(), 90);
    EXPECT_EQ(call.Output(), "");
}

TEST_F(UserEditorTest, EnterKeepsTheChangesAndTheSessionFollowsThem) {
    StartCall();
    // Time left 30, ANSI and AVATAR in the flag window, security 50.
    std::string keys = To(5) + "50" + kEnter;
    keys += std::string(22 - 6, '\r');   // fields 6 .. 21 unchanged
    keys += kEnter + kEnter + kEnter + kEnter + kEnter;   // 22 .. 26
    keys += "30" + kEnter;                                // 27
    keys += kEnter + kEnter + kEnter + kEnter;            // 28 .. 31
    keys += kEnter + kDown + kDown + kDown + "Y" + "Y" + kEsc;   // 32: rows 6 and 7
    keys += kEsc + kEnter;
    EXPECT_TRUE(Edit(keys));
    const UserRecord u = CurrentUser();
    EXPECT_EQ(u.Security(), 50);
    EXPECT_TRUE(u.Ansi());
    EXPECT_TRUE(u.Avatar());
    EXPECT_TRUE(Out().Ansi);
    EXPECT_TRUE(Out().Avatar);
    EXPECT_EQ(Session().State.Limits.DailyTime(), 90);
    // 30 minutes left of the 60 of level 20 means 30 used; level 50 has 90.
    EXPECT_EQ(MinutesUsedToday(), 30);
    EXPECT_EQ(TimeLeft(), 60);
    // The bar is redrawn and the node's who-is-online record written.
    EXPECT_EQ(op.pages.back(), 99);
    UseronRecord on;
    ASSERT_TRUE(ReadUseronRecord(on, 1));
    EXPECT_EQ(on.Name(), "John Doe");
    EXPECT_EQ(call.Output(), "");
}

TEST_F(UserEditorTest, RipForcesAnsiWhenTheEditLeavesItOff) {
    StartCall();
    SetEmulation(true, false, true);
    EXPECT_FALSE(Edit(kEsc));
    EXPECT_TRUE(Out().Ansi);
    EXPECT_TRUE(Out().Rip);
}

TEST_F(UserEditorTest, ACallerWhoDropsCarrierLosesNothing) {
    StartCall();
    call.Line().SetCarrier(false);
    // The answer decides what the end of the call writes to users.bbs.
    EXPECT_FALSE(Edit(To(5) + "50" + kEnter + kEsc + "N"));
    EXPECT_EQ(CurrentUser().Security(), 20);
    EXPECT_TRUE(Edit(To(5) + "60" + kEnter + kEsc + "Y"));
    EXPECT_EQ(CurrentUser().Security(), 60);
    EXPECT_FALSE(Session().State.PeriodicCheckBusy);
    // Then the call ends as usual.
    EXPECT_EQ(call.Run([] { TerminateCall(); }), 0);
    UserRecord stored;
    ASSERT_TRUE(ReadUserRecord(stored, 0));
    EXPECT_EQ(stored.Security(), 60);
    EXPECT_EQ(stored.Name(), "John Doe");
}

TEST_F(UserEditorTest, AVanishedOperatorEndsTheEditKeepingWhatWasTyped) {
    StartCall();
    EXPECT_TRUE(Edit("Jo"));
    EXPECT_EQ(CurrentUser().Name(), "Jo");
}

TEST_F(UserEditorTest, AnUnloadableLanguageGivesTheDefaultOne) {
    call.Board().AddLanguage({.name = "Gone", .definitionFile = "gone.ral"});
    StartCall();
    EXPECT_TRUE(Edit(kShiftTab + "2" + kEsc + "y"));
    EXPECT_EQ(CurrentUser().Language(), 2);
    EXPECT_TRUE(LanguageLoaded());
    EXPECT_EQ(CurrentLanguageFileName(), "english.ral");
}

TEST_F(UserEditorTest, KeysOfThePlainConsoleReachEveryField) {
    StartCall();
    // No operator console of the node's own: the keyboard layer's keys,
    // read by the field editor and the editor's own key reads alike.
    Session().Operator = nullptr;
    auto& con = platform::Console::Instance();
    for (char c : std::string("Zed\r")) con.PushKey(uint8_t(c));
    con.PushExtended(72);   // Up: back to the name from the handle
    for (char c : std::string("Al\x1b")) con.PushKey(uint8_t(c));
    con.PushKey('y');
    bool kept = false;
    EXPECT_EQ(call.Run([&] { kept = EditUser(true); }), kStillOnLine);
    EXPECT_TRUE(kept);
    EXPECT_EQ(CurrentUser().Name(), "Al");
    EXPECT_EQ(CurrentUser().Handle(), "Johnny");
    EXPECT_FALSE(con.KeyWaiting());
}

TEST_F(UserEditorTest, MonitorKeysInTheKeyboardLayerAndAnEndlessEscWhenItDrops) {
    StartCall();
    // The node hands the monitor's keys to the keyboard layer, and once the
    // link has dropped every wait there gets ESC.
    Session().Operator = nullptr;
    std::deque<uint8_t> monitor;
    for (char c : std::string("Mon\r") + kTab + kTab + kTab + "55") monitor.push_back(uint8_t(c));
    SetRemoteKeyHooks([&] { return true; },
                      [&](uint8_t& key) {
                          key = 27;
                          if (!monitor.empty()) {
                              key = monitor.front();
                              monitor.pop_front();
                          }
                          return true;
                      });
    bool kept = false;
    EXPECT_EQ(call.Run([&] { kept = EditUser(true); }), kStillOnLine);
    // The save question is answered by that ESC as by Enter.
    EXPECT_TRUE(kept);
    EXPECT_EQ(CurrentUser().Name(), "Mon");
    EXPECT_EQ(CurrentUser().Security(), 55);
    // The node's hooks are its own again.
    monitor.push_back('k');
    EXPECT_EQ(ReadKeyHooked(), 'k');
    SetRemoteKeyHooks(nullptr, nullptr);
}

TEST_F(UserEditorTest, NoCallerNoEditor) {
    StartCall();
    Session().CallerLoggedIn = false;
    bool asked = false;
    op.whenDry.push_back([&] { asked = true; });
    EXPECT_FALSE(Edit(""));
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace orv::test
