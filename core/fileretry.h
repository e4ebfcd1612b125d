// Retrying data-file access and the fatal file-error report.
//
// The board's data files are shared by several processes; every access goes
// through these operations, which try a failed step up to FileRetries + 1
// times in a row without a pause. The pattern of a caller:
//     std::unique_ptr<FileObj> f;
//     if (OpenFileRetry(f, name, sizeof rec, 0x40, false, false) != 0) {
//         CloseFileRetry(f); return; }
//     SeekRetry(*f, n); BlockReadRetry(*f, &rec, 1); CloseFileRetry(f);
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/fileobj.h"

namespace orv {

// Extra attempts of every retrying operation (so 7 attempts in all).
inline constexpr uint8_t FileRetries = 6;

// Opens Name into a new object in F. A name that is blank (codes 0..32 at
// both ends removed) gives 2 at once and leaves F untouched. On failure F
// still holds the object; dispose it with CloseFileRetry. With Create, a
// missing file is created (an existing one is never truncated). With Report,
// a failure ends the program through ReportFileError.
int32_t OpenFileRetry(std::unique_ptr<FileObj>& F, std::string_view Name, int32_t RecSize,
                      int32_t Mode, bool Create, bool Report);

// 0, or 100 when no record at all was read. A partial read is success.
int32_t BlockReadRetry(FileObj& F, void* Buffer, int32_t Count);
// 0 when every record was written; 101 (write fault) or 112 (disk full) when
// the system took the write short or refused it.
int32_t BlockWriteRetry(FileObj& F, const void* Buffer, int32_t Count);
int32_t SeekRetry(FileObj& F, int32_t RecNo);

// The same on the holder; an empty holder gives 6 (invalid handle).
int32_t BlockReadRetry(std::unique_ptr<FileObj>& F, void* Buffer, int32_t Count);
int32_t BlockWriteRetry(std::unique_ptr<FileObj>& F, const void* Buffer, int32_t Count);
int32_t SeekRetry(std::unique_ptr<FileObj>& F, int32_t RecNo);

// Closes and disposes the object (F becomes empty). Nothing happens when F
// is empty or the object's name is empty (that object is kept).
void CloseFileRetry(std::unique_ptr<FileObj>& F);

// Three '!' lines to the system log, two lines on the console, then the
// program ends with the errorlevel (255 when it is still 0). Exit procedures
// run.
[[noreturn]] void ReportFileError(std::string_view Msg, std::string_view FileName, int32_t ErrorNo);

}  // namespace orv
