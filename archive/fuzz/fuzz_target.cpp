// One lister under libFuzzer: built once per format with ORV_FUZZ_TYPE set
// to the lister's type (see run-fuzz.sh).
#include <cstdio>
#include <cstdlib>

#include "archive/formats.h"
#include "archive/tests/fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orv::ORV_FUZZ_TYPE obj;
    const std::string broken = orv::test::FuzzOneInput(obj, data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "listing rule broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
