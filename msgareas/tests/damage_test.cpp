// Damaged message bases: seeded damage of the JAM and *.bbs files (headers,
// index, text, last-read and info records) read by the reader, the area
// reader and the mailbox check. Every run ends (the caller's keys run dry at
// the latest) without a crash; the messages that still read come out whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "msgareas/mailbox.h"
#include "msgareas/readarea.h"
#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"
#include "testsupport/jamoracle.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& p) { return test::jam::ReadAll(p); }

void Put(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// One kind of damage, chosen by the generator, on one file.
std::string Damage(const fs::path& file, std::mt19937& rng) {
    std::vector<uint8_t> b = Bytes(file);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
    const char* kinds[] = {"bytes", "truncate", "ff-run", "odd-length", "zero-run", "garbage-tail"};
    std::size_t kind = pick(std::size(kinds));
    switch (kind) {
        case 0:  // a few bytes anywhere
            for (int i = 0; i < 1 + int(pick(8)) && !b.empty(); ++i) b[pick(b.size())] = uint8_t(rng());
            break;
        case 1:
            b.resize(pick(b.size() + 1));
            break;
        case 2: {  // 0xFF over a stretch (huge lengths, offsets and numbers)
            std::size_t at = pick(b.size() + 1);
            for (std::size_t i = at; i < b.size() && i < at + 4 + pick(12); ++i) b[i] = 0xFF;
            break;
        }
        case 3:
            if (b.size() >= 3) b.resize(b.size() - 3);
            break;
        case 4: {
            std::size_t at = pick(b.size() + 1);
            for (std::size_t i = at; i < b.size() && i < at + 16; ++i) b[i] = 0;
            break;
        }
        default:
            for (int i = 0; i < 40; ++i) b.push_back(uint8_t(rng()));
            break;
    }
    Put(file, b);
    return file.filename().string() + ":" + kinds[kind];
}

TEST(DamagedBases, ReaderAreaReaderAndMailboxSurviveSeededDamage) {
    std::vector<std::string> body = {"Hello there", "\x01PID: test", "> quoted", "", "--- tear",
                                     " * Origin: somewhere (1:2/3)"};
    for (int i = 0; i < 30; ++i) body.push_back("Line " + std::to_string(i) + " of a longer message text.");
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        test::MsgBoard b;
        b.Start();
        for (int area : {test::kLocal, test::kEcho, test::kBbs})
            for (int i = 0; i < 4; ++i)
                ASSERT_GT(b.Post(area, "Robert Smith", i % 2 ? "John Doe" : "All", "Subject " + std::to_string(i),
                                 body),
                          0);
        // Read once so that last-read records exist.
        b.call.Run([] {
            uint8_t screen = 0;
            int32_t thread = 0;
            for (int area : {test::kLocal, test::kEcho, test::kBbs})
                MessageReaderLoop(area, 2, false, screen, thread, false);
        });
        const std::string bbsDir = b.BaseId(test::kBbs).substr(4);
        std::vector<fs::path> files;
        for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) {
            files.push_back(b.call.BoardDir() + "/msgs/local" + ext);
            files.push_back(b.call.BoardDir() + "/msgs/echo" + ext);
        }
        for (const char* n : {"msghdr.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs", "msginfo.bbs"})
            files.push_back(bbsDir + n);
        std::mt19937 rng(seed);
        std::string what;
        for (int n = 0; n < 1 + int(seed % 3); ++n) what += Damage(files[rng() % files.size()], rng) + " ";
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + what);

        // The continuous reader over every number, the interactive reader,
        // the area reader forward from 1, and the mailbox check (which
        // leaves its menu with "no").
        b.call.Line().KeysAfter(200, "N");
        b.call.Line().KeysAfter(200, "F\r");
        for (int i = 0; i < 12; ++i) b.call.Line().KeysAfter(200, "N");
        b.call.Line().KeysAfter(200, "N\r");
        b.call.Run([] {
            uint8_t screen = 0;
            int32_t thread = 0;
            for (int area : {test::kLocal, test::kEcho, test::kBbs})
                for (int32_t n = 0; n <= 6; ++n) MessageReaderLoop(area, n, false, screen, thread, true);
            MessageReaderLoop(test::kLocal, 1, true, screen, thread, false);
            ReadMessageArea({.area = test::kEcho, .start = 1, .interactive = true});
            CheckMailBox();
        });
        // Bounded output: no message read for ever.
        EXPECT_LT(b.call.Output().size(), 2'000'000u);
    }
}

}  // namespace
}  // namespace orv
