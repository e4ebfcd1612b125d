// Message area selection: the area list (menu function 43), choosing the
// current area by its position in messages.ra (49), and the caller's
// combined-area list (28).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// The list of the areas the caller may read; marks: combined areas in the
// combined mode, else areas with new mail (unless "/NONEW").
void ListMessageAreas(std::string_view options, bool pressEnter, bool tryDisplayFile, bool combinedMode);
// Menu function 49.
void SelectMessageArea(std::string_view options);
// Menu function 28.
void SelectCombinedAreas(std::string_view options);

bool IsCombinedArea(int32_t area);
// Takes the area out of the combined list, or puts it into the first free
// entry (nothing when all 200 are in use).
void ToggleCombinedArea(int32_t area);
// Whether the caller's last-read number lies below the area's highest.
bool AreaHasNewMail(int32_t area);

}  // namespace orv
