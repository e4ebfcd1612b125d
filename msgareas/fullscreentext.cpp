/*
 * Holds the message text as a fixed number of lines and applies the editing keys to it, without
 * touching the screen. An edit takes the cursor position, changes lines through Set, InsertAfter
 * and Delete, and returns how much must be drawn again. InsertAfter and Delete keep the number of
 * lines constant: a new line pushes the last one out, a removed one leaves an empty line at the
 * end. Wrapping measures lines without their trailing blanks, and PutInFront hands the wrapped
 * word to the line below.
 */
#include "msgareas/fullscreentext.h"

#include <algorithm>

#include "core/strings.h"

namespace orv {

namespace {

const std::string kEmpty;

std::string RightTrimmed(std::string_view s) { return std::string(s.substr(0, std::size_t(TextLength(s)))); }

bool IsBlank(std::string_view s) { return TextLength(s) == 0; }

}  // namespace

int32_t TextLength(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return int32_t(n);
}

const std::string& EditorText::Line(int32_t n) const {
    if (n < 1 || n > Capacity()) return kEmpty;
    return lines_[std::size_t(n - 1)];
}

void EditorText::Set(int32_t n, std::string s) {
    if (n < 1 || n > Capacity()) return;
    lines_[std::size_t(n - 1)] = std::move(s);
}

void EditorText::InsertAfter(int32_t n, std::string s) {
    if (n < 0 || n >= Capacity()) return;
    lines_.pop_back();
    lines_.insert(lines_.begin() + n, std::move(s));
}

void EditorText::Delete(int32_t n) {
    if (n < 1 || n > Capacity()) return;
    lines_.erase(lines_.begin() + (n - 1));
    lines_.emplace_back();
}

int32_t EditorText::LastNonEmpty() const {
    for (int32_t n = Capacity(); n >= 1; --n)
        if (!IsBlank(lines_[std::size_t(n - 1)])) return n;
    return 0;
}

// InsertChar wraps a word down with this. With moved "words" above a line "and more" the result is
// "words and more", 14 characters, and column 6 is returned. If the join would reach 80
// characters, the word gets a line of its own and the last line is pushed out.
int32_t EditorText::PutInFront(int32_t n, const std::string& moved) {
    const std::string& next = Line(n);
    if (IsBlank(next)) {
        Set(n, moved);
    } else {
        // A blank keeps the moved word apart from the next line's first word.
        std::string joined = moved + (moved.empty() || moved.back() == ' ' ? "" : " ") + RightTrimmed(next);
        if (joined.size() < 80) Set(n, std::move(joined));
        else InsertAfter(n - 1, moved);
    }
    return int32_t(moved.size()) + 1;
}

TextChange EditorText::InsertChar(TextPos& p, char ch, bool insertMode) {
    if (ch == '\0' || uint8_t(ch) == 255) return TextChange::None;
    std::string s = Line(p.line);
    const int32_t len = TextLength(s);
    if (!insertMode) {
        TextChange change = TextChange::Line;
        // A full line is not lengthened: the text goes on at the next one.
        if (len >= kWrapLength && p.col > len) {
            // Typing at column 80 of a full line lands in column 1 of the next, over what stands
            // there; on the last line the key is refused.
            if (p.line >= Capacity()) return TextChange::None;
            ++p.line;
            p.col = 1;
            s = Line(p.line);
            change = TextChange::Window;
        }
        // The cursor may stand beyond the text, so the gap is filled with blanks before the index
        // is used.
        if (int32_t(s.size()) < p.col) s.resize(std::size_t(p.col), ' ');
        s[std::size_t(p.col - 1)] = ch;
        ++p.col;
        Set(p.line, std::move(s));
        return change;
    }
    if (len < kWrapLength) {
        if (int32_t(s.size()) < p.col - 1) s.resize(std::size_t(p.col - 1), ' ');
        s.insert(std::size_t(p.col - 1), 1, ch);
        ++p.col;
        Set(p.line, std::move(s));
        return TextChange::Line;
    }

    // Word wrap: the line's last word goes to the next line.
    const std::string body = s.substr(0, std::size_t(len));
    const std::size_t blank = body.rfind(' ');
    const std::string rest = blank == std::string::npos ? body : RightTrimmed(body.substr(0, blank));
    const std::string word = blank == std::string::npos ? std::string() : body.substr(blank + 1);
    const bool atEnd = p.col > len;
    if (TextLength(rest) >= kWrapLength && !atEnd) return TextChange::None;
    if (p.line >= Capacity()) return TextChange::None;
    if (atEnd) {
        Set(p.line, rest);
        // A final "word" plus a typed s becomes "words" on the next line, with the cursor in
        // column 6.
        p.col = PutInFront(p.line + 1, word + ch);
        ++p.line;
        return TextChange::Window;
    }
    std::string t = body;
    t.insert(std::size_t(p.col - 1), 1, ch);
    const std::size_t cut = t.rfind(' ');  // there is one: a single full word was refused above
    Set(p.line, RightTrimmed(t.substr(0, cut)));
    PutInFront(p.line + 1, t.substr(cut + 1));
    // cut counts from 0 and p.col from 1. With cut = 74, a character typed at column 77 is the
    // second of the moved word, so the cursor goes to column 77 - 74 = 3. A typed blank that is
    // itself the cut gives column 1.
    if (std::size_t(p.col - 1) < cut) {
        ++p.col;
    } else {
        ++p.line;
        p.col = p.col - int32_t(cut);
    }
    return TextChange::Window;
}

TextChange EditorText::Backspace(TextPos& p) {
    if (p.col > 1) {
        std::string s = Line(p.line);
        if (std::size_t(p.col - 1) <= s.size()) s.erase(std::size_t(p.col - 2), 1);
        --p.col;
        Set(p.line, std::move(s));
        return TextChange::Line;
    }
    if (p.line <= 1) return TextChange::None;
    std::string above = RightTrimmed(Line(p.line - 1));
    const std::string cur = Line(p.line);
    if (IsBlank(cur)) {
        Delete(p.line);
    } else {
        // The leading words go up while the line above stays within 78.
        std::size_t pos = cur.find_first_not_of(' ');
        while (pos != std::string::npos) {
            std::size_t end = cur.find(' ', pos);
            std::string w = cur.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            std::string joined = above + (above.empty() ? "" : " ") + w;
            // With 70 characters above and "abc defghij" below, abc fits (74) and defghij does not
            // (82), so defghij stays on the lower line.
            if (int32_t(joined.size()) > kJoinLength) break;
            above = std::move(joined);
            pos = end == std::string::npos ? end : cur.find_first_not_of(' ', end);
        }
        Set(p.line - 1, above);
        if (pos == std::string::npos) Delete(p.line);
        else Set(p.line, cur.substr(pos));
    }
    --p.line;
    p.col = std::min<int32_t>(TextLength(Line(p.line)) + 1, 80);
    return TextChange::Window;
}

TextChange EditorText::DeleteChar(const TextPos& p) {
    std::string s = Line(p.line);
    if (std::size_t(p.col) > s.size()) return TextChange::None;
    s.erase(std::size_t(p.col - 1), 1);
    Set(p.line, std::move(s));
    return TextChange::Line;
}

TextChange EditorText::Enter(TextPos& p, bool insertMode) {
    if (p.line >= Capacity()) {
        p.col = 1;  // the last line is not passed, and nothing is pushed off it
        return TextChange::Window;
    }
    // Only insert mode splits the line; overwrite mode just goes down to the next one.
    if (insertMode) {
        const std::string s = Line(p.line);
        const std::size_t at = std::min(s.size(), std::size_t(p.col - 1));
        std::string tail = s.substr(at);
        if (IsBlank(tail)) tail.clear();
        Set(p.line, s.substr(0, at));
        InsertAfter(p.line, std::move(tail));
    }
    ++p.line;
    p.col = 1;
    return TextChange::Window;
}

TextChange EditorText::DeleteLine(TextPos& p) {
    Delete(p.line);
    p.col = 1;
    return TextChange::Window;
}

TextChange EditorText::DeleteFirstWord(TextPos& p) {
    std::string s = Line(p.line);
    if (s.empty()) return TextChange::None;
    std::size_t from = 0;
    // "foo bar" becomes "bar", while a line starting with blanks loses only those; with no further
    // word the line ends up empty.
    if (s[0] != ' ') {
        from = s.find(' ');
        if (from == std::string::npos) from = s.size();
    }
    from = std::min(s.find_first_not_of(' ', from), s.size());
    s.erase(0, from);
    Set(p.line, std::move(s));
    return TextChange::Line;
}

TextChange EditorText::Centre(const TextPos& p, int32_t width) {
    Set(p.line, CenterStr(TrimStr(Line(p.line)), width, false));
    return TextChange::Line;
}

}  // namespace orv
