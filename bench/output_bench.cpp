// Session output: WriteOutput of 1 MB of display text full of inline codes
// (colours, cursor moves, macros, control characters) to an ANSI caller,
// through the code interpreter and the local emulator into a line that
// takes everything. Prints MB of text per second.
// Usage: orv_output_bench [megabytes [dense|sparse]]   (default 1 MB, both
// texts; best of 5 runs each)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boarddata/exitinfo.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

using namespace orv;
using Clock = std::chrono::steady_clock;

namespace {

// Takes every byte and only counts them.
class SinkLine : public OutputLine {
public:
    std::size_t bytes = 0;
    std::size_t SendBlock(std::string_view b) override {
        bytes += b.size();
        return b.size();
    }
    bool Carrier() override { return true; }
    bool KeyAvailable() override { return false; }
    bool GetKey(char&) override { return false; }
    bool WaitKey(int32_t) override { return false; }
};

std::vector<std::string> Lines(std::size_t total, bool dense) {
    const char* sparse[] = {
        "`A14:Welcome to the board, the message areas are open ",
        "`A7:and the file areas hold the newest uploads of the week, ",
        "`F3:read the bulletins first and then the new mail. ",
    };
    const char* pieces[] = {
        "`A14:Welcome`A7: to the board, ", "`F3:caller number \x0b....A`F7: ",
        "`B1:`F15:[`F14:M`F15:]essages`B0: ", "\x0b" "I on \x0bG ", "`X60:`E",
        "`D196,20: ", "plain words between the codes, ", "``quoted`` ", "\x06" "A ",
        "`C:blink`A7: ", "`Y+0:", "\x0b[1Ehex colour\x0b[07 ",
    };
    std::vector<std::string> out;
    std::size_t n = 0, i = 0;
    while (n < total) {
        std::string line;
        while (line.size() < 70)
            line += dense ? pieces[i++ % (sizeof pieces / sizeof *pieces)]
                          : sparse[i++ % (sizeof sparse / sizeof *sparse)];
        line += "\r\n";
        n += line.size();
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace

namespace {

void Run(const char* what, const std::vector<std::string>& lines) {
    std::size_t textBytes = 0;
    for (auto& l : lines) textBytes += l.size();
    double best = 1e9;
    std::size_t sent = 0;
    for (int run = 0; run < 5; ++run) {
        ResetOutputState();
        SinkLine line;
        Out().Line = &line;
        SetEmulation(true, false);
        auto t0 = Clock::now();
        for (auto& l : lines) WriteOutput(l, false);
        FlushOutBuffer();
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        if (secs < best) best = secs;
        sent = line.bytes;
    }
    std::printf("WriteOutput, %s: %.2f MB of text in %.3f s = %.1f MB/s (%zu bytes sent)\n", what,
                double(textBytes) / 1048576.0, best, double(textBytes) / 1048576.0 / best, sent);
}

}  // namespace

int main(int argc, char** argv) {
    double mb = argc > 1 ? std::atof(argv[1]) : 1.0;
    auto total = std::size_t(mb * 1024 * 1024);
    GlobalExitinfoRecord().SetBaudRate(65529);  // screen length 0: no page pause
    std::string only = argc > 2 ? argv[2] : "";
    if (only != "sparse") Run("a code every 7 characters", Lines(total, true));
    if (only != "dense") Run("a colour code per line", Lines(total, false));
    return 0;
}
