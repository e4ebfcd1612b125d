#include "demo_people.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "demofile.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

bool Put(const std::filesystem::path& p, const std::string& bytes, std::string* error) {
    return WriteDemoFile(p, bytes, error);
}

std::vector<uint8_t> PStr(const std::string& s) {
    std::vector<uint8_t> b(s.size() + 1);
    b[0] = uint8_t(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) b[i + 1] = uint8_t(s[i]);
    return b;
}

std::vector<uint8_t> Word(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

}  // namespace

void PreparePeopleDemo(BoardWriter& w) {
    auto& p = w.Config().configRaPatches;
    // Paging hours: 08:00 to 22:00 on weekdays, all day at the weekend.
    for (int d = 0; d < 7; ++d) {
        const bool weekend = d == 0 || d == 6;
        p.push_back({std::size_t(595 + 6 * d), PStr(weekend ? "00:00" : "08:00")});
        p.push_back({std::size_t(637 + 6 * d), PStr(weekend ? "00:00" : "22:00")});
    }
    p.push_back({1485, Word(3)});   // three pages a call
    p.push_back({1487, Word(15)});  // a tune of 15 seconds
    p.push_back({2162, {1}});       // the page asks for a reason
    p.push_back({2163, {4}});       // messages to the operator go to the sysop lounge
    // The normal text colour, light grey on black: every display file
    // (STARTCHT, PAGED ...) starts in it.
    p.push_back({1522, {7}});
    p.push_back({1523, {0}});
}

bool WritePeopleDemo(const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path text = fs::path(dir) / "text";
    fs::create_directories(text, ec);
    // Display files show their bytes as they are (no backquote codes): the
    // ANSI variant colours its text with escape sequences, the plain one has
    // none.
    struct Screen {
        const char* name;
        const char* colour;  // the ANSI colour of the text
        const char* body;
    } screens[] = {
        {"startcht", "1;33", "The sysop has broken in for a chat. Press nothing, just type!\r\n"},
        {"endcht", "0;37", "The chat is over. Back to the board.\r\n"},
        {"maxpage", "1;31", "You have paged the sysop often enough for one call.\r\n"},
        {"notavail", "1;31", "The sysop is not available right now. Leave him a message!\r\n"},
        {"pageabrt", "1;31", "The sysop cannot chat right now.\r\n"},
        {"paged", "1;31", "The sysop does not answer. He may be away from the keyboard.\r\n"},
        {"edithelp", "0;37",
         "The line editor\r\nType your text; an empty line opens the command menu.\r\n"
         "(D)elete, (E)dit, (R)eplace and (I)nsert take line numbers; (L)ist shows the text;\r\n"
         "(C)ontinue goes on typing, (S)ave keeps the text and (A)bort drops it.\r\n"},
    };
    for (const auto& s : screens) {
        if (!Put(text / (std::string(s.name) + ".asc"), s.body, error)) return false;
        const std::string ansi = std::string("\x1b[") + s.colour + "m" + s.body + "\x1b[0m";
        if (!Put(text / (std::string(s.name) + ".ans"), ansi, error)) return false;
    }

    // WHONLINE: the first three callers through the record hook (the
    // record number found comes back in the eighth variable).
    std::string whonline =
        "; Who is on line, the demo board's own list\r\n"
        "DISPLAY \"|`A15:Callers on line now: \" 1\r\n"
        "DISPLAY \"||\"\r\n"
        "ASSIGN 17 1\r\n";
    for (int i = 0; i < 3; ++i)
        whonline +=
            "GETRECORDINFO #17 10 DOWN\r\n"
            "DISPLAY \"`A15:  \" 10\r\n"
            "DISPLAY \"`A11:  \" 12\r\n"
            "DISPLAY \"`A14:  \" 14\r\n"
            "DISPLAY \"`A7:  \" 15\r\n"
            "DISPLAY \"|\"\r\n"
            "INC 17\r\n";
    if (!Put(text / "whonline.q-a", whonline, error)) return false;
    // A short rising tune with a pause.
    const char* tune = "TONE 523 15\r\nTONE 659 15\r\nTONE 784 15\r\nWAIT 50\r\n";
    return Put(fs::path(dir) / "page.ra", tune, error);
}

}  // namespace orv
