// FileObj: the board's record-oriented file object.
//
// Every data file is reached through a FileObj, usually by way of the
// retrying helpers (fileretry.h) or the shared-file helpers (sharedfile.h).
// Positions and counts are in records of RecSize bytes. Only Create and Open
// record an error in LastError; the other operations report by their result.
// A FileObj belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Open modes: access in the low nibble, sharing in the high nibble.
inline constexpr int32_t kModeReadDenyWrite = 0x20;
inline constexpr int32_t kModeReadDenyNone = 0x40;
inline constexpr int32_t kModeWriteDenyNone = 0x41;
inline constexpr int32_t kModeReadWriteDenyNone = 0x42;

class FileObj {
public:
    int32_t Handle = -1;       // system handle; -1 while closed
    int32_t LockHandle = -1;   // copy of Handle for the byte-range locks
    int32_t Mode = kModeReadWriteDenyNone;
    std::string Name;          // the name as assigned (at most 255 characters)
    std::string NameZ;         // the name handed to the system
    int32_t RecSize = 1;
    bool IsOpen = false;
    int32_t LastError = 0;

    // The error of the last BlkWrite/BlkRead that did not transfer everything
    // asked (101 write fault, 112 disk full, or a read error); 0 otherwise.
    // Not part of LastError: the retry layer looks at it to tell a short or
    // refused write from a whole one.
    int32_t LastIoError = 0;

    FileObj() = default;                     // Init
    explicit FileObj(std::string_view name) { Assign(name); }
    ~FileObj();                              // Done
    FileObj(const FileObj&) = delete;
    FileObj& operator=(const FileObj&) = delete;

    void Assign(std::string_view name);
    bool Create(int32_t recSize);
    bool Open(int32_t recSize);
    bool OpenOrCreate(int32_t recSize);
    // Creates the file only when it does not exist yet (LastError 80 when it
    // does): the way to make a file whose name must not collide.
    bool CreateNew(int32_t recSize);
    // Opens the file, creating it when missing; never truncates.
    bool CreateIfMissing(int32_t recSize);

    // Counts in records; results in whole records transferred.
    int32_t BlkRead(void* buffer, int32_t count);
    int32_t BlkWrite(const void* buffer, int32_t count);

    void Seek(int32_t recNo);
    int32_t FilePos();
    int32_t FileSize();
    bool Eof();                              // FileSize <= FilePos
    bool Erase();

    // Text operations (RecSize 1).
    void Write(std::string_view s);
    void WriteLn(std::string_view s);        // appends s (at most 255) + CR LF
    void ReadLn(std::string& s);

    bool Close();                            // always true
    int32_t TakeError();
    void SetError(int32_t code) { LastError = code; }
    void Flush();
    void SetFileTime(int32_t stamp);         // packed DOS date/time
    int32_t GetFileTime();
    bool Rename(std::string_view newName);

    // The Linux path NameZ resolves to.
    std::string HostName() const;

    // The file pointer in bytes (0 while closed), and moving it back there:
    // the retrying writes use them to restart a block where it began.
    int64_t BytePos();
    void SetBytePos(int64_t pos);

private:
    bool OpenWith(int32_t recSize, int action);
};

}  // namespace orv
