/*
 * Takes the configured language from record to loaded definition file to access check; the first
 * step that fails skips the later ones.
 */
#include "boarddata/langload.h"

#include "boarddata/config.h"
#include "boarddata/lookups.h"
#include "core/language.h"
#include "core/progstate.h"
#include "core/syslog.h"

namespace orv {

bool LoadDefaultLanguage(const AccessSubject& who) {
    unsigned n = GlobalConfigRecord().DefaultLanguage();
    // The setting counts from 1: 3 selects record 2, while 0 and 1 both select record 0.
    n = n > 0 ? n - 1 : 0;
    LanguageRecord rec;
    bool ok = ReadLanguageRecord(rec, n);
    ok = ok && LoadLanguage(rec.DefinitionFile()) && CheckLanguageAccess(who, rec);
    if (!ok) {
        LogMsg('!', "Could not open language definition file " + rec.DefinitionFile());
        defExitCode = 255;
    }
    return ok;
}

}  // namespace orv
