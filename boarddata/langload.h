// The board's default language: the language.ra record the configuration
// names, its definition file loaded for a caller who may use it.
#pragma once

#include "boarddata/access.h"

namespace orv {

// Reads language.ra record (default language byte - 1, at least record 0),
// loads its definition file and checks that `who` may use it. On failure
// logs '!' "Could not open language definition file <name>", sets the
// errorlevel to 255 and returns false: the node program then ends.
bool LoadDefaultLanguage(const AccessSubject& who);

}  // namespace orv
