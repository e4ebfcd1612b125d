// Real programs against the built server under tmux: tin lists the groups
// and shows an article, tin and slrn post UTF-8 text and stay up when a
// login lacks the rights, and the server's own status screen answers ESC
// and ALT-R.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <fstream>

#include "serverproc.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

// Works full-screen programs from outside: keys go in through a tmux server of the test's own, and
// the text of the screen is polled for what should appear. Capture runs a shell command and
// returns what it prints, which Tmux uses to read a screen. Newsreader makes a demo board and
// picks a port for each test; NewsreaderSession also starts the server and writes the editor
// script and home directories that tin and slrn need. Besides the screens, the tests look at the
// board's JAM base, its index file and its log. A test is skipped when a program it needs isn't
// installed.
std::string Capture(const std::string& cmd) {
    std::string out;
    // pclose as the deleter closes the pipe and waits for the command on every way out.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    // A command that couldn't be started looks the same to the caller as one that printed nothing.
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return out;
}

class Tmux {
public:
    // The process id in the socket name keeps test runs at the same time from sharing, and ending,
    // each other's tmux server.
    explicit Tmux(const std::string& name) : socket_(name + "-" + std::to_string(::getpid())) {}
    // Ending the tmux server ends all its sessions, even those still in their closing sleep.
    ~Tmux() { std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str()); }
    // The command is passed between double quotes and the directory between single ones, so
    // neither may contain its own kind. A result of true means that the session was created, not
    // that the program in it is running well.
    bool Start(const std::string& session, const std::string& dir, const std::string& command, int cols, int rows) {
        // The session command runs with /bin/sh whatever the user's shell is.
        std::string cmd = "SHELL=/bin/sh tmux -L " + socket_ + " new-session -d -s " + session + " -x " + std::to_string(cols) +
                          " -y " + std::to_string(rows) + " -c '" + dir + "' \"" + command + "\"";
        return std::system(cmd.c_str()) == 0;
    }
    void Kill(const std::string& session) {
        // The output is thrown away because the session may not exist, as on the first start of a
        // server.
        std::system(("tmux -L " + socket_ + " kill-session -t " + session + " >/dev/null 2>&1").c_str());
    }
    std::string Screen(const std::string& session) {
        // Returns only the visible part of the pane as plain text, so whatever has scrolled away
        // can't be found.
        return Capture("tmux -L " + socket_ + " capture-pane -p -t " + session + " 2>/dev/null");
    }
    void Keys(const std::string& session, const std::string& keys) {
        // The keys reach the shell unquoted, so "1 Enter" is two keys. Text with spaces or special
        // characters needs its own quotes from the caller.
        std::system(("tmux -L " + socket_ + " send-keys -t " + session + " " + keys).c_str());
    }
    // Waits (bounded) until the screen shows `text`.
    bool WaitFor(const std::string& session, const std::string& text, int ms = 10000) {
        // Only the pauses are counted: 10000 ms means 100 looks at the screen, and the time each
        // look takes comes on top.
        for (int waited = 0; waited < ms; waited += 100) {
            if (Screen(session).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string socket_;
};

// Starts the server in a tmux session and waits until it listens; a port
// taken meanwhile is replaced.
bool StartServerInTmux(Tmux& tmux, const std::string& session, const std::string& board, int& port,
                       const std::string& args) {
    return StartListening(
        board, port,
        [&] {
            // StartListening may call this again with another port, and a session left from the
            // last try would still hold the name.
            tmux.Kill(session);
            // The word EXITED marks the end of the server for the check below. The sleep keeps the
            // session open for a while, as it would otherwise close with the program and take the
            // text with it.
            return tmux.Start(session, board,
                              "TERM=xterm-256color QUELLAN_BIND_ADDRESS=127.0.0.1 " + QuellanBinary() + args +
                                  "; echo EXITED $?; sleep 30",
                              80, 25);
        },
        [&] { return tmux.Screen(session).find("EXITED") != std::string::npos; });
}

// The shell's command -v prints where it found the program, or nothing.
bool Have(const char* program) { return Capture(std::string("command -v ") + program).size() > 0; }

class Newsreader : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the body of the test from running.
        if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
        board = (tmp / "board").string();
        port = PickFreePort();
        ASSERT_TRUE(MakeBoard(board, port));
    }
    TempDir tmp;
    std::string board;
    int port = 0;
};

TEST_F(Newsreader, TinListsTheGroupsAndShowsAnArticle) {
    if (!Have("tin")) GTEST_SKIP() << "tin is not installed";
    ChildProcess server;
    // The second function tells whether the server has already ended: Wait(0) doesn't block and
    // gives -1 while the process is still running.
    ASSERT_TRUE(StartListening(
        board, port,
        [&] {
            return server.Start({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                                board + ".out.txt");
        },
        [&] { return server.Wait(0) >= 0; }));
    // An empty home gives tin no saved settings, so it starts with its first-time notes and the
    // test has to get past them.
    std::string home = tmp.MakeDir("home").string();
    Tmux tmux("quellan-tin-" + std::to_string(port));
    ASSERT_TRUE(tmux.Start("tin", home,
                           "HOME=" + home + " TERM=xterm tin -r -g 127.0.0.1 -p " + std::to_string(port) +
                               "; sleep 30",
                           100, 30));
    ASSERT_TRUE(tmux.WaitFor("tin", "Press <RETURN> to continue")) << tmux.Screen("tin");
    tmux.Keys("tin", "Enter");
    ASSERT_TRUE(tmux.WaitFor("tin", "Group Selection")) << tmux.Screen("tin");
    tmux.Keys("tin", "y");  // show every group of the server
    ASSERT_TRUE(tmux.WaitFor("tin", "demo.announce")) << tmux.Screen("tin");
    // One picture of the screen serves all the checks, so a failure prints exactly what was
    // searched.
    std::string groups = tmux.Screen("tin");
    for (const char* g : {"demo.general", "demo.hudson", "demo.members", "demo.private"})
        EXPECT_NE(groups.find(g), std::string::npos) << groups;
    // The number and the first Enter move to group 1, and the second Enter opens it.
    tmux.Keys("tin", "1");
    tmux.Keys("tin", "Enter");
    tmux.Keys("tin", "Enter");
    ASSERT_TRUE(tmux.WaitFor("tin", "Welcome to the demo board")) << tmux.Screen("tin");
    tmux.Keys("tin", "Enter");
    ASSERT_TRUE(tmux.WaitFor("tin", "Hello and welcome!")) << tmux.Screen("tin");
    std::string article = tmux.Screen("tin");
    EXPECT_NE(article.find("Welcome to the demo board"), std::string::npos) << article;
    // One q for each level: out of the article, out of the group and out of tin.
    tmux.Keys("tin", "q");
    tmux.Keys("tin", "q");
    tmux.Keys("tin", "q");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(15000), 0);
}

// The text both readers post, as typed and as the board keeps it.
const char* const kUtf8Text = "Gr\u00fc\u00dfe aus K\u00f6ln \u00abcaf\u00e9\u00bb \u2500\u253c\u2500";
// The same text in code page 437, one byte a character: 0x81 is the u with dots, 0xE1 the sharp s,
// and 0xC4 and 0xC5 the lines. The literals are split where the next letter, e or c, would be
// taken as another hex digit.
const char* const kCp437Text = "Gr\x81\xE1" "e aus K\x94ln \xAE" "caf\x82\xAF \xC4\xC5\xC4";
// Ends at the blank before the box drawing, the part that tin's character set can carry.
const char* const kCp437Latin = "Gr\x81\xE1" "e aus K\x94ln \xAE" "caf\x82\xAF ";

class NewsreaderSession : public Newsreader {
protected:
    void SetUp() override {
        Newsreader::SetUp();
        // A skip or a failed ASSERT in the base class only returns from its own SetUp, so without
        // this check the server would be started for a board that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(StartListening(
            board, port,
            [&] {
                return server.Start({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                                    board + ".out.txt");
            },
            [&] { return server.Wait(0) >= 0; }));
        // The editor both readers call adds the text to the article.
        editor = (tmp / "editor.sh").string();
        // The empty loop leaves f at the last argument, the article file, and printf appends the
        // text to it. The stream is a temporary and is closed at the end of this statement, before
        // a reader can run the script.
        std::ofstream(editor) << "#!/bin/sh\nfor f; do :; done\nprintf '%s\\n' '" << kUtf8Text << "' >> \"$f\"\n";
        std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    }
    // A home for tin with its login for the server, if any.
    std::string TinHome(const std::string& name, const std::string& user, const std::string& password) {
        std::string home = tmp.MakeDir(name).string();
        std::filesystem::create_directories(home + "/.tin");
        // This address becomes the sender that the posting test later looks for in the base.
        std::ofstream(home + "/.tin/tinrc") << "mail_address=Tin User <tin@example.com>\n";
        if (!user.empty()) {
            // The password comes before the user name here, the other way round from slrn's
            // nnrpaccess line.
            std::ofstream(home + "/.newsauth") << "127.0.0.1 " << password << " " << user << "\n";
            // The file holds a password in plain text, so only its owner may read or write it.
            std::filesystem::permissions(home + "/.newsauth",
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        return home;
    }
    std::string SlrnHome(const std::string& name, const std::string& user, const std::string& password) {
        std::string home = tmp.MakeDir(name).string();
        std::ofstream rc(home + "/.slrnrc");
        rc << "set hostname \"example.com\"\nset username \"slrn\"\nset realname \"Slrn User\"\n"
           << "set editor_command \"" << editor << " '%s'\"\n";
        if (!user.empty()) rc << "nnrpaccess \"127.0.0.1\" \"" << user << "\" \"" << password << "\"\n";
        // Creates an empty file. The settings in rc are written out when it goes out of scope,
        // before the caller starts slrn.
        std::ofstream(home + "/.jnewsrc");
        return home;
    }
    std::string Env(const std::string& home) {
        // The UTF-8 locale makes the typed text and the editor's text arrive as the same bytes.
        // Both editor variables are set, so it doesn't matter which one a reader asks first. The
        // blank at the end lets the command follow directly.
        return "HOME=" + home + " LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm EDITOR=" + editor + " VISUAL=" + editor + " ";
    }
    bool StartTin(Tmux& tmux, const std::string& home, bool login) {
        // With -A tin logs in when it connects instead of waiting to be asked, which is wanted
        // only when the home has a login.
        if (!tmux.Start("tin", home, Env(home) + "tin " + (login ? "-A " : "") + "-r -g 127.0.0.1 -p " + std::to_string(port) +
                                         "; echo EXITED; sleep 30", 100, 30))
            return false;
        // Past the notes tin shows on a first start, to its group list.
        for (int i = 0; i < 150; ++i) {
            std::string screen = tmux.Screen("tin");
            // The group list with its help lines: tin reads keys for it now.
            if (screen.find("Group Selection") != std::string::npos && screen.find("yank in/out") != std::string::npos)
                break;
            if (screen.find("<RETURN>") != std::string::npos) tmux.Keys("tin", "Enter");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tmux.Keys("tin", "y");  // every group of the server
        return tmux.WaitFor("tin", "demo.announce");
    }
    bool StartSlrn(Tmux& tmux, const std::string& home) {
        // --create makes slrn fetch the group list from the server into the group file. The start
        // counts as done only when one of those groups is on the screen.
        return tmux.Start("slrn", home,
                          Env(home) + "NNTPSERVER=127.0.0.1:" + std::to_string(port) + " slrn -f " + home +
                              "/.jnewsrc --create; echo EXITED; sleep 30",
                          100, 30) &&
               tmux.WaitFor("slrn", "demo.hudson.echo");
    }
    void TearDown() override {
        // There is no process to stop if the test was skipped or the setup failed early. Otherwise
        // the server is waited for, so it is gone before the board's directory is removed with the
        // fixture.
        if (server.Pid() > 0) {
            server.Signal(SIGTERM);
            server.Wait(15000);
        }
    }

    ChildProcess server;
    std::string editor;
};

TEST_F(NewsreaderSession, TinAndSlrnPostUtf8TextThatTheBoardKeeps) {
    if (!Have("tin") || !Have("slrn")) GTEST_SKIP() << "tin or slrn is not installed";
    Tmux tmux("quellan-post-" + std::to_string(port));

    ASSERT_TRUE(StartTin(tmux, TinHome("tinhome", "", ""), false)) << tmux.Screen("tin");
    tmux.Keys("tin", "1 Enter");  // demo.general
    // A fixed pause, because the move within the list brings up no new text to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("tin", "w");
    ASSERT_TRUE(tmux.WaitFor("tin", "Post subject")) << tmux.Screen("tin");
    // With -l tmux types the text as it stands instead of looking for key names in it, and the
    // single quotes keep the shell from splitting it. Enter has to be sent separately, or it would
    // be typed as a word.
    tmux.Keys("tin", std::string("-l '") + kUtf8Text + "'");
    tmux.Keys("tin", "Enter");
    // By now tin has run the editor script, which ends by itself, so the next thing on the screen
    // is its menu.
    ASSERT_TRUE(tmux.WaitFor("tin", "p=post")) << tmux.Screen("tin");
    tmux.Keys("tin", "p");
    ASSERT_TRUE(tmux.WaitFor("tin", "Article posted")) << tmux.Screen("tin");

    ASSERT_TRUE(StartSlrn(tmux, SlrnHome("slrnhome", "", ""))) << tmux.Screen("slrn");
    tmux.Keys("slrn", "p");
    ASSERT_TRUE(tmux.WaitFor("slrn", "want to post")) << tmux.Screen("slrn");
    tmux.Keys("slrn", "y");
    ASSERT_TRUE(tmux.WaitFor("slrn", "Newsgroup:")) << tmux.Screen("slrn");
    tmux.Keys("slrn", "Enter");  // the current group, demo.general
    ASSERT_TRUE(tmux.WaitFor("slrn", "Subject:")) << tmux.Screen("slrn");
    tmux.Keys("slrn", std::string("-l '") + kUtf8Text + "'");
    tmux.Keys("slrn", "Enter");
    ASSERT_TRUE(tmux.WaitFor("slrn", "Post the message?")) << tmux.Screen("slrn");
    tmux.Keys("slrn", "y");

    // The board keeps the text in its code page. slrn posts UTF-8; tin's
    // default network charset (ISO-8859-15) has no box drawing, which tin
    // itself replaces before it posts.
    const jam::Message* fromTin = nullptr;
    // Both pointers lead into general.messages and are good only until general is filled again.
    const jam::Message* fromSlrn = nullptr;
    jam::Base general;
    // Polls for up to 10 seconds, since a post reaches the base some time after the key. The loop
    // can end with both pointers set only right after a round that decoded the base and found both
    // messages, so they belong to the current contents.
    for (int i = 0; i < 100 && !(fromTin && fromSlrn); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        general = jam::Base{};
        // A true result means that the base couldn't be decoded this time, and the next round
        // tries again.
        if (jam::Decode(board + "/jam/general", general)) continue;
        fromTin = fromSlrn = nullptr;
        for (const auto& m : general.messages) {
            // Field 2 of a JAM message is the sender and field 6, used below, the subject.
            if (m.Field(2) == "Tin User <tin@example.com>") fromTin = &m;
            if (m.Field(2) == "Slrn User <slrn@example.com>") fromSlrn = &m;
        }
    }
    ASSERT_NE(fromTin, nullptr) << tmux.Screen("tin");
    ASSERT_NE(fromSlrn, nullptr) << tmux.Screen("slrn");
    EXPECT_EQ(fromSlrn->Field(6), kCp437Text);
    // JAM text ends its lines with CR, so a CR on both sides shows that the text is a whole line
    // with nothing added or cut.
    EXPECT_NE(fromSlrn->text.find(std::string("\r") + kCp437Text + "\r"), std::string::npos) << fromSlrn->text;
    // Only the beginning is compared for tin, as what it puts in place of the box drawing is its
    // own choice.
    EXPECT_EQ(fromTin->Field(6).substr(0, std::strlen(kCp437Latin)), kCp437Latin);
    EXPECT_NE(fromTin->text.find(std::string("\r") + kCp437Latin), std::string::npos) << fromTin->text;

    // And slrn shows it back (the box drawing as LATIN-1 can give it).
    tmux.Keys("slrn", "Space");
    ASSERT_TRUE(tmux.WaitFor("slrn", "Gr\u00fc\u00dfe aus K\u00f6ln \u00abcaf\u00e9\u00bb -+-")) << tmux.Screen("slrn");
}

TEST_F(NewsreaderSession, TinAndSlrnStayUpWhenALoginLacksTheRights) {
    if (!Have("tin") || !Have("slrn")) GTEST_SKIP() << "tin or slrn is not installed";
    Tmux tmux("quellan-refuse-" + std::to_string(port));
    // Jane Roe may not read demo.private (it needs security 100).
    ASSERT_TRUE(StartTin(tmux, TinHome("tinhome", "Jane Roe", "letmein"), true)) << tmux.Screen("tin");
    // demo.private is the fourth group in the list.
    tmux.Keys("tin", "4 Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("tin", "Enter");
    ASSERT_TRUE(tmux.WaitFor("tin", "demo.private (")) << tmux.Screen("tin");
    tmux.Keys("tin", "q");
    ASSERT_TRUE(tmux.WaitFor("tin", "Group Selection")) << tmux.Screen("tin");

    ASSERT_TRUE(StartSlrn(tmux, SlrnHome("slrnhome", "Jane Roe", "letmein"))) << tmux.Screen("slrn");
    // Three steps down from the first group lead to the fourth, and the three Up keys later return
    // to demo.general.
    tmux.Keys("slrn", "Down Down Down");
    tmux.Keys("slrn", "Space");  // demo.private: refused
    // Waits at most 50 times 100 ms for the refusal to appear in the server's log.
    for (int i = 0; i < 50 && ReadText(board + "/quellan.log").find("Reading of Sysop lounge denied") ==
                                  std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux.Keys("slrn", "Up Up Up");
    tmux.Keys("slrn", "Space");  // demo.general still reads
    EXPECT_TRUE(tmux.WaitFor("slrn", "Welcome to the demo board")) << tmux.Screen("slrn");

    // Both start commands print EXITED once the reader has ended, so the missing word shows that
    // it is still running.
    EXPECT_EQ(tmux.Screen("tin").find("EXITED"), std::string::npos) << tmux.Screen("tin");
    EXPECT_EQ(tmux.Screen("slrn").find("EXITED"), std::string::npos) << tmux.Screen("slrn");
    std::string log = ReadText(board + "/quellan.log");
    EXPECT_NE(log.find("User JANE ROE authenticated"), std::string::npos) << log;
    // The log calls the area by its name on the board, Sysop lounge, and not by its newsgroup,
    // demo.private.
    EXPECT_NE(log.find("Reading of Sysop lounge denied - not authorized"), std::string::npos) << log;
}

TEST_F(Newsreader, StatusScreenShutdownAndReload) {
    Tmux tmux("quellan-screen-" + std::to_string(port));
    ASSERT_TRUE(StartServerInTmux(tmux, "q", board, port, " -NODNS")) << tmux.Screen("q");
    ASSERT_TRUE(tmux.WaitFor("q", "ALT: R - Reload grouplist")) << tmux.Screen("q");
    std::string s = tmux.Screen("q");
    EXPECT_NE(s.find("Orvane/OS2 NNTP SERVER v0.07"), std::string::npos) << s;
    EXPECT_NE(s.find("Listening on port   : " + std::to_string(port)), std::string::npos) << s;
    EXPECT_NE(s.find("Maximum connections : 50"), std::string::npos) << s;
    // ALT-R rebuilds the index: a removed index comes back.
    std::filesystem::remove(board + "/NWSGROUP.IDX");
    // M-r is tmux's name for ALT-R.
    tmux.Keys("q", "M-r");
    for (int i = 0; i < 50 && !std::filesystem::exists(board + "/NWSGROUP.IDX"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(std::filesystem::exists(board + "/NWSGROUP.IDX"));
    // ESC, then N: the server keeps running.
    tmux.Keys("q", "Escape");
    ASSERT_TRUE(tmux.WaitFor("q", "Shutdown news server? (y/N)?")) << tmux.Screen("q");
    // The question is already on the screen; the pause leaves the server time to start reading the
    // answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("q", "n");
    // The question has to disappear before the next ESC, or the wait after that key would find the
    // old one and go on too early.
    for (int i = 0; i < 50 && tmux.Screen("q").find("Shutdown news server?") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A new connection shows that the server still listens after the N.
    EXPECT_TRUE(WaitForPort(port, 2000));
    // ESC, then y: the server ends with exit code 0.
    tmux.Keys("q", "Escape");
    ASSERT_TRUE(tmux.WaitFor("q", "Shutdown news server? (y/N)?")) << tmux.Screen("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("q", "y");
    EXPECT_TRUE(tmux.WaitFor("q", "EXITED 0", 15000)) << tmux.Screen("q");
}

TEST_F(Newsreader, SessionListShowsTenSlotsAndLookedUpNames) {
    Tmux tmux("quellan-list-" + std::to_string(port));
    // Started without -NODNS, so the addresses of the clients are looked up and the list shows
    // localhost.
    ASSERT_TRUE(StartServerInTmux(tmux, "q", board, port, "")) << tmux.Screen("q");
    ASSERT_TRUE(tmux.WaitFor("q", "ALT: R - Reload grouplist")) << tmux.Screen("q");
    ChildProcess clients;
    // The script opens 11 connections, one more than the list has rows, and reads from each so
    // that all are being served. It then holds them for 20 seconds while the screen is examined.
    ASSERT_TRUE(clients.Start({"/usr/bin/env", "python3", "-c",
                               "import socket,time\n"
                               "cs=[socket.create_connection(('127.0.0.1'," + std::to_string(port) + ")) for i in range(11)]\n"
                               "[c.recv(200) for c in cs]\ntime.sleep(20)\n"},
                              board, {}, board + ".clients.txt"));
    // The list is redrawn every 3 seconds at most.
    EXPECT_TRUE(tmux.WaitFor("q", "Current connections : 11 (", 8000)) << tmux.Screen("q");
    std::string screen = tmux.Screen("q");
    std::size_t rows = 0;
    // Each find begins one character after the last hit, so every row is counted once. The
    // eleventh client is in the total above but has no row.
    for (std::size_t at = screen.find("localhost"); at != std::string::npos; at = screen.find("localhost", at + 1)) ++rows;
    EXPECT_EQ(rows, 10u) << screen;
    // The script would sleep on; killing it closes all its connections at once.
    clients.Signal(SIGKILL);
    tmux.Keys("q", "Escape");
    ASSERT_TRUE(tmux.WaitFor("q", "Shutdown news server?")) << tmux.Screen("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("q", "y");
}

TEST_F(Newsreader, DebugWindowEchoesCommandsButNoPassword) {
    Tmux tmux("quellan-debug-" + std::to_string(port));
    // The extra argument QXDEBUGSCRN opens the window in which the commands are echoed.
    ASSERT_TRUE(StartServerInTmux(tmux, "q", board, port, " -NODNS QXDEBUGSCRN")) << tmux.Screen("q");
    ASSERT_TRUE(tmux.WaitFor("q", " Debug ")) << tmux.Screen("q");
    std::string out;
    // The client waits for one line of reply after each command, so they arrive in order. The
    // password command is in lower case, to show that the password is hidden however the command
    // is written.
    int rc = RunToEnd({"/usr/bin/env", "python3", "-c",
                       "import socket,sys\n"
                       "s=socket.create_connection(('127.0.0.1'," + std::to_string(port) + "))\n"
                       "f=s.makefile('rwb')\nf.readline()\n"
                       "for c in (b'AUTHINFO USER john doe', b'authinfo pass secret', b'HELP'):\n"
                       "  f.write(c+b'\\r\\n'); f.flush(); f.readline()\n"},
                      board, {}, board + ".client.txt", 20000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".client.txt");
    // HELP is the last command, so once it is shown the two before it have been echoed too and one
    // picture is enough for the checks.
    ASSERT_TRUE(tmux.WaitFor("q", "127.0.0.1: HELP")) << tmux.Screen("q");
    std::string screen = tmux.Screen("q");
    EXPECT_NE(screen.find("127.0.0.1: AUTHINFO USER john doe"), std::string::npos) << screen;
    EXPECT_NE(screen.find("127.0.0.1: authinfo pass"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    tmux.Keys("q", "Escape");
    ASSERT_TRUE(tmux.WaitFor("q", "Shutdown news server?")) << tmux.Screen("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tmux.Keys("q", "y");
}

}  // namespace
}  // namespace orv::test
