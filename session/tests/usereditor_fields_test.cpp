// The field kinds of the local user editor: text, number, flags, time,
// date, choice and one character, each with its limits.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "session/tests/usereditor_fixture.h"
#include "session/usereditorfields.h"

namespace orv::test {
namespace {

TEST(UserFieldNumber, ReadsOnlyAnOptionalMinusAndDigits) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {{"", 0}, {"0", 0}, {"65536", 65536}, {"-1", -1}, {"-", 0}, {"1-2", 0}, {"--5", 0}, {"007", 7}};
    for (const Case& c : cases) EXPECT_EQ(UserFieldNumber(c.text), c.value) << c.text;
}

// Each case goes to one number field, types its keys and leaves the form.
// A refused value is edited again, so the keys after it land in the same
// field; a taken one lets them fall into the next field.
struct NumberCase {
    int field;
    std::string keys;
    int64_t stored;
};
// Test names show the field, the keys typed (control keys as numbers) and
// what is stored, not the object's bytes.
std::string Printable(const std::string& keys) {
    std::string r;
    for (char ch : keys) r += uint8_t(ch) < 32 ? "^" + std::to_string(int(uint8_t(ch))) : std::string(1, ch);
    return r;
}
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "field " << c.field << " keys " << Printable(c.keys) << " stores " << c.stored;
}

class UserEditorNumbers : public UserEditorTest, public ::testing::WithParamInterface<NumberCase> {};

int64_t FieldValue(int field) {
    const UserRecord u = CurrentUser();
    switch (field) {
    case 5: return u.Security();
    case 12: return u.Credit();
    case 27: return TimeLeft();
    case 28: return u.ScreenLength();
    case 29: return u.GetU8(484);
    case 41: return u.NoCalls();
    case 47: return u.Language();
    default: return -999;
    }
}

TEST_P(UserEditorNumbers, RangeIsTestedBeforeTheValueIsStored) {
    const NumberCase& c = GetParam();
    StartCall();
    Edit(To(c.field) + c.keys + kEnter + kEsc + "y");
    EXPECT_EQ(FieldValue(c.field), c.stored) << c.keys;
    EXPECT_EQ(call.Output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UserEditorNumbers,
    ::testing::Values(NumberCase{5, "65536\r70", 70},   // above a word: refused
                      NumberCase{5, "-1\r0", 0},         // no negative word; 0 taken
                      NumberCase{5, "65535", 65535},
                      NumberCase{28, "0\r1", 1},         // screen length 1 to 99
                      NumberCase{28, "99", 99},
                      NumberCase{28, "100", 10},         // two characters at most
                      NumberCase{29, "256\r255", 255},   // a byte
                      NumberCase{12, "-500", -500},      // credit is signed
                      NumberCase{12, "1-2", 0},          // not a number
                      NumberCase{41, "\x19", 0},         // emptied (Ctrl-Y)
                      NumberCase{47, "3", 3}));

TEST_F(UserEditorTest, TimeLeftAbove32000IsRefused) {
    StartCall();
    Edit(To(27) + "32001\r45" + kEnter + kEsc + "y");
    EXPECT_EQ(TimeLeft(), 45);
    EXPECT_EQ(MinutesUsedToday(), 15);
}

TEST_F(UserEditorTest, EscOnARefusedNumberLeavesTheOldOne) {
    StartCall();
    Edit(To(5) + "99999" + kEsc);
    EXPECT_EQ(CurrentUser().Security(), 20);
}

TEST_F(UserEditorTest, FlagFieldsTakeOnlyTheirCharacters) {
    StartCall();
    // A flags "X-x" (bits 0 and 2); B flags "XqX" ('q' cannot be typed).
    Edit(To(8) + "X-x" + kEnter + "XqX" + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().Flags()[0], 0x05);
    EXPECT_EQ(CurrentUser().Flags()[1], 0x03);
}

TEST_F(UserEditorTest, ABlankNameIsEditedAgain) {
    StartCall();
    // Ctrl-Y empties the field; Enter on the empty name stays on it.
    Edit("\x19" + kEnter + "Ann" + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().Name(), "Ann");
    // ESC on a blank name puts the old one back.
    op.Add("\x19" + kEsc + "y");
    EditUser(true);
    EXPECT_EQ(CurrentUser().Name(), "Ann");
}

TEST_F(UserEditorTest, TextFieldsKeepTheirWidth) {
    StartCall();
    Edit(To(3) + std::string(30, 'L') + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().Location(), std::string(25, 'L'));
}

struct DateCase {
    int field;
    std::string keys;
    std::string stored;
};
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << "field " << c.field << " keys " << Printable(c.keys) << " stores '" << c.stored << "'";
}

class UserEditorDates : public UserEditorTest, public ::testing::WithParamInterface<DateCase> {};

std::string DateValue(int field) {
    const UserRecord u = CurrentUser();
    switch (field) {
    case 22: return u.LastTime();
    case 23: return u.LastDate();
    case 24: return u.GetPStr(887, 8);
    default: return "?";
    }
}

TEST_P(UserEditorDates, PartsAreJoinedWithLeadingZeros) {
    const DateCase& c = GetParam();
    StartCall();
    Edit(To(c.field) + c.keys + kEsc + "y");
    EXPECT_EQ(DateValue(c.field), c.stored) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, UserEditorDates,
    ::testing::Values(DateCase{22, "99\t99\t", "99:99"},          // no range test
                      DateCase{22, "7\r", "07:30"},              // Enter ends in either part
                      DateCase{22, "\t5" + kShiftTab + "8\r", "08:05"},  // back to the hours
                      DateCase{22, "11\t22" + kEsc, "10:30"},    // ESC stores nothing
                      DateCase{23, "12\t31\t99\t", "12-31-99"},
                      DateCase{23, "00\r", ""},                  // no month: no date
                      DateCase{23, "\t0\r", ""},                 // no day: no date
                      DateCase{24, "\r", ""},                    // passing through an empty date
                      DateCase{24, "1\t2\t3\r", "01-02-03"}));

TEST_F(UserEditorTest, AFieldEnteredBackwardsStartsAtItsLastPart) {
    StartCall();
    // From field 24 back to 23: the year comes first.
    Edit(To(24) + kUp + "77" + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().LastDate(), "03-01-77");
    // The time from field 23 back: the minutes first.
    Edit(To(23) + kShiftTab + "45" + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().LastTime(), "10:45");
}

TEST_F(UserEditorTest, ChoicesChangeWithSpace) {
    UserSpec u = Caller();
    StartCall(u);
    UserRecord r = CurrentUser();
    r.SetU8(916, 8);
    SetCurrentUser(r);
    // Sex: unknown -> male -> female; date format 8 -> 1 -> 2.
    Edit(To(15) + "  " + kEnter + To(31).substr(To(16).size()) + "  " + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().GetU8(961), 2);
    EXPECT_EQ(CurrentUser().DateFormat(), 2);
    // Any other key ends the choice and is the field's key: a letter stays.
    Edit(To(15) + "q " + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().GetU8(961), 1);
}

TEST_F(UserEditorTest, ProtocolIsOneCharacter) {
    StartCall();
    Edit(kShiftTab + kUp + "XY" + kEnter + kEsc + "y");
    EXPECT_EQ(CurrentUser().DefaultProtocol(), 'Y');
}

}  // namespace
}  // namespace orv::test
