// The node's built-in English language.
//
// Every string number and key prompt the engine asks for, so that a call is
// served whole texts and working prompt keys without a language file.
#pragma once

#include <memory>

#include "core/language.h"

namespace orv {

std::shared_ptr<const TableLanguage> MakeEnglishLanguage();

}  // namespace orv
