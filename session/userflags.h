// The caller's 32 flags: four sets A to D of eight flags, one byte each in
// the user record (flag n of a set is bit n-1). A flag text names flags as
// letter-digit pairs ("A1B3"); a mark list adds an operation to each pair
// ("A1+ B2- C3*": set, clear, toggle).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

using UserFlagSets = std::array<uint8_t, 4>;

// True when every flag the text names is set (an empty text is true).
bool TestUserFlags(std::string_view flagText, const UserFlagSets& flags);
// Sets / clears each flag of the text, taken in pairs from its start; each
// change is logged ('>' "Flag a1 set ON" / "... set OFF", the pair as
// written). Pairs whose digit is not 1 to 8 are skipped.
void SetUserFlags(std::string_view flagText, UserFlagSets& flags);
void ClearUserFlags(std::string_view flagText, UserFlagSets& flags);
// Inverts each flag the text names; nothing is logged.
void ToggleUserFlags(std::string_view flagText, UserFlagSets& flags);
// A mark list: at most 201 marks of three characters, each followed by one
// separator; '+' sets, '-' clears, '*' toggles, anything else is ignored.
void ChangeUserFlags(std::string_view marks, UserFlagSets& flags);

}  // namespace orv
