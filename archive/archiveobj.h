// ArchiveObj: the base of the archive listers.
//
// Each archive format the file viewer can list is a type derived from
// ArchiveObj (formats.h). One object of each format is made at start-up and
// kept in the registry (registry.h); detection offers the first 25,600 bytes
// of a file to each object in registration order, and the first whose
// Detect accepts them lists the archive:
//
//     obj->ArchiveName = name;           // before Detect (DWC opens the file)
//     if (obj->Detect(buffer, bytesRead)) {
//         obj->ArchiveName = name;       // and again after it
//         obj->Scan();                   // settles Tag, TypeName, Secured, ...
//         obj->FindFirst();
//         while (!obj->EndOfArchive) {
//             ArchiveEntry e;
//             obj->GetEntry(e);          // show the member
//             obj->FindNext();
//         }
//     }
//
// detect.h wraps this sequence (ReadArchiveBuffer, ArchiveRegistry::Detect,
// ListArchive). The listers only read headers: nothing is unpacked and no
// CRC is checked. Each FindFirst/FindNext looks the file up afresh and reads
// at Position (through a window of the file that the object keeps while the
// file stays the same, see ArchiveFile); no handle is held between calls,
// all state lives in the object, and one object lists one archive at a time.
//
// Damaged files: every length is clamped to the bytes read and to its field,
// a header shorter than its fixed size ends the listing, every step must move
// Position forward inside the file, and at most 65,535 members are listed, so
// any file ends with EndOfArchive after bounded work and no member twice.
// Member names are raw bytes from the file (control bytes and backquotes
// included): show them through the session's outside-text path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Size of the detection buffer: the first bytes of a file, zero-filled.
inline constexpr int32_t kArchiveBufferSize = 25600;
using ArchiveBuffer = std::array<uint8_t, kArchiveBufferSize>;

// At most this many members are listed from one archive.
inline constexpr uint32_t kMaxArchiveMembers = 65535;

// Format numbers (ArchiveObj::FormatId).
enum ArchiveFormatId : uint8_t {
    kArchiveUnknown = 0,
    kArchiveArc = 1,
    kArchiveArj = 2,
    kArchiveDwc = 3,
    kArchiveHyper = 4,
    kArchiveLha = 5,
    kArchiveMdcd = 6,
    kArchiveZip = 7,
    kArchiveSqueeze = 8,
    kArchiveZoo = 9,
    kArchiveRar = 10,
};

// One member of an archive, as GetEntry hands it out.
struct ArchiveEntry {
    std::string Name;           // as stored, path included; at most 127 bytes
    uint32_t OriginalSize = 0;  // unpacked size in bytes
    uint32_t PackedSize = 0;    // packed size in bytes
    std::string Method;         // method text, as a rule 10 characters
    std::string Crc;            // "1234ABCD", or "ABCD    " for a 16-bit CRC
    std::string DateTime;       // "09:05:00 17-Mar-1994" (20 characters)
    std::string Security;       // "-SE" / "-AV" in a secured archive, else ""
    std::string Remark;         // "Deleted" for a deleted ZOO member, else ""
    bool operator==(const ArchiveEntry&) const = default;
};

// The Method text of a member with the directory attribute 0x10.
inline constexpr std::string_view kDirMethod = "<DIR>     ";
// The Method text of a method number outside a format's table.
inline constexpr std::string_view kUnknownMethod = "Unknown   ";
// DateTime of a format that keeps no DOS date (DWC).
inline constexpr std::string_view kUnsupportedDate = " Unsupported format ";

// "HH:MM:SS DD-Mon-YYYY" of a packed DOS date and time (date in the high
// word); "???" stands for a month outside 1-12. Always 20 characters.
std::string DosDateTimeText(uint32_t packed);
// A 32-bit CRC as 8 upper-case hexadecimal digits, high word first.
std::string Crc32Text(uint32_t crc);
// A 16-bit CRC as 4 upper-case hexadecimal digits and 4 blanks.
std::string Crc16Text(uint16_t crc);

// True when Buffer holds `signature` at an offset i with from <= i < to;
// pos is then the first such offset. The window is not limited by bytesRead
// (the buffer's unread tail is zeros); offsets whose signature would run
// past the buffer are not tested.
bool FindSignature(const ArchiveBuffer& buffer, int32_t bytesRead, int32_t from, int32_t to,
                   std::string_view signature, int32_t& pos);
// The file is a DOS program: it begins with "MZ".
bool IsDosProgram(const ArchiveBuffer& buffer);

class ArchiveFile;

// The bytes of an archive file read so far, kept by its lister between
// calls: a window of the file and who the file was (device, inode, size and
// time) when it was read. A call whose file no longer matches reads afresh.
struct ArchiveWindow {
    std::string name;      // ArchiveName the host path was resolved for
    std::string host;      // its Linux path
    bool known = false;    // device..mtime describe the file of `bytes`
    uint64_t device = 0, inode = 0;
    int64_t size = 0, mtime = 0;
    int64_t offset = 0;    // file offset of bytes[0]
    std::string bytes;
};

class ArchiveObj {
public:
    std::string ArchiveName;    // set by the caller before Detect and after it
    std::string Tag;            // "UNK", then the format's tag
    std::string TypeName;       // "* Unknown *", then the format's name
    uint8_t FormatId = kArchiveUnknown;
    int64_t Position = 0;       // offset of the next header to read
    bool Secured = false;       // authenticity mark on the archive
    bool SelfExtracting = false;  // the archive sits inside a DOS program
    bool HasDirectories = false;  // a member name held a path separator
    bool Encrypted = false;     // RAR: last file header flag 0x04; Squeeze: flag 0x08
    bool Solid = false;         // RAR main-header flag 0x08
    bool Locked = false;        // RAR main-header flag 0x04
    uint8_t Version = 0;        // version the archive needs (RAR, ARJ, ZIP)
    std::string Heading;        // column heading of the member fields
    std::string Separator;      // 75 characters of 0xCD runs and blanks
    std::string Remark;         // Squeeze volume label, else ""
    ArchiveEntry Entry;         // the current member
    bool EndOfArchive = false;  // no further member can be read
    bool SkipEntries = false;   // Scan in progress: Entry is not filled
    uint8_t SavedFileMode = 0;  // open mode in force before the current read
                                // (every read opens its own read-only handle,
                                // so there is no thread-wide mode to change)
    int32_t BytesRead = 0;      // bytes of the last block read

    virtual ~ArchiveObj() = default;
    ArchiveObj(const ArchiveObj&) = delete;
    ArchiveObj& operator=(const ArchiveObj&) = delete;

    // Reads the archive header (where there is one) and the first member
    // from Position; fills Entry unless SkipEntries.
    virtual void FindFirst() = 0;
    // Reads the member at Position, fills Entry unless SkipEntries, moves
    // Position on; sets EndOfArchive when no member could be read.
    virtual void FindNext() = 0;
    // Walks the archive without filling Entry to settle the archive-level
    // fields; Position, EndOfArchive and SkipEntries are as before afterwards.
    virtual void Scan();
    // The fourth slot: does nothing; no format overrides it.
    virtual void Reserved() {}
    // Re-initialises the object (all but ArchiveName), then tells whether
    // `buffer` (the first bytesRead bytes of ArchiveName, zero-filled) is this
    // format; on yes Position is where the archive starts.
    virtual bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) = 0;
    // Copies the current member.
    void GetEntry(ArchiveEntry& entry) const { entry = Entry; }

protected:
    ArchiveObj() { Init(); }
    // The base initialisation: every field but ArchiveName back to its
    // initial value. The formats then set their Tag, TypeName and FormatId.
    void Init();
    void InitAs(std::string_view tag, std::string_view typeName, uint8_t formatId);

    // The walk guard, shared by every format.
    // Called first by each FindFirst/FindNext: false (and EndOfArchive) when
    // the previous step could not move on or the member limit is reached.
    bool BeginStep();
    // Starts a fresh walk (FindFirst): clears the member count and the
    // stopped walk.
    void StartWalk();
    // Counts one member header taken.
    void CountMember() { ++members_; }
    // Counts one block passed over (RAR, Squeeze); false once too many.
    bool CountBlock() { return ++blocks_ <= kMaxArchiveMembers * 4u; }
    // Moves Position to `next` when that lies forward and inside the file;
    // otherwise the walk stops before the next step (the member just read
    // still counts). True when Position moved.
    bool Advance(uint64_t next, int64_t fileSize);
    // Ends the listing now.
    void End() { EndOfArchive = true; }
    // The member just read stands, but the walk cannot go on after it.
    void StopWalk() { stopped_ = true; }
    // A header read through `file`, counted in BytesRead.
    int32_t ReadBlock(ArchiveFile& file, int64_t pos, void* buf, int32_t n);

    // Entry fields of a member, shared by the formats. `name` is cut at its
    // first zero byte and to 127 bytes.
    static std::string MemberName(std::string_view raw);
    static std::string TableMethod(const std::string_view* table, std::size_t n, uint32_t method);
    template <std::size_t N>
    static std::string TableMethod(const std::array<std::string_view, N>& table, uint32_t method) {
        return TableMethod(table.data(), N, method);
    }

    ArchiveWindow window_;  // bytes of ArchiveName read so far; emptied by Detect

private:
    uint32_t members_ = 0;
    uint32_t blocks_ = 0;
    bool stopped_ = false;
};

// The archive file during one FindFirst/FindNext call.
//
// Each call looks the file up afresh. Reads go through the lister's window:
// blocks of 64 KB read with one open, seek, read and close, and used again
// by later calls while the file is the same one (same device, inode, size
// and modification time), so a walk over thousands of small headers costs
// one look-up per header, not an open and a close. No handle is kept
// between calls. A missing file reads nothing.
class ArchiveFile {
public:
    static constexpr int32_t kWindowSize = 65536;

    // Through the lister's window.
    ArchiveFile(ArchiveWindow& window, std::string_view archiveName);
    // Without a window: reads go straight to the file.
    explicit ArchiveFile(std::string_view archiveName);
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool IsOpen() const { return exists_; }
    int64_t Size() const { return size_; }
    // Reads up to n bytes at pos into buf; the count read (0 on failure, at
    // the end of the file, or for a position outside the file).
    int32_t ReadAt(int64_t pos, void* buf, int32_t n);

private:
    bool Load(int64_t pos, int32_t n);
    ArchiveWindow own_;
    ArchiveWindow* window_;
    bool exists_ = false;
    int64_t size_ = 0;
};

}  // namespace orv
