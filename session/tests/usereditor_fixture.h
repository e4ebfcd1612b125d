// The call driver set up for the local user editor: a logged-on caller,
// limits for two levels, distinct form colours, and an operator console
// that plays a key script and, once it runs dry, lets the test look at the
// screen (and add keys) before the operator counts as gone.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/config.h"
#include "core/screen.h"
#include "session/context.h"
#include "session/usereditor.h"
#include "testsupport/calldriver.h"

namespace orv::test {

using namespace std::string_literals;

// Key bytes as the operator console gives them: extended keys are 0 and
// the scan code.
inline const std::string kTab = "\t", kEnter = "\r", kEsc = "\x1b";
inline const std::string kShiftTab = "\0\x0f"s, kUp = "\0H"s, kDown = "\0P"s, kLeft = "\0K"s,
                         kRight = "\0M"s, kHome = "\0G"s, kEnd = "\0O"s;

// Moves from field 1 to field n by ending each field (Tab where Enter would
// open a dialog).
inline std::string To(int n) {
    std::string k;
    for (int i = 1; i < n; ++i) k += (i == 4 || i == 32 || i == 33) ? kTab : kEnter;
    return k;
}

class ScriptConsole final : public OperatorConsole {
public:
    std::deque<uint8_t> keys;
    std::vector<int> pages;
    // Called once each time the script runs dry; it may add keys.
    std::vector<std::function<void()>> whenDry;
    std::size_t dryCalls = 0;

    void Add(std::string_view k) { keys.insert(keys.end(), k.begin(), k.end()); }
    bool LocalKeyWaiting() override { return !keys.empty(); }
    uint8_t ReadLocalKey() override {
        if (keys.empty()) return 27;
        const uint8_t k = keys.front();
        keys.pop_front();
        return k;
    }
    bool OperatorGone() override {
        if (keys.empty() && dryCalls < whenDry.size()) whenDry[dryCalls++]();
        return keys.empty();
    }
    void ShowStatusBar(int page) override { pages.push_back(page); }
};

// The form's colours in the fixture's configuration.
constexpr uint8_t kEditFore = 14, kLabelFore = 3, kWindowBack = 1, kFrameFore = 15, kFrameBack = 4;
constexpr uint8_t kLabelAttr = kLabelFore | kWindowBack << 4;
constexpr uint8_t kEditAttr = kEditFore | kWindowBack << 4;

class UserEditorTest : public ::testing::Test {
protected:
    CallDriver call;
    ScriptConsole op;

    // The board's language 1 (a definition file that loads).
    void SetUp() override {
        call.WriteFile("english.ral", std::string(1380, 'x'));
        call.Board().AddLanguage({.name = "English", .definitionFile = "english.ral"});
    }

    static UserSpec Caller() {
        UserSpec u;
        u.name = "John Doe";
        u.handle = "Johnny";
        u.location = "Springfield";
        u.password = "OLDPASS";
        u.security = 20;
        u.homePhone = "555-1234";
        u.lastDate = "03-01-26";
        u.lastTime = "10:30";
        u.birthDate = "07-04-80";
        u.comment = "A regular";
        u.noCalls = 42;
        u.screenLength = 24;
        u.defaultProtocol = 'Z';
        u.language = 1;
        return u;
    }

    void StartCall(const UserSpec& u = Caller(), bool keepPasswordText = false) {
        call.Board().Config().keepPasswordText = keepPasswordText;
        call.Board().AddUser(u);
        call.Limits({{20, 60}, {50, 90}});
        call.Start({.user = 0, .timeLeft = 60, .dailyLimit = 60});
        ConfigRecord& c = GlobalConfigRecord();
        c.SetU8(1527, kEditFore);
        c.SetU8(1528, kLabelFore);
        c.SetU8(1529, kWindowBack);
        c.SetU8(1543, kFrameFore);
        c.SetU8(1544, kFrameBack);
        Session().Operator = &op;
    }

    // Runs the editor over the key script; the return of EditUser.
    bool Edit(std::string_view keys) {
        op.Add(keys);
        bool kept = false;
        EXPECT_EQ(call.Run([&] { kept = EditUser(true); }), kStillOnLine);
        return kept;
    }

    static std::string Text(int col, int row, int len) {
        std::string s;
        for (int i = 0; i < len; ++i) s += char(GetChar(col + i, row));
        return s;
    }
};

}  // namespace orv::test
