/*
 * Tests the caller's page from the opening hours to the operator's answer. The availability mode
 * is kept as a digit in pagestat.ra, which the tests write before they page; PageSysop then sounds
 * the tune, waits for the operator and leaves its outcome in the session record, the log and the
 * caller's output. Times run on the fake clock, so tune lengths and key delays can be checked
 * exactly. PageCall builds the board with patched paging settings and can swap in an OperatorInput
 * that delivers operator keys at set moments.
 */
#include "session/paging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "session/chat.h"
#include "terminal/line.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Writes a length byte followed by the characters, so "09:00" becomes six bytes: 5 and then the
// text. The length has to fit one byte.
void PatchPStr(BoardConfigSpec& c, std::size_t at, const std::string& s) {
    std::vector<uint8_t> b{uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    c.configRaPatches.emplace_back(at, b);
}
// Low byte first: 600 (0x258) is stored as 0x58, 0x02.
void PatchWord(BoardConfigSpec& c, std::size_t at, uint16_t v) {
    c.configRaPatches.emplace_back(at, std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)});
}

// Operator keys as the node program delivers them: through the session
// input's operator keyboard, each at a time of the fake clock.
class OperatorInput final : public LineInput {
public:
    explicit OperatorInput(OutputLine* line) : LineInput(line) {}
    // Must be in order of time, as only the front entry is looked at; an early key behind a later
    // one would wait for it.
    std::deque<std::pair<int64_t, char>> keys;  // (monotonic ms, key)
    bool LocalKey(char& key) override {
        // False means no key yet, and the entry stays queued until its time has come.
        if (keys.empty() || platform::MonotonicMs() < keys.front().first) return false;
        key = keys.front().second;
        keys.pop_front();
        return true;
    }
};

struct PageCall {
    test::CallDriver call;
    // Owned here and not by the body, so the object stays valid until Run has put the former input
    // back.
    std::unique_ptr<OperatorInput> op;
    InputObj* savedInput = nullptr;

    explicit PageCall(uint16_t maxPages = 3, bool askReason = false, uint16_t tuneSecs = 2) {
        auto& c = call.Board().Config();
        PatchWord(c, 1485, maxPages);
        PatchWord(c, 1487, tuneSecs);
        if (askReason) c.configRaPatches.emplace_back(2162, std::vector<uint8_t>{1});
        // Two tables of seven six-byte strings, day 0 being Sunday: opening times from 595,
        // closing times from 637 (595 + 7 * 6). Monday is therefore at 601 and 643, which the
        // lines below overwrite.
        for (int d = 0; d < 7; ++d) {
            PatchPStr(c, 595 + 6 * d, "09:00");
            PatchPStr(c, 637 + 6 * d, "17:00");
        }
        PatchPStr(c, 595, "00:00");  // Sunday: always
        PatchPStr(c, 637, "00:00");
        PatchPStr(c, 601, "10:00");  // Monday: a window inside one hour
        PatchPStr(c, 643, "10:30");
        call.Board().AddUser({.name = "John Doe", .security = 20});
        // Start comes after the patches; a test that patches later has to call Start again.
        call.Start({.user = 0, .rate = 38400});
    }
    // Runs body with operator keys at the given delays from now.
    int Run(const std::vector<std::pair<int64_t, char>>& opKeys, const std::function<void()>& body) {
        return call.Run([&] {
            op = std::make_unique<OperatorInput>(Out().Line);
            // Taken inside the run, so the delays count from the moment the body begins and not
            // from the set-up.
            const int64_t t0 = platform::MonotonicMs();
            for (auto [ms, k] : opKeys) op->keys.emplace_back(t0 + ms, k);
            savedInput = Out().Input;
            Out().Input = op.get();
            // Puts the former input back however the body is left, so that Out().Input never keeps
            // pointing at op after the run.
            struct Back {
                InputObj* in;
                ~Back() { Out().Input = in; }
            } back{savedInput};
            body();
        });
    }
};

TEST(Paging, SysopAvailableByModeDayAndHours) {
    PageCall p;
    // Mode 2 is closed even at noon and mode 3 open even at 3:00, while the others follow the
    // hours of the day. Sunday, with equal opening and closing times, is open at 3:00 and at
    // 23:59. Monday at 10:15 is expected closed although its window is 10:00 to 10:30; a plain
    // comparison to the minute would call it open.
    struct Case {
        int mode, day, hour, minute;
        bool open;
    } cases[] = {
        {2, 2, 12, 0, false}, {3, 1, 3, 0, true},   {1, 2, 12, 0, true},  {1, 2, 18, 0, false},
        {0, 2, 12, 0, true},  {0, 2, 18, 0, false}, {7, 2, 12, 0, true},  {1, 0, 3, 0, true},
        {1, 0, 23, 59, true}, {1, 1, 10, 15, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysopAvailableAt(c.mode, c.day, c.hour, c.minute), c.open)
            << "mode " << c.mode << " day " << c.day << " " << c.hour << ":" << c.minute;
}

TEST(Paging, PageStatusFileReadWrittenAndCreated) {
    PageCall p;
    // The file does not exist yet: reading gives 0 and also creates it with "0".
    EXPECT_EQ(ReadPageStatus(), 0);
    EXPECT_EQ(p.call.ReadFile("pagestat.ra"), "0");
    // Content that is no digit reads as 0.
    p.call.WriteFile("pagestat.ra", "x");
    EXPECT_EQ(ReadPageStatus(), 0);
    WritePageStatus(3);
    EXPECT_EQ(p.call.ReadFile("pagestat.ra"), "3");
    EXPECT_EQ(ReadPageStatus(), 3);
}

TEST(Paging, OptionsWindowStoresTheChosenLineOnlyOnEnter) {
    // Keys are bytes as the console gives them: 0 announces a scan code, 80 is Down and 72 Up. The
    // highlight starts on the first line whatever is stored, so Enter alone turns the stored "2"
    // into "1", and two Downs with Enter give "3".
    struct Case {
        std::vector<uint8_t> keys;
        std::string stored;
    } cases[] = {
        {{13}, "1"},
        {{0, 80, 13}, "2"},
        {{0, 80, 0, 80, 13}, "3"},
        {{0, 72, 13}, "3"},                // up from the first line wraps
        {{0, 80, 0, 80, 0, 80, 13}, "1"},  // down from the last wraps
        {{0, 80, 27}, "2"},                // Esc keeps what was stored
    };
    for (const Case& c : cases) {
        PageCall p;
        p.call.WriteFile("pagestat.ra", "2");
        for (uint8_t k : c.keys) p.call.Operator().localKeys.push_back(k);
        p.call.Run([] { PagingOptions(); });
        EXPECT_EQ(p.call.ReadFile("pagestat.ra"), c.stored);
        EXPECT_EQ(p.call.Operator().statusPages.back(), 1);
    }
    // Keys typed on the node monitor arrive while the window serves the link,
    // the scan code of Down a moment after its 0.
    PageCall p;
    p.call.WriteFile("pagestat.ra", "3");
    // The 0 comes at the third tick and its scan code at the fifth, so the window must hold on to
    // the 0 meanwhile. With "3" stored beforehand, the "2" at the end can come only from one Down
    // and the Enter.
    int served = 0;
    Session().MonitorTick = [&] {
        ++served;
        if (served == 3) p.call.Operator().localKeys.push_back(0);
        if (served == 5) p.call.Operator().localKeys.push_back(80);
        if (served == 7) p.call.Operator().localKeys.push_back(13);
    };
    p.call.Run([] { PagingOptions(); });
    // The hook refers to locals of this test and has to be gone before they are.
    Session().MonitorTick = nullptr;
    EXPECT_EQ(p.call.ReadFile("pagestat.ra"), "2");
}

TEST(Paging, UnansweredPagePlaysTheBuiltInTuneForItsLength) {
    PageCall p;
    p.call.WriteFile("pagestat.ra", "3");
    // Enter arrives at 5 s, well after the 2 s tune has ended.
    p.call.Line().KeysAfter(5000, "\r");
    p.call.Run([] { PageSysop("Paging the operator"); });
    const auto& tones = p.call.Operator().tones;
    // Ten tones of 200 ms fill the 2 s set by PageCall, alternating between 426 and 716 Hz and
    // starting with the lower.
    ASSERT_EQ(tones.size(), 10u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].first, i % 2 ? 716 : 426);
        EXPECT_EQ(tones[i].second, 200);
    }
    EXPECT_TRUE(p.call.LogHas('!', "page.ra not found!"));
    EXPECT_TRUE(p.call.LogHas('>', "Sysop paged (no response)"));
    EXPECT_THAT(p.call.Output(), HasSubstr("Paging the operator"));
    EXPECT_THAT(p.call.Output(), HasSubstr("{111}"));
    EXPECT_EQ(SessionRecord().PagesThisCall(), 1);
    EXPECT_TRUE(SessionRecord().WantsChat());

    // The board's own answer file replaces the text.
    PageCall q;
    q.call.WriteFile("pagestat.ra", "3");
    q.call.WriteFile("PAGED.ASC", "nobody home");
    // Lengths are in hundredths of a second, so 50 sounds for 500 ms. The last line checks that an
    // unknown word does not spoil the tune.
    q.call.WriteFile("page.ra", "TONE 1000 50\nWAIT 50\nTONE 0 10\nbogus line\n");
    q.call.Line().KeysAfter(5000, "\r");
    // The tune named here does not exist; page.ra is played in its place, without a complaint in
    // the log.
    q.call.Run([] { PageSysop("/P=nosuch.ra"); });
    EXPECT_THAT(q.call.Output(), HasSubstr("nobody home"));
    EXPECT_FALSE(q.call.LogHas('!', "page.ra not found!"));
    // 2 s of a 1 s cycle: two tones of 500 ms; Hz 0 sounds nothing.
    EXPECT_EQ(q.call.Operator().tones, (std::vector<std::pair<int, int>>{{1000, 500}, {1000, 500}}));
}

TEST(Paging, UnansweredPageOffersAMessageToTheOperator) {
    PageCall p(3, false, 1);
    p.call.Board().Config().configRaPatches.emplace_back(2163, std::vector<uint8_t>{4});
    // The constructor has already started a call, so it is started again for the patch above to
    // count.
    p.call.Start({.user = 0, .rate = 38400});
    p.call.WriteFile("pagestat.ra", "3");
    p.call.Line().KeysAfter(3000, "\r");
    // The delay counts from the key before it: Enter comes at 3 s and Y at 3.5 s, as the answer to
    // the offer.
    p.call.Line().KeysAfter(500, "Y");
    std::vector<std::pair<int, std::string>> asked;
    OperatorMessageEntry() = [&](uint8_t area, std::string_view to) { asked.emplace_back(area, std::string(to)); };
    p.call.Run([] { PageSysop(""); });
    OperatorMessageEntry() = nullptr;
    EXPECT_THAT(p.call.Output(), HasSubstr("{112 [y"));
    // The area is the 4 patched in above.
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{4, "SysOp"}}));
}

TEST(Paging, ScrollLockSilencesTheTuneButCStillAnswers) {
    // The console is one object for the whole program, so this holds for both calls below until
    // the override is cleared.
    platform::Console::Instance().SetScrollLock(true);
    PageCall p;
    p.call.WriteFile("pagestat.ra", "3");
    p.call.Line().KeysAfter(8000, "\r");
    int64_t took = 0;
    p.Run({}, [&] {
        const int64_t t0 = platform::MonotonicMs();
        PlayPageTune("CcAa", "", "");
        took = platform::MonotonicMs() - t0;
    });
    EXPECT_TRUE(p.call.Operator().tones.empty());
    // A silent tune still takes its full 2 s, which leaves the operator the same time to answer.
    EXPECT_GE(took, 2000);
    EXPECT_LT(took, 2500);

    PageCall q;
    q.call.WriteFile("pagestat.ra", "3");
    q.call.Line().KeysAfter(8000, "\r");
    // The c falls inside the 2 s tune and opens the chat, h and i are typed to the caller, and Esc
    // closes it.
    q.Run({{700, 'c'}, {1000, 'h'}, {1100, 'i'}, {1200, 27}}, [] { PageSysop(""); });
    platform::Console::Instance().ClearScrollLockOverride();
    EXPECT_TRUE(q.call.Operator().tones.empty());
    EXPECT_TRUE(q.call.LogHas('>', "Sysop paged (chatted with user)"));
    EXPECT_THAT(q.call.Output(), HasSubstr("{69}"));
    EXPECT_THAT(q.call.Output(), HasSubstr("hi"));
    EXPECT_THAT(q.call.Output(), HasSubstr("{71}"));
    EXPECT_FALSE(SessionRecord().WantsChat());
    // An answered page does not count towards the maximum; the unanswered one above leaves 1.
    EXPECT_EQ(SessionRecord().PagesThisCall(), 0);
}

TEST(Paging, AtTheMaximumNoReasonNoTone) {
    PageCall p(1, true);
    // Puts the caller at the maximum of 1 before he pages.
    SessionRecord().SetU16(1303, 1);
    p.call.WriteFile("pagestat.ra", "3");
    p.call.Line().KeysAfter(500, "\r");
    p.call.Run([] { PageSysop(""); });
    EXPECT_THAT(p.call.Output(), HasSubstr("{108} 1 {109}"));
    // Asking for a reason is switched on, yet the refusal has to come before that question.
    EXPECT_THAT(p.call.Output(), Not(HasSubstr("{110}")));
    EXPECT_TRUE(p.call.Operator().tones.empty());
}

TEST(Paging, ReasonIsAskedLoggedHarmlessAndEmptyEndsThePage) {
    PageCall p(3, true);
    p.call.WriteFile("pagestat.ra", "2");  // off: not available
    // The reason is asked for even though paging is off; only afterwards is the caller told that
    // nobody is available.
    p.call.Line().Keys("need help\r");
    p.call.Line().KeysAfter(500, "\r");
    p.call.Run([] { PageSysop(""); });
    EXPECT_THAT(p.call.Output(), HasSubstr("{110}"));
    EXPECT_TRUE(p.call.LogHas('>', "Sysop paged (outside paging hours)"));
    EXPECT_THAT(p.call.Output(), HasSubstr("{107}"));

    PageCall q(3, true);
    q.call.WriteFile("pagestat.ra", "3");
    // An empty reason withdraws the page: paging is open here, yet no tone sounds and no wish to
    // chat is recorded.
    q.call.Line().Keys("\r");
    q.call.Run([] { PageSysop(""); });
    EXPECT_TRUE(q.call.Operator().tones.empty());
    EXPECT_FALSE(SessionRecord().WantsChat());
}

}  // namespace
}  // namespace orv
