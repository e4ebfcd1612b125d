// Decodes the bytes a terminal sends for keys into the PC key model: a
// character, or 0 followed by the scan code of an extended key (cursor keys,
// Home, End, PgUp, PgDn, Ins, Del, F1..F12 with Shift, Ctrl and Alt, Shift-Tab,
// ALT letters and digits). Accepts the xterm, VT220, rxvt and Linux-console
// forms. An ESC is held until the next byte or a time-out tells a lone ESC
// from the start of a sequence; UTF-8 characters become code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace orv::platform {

class KeyDecoder {
public:
    // Feeds one byte; decoded keys are appended to `out`.
    void Feed(uint8_t byte, std::string& out);
    // No byte came in time: a held ESC is a lone ESC, a broken sequence ends.
    void Timeout(std::string& out);
    // True while bytes are held (an ESC or an unfinished sequence).
    bool Pending() const { return !held_.empty(); }

private:
    void FinishCsi(std::string& out);
    void FinishSs3(std::string& out);
    void FlushUtf8(std::string& out);
    std::string held_;        // an escape sequence being collected
    std::string utf8_;        // a UTF-8 character being collected
    int utf8Need_ = 0;
};

// The ALT scan code of a letter or digit (0 when there is none).
uint8_t AltScanCode(uint8_t ch);

}  // namespace orv::platform
