// The fuzzing harness, shared by the fuzz targets and the replay test:
// lists a byte string as an archive file and checks the rules every
// listing keeps on any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/archiveobj.h"

namespace orv::test {

// Writes `data` to a scratch file and lists it with obj twice: as detection
// would (Detect, and the listing when accepted), and walked from offset 0
// whatever Detect said. Returns "" or the rule the listing broke.
std::string FuzzOneInput(ArchiveObj& obj, const uint8_t* data, std::size_t size);

// One object of each of the ten formats, with its short name.
std::vector<std::pair<std::string, std::unique_ptr<ArchiveObj>>> FuzzFormats();

}  // namespace orv::test
