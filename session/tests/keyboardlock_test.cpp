/*
 * Tests when KeyboardLock lets an operator's key through and when it asks for the password first.
 * LockCall prepares the configuration and starts a call, the tests queue the keys for the boxes,
 * and the outcome shows in the return value, in KeyboardUnlocked and in the number of bells. A
 * right password admits the one key; the lock itself goes only if the offer that follows is
 * accepted.
 */
#include "session/keyboardlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "operator_fixture.h"

namespace orv {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using test::OperatorCall;

// The password and the patched byte are set before Start, so the call begins with them in place.
struct LockCall : OperatorCall {
    explicit LockCall(const std::string& password = "Tiger", bool keptOff = false) {
        Config().monitorPassword = password;
        if (keptOff) test::PatchByte(Config(), 3026, 1);
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start();
    }
};

TEST(KeyboardLock, WithoutPasswordEveryKeyIsAllowedAndLocalKeysNeedTheConsole) {
    {
        LockCall t("");
        EXPECT_TRUE(KeyboardLock(false, true));
        EXPECT_EQ(t.boxReads, 0);
    }
    LockCall t("", true);
    // With the byte set and no password, the first argument decides: false is refused, true is
    // allowed.
    EXPECT_FALSE(KeyboardLock(false, true));
    EXPECT_TRUE(KeyboardLock(true, true));
}

TEST(KeyboardLock, PasswordBoxShowsBulletsAndARightAnswerMayRemoveTheLock) {
    LockCall t;
    LocalWrite(1, 11, 7, "before the box");
    std::string shown;
    // The screen as the password's last letter is asked for.
    t.Keys("tige");
    // Feeds the box from the same queue but copies screen rows 10 and 11 as 'r' is handed over,
    // when four letters have been typed and four bullets should show. An empty queue gives Esc, so
    // a box that asks for more keys cannot wait forever.
    SetRemoteKeyHooks([] { return true; }, [&](uint8_t& k) {
        if (t.boxKeys.empty()) {
            k = 27;
            return true;
        }
        k = t.boxKeys.front();
        t.boxKeys.pop_front();
        if (k == 'r') shown = OperatorCall::ScreenRow(10) + "|" + OperatorCall::ScreenRow(11);
        return true;
    });
    t.Keys("r\rY");
    EXPECT_TRUE(KeyboardLock(false, true));
    EXPECT_THAT(shown, HasSubstr("Password"));
    EXPECT_THAT(shown, HasSubstr("\x07\x07\x07\x07"));
    EXPECT_THAT(shown, Not(HasSubstr("tige")));
    EXPECT_TRUE(KeyboardUnlocked());
    // The box covered this text and has to put it back when it closes.
    EXPECT_EQ(OperatorCall::ScreenRow(11).substr(0, 14), "before the box");
    // Unlocked: later keys ask nothing.
    EXPECT_TRUE(KeyboardLock(true, true));
    EXPECT_TRUE(t.boxKeys.empty());
    EXPECT_EQ(t.call.Operator().bells, 0);
}

// Letter case does not matter, as both "TIGER" and "tiger" match "Tiger". After the right password
// a second Enter or 'n' declines the offer and the lock stays. Esc discards what was typed, so
// even the full password fails and beeps.
TEST(KeyboardLock, AnswersOfTheBoxes) {
    struct Case {
        const char* keys;
        bool askUnlock, allowed, unlocked;
        int bells;
    } cases[] = {
        {"TIGER\r\r", true, true, false, 0},   // Enter keeps the lock
        {"tiger\rn", true, true, false, 0},
        {"tiger\r", false, true, false, 0},    // no offer to unlock
        {"lion\r", true, false, false, 1},     // wrong: a beep, nothing else
        {"tiger\x1b", true, false, false, 1},  // left without Enter: empty
        {"\r", true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        LockCall t;
        t.Keys(c.keys);
        EXPECT_EQ(KeyboardLock(true, c.askUnlock), c.allowed);
        EXPECT_EQ(KeyboardUnlocked(), c.unlocked);
        EXPECT_EQ(t.call.Operator().bells, c.bells);
        // "iger" matches the password as configured and as typed in small letters, so neither may
        // appear in the log.
        EXPECT_THAT(t.call.LogLines(), Not(Contains(HasSubstr("iger"))));
    }
}

}  // namespace
}  // namespace orv
