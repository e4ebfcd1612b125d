/*
 * Checks the text lookups that depend on the current language, first with none set, then with a
 * table built in memory, and last by loading files from a temporary directory. The current
 * language is shared by the whole process, so the first two tests clear it explicitly. The file
 * test expects the default file name at its start, so no load may have succeeded before it in the
 * same process.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/fileobj.h"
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
    // Unlike the on/off texts, yes/no has no built-in wording, so the result is empty.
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
    // False asks for the built-in text even while a language is loaded.
    EXPECT_EQ(SexText(false, 2), "Female ");
    EXPECT_EQ(YesNoText(false), "Nein");
    EXPECT_EQ(LanguageDayName(true, 3), "Mittwoch");
    // The table holds just the long name; the short one is its first three characters, "Mittwoch"
    // to "Mit".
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
    // A failed load must leave the previous file name in place.
    EXPECT_EQ(CurrentLanguageFileName(), "english.ral");
    // Nothing to read fails; a file shorter than the header is read as far
    // as it goes.
    { std::ofstream(dir / "empty.ral"); }
    EXPECT_FALSE(LoadLanguage(dir.Dos("empty.ral")));
    EXPECT_EQ(LoadedLanguageFile().handle, nullptr);
    {
        std::ofstream(dir / "short.ral") << std::string(1000, 'x');
    }
    ASSERT_TRUE(LoadLanguage(dir.Dos("short.ral")));
    LanguageFile shortFile = LoadedLanguageFile();
    EXPECT_EQ(shortFile.size, 1000u);
    // The header is 1380 bytes long whatever the file holds: here 1000 bytes of 'x' followed by
    // 380 zeros.
    EXPECT_EQ(shortFile.header, [] {
        std::vector<uint8_t> h(1380, 0);
        std::fill(h.begin(), h.begin() + 1000, uint8_t('x'));
        return h;
    }());
    {
        std::ofstream(dir / "deutsch.ral") << std::string(1380 + 500, 'y');
    }
    EXPECT_TRUE(LoadLanguage(dir.Dos("deutsch.ral")));
    EXPECT_EQ(CurrentLanguageFileName(), dir.Dos("deutsch.ral"));
    // The current file stays open (the previous one is closed).
    LanguageFile current = LoadedLanguageFile();
    ASSERT_NE(current.handle, nullptr);
    EXPECT_TRUE(current.handle->IsOpen);
    // The size counts the whole file, 1380 + 500 bytes, not just the header.
    EXPECT_EQ(current.size, 1880u);
    shortFile = LanguageFile{};
    std::ifstream in(dir / "lang.log");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("Could not open language definition file " + dir.Dos("missing.ral")), std::string::npos);
    EXPECT_NE(log.find("Error reading language definition file " + dir.Dos("empty.ral")), std::string::npos);
    // A short header is accepted silently, so the log must not mention it.
    EXPECT_EQ(log.find("Error reading language definition file " + dir.Dos("short.ral")), std::string::npos);
    SetLogEnabled(false);
}

}  // namespace
}  // namespace orv
