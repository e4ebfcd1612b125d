/*
 * Writes a fixture board to disk and loads it into the global records and path table, stopping at
 * the first failing step and returning its reason as text.
 */
#include "boarddata/tests/boardfixture.h"

#include "boarddata/config.h"
#include "testsupport/bytes.h"

namespace orv::test {

std::string WriteAndLoad(BoardWriter& w) {
    std::string err;
    if (!w.Write(&err)) return err;
    ConfigReadResult r = ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    if (!r.ok) return r.message + " " + r.fileName;
    // Has to follow the read, since the paths are resolved from the loaded directories.
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
    return "";
}

std::vector<uint8_t> FileBytes(const std::string& path) { return ReadFileBytes(path); }

void PutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFileBytes(path, bytes); }

}  // namespace orv::test
