// The text of the full-screen message editor and its editing rules, apart
// from the screen: numbered lines (1-based, a fixed number of them) that
// wrap by words at 79 characters, split at Enter and join at Backspace.
// Text pushed below the last line is lost; the last line itself is never
// passed, so typed text never vanishes there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Where an edit leaves the cursor: the line and its column (1-based).
struct TextPos {
    int32_t line = 1;
    int32_t col = 1;
};

// What an edit changed, so the screen knows what to draw again.
enum class TextChange { None, Line, Window };

// A line's length without its trailing blanks.
int32_t TextLength(std::string_view s);

class EditorText {
public:
    static constexpr int32_t kWrapLength = 79;  // a line this long wraps
    static constexpr int32_t kJoinLength = 78;  // Backspace joins within this

    explicit EditorText(int32_t capacity) : lines_(std::size_t(capacity)) {}

    int32_t Capacity() const { return int32_t(lines_.size()); }
    // "" outside 1..Capacity.
    const std::string& Line(int32_t n) const;
    void Set(int32_t n, std::string s);
    // A new line `s` below line n (n may be 0); the lines below move down
    // and the last one is lost. Nothing when n is the last line.
    void InsertAfter(int32_t n, std::string s);
    // Line n removed; the lines below move up and the last becomes empty.
    void Delete(int32_t n);
    // The last line that is not empty, 0 when all are.
    int32_t LastNonEmpty() const;

    // The editing operations of the keys. `insertMode` selects insert or
    // overwrite; each moves `p` as the key does.
    TextChange InsertChar(TextPos& p, char ch, bool insertMode);
    TextChange Backspace(TextPos& p);
    TextChange DeleteChar(const TextPos& p);
    TextChange Enter(TextPos& p, bool insertMode);
    TextChange DeleteLine(TextPos& p);
    TextChange DeleteFirstWord(TextPos& p);
    TextChange Centre(const TextPos& p, int32_t width);

private:
    // `moved` in front of line n when both fit below 80 characters, else
    // as a new line n; returns the column behind `moved`.
    int32_t PutInFront(int32_t n, const std::string& moved);

    std::vector<std::string> lines_;
};

}  // namespace orv
