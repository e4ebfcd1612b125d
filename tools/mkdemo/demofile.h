// Writes one file of the demo board, whole (or appended); on failure
// `error` says which file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orv {

inline bool WriteDemoFile(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                          bool append = false) {
    std::ofstream o(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    o.write(bytes.data(), std::streamsize(bytes.size()));
    if (o) return true;
    if (error) *error = "cannot write " + path.string();
    return false;
}

}  // namespace orv
