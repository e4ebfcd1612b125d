/*
 * Turns a text file into message lines and message lines into a text file, byte by byte in one
 * direction and line by line in the other.
 */
#include "msgareas/msgtext.h"

#include "core/fileobj.h"

namespace orv {

std::vector<std::string> ReadMessageText(const std::string& path, int32_t capacity, bool softBreaks) {
    std::vector<std::string> lines(1);
    FileObj f(path);
    f.Mode = kModeReadDenyNone;
    if (!f.Open(1)) return lines;
    char buf[4096];
    for (;;) {
        const int32_t got = f.BlkRead(buf, int32_t(sizeof buf));
        if (got <= 0) break;
        for (int32_t i = 0; i < got; ++i) {
            if (int32_t(lines.size()) >= capacity) return lines;
            const char c = buf[i];
            std::string& cur = lines.back();
            if (c == '\n') continue;
            // The blank that breaks a line is dropped. With 121 characters collected, the next
            // blank opens a new line, while a longer unbroken word goes on growing.
            if (c == '\r' || (softBreaks && uint8_t(c) == 141) || (c == ' ' && cur.size() > 120)) {
                // Adding a line can move the strings in memory, so cur is not used after this; the
                // next byte takes it afresh.
                lines.emplace_back();
                continue;
            }
            cur += c;
        }
    }
    // The line end of the last line opens no line of its own.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

bool WriteMessageText(const std::string& path, const std::vector<std::string>& lines) {
    FileObj f(path);
    if (!f.Create(1)) return false;
    for (const std::string& l : lines) {
        const std::string out = l + "\r\n";
        if (f.BlkWrite(out.data(), int32_t(out.size())) != int32_t(out.size())) return false;
    }
    return true;
}

}  // namespace orv
