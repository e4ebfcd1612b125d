/*
 * Feeds single raw server lines to IrcServerLine and checks three results: the text returned for
 * the caller, the answers handed to the sink, and what changed in IrcClientState. Fixture joins
 * one state with one recording sink, so lines given to the same fixture build on each other, while
 * a new fixture starts from a known state. The colour, error text and channel table tests call
 * their functions directly and need no sink. No connection is opened, and idle time and clocks
 * come from fixed values in the sink.
 */
#include "netclients/ircserverline.h"

#include <gtest/gtest.h>

#include <vector>

#include "netclients/irccolour.h"

namespace orv {
namespace {

// Records what would have gone to the server. The millisecond clock stands still until a test
// moves ms, so two lines in one fixture arrive at the same instant.
struct FakeSink : IrcLineSink {
    std::vector<std::string> sent;
    std::vector<std::pair<std::string, std::string>> notices;
    int64_t ms = 100000;
    void SendLine(const std::string& line) override { sent.push_back(line); }
    void Notice(const std::string& target, const std::string& text) override {
        notices.emplace_back(target, text);
    }
    int32_t IdleSeconds() override { return 42; }
    // The epoch in UTC; in a zone west of Greenwich the local date is still in 1969.
    std::time_t Now() override { return 0; }
    int64_t MonotonicMs() override { return ms; }
};

// A client already on #chat. The %s in each prefix is where the name goes, so "[%s] " shows as
// "[#CHAT] ".
struct Fixture {
    IrcClientState st;
    FakeSink sink;
    Fixture() {
        st.nick = "Johnny";
        st.realname = "John Doe";
        st.channelPrefix = "[%s] ";
        st.nickPrefix = "<%s> ";
        st.AddChannel("#chat");
    }
    std::string Line(std::string_view l) { return IrcServerLine(st, l, sink); }
};

// Literals such as "\x03" "03" are split because a hex escape takes in every hex digit that
// follows it; joined, they would no longer mean byte 3 and then the text 03. In the 393 row the
// three fields are padded to 8, 9 and 8 columns with a blank between them.
TEST(IrcServerLine, LinesToTexts) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {":srv 433 * john :Nickname is already in use", "john Nickname is already in use"},
        {":srv 476 me #bad :Bad mask", "#bad #476 (unidentified error)"},
        {":srv 372 me :- Welcome", "- Welcome"},
        {":srv 303 me :bob ann", "ison: bob ann"},
        {":srv 301 me bob :gone fishing", "bob is away: gone fishing"},
        {":srv 311 me bob ~b host.example * :Bob B", "bob is ~b@host.example host.example Bob B"},
        {":srv 312 me bob irc.example :The server", "bob using irc.example The server"},
        {":srv 366 me #chat :End of NAMES list", "#chat End of NAMES list"},
        {":srv 324 me #chat +nt x", "#chat +nt x"},
        {":srv 332 me #chat :News here", "#chat Topic is News here"},
        {":srv 341 me bob #chat", "bob has been invited to #chat"},
        {":srv 351 me 1.0 srv :comment", "1.0 srv comment"},
        {":srv 352 me #chat ~b host srv bob H :0 Bob B", "#chat bob H ~b@host :0 Bob B"},
        {":srv 353 me = #chat :@op +voice plain", "#chat @op +voice plain"},
        {":srv 393 me :ann tty1 here", "ann      tty1      here    "},
        {":srv 322 me #chat 5 :topic", "#chat 5 :topic"},
        {":srv 005 me CHANTYPES=# PREFIX=(ov)@+ :are supported", "are supported"},
        {":srv 004 me srv v1 io", "srv v1 io"},
        {":srv 001 me :Welcome to IRC", "Welcome to IRC"},
        // Commands: a channel prefix with the upper-cased channel.
        {":bob!~b@h JOIN :#chat", "[#CHAT] *** bob (~b@h) has joined #chat"},
        {":bob!~b@h JOIN #chat", "[#CHAT] *** bob (~b@h) has joined #chat"},
        {":bob!~b@h PART #chat :bye", "[#CHAT] *** bob (~b@h) has left #chat (bye)"},
        {":bob!~b@h QUIT :Gone", "*** bob has quit IRC (Gone)"},
        {":bob!~b@h QUIT", "*** bob has quit IRC"},
        {":op!~o@h KICK #chat bob :flood", "[#CHAT] *** bob (flood) was kicked from #chat by op"},
        {":op!~o@h MODE #chat +o bob", "[#CHAT] \x03" "03*** op sets mode: +o"},
        {":op!~o@h TOPIC #chat :new topic", "[#CHAT] *** op changes topic to 'new topic'"},
        {":bob!~b@h PRIVMSG #chat :hello all", "[#CHAT] <bob> hello all"},
        {":bob!~b@h PRIVMSG Johnny :psst", "*** Private message from bob: psst"},
        {":bob!~b@h NOTICE Johnny :hi", "\x03" "05hi"},
        {":bob!~b@h NOTICE Johnny :\x01VERSION X 1\x01", "\x03" "07[bob VERSION reply]: X 1"},
        {":bob!~b@h PRIVMSG #chat :\x01" "ACTION waves\x01", "[#CHAT] \x03" "06* bob waves"},
        {":bob!~b@h PRIVMSG #chat :\x01" "ACTION\x01", "[#CHAT] \x03" "06* bob "},
        {":bob!~b@h PRIVMSG #chat :\x01" "\x01", "\x03" "07[#chat] ?"},
        {":bob!~b@h PRIVMSG Johnny :\x01" "CLIENTINFO\x01", "\x03" "07[Johnny] ?"},
        {":bob!~b@h NICK :robert", "*** bob is now known as robert"},
        // An IPv6 host in the source keeps the message whole.
        {":bob!~b@2001:db8::1 PRIVMSG #chat :hi: there", "[#CHAT] <bob> hi: there"},
        // Unknown commands and stray lines are shown as received.
        {":srv WALLOPS :careful", ":srv WALLOPS :careful"},
        {"ERROR :Closing link", "ERROR :Closing link"},
        {"", ""},
        {":", ":"},
        {":srv 353", " "},  // no parameters: empty places
        // A channel name with '%' is text, never a format.
        {":bob!~b@h PRIVMSG #a%s%n :x", "[#A%S%N] <bob> x"},
    };
    // A fresh fixture for each row keeps a JOIN, NICK or KICK from changing the state that later
    // rows start with.
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.Line(c.line), c.text) << c.line;
    }
}

TEST(IrcServerLine, FailureNumericsSetTheLastErrorCode) {
    Fixture f;
    f.Line(":srv 433 * john :Nickname is already in use");
    EXPECT_EQ(f.st.lastErrorCode, 433);
    f.Line(":srv 372 me :- motd");
    // An ordinary numeric leaves the code of the last failure in place.
    EXPECT_EQ(f.st.lastErrorCode, 433);
    EXPECT_FALSE(f.st.endOfMotd);
    f.Line(":srv 376 me :End of MOTD command");
    EXPECT_TRUE(f.st.endOfMotd);
}

TEST(IrcErrorText, TextsAsWritten) {
    EXPECT_EQ(IrcErrorText(401), "No such nick/channel");
    EXPECT_EQ(IrcErrorText(441), "There aren't on that channel");
    EXPECT_EQ(IrcErrorText(472), "Is a unknown mode char to me");
    EXPECT_EQ(IrcErrorText(482), "You're not an channel operator");
    EXPECT_EQ(IrcErrorText(424), "File error doing <\?\?\?> on <\?\?\?>");
    EXPECT_EQ(IrcErrorText(502), "Can't change mode for other users");
    // A number without a text of its own falls back to one that carries the number.
    EXPECT_EQ(IrcErrorText(408), "#408 (unidentified error)");
}

TEST(IrcServerLine, NickListsFollowTheChannel) {
    Fixture f;
    // Channels are found whatever the case of the name, and the first one has index 1.
    int32_t ch = f.st.FindChannel("#CHAT");
    ASSERT_EQ(ch, 1);
    f.Line(":srv 353 me = #chat :@op +voice plain");
    // Both mode signs are stripped from @+op, and names already in the list are not added twice.
    f.Line(":srv 353 me = #chat :@+op plain");
    ASSERT_EQ(*f.st.Channel(ch).nicks, (std::vector<std::string>{"op", "voice", "plain"}));
    f.Line(":srv 353 me = #other :x");  // not joined: nothing recorded
    f.Line(":ann!~a@h JOIN :#chat");
    f.Line(":plain!~p@h NICK :simple");
    // A renamed nick moves to the end: plain stood before ann, but simple comes after her.
    EXPECT_EQ(*f.st.Channel(ch).nicks, (std::vector<std::string>{"op", "voice", "ann", "simple"}));
    f.Line(":voice!~v@h PART #chat :bye");
    // The name removed is the one kicked, ann, not op who did it.
    f.Line(":op!~o@h KICK #chat ann :out");
    f.Line(":simple!~s@h QUIT :gone");
    EXPECT_EQ(*f.st.Channel(ch).nicks, (std::vector<std::string>{"op"}));
    // The caller's own nick change is taken over.
    f.Line(":johnny!~j@h NICK :Jon");
    // The nick in the line is johnny and the client's is Johnny, so the match must ignore case.
    EXPECT_EQ(f.st.nick, "Jon");
    // The list holds at most 400 names.
    for (int i = 0; i < 450; ++i) f.Line(":n" + std::to_string(i) + "!~x@h JOIN :#chat");
    EXPECT_EQ(f.st.Channel(ch).nicks->size(), 400u);
}

TEST(IrcServerLine, PingAndCtcpAnswers) {
    Fixture f;
    f.Line("PING :irc.example");
    f.Line("PING 12345");
    f.Line(":srv PING :tok");
    // The token is sent back without its colon, whether or not the line had a colon or a source.
    EXPECT_EQ(f.sink.sent, (std::vector<std::string>{"PONG irc.example", "PONG 12345", "PONG tok"}));
    EXPECT_EQ(f.Line("PING :x"), "\x03" "03PING? PONG!");

    struct Case {
        const char* request;
        const char* shown;
        const char* answer;  // "" for none
    } cases[] = {
        {"\x01VERSION\x01", "\x03" "07[Johnny] VERSION", "\x01VERSION Orvane/OS2 v0.07 OS2\x01"},
        {"\x01PING 1234567\x01", "\x03" "07[Johnny] PING", "\x01PING 1234567\x01"},
        {"\x01" "FINGER\x01", "\x03" "07[Johnny] FINGER", "\x01" "FINGER Johnny (John Doe) Idle 42 seconds\x01"},
        {"\x01version\x01", "\x03" "07[Johnny] ?", ""},
        {"\x01VERSION extra\x01", "\x03" "07[Johnny] ?", ""},
        {"\x01PING\x01", "\x03" "07[Johnny] PING", "\x01PING \x01"},
    };
    // Each request needs its own fixture, since the limit of one answer a second would silence the
    // later ones while the clock stands still.
    for (const Case& c : cases) {
        Fixture g;
        EXPECT_EQ(g.Line(std::string(":bob!~b@h PRIVMSG Johnny :") + c.request), c.shown) << c.request;
        // Requests in lower case, or VERSION with extra text, are shown as ? and must send
        // nothing. A PING without a token is still answered, with nothing after the blank.
        if (*c.answer) {
            ASSERT_EQ(g.sink.notices.size(), 1u) << c.request;
            // The answer goes to the nick alone, cut from bob!~b@h.
            EXPECT_EQ(g.sink.notices[0].first, "bob");
            EXPECT_EQ(g.sink.notices[0].second, c.answer);
        } else {
            EXPECT_TRUE(g.sink.notices.empty()) << c.request;
        }
    }
    // TIME: English names, the clock and the year.
    Fixture t;
    t.Line(":bob!~b@h PRIVMSG Johnny :\x01TIME\x01");
    ASSERT_EQ(t.sink.notices.size(), 1u);
    EXPECT_TRUE(t.sink.notices[0].second.rfind("\x01TIME ", 0) == 0);
    EXPECT_NE(t.sink.notices[0].second.find(" 19"), std::string::npos);  // 1969 or 1970
    // At most one answer a second.
    Fixture r;
    r.Line(":bob!~b@h PRIVMSG #chat :\x01VERSION\x01");
    r.Line(":ann!~a@h PRIVMSG #chat :\x01VERSION\x01");
    // The limit covers all senders together: ann gets no answer because bob has just had one.
    // Exactly 1000 ms later she does.
    EXPECT_EQ(r.sink.notices.size(), 1u);
    r.sink.ms += 1000;
    r.Line(":ann!~a@h PRIVMSG #chat :\x01VERSION\x01");
    EXPECT_EQ(r.sink.notices.size(), 2u);
}

TEST(IrcColour, MapAndConvert) {
    // Indexed by the colour number in the line; the entry is the two-digit number put into the
    // colour code. Both 0 and 15 give 15, as does anything out of range or not a number.
    const char* expect[16] = {"15", "00", "01", "02", "04", "06", "13", "12",
                              "14", "10", "03", "11", "09", "05", "08", "15"};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(IrcMapColour(std::to_string(i)), expect[i]) << i;
    EXPECT_EQ(IrcMapColour("04"), "04");
    EXPECT_EQ(IrcMapColour("99"), "15");
    EXPECT_EQ(IrcMapColour("x"), "15");
    EXPECT_EQ(IrcMapColour(""), "15");

    // The colour to return to. It ends each result and also replaces a colour byte without digits,
    // so "end\x03" gets it twice.
    const std::string d = "`A3:";
    // In "4,1red" the 4 maps to 04 for `F and the 1 to 00 for `B. A comma without a number after
    // it stays as text. Of 123456 five digits go with the colour byte, giving the fallback 15, and
    // the 6 is shown. A backquote in the text is doubled, the tab becomes a blank, and bytes such
    // as \x18 become dots.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x03" "4,1red", "`F04:`B00:red`A3:"},
        {"\x03" "04,01red", "`F04:`B00:red`A3:"},
        {"\x03" "15x", "`F15:x`A3:"},
        {"\x03" "99x", "`F15:x`A3:"},
        {"\x03 x", "`A3: x`A3:"},
        {"end\x03", "end`A3:`A3:"},
        {"\x02" "bold\x02 \x1fu\x1f\x0f\x16", "bold u.`A3:"},
        {"\x03" "3,x", "`F02:,x`A3:"},
        {"\x03" "123456", "`F15:6`A3:"},
        {"`A12:boo `X1:", "``A12:boo ``X1:`A3:"},
        {"\x18" "07menu|\x0b" "A\x06" "A\tx", ".07menu|.A.A x`A3:"},
    };
    for (const Case& c : cases) EXPECT_EQ(IrcColourText(c.in, d), c.out) << c.in;
}

TEST(IrcClientState, ChannelTable) {
    IrcClientState st;
    EXPECT_EQ(st.AddChannel("#a"), 1);
    EXPECT_EQ(st.AddChannel("#b"), 2);
    EXPECT_EQ(st.Channel(1).name, "#A");
    EXPECT_EQ(st.FindChannel("#B"), 2);
    EXPECT_EQ(st.FindChannel("#c"), -1);
    // Only two channels exist, so an index past them gives -1 just as an unknown nick would.
    EXPECT_EQ(st.IrcNickIndex(3, "x"), -1);
    st.IrcNextChannel();
    EXPECT_EQ(st.currentChannel, 1);
    st.IrcNextChannel();
    EXPECT_EQ(st.currentChannel, 2);
    st.IrcNextChannel();
    // Stepping on from the last channel wraps round to the first.
    EXPECT_EQ(st.currentChannel, 1);
    st.IrcRemoveChannel("#A");
    st.IrcNextChannel();
    // Removing channel 1 does not renumber #B, which keeps index 2.
    EXPECT_EQ(st.currentChannel, 2);
    st.IrcRemoveChannel("#b");
    st.IrcNextChannel();
    // With no channel left there is no current one, marked by -1.
    EXPECT_EQ(st.currentChannel, -1);
    // Both earlier channels are gone, so 100 new ones fit; the next is refused with -1.
    for (int i = 0; i < 100; ++i) EXPECT_GT(st.AddChannel("#c" + std::to_string(i)), 0);
    EXPECT_EQ(st.AddChannel("#full"), -1);
}

}  // namespace
}  // namespace orv
