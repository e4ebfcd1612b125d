/*
 * Packs the same three members with the builder of each format, and again with variants such as a
 * self-extracting offset or another header level. Each image is paired with a format name that
 * repeats where a format has several images, so it is a label and not a unique key. The replay
 * test lists these images whole and then damaged.
 */
#include "archive/tests/fuzzseeds.h"

namespace orv::test {

std::vector<std::pair<std::string, ArchiveImage>> FuzzSeedImages() {
    const std::vector<ArchiveMember> m = {
        {.name = "README.TXT", .data = "hello", .method = 1, .lhaMethod = "-lh5-"},
        {.name = "DIR\\SUB/FILE.BIN", .data = std::string(40, '\x01'), .method = 2, .attr = 0x10},
        {.name = "Z", .data = "", .method = 8, .deleted = true},
    };
    std::vector<std::pair<std::string, ArchiveImage>> v;
    v.emplace_back("zip", BuildZip(m));
    v.emplace_back("zip", BuildZip(m, {.avField = true}));
    // 14100 lies within the 14000 to 16000 range where ZipArchiveObj::Detect looks for the
    // signature in a DOS program.
    v.emplace_back("zip", BuildZip(m, {.sfxOffset = 14100}));
    v.emplace_back("arj", BuildArj(m, {.flags = 0x40, .arjExtHeader = "EXT"}));
    v.emplace_back("arj", BuildArj(m, {.sfxOffset = 6100}));
    v.emplace_back("lha", BuildLha(m));
    v.emplace_back("lha", BuildLha(m, {.lhaLevel = 1}));
    v.emplace_back("lha", BuildLha(m, {.sfxOffset = 300}));
    v.emplace_back("rar", BuildRar(m, {.flags = 0x2C, .rarExtraBlock = true}));
    v.emplace_back("rar", BuildRar(m, {.sfxOffset = 6500}));
    v.emplace_back("arc", BuildArc(m));
    v.emplace_back("arc", BuildArc(m, {.sfxOffset = 8500}));
    v.emplace_back("zoo", BuildZoo(m));
    v.emplace_back("zoo", BuildZoo(m, {.sfxOffset = 2410}));
    v.emplace_back("sqz", BuildSqz(m, {.flags = 0x0C, .volumeLabel = "VOLUME"}));
    v.emplace_back("sqz", BuildSqz(m, {.sfxOffset = 20600}));
    v.emplace_back("hyper", BuildHyper(m));
    v.emplace_back("dwc", BuildDwc(m));
    v.emplace_back("mdcd", BuildMdcd(m));
    return v;
}

}  // namespace orv::test
