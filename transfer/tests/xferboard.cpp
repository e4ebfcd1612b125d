/*
 * Builds the board that the transfer tests run on. The constructor registers users and areas, the
 * test may then change the configuration, and Start writes the board and opens the tag list. The
 * other helpers add a protocol record, area files with their database, or tags. The data file
 * paths and the tag list are shared state outside the object.
 */
#include "transfer/tests/xferboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/filedb.h"
#include "boarddata/taglist.h"
#include "session/context.h"
#include "testsupport/bytes.h"

namespace orv::test {

XferBoard::XferBoard() {
    fdbDir = call.BoardDir() + "fdb/";
    std::filesystem::create_directories(fdbDir);
    auto& cfg = call.Board().Config();
    cfg.fileDbDir = fdbDir;
    call.Board().AddUser(
        {.name = "John Doe", .password = "secret", .security = 100, .fileArea = 1, .defaultProtocol = 'E'});
    call.Board().AddUser({.name = "Up Loader", .password = "x", .security = 100});
    for (int a : {1, 2}) {
        std::filesystem::create_directories(AreaDir(a));
        FileAreaSpec s;
        s.number = uint16_t(a);
        s.name = "Area " + std::to_string(a);
        s.path = AreaDir(a);
        s.attributes = 1;
        call.Board().AddFileArea(s);
    }
}

// The body runs before the members are destroyed, so the shared tag list is closed while the call
// driver still exists.
XferBoard::~XferBoard() { CloseTagList(TagListHandle()); }

std::string XferBoard::AreaDir(int area) const { return call.BoardDir() + "area" + std::to_string(area) + "/"; }

void XferBoard::Start(const CallSetup& setup) {
    call.Start(setup);
    DataFilePaths()[DataFile::TagList] = call.BoardDir() + "taglist.ra";
    // A failed assertion returns from Start only; the calling test carries on.
    ASSERT_TRUE(OpenTagList(TagListHandle()));
    ClearTagList(TagListHandle());
    Session().State.KbDownloadLimit = 32767;
}

// A text field takes one byte more than its capacity, for the length: the one at 20 with room for
// 80 ends where the next begins, at 101. The edit callback runs last, so it can override any of
// these values.
void XferBoard::ExternalProtocol(const std::function<void(ProtocolRecord&)>& edit) {
    ProtocolRecord p;
    p.SetPStr(0, 15, "Extern");
    p.SetU8(16, 'E');
    p.SetU8(19, 1);
    p.SetPStr(20, 80, call.BoardDir() + "ext.log");
    p.SetPStr(101, 80, call.BoardDir() + "ext.ctl");
    p.SetPStr(182, 80, "xsend #--batch");
    p.SetPStr(263, 80, "Send @");
    p.SetPStr(344, 80, "xrecv --into=#");
    p.SetPStr(425, 80, "Into @");
    p.SetPStr(506, 20, "Got");
    p.SetPStr(527, 20, "Sent");
    p.SetU8(549, 2);
    if (edit) edit(p);
    WriteFileString(DataFilePaths()[DataFile::Protocol], std::string(reinterpret_cast<const char*>(p.data()), p.size()));
}

void XferBoard::AreaFiles(int area, const std::vector<FdbFileSpec>& files) {
    FdbWriter w(fdbDir, area);
    std::filesystem::create_directories(AreaDir(area));
    for (const FdbFileSpec& f : files) {
        w.Add(f);
        std::string body(std::size_t(f.size), '\0');
        // The pattern depends on position and name length only: OLD.ZIP, 7 characters, starts with
        // bytes 7, 14, 21. Files of equal size and name length therefore have equal contents.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7 + f.name.size()) & 0xFF);
        WriteFileString(AreaDir(area) + (f.longName.empty() ? f.name : f.longName), body);
    }
    ASSERT_EQ(w.Write(), "");
}

void XferBoard::Tag(int area, int recNo) {
    FdbFileObj db;
    db.Init(area, false);
    // Record numbers are 1-based for callers, while Read counts from 0.
    db.Read(recNo - 1);
    FileAreaRecord a;
    ASSERT_TRUE(ReadFileAreaRecord(a, uint32_t(area), true));
    ASSERT_TRUE(AddTag(db.Header(), area, recNo, a.Attributes(), db.GetFileName(), TagListHandle()));
}

int XferBoard::TagCount() const { return orv::TagCount(*TagListHandle()); }

FdbFileSpec DemoFile(const std::string& name, int32_t size, const std::string& desc) {
    FdbFileSpec f;
    f.name = name;
    f.size = size;
    f.uploader = "Up Loader";
    f.description = desc;
    f.cost = 5;
    return f;
}

}  // namespace orv::test
