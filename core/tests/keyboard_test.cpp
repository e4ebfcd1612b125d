#include "core/keyboard.h"

#include "core/colourpicker.h"
#include "core/editfield.h"
#include "core/screen.h"
#include "core/tests/console_fixture.h"
#include "core/yesno.h"

#include <algorithm>
#include <vector>

namespace orv {
namespace {

using testing::ConsoleTest;
using KeyboardTest = ConsoleTest;

platform::Console& Con() { return platform::Console::Instance(); }

TEST_F(KeyboardTest, ReadOrderAndHooks) {
    // remote keys first, then the pushed-back key, then the console
    Con().PushKey('c');
    PushBackKey('p');
    int remote = 1;
    SetRemoteKeyHooks([&] { return remote > 0; },
                      [&](uint8_t& k) {
                          if (remote <= 0) return false;
                          --remote;
                          k = 'r';
                          return true;
                      });
    EXPECT_TRUE(KeyPressedHooked());
    EXPECT_EQ(ReadKeyHooked(), 'r');
    EXPECT_EQ(ReadKeyHooked(), 'p');
    EXPECT_EQ(ReadKeyHooked(), 'c');
    EXPECT_FALSE(KeyPressedHooked());

    // the key filter sees scan codes only; F1 calls its hook
    int f1 = 0;
    SetF1Hook([&](int p) { f1 += p; }, 5);
    SetKeyFilter([](uint8_t& k) {
        if (k == scan::AltZ) k = scan::AltJ;
    });
    Con().PushExtended(scan::AltZ);
    Con().PushKey(scan::AltZ);   // the same byte as a character is not filtered
    Con().PushExtended(scan::F1);
    EXPECT_EQ(ReadKeyHooked(), 0);
    EXPECT_EQ(ReadKeyHooked(), scan::AltJ);
    EXPECT_TRUE(PreviousKeyWasExtended());
    EXPECT_EQ(ReadKeyHooked(), scan::AltZ);
    EXPECT_FALSE(PreviousKeyWasExtended());
    EXPECT_EQ(ReadKeyHooked(), 0);
    EXPECT_EQ(ReadKeyHooked(), scan::F1);
    EXPECT_EQ(f1, 5);

    int enters = 0;
    SetEnterHook([&](uint8_t&) { ++enters; });
    Con().PushKeys("\r\r");
    ReadKeyHooked();
    SetEnterHookDisabled(true);
    ReadKeyHooked();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(PreviousKey(), 13);
}

TEST_F(KeyboardTest, CtrlLShowsTheScreenAgain) {
    int shows = 0;
    SetScreenUpdateHook([&](const uint8_t*) { ++shows; });
    Con().PushKey(12);
    EXPECT_EQ(ReadKeyHooked(), 12);
    EXPECT_EQ(shows, 1);
    // Scan code 12 after a 0 is another key.
    Con().PushExtended(12);
    EXPECT_EQ(ReadKeyHooked(), 0);
    EXPECT_EQ(ReadKeyHooked(), 12);
    EXPECT_EQ(shows, 1);
    SetScreenUpdateHook(nullptr);
}

TEST_F(KeyboardTest, ARemoteSourceThatGivesNothingIsNoKey) {
    int asked = 0;
    SetRemoteKeyHooks([&] { return ++asked < 3; }, [](uint8_t&) { return false; });
    SetIdleProc([&] {
        if (asked >= 3) PushBackKey('x');
    });
    EXPECT_EQ(ReadKeyHooked(), 'x');
    EXPECT_FALSE(PreviousKeyWasExtended());
}

TEST_F(KeyboardTest, IdleProcedureCanPushAKey) {
    int calls = 0;
    SetIdleProc([&] {
        if (++calls == 3) PushBackKey(0xFE);
    });
    EXPECT_EQ(ReadKeyHooked(), 0xFE);
    EXPECT_EQ(calls, 3);
}

struct FieldCase {
    const char* name;
    std::string start;
    std::string keys;   // raw terminal bytes
    int maxLen;
    bool upper;
    bool escRestores;
    std::string want;
    uint8_t endKey;
};

TEST_F(KeyboardTest, EditFieldCases) {
    const KeySet ending = KeySetOf("\r\x1b");
    const FieldCase cases[] = {
        {"typing replaces", "old", "new\r", 10, false, false, "new", 13},
        {"cursor key first edits in place", "old", "\x1b[Dx\r", 10, false, false, "olxd", 13},
        {"backspace", "abc", "\x7f\x7f" "d\r", 10, false, false, "ad", 13},
        {"home and delete", "abc", "\x1b[H\x1b[3~\r", 10, false, false, "bc", 13},
        {"end after home", "abc", "\x1b[H\x1b[F!\r", 10, false, false, "abc!", 13},
        {"overwrite", "abc", "\x1b[H\x1b[2~XY\r", 10, false, false, "XYc", 13},
        {"max length", "", "abcdef\r", 4, false, false, "abcd", 13},
        {"ctrl-y empties", "abc", "\x1b[D\x19z\r", 10, false, false, "z", 13},
        {"upper case", "", "abc\r", 10, true, false, "ABC", 13},
        {"esc restores", "orig", "zz\x1b", 10, false, true, "orig", 27},
        {"esc keeps without restore", "orig", "zz\x1b", 10, false, false, "zz", 27},
        {"ctrl-p literal", "", "a\x10\x01" "b\r", 10, false, false, "a\x01" "b", 13},
    };
    for (const auto& c : cases) {
        std::string text = c.start;
        Con().PushKeys(c.keys);
        EditField(5, 5, 0x1F, text, 255, KeySetAll(), ending, c.maxLen, 20, c.upper, false,
                  c.escRestores, false, 0x07);
        EXPECT_EQ(text, c.want) << c.name;
        EXPECT_EQ(PreviousKey(), c.endKey) << c.name;
        EXPECT_FALSE(KeyPressedHooked()) << c.name;
    }
    // cleared in the normal text attribute when done
    EXPECT_EQ(Ch(5, 5), ' ');
    EXPECT_EQ(At(5, 5), Ui().NormalAttr);
}

TEST_F(KeyboardTest, EditFieldAllowedAndEndingKeys) {
    // a numeric field ignores letters but ends on Enter
    std::string text;
    Con().PushKeys("1a2\r");
    EditField(1, 1, 0x1F, text, 255, KeySetOf("0123456789"), KeySetOf("\r\x1b"), 5, 5, false,
              false, false, false, 0);
    EXPECT_EQ(text, "12");
    // "Y" can be typed although "Y" (89) is an ending key; PgDn (81, 'Q')
    // ends the field as an extended key
    KeySet ending = KeySetOf("\rY");
    ending.set(81);
    text.clear();
    Con().PushKeys("Y\x1b[6~");
    EditField(1, 1, 0x1F, text, 255, KeySetAll(), ending, 5, 5, false, false, false, false, 0);
    EXPECT_EQ(text, "Y");
    EXPECT_EQ(PreviousKey(), 81);
    EXPECT_TRUE(PreviousKeyWasExtended());
}

TEST_F(KeyboardTest, EditFieldDrawsFillHiddenAndControlCharacters) {
    std::string text = "pw";
    // the screen as it is while the field waits for its key
    SetIdleProc([&] {
        if (Ch(3, 2) == 7 && Ch(4, 2) == 7 && Ch(5, 2) == 0xB0) PushBackKey('\r');
    });
    EditField(3, 2, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 10, 6, false, false, false,
              true, 0);
    EXPECT_EQ(text, "pw");
    SetIdleProc(nullptr);

    text = std::string("a\x02", 2);
    bool seen = false;
    SetIdleProc([&] {
        seen = Ch(4, 3) == 'B' && At(4, 3) == Ui().CtrlCharAttr && At(3, 3) == 0x1F;
        PushBackKey('\r');
    });
    EditField(3, 3, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 10, 6, false, false, false,
              false, 0);
    EXPECT_TRUE(seen);
    SetIdleProc(nullptr);
}

TEST_F(KeyboardTest, EditFieldTellsEachRedrawToTheScreenChangedNotifier) {
    // A node mirrors its screen to the monitor only on a told change: every
    // key typed into a field must be told, not just the field's end.
    int told = 0;
    SetScreenChangedNotifier([&] { ++told; });
    std::vector<int> toldAtKey;
    SetIdleProc([&] {
        toldAtKey.push_back(told);
        const char next[] = "ab\r";
        PushBackKey(uint8_t(next[std::min<std::size_t>(toldAtKey.size() - 1, 2)]));
    });
    std::string text;
    EditField(3, 2, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 10, 6, false, false, false, false, 0);
    SetIdleProc(nullptr);
    SetScreenChangedNotifier(nullptr);
    EXPECT_EQ(text, "ab");
    ASSERT_EQ(toldAtKey.size(), 3u);
    EXPECT_GT(toldAtKey[0], 0);
    EXPECT_GT(toldAtKey[1], toldAtKey[0]);
    EXPECT_GT(toldAtKey[2], toldAtKey[1]);
}

TEST_F(KeyboardTest, EditFieldCursorShowsTheModeAndSingleCharacterFields) {
    InitScreen();
    CursorOn();
    int normalStart, normalEnd;
    GetCursorShape(normalStart, normalEnd);
    std::vector<int> starts;
    int round = 0;
    std::string text = "ab";
    // the idle procedure types Ins in the first round, Enter in the second
    SetIdleProc([&] {
        int s, e;
        GetCursorShape(s, e);
        starts.push_back(s);
        if (round == 0) {
            Con().PushExtended(82);
        } else {
            Con().PushKey('\r');
        }
        ++round;
    });
    EditField(1, 6, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 10, 10, false, false, false,
              false, 0);
    SetIdleProc(nullptr);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], normalStart / 2);   // insert mode: half
    EXPECT_EQ(starts[1], normalStart);       // overwrite mode: normal
    int s, e;
    GetCursorShape(s, e);
    EXPECT_EQ(s, 16);   // off at the end

    // a single-character field: empty shows a blank, a key replaces the text
    text.clear();
    bool blank = false;
    SetIdleProc([&] {
        blank = Ch(1, 7) == ' ';
        Con().PushKeys("xy\r");
    });
    EditField(1, 7, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 1, 1, false, false, false,
              false, 0);
    SetIdleProc(nullptr);
    EXPECT_TRUE(blank);
    EXPECT_EQ(text, "y");
}

TEST_F(KeyboardTest, EditFieldScrollsALongText) {
    std::string text = "0123456789ABCDEF";
    std::string shown;
    SetIdleProc([&] {
        shown = Text(1, 4, 5);
        PushBackKey('\r');
    });
    EditField(1, 4, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 30, 5, false, false, false,
              false, 0);
    // the window shows the end of the text with the cursor after it
    EXPECT_EQ(shown, "CDEF\xB0");
    EXPECT_EQ(WhereX(), 5);
    SetIdleProc(nullptr);
}

TEST_F(KeyboardTest, ColourKeyInsertsAColourCode) {
    std::string text;
    // F1 opens the picker at attribute 0; Right twice, Down once, Enter
    Con().PushKeys("\x1bOP\x1b[C\x1b[C\x1b[B\r\r");
    EditField(1, 20, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 20, 20, false, true, false,
              false, 0);
    EXPECT_EQ(text, "\x0b[12");
    // without colour keys F1 does nothing
    text.clear();
    Con().PushKeys("\x1bOPx\r");
    EditField(1, 20, 0x1F, text, 255, KeySetAll(), KeySetOf("\r"), 20, 20, false, false, false,
              false, 0);
    EXPECT_EQ(text, "x");
}

TEST_F(KeyboardTest, ColourPickerWrapsAndEscKeepsTheInitial) {
    uint8_t fg = 99, bg = 99;
    Con().PushKeys("\x1b[D\x1b[A\r");   // left from 0 wraps to 15, up from 0 to 7
    EXPECT_EQ(SelectColour(0, fg, bg, WindowRecord{}, false), 0x7F);
    EXPECT_EQ(fg, 15);
    EXPECT_EQ(bg, 7);
    fg = bg = 99;
    bool sawGrid = false;
    SetIdleProc([&] {
        sawGrid = Text(61, 5, 16) == std::string(16, '*') && At(62, 5) == 0x01 &&
                  Ch(75, 6) == 8 && At(75, 6) == 0x1E && Text(67, 13, 4) == " 1E " &&
                  At(67, 13) == Ui().TitleAttr;
        PushBackKey(27);
    });
    WriteAt(70, 10, 0x07, "under");
    EXPECT_EQ(SelectColour(0x1E, fg, bg, WindowRecord{}, false), 0x1E);
    SetIdleProc(nullptr);
    EXPECT_TRUE(sawGrid);
    EXPECT_EQ(fg, 99);
    EXPECT_EQ(Text(70, 10, 5), "under");
}

TEST_F(KeyboardTest, YesNoBox) {
    struct Case {
        const char* keys;
        bool defaultYes, escMeansNo, want;
    } cases[] = {
        {"\r", true, false, true},
        {"\r", false, false, false},
        {"n", true, false, false},
        {"y", false, false, true},
        {"\x1b", true, true, false},
        {"qY", false, false, true},
    };
    for (const auto& c : cases) {
        Con().PushKeys(c.keys);
        EXPECT_EQ(LocalAskYesNo("Shutdown?", c.defaultYes, c.escMeansNo), c.want) << c.keys;
    }
    // the box and its question while it waits; keys typed ahead are dropped
    WriteAt(1, 12, 0x07, "under");
    bool seen = false;
    SetIdleProc([&] {
        // question of 9 characters: X = 40 - 4 - 2 = 34
        seen = Ch(34, 10) == FrameChars(Ui().FrameStyle)[0] && Text(37, 12, 9) == "Shutdown?" &&
               At(37, 12) == 0x70 && WhereX() == 46 && WhereY() == 12;
        Con().PushKeys("yabc");
    });
    EXPECT_TRUE(LocalAskYesNo("Shutdown?", false, false));
    SetIdleProc(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(KeyPressedHooked());
    EXPECT_EQ(Text(1, 12, 5), "under");   // the screen is restored
    // a question ending with the input marker 0xB0: the cursor stands on it
    seen = false;
    SetIdleProc([&] {
        // 11 characters: X = 40 - 5 - 2 = 33, question from column 36
        seen = Ch(46, 12) == 0xB0 && WhereX() == 46 && WhereY() == 12;
        Con().PushKeys("n");
    });
    EXPECT_FALSE(LocalAskYesNo("Shutdown? \xB0", false, false));
    SetIdleProc(nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace orv
