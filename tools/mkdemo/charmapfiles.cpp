/*
 * Builds the two translation tables between code page 437 and LATIN-1 and writes each to its own
 * file. One loop over the upper 128 codes fills both, reading c as a code page 437 byte for one
 * table and as a LATIN-1 byte for the other. A shared writer puts a zero-filled header before each
 * record, and the second file is tried only if the first succeeds.
 */
#include "charmapfiles.h"

#include <fstream>

#include "newsserver/charmaps.h"
#include "platform/terminal_cp437.h"

namespace orv {

namespace {
// A character without a LATIN-1 form: box drawing becomes its ASCII look,
// anything else '?'.
uint8_t AsciiLook(char32_t u) {
    if (u >= 0x2500 && u <= 0x257F) {
        if (u == 0x2500 || u == 0x2550) return '-';
        if (u == 0x2502 || u == 0x2551) return '|';
        return '+';
    }
    if (u >= 0x2580 && u <= 0x259F) return '#';
    return '?';
}

bool WriteMapFile(const std::string& path, const CharsetMapRecord& rec, std::string* error) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    std::string header(kCharsetMapHeaderSize, '\0');
    o.write(header.data(), static_cast<std::streamsize>(header.size()));
    o.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    if (!o) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

bool WriteCharsetMapFiles(const std::string& dir, std::string* error) {
    CharsetMapRecord toLatin1, toIbm;
    toLatin1.SetSourceName("IBMPC");
    toLatin1.SetTargetName("LATIN-1");
    toIbm.SetSourceName("LATIN-1");
    toIbm.SetTargetName("IBMPC");
    for (int c = 128; c < 256; ++c) {
        char32_t u = platform::Cp437ToUnicode(static_cast<uint8_t>(c));
        // 0x82 is U+00E9 and becomes byte 0xE9; 0xC9 is U+2554, above 0xFF, and becomes '+'.
        toLatin1.SetPair(c, 0, u >= 0xA0 && u <= 0xFF ? static_cast<uint8_t>(u) : AsciiLook(u));
        // LATIN-1 has only control codes from 128 to 159, hence the fixed '?' there.
        uint8_t back = c >= 0xA0 ? platform::UnicodeToCp437(static_cast<char32_t>(c), '?') : '?';
        // Code page 437 has graphics below 0x20, such as the section sign at 0x15, but in plain
        // text those bytes act as controls.
        if (back < 0x20) back = '?';
        toIbm.SetPair(c, 0, back);
    }
    return WriteMapFile(dir + "/WRITMAPS.DAT", toLatin1, error) && WriteMapFile(dir + "/READMAPS.DAT", toIbm, error);
}

}  // namespace orv
