// Writes the fuzzers' seed files: <dir>/<format>/seed-<n>.
#include <cstdio>
#include <filesystem>

#include "archive/tests/fuzzseeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // Not reset per format: the first image is seed-0 and the next seed-1, even when it goes into
    // another format's directory.
    int n = 0;
    for (const auto& [format, image] : orv::test::FuzzSeedImages()) {
        const auto dir = std::filesystem::path(argv[1]) / format;
        std::filesystem::create_directories(dir);
        image.WriteTo(dir / ("seed-" + std::to_string(n++)));
    }
    return 0;
}
