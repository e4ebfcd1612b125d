// External protocols: the command with its '#', the control file's header
// lines, and the log parse (the file-name word, names outside the upload
// directory, the 101st received file).
#include "transfer/extprotocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "session/doorcommand.h"
#include "testsupport/bytes.h"
#include "transfer/frontend.h"
#include "transfer/tests/xferboard.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

// The download command loses its first '#'; the upload command's first '#'
// becomes the upload directory, one word even with a blank in it.
TEST(ExternalProtocol, CommandWords) {
    test::XferBoard b;
    b.Start();
    const std::string dir = b.call.BoardDir() + "up load/";
    fs::create_directories(dir);
    ProtocolRecord p;
    p.SetPStr(182, 80, "send -a #x #y");
    p.SetPStr(344, 80, "recv --dir=# --again=#");
    EXPECT_THAT(SplitCommandWords(ExternalProtocolCommand(p, true, "")), ElementsAre("send", "-a", "x", "#y"));
    const std::string canonical = fs::canonical(dir).string() + "/";
    EXPECT_THAT(SplitCommandWords(ExternalProtocolCommand(p, false, dir)),
                ElementsAre("recv", "--dir=" + canonical, "--again=#"));
}

// Header lines first when asked; the upload control line once with the
// directory.
TEST(ExternalProtocol, ControlFileHeaderLines) {
    test::XferBoard b;
    b.Start({.rate = 9600});
    b.ExternalProtocol([](ProtocolRecord& p) { p.SetU8(17, 1); });
    ProtocolRecord p;
    std::ifstream(DataFilePaths()[DataFile::Protocol], std::ios::binary).read(reinterpret_cast<char*>(p.data()), 550);
    const std::string up = b.call.BoardDir() + "in/";
    fs::create_directories(up);
    b.call.Run([&] { WriteProtocolControl(p, false, false, up); });
    const auto lines = Lines(b.call.BoardDir() + "ext.ctl");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Port " + std::to_string(Session().Modem.port));
    EXPECT_EQ(lines[1], "Baud 9600");
    EXPECT_EQ(lines[2], "Log " + b.call.BoardDir() + "ext.log");
    EXPECT_EQ(lines[3], "Time " + std::to_string(TimeLeft()));
    EXPECT_EQ(lines[4], "Into " + fs::canonical(up).string() + "/");
}

// Received files are taken only from directly inside the upload directory
// and listed up to 100; a line too short for the name word is ignored.
TEST(ExternalProtocol, ReceiveLogParse) {
    test::XferBoard b;
    b.Start();
    b.ExternalProtocol([](ProtocolRecord& p) { p.SetU8(549, 3); });
    ProtocolRecord p;
    std::ifstream(DataFilePaths()[DataFile::Protocol], std::ios::binary).read(reinterpret_cast<char*>(p.data()), 550);
    const std::string up = b.call.BoardDir() + "in/";
    fs::create_directories(up + "sub");
    std::string log;
    for (int i = 1; i <= 101; ++i) {
        const std::string name = "F" + std::to_string(i) + ".BIN";
        test::WriteFileString(up + name, "x");
        log += "Got file " + up + name + "\r\n";
    }
    test::WriteFileString(up + "sub/DEEP.BIN", "d");
    log += "Got file " + up + "sub/DEEP.BIN\r\nGot short\r\nGot file " + up + "../secret\r\n";
    test::WriteFileString(b.call.BoardDir() + "ext.log", log);
    ReceivedFiles().clear();
    int32_t kb = 0, files = 0;
    b.call.Run([&] { ProcessProtocolLog(p, false, up, kb, files); });
    EXPECT_EQ(ReceivedFiles().size(), 100u);
    EXPECT_EQ(ReceivedFiles().front().Name, "F1.BIN");
    EXPECT_EQ(ReceivedFiles().back().Name, "F100.BIN");
    EXPECT_TRUE(fs::exists(up + "F101.BIN"));  // taken, not listed
    EXPECT_TRUE(fs::exists(up + "sub/DEEP.BIN"));
    EXPECT_TRUE(b.LogHas('!', "Protocol log names a file outside the upload directory: " + up + "sub/DEEP.BIN"));
    EXPECT_TRUE(b.LogHas('!', "Protocol log names a file outside the upload directory: " + up + "../secret"));
    ReceivedFiles().clear();
}

}  // namespace
}  // namespace orv
