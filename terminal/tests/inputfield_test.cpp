// The field editor and the prompts built on it, over scripted keys; pyte
// shows the field as the caller's terminal has it.
#include <gtest/gtest.h>

#include "core/emulator.h"
#include "core/keyboard.h"
#include "core/language.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "testsupport/pyterender.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

// These are the byte sequences the caller's terminal sends for the keys; End arrives as ESC [ K.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[K";

// The keys are queued first, because EditLine returns only when the field ends. Keys without a
// closing Enter run dry, and the scripted line then drops carrier by default.
std::string Edit(TerminalSession& ts, std::string keys, int32_t maxLen = 35,
                 bool capitalise = false, bool password = false, bool autoEnter = false,
                 bool emsi = false, std::string start = "") {
    ts.line.Keys(keys);
    std::string s = std::move(start);
    EditLine(s, 255, maxLen, AllPrintable(), capitalise, password, ' ', autoEnter, false, emsi);
    return s;
}

// A letter is raised at the start and after a blank, dot, hyphen or comma, and other letters are
// lowered. A capital typed right after Mc or Mac is kept, which is why "mcDonald" and "mcdonald"
// differ.
TEST(EditLine, CapitalisesNames) {
    struct Case {
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"john smith", "John Smith"},
        {"JOHN SMITH", "John Smith"},
        {"mcdonald", "Mcdonald"},
        {"mcDonald", "McDonald"},
        {"macArthur", "MacArthur"},
        {"j.r. ewing-jones", "J.R. Ewing-Jones"},
        {"anne,marie", "Anne,Marie"},
    };
    for (const Case& c : cases) {
        TerminalSession ts;
        EXPECT_EQ(Edit(ts, std::string(c.typed) + "\r", 35, true), c.result) << c.typed;
    }
}

TEST(EditLine, EndsAndLimits) {
    {
        TerminalSession ts;
        // With autoEnter the fifth character ends the field at once, so the rest must stay unread
        // for whatever asks next.
        EXPECT_EQ(Edit(ts, "abcdefg\r", 5, false, false, true), "abcde");
        EXPECT_TRUE(Out().Input->KeyWaiting());  // f, g and Enter stay
    }
    {
        TerminalSession ts;
        EXPECT_EQ(Edit(ts, "abcdefg\r", 5), "abcde");  // beyond MaxLen: ignored
    }
    {
        TerminalSession ts;
        // The field ends as soon as "**EMSI_" is complete. What follows is left in the input, so
        // that the next reader starts at the I.
        EXPECT_EQ(Edit(ts, "**EMSI_INQC816\r", 35, false, false, false, true), "**EMSI_");
        char k;
        ASSERT_TRUE(Out().Input->ReadKey(k));
        EXPECT_EQ(k, 'I');
    }
    {
        TerminalSession ts;  // the caller hangs up while typing
        // Losing the caller ends the field too, and the text typed so far is kept.
        EXPECT_EQ(Edit(ts, "jo"), "jo");
        EXPECT_TRUE(Out().OffLine);
    }
    {
        TerminalSession ts;
        ts.line.Keys("1a2\x19" "34\r");
        std::string s;
        EditLine(s, 10, 10, CharSet(std::string_view("0123456789")), false, false, ' ', false,
                 false, false);
        EXPECT_EQ(s, "34");  // letters ignored, ^Y cleared the field
    }
}

// The third case, step by step: two lefts and a right put the cursor between b and c, the
// backspace removes b, and z goes in its place to give "azc".
TEST(EditLine, CursorKeys) {
    struct Case {
        std::string keys;
        std::string result;
        const char* what;
    };
    const Case cases[] = {
        {"ac" + kLeft + "b\r", "abc", "left, then insert"},
        {"abc" + kHome + "x" + kEnd + "y\r", "xabcy", "home and end"},
        {"abc" + kLeft + kLeft + kRight + "\bz\r", "azc", "right, backspace inside"},
        {"ab\x1b[Zc\r", "abc", "unknown final does nothing"},
        {"ab\x1bOD" "c\r", "acb", "application mode ESC O D"},
        {"ab\x1b[A\x1b[Bc\r", "abc", "up and down ignored"},
    };
    for (const Case& c : cases) {
        TerminalSession ts;
        EXPECT_EQ(Edit(ts, c.keys), c.result) << c.what;
    }
    // A lone ESC times out after 4 ticks and is ignored.
    TerminalSession ts;
    ts.line.Keys("ab\x1b");
    // Two seconds is far longer than the four ticks of about 55 ms, so c counts as a typed letter
    // and not as part of an escape sequence.
    ts.line.KeysAfter(2000, "c\r");
    std::string s;
    EditLine(s, 255, 35, AllPrintable(), false, false, ' ', false, false, false);
    EXPECT_EQ(s, "abc");
}

TEST(EditLine, PasswordEcho) {
    {
        TerminalSession ts;
        // The configured text is shown for each typed character in place of the character itself.
        GlobalConfigRecord().SetPStr(2694, 127, "*");
        EXPECT_EQ(Edit(ts, "abc\r", 15, false, true), "abc");
        FlushOutBuffer();
        EXPECT_EQ(ts.line.Sent(), "***");
    }
    {
        TerminalSession ts;  // no echo text: nothing shown, no cursor keys
        // Without an echo text the left arrow is ignored, so c lands at the end; had the cursor
        // moved, the result would be "acb".
        EXPECT_EQ(Edit(ts, "ab" + kLeft + "c\r", 15, false, true), "abc");
        FlushOutBuffer();
        EXPECT_EQ(ts.line.Sent(), "");
    }
}

TEST(EditLine, WideFieldScrolls) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "python3-pyte missing";
    TerminalSession ts;
    ts.Ansi();
    WriteOutput(std::string(19, '.'));  // the field starts at column 20
    std::string typed;
    for (int i = 0; i < 70; ++i) typed += char('a' + i % 26);
    std::string s = Edit(ts, typed + "\r", 100);
    EXPECT_EQ(s, typed);
    FlushOutBuffer();
    auto screen = testsupport::RenderAnsi(ts.line.Sent());
    // Rendering the sent bytes checks what the caller sees, not which sequences were chosen to
    // draw it.
    ASSERT_TRUE(screen.ok) << screen.error;
    // 59 columns (20 to 78) show the end of the text; nothing beyond.
    EXPECT_EQ(screen.Row(1).substr(19, 58), typed.substr(70 - 58));
    EXPECT_EQ(screen.Row(1).substr(78), "  ");
    // The last 58 characters fill columns 20 to 77 and the cursor takes column 78, the last of the
    // field.
    EXPECT_EQ(screen.cursorCol, 78);
}

TEST(EditLine, FieldAtTheLastColumnsStillShowsOne) {
    TerminalSession ts;
    // The field starts to the right of column 78, where wide fields end, and must still accept all
    // three letters.
    SetEmuCursor(79, 1);
    EXPECT_EQ(Edit(ts, "abc\r", 10), "abc");
}

// Types as a new user would, then checks the field on the caller's screen.
void TypeName(TerminalSession& ts) {
    WriteOutput("Name: ");
    std::string s;
    // The backspace leaves "John Smit", the left arrow steps before the t, and e makes it "John
    // Smiet". Home and End then bring the cursor back behind the text.
    ts.line.Keys("john smith\b" + kLeft + "e" + kHome + kEnd + "\r");
    EditLine(s, 35, 35, AllPrintable(), true, false, ' ', false, true, false);
    EXPECT_EQ(s, "John Smiet");
    FlushOutBuffer();
}

TEST(EditLine, TerminalShowsTheEditedField) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "python3-pyte missing";
    for (bool ansi : {true, false}) {
        TerminalSession ts;
        if (ansi) ts.Ansi();
        TypeName(ts);
        auto screen = testsupport::RenderAnsi(ts.line.Sent());
        ASSERT_TRUE(screen.ok) << screen.error;
        EXPECT_EQ(screen.Row(1).substr(0, 20), "Name: John Smiet    ") << ansi;
        // "Name: " takes six columns and the text ten, so the cursor waits in column 17.
        EXPECT_EQ(screen.cursorCol, 17) << ansi;
        EXPECT_EQ(screen.cursorRow, 1) << ansi;
        if (!ansi) {
            // Only CR, backspaces and text reach a plain terminal.
            for (char c : ts.line.Sent()) EXPECT_NE(c, '\x1b');
        }
    }
}

// The first answer, 150, is refused with string 59 and the range, and the question is written
// again. The second block gives the bounds in reverse order, and Enter alone returns the default
// 7.
TEST(AskNumber, RangeAndDefault) {
    auto lang = std::make_shared<TableLanguage>();
    lang->SetString(59, "Out of range:");
    SetCurrentLanguage(lang);
    {
        TerminalSession ts;
        ts.line.Keys("150\r42\r");
        int32_t n = 0;
        AskNumber("Lines? ", 1, 100, 7, n);
        EXPECT_EQ(n, 42);
        FlushOutBuffer();
        EXPECT_EQ(ts.line.Sent(), "Lines? 150\r\n\r\nOut of range: 1-100\r\nLines? 42\r\n");
    }
    {
        TerminalSession ts;
        ts.line.Keys("\r");
        int32_t n = 0;
        AskNumber("Lines? ", 100, 1, 7, n);
        EXPECT_EQ(n, 7);
    }
    SetCurrentLanguage(nullptr);
}

TEST(ReadKeyTimeout, DefaultAfterTheTicks) {
    TerminalSession ts;
    // Silence must not count as a hang-up here, or the wait would end before its time.
    ts.line.DropCarrierWhenDry = false;
    int64_t before = ts.clock.MonotonicMs();
    EXPECT_EQ(ReadKeyTimeout('d', 18), 'd');
    int64_t waited = ts.clock.MonotonicMs() - before;
    // Eighteen ticks of 55 ms are 990 ms; up to two more ticks are allowed. A key after 500 ms
    // comes well before that and wins over the default.
    EXPECT_GE(waited, 18 * 55);
    EXPECT_LE(waited, 20 * 55);
    ts.line.KeysAfter(500, "k");
    EXPECT_EQ(ReadKeyTimeout('d', 18), 'k');
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(LocalInputBox, OperatorTypesOnTheLocalScreenOnly) {
    testsupport::TerminalSession ts;
    std::string keys = "abc\r";
    std::size_t next = 0;
    // The first hook tells whether a key is waiting and the second hands it over. Both refer to
    // local variables of this test, so they must be removed before it returns.
    SetRemoteKeyHooks([&] { return next < keys.size(); },
                      [&](uint8_t& k) {
                          if (next >= keys.size()) return false;
                          k = uint8_t(keys[next++]);
                          return true;
                      });
    std::string s;
    LocalInputBox("Reason", s, 20);
    SetRemoteKeyHooks(nullptr, nullptr);
    EXPECT_EQ(s, "abc");
    // The box sends nothing to the caller's line while it is open, and normal output has to be
    // switched on again afterwards.
    EXPECT_FALSE(Out().LocalOnly);
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "");
}

}  // namespace
}  // namespace orv
