#include "core/colourpicker.h"

namespace orv {

uint8_t SelectColour(uint8_t initialAttr, uint8_t&, uint8_t&, const WindowRecord&, bool) {
    return initialAttr;
}
void ShowColourExample(uint8_t, std::string_view) {}

}  // namespace orv
