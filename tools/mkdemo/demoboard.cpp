/*
 * Creates a complete demo board in an existing directory, in three stages that depend on their
 * order. First the settings, areas, users and callers are collected in one BoardWriter, to which
 * the other demo parts add their own. Then the writer puts the board on disk, and the parts, the
 * news server record and the character maps follow as separate files. Last, the configuration is
 * read back from those files, so that the sample messages can go through the board's own message
 * base code. The current directory is shared state throughout: it is the board directory while
 * this runs and is put back on return.
 */
#include "demoboard.h"
#include "demo_console.h"
#include "demo_menus.h"
#include "demo_fseditor.h"
#include "demo_msgareas.h"
#include "demo_node.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "charmapfiles.h"
#include "demo_quest.h"
#include "demo_people.h"
#include "demo_spine.h"
#include "demo_transfer.h"
#include "newsserver/serverrecord.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

struct DemoMessage {
    std::string from, subject, date, time;
    std::vector<std::string> lines;
    // Stays true unless a message says otherwise; "Second post" sets it to false and so is stored
    // without a message id line.
    bool msgid = true;
};

// Returns false in each case, so a caller can report and leave in one statement. A null error
// pointer just drops the text.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Takes the value that AddMessageArea returned, not the area's number. The configuration must have
// been read back first, since the area record and the sender address come from it.
bool WriteMessages(int recNo, const std::vector<DemoMessage>& msgs, std::string* error) {
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, static_cast<uint32_t>(recNo), false);
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return Fail(error, "cannot open the base of " + area.Name());
    // This is the address put into akas[0] below, 2:280/100, after its trip through the
    // configuration files.
    NetAddressRecord addr = GlobalConfigRecord().Aka(0);
    for (const auto& m : msgs) {
        // Of the areas filled here, General chat and Hudson echo have kind 2 and get echomail; the
        // others have kind 0 and get local mail.
        base->SetMailType(area.Kind() == 2 ? kMailTypeEcho : kMailTypeLocal);
        base->NewMsg();
        base->SetLocal(true);
        base->SetOrig(addr);
        base->SetFrom(m.from);
        base->SetTo("All");
        base->SetSubject(m.subject);
        base->SetDate(m.date);
        base->SetTime(m.time);
        if (m.msgid) base->WriteKludge(MakeMsgIdLine(addr));
        // The literal is split because C is a hex digit: written in one piece, \x01C would be read
        // as a single escape. The line declares the text as code page 437, which the sample
        // messages use.
        base->WriteKludge("\x01" "CHRS: IBMPC 2");
        for (const auto& l : m.lines) base->WriteTextLine(l);
        AddOriginLine(area, *base);
        // Any result but 0 is a failure. The base is closed before leaving, and messages saved
        // earlier in the loop stay in it.
        if (int32_t rc = SaveMessage(*base); rc != 0) {
            CloseMsgBase(base);
            return Fail(error, "cannot save a message in " + area.Name() + " (" + std::to_string(rc) + ")");
        }
    }
    CloseMsgBase(base);
    return true;
}

}  // namespace

// Stops at the first step that fails and returns false; what was written by then remains in the
// directory.
bool WriteDemoBoard(const std::string& dirIn, int port, std::string* error, const DemoNetPorts& net) {
    // Every path of the board is relative to the board directory, which is the
    // news server's current directory, so the board can live anywhere.
    std::error_code ec;
    auto old = std::filesystem::current_path(ec);
    // This call resets ec, so the check below covers the change of directory and not the lookup of
    // the old one.
    std::filesystem::current_path(dirIn, ec);
    if (ec) return Fail(error, "cannot change to " + dirIn);
    // The destructor restores the caller's directory on each return below, early failures
    // included. It has its own error code so that it can't throw, and it is set up only after the
    // change has succeeded.
    struct Back { std::filesystem::path p; ~Back() { std::error_code e; std::filesystem::current_path(p, e); } } back{old};
    // From here on dirIn must not be used for paths: a relative name such as "demo" would now be
    // looked up inside the board itself and mean demo/demo.
    const std::string dir = ".";
    std::filesystem::create_directories("msgbase", ec);
    std::filesystem::create_directories("jam", ec);

    BoardWriter w(dir);
    // A reference, so the settings below and those made later by the Prepare calls land in the
    // same configuration.
    auto& cfg = w.Config();
    cfg.systemName = "Orvane Demo BBS";
    cfg.sysopName = "Sysop Person";
    cfg.location = "Demo Town";
    cfg.defaultOrigin = "Orvane Demo BBS - news for everyone";
    cfg.msgBaseDir = dir + "/msgbase/";
    cfg.systemDir = dir + "/";
    cfg.orvLogFileName = "quellan.log";
    cfg.akas[0] = {2, 280, 100, 0};
    cfg.monitorLinkPassword = "DEMO";

    auto jam = [&](const char* name) { return dir + "/jam/" + name; };
    // The returned value is kept for WriteMessages. Areas without .jam, such as the next one, are
    // stored in the shared *.bbs base and need no path of their own.
    int general = w.AddMessageArea({.number = 1, .name = "General chat", .kind = 2, .attributes = 1, .jam = true,
                                    .writeLevel = 10, .origin = "Orvane Demo BBS", .jamPath = jam("general"),
                                    .newsGroup = "demo.general", .news = true, .newsAccessLevel = 1});
    int hudson = w.AddMessageArea({.number = 2, .name = "Hudson local", .kind = 0, .writeLevel = 10,
                                   .newsGroup = "demo.hudson", .news = true, .newsAccessLevel = 1});
    int members = w.AddMessageArea({.number = 3, .name = "Members corner", .kind = 0, .jam = true,
                                    .writeLevel = 10, .jamPath = jam("members"), .newsGroup = "demo.members",
                                    .news = true, .newsAccessLevel = 2});
    int priv = w.AddMessageArea({.number = 4, .name = "Sysop lounge", .kind = 0, .jam = true, .readLevel = 100,
                                 .writeLevel = 100, .jamPath = jam("private"), .newsGroup = "demo.private",
                                 .news = true, .newsAccessLevel = 3});
    int announce = w.AddMessageArea({.number = 5, .name = "Announcements", .kind = 0, .jam = true,
                                     .jamPath = jam("announce"), .newsGroup = "demo.announce", .news = true,
                                     .newsAccessLevel = 0});
    // Area 7 is added before area 6, so the order of adding and the area number differ from here
    // on. Use the returned value, not the number, to find the record.
    int bbsEcho = w.AddMessageArea({.number = 7, .name = "Hudson echo", .kind = 2, .attributes = 1,
                                    .writeLevel = 10, .origin = "Orvane Demo BBS", .newsGroup = "demo.hudson.echo",
                                    .news = true, .newsAccessLevel = 1});
    // The result is dropped because no messages are written to this area. It has a newsgroup name
    // but .news is false, which makes it the counterexample to the offered groups.
    w.AddMessageArea({.number = 6, .name = "Not on the news", .kind = 0, .jam = true, .jamPath = jam("hidden"),
                      .newsGroup = "demo.hidden", .news = false, .newsAccessLevel = 1});
    // John Doe has answered the start questionnaire's survey (flag D8).
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100, .flags = {0, 0, 0, 0x80}});
    // Level 10 equals the write level of General chat and lies below the 100 that Sysop lounge
    // asks for, while John Doe's 100 just meets it. The accounts thus fall on both sides of that
    // limit.
    w.AddUser({.name = "Jane Roe", .password = "letmein", .security = 10});
    w.AddUser({.name = "Sysop Person", .password = "sysop", .security = 255});
    // Something for the node monitor to show, on nodes above the 1-4 that
    // the node program serves.
    w.AddUseron({.node = 5, .name = "John Doe", .city = "Demo Town", .baud = 33600, .status = 2, .noCalls = 12});
    w.AddUseron({.node = 6, .name = "Jane Roe", .city = "Elsewhere", .baud = 28800, .status = 0, .noCalls = 5});
    w.AddUseron({.node = 7, .name = "Sysop Person", .city = "Demo Town", .status = 6, .noCalls = 99});
    if (!AddDemoNode(w, dir, error) || !AddDemoMenus(w, dir, error) || !AddConsoleDemo(w, dir, error)) return false;
    w.SetSysInfo({.totalCalls = 1234, .lastCaller = "Jane Roe"});
    w.AddLastCall({.line = 1, .name = "John Doe", .city = "Demo Town", .baud = 33600, .times = 12,
                   .logOn = "09:00", .logOff = "09:30"});
    w.AddLastCall({.line = 2, .name = "Jane Roe", .city = "Elsewhere", .baud = 28800, .times = 5,
                   .logOn = "10:15", .logOff = "10:40"});
    // The Prepare calls change the writer's settings and areas, so they have to come before
    // w.Write.
    PrepareSpineDemo(w);
    PreparePeopleDemo(w);
    PrepareTransferDemo(w, dir);
    PrepareEditorDemo(w, dir);
    // The order matters. WriteSpineDemo creates text/, which the questionnaires and the transfer
    // menu are written into without creating it themselves. WriteTransferDemo comes after
    // WriteSpineDemo and writes limits.ra too, so its version is the one that remains.
    if (!w.Write(error) || !WriteSpineDemo(dir, error) || !WriteDemoQuestionnaires(dir + "/text/", error) ||
        !WritePeopleDemo(dir, error) || !WriteMessageAreaDemo(dir, error) || !WriteEditorDemo(dir, error) ||
        !WriteNetClientsDemo(dir, net, error) || !WriteTransferDemo(dir, error))
        return false;

    ServerRecord srv;
    srv.SetMaxConnections(50);
    srv.SetPort(port);
    srv.SetFlags(0);
    {
        // The enclosing block ends the stream's life, so the record is flushed and the file closed
        // before the steps that follow.
        std::ofstream o(w.SystemDir() + "nwserver.orv", std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(srv.data()), static_cast<std::streamsize>(srv.size()));
        if (!o) return Fail(error, "cannot write nwserver.orv");
    }
    if (!WriteCharsetMapFiles(dir, error)) return false;

    // The messages are written through the board's own message bases.
    ConfigReadResult cr = ReadConfigFiles();
    if (!cr.ok) return Fail(error, "cannot read the written configuration: " + cr.message + " " + cr.fileName);
    // Comes after the configuration has been read and before the first message base is opened.
    InitFileNames();
    // The && chain stops at the first area that fails. Some literals are split where the next
    // letter is a hex digit, as in "\xE1" "e". The accented and box characters are code page 437
    // bytes, and the line with a leading dot exercises NNTP, which doubles such a dot in transit.
    bool ok =
        WriteMessages(general,
                      {{"Sysop Person", "Welcome to the demo board", "03-01-24", "10:00",
                        {"Hello and welcome!", "", "This board speaks NNTP: point your newsreader here.",
                         "Gr\x81\xE1" "e aus K\x94ln \xAE" "caf\x82" "\xAF"}},
                       {"John Doe", "Second post", "03-02-24", "09:30", {"Alpha", "Beta", "Gamma", "Delta"}, false},
                       {"Jane Roe", "Box drawing \xC9\xCD\xBB", "03-03-24", "18:45",
                        {"\xC9\xCD\xCD\xCD\xBB", "\xBA Hi \xBA", "\xC8\xCD\xCD\xCD\xBC", ".a line starting with a dot"}}},
                      error) &&
        WriteMessages(hudson,
                      {{"Sysop Person", "Hudson base greeting", "03-04-24", "12:00", {"Stored in the *.bbs base."}},
                       {"Jane Roe", "Re: Hudson base greeting", "03-05-24", "08:15", {"Nice to see it works."}}},
                      error) &&
        WriteMessages(members, {{"John Doe", "Members only posting", "03-06-24", "20:00", {"Logged-in users may post here."}}},
                      error) &&
        WriteMessages(priv, {{"Sysop Person", "Private matters", "03-07-24", "23:00", {"Only for high security."}}},
                      error) &&
        WriteMessages(bbsEcho,
                      {{"John Doe", "Echo in the *.bbs base", "03-09-24", "11:11", {"Board 7 of the shared base."}}},
                      error) &&
        WriteMessages(announce, {{"Sysop Person", "Read-only group", "03-08-24", "07:00", {"No posting here."}}}, error);
    return ok;
}

}  // namespace orv
