// The windows over the local user editor's form: the password dialog, the
// attribute flags and the combined message areas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crc.h"
#include "core/screen.h"
#include "session/tests/usereditor_fixture.h"

namespace orv::test {
namespace {

const std::string kToPassword = To(4);

TEST_F(UserEditorTest, PasswordOnACrcOnlyBoardIsAskedFirst) {
    StartCall();
    const int32_t old = CurrentUser().PasswordCrc();
    std::string question, prompt, shown, typedRow;
    op.whenDry.push_back([&] {
        question = Text(13, 5, 28);
        op.Add("y");
    });
    op.whenDry.push_back([&] {
        prompt = Text(13, 5, 14);
        op.Add("secret");
    });
    op.whenDry.push_back([&] {
        shown = Text(27, 5, 6);
        typedRow = Text(1, 5, 80);
        op.Add(kEnter + kEsc + "y");
    });
    EXPECT_TRUE(Edit(kToPassword + kEnter));
    EXPECT_EQ(question, " Enter new password? (y,N) " + std::string(1, char(176)));
    EXPECT_EQ(prompt, "New password: ");
    // Bullets as screen cells, never the text.
    EXPECT_EQ(shown, std::string(6, '\x07'));
    EXPECT_THAT(typedRow, ::testing::Not(::testing::HasSubstr("ECRET")));
    const UserRecord u = CurrentUser();
    EXPECT_NE(u.PasswordCrc(), old);
    EXPECT_EQ(u.PasswordCrc(), CrcString("SECRET"));
    EXPECT_EQ(u.PasswordText(), "");
    // Neither the log nor the caller sees it.
    for (const std::string& l : call.LogLines()) EXPECT_THAT(l, ::testing::Not(::testing::HasSubstr("ECRET")));
    EXPECT_EQ(call.Output(), "");
}

TEST_F(UserEditorTest, PasswordLeftUnchangedByNoEscOrAnEmptyEntry) {
    StartCall();
    const UserRecord before = CurrentUser();
    // N (and Enter, which counts as N) closes the dialog.
    EXPECT_FALSE(Edit(kToPassword + kEnter + "n" + kEsc));
    EXPECT_FALSE(Edit(kToPassword + kEnter + kEnter + kEsc));
    // ESC in the new-password input stays on the field: the next key there
    // (Tab) goes on to the security level.
    EXPECT_TRUE(Edit(kToPassword + kEnter + "Ynew" + kEsc + kTab + "30" + kEnter + kEsc + "y"));
    EXPECT_EQ(CurrentUser().Security(), 30);
    EXPECT_EQ(CurrentUser().PasswordCrc(), before.PasswordCrc());
    EXPECT_FALSE(Edit(kToPassword + kEnter + "y" + kEnter + kEsc));
    EXPECT_EQ(CurrentUser().PasswordCrc(), before.PasswordCrc());
}

TEST_F(UserEditorTest, PasswordTextIsKeptWhereTheBoardKeepsTexts) {
    StartCall(Caller(), true);
    // No question: the input comes at once.
    EXPECT_TRUE(Edit(kToPassword + kEnter + "Open5" + kEnter + kEsc + "y"));
    EXPECT_EQ(CurrentUser().PasswordCrc(), CrcString("OPEN5"));
    EXPECT_EQ(CurrentUser().PasswordText(), "OPEN5");
}

TEST_F(UserEditorTest, FlagWindowSetsAndClearsTheAttributeBits) {
    UserSpec s = Caller();
    s.attr1 = 0x04;   // page pausing
    StartCall(s);
    std::vector<std::string> labels;
    std::string values;
    op.whenDry.push_back([&] {
        for (int row = 3; row <= 19; ++row) labels.push_back(Text(52, row, 21));
        for (int row = 3; row <= 19; ++row) values += char(GetChar(74, row));
        op.Add(kEsc + kEsc + "y");
    });
    // Enter moves on (past Deleted and Clear screen); N clears page
    // pausing; End goes to the last flag (selected mail), Y there wraps to
    // the first; Home stays there and Up wraps to the last, Up again is
    // Post bill.
    Edit(To(32) + kEnter + kEnter + kEnter + "N" + kEnd + "Y" + kHome + kUp + kUp + "Y");
    EXPECT_EQ(labels.front(), "            Deleted :");
    EXPECT_EQ(labels[10], "  Full screen viewer:");
    EXPECT_EQ(labels.back(), " Selected mail only :");
    // Post bill (row 18) was set last, Up from the first flag wrapped twice.
    EXPECT_EQ(values, "NNNNNNNNNNNNNNNYY");
    const UserRecord u = CurrentUser();
    EXPECT_EQ(u.Attr1(), 0x00);
    EXPECT_EQ(u.Attr2(), 0x80);
    EXPECT_EQ(u.Attr3(), 0x01);
}

TEST_F(UserEditorTest, DeletedWhileNoKillWarnsUntilAKey) {
    UserSpec s = Caller();
    s.attr1 = 0x10;   // no-kill
    StartCall(s);
    std::string line1, line2;
    op.whenDry.push_back([&] {
        line1 = Text(21, 13, 39);
        line2 = Text(21, 14, 39);
        op.Add("x" + kEsc + kEsc + "y");
    });
    Edit(To(32) + kEnter + "Y");
    EXPECT_THAT(line1, ::testing::HasSubstr(" NOKILL flag is active."));
    EXPECT_THAT(line2, ::testing::HasSubstr(" Deleted flag will be ignored!"));
    EXPECT_TRUE(CurrentUser().Deleted());
    EXPECT_TRUE(CurrentUser().NeverDelete());
}

TEST_F(UserEditorTest, CombinedWindowEditsTheSlots) {
    StartCall();
    std::string slot1, slot200, title;
    op.whenDry.push_back([&] {
        slot1 = Text(3, 4, 4);
        slot200 = Text(58, 5, 4);
        title = Text(1, 3, 63);
        op.Add(kEsc + kEsc + "y");
    });
    // Slot 2 (Down) gets 123; slot 20 (Right) 7; End (200) 99999, cut to a
    // word; ESC in a slot's box leaves it.
    Edit(To(33) + kEnter + kDown + kEnter + "123" + kEnter + kRight + kEnter + "7" + kEnter + kEnd + kEnter +
         "99999" + kEnter + kHome + kEnter + "55" + kEsc);
    EXPECT_EQ(slot1, " 1  ");
    EXPECT_EQ(slot200, " 200");
    EXPECT_THAT(title, ::testing::HasSubstr(" Edit combined area settings "));
    const UserRecord u = CurrentUser();
    EXPECT_EQ(u.CombinedArea(0), 0);
    EXPECT_EQ(u.CombinedArea(1), 123);
    EXPECT_EQ(u.CombinedArea(19), 7);
    EXPECT_EQ(u.CombinedArea(199), 65535);
}

}  // namespace
}  // namespace orv::test
