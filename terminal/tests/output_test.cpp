// The write routine: periodic checks, stop and pause keys, line counting and
// the page prompt, and the remote buffer against lines that take little.
#include <gtest/gtest.h>

#include "core/language.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/sessionio.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

// Counts the periodic checks and answers them; a false answer means that the caller is gone. The
// hook points to this object, which must therefore outlive the writes.
struct CountingChecks {
    int calls = 0;
    bool answer = true;
    void Install() {
        Out().Hooks.PeriodicCheck = [this] {
            ++calls;
            return answer;
        };
    }
};

// The count runs on across calls: 99 characters give no check and one more gives the first. The
// 150 that follow give one check and leave 50 counted, and the line feed then forces another
// before the hundred is full.
TEST(WriteOutput, PeriodicCheckAtTheHundredthCharacter) {
    TerminalSession ts;
    CountingChecks checks;
    checks.Install();
    WriteOutput(std::string(99, 'x'));
    EXPECT_EQ(checks.calls, 0);
    WriteOutput("y");  // the 100th, in a later call
    EXPECT_EQ(checks.calls, 1);
    WriteOutput(std::string(150, 'z'));  // the counter restarts at 0
    EXPECT_EQ(checks.calls, 2);
    WriteOutput("a\r\nb");  // a line feed forces the check
    EXPECT_EQ(checks.calls, 3);
}

// Ending the call writes text itself, and that text runs into further failing checks. The
// CallEnded flag keeps these from ending the call again from within its own farewell.
TEST(WriteOutput, CallerGoneEndsTheCall) {
    TerminalSession ts;
    CountingChecks checks;
    checks.answer = false;
    checks.Install();
    int ended = 0;
    Out().Hooks.EndCall = [&] { ++ended; };
    WriteOutput(std::string(100, 'x'));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(OutputStopped());
    // The end of the call writes a farewell; it is not ended a second time.
    Out().Hooks.EndCall = [&] {
        ++ended;
        WriteOutput(std::string(300, 'g'));
    };
    // Cleared by hand so that the call can end a second time in the same session.
    Out().CallEnded = false;
    WriteOutput(std::string(100, 'x'));
    EXPECT_EQ(ended, 2);
}

// An empty key set stands for the default keys, where S stops and P pauses. With a set of its own
// a write obeys only the keys named in it, and others stay in the input for the next reader.
TEST(WriteOutput, StopAndPauseKeys) {
    struct Case {
        const char* keys;
        const char* keySet;
        bool stopped;
        bool keysLeft;     // the pause waits for one more key
        const char* what;
    };
    const Case cases[] = {
        {"s", "", true, false, "stop key"},
        {"S", "", true, false, "stop key upper case"},
        {"p", "", false, false, "p holds until a key comes"},
        {"q", "Q", false, true, "q is no stop key with {Q}"},
        {"Q", "Q", true, false, "Q stops with {Q}"},
        {"p", "Q", false, true, "p is no pause key with a key set"},
        {"a", "", false, true, "other keys stay waiting"},
    };
    for (const Case& c : cases) {
        TerminalSession ts;
        ts.line.DropCarrierWhenDry = false;
        ts.line.Keys(c.keys);
        // A pause lasts until another key arrives, so one is scheduled; otherwise this case would
        // never go on.
        if (c.keys[0] == 'p' && c.keySet[0] == 0) ts.line.KeysAfter(100, "x");
        WriteOutput(std::string(100, 'x'), true, CharSet(std::string_view(c.keySet)));
        EXPECT_EQ(OutputStopped(), c.stopped) << c.what;
        EXPECT_EQ(Out().Input->KeyWaiting(), c.keysLeft) << c.what;
        if (c.stopped) {
            // The key is kept as it was typed, small or capital.
            EXPECT_EQ(Out().LastStopKey, c.keys[0]) << c.what;
        }
    }
}

// A stop takes effect behind a line feed, so the line being written is still completed.
TEST(WriteOutput, StoppedOutputDropsTheRestAfterALineFeed) {
    TerminalSession ts;
    SetOutputStopped(true);
    WriteOutput("one\r\ntwo\r\n");
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "one\r\n");
}

// A language with the page prompt 68 and the yes/no keys.
std::shared_ptr<TableLanguage> PromptLanguage() {
    auto lang = std::make_shared<TableLanguage>();
    // The answer keys work by position: the first continues, the second stops and the third turns
    // paging off. Prompts 603 and 683 add the keys for a file listing.
    lang->SetKey(68, 'M', "YN=X", "More [Y/n/=]? ");
    lang->SetKey(603, 'M', "YN=TVE", "More [Y/n/=/t/v/e]? ");
    lang->SetKey(683, 'M', "YN=TVEK", "More [Y/n/=/t/v/e/k]? ");
    lang->SetKey(1, 'Y', "Y", "Yes");
    lang->SetKey(2, 'N', "N", "No");
    lang->SetString(472, "/");
    lang->SetString(258, "Press [Enter]");
    lang->SetString(59, "Enter a number from");
    return lang;
}

// The destructor clears the global language even when a failed ASSERT leaves the test early.
struct WithLanguage {
    explicit WithLanguage(std::shared_ptr<TableLanguage> l) { SetCurrentLanguage(std::move(l)); }
    ~WithLanguage() { SetCurrentLanguage(nullptr); }
};

std::string Lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// With 24 lines on the screen a prompt follows every 23 lines, so 50 lines ask twice, after 23 and
// 46. In the last case x asks the first prompt again, t is ignored and Enter goes on, which makes
// three prompts in all.
TEST(PagePrompt, TwentyFourthLineAsksAndAnswersAct) {
    WithLanguage lang(PromptLanguage());
    struct Case {
        const char* key;
        bool stopped;
        bool pausing;
        int prompts;
        const char* what;
    };
    const Case cases[] = {
        {"\r", false, true, 2, "Enter continues"},
        {"Y", false, true, 2, "first answer continues"},
        {"n", true, true, 1, "second answer stops"},
        {"S", true, true, 1, "S stops when not an answer key"},
        {"=", false, false, 1, "third answer is non-stop"},
        {"xt\r", false, true, 3, "4 (no listing) asks again, others ignored"},
    };
    for (const Case& c : cases) {
        TerminalSession ts;  // screen length 24, pausing set
        ts.line.Keys(c.key);
        // Spare Enters answer the later prompts; without them the line would run dry and drop the
        // caller.
        ts.line.KeysAfter(10, "\r\r\r\r");
        WriteOutput(Lines(50), false);
        FlushOutBuffer();
        const std::string& sent = ts.line.Sent();
        int prompts = 0;
        for (std::size_t p = sent.find("More ["); p != std::string::npos;
             p = sent.find("More [", p + 1))
            ++prompts;
        EXPECT_EQ(prompts, c.prompts) << c.what << "\n" << sent;
        EXPECT_EQ(OutputStopped(), c.stopped) << c.what;
        EXPECT_EQ(Out().PagePausing, c.pausing) << c.what;
        // The prompt comes after the 23rd line and is erased again.
        std::size_t at = sent.find("More [");
        ASSERT_NE(at, std::string::npos) << c.what;
        EXPECT_NE(sent.rfind("line 23\r\n", at), std::string::npos) << c.what;
        EXPECT_EQ(sent.find("line 23\r\n"), sent.rfind("line 23\r\n", at)) << c.what;
        // The prompt "More [Y/n/=]? " is 14 characters long. It is wiped by stepping back over it,
        // writing blanks and stepping back again.
        std::string erase = std::string(14, '\b') + std::string(14, ' ') + std::string(14, '\b');
        EXPECT_NE(sent.find(erase, at), std::string::npos) << c.what;
    }
}

TEST(PagePrompt, CallerSettingOffOnlyResetsTheCounter) {
    TerminalSession ts(24, false);
    WriteOutput(Lines(30));
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), Lines(30));
    // The counter starts at 1 and returns to 1 after 23 lines; the seven lines left bring it to 8.
    EXPECT_EQ(Out().LineCounter, 30 - 23 + 1);
}

TEST(PagePrompt, ListingAnswersRunTheirHooks) {
    WithLanguage lang(PromptLanguage());
    TerminalSession ts;
    int tags = 0, views = 0, edits = 0;
    Out().Hooks.TagFromListing = [&] { ++tags; };
    Out().Hooks.ViewFile = [&] { ++views; };
    Out().Hooks.EditTagged = [&] { ++edits; };
    Out().ListingOnScreen = true;
    Out().ListingSecondMode = true;
    Out().ListingSearchMode = true;
    // Page lines are remembered so that the page can be drawn again after a listing answer has run
    // its hook.
    Out().AddPageLine("FILE.ZIP  a file");
    // The keys t, v and e each run a hook and return to the prompt, while k leaves it and skips
    // the rest of the area.
    ts.line.Keys("tvek");
    PagePrompt();
    FlushOutBuffer();
    EXPECT_EQ(tags, 1);
    EXPECT_EQ(views, 1);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(Out().SkipRestOfArea);
    EXPECT_NE(ts.line.Sent().find("FILE.ZIP  a file"), std::string::npos);  // redrawn
    EXPECT_NE(ts.line.Sent().find("/k]? "), std::string::npos);            // prompt 683
}

TEST(PagePrompt, WaitsForTheLineToDrainAtMostFiveSeconds) {
    TerminalSession ts(24, false);
    // The line reports 100 unsent bytes that never go out, so only the time limit can end the
    // wait. It is 91 ticks of 55 ms, or 5005 ms, with a little slack either way.
    ts.line.SetOutBytesWaiting(100);
    int64_t before = ts.clock.MonotonicMs();
    PagePrompt();
    int64_t waited = ts.clock.MonotonicMs() - before;
    EXPECT_GE(waited, 91 * 55 - 55);
    EXPECT_LE(waited, 93 * 55);
}

// Bytes the line does not accept must stay in the buffer in their order: a limit of 2 sends "ab"
// and keeps "c". A limit of -1 lifts the restriction.
TEST(RemoteBuffer, ALineThatTakesNothingKeepsEveryByte) {
    TerminalSession ts;
    ts.line.SetTakeLimit(0);
    WriteOutput("abc");
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "");
    EXPECT_EQ(Out().RemoteBuffer, "abc");
    ts.line.SetTakeLimit(2);
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "ab");
    EXPECT_EQ(Out().RemoteBuffer, "c");
    ts.line.SetTakeLimit(-1);
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "abc");
}

// The line takes at most 300 bytes at a time against writes of 700, so a write has to wait until
// the buffer is down to size. All 14000 bytes must still arrive, in order.
TEST(RemoteBuffer, NeverHoldsMoreThan1024BytesAndOneWrite) {
    TerminalSession ts;
    ts.line.SetTakeLimit(300);
    std::string chunk(700, 'q');
    std::string all;
    for (int i = 0; i < 20; ++i) {
        WriteOutput(chunk);
        all += chunk;
        EXPECT_LE(Out().RemoteBuffer.size(), 1024u) << i;
    }
    ts.line.SetTakeLimit(-1);
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), all);
}

TEST(RemoteBuffer, StuckLineGivesUpWhenTheCallerIsGone) {
    TerminalSession ts;
    ts.line.SetTakeLimit(0);
    CountingChecks checks;
    checks.Install();
    // The fifth check reports the caller gone. Without it the write would wait forever for a line
    // that accepts nothing.
    Out().Hooks.PeriodicCheck = [&] { return ++checks.calls < 5; };
    WriteOutput(std::string(2000, 'x'));
    EXPECT_TRUE(Out().OffLine);
    WriteOutput(std::string(2000, 'y'));  // nobody to send to: nothing added
    EXPECT_EQ(Out().RemoteBuffer.size(), 2000u);
}

TEST(RemoteBuffer, LocalOnlyAndNoLineSendNothing) {
    TerminalSession ts;
    Out().LocalOnly = true;
    WriteOutput("local");
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "");
    Out().LocalOnly = false;
    SendRemoteStr("x");
    // With no line attached, written text is discarded and does not pile up. The x was already
    // sent, as SendRemoteStr needed no flush.
    Out().Line = nullptr;
    WriteOutput("gone");
    EXPECT_TRUE(Out().RemoteBuffer.empty());
    EXPECT_EQ(ts.line.Sent(), "x");
}

TEST(Output, RedrawPageAndDelayFlushed) {
    TerminalSession ts;
    // Only the last 50 page lines are kept, so L0 to L4 fall out and L5 becomes the first.
    for (int i = 0; i < 55; ++i) Out().AddPageLine("L" + std::to_string(i));
    ASSERT_EQ(Out().PageLines.size(), 50u);
    EXPECT_EQ(Out().PageLines.front(), "L5");
    RedrawPage();
    FlushOutBuffer();
    std::string expect = "\x0c";
    // A form feed clears the screen first, and the last line gets no line end, which leaves the
    // cursor behind it.
    for (int i = 5; i < 55; ++i) expect += "L" + std::to_string(i) + (i < 54 ? "\r\n" : "");
    EXPECT_EQ(ts.line.Sent(), expect);  // no page prompt inside: pausing was off
    EXPECT_TRUE(Out().PagePausing);
    ts.line.ClearSent();
    WriteOutput("later");
    int64_t before = ts.clock.MonotonicMs();
    // Buffered text goes out before the wait begins, so the caller can read it during the delay.
    DelayFlushed(250);
    EXPECT_EQ(ts.line.Sent(), "later");
    EXPECT_EQ(ts.clock.MonotonicMs() - before, 250);
}

}  // namespace
}  // namespace orv
