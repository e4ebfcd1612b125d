// The thousands separator of the user's locale (LC_ALL, LC_NUMERIC, LANG),
// the stand-in for the country information of the system.
#pragma once

#include <string_view>

namespace orv::platform {

// The separator of the locale the environment names; ',' when the locale
// has none or cannot be loaded.
char LocaleThousandsSeparator();

// One byte for a locale's separator text: a single printable byte as it is,
// a no-break space (U+00A0, U+202F) as a blank, ',' for anything else
// (none, or a character that has no one-byte form).
char ThousandsSeparatorFromText(std::string_view text);

}  // namespace orv::platform
