// A fresh temporary directory for one test, removed with everything in it
// when the object goes.
//
//     orv::test::TempDir dir;
//     auto p = dir / "config.ra";          // std::filesystem::path
//     std::string dos = dir.Dos("CONFIG.RA");  // "/tmp/.../CONFIG.RA" as a
//                                              // name for the file layer
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }
    // The directory with a trailing '/', as a prefix for names.
    std::string Str() const { return path_.string() + "/"; }
    // Str() + name.
    std::string Dos(std::string_view name) const { return Str() + std::string(name); }
    // Makes a subdirectory (and its parents); returns its path.
    std::filesystem::path MakeDir(std::string_view rel) const;

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object and restores
// the old value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace orv::test
