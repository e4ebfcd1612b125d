// File and path helpers: whole files by name, copies and moves, wildcard
// matching, directories and the DOS-style path-string operations.
//
// Path strings stay in DOS form ("C:\BBS\FILES\"); they are translated to
// Linux paths only where a name reaches the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fileobj.h"

namespace orv {

// The stamp reported for a file that cannot be opened: 1980-01-01 19:00:00.
inline constexpr int32_t kMissingFileStamp = 0x219800;

// Files by name ------------------------------------------------------------

// A name ending in '\' is a directory test; other names are looked up with a
// directory search that does not match directories.
bool FileExist(std::string_view Name);
// Size in records of RecSize bytes; 0 when the file cannot be opened.
int32_t SizeOfFile(std::string_view Name, int32_t RecSize);
// Packed DOS date/time of the file; kMissingFileStamp when it cannot be opened.
int32_t FileStampOf(std::string_view Name);
// MM-DD-YY of the file's date; "01-01-80" when it does not exist.
std::string FileDateStr(std::string_view Name);
void TouchFile(std::string_view Name);
bool EraseFile(std::string_view Name);
// Deletes every file matching Mask; with RemoveDir the directory of the mask
// is removed afterwards (errors ignored).
void EraseFiles(std::string_view Mask, bool RemoveDir);
// Files (not directories) matching "*.*" in Dir.
int32_t CountFilesIn(std::string_view Dir);

// Copies in 1024-byte blocks. False when a file cannot be opened or a block
// cannot be written whole (the partial destination is removed).
bool CopyFileObj(std::string_view Source, std::string_view Dest, bool CopyDate);
// Copies in 32768-byte blocks. With ShowErrors, failures are shown to the
// caller (language texts 53, 54, 55) through the copy-error hook. False on
// any read or write failure (the partial destination is removed).
bool CopyFileBlocks(std::string_view Source, std::string_view Dest, bool CopyDate, bool ShowErrors);

// Moves the object's file. Across file systems the file is copied, the copy
// checked for its full size, and only then the source erased; a target that
// exists is refused. F is closed and carries NewName on success, its old
// name on failure.
bool MoveFileObj(FileObj& F, std::string_view NewName);
// MoveFileObj on a temporary object; the outcome is not reported.
void MoveFile(std::string_view OldName, std::string_view NewName);

// Plain files. This system has one file object, so a "plain run-time file"
// is a FileObj used without the retry layer.
// The same as MoveFileObj.
bool MoveFileVar(FileObj& F, std::string_view NewName);
// Create (truncating) / open the assigned file with a record size; true on
// success.
bool RewriteUntyped(FileObj& F, int32_t RecSize);
bool ResetUntyped(FileObj& F, int32_t RecSize);
// Size in bytes of the open file / seek to a byte position, whatever the
// record size (the record size is kept).
int32_t ByteFileSize(FileObj& F);
void ByteSeek(FileObj& F, int32_t Pos);

// DOS-style match of a name against a mask ('*', '?').
bool MatchWildcard(std::string_view Mask, std::string_view Name);

// Free bytes of drive A..Z; another character means the current directory's
// file system.
int64_t DiskFreeOf(char Drive);
std::string CurrentDir();
// Directory of the running program with a trailing separator.
std::string GetStartupDir();
// Value of ORVANE, else of RA; empty when neither is set.
std::string GetSystemDir();
// Always empty on this platform.
std::string GetVolumeLabel(char Drive);
// Scroll Lock in the keyboard's shift state (bit 4).
inline constexpr uint8_t kShiftScrollLock = 0x10;
// True when any bit of Mask is set in the keyboard's shift state. Of its
// bits only Scroll Lock is known (the console's state); a terminal program
// sees no shift, control or alt keys held.
bool ShiftKeyDown(uint8_t Mask);

// Path strings ---------------------------------------------------------------

std::string AddBackslash(std::string_view S);      // unless it ends in '\' or ':'
std::string WithBackslash(std::string_view S);     // unless it ends in '\'
void ForceBackslash(std::string& S);               // empty stays empty; max 255
std::string AddDirSeparator(std::string_view S);   // unless empty or ends in '\', '/', ':'
std::string NoBackslash(std::string_view S);       // trailing '\' removed; "\" kept
std::string DirPart(std::string_view S);           // with its trailing backslash
std::string FileNamePart(std::string_view S);      // '/' counts as '\'
std::string FileExtOf(std::string_view S);         // without the dot
std::string StripExt(std::string_view S);
std::string RdxFileName(std::string_view S);       // extension replaced by ".rdx"
bool IsFtpPath(std::string_view S);                // begins with "FTP://", any case

}  // namespace orv
