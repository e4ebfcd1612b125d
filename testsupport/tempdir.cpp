/*
 * One class owns a fresh directory and removes it with its contents; the other changes an
 * environment variable and puts the earlier state back. Both undo their work in the destructor, so
 * scope decides how long it lasts.
 */
#include "testsupport/tempdir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace orv::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Files a test made read-only must not keep the directory alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code, so one entry that refuses the change does not end the walk.
        std::error_code pec;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, pec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::MakeDir(std::string_view rel) const {
    auto p = path_ / std::string(rel);
    std::filesystem::create_directories(p);
    return p;
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
        hadOld_ = true;
        // Copied before setenv, which may invalidate the pointer from getenv. hadOld_ tells an
        // empty value from an unset one.
        old_ = old;
    }
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace orv::test
