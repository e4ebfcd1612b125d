// Language strings of a session, with built-in English fall-backs.
//
// A board node serves every caller-visible text from a language definition
// file. The two programs of this system never load one: wherever no language
// is loaded the helpers below use their built-in texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The texts of one language. String n, key character n, the answer keys and
// the key text of key prompt n. Key prompts 1 and 2 are yes and no.
class LanguageObj {
public:
    virtual ~LanguageObj() = default;
    virtual std::string GetString(uint16_t n) const = 0;
    virtual char GetKeyChar(uint16_t n) const = 0;
    virtual std::string GetKeys(uint16_t n) const = 0;
    virtual std::string GetKeyText(uint16_t n) const = 0;
};

// A language backed by a table in memory (tests, and what a node program can
// plug in). Missing entries give "" and '\0'.
class TableLanguage : public LanguageObj {
public:
    void SetString(uint16_t n, std::string text);
    void SetKey(uint16_t n, char keyChar, std::string keys, std::string keyText);
    std::string GetString(uint16_t n) const override;
    char GetKeyChar(uint16_t n) const override;
    std::string GetKeys(uint16_t n) const override;
    std::string GetKeyText(uint16_t n) const override;

private:
    struct Key { char ch = 0; std::string keys, text; };
    std::vector<std::string> strings_;
    std::vector<Key> keyList_;
};

class FileObj;

// The loaded language definition file of this process: its 1380-byte header
// and size, and the file itself, open (read-only, deny none) while it is the
// current language so that its strings can be read. A program holds at most
// one.
struct LanguageFile {
    static constexpr std::size_t kHeaderSize = 1380;
    std::string fileName;
    uint64_t size = 0;
    std::vector<uint8_t> header;  // kHeaderSize bytes (zero past a short file's end)
    std::shared_ptr<FileObj> handle;
};

// The current definition file name, initially "english.ral"; replaced by the
// name of every file loaded successfully.
std::string CurrentLanguageFileName();

// Loads a language definition file: closes the previous one, opens this one
// (no creation) and keeps it open, reads the 1380-byte header (a shorter
// file as far as it goes) and keeps the size. On failure (no file, or not
// one byte to read) logs '!' "Could not open language definition file
// <name>" or "Error reading language definition file <name>" and returns
// false; the previous file is dropped either way.
bool LoadLanguage(const std::string& fileName);
// The loaded definition file (an empty name and no handle when none).
LanguageFile LoadedLanguageFile();
// True while a definition file is loaded.
bool LanguageLoaded();

// The language that serves strings to this process, or nullptr (the default:
// the two programs of this system never have one). The object must outlive
// its use; SetCurrentLanguage is for start-up and tests.
const LanguageObj* CurrentLanguage();
void SetCurrentLanguage(std::shared_ptr<const LanguageObj> lang);

// Opening bracket, key character n, closing bracket, a blank and key text n
// ("[Y] Yes"). Brackets are the configuration's prompt brackets.
std::string LangKeyText(const LanguageObj& lang, uint16_t n, char open, char close);
// Language texts 652 (1), 653 (2), 651 (other) with useLanguage and a loaded
// language; else "Male   ", "Female " or "Unknown".
std::string SexText(bool useLanguage, uint8_t sex);
// Language text 117 / 118 when a language is loaded, else "On " / "Off".
std::string OnOffText(bool on);
// Key text 1 / 2 of the loaded language; "" without one (there is no
// built-in text).
std::string YesNoText(bool yes);
// Language string 251 + day of the week (0 = Sunday); Full gives the whole
// string, otherwise its first three characters. Without a language the
// English day names are used.
std::string LanguageDayName(bool full, int dayOfWeek);

}  // namespace orv
