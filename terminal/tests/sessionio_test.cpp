// The type-ahead buffer, the press-Enter prompt and the yes/no question.
#include <gtest/gtest.h>

#include "core/language.h"
#include "terminal/output.h"
#include "terminal/sessionio.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

// Flushes first so that buffered output is included, and takes the bytes away, so a later call
// returns only what was sent since.
std::string Sent(TerminalSession& ts) {
    FlushOutBuffer();
    return ts.line.TakeSent();
}

TEST(TypeAhead, StuffedTextsComeOutInOrder) {
    TerminalSession ts;
    // On reading, ';' comes back as Enter and '_' as a space. The 4 is stored with the keys as
    // Flag1.
    ASSERT_TRUE(StuffKeys("1;2_3", 4));
    const TypeAheadBuffer& t = Out().TypeAhead;
    ASSERT_EQ(t.Count(), 5);
    EXPECT_EQ(t.At(0).Ch, '3');  // the newest in front
    EXPECT_EQ(t.At(4).Ch, '1');
    EXPECT_EQ(t.At(4).Flag1, 4);
    EXPECT_EQ(t.At(4).Flag2, 1);
    EXPECT_EQ(t.At(5).Ch, 0);    // the entry after the last is zero
    // Count is tested before ReadKey, so the loop ends with the last stuffed key and does not go
    // on to the line for another.
    std::string got;
    char k;
    while (Out().TypeAhead.Count() > 0 && Out().Input->ReadKey(k)) got += k;
    EXPECT_EQ(got, "1\r2 3");
}

TEST(TypeAhead, Limits) {
    TerminalSession ts;
    // A text is stuffed whole or not at all: the refused ten characters leave the count at 235,
    // while five more fit exactly. An empty text is refused as well.
    for (int i = 0; i < 235; ++i) StuffKey('a', 0, 0);
    EXPECT_FALSE(StuffKeys("0123456789", 0));  // 245 would exceed 240
    EXPECT_EQ(Out().TypeAhead.Count(), 235);
    EXPECT_TRUE(StuffKeys("01234", 0));         // exactly 240
    EXPECT_FALSE(StuffKeys("", 0));
    // Single keys may pass the 240 limit for texts, but from 240 these twenty raise the count only
    // to 249.
    for (int i = 0; i < 20; ++i) StuffKey('z', 0, 0);
    EXPECT_EQ(Out().TypeAhead.Count(), 249);
    EXPECT_EQ(Out().TypeAhead.At(0).Ch, 'z');
    ts.line.DropCarrierWhenDry = false;
    ts.line.Keys("xy");
    // Has to empty both sources: the stuffed keys and the "xy" still waiting on the line.
    FlushInput();
    EXPECT_EQ(Out().TypeAhead.Count(), 0);
    EXPECT_FALSE(Out().Input->KeyWaiting());
}

// Installs a small language table for the length of a test and removes it in the destructor, so
// later tests don't inherit it. The tests declare it before the session, so it outlives the
// session.
struct Lang {
    Lang() {
        auto l = std::make_shared<TableLanguage>();
        l->SetKey(1, 'Y', "Y", "Yes");
        l->SetKey(2, 'N', "N", "No");
        l->SetString(472, "/");
        l->SetString(258, "Press [Enter]");
        // The last letter is not part of the question but its default answer, in either case: Y
        // here, n in the next one.
        l->SetString(300, "Delete it?Y");
        l->SetString(301, "Quit?n");
        SetCurrentLanguage(l);
    }
    ~Lang() { SetCurrentLanguage(nullptr); }
};

TEST(PressEnter, AsksOrPausesAsConfigured) {
    Lang lang;
    {
        TerminalSession ts;
        // With the value 3 and no Force, the prompt becomes a pause of 3 seconds, measured as 3000
        // ms on the session's clock.
        GlobalConfigRecord().SetU8(2544, 3);
        // Queued only to prove that the pause leaves it unread.
        ts.line.Keys("\r");
        int64_t before = ts.clock.MonotonicMs();
        SetOutputStopped(true);
        PressEnter(false, true);
        EXPECT_EQ(ts.clock.MonotonicMs() - before, 3000);
        EXPECT_EQ(ts.line.Script().Taken(), 0u);  // no key read
        EXPECT_FALSE(OutputStopped());
        EXPECT_EQ(Out().LineCounter, 1);
        EXPECT_EQ(Sent(ts), "\r\n\r\n");
    }
    {
        // With Force it asks, and waits for Enter even with control codes off.
        TerminalSession ts;
        GlobalConfigRecord().SetU8(2544, 3);
        Out().ControlCodes = false;
        ts.line.KeysAfter(500, "ab\r");
        PressEnter(true, false);
        // The keys a and b are consumed without ending the wait; the third key, Enter, ends it.
        EXPECT_EQ(ts.line.Script().Taken(), 3u);
        EXPECT_EQ(Sent(ts), "\r\nPress [Enter]");
        EXPECT_FALSE(Out().ControlCodes);
    }
}

TEST(YesNo, PlainQuestionAndKeys) {
    Lang lang;
    struct Case {
        bool def;
        const char* keys;
        bool answer;
        const char* shown;
    };
    // The default's letter is shown as a capital and Enter selects it. Keys that are neither
    // answer, such as x and q, are skipped without an echo. After a hang-up no answer word or line
    // end is written.
    const Case cases[] = {
        {false, "\r", false, " [y/N]? No\r\n"},
        {false, "xy", true, " [y/N]? Yes\r\n"},
        {true, "\r", true, " [Y/n]? Yes\r\n"},
        {true, "qn", false, " [Y/n]? No\r\n"},
        {true, "", true, " [Y/n]? "},  // the caller hangs up: the default
    };
    for (const Case& c : cases) {
        TerminalSession ts;
        GlobalConfigRecord().SetU8(2330, '[');
        GlobalConfigRecord().SetU8(2331, ']');
        ts.line.Keys(c.keys);
        EXPECT_EQ(GetYesNo(c.def), c.answer) << c.keys;
        EXPECT_EQ(Sent(ts), c.shown) << c.keys;
    }
}

TEST(YesNo, ScriptFormOnAnsiAndAskYesNo) {
    Lang lang;
    TerminalSession ts;
    ts.Ansi();
    std::vector<std::string> runs;
    Out().Hooks.RunScript = [&](const std::string& cmd, std::string& result) {
        runs.push_back(cmd);
        // The first run answers "no", which must win over the default of true; the second gives a
        // word that is neither answer.
        result = runs.size() == 1 ? "no" : "maybe";
        return true;
    };
    EXPECT_FALSE(GetYesNo(true));
    ASSERT_EQ(runs.size(), 1u);
    // The default is passed to the script as the word YES or NO.
    EXPECT_EQ(runs[0], "YESNO YES /N");
    // Another result falls back to the plain form.
    ts.line.Keys("y");
    EXPECT_TRUE(GetYesNo(false));
    EXPECT_EQ(runs.back(), "YESNO NO /N");
    // Cleared so that the questions below use the plain form; the hook also holds a reference to
    // the local runs.
    Out().Hooks.RunScript = nullptr;
    ts.Plain();
    // Discards what the earlier questions wrote, so the final comparison sees only the two below.
    Sent(ts);
    ts.line.Keys("\r\r");
    EXPECT_TRUE(AskYesNo(300));
    EXPECT_FALSE(AskYesNo(301));
    EXPECT_EQ(Sent(ts), "Delete it? [Y/n]? Yes\r\nQuit? [y/N]? No\r\n");
}

}  // namespace
}  // namespace orv
