// The detection buffer and member lists, for the file viewer.
//
//     ArchiveBuffer buf;
//     int32_t n = ReadArchiveBuffer(path, buf);       // -1: cannot open
//     std::lock_guard lock(ArchiveListingLock());
//     if (ArchiveObj* obj = TheArchiveRegistry().Detect(path, buf, n)) {
//         for (const ArchiveEntry& e : ListArchive(*obj)) ...  // or walk it
//     }                                                        // by hand
//
// The member list is the calling order of archiveobj.h (Scan, FindFirst,
// GetEntry and FindNext until EndOfArchive); after ListArchive the object's
// archive-level fields (Tag, TypeName, Secured, SelfExtracting, Remark and
// the like) describe the archive.
#pragma once

#include <string_view>
#include <vector>

#include "archive/archiveobj.h"

namespace orv {

// Reads the first 25,600 bytes of the file `archiveName` into buffer, the
// rest of which is zero-filled; the bytes read, or -1 when the file cannot
// be opened.
int32_t ReadArchiveBuffer(std::string_view archiveName, ArchiveBuffer& buffer);

// Lists the archive obj has accepted (obj.ArchiveName set): Scan, then
// every member from FindFirst to EndOfArchive.
std::vector<ArchiveEntry> ListArchive(ArchiveObj& obj);

}  // namespace orv
