/*
 * Builds the demo's screens, security limits, nightly event and door program as byte strings in
 * memory and writes each one whole into the board directory. PrepareSpineDemo only touches the
 * configuration, so it has to run before the board is written, while WriteSpineDemo works on the
 * disk afterwards. The record helpers fill fixed-size, zeroed records by byte offset, and Screen
 * turns one title and body into the markup of a given terminal type. The first file that can't be
 * written ends the work with false and leaves the earlier ones in place.
 */
#include "demo_spine.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "demofile.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

// Leaves the append argument at its default, so writing into the same directory again replaces the
// files instead of growing them.
bool Put(const std::filesystem::path& p, const std::string& bytes, std::string* error) {
    return WriteDemoFile(p, bytes, error);
}

// Stores the low byte first: 1000 (0x03E8) becomes E8 03. The caller must keep off + 1 inside the
// record, as nothing is checked here.
void Word(std::vector<uint8_t>& rec, std::size_t off, uint16_t v) {
    rec[off] = uint8_t(v);
    rec[off + 1] = uint8_t(v >> 8);
}

// One limits.ra record: level, daily minutes and one download limit for
// every speed band.
std::vector<uint8_t> LimitsRecord(uint16_t level, uint16_t minutes, uint16_t kb) {
    // The size is the record's length on disk, because records are appended back to back with
    // nothing between them. Bytes that no Word call reaches stay zero.
    std::vector<uint8_t> rec(80, 0);
    Word(rec, 0, level);
    Word(rec, 2, minutes);
    // These are byte offsets, not indexes of words: the run is broken after 26 and 48, and the
    // last three are odd. The highest write covers bytes 67 and 68.
    for (std::size_t off : {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 38, 40, 42, 44, 46, 48, 63, 65, 67})
        Word(rec, off, kb);
    return rec;
}

// The start time is a length byte at 1 followed by its characters from 2. "04:00" has five,
// filling bytes 2 to 6 right up to the level at 7, so a longer text would collide with the level.
std::vector<uint8_t> EventRecord(const std::string& start, uint8_t level) {
    std::vector<uint8_t> rec(19, 0);
    rec[1] = uint8_t(start.size());
    for (std::size_t i = 0; i < start.size(); ++i) rec[2 + i] = uint8_t(start[i]);
    rec[7] = level;
    return rec;
}

// A screen in one variant. `body` lines are plain text; each variant dresses
// them in its own way.
std::string Screen(const std::string& ext, const std::string& title, const std::vector<std::string>& body) {
    const std::string esc = "\x1b";
    std::string s;
    if (ext == "ans") {
        // Clears the screen, homes the cursor and sets bold yellow on blue; the high bytes are
        // double-line box characters of code page 437.
        s += esc + "[2J" + esc + "[1;1H" + esc + "[1;33;44m \xC9\xCD\xCD " + title + " \xCD\xCD\xBB " + esc +
             "[0m\r\n\r\n";
        for (const auto& l : body) s += esc + "[1;37m  " + l + esc + "[0m\r\n";
    } else if (ext == "avt") {
        // The AVATAR counterpart: 0C clears the screen and 16 01 sets the colour attribute in the
        // next byte, 1E being yellow on blue and 07 the normal grey.
        s += "\x0c\x16\x01\x1e \xC9\xCD\xCD " + title + " \xCD\xCD\xBB \x16\x01\x07\r\n\r\n";
        for (const auto& l : body) s += "\x16\x01\x0f  " + l + "\x16\x01\x07\r\n";
    } else if (ext == "rip" || ext == "ri2") {
        // The title is drawn by RIP commands, at a position given in base 36: 05 is x = 5 and 10
        // is y = 36. The body follows as ordinary text lines.
        s += "!|*|c0F|@0510" + title + "|#|#|#\r\n";
        for (const auto& l : body) s += "  " + l + "\r\n";
    } else if (ext == "asc") {
        s += "== " + title + " ==\r\n\r\n";
        for (const auto& l : body) s += "  " + l + "\r\n";
    } else {
        s += title + "\r\n\r\n";
        for (const auto& l : body) s += l + "\r\n";
    }
    return s;
}

}  // namespace

void PrepareSpineDemo(BoardWriter& w) {
    if (w.Config().textFileDir.empty()) w.Config().textFileDir = "text/";
}

bool WriteSpineDemo(const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    // The directory calls report into ec, which isn't examined: if a directory is missing, the
    // first Put into it fails and names the file.
    std::error_code ec;
    const fs::path base(dir);
    fs::create_directories(base / "text", ec);
    fs::create_directories(base / "doors", ec);

    struct File {
        const char* name;
        const char* title;
        std::vector<std::string> body;
    } files[] = {
        {"welcome", "Welcome to the Orvane Demo BBS",
         {"Messages, files and doors for everyone.", "Your time today depends on your security level.",
          "Be nice, and enjoy your stay!"}},
        {"goodbye", "Thanks for calling",
         {"Come back soon to the Orvane Demo BBS.", "Hanging up now."}},
        {"lockout", "Access denied",
         {"Your account has been locked by the sysop.", "You have three minutes left in this call."}},
    };
    for (const auto& f : files)
        for (const char* ext : {"ri2", "rip", "avt", "ans", "asc", ""}) {
            // The empty extension gets no dot, so "welcome" yields welcome.ri2 through welcome.asc
            // and also plain welcome, which takes Screen's last branch.
            const std::string name = std::string(f.name) + (*ext ? "." : "") + ext;
            if (!Put(base / "text" / name, Screen(ext, f.title, f.body), error)) return false;
        }

    // Security 5 (new callers): 10 minutes; 10: 60; 100: 120; 255: unlimited.
    std::string limits;
    // Four records of 80 bytes give a file of 320 bytes, in ascending order of level.
    for (const auto& r : {LimitsRecord(5, 10, 100), LimitsRecord(10, 60, 1000), LimitsRecord(100, 120, 5000),
                          LimitsRecord(255, 32767, 32767)})
        limits.append(r.begin(), r.end());
    if (!Put(base / "limits.ra", limits, error)) return false;
    const auto ev = EventRecord("04:00", 20);
    if (!Put(base / "events.ra", std::string(ev.begin(), ev.end()), error)) return false;

    // The demo door: run as "doors/demodoor *W *N *F *L". It greets the caller
    // on the line it was handed, lists its arguments, and rewrites
    // exitinfo.bbs (the node then takes the caller's time from it).
    const std::string door =
        "#!/bin/bash\n"
        "# Orvane demo door: shows its arguments and rewrites exitinfo.bbs.\n"
        "line=$1; shift\n"
        "say() { if [ -n \"$line\" ] && [ \"$line\" -ge 0 ] 2>/dev/null; then printf '%s\\r\\n' \"$1\" >&\"$line\"; "
        "else printf '%s\\n' \"$1\"; fi; }\n"
        "say \"\"\n"
        "say \"Demo door: $# arguments\"\n"
        "n=0; for a in \"$@\"; do n=$((n+1)); say \"  $n: [$a]\"; done\n"
        "printf '%s\\n' \"$@\" > demodoor.args\n"
        "for d in . .. ../..; do\n"
        "  if [ -f \"$d/exitinfo.bbs\" ]; then cp \"$d/exitinfo.bbs\" \"$d/exitinfo.tmp\" && "
        "mv \"$d/exitinfo.tmp\" \"$d/exitinfo.bbs\"; break; fi\n"
        "done\n"
        "sleep 1\n"
        "exit 0\n";
    if (!Put(base / "doors" / "demodoor", door, error)) return false;
    // A newly written file has no execute permission, so the door could not be started by name
    // without this. The bits add up to mode 0755.
    fs::permissions(base / "doors" / "demodoor", fs::perms::owner_all | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec, ec);
    return true;
}

}  // namespace orv
