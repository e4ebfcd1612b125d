// Template part of areas.h.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace orv {

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeDataFile(const std::string& file, std::vector<uint8_t>& out);

template <class R>
std::vector<R> ReadAllRecords(const std::string& file) {
    std::vector<R> result;
    std::vector<uint8_t> bytes;
    if (!ReadWholeDataFile(file, bytes)) return result;
    std::size_t n = bytes.size() / R::kSize;
    result.resize(n);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(result[i].data(), bytes.data() + i * R::kSize, R::kSize);
    return result;
}

}  // namespace orv
