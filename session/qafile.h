// The text-file reader of questionnaire scripts.
//
// A script is read line by line. The reader keeps its own buffer and knows
// the byte offset of the next unread character, so the positions that GOSUB,
// WHILE and label searches remember are exact and a seek lands on the very
// character it names. A line ends at LF, at CR, or at CR LF; the line-end
// characters are not part of the line. A line longer than 255 characters is
// cut at 255 and the rest of it skipped, as the board's short strings have
// it. A read error ends the file as if it had reached its end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

class QaTextFile {
public:
    QaTextFile() = default;
    ~QaTextFile();
    QaTextFile(const QaTextFile&) = delete;
    QaTextFile& operator=(const QaTextFile&) = delete;

    // Opens a DOS-style name for reading; false when it cannot be opened or
    // names a directory.
    bool Open(std::string_view dosName);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // True when no character is left (or a read failed).
    bool Eof();
    // The next line, cut at 255 characters; false at the end of the file.
    bool ReadLine(std::string& line);
    // Offset of the next unread character.
    int64_t Position() const { return bufStart_ + int64_t(bufPos_); }
    // Reading continues at byte offset pos.
    void Seek(int64_t pos);

private:
    // Refills the buffer when it is used up; false at the end or on error.
    bool Fill();

    int fd_ = -1;
    bool failed_ = false;
    std::array<char, 4096> buf_{};
    int64_t bufStart_ = 0;     // file offset of buf_[0]
    std::size_t bufPos_ = 0;   // next unread character in buf_
    std::size_t bufLen_ = 0;   // characters in buf_
};

}  // namespace orv
