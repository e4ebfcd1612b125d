#include "boarddata/tests/boardfixture.h"

#include <fstream>
#include <iterator>

#include "boarddata/config.h"

namespace orv::test {

std::string WriteAndLoad(BoardWriter& w) {
    std::string err;
    if (!w.Write(&err)) return err;
    ConfigReadResult r = ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    if (!r.ok) return r.message + " " + r.fileName;
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
    return "";
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace orv::test
