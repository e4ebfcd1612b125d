// The tables behind the built-in English language, one file per area of the
// engine. A text number or key prompt number appears in one table only.
#pragma once

#include <cstdint>
#include <span>

namespace orv::english {

struct Text {
    uint16_t n;
    const char* text;
};

// A key prompt: its key character, its answer keys and its key text.
struct Key {
    uint16_t n;
    char ch;
    const char* keys;
    const char* text;
};

std::span<const Text> SessionTexts();
std::span<const Key> SessionKeys();
std::span<const Text> MessageTexts();
std::span<const Key> MessageKeys();
std::span<const Text> FileTexts();
std::span<const Key> FileKeys();

}  // namespace orv::english
