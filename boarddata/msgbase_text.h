// The line reader both message bases share.
//
// Collects characters until a CR (which ends the line), the width or the end
// of the text. Characters 0, LF and 0x8D are dropped. A blank at the very
// start of a line that continues a wrapped line is dropped. When the width is
// reached without a CR, the line is cut after its last blank and reading
// resumes after that blank; a line without a blank keeps the width and the
// character beyond it is read again next time.
//
// Src provides: bool AtEnd(); uint8_t Get(); int64_t Pos(); void SetPos(int64_t).
#pragma once

#include <cstdint>
#include <string>

namespace orv::msgtext {

template <class Src>
std::string ReadWrappedLine(Src& src, int width, bool& continued) {
    std::string line;
    std::size_t w = width > 0 ? std::size_t(width) : std::size_t(-1);
    bool dropLeadingBlank = continued;
    int64_t posAfterBlank = -1;
    std::size_t lenAfterBlank = 0;
    while (!src.AtEnd()) {
        int64_t before = src.Pos();
        uint8_t c = src.Get();
        if (c == '\r') {
            continued = false;
            return line;
        }
        if (c == 0 || c == '\n' || c == 0x8D) continue;
        if (line.size() >= w) {
            if (posAfterBlank >= 0) {
                line.resize(lenAfterBlank);
                src.SetPos(posAfterBlank);
            } else {
                src.SetPos(before);
            }
            continued = true;
            return line;
        }
        if (line.empty() && dropLeadingBlank && c == ' ') {
            dropLeadingBlank = false;
            continue;
        }
        dropLeadingBlank = false;
        line.push_back(char(c));
        if (c == ' ') {
            posAfterBlank = src.Pos();
            lenAfterBlank = line.size();
        }
    }
    continued = false;
    return line;
}

}  // namespace orv::msgtext
