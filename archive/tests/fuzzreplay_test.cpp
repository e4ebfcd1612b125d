// The fuzzers' corpus, their findings and the seed fixtures, replayed
// through every lister in the normal build; and random damage of the seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "archive/tests/fuzzharness.h"
#include "archive/tests/fuzzseeds.h"
#include "testsupport/bytes.h"

namespace orv::test {
namespace {

void ReplayEverywhere(const std::vector<uint8_t>& bytes, const std::string& label) {
    // Made once and kept, so each input also meets whatever state the earlier inputs left in the
    // objects.
    static auto formats = FuzzFormats();
    for (auto& [name, obj] : formats)
        EXPECT_EQ(FuzzOneInput(*obj, bytes.data(), bytes.size()), "") << label << " through " << name;
}

TEST(FuzzReplay, CorpusAndFindings) {
    const std::filesystem::path root = std::filesystem::path(ORV_SOURCE_DIR) / "archive" / "fuzz";
    int files = 0;
    for (const char* sub : {"corpus", "crashes"}) {
        // The iterator would throw on a missing directory, so an absent one is passed over.
        if (!std::filesystem::exists(root / sub)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / sub)) {
            if (!e.is_regular_file()) continue;
            ReplayEverywhere(ReadFileBytes(e.path()), e.path().filename().string());
            ++files;
        }
    }
    // Without this a wrong root would pass with nothing replayed.
    EXPECT_GT(files, 0);
}

TEST(FuzzReplay, SeedsAndRandomDamage) {
    // The fixed seed gives the same damage on every run, so the round number in a failure label is
    // enough to repeat it.
    std::mt19937 rng(20261226);
    for (const auto& [format, image] : FuzzSeedImages()) {
        ReplayEverywhere(image.bytes, format + " seed");
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> b = image.bytes;
            const int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; ++i) b[rng() % b.size()] = uint8_t(rng());
            // About one round in four also cuts the image: 100 bytes become 0 to 99, so the empty
            // file can occur too.
            if (rng() % 4 == 0) b.resize(rng() % b.size());
            ReplayEverywhere(b, format + " damaged #" + std::to_string(round));
        }
    }
}

}  // namespace
}  // namespace orv::test
