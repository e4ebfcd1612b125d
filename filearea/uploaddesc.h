// Records for uploaded files: the caller describes each file (one line, or
// up to 20 lines with the line editor where the area asks for that),
// optionally protects it with a password, and the file gets its header
// record, long name and description in the area's database. Also putting
// given records into a database at a chosen place, and finding a record by
// name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boarddata/filedb.h"

namespace orv {

// False when the name is refused (nothing is written then). `shown` is the
// caller's: false before the first file of an upload.
bool EnterUploadDescription(const std::string& name, int32_t size, int32_t area, bool& shown);
// Puts `headers` before record `insertBefore` (1-based; 0 or past the end
// appends) by rebuilding the database; 0 on success, 9 without memory for
// the work, else the rebuild's failure (the database unchanged).
int32_t InsertInHdr(int32_t area, int32_t insertBefore, const std::vector<FilesHdrRecord>& headers);
// The 1-based record of the first file of that name (a mask when
// allowWildcards), -1 when none.
int32_t FindFileRecord(bool allowWildcards, std::string name, int32_t area);

}  // namespace orv
