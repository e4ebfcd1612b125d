#include "core/language.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/syslog.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

TEST(LanguageFallbacks, BuiltInTextsWithoutALanguage) {
    SetCurrentLanguage(nullptr);
    EXPECT_EQ(SexText(false, 1), "Male   ");
    EXPECT_EQ(SexText(false, 2), "Female ");
    EXPECT_EQ(SexText(false, 7), "Unknown");
    EXPECT_EQ(SexText(true, 2), "Female ");  // no language: built-in text
    EXPECT_EQ(OnOffText(true), "On ");
    EXPECT_EQ(OnOffText(false), "Off");
    EXPECT_EQ(YesNoText(true), "");
    EXPECT_EQ(LanguageDayName(true, 3), "Wednesday");
    EXPECT_EQ(LanguageDayName(false, 0), "Sun");
}

TEST(LanguageFallbacks, LoadedLanguageServesTheTexts) {
    auto lang = std::make_shared<TableLanguage>();
    lang->SetString(117, "An");
    lang->SetString(118, "Aus");
    lang->SetString(653, "Weiblich");
    lang->SetString(254, "Mittwoch");
    lang->SetKey(1, 'J', "J", "Ja");
    lang->SetKey(2, 'N', "N", "Nein");
    SetCurrentLanguage(lang);
    EXPECT_EQ(OnOffText(true), "An");
    EXPECT_EQ(OnOffText(false), "Aus");
    EXPECT_EQ(SexText(true, 2), "Weiblich");
    EXPECT_EQ(SexText(false, 2), "Female ");
    EXPECT_EQ(YesNoText(false), "Nein");
    EXPECT_EQ(LanguageDayName(true, 3), "Mittwoch");
    EXPECT_EQ(LanguageDayName(false, 3), "Mit");
    EXPECT_EQ(LangKeyText(*lang, 1, '[', ']'), "[J] Ja");
    SetCurrentLanguage(nullptr);
}

TEST(LanguageFiles, LoadHeaderAndFailures) {
    test::TempDir dir;
    SetSystemLogName(dir.Dos("lang.log"));
    SetLogEnabled(true);
    EXPECT_EQ(CurrentLanguageFileName(), "english.ral");
    EXPECT_FALSE(LoadLanguage(dir.Dos("missing.ral")));
    EXPECT_EQ(CurrentLanguageFileName(), "english.ral");
    {
        std::ofstream(dir / "short.ral") << std::string(1000, 'x');
    }
    EXPECT_FALSE(LoadLanguage(dir.Dos("short.ral")));
    {
        std::ofstream(dir / "deutsch.ral") << std::string(1380 + 500, 'y');
    }
    EXPECT_TRUE(LoadLanguage(dir.Dos("deutsch.ral")));
    EXPECT_EQ(CurrentLanguageFileName(), dir.Dos("deutsch.ral"));
    std::ifstream in(dir / "lang.log");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("Could not open language definition file " + dir.Dos("missing.ral")), std::string::npos);
    EXPECT_NE(log.find("Error reading language definition file " + dir.Dos("short.ral")), std::string::npos);
    SetLogEnabled(false);
}

}  // namespace
}  // namespace orv
