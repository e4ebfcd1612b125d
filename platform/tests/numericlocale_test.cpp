// The locale's thousands separator as one byte.
#include "platform/numericlocale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::platform {
namespace {

TEST(NumericLocale, SeparatorTextsBecomeOneByte) {
    struct Case { const char* text; char sep; };
    const Case cases[] = {{"", ','}, {",", ','}, {".", '.'}, {"'", '\''}, {" ", ' '},
                          {"\xC2\xA0", ' '}, {"\xE2\x80\xAF", ' '}, {"\xE2\x80\x99", ','}, {"\x01", ','}};
    for (const auto& c : cases) EXPECT_EQ(ThousandsSeparatorFromText(c.text), c.sep) << c.text;
}

TEST(NumericLocale, TheCLocaleHasNoneSoACommaIsUsed) {
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(LocaleThousandsSeparator(), ',');
    // A locale that cannot be loaded.
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(LocaleThousandsSeparator(), ',');
    ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace orv::platform
