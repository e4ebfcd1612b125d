/*
 * Picks the byte that groups digits for the user's locale: nl_langinfo_l gives a separator text,
 * which is cut down to one char.
 */
#include "platform/numericlocale.h"

#include <langinfo.h>
#include <locale.h>

namespace orv::platform {

char ThousandsSeparatorFromText(std::string_view text) {
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) < 0x7F)
        return text[0];
    // In a one-byte character set a lone 0xA0 matches neither text and gives ','.
    if (text == "\xC2\xA0" || text == "\xE2\x80\xAF") return ' ';
    return ',';
}

char LocaleThousandsSeparator() {
    // A locale object of its own: the process-wide locale is not touched.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return ',';
    const char* sep = nl_langinfo_l(THOUSEP, loc);
    // Reduced to a char before freelocale, because sep may point into loc.
    char c = ThousandsSeparatorFromText(sep ? std::string_view(sep) : std::string_view());
    freelocale(loc);
    return c;
}

}  // namespace orv::platform
