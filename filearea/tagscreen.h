// The tagged-files screen: the files tagged for download with their sizes
// and totals; the caller adds files by name (one area, every area he may
// download from, or paths on disk), removes tags by number, range or name,
// or clears the list. Every change goes to the tag list at once.
#pragma once

#include <cstdint>
#include <string>

#include "boarddata/areas.h"
#include "boarddata/filedb.h"

namespace orv {

void EditTaggedFiles(int32_t area, bool groupOnly, bool searchAllAreas, bool pathMode, bool fromListing);
// False when nothing is tagged.
bool ShowTaggedFiles(bool fromListing);
void AskTagByName(int32_t area, bool groupOnly, bool searchAllAreas, bool pathMode);
void RemoveTags();
void AddTagsByName(std::string names, int32_t area, bool pathMode, bool searchAllAreas, bool groupOnly);
// False asks the search of further areas to end.
bool SearchAreaForTags(int32_t area, bool& searching, bool searchAllAreas, std::string& names);
bool OfferFileForTag(int32_t& count, const std::string& fileName, int32_t area, std::string& names, int32_t wordIndex,
                     const std::string& word, int32_t record, bool& areaShown, const FilesHdrRecord& header,
                     const FileAreaRecord& areaRecord);
// Tags what the words of `spec` name: files of area "/A=n" by mask, or
// paths with masks on disk (offered one by one, tagged as free when asked).
void TagFilesFromList(std::string spec, bool free);

}  // namespace orv
