// Shared-file locks and whole-file record helpers.
//
// The message bases and the file database are written by several nodes and
// by the news server's session threads at once. They take byte-range locks
// with a bounded wait, repeat opens while access is denied, and read or write
// a block at a byte position of a named file in one call. A write the
// system takes short or refuses, and a whole-record read that gets fewer
// bytes than asked, are failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/fileobj.h"

namespace orv {

// Attempts of every repeating operation here (20).
extern std::atomic<int32_t> LockRetries;
// Pause in ms between two lock attempts that met a held range (100).
extern std::atomic<int32_t> LockRetryDelay;

// Assign(Name); true when the object holds no pending error.
bool AssignChecked(FileObj& F, std::string_view Name);
// Open(RecSize), repeated while the error is 5 (at most LockRetries times).
bool OpenShared(FileObj& F, int32_t RecSize);
// BlkRead into Done (records read), repeated while access is denied. True
// when the read met no error (a partial read is not an error here).
bool SharedBlockRead(FileObj& F, void* Buffer, int32_t Count, int32_t& Done);
// BlkWrite, repeated while access is denied. False (and the object's
// LastError set to 101 or 112) when the write was taken short or refused.
bool SharedBlockWrite(FileObj& F, const void* Buffer, int32_t Count);

// One lock / unlock request on a handle (1000 ms wait for the range).
// 0 = done, 33 = held by somebody else, 1 = not supported.
int32_t LockRange(int32_t Handle, int32_t Offset, int32_t Length);
int32_t UnlockRange(int32_t Handle, int32_t Offset, int32_t Length);
// Up to LockRetries attempts, LockRetryDelay ms apart while the range is
// held. 0 = locked (also when the file system has no locks), 33 = still held.
int32_t LockRegion(FileObj& F, int32_t Offset, int32_t Length);
int32_t UnlockRegion(FileObj& F, int32_t Offset, int32_t Length);
// The same on a system handle, for files not held in a FileObj (the message
// bases' own file handles).
int32_t LockRegion(int32_t Handle, int32_t Offset, int32_t Length);
int32_t UnlockRegion(int32_t Handle, int32_t Offset, int32_t Length);

// Size in bytes from a directory search (directories included); -1 when
// nothing is found.
int32_t FindFileSize(std::string_view Name);
// A directory search for Name (directories included) finds something.
// FileFound(dir + "nul") tests that a directory exists.
bool FileFound(std::string_view Name);

void CloseQuiet(FileObj& F);
// TakeError of the object; 0 when F is empty.
int32_t PendingFileError(const std::unique_ptr<FileObj>& F);
int32_t PendingFileError(FileObj* F);

// Reads Count bytes at byte Position. 0 = all Count bytes read; 8888 = the
// file does not exist (nothing is created); 100 = fewer bytes than Count
// were there; else the file error.
int32_t ReadFromFileAt(std::string_view Name, void* Buffer, int32_t Count, int32_t Position);
int32_t ReadFromFile(std::string_view Name, void* Buffer, int32_t Count);
// Writes Count bytes at byte Position, creating the file when missing.
// 0 = done; 101/112 when the write was taken short or refused.
int32_t WriteToFileAt(std::string_view Name, const void* Buffer, int32_t Count, int32_t Position);
int32_t WriteToFile(std::string_view Name, const void* Buffer, int32_t Count);
// Grows the file to NewSize bytes with zero bytes (a longer file is left
// alone). 0 = done; 10 = no buffer; 101/112 on a failed write.
int32_t ExtendFile(std::string_view Name, int32_t NewSize);

// Dir (with a backslash added) followed by a random 8.3 name of digits and
// letters. The name does not exist when it is handed out, and no two calls
// of this process get the same name.
std::string UniqueTempName(std::string_view Dir);

// Creates every missing directory of Path; true when it exists afterwards.
bool MakeDirPath(std::string_view Path);

}  // namespace orv
