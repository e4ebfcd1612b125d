// The staging directory of one node's uploads, and the move of a checked
// upload into its file area.
//
// Uploads are received into a directory of the node's own, emptied before
// and after each upload, so the checks run on files no other node and no
// area listing sees. A file enters the area only when no file of its name is
// there yet: the move never replaces, and a refused copy is erased from the
// staging directory.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The node's staging directory: "UPSTAGE.<node>" in the node's working
// directory, with a trailing separator.
std::string UploadStagingDir(int node);
// Creates the directory when missing and erases every file in it. False
// when it cannot be made.
bool PrepareStagingDir(std::string_view dir);

enum class StageMove { kMoved, kExists, kBadName, kFailed };
// Moves the staged file `name` from `stagingDir` into `areaDir` under the
// same (sanitised) name. An existing file of that name in the area is never
// replaced: the staged copy is erased and kExists given. A failure (a full
// disk, a move across file systems that cannot be completed) erases the
// staged copy and leaves the area as it was.
StageMove MoveStagedUpload(std::string_view stagingDir, std::string_view name, std::string_view areaDir);

}  // namespace orv

namespace orv {

// True when `dir` is a directory no upload may be received or moved into:
// the system, message-base, semaphore or file-database directory (or the
// file database's HDR, IDX and TXT directories), or a directory inside the
// message-base directory or those three. Compared as canonical real paths,
// so another spelling, a "..", a symbolic link or the case of a letter does
// not get past it.
bool IsProtectedUploadDir(std::string_view dir);

}  // namespace orv
