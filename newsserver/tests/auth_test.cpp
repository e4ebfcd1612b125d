// AUTHINFO against a user base written by the fixture writer: the system
// name switch of nwserver.orv, empty passwords and names.
#include <gtest/gtest.h>

#include "boarddata/config.h"
#include "newsserver/session.h"
#include "testsupport/boardwriter.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

// Collects the replies in memory. The read side reports a closed link, as Login calls Dispatch
// directly.
class CollectLink final : public NewsLink {
public:
    LinkRead ReadLine(std::string&, int64_t) override { return LinkRead::Closed; }
    bool LineWaiting() override { return false; }
    bool DropWaitingEmptyLine() override { return false; }
    void Write(std::string_view text) override { sent += text; }
    bool Flush() override { return true; }
    bool IsConnected() override { return true; }
    // Hands over the replies so far and leaves sent empty for the next command.
    std::string Take() { std::string s; s.swap(sent); return s; }
    std::string sent;
};

class Auth : public ::testing::Test {
protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        BoardWriter w(dir.path().string());
        w.Config().systemName = "Test Board";
        // This user has the same name as the board, which is the case the server switch decides.
        w.AddUser({.name = "Test Board", .password = "boardpw", .security = 10});
        w.AddUser({.name = "No Password", .password = "", .security = 10});
        w.AddUser({.name = "Gone User", .password = "pw", .security = 10, .deleted = true});
        std::string err;
        ASSERT_TRUE(w.Write(&err)) << err;
        std::filesystem::current_path(dir.path());
        ASSERT_TRUE(ReadConfigFiles().ok);
        InitFileNames();
        ctx.systemName = "Test Board";
        // Keeps the text of each log line and drops its level character.
        ctx.log = [this](char, std::string_view t) { log += std::string(t) + "\n"; };
    }
    void TearDown() override { std::filesystem::current_path(old); }

    // Uses a new session for each try, so no login state carries over. The reply to USER is thrown
    // away and the reply to PASS returned; withUser = false sends PASS with no USER before it.
    std::string Login(const std::string& user, const std::string& pass, bool withUser = true) {
        NewsSession s(ctx, link, "127.0.0.9");
        if (withUser) s.Dispatch("AUTHINFO USER " + user);
        link.Take();
        s.Dispatch("AUTHINFO PASS " + pass);
        return link.Take();
    }

    test::TempDir dir;
    std::filesystem::path old;
    NewsServerContext ctx{dir.path()};
    CollectLink link;
    std::string log;
};

const char* kOk = "281 Authentication accepted\r\n";
const char* kNo = "482 Authentication rejected\r\n";

// Flag value 1 lets the system name log in. The same account is refused before it is set and
// accepted after, with name and password in another case than stored. The log holds both tries.
TEST_F(Auth, SystemNameNeedsTheServerSwitch) {
    EXPECT_EQ(Login("test board", "boardpw"), kNo);
    ctx.server.SetFlags(1);
    EXPECT_EQ(Login("test board", "BOARDPW"), kOk);
    EXPECT_NE(log.find("[QUELLAN] [127.0.0.9] User failed to logon (TEST BOARD)"), std::string::npos) << log;
    EXPECT_NE(log.find("[QUELLAN] [127.0.0.9] User TEST BOARD authenticated"), std::string::npos) << log;
    // The password as typed in the refused try must not reach the log.
    EXPECT_EQ(log.find("boardpw"), std::string::npos);
}

// An empty stored password accepts just the empty password. PASS without USER, a name of blanks, a
// deleted user and an unknown one all get the same rejection, so the reply does not tell them
// apart.
TEST_F(Auth, EmptyPasswordsAndNames) {
    EXPECT_EQ(Login("no password", ""), kOk);
    EXPECT_EQ(Login("no password", "x"), kNo);
    EXPECT_EQ(Login("", "", false), kNo);
    EXPECT_EQ(Login("   ", ""), kNo);
    EXPECT_EQ(Login("gone user", "pw"), kNo);
    EXPECT_EQ(Login("nobody at all", "pw"), kNo);
}

}  // namespace
}  // namespace orv
