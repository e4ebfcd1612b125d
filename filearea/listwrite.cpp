/*
 * Copies the text of a listing into a queue of line slots while sending it to the caller. The last
 * slot is the line being built; a line end opens another, and once the queue is full the oldest
 * slot is dropped.
 */
#include "filearea/listwrite.h"

#include <algorithm>

#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

std::size_t LastSlot() {
    std::size_t screen = SessionRecord().User().GetU16(482);
    return std::min<std::size_t>(OutputState::kPageLines, screen);
}

// Creates a slot when the store is empty, so callers can append without calling ClearListPage
// first.
std::string& CurrentSlot() {
    auto& pages = Out().PageLines;
    if (pages.empty()) pages.emplace_back();
    return pages.back();
}

void Append(std::string_view s, bool clearFirst) {
    std::string& slot = CurrentSlot();
    if (clearFirst) slot.clear();
    // The piece and then the whole slot are cut to the line length; the caller still gets the full
    // text.
    slot.append(s.substr(0, OutputState::kPageLineLen));
    if (slot.size() > OutputState::kPageLineLen) slot.resize(OutputState::kPageLineLen);
}

}  // namespace

void ClearListPage() {
    Out().PageLines.clear();
    Out().PageLines.emplace_back();
}

void ListWrite(std::string_view s, bool clearFirst) {
    Append(s, clearFirst);
    WriteOutput(s, Out().KeyCheckDefault);
}

void ListWriteLn(std::string_view s, bool clearFirst) {
    auto& pages = Out().PageLines;
    CurrentSlot();
    if (pages.size() >= LastSlot()) {
        pages.pop_front();
        pages.emplace_back();
    }
    Append(s, clearFirst);
    WriteOutputLn(s);
    if (pages.size() < LastSlot()) pages.emplace_back();
}

}  // namespace orv
