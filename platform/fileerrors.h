// File error numbers used throughout the file layer.
//
// Every file operation reports the numbers the board's data layer tests
// (2 file not found, 5 access denied, 33 lock violation, ...). They are
// translated from errno in exactly one table (fileerrors.cpp).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv::platform {

enum FileError : int32_t {
    kFileOk = 0,
    kErrLockUnsupported = 1,  // a lock call the file system cannot do
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNoBuffer = 10,        // a buffer could not be allocated
    kErrNotSameDevice = 17,   // a move across file systems
    kErrSharingViolation = 32,
    kErrLockViolation = 33,
    kErrFileExists = 80,
    kErrInvalidParameter = 87,
    kErrNothingRead = 100,
    kErrWriteFault = 101,
    kErrDiskFull = 112,
    kErrInvalidName = 123,
    kErrMissingFile = 8888,   // whole-file read of a file that does not exist
};

// The file error number for an errno value. ENOENT gives 2 (file not found);
// callers that know the directory is missing use FileErrorForPath.
int32_t FileErrorFromErrno(int err);

// As FileErrorFromErrno, but ENOENT/ENOTDIR become 3 (path not found) when
// the directory part of hostPath does not exist.
int32_t FileErrorForPath(int err, std::string_view hostPath);

}  // namespace orv::platform
