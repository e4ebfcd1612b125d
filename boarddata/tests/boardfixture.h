// Shared set-up of the board-data tests: a board written by the fixture
// writer, loaded into the global configuration and path table.
#pragma once

#include <string>

#include "testsupport/boardwriter.h"
#include "testsupport/tempdir.h"

namespace orv::test {

// Writes the board and loads it (as a program that is not a board node).
// Returns "" or the reason of a failure.
std::string WriteAndLoad(BoardWriter& w);

// The bytes of a file ("" when it cannot be read).
std::vector<uint8_t> FileBytes(const std::string& path);
void PutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace orv::test
