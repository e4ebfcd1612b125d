// Showing a file of a file area: the member list of an archive (or the
// board's external viewer), the size and colours of a GIF picture, or the
// file itself as a display file; from a listing page (ViewFile) or from the
// menu (functions 34, 38 and 39).
#pragma once

#include <cstdint>
#include <string>

#include "archive/archiveobj.h"

namespace orv {

// Set when the detection buffer could not be had; the listing's viewer then
// does not fall back to showing the file as text.
bool& NoMemoryForViewing();

// The listing page's viewer: asks which entry (number or name), its
// password when it has one, and shows the file.
void ViewFile();
// The entry number (1 to 99) of the page entry called `name` (a mask
// allowed; long names compared when `name` is long), 0 when none.
int32_t FindListedFile(std::string name);

// Menu function 34 and the listing's viewer: true when something was shown.
// `data` names the area (its number, or "/F" for the caller's current one).
bool ViewArchive(const std::string& data, bool ask, std::string name);
// Menu function 38: the file through the display-file rules of its area
// ("/BINARY" in data sends it as it is).
bool ViewTextFile(std::string data, bool ask, std::string name);
// Menu function 39: a display file, of an area when data holds "/A=n".
void TypeAreaFile(std::string data);

// The lister that recognises the file, or nullptr. Hold
// ArchiveListingLock() from here until the listing is done.
ArchiveObj* DetectArchive(const std::string& path);
bool ReadGifHeader(const std::string& path, int32_t& width, int32_t& height, int32_t& colours);

// One member line of an archive listing (zero sizes are raised to 1 in
// `entry`).
std::string ArchiveEntryLine(ArchiveEntry& entry);
void ShowArchiveEntry(ArchiveEntry& entry);

}  // namespace orv
