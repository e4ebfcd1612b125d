// What the download and upload drivers need of the file areas above them
// (the tagged-files screen, upload descriptions, file records). The file
// areas' registration routine fills these; an unset hook does nothing and
// the driver goes on without it (an upload is still moved into its area and
// logged, only no description and no record is made).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boarddata/filedb.h"

namespace orv {

struct TransferAreaHooks {
    // The tagged-files screen of the download menu: the area to add from,
    // only the current file group, every area, names as disk paths, called
    // from a listing (the download menu passes false).
    std::function<void(int32_t area, bool groupOnly, bool searchAllAreas, bool pathMode, bool fromListing)>
        EditTaggedFiles;
    // Tags the files a path with a mask names (the download menu's given
    // list), as free files when asked.
    std::function<void(const std::string& spec, bool free)> TagFilesFromList;
    // Shows the tag list; false when nothing is tagged.
    std::function<bool(bool fromListing)> ShowTaggedFiles;
    // The description of one uploaded file, which lies in the area's
    // directory under `name` when this runs; it writes the file's record.
    // False refuses the file. `shown` is false before the first file of an
    // upload and is kept by the hook.
    std::function<bool(const std::string& name, int32_t size, int32_t area, bool& shown)> EnterUploadDescription;
    // The 1-based record number of a file in an area's database, -1 when
    // none.
    std::function<int32_t(bool allowWildcards, const std::string& name, int32_t area)> FindFileRecord;
    // Puts header records into an area's database before record
    // `insertBefore` (1-based; 0 appends); 0 on success.
    std::function<int32_t(int32_t area, int32_t insertBefore, const std::vector<FilesHdrRecord>& headers)>
        InsertInHdr;
};
TransferAreaHooks& GetTransferAreaHooks();

}  // namespace orv
