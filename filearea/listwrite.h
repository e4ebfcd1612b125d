// Writing the lines of a file listing while keeping them in the page store,
// so that the page can be drawn again after a file was viewed or the tag
// list edited.
#pragma once

#include <string_view>

namespace orv {

// Empties the page store and makes its first slot current.
void ClearListPage();
// Appends S to the current slot and writes it (no line end).
void ListWrite(std::string_view s, bool clearFirst = false);
// The same with a line end; the next slot becomes current. The store keeps
// at most the smaller of 50 and the caller's screen length lines.
void ListWriteLn(std::string_view s, bool clearFirst = false);

}  // namespace orv
