#include "core/editfield.h"

namespace orv {

KeySet KeySetOf(std::string_view chars) {
    KeySet s;
    for (char c : chars) s.set(uint8_t(c));
    return s;
}

KeySet KeySetRange(uint8_t first, uint8_t last) {
    KeySet s;
    for (int c = first; c <= last; ++c) s.set(size_t(c));
    return s;
}

KeySet KeySetAll() { return KeySetRange(32, 255); }

void EditField(int, int, uint8_t, std::string&, int, const KeySet&, const KeySet&, int, int, bool,
               bool, bool, bool, uint8_t) {}

}  // namespace orv
