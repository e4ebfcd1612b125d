// Message and file area selection: the caller's current areas and groups
// (fields of his user record), moving them by menu options ("/M=+",
// "/MG=>" ...), the area and group lists (menu function 43), the selection
// screens (49, 50) and the caller's combined-area list (28, 44).
//
// Numbers the caller types and sees in the lists are positions (1-based
// record numbers) in messages.ra, files.ra, mgroups.ra or fgroups.ra; what
// is stored is the record's area or group number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The caller's current message area, file area and groups (user record).
// Setting the message area also sets the session's copy of it.
uint16_t CurrentMessageArea();
void SetCurrentMessageArea(uint16_t area);
void SetCurrentMessageGroup(uint16_t group);
void SetCurrentFileArea(uint16_t area);
void SetCurrentFileGroup(uint16_t group);

// Applies "/M=", "/MG=", "/F=" and "/FG=" (values "+", "-", ">", "<" or a
// number) and takes them out of the options. Installed as the menu
// executor's area-change hook by RegisterMessageAreaFunctions.
void ChangeAreaByOption(std::string& options);

// The next (previous) area the caller may use after (before) the current
// one, wrapping; with sameGroup only areas of his current group. Nothing
// changes when there is none.
void NextArea(bool isFile, bool sameGroup);
void PreviousArea(bool isFile, bool sameGroup);
// The same over the group files; `group` is the current group number and
// receives the new one.
void NextGroup(bool isFile, uint16_t& group);
void PreviousGroup(bool isFile, uint16_t& group);
// The first area of the current group that the caller may use.
void FirstAreaOfNewGroup(bool isMessage);

// The list of the areas the caller may read; marks: combined areas in the
// combined mode, else areas with new mail (unless "/NONEW").
void ListMessageAreas(std::string_view options, bool pressEnter, bool tryDisplayFile, bool combinedMode);
void ListFileAreas(std::string_view options, bool pressEnter, bool tryDisplayFile);
void ListGroups(std::string_view options, bool isMessage);

// Menu function 49.
void SelectMessageArea(std::string_view options);
// Menu function 50 on `fileArea` (the caller's current file area).
void SelectFileArea(std::string_view options, uint16_t& fileArea);
// The group selection screen; true when a group was chosen (it becomes the
// current group, and its first area the current area).
bool SelectGroup(std::string_view options, bool isMessage);

// Menu function 28.
void SelectCombinedAreas(std::string_view options);
// Menu function 44: select all areas, clear all, or leave the list.
void CombinedAreasMenu(std::string_view options);

bool IsCombinedArea(int32_t area);
// Takes the area out of the combined list, or puts it into the first free
// entry (nothing when all 200 are in use).
void ToggleCombinedArea(int32_t area);
// Whether the caller's last-read number lies below the area's highest.
bool AreaHasNewMail(int32_t area);

// The area list marks combined areas instead of new mail (session-wide).
bool& CombinedMarking();

}  // namespace orv
