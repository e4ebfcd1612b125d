// A language for tests that run the line editor: string n is "{n}", key
// prompts 1 and 2 are Yes and No, and the editor's commands 289-297 have
// the keys D E R I H C L S A.
#pragma once

#include <memory>
#include <string>

#include "core/language.h"

namespace orv::test {

inline std::shared_ptr<TableLanguage> EditorLanguage() {
    auto lang = std::make_shared<TableLanguage>();
    for (uint16_t n = 1; n < 700; ++n) lang->SetString(n, "{" + std::to_string(n) + "}");
    lang->SetKey(1, 'Y', "Y", "Yes");
    lang->SetKey(2, 'N', "N", "No");
    const char* keys = "DERIHCLSA";
    const char* names[] = {"Delete", "Edit", "Replace", "Insert", "Help", "Continue", "List", "Save", "Abort"};
    for (int i = 0; i < 9; ++i) lang->SetKey(uint16_t(289 + i), keys[i], std::string(1, keys[i]), names[i]);
    return lang;
}

}  // namespace orv::test
