/*
 * Keeps two independent things behind one mutex: the open definition file installed by
 * LoadLanguage and the language object installed by SetCurrentLanguage. Loading a file does not
 * set the object, so the text helpers stay with their fall-backs until an object is set.
 * LoadLanguage fills in the new entry only after the open and the header read have both succeeded.
 * The helpers fetch the object's pointer under the lock but use it afterwards, so the object must
 * not be replaced while a helper runs.
 */
#include "core/language.h"

#include <array>

#include "core/fileobj.h"
#include "core/fileretry.h"
#include "core/syslog.h"

namespace orv {
namespace {

struct LanguageState {
    std::mutex mu;
    std::shared_ptr<const LanguageObj> current;
    std::string fileName = "english.ral";
    bool loaded = false;
    LanguageFile file;
};

LanguageState& State() {
    static LanguageState s;
    return s;
}

}  // namespace

void TableLanguage::SetString(uint16_t n, std::string text) {
    // Setting text 652 in an empty table makes 653 entries; those before it read as "".
    if (strings_.size() <= n) strings_.resize(std::size_t(n) + 1);
    strings_[n] = std::move(text);
}

void TableLanguage::SetKey(uint16_t n, char keyChar, std::string keys, std::string keyText) {
    if (keyList_.size() <= n) keyList_.resize(std::size_t(n) + 1);
    keyList_[n] = Key{keyChar, std::move(keys), std::move(keyText)};
}

std::string TableLanguage::GetString(uint16_t n) const { return n < strings_.size() ? strings_[n] : ""; }
char TableLanguage::GetKeyChar(uint16_t n) const { return n < keyList_.size() ? keyList_[n].ch : '\0'; }
std::string TableLanguage::GetKeys(uint16_t n) const { return n < keyList_.size() ? keyList_[n].keys : ""; }
std::string TableLanguage::GetKeyText(uint16_t n) const { return n < keyList_.size() ? keyList_[n].text : ""; }

std::string CurrentLanguageFileName() {
    std::lock_guard lk(State().mu);
    return State().fileName;
}

bool LoadLanguage(const std::string& fileName) {
    LanguageState& st = State();
    {
        std::lock_guard lk(st.mu);
        st.loaded = false;
        // Copies given out by LoadedLanguageFile share the handle, so the file stays open until
        // the last of them is gone.
        st.file = LanguageFile{};  // closes the previous file
    }
    std::unique_ptr<FileObj> f;
    // Record size 1 makes the count of the header read below a number of bytes.
    if (OpenFileRetry(f, fileName, 1, kModeReadDenyNone, false, false) != 0) {
        CloseFileRetry(f);
        LogMsg('!', "Could not open language definition file " + fileName);
        return false;
    }
    // Bytes of one; a file shorter than the header is read as far as it
    // goes, and only a file with nothing to read fails.
    std::vector<uint8_t> header(LanguageFile::kHeaderSize, 0);
    if (BlockReadRetry(*f, header.data(), int32_t(LanguageFile::kHeaderSize)) != 0) {
        CloseFileRetry(f);
        LogMsg('!', "Error reading language definition file " + fileName);
        return false;
    }
    int32_t size = f->FileSize();
    std::lock_guard lk(st.mu);
    st.file.fileName = fileName;
    st.file.size = uint64_t(size < 0 ? 0 : size);
    st.file.header = std::move(header);
    // The deleter wraps the raw pointer again so that this close is retried like the others. If
    // CloseFileRetry keeps the object because its name is empty, owned still frees it.
    st.file.handle = std::shared_ptr<FileObj>(f.release(), [](FileObj* p) {
        std::unique_ptr<FileObj> owned(p);
        CloseFileRetry(owned);
    });
    // Set only on success: after a failed load the earlier name remains, although that file is no
    // longer held here.
    st.fileName = fileName;
    st.loaded = true;
    return true;
}

LanguageFile LoadedLanguageFile() {
    std::lock_guard lk(State().mu);
    return State().file;
}

bool LanguageLoaded() {
    std::lock_guard lk(State().mu);
    return State().loaded || State().current != nullptr;
}

const LanguageObj* CurrentLanguage() {
    std::lock_guard lk(State().mu);
    return State().current.get();
}

void SetCurrentLanguage(std::shared_ptr<const LanguageObj> lang) {
    std::lock_guard lk(State().mu);
    State().current = std::move(lang);
}

std::string LangKeyText(const LanguageObj& lang, uint16_t n, char open, char close) {
    std::string s;
    s += open;
    s += lang.GetKeyChar(n);
    s += close;
    s += ' ';
    s += lang.GetKeyText(n);
    return s;
}

std::string SexText(bool useLanguage, uint8_t sex) {
    if (useLanguage) {
        if (const LanguageObj* l = CurrentLanguage())
            return l->GetString(sex == 1 ? 652 : sex == 2 ? 653 : 651);
    }
    return sex == 1 ? "Male   " : sex == 2 ? "Female " : "Unknown";
}

std::string OnOffText(bool on) {
    if (const LanguageObj* l = CurrentLanguage()) return l->GetString(on ? 117 : 118);
    return on ? "On " : "Off";
}

std::string YesNoText(bool yes) {
    if (const LanguageObj* l = CurrentLanguage()) return l->GetKeyText(yes ? 1 : 2);
    return "";
}

std::string LanguageDayName(bool full, int dayOfWeek) {
    static const std::array<const char*, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
    // The % operator keeps the sign of a negative number, so 7 is added before the second one: -1
    // gives 6 (Saturday) and 8 gives 1 (Monday).
    int d = ((dayOfWeek % 7) + 7) % 7;
    std::string name;
    if (const LanguageObj* l = CurrentLanguage()) name = l->GetString(uint16_t(251 + d));
    else name = kDays[std::size_t(d)];
    return full ? name : name.substr(0, 3);
}

}  // namespace orv
