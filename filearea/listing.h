// The file listing: a plain listing of one area and the keyword, new-files
// and file-name searches over one, several or every area, with numbered
// entries to tag files by number, range or mask; and the plain directory
// listing of an area's path or an attachment directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "filearea/template.h"

namespace orv {

// Listing modes: the search modes of the match (search.h) with 0 plain.
struct ListOptions {
    std::string Template{};     // "/A=": the rest of the data
    bool Tagging = false;       // "/T"
    bool GroupOnly = false;     // "/FG"
    uint16_t Group = 0;         // "/FG=n"; 0: the caller's current group
    bool Quick = false;         // "/Q"
    bool CurrentArea = false;   // "/F"
    int32_t Area = 0;           // plain listing: the area
    std::string Areas{};        // searches: the remaining words, areas in order
};
ListOptions ParseListOptions(std::string data, int mode);

// False for files kept out of every listing (attribute bits 0 and 1) and for
// files of the alternative template unless the configuration lists them.
bool IsListable(uint8_t attribute);

// Where the listing reaches the viewer and the tagged-files screen; unset
// hooks leave those answers without effect.
struct ListingHooks {
    std::function<void()> ViewFile;
    // The caller's current (or last listed) area.
    std::function<void(int32_t area)> EditTaggedFiles;
};
ListingHooks& GetListingHooks();

void ListFiles(const std::string& data, int mode, bool ask);
// The tagging question over the numbered entries of the page.
void TagFromListing();
// Tags the entries an answer names ("3,5-7 *.ZIP"); false when the tag list
// was full.
bool TagEntriesFromAnswer(const std::string& answer);
void ListDirectory(const std::string& data, bool attach);

}  // namespace orv
