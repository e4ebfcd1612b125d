/*
 * Checks what ExecMenuFunction does with a menu item's function number and data: options taken out
 * of the data, moves on the menu stack, passwords, user toggles and log lines. MenuCall starts a
 * call and installs the executor, and its area hook records the options it is given. The tests
 * then read the stack in the session record, the output and the log. The last test runs the menu
 * loop itself with script menus.
 */
#include "session/menuexec.h"

#include <gtest/gtest.h>

#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

struct MenuCall {
    test::CallDriver call;
    std::vector<std::string> areaOptions;
    explicit MenuCall(const std::string& keys = "") {
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        call.Line().Keys(keys);
        // Hooks are global, so those of an earlier test are cleared before the recording hook is
        // put in.
        MenuHooks() = MenuExecHooks{};
        MenuHooks().ChangeAreaByOption = [this](const std::string& o) { areaOptions.push_back(o); };
        InstallMenuExecutor();
    }
    // The hook holds a pointer to this object, so it has to be gone before the object is.
    ~MenuCall() { MenuHooks() = MenuExecHooks{}; }
    char Exec(uint8_t n, const std::string& data, bool* changed = nullptr) {
        bool c = false;
        char r = 0;
        call.Run([&] { r = ExecMenuFunction(n, data, c); });
        if (changed) *changed = c;
        return r;
    }
};

TEST(MenuExecutor, SharedOptionsAreTakenOutBeforeTheFunctionSeesItsData) {
    MenuCall m;
    std::string seen;
    RegisterMenuFunction(200, [&](const std::string& d) { seen = d; return 'x'; });
    EXPECT_EQ(m.Exec(200, "abc /ns def /K=1;2_3 ghi"), 'x');
    // "/ns" and "/K=1;2_3" are cut out, but the spaces on both sides of them stay, hence the
    // double spaces.
    EXPECT_EQ(seen, "abc  def  ghi");
    TypeAheadEntry e;
    std::string stuffed;
    while (Out().TypeAhead.TakeOldest(e)) stuffed += e.Ch;
    // The /K= text goes into the type-ahead buffer, with ';' turned into a return and '_' into a
    // space.
    EXPECT_EQ(stuffed, "1\r2 3");
    // An empty "/K=" stays in the data; unknown numbers do nothing.
    m.Exec(200, "/K= x");
    EXPECT_EQ(seen, "/K= x");
    UnregisterMenuFunction(200);
    // Once unregistered, 200 answers '\0' just as the unknown 29 does.
    EXPECT_EQ(m.Exec(200, "anything"), '\0');
    EXPECT_EQ(m.Exec(29, ""), '\0');
}

TEST(MenuExecutor, StackStopsAt49AndAt1AndNsSkipsTheClear) {
    MenuCall m;
    ExitinfoRecord& ex = SessionRecord();
    // From 48 the first gosub fills entry 49. The second cannot go deeper, so it replaces entry 49
    // and the pointer stays.
    ex.SetMenuStackPointer(48);
    bool changed = false;
    m.Exec(2, "SUB1 /ns", &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ex.MenuStackPointer(), 49);
    EXPECT_EQ(ex.MenuStackEntry(49), "SUB1");
    m.Exec(2, "SUB2 /NS");
    EXPECT_EQ(ex.MenuStackPointer(), 49);
    EXPECT_EQ(ex.MenuStackEntry(49), "SUB2");
    EXPECT_EQ(m.call.Output().find('\x0c'), std::string::npos) << "the screen was cleared";
    // Function 4 goes back to entry 1 and empties the entries above it. The /M= option reaches the
    // area hook with its trailing space, and *U sets the status text, with '_' shown as a space.
    m.Exec(4, "MAIN /M=+ *Ustatus_x");
    EXPECT_EQ(ex.MenuStackPointer(), 1);
    EXPECT_EQ(ex.MenuStackEntry(1), "MAIN");
    EXPECT_EQ(ex.MenuStackEntry(49), "");
    EXPECT_EQ(m.areaOptions, (std::vector<std::string>{"/M=+ "}));
    EXPECT_EQ(Session().State.UseronStatusText, "status x");
    // At entry 1 there is no menu to return to, so the pointer stays. Neither this call nor the
    // one before has /ns, so the form feed must have been sent by now.
    m.Exec(3, "");
    EXPECT_EQ(ex.MenuStackPointer(), 1);
    EXPECT_NE(m.call.Output().find('\x0c'), std::string::npos);
}

TEST(MenuExecutor, WrongPasswordChangesNothing) {
    MenuCall m("wrong\r");
    ExitinfoRecord& ex = SessionRecord();
    ex.SetMenuStackPointer(1);
    ex.SetMenuStackEntry(1, "MAIN");
    // Starts as true, so the false expected below has to come from the executor.
    bool changed = true;
    m.Exec(2, "SECRET /F=5 letmein", &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(ex.MenuStackPointer(), 1);
    EXPECT_EQ(ex.MenuStackEntry(2), "");
    // The area option stands in the same data as the password, and must not take effect when the
    // password is wrong.
    EXPECT_TRUE(m.areaOptions.empty());
    EXPECT_NE(m.call.Output().find("{60}"), std::string::npos);
    EXPECT_NE(m.call.Output().find("{35}"), std::string::npos);
    EXPECT_TRUE(m.call.LogHas('!', "Attempted access to passworded menu \"SECRET\""));
    // The log names the menu, but what the caller typed must not appear in it.
    for (const auto& l : m.call.LogLines()) EXPECT_EQ(l.find("wrong"), std::string::npos) << l;
}

TEST(MenuExecutor, RightPasswordEntersAndAppliesTheOptionsOnce) {
    // The password in the data is "letmein"; case and surrounding spaces in the typed one do not
    // matter.
    MenuCall m(" LetMeIn \r");
    ExitinfoRecord& ex = SessionRecord();
    ex.SetMenuStackPointer(1);
    bool changed = false;
    m.Exec(2, "SECRET /F=+ letmein", &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ex.MenuStackPointer(), 2);
    EXPECT_EQ(ex.MenuStackEntry(2), "SECRET");
    // The options must reach the hook once, not once before the password prompt and again after
    // it.
    EXPECT_EQ(m.areaOptions.size(), 1u);
}

TEST(MenuExecutor, TogglesFlipTheirBitAndShowTheirText) {
    // Each case gives the function number, which of the three attribute bytes it changes, the bit
    // in that byte and the text shown when the bit goes on.
    struct Case {
        uint8_t fn;
        int attr, bit;
        const char* onText;
    } cases[] = {{19, 1, 1, "{156}"}, {41, 1, 6, "{140}"}, {42, 2, 0, "{145}"}, {62, 2, 2, "{148}"},
                 {73, 2, 5, "{632}"}, {75, 3, 0, "{666}"}, {53, 1, 7, "{137} {117}"}};
    for (const Case& c : cases) {
        // A new call for each case, so that the bit starts clear and one toggle sets it.
        MenuCall m("\r");
        m.Exec(c.fn, "");
        UserRecord u = CurrentUser();
        uint8_t a = c.attr == 1 ? u.Attr1() : c.attr == 2 ? u.Attr2() : u.Attr3();
        EXPECT_TRUE((a >> c.bit) & 1) << int(c.fn);
        EXPECT_NE(m.call.Output().find(c.onText), std::string::npos) << int(c.fn) << m.call.Output();
    }
}

TEST(MenuExecutor, LogLineReplacesTheFirstAtAndBackquoteOnly) {
    MenuCall m;
    m.Exec(47, "area @ and @, msg ` and `");
    bool found = false;
    for (const auto& l : m.call.LogLines())
        if (l.rfind("> area ", 0) == 0) {
            found = true;
            // Both marks are replaced by nothing here, which leaves the two double spaces. The
            // second '@' and the second backquote stay as typed.
            EXPECT_EQ(l, "> area  and @, msg  and `");
        }
    EXPECT_TRUE(found);
}

TEST(MenuExecutor, MenuCommandFromAScriptMovesTheStackAndEndsTheMenu) {
    MenuCall m;
    m.call.WriteFile("MAIN.Q-A", "DISPLAY \"main menu\"\nMENUCMD 1 OTHER\nDISPLAY \"after\"\n");
    m.call.WriteFile("OTHER.Q-A", "DISPLAY \"other menu\"\nMENUCMD 9\n");
    int ended = m.call.Run([] { RunMenuLoop("MAIN"); });
    (void)ended;
    const std::string& out = m.call.Output();
    EXPECT_NE(out.find("main menu"), std::string::npos) << out;
    // MENUCMD 1 replaces the menu at entry 1 and stops the script there, so its last DISPLAY is
    // not reached. The loop then plays OTHER.
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    EXPECT_NE(out.find("other menu"), std::string::npos) << out;
    EXPECT_EQ(TrimStr(SessionRecord().MenuStackEntry(1)), "OTHER");
}

}  // namespace
}  // namespace orv
