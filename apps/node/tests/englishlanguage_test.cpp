// The node's built-in English language: the file and transfer screens read
// the same with it as with their own fall-backs, and every key prompt can
// be answered by its key character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "apps/node/englishlanguage.h"
#include "core/language.h"
#include "filearea/filetexts.h"
#include "transfer/xferlang.h"

namespace orv {
namespace {

struct Shown {
    std::string text, keys, keyText;
    bool operator==(const Shown&) const = default;
};

Shown FileScreen(uint16_t n) { return {FileText(n), FileKeys(n), FileKeyText(n)}; }
Shown XferScreen(uint16_t n) { return {XferText(n), XferKeys(n), XferKeyText(n)}; }

TEST(EnglishLanguage, FileAndTransferTextsUnchangedByIt) {
    SetCurrentLanguage(nullptr);
    std::vector<Shown> files, xfer;
    for (uint16_t n = 0; n < 1000; ++n) {
        files.push_back(FileScreen(n));
        xfer.push_back(XferScreen(n));
    }
    SetCurrentLanguage(MakeEnglishLanguage());
    for (uint16_t n = 0; n < 1000; ++n) {
        if (!files[n].text.empty() || !files[n].keys.empty()) {
            EXPECT_EQ(FileScreen(n), files[n]) << n;
        }
        if (!xfer[n].text.empty() || !xfer[n].keys.empty()) {
            EXPECT_EQ(XferScreen(n), xfer[n]) << n;
        }
    }
    SetCurrentLanguage(nullptr);
}

TEST(EnglishLanguage, KeyPromptsAndYesNo) {
    auto lang = MakeEnglishLanguage();
    EXPECT_EQ(lang->GetKeyChar(1), 'Y');
    EXPECT_EQ(lang->GetKeyChar(2), 'N');
    EXPECT_EQ(lang->GetKeyText(1), "Yes");
    EXPECT_EQ(lang->GetKeyText(2), "No");
    EXPECT_EQ(lang->GetString(258), "Press [Enter] to continue");
    for (uint16_t n = 0; n < 1000; ++n) {
        const char c = lang->GetKeyChar(n);
        if (c == '\0') {
            EXPECT_TRUE(lang->GetKeys(n).empty()) << n;
            continue;
        }
        // The key character is one of the answer keys, and the key text
        // names something.
        const std::string keys = lang->GetKeys(n);
        EXPECT_NE(keys.find(char(std::toupper(uint8_t(c)))), std::string::npos) << n;
        EXPECT_FALSE(lang->GetKeyText(n).empty()) << n;
    }
    // A yes/no question ends in its question mark and then the default
    // letter, which the question takes off: "Replace it?N" asks
    // "Replace it? [y/N]? " (a blank before the letter would show twice).
    for (uint16_t n = 0; n < 1000; ++n) {
        const std::string s = lang->GetString(n);
        if (s.size() < 3 || (s.back() != 'Y' && s.back() != 'N')) continue;
        EXPECT_FALSE(s[s.size() - 2] == ' ' && s[s.size() - 3] == '?') << n << ": " << s;
    }
    // The reader's prompt keys are distinct, and the read type keys too.
    for (auto group : {std::vector<uint16_t>{424, 425, 426, 427, 428, 429, 430, 431},
                       std::vector<uint16_t>{446, 447, 448, 449, 450, 451, 452, 459},
                       std::vector<uint16_t>{462, 463, 464, 57, 465}}) {
        std::string chars;
        for (uint16_t n : group) chars += lang->GetKeyChar(n);
        std::string sorted = chars;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << chars;
    }
}

}  // namespace
}  // namespace orv
