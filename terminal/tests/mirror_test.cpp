// What a code-dense display text gives: the bytes the caller receives and
// the local screen that mirrors them must not depend on how the text is cut
// into writes, and stay what they were when these figures were taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc.h"
#include "core/emulator.h"
#include "platform/console.h"
#include "terminal/output.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

// Lines of board text with every kind of code: backquote colours and moves,
// ^K/^F macros with alignment, doubled backquotes, raw ANSI and AVATAR
// sequences (some with argument bytes that are code characters), music,
// tabs, backspaces and bells; enough of them to scroll the screen often.
std::vector<std::string> DenseLines() {
    const char* pieces[] = {
        "`A14:Welcome`A7: to the board, ", "`F3:caller \x0b....A`F7: ",
        "`B1:`F15:[`F14:M`F15:]essages`B0: ", "\x0b" "I on \x0bG ", "`X60:`E",
        "`D196,12: ", "plain words between the codes, ", "``quoted`` ", "\x06" "A ",
        "`C:blink`A7: ", "`Y+0:", "\x0b[1Ehex colour\x0b[07 ", "\x1b[1;31mred\x1b[0m ",
        "\x16\x01\x60" "av\x16\x01\x0b ", "\x19\x60\x05 ", "\x1b[2C\x1b[1D|",
        "\x1b[s\x1b[3;3Hx\x1b[u", "tab\there\b\b!\a ", "\x1b[?25h\x1b" "X ", "\x1b[MFT120 C\x0e ",
        "\x1b[1;33;44m\xB0\xB1\xB2\xDB\x1b[0m ", "\x0b,,,,,U|\x06....B ", "\x1b[K\x16\x07",
    };
    // Moves and clears come now and then, so that the screen also scrolls.
    const char* moves[] = {
        "\x1b[5;10H", "`G5,7:at`G1:", "\x16\x03\x16\x04\x16\x08\x02\x05", "\x1b[2J", "`S:",
        "\x1b[3A\x1b[2B\x1b[4L\x1b[2M\x1b[3@\x1b[2P", "\x16\x19\x02xy\x03\x16\x09ins\x16\x0e",
    };
    std::vector<std::string> out;
    std::size_t i = 0, m = 0;
    for (int n = 0; n < 260; ++n) {
        std::string line;
        if (n % 12 == 11) line += moves[m++ % (sizeof moves / sizeof *moves)];
        while (line.size() < 70) line += pieces[i++ % (sizeof pieces / sizeof *pieces)];
        line += n % 7 == 3 ? "\n" : "\r\n";
        out.push_back(std::move(line));
    }
    return out;
}

struct Result {
    std::string sent;
    std::string cells;  // the 25 x 80 local screen, character and attribute
    int col = 0, row = 0;
};

// Writes the lines as pieces of `step` bytes (0: a line per write).
Result WriteAll(bool avatar, std::size_t step) {
    TerminalSession ts(0, false);
    if (avatar) ts.Avatar();
    else ts.Ansi();
    SetEmuWindowHeight(25);
    std::string all;
    for (const auto& l : DenseLines()) {
        if (step == 0) WriteOutput(l, false);
        else all += l;
    }
    for (std::size_t p = 0; p < all.size(); p += step) WriteOutput(all.substr(p, step), false);
    FlushOutBuffer();
    Result r;
    r.sent = ts.line.Sent();
    auto& con = platform::Console::Instance();
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            auto cell = con.Cell(col, row);
            r.cells += char(cell.first);
            r.cells += char(cell.second);
        }
    r.col = EmuCursorCol();
    r.row = EmuCursorRow();
    return r;
}

uint32_t Crc(const std::string& s) { return uint32_t(Crc32Buffer(s.data(), int32_t(s.size()), -1)); }

TEST(OutputMirror, DenseTextGivesTheSameBytesAndScreenHoweverItIsCut) {
    struct Case {
        bool avatar;
        uint32_t sentCrc, cellsCrc;
    } cases[] = {
        {false, 3155228552u, 2604379239u},
        {true, 2685245130u, 3749424886u},
    };
    for (const auto& c : cases) {
        Result whole = WriteAll(c.avatar, 0);
        for (std::size_t step : {1u, 2u, 7u, 100u, 4096u}) {
            Result r = WriteAll(c.avatar, step);
            EXPECT_TRUE(r.sent == whole.sent) << "avatar " << c.avatar << " step " << step;
            EXPECT_TRUE(r.cells == whole.cells) << "avatar " << c.avatar << " step " << step;
            EXPECT_EQ(r.col, whole.col);
            EXPECT_EQ(r.row, whole.row);
        }
        EXPECT_EQ(Crc(whole.sent), c.sentCrc) << "avatar " << c.avatar << " " << whole.sent.size();
        EXPECT_EQ(Crc(whole.cells), c.cellsCrc) << "avatar " << c.avatar;
    }
}

}  // namespace
}  // namespace orv
