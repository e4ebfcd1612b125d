/*
 * Turns terminal bytes into keys one byte at a time. Feed is a state machine whose state lives
 * between calls: held_ collects an escape sequence, utf8_ and utf8Need_ a multi-byte character. A
 * complete ESC [ sequence goes to FinishCsi and an ESC O sequence to FinishSs3, which share
 * LetterKey for the final letters they have in common. Keys without a character come out through
 * Ext as a zero byte and a scan code. The caller has to run Timeout when input pauses, or a lone
 * ESC stays held.
 */
#include "platform/keydecode.h"

#include <cstdlib>
#include <vector>

#include "platform/terminal_cp437.h"

namespace orv::platform {

namespace {

void Ext(std::string& out, uint8_t scan) {
    out += char(0);
    out += char(scan);
}

// Modifier parameter of xterm sequences: 2 Shift, 3 Alt, 5 Ctrl (others
// count as their strongest part).
enum class Mod { None, Shift, Alt, Ctrl };
// The parameter is 1 plus a bit mask of 1 Shift, 2 Alt and 4 Ctrl. For 6 the mask is 5, Ctrl with
// Shift, and Ctrl is returned because it is tested first.
Mod ModOf(int p) {
    if (p <= 1) return Mod::None;
    int bits = p - 1;
    if (bits & 4) return Mod::Ctrl;
    if (bits & 2) return Mod::Alt;
    if (bits & 1) return Mod::Shift;
    return Mod::None;
}

// Scan codes of the cursor block by modifier: none/shift, ctrl, alt.
struct Cursor {
    uint8_t plain, ctrl, alt;
};
constexpr Cursor kUp{72, 141, 152}, kDown{80, 145, 160}, kLeft{75, 115, 155},
    kRight{77, 116, 157}, kHome{71, 119, 151}, kEnd{79, 117, 159}, kPgUp{73, 132, 153},
    kPgDn{81, 118, 161}, kIns{82, 146, 162}, kDel{83, 147, 163};

uint8_t CursorScan(const Cursor& c, Mod m) {
    if (m == Mod::Ctrl) return c.ctrl;
    if (m == Mod::Alt) return c.alt;
    return c.plain;
}

// F1..F12 (n 1..12) with a modifier.
uint8_t FunctionScan(int n, Mod m) {
    // F1 to F10 have consecutive codes for each modifier, while F11 and F12 form runs of their
    // own. Shift-F3 is 84 + 3 - 1 = 86, and Ctrl-F12 is 137 + 12 - 11 = 138.
    if (n <= 10) {
        uint8_t base = m == Mod::Shift ? 84 : m == Mod::Ctrl ? 94 : m == Mod::Alt ? 104 : 59;
        return uint8_t(base + n - 1);
    }
    uint8_t base = m == Mod::Shift ? 135 : m == Mod::Ctrl ? 137 : m == Mod::Alt ? 139 : 133;
    return uint8_t(base + n - 11);
}

// The final letters both ESC [ and ESC O sequences end in: the cursor keys,
// Home, End and F1..F4. False for any other letter.
bool LetterKey(char final, Mod m, std::string& out) {
    switch (final) {
    case 'A': Ext(out, CursorScan(kUp, m)); return true;
    case 'B': Ext(out, CursorScan(kDown, m)); return true;
    case 'C': Ext(out, CursorScan(kRight, m)); return true;
    case 'D': Ext(out, CursorScan(kLeft, m)); return true;
    case 'H': Ext(out, CursorScan(kHome, m)); return true;
    case 'F': Ext(out, CursorScan(kEnd, m)); return true;
    case 'P': case 'Q': case 'R': case 'S':
        Ext(out, FunctionScan(final - 'P' + 1, m));
        return true;
    default: return false;
    }
}

// Missing numbers become 0, so the result has at least one element and callers may read p[0]
// unchecked. "1;5" gives 1 and 5, ";5" gives 0 and 5, and an empty string gives a single 0. Other
// characters are skipped.
std::vector<int> Params(const std::string& s) {
    std::vector<int> p;
    int cur = 0;
    bool any = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            // Digits are ignored once the value reaches 10000, which keeps it at 99999 or less and
            // rules out overflow.
            if (cur < 10000) cur = cur * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            p.push_back(any ? cur : 0);
            cur = 0;
            any = false;
        }
    }
    p.push_back(any ? cur : 0);
    return p;
}

}  // namespace

uint8_t AltScanCode(uint8_t ch) {
    static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
    if (ch >= '1' && ch <= '9') return uint8_t(120 + ch - '1');
    if (ch == '0') return 129;
    if (ch == '-') return 130;
    if (ch == '=') return 131;
    return 0;
}

void KeyDecoder::FlushUtf8(std::string& out) {
    // An incomplete or invalid UTF-8 sequence: its bytes as they came.
    for (char c : utf8_) out += c;
    utf8_.clear();
    utf8Need_ = 0;
}

void KeyDecoder::FinishCsi(std::string& out) {
    // held_ = ESC [ params final
    char final = held_.back();
    // Cuts off the two lead bytes and the final one: ESC [ 1 ; 5 A leaves "1;5". Feed calls this
    // with at least three bytes held, so the length cannot wrap below zero.
    std::string body = held_.substr(2, held_.size() - 3);
    held_.clear();
    if (!body.empty() && body[0] == '[') {
        // Linux console F1..F5: ESC [ [ A..E
        if (final >= 'A' && final <= 'E') Ext(out, FunctionScan(final - 'A' + 1, Mod::None));
        return;
    }
    std::vector<int> p = Params(body);
    // The modifier is the second parameter. ESC [ 1 ; 5 A is therefore Ctrl with the up key, scan
    // code 141, and a bare ESC [ A has no modifier.
    Mod m = p.size() > 1 ? ModOf(p[1]) : Mod::None;
    if (LetterKey(final, m, out)) return;
    switch (final) {
    case 'Z': Ext(out, 15); return;
    case '~': break;
    default: return;   // a sequence no key of ours sends
    }
    switch (p[0]) {
    case 1: case 7: Ext(out, CursorScan(kHome, m)); return;
    case 2: Ext(out, CursorScan(kIns, m)); return;
    case 3: Ext(out, CursorScan(kDel, m)); return;
    case 4: case 8: Ext(out, CursorScan(kEnd, m)); return;
    case 5: Ext(out, CursorScan(kPgUp, m)); return;
    case 6: Ext(out, CursorScan(kPgDn, m)); return;
    case 11: case 12: case 13: case 14: case 15:
        Ext(out, FunctionScan(p[0] - 10, m));
        return;
    // The numbering leaves out 16 and 22, so the amount subtracted grows by one after each gap: 15
    // is F5, 17 is F6, 21 is F10 and 23 is F11.
    case 17: case 18: case 19: case 20: case 21:
        Ext(out, FunctionScan(p[0] - 11, m));
        return;
    case 23: case 24:
        Ext(out, FunctionScan(p[0] - 12, m));
        return;
    // rxvt and VT220 shifted function keys: F11..F20 as Shift-F1..F10
    case 25: case 26: Ext(out, FunctionScan(p[0] - 22, Mod::Shift)); return;
    // The gaps at 27 and 30 shift the offset again: 28 becomes Shift-F5 and 31 Shift-F7.
    case 28: case 29: Ext(out, FunctionScan(p[0] - 23, Mod::Shift)); return;
    case 31: case 32: case 33: case 34: Ext(out, FunctionScan(p[0] - 24, Mod::Shift)); return;
    default: return;
    }
}

void KeyDecoder::FinishSs3(std::string& out) {
    // held_ = ESC O [params] final
    char final = held_.back();
    std::string body = held_.substr(2, held_.size() - 3);
    held_.clear();
    std::vector<int> p = Params(body);
    // Here the modifier may also stand alone: ESC O 5 P and ESC O 1 ; 5 P both give Ctrl-F1, scan
    // code 94. With no parameters p[0] is 0, which means no modifier.
    Mod m = ModOf(p.size() > 1 ? p[1] : p[0]);
    if (LetterKey(final, m, out)) return;
    switch (final) {
    case 'M': out += char(13); return;   // keypad Enter
    case 'j': out += '*'; return;
    case 'k': out += '+'; return;
    case 'm': out += '-'; return;
    case 'n': out += '.'; return;
    case 'o': out += '/'; return;
    default:
        // Keypad digits run from 'p' for 0 to 'y' for 9, so 't' gives '4'. Any other letter yields
        // no key.
        if (final >= 'p' && final <= 'y') out += char('0' + final - 'p');
        return;
    }
}

void KeyDecoder::Feed(uint8_t b, std::string& out) {
    if (!held_.empty()) {
        if (held_.size() == 1) {   // after ESC
            if (b == '[' || b == 'O') {
                held_ += char(b);
                return;
            }
            held_.clear();
            if (b == 27) {          // ESC ESC: the first is a key of its own
                out += char(27);
                held_ = "\x1b";
                return;
            }
            // ESC and then 'a' is ALT-A and comes out as 0, 30. A byte without an ALT code makes
            // the ESC a key of its own, so ESC and then Enter gives 27, 13.
            if (uint8_t s = AltScanCode(b)) {
                Ext(out, s);
                return;
            }
            out += char(27);
            // the byte is handled as usual below
        } else {
            bool csi = held_[1] == '[';
            if (b == 27 || b < 0x20) {
                // a broken sequence: dropped; the byte starts afresh
                held_.clear();
            } else if (csi) {
                held_ += char(b);
                // ESC [ [ x (Linux console): the byte after the second '[' is final
                if (held_.size() == 3 && b == '[') return;
                if (held_.size() == 4 && held_[2] == '[') {
                    FinishCsi(out);
                    return;
                }
                // The range 0x40 to 0x7E holds the bytes that can end such a sequence. One that
                // grows past 32 bytes without an end is dropped, so held_ stays bounded.
                if (b >= 0x40 && b <= 0x7E) FinishCsi(out);
                else if (held_.size() > 32) held_.clear();
                return;
            } else {
                held_ += char(b);
                if ((b >= '0' && b <= '9') || b == ';') {
                    if (held_.size() > 16) held_.clear();
                    return;
                }
                FinishSs3(out);
                return;
            }
        }
    }
    if (utf8Need_ > 0) {
        if ((b & 0xC0) == 0x80) {
            utf8_ += char(b);
            if (--utf8Need_ == 0) {
                char32_t cp;
                uint8_t lead = uint8_t(utf8_[0]);
                int n = int(utf8_.size());
                // The lead byte keeps 5, 4 or 3 payload bits by length, and each further byte adds
                // 6. For E2 82 AC this goes 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364,
                // which is U+20AC.
                cp = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
                for (int i = 1; i < n; ++i) cp = (cp << 6) | (uint8_t(utf8_[i]) & 0x3F);
                utf8_.clear();
                out += char(UnicodeToCp437(cp));
            }
            return;
        }
        // The byte does not continue the character, so the collected bytes go out raw and this
        // byte is then handled as a fresh one. An ESC is thus never held while a character is
        // unfinished.
        FlushUtf8(out);
    }
    if (b == 27) {
        held_ = "\x1b";
        return;
    }
    if (b == 0x7F) {
        out += char(8);
        return;
    }
    // Only these values can start a multi-byte UTF-8 character. Other high bytes, stray
    // continuation bytes among them, are passed through unchanged at the end.
    if (b >= 0xC2 && b <= 0xF4) {
        utf8_ = char(b);
        utf8Need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        return;
    }
    out += char(b);
}

// Unfinished UTF-8 bytes go out as they came. An escape sequence longer than its two lead bytes is
// dropped without giving a key.
void KeyDecoder::Timeout(std::string& out) {
    if (utf8Need_ > 0) FlushUtf8(out);
    if (held_.empty()) return;
    if (held_ == "\x1b") {
        out += char(27);
    } else if (held_ == "\x1b[") {
        Ext(out, 26);        // ALT-[
    } else if (held_ == "\x1bO") {
        Ext(out, 24);        // ALT-O
    }
    held_.clear();
}

}  // namespace orv::platform
