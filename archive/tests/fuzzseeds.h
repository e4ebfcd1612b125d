// The fixtures that seed the fuzzers: builder output of every format with
// its variants (self-extracting, header levels, labels, flags).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testsupport/archivebuilder.h"

namespace orv::test {

// (format short name, image) pairs.
std::vector<std::pair<std::string, ArchiveImage>> FuzzSeedImages();

}  // namespace orv::test
