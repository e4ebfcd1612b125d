/*
 * Merges the session, message and file tables into one TableLanguage, keyed by number, and returns
 * it as a shared pointer to const, so holders read it but cannot change it.
 */
#include "apps/node/englishlanguage.h"

#include "apps/node/englishtables.h"

namespace orv {

std::shared_ptr<const TableLanguage> MakeEnglishLanguage() {
    auto lang = std::make_shared<TableLanguage>();
    for (auto texts : {english::SessionTexts(), english::MessageTexts(), english::FileTexts()})
        for (const english::Text& t : texts) lang->SetString(t.n, t.text);
    for (auto keys : {english::SessionKeys(), english::MessageKeys(), english::FileKeys()})
        for (const english::Key& k : keys) lang->SetKey(k.n, k.ch, k.keys, k.text);
    return lang;
}

}  // namespace orv
