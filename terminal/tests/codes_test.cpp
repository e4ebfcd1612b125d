// The inline-code interpreter: control characters, backquote codes, ^K and
// ^F macros with alignment, ^K!, ^K@ and ^X, macro expansion in strings,
// and the outside-text mode for text from outside the board.
#include <gtest/gtest.h>

#include "boarddata/callstats.h"
#include "core/language.h"
#include "core/syslog.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

// Output is buffered, so it must be flushed before the line is looked at. Taking the bytes also
// empties the record, so the next call gives only what was sent since.
std::string Sent(TerminalSession& ts) {
    FlushOutBuffer();
    return ts.line.TakeSent();
}

// Menu functions, display files and scripts that the text asked for.
struct Recorder {
    // The hooks hold a pointer to this recorder, so it must stay in place as long as text is
    // written. Menu calls are kept as number, colon, data, for example "7:/N cmd".
    std::vector<std::string> menus, files, scripts;
    void Install() {
        Out().Hooks.MenuFunction = [this](int n, const std::string& d) {
            menus.push_back(std::to_string(n) + ":" + d);
        };
        Out().Hooks.DisplayFile = [this](const std::string& n) { files.push_back(n); };
        Out().Hooks.RunScript = [this](const std::string& s, std::string&) {
            scripts.push_back(s);
            return true;
        };
    }
};

// The expected sequences follow from the attribute byte: 14 is bright yellow on black, hence
// 1;33;40. A repeat count of 2000000000 is cut to 4000 characters. In the last case "A15" and
// twelve blanks make 15 collected characters, so y is the 16th: it ends the code and is not shown.
TEST(Backquote, CodesAndWhatIsNoCode) {
    struct Case {
        std::string text;
        std::string ansi;   // what an ANSI caller receives
        const char* what;
    };
    const Case cases[] = {
        {"`A14:x", "\x1b[0;1;33;40mx", "attribute"},
        {"``", "`", "two backquotes"},
        {"`Zq", "`Zq", "unknown letter"},
        {"`a14:", "`a14:", "lower-case letter"},
        {"`F4:", "\x1b[0;31;40m", "foreground with the current background"},
        {"`B1:", "\x1b[0;37;44m", "background with the current foreground"},
        {"`A7:`C:", "\x1b[0;37;40m\x1b[0;5;37;40m", "blink bit"},
        {"`D45,3:", "---", "repeat"},
        {"`D45,2000000000:", std::string(4000, '-'), "repeat of at most a screen"},
        {"`H:`L:ok", "ok", "accepted and ignored"},
        {"`E", "", "unended code waits"},
        {"`X1\b\bA2:", "\x1b[0;32;40m", "backspace restarts the code"},
        {"`A15            yx", "\x1b[0;1;37;40mx", "16th character ends the code"},
    };
    // Every case gets its own session, because an unended code such as `E would go on collecting
    // from the text of the next case.
    for (const Case& c : cases) {
        TerminalSession ts;
        ts.Ansi();
        // Colour changes keep the other half of the attribute. Starting from 7, `F4: gives 0x04
        // (red on black) and `B1: gives 0x17 (light grey on blue).
        Out().CurrentAttr = 7;
        WriteOutput(c.text);
        EXPECT_EQ(Sent(ts), c.ansi) << c.what;
    }
}

// The collected part of a code must survive between calls: "A1" is held back after the first
// write, and "4:" completes it to attribute 14.
TEST(Backquote, ACodeSplitOverTwoWrites) {
    TerminalSession ts;
    ts.Ansi();
    WriteOutput("ab`A1");
    EXPECT_EQ(Sent(ts), "ab");
    WriteOutput("4:c");
    EXPECT_EQ(Sent(ts), "\x1b[0;1;33;40mc");
    EXPECT_EQ(Out().CurrentAttr, 14);
}

TEST(ControlCodes, OnAndOff) {
    TerminalSession ts;
    WriteOutput("\x02");
    EXPECT_EQ(Out().StopKeys, CharSet());
    WriteOutput("\x03\x05");
    EXPECT_TRUE(Out().StopKeys.Has('S'));
    EXPECT_FALSE(Out().PagePausing);
    WriteOutput("\x04");
    EXPECT_TRUE(Out().PagePausing);
    // The literal is split because a hex escape takes in every hex digit after it; "\x1ab" would
    // be read as one escape. The same split is used throughout these tests.
    WriteOutput("a\x1a" "b");
    EXPECT_EQ(Sent(ts), "ab");

    Out().ControlCodes = false;
    Recorder rec;
    rec.Install();
    int32_t lines = Out().LineCounter;
    // With control codes off the control characters and the backquote vanish, but what would have
    // been their arguments stays as plain text: ^X is dropped and "07x|" is shown.
    WriteOutput("1\x01\x02\x03\x04\x05\x06" "A\x0b" "A\x17\x18" "07x|`A1:\n");
    EXPECT_EQ(Sent(ts), "1AA07x|A1:\n");
    EXPECT_TRUE(rec.menus.empty());
    EXPECT_EQ(Out().LineCounter, lines + 1);  // LF still counted
    EXPECT_TRUE(Out().StopKeys.Has('S'));
}

TEST(ControlCodes, CtrlAWaitsForEnterAndCtrlWPauses) {
    TerminalSession ts;
    // The keys arrive after three seconds on the test clock. ^A takes the x without ending, and
    // goes on only at Enter, so two keys are used up.
    ts.line.KeysAfter(3000, "x\r");
    WriteOutput("hit\x01" "done");
    EXPECT_EQ(ts.line.Script().Taken(), 2u);
    EXPECT_EQ(Sent(ts), "hitdone");
    int64_t before = ts.clock.MonotonicMs();
    WriteOutput("\x17");
    EXPECT_EQ(ts.clock.MonotonicMs() - before, 1000);
}

// ^X is followed by a two-digit function number and its data, up to a bar or a carriage return.
// Neither the code nor its end reaches the caller.
TEST(XCode, RunsTheMenuFunction) {
    TerminalSession ts;
    Recorder rec;
    rec.Install();
    WriteOutput("a\x18" "07/N cmd|b\x18" "45\rc");
    EXPECT_EQ(Sent(ts), "abc");
    ASSERT_EQ(rec.menus.size(), 2u);
    EXPECT_EQ(rec.menus[0], "7:/N cmd");
    EXPECT_EQ(rec.menus[1], "45:");
    // Without an end: the function runs after 200 collected characters.
    rec.menus.clear();
    // The two digits count towards the 200 collected characters, so 198 of the 248 x go to the
    // function and the other 50 are shown as text.
    WriteOutput("\x18" "12" + std::string(248, 'x'));
    ASSERT_EQ(rec.menus.size(), 1u);
    EXPECT_EQ(rec.menus[0], "12:" + std::string(198, 'x'));
    EXPECT_EQ(Sent(ts), std::string(50, 'x'));
    // ^X codes off: dropped.
    Out().XCodes = false;
    WriteOutput("\x18" "07|");
    EXPECT_EQ(rec.menus.size(), 1u);
    EXPECT_EQ(Sent(ts), "07|");
}

TEST(KCode, DisplayFilesNestTenDeep) {
    TerminalSession ts;
    test::TempDir dir;
    SetSystemLogName(dir.Dos("orvane.log"));
    SetLogEnabled(true);
    std::vector<std::string> shown;
    // The hook writes another ^K! from inside itself, each name one x longer, so the calls nest
    // until the eleventh is refused and logged.
    Out().Hooks.DisplayFile = [&](const std::string& name) {
        shown.push_back(name);
        WriteOutput("\x0b!" + name + "x|");  // every file shows one more
    };
    const std::string longName = "C:\\BBS\\TEXTFILES\\WELCOME";
    WriteOutput("\x0b!" + longName + "|after");
    SetLogEnabled(false);
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], longName);  // a path longer than 19 characters
    // The depth has to return to zero, or later display files would meet the limit too early.
    EXPECT_EQ(Out().Code.NestDepth, 0);
    EXPECT_EQ(Sent(ts), "after");
    std::string log = test::ReadFileString(dir / "orvane.log");
    EXPECT_NE(log.find("! "), std::string::npos);
    EXPECT_NE(log.find("Maximum of nested textfiles exceeded, please fix this error in your "
                       "textfiles!"),
              std::string::npos);
}

TEST(KCode, ScriptsRunWithTheOption) {
    TerminalSession ts;
    Recorder rec;
    rec.Install();
    Out().PagePausing = true;
    // Replaces the recorder's own script hook, to prove that a switch changed by a script does not
    // outlast it.
    Out().Hooks.RunScript = [&](const std::string& s, std::string&) {
        rec.scripts.push_back(s);
        Out().PagePausing = false;  // a script changing a switch
        return true;
    };
    WriteOutput("\x0b@NEWUSER|x");
    ASSERT_EQ(rec.scripts.size(), 1u);
    EXPECT_EQ(rec.scripts[0], "NEWUSER /O");
    EXPECT_TRUE(Out().PagePausing);  // restored after it
    EXPECT_EQ(Sent(ts), "x");
}

// The number of alignment characters is the field width: five commas put 123 into "  123". The bar
// behind a macro is ordinary text and shows up in the output. The colour code inside language
// string 59 is carried out, so only "String 59" is visible.
TEST(KCode, AlignmentAndValues) {
    TerminalSession ts;
    SysInfoRecord si;
    si.SetI32(0, 123);
    si.SetPStr(4, 35, "Jo Doe");
    GlobalExitinfoRecord().SetSysInfo(si);
    auto lang = std::make_shared<TableLanguage>();
    lang->SetString(59, "`A3:String 59");
    SetCurrentLanguage(lang);
    struct Case {
        std::string text, expected, what;
    };
    const Case cases[] = {
        {"\x0b,,,,,A|", "  123|", "right-aligned in five"},
        {"\x0b....A|", " 123|", "dot right-aligns numbers"},
        {"\x0b````````B|", " Jo Doe |", "centred in eight"},
        {"\x0b??B|", "Jo|", "cut to the width"},
        {"\x0b]059", "String 59", "language string, codes kept"},
        {"\x0b]0x9|", "|", "non-digits write nothing"},
        {"\x0bP\x0bL\x0bN", "000", "always zero"},
        {"\x0bR", "65529", "connect speed"},
    };
    for (const Case& c : cases) {
        WriteOutput(c.text);
        EXPECT_EQ(Sent(ts), c.expected) << c.what;
    }
    // The current language is global, so it is taken away again before other tests run.
    SetCurrentLanguage(nullptr);
}

TEST(KCode, TooLongIsDroppedAndCtrlKXEndsTheCall) {
    TerminalSession ts;
    WriteOutput("\x0b" + std::string(25, '.') + "Az");
    EXPECT_EQ(Sent(ts).back(), 'z');
    int ended = 0;
    Out().Hooks.EndCall = [&] { ++ended; };
    WriteOutput("\x0bX");
    EXPECT_EQ(ended, 1);
    // Expanding a string only removes ^KX; the call is ended just when the code is written, so the
    // count stays at one.
    std::string s = "a\x0bXb";
    ExpandCodes(s);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(ended, 1);
}

// All the cases work on the same user record, so the checks after the loop also prove that refused
// values change nothing: security level 100 survives both "70000", which is above 65535, and
// "abc". The location is cut to 25 characters.
TEST(FCode, ValuesSetAndRefused) {
    TerminalSession ts;
    UserRecord u = ts.User();
    u.SetName("John Smith");
    u.SetU16(450, 20);
    u.SetBit(434, 3, true);
    u.SetPStr(905, 8, "01-01-30");
    ts.SetUser(u);
    EXPECT_EQ(FCodeText('A'), "John Smith");
    EXPECT_EQ(FCodeText('W'), "John");
    EXPECT_EQ(FCodeText('O'), "20");
    EXPECT_EQ(FCodeText('X'), "On ");

    struct Case {
        char letter;
        const char* value;
        bool set;
        const char* what;
    };
    const Case cases[] = {
        {'O', "100", true, "security level"},
        {'O', "70000", false, "does not fit a word"},
        {'O', "abc", false, "not a number"},
        {'X', " o f f ", true, "on/off without blanks"},
        {'X', "maybe", false, "neither ON nor OFF"},
        {'7', "5", false, "computed: days to expiry"},
        {'[', "5", false, "computed: kilobytes left"},
        {'_', "5", false, "computed: time left"},
        {'L', "5", false, "computed: credit"},
        {'N', "5", false, "computed: last read"},
        {'B', "A very long location text beyond its field", true, "text cut to its field"},
        {'>', "Jane Roe", true, "forwarding name"},
    };
    for (const Case& c : cases) EXPECT_EQ(SetFCode(c.letter, c.value), c.set) << c.what;
    EXPECT_EQ(FCodeText('O'), "100");
    EXPECT_EQ(FCodeText('X'), "Off");
    EXPECT_EQ(FCodeText('B'), "A very long location text");
    EXPECT_EQ(FCodeText('='), "On ");
    EXPECT_EQ(ts.User().ForwardTo(), "Jane Roe");
}

// Text put in by a macro is not scanned again. A name holding its own ^FA would otherwise expand
// without end.
TEST(ExpandCodes, OneScanFromTheLeft) {
    TerminalSession ts;
    UserRecord u = ts.User();
    u.SetName("Ann \x06" "A");  // a name that holds a macro
    ts.SetUser(u);
    std::string s = "[\x06" "A] and [\x06" "A]";
    ExpandCodes(s);
    EXPECT_EQ(s, std::string("[Ann \x06" "A] and [Ann \x06" "A]"));
    Recorder rec;
    rec.Install();
    // In a string the display and script codes lose only their two lead characters; the names stay
    // as text and no hook runs.
    std::string t = "x\x0b!FILE|\x0b@SCRIPT|y";
    ExpandCodes(t);
    EXPECT_EQ(t, "xFILE|SCRIPT|y");
    EXPECT_TRUE(rec.files.empty());
    EXPECT_TRUE(rec.scripts.empty());
}

TEST(OutsideText, NothingInItActs) {
    TerminalSession ts;
    ts.Ansi();
    Recorder rec;
    rec.Install();
    // Control characters such as ^X, ^K, ^F and ESC turn into dots, while tab, CR and LF pass and
    // the backquote is shown as it is.
    WriteOutsideText("line \x18" "07del *.*|\r\nname `S: \x0b!evil| \x06" "A\x1b[2J\ttab\x01\x17\r\n");
    EXPECT_EQ(Sent(ts), "line .07del *.*|\r\nname `S: .!evil| .A.[2J tab..\r\n");
    EXPECT_TRUE(rec.menus.empty());
    EXPECT_TRUE(rec.files.empty());
    EXPECT_FALSE(Out().OutsideText);
    // Board text after it keeps its codes.
    WriteOutput("`A15:");
    EXPECT_EQ(Sent(ts), "\x1b[0;1;37;40m");
}

// Fields the caller can fill in are written as outside text even inside a board macro. The ^K in
// the name and the ^X in the handle come out as dots, so neither starts a file or a menu function.
TEST(OutsideText, CallersFieldsAsMacroValuesStayText) {
    TerminalSession ts;
    ts.Ansi();
    Recorder rec;
    rec.Install();
    UserRecord u = ts.User();
    u.SetName("Eve `S:\x0b!X|");
    u.SetHandle("\x18" "07rm|");
    ts.SetUser(u);
    WriteOutput("Hi \x06" "A / \x06" "3!");
    EXPECT_EQ(Sent(ts), "Hi Eve `S:.!X| / .07rm|!");
    EXPECT_TRUE(rec.menus.empty());
    EXPECT_TRUE(rec.files.empty());
}

TEST(OutputHook, ClaimsCharactersInTheNormalState) {
    TerminalSession ts;
    // Returning false leaves the character to the usual handling; returning true sends the string
    // in r instead.
    Out().OutputHook = [](char ch, std::string& r) {
        if (ch != '>') return false;
        r = "[quote]";
        return true;
    };
    WriteOutput("a>b");
    EXPECT_EQ(Sent(ts), "a[quote]b");
}

// After ^V ^A the next byte is a colour. Here 0x0A must not count as a new line and 0x0B must not
// open a ^K macro, and all eight bytes reach the caller unchanged.
TEST(EmulationSequences, BytesInsideASequenceAreArguments) {
    TerminalSession ts;
    ts.Avatar();
    int32_t lines = Out().LineCounter;
    // An AVATAR colour whose attribute byte is a line feed, then ^K.
    WriteOutput(std::string("\x16\x01\x0a\x16\x01\x0bok", 8));
    EXPECT_EQ(Sent(ts), std::string("\x16\x01\x0a\x16\x01\x0bok", 8));
    EXPECT_EQ(Out().LineCounter, lines);
}

}  // namespace
}  // namespace orv
