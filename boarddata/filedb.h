// The file database of a file area: fdb<area>.hdr (one FilesHdrRecord per
// file), fdb<area>.idx (a parallel FilesIdxRecord per file, for searching)
// and fdb<area>.txt (descriptions and long names, each followed by a zero
// byte), in the HDR, IDX and TXT sub-directories of the configured
// file-database directory.
//
// The database is shared by every node: reads take no lock; every append or
// rewrite happens under a lock of the .hdr file's first record. Appends take
// the lock first and find the end under it, so two nodes uploading at once
// never write one record over the other, and a description's offset is
// taken under the same lock. A rebuild (PackFileBase) holds the lock until
// the new files have replaced the old ones; a writer that was waiting for the
// lock notices the replacement and works on the new files.
//
// Index records are derived from the header record by BuildIdxRecord: the
// name is the header's 8.3 name as stored (the search compares names as
// they stand), each keyword is trimmed and keyed with CrcString, and an
// empty keyword gets the key 0, which no search text matches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/fileobj.h"
#include "core/record.h"

namespace orv {

struct FilesHdrRecord : FixedRecord<194> {
    // Attribute bits (offset 71).
    static constexpr unsigned kAttrFree = 2, kAttrNotAvailable = 3, kAttrAltList = 5;

    std::string Name() const { return GetPStr(0, 12); }
    void SetName(std::string_view s) { SetPStr(0, 12, s); }
    int32_t Size() const { return GetI32(13); }
    void SetSize(int32_t v) { SetI32(13, v); }
    int32_t Field17() const { return GetI32(17); }
    void SetField17(int32_t v) { SetI32(17, v); }
    std::string Uploader() const { return GetPStr(21, 35); }
    void SetUploader(std::string_view s) { SetPStr(21, 35, s); }
    int32_t UploadDate() const { return GetI32(57); }
    void SetUploadDate(int32_t v) { SetI32(57, v); }
    int32_t FileDate() const { return GetI32(61); }
    void SetFileDate(int32_t v) { SetI32(61, v); }
    int32_t LastDownload() const { return GetI32(65); }
    void SetLastDownload(int32_t v) { SetI32(65, v); }
    uint16_t TimesDownloaded() const { return GetU16(69); }
    void SetTimesDownloaded(uint16_t v) { SetU16(69, v); }
    uint8_t Attribute() const { return GetU8(71); }
    void SetAttribute(uint8_t v) { SetU8(71, v); }
    std::string Password() const { return GetPStr(72, 15); }
    void SetPassword(std::string_view s) { SetPStr(72, 15, s); }
    // i = 0..4.
    std::string Keyword(int i) const { return GetPStr(88 + 16 * std::size_t(i), 15); }
    void SetKeyword(int i, std::string_view s) { SetPStr(88 + 16 * std::size_t(i), 15, s); }
    uint16_t Cost() const { return GetU16(168); }
    void SetCost(uint16_t v) { SetU16(168, v); }
    // -1: no description.
    int32_t DescOffset() const { return GetI32(170); }
    void SetDescOffset(int32_t v) { SetI32(170, v); }
    // 0: no long name.
    int32_t LongNameOffset() const { return GetI32(174); }
    void SetLongNameOffset(int32_t v) { SetI32(174, v); }
};
static_assert(sizeof(FilesHdrRecord) == 194);

struct FilesIdxRecord : FixedRecord<41> {
    std::string Name() const { return GetPStr(0, 12); }
    void SetName(std::string_view s) { SetPStr(0, 12, s); }
    int32_t UploadDate() const { return GetI32(13); }
    void SetUploadDate(int32_t v) { SetI32(13, v); }
    int32_t KeywordKey(int i) const { return GetI32(17 + 4 * std::size_t(i)); }
    void SetKeywordKey(int i, int32_t v) { SetI32(17 + 4 * std::size_t(i), v); }
    int32_t DescOffset() const { return GetI32(37); }
    void SetDescOffset(int32_t v) { SetI32(37, v); }
};
static_assert(sizeof(FilesIdxRecord) == 41);

inline constexpr int32_t kFdbWindow = 20;          // records per read window
inline constexpr int32_t kFdbDescBufferSize = 10240;

// "<fdbdir>HDR\fdb<area>.hdr" (kind "HDR", "IDX" or "TXT"), from the
// configured file-database directory.
std::string FdbFileName(int32_t area, std::string_view kind);
std::string FdbFileName(const std::string& fdbDir, int32_t area, std::string_view kind);

// True when the name does not fit 8.3: longer than 12 characters, an
// extension longer than 3, a comma or a second dot.
bool IsLongFileName(std::string_view name);

// Asked in a board node each time the header lock is refused: true retries
// (up to 10 attempts in all). Unset, or outside a node, a refusal ends the
// attempt at once.
extern std::function<bool()> FdbLockRefusedQuestion;

struct PackCallback;

class FdbFileObj {
public:
    FdbFileObj() = default;
    virtual ~FdbFileObj();
    FdbFileObj(const FdbFileObj&) = delete;
    FdbFileObj& operator=(const FdbFileObj&) = delete;

    // Opens the area's three files (read only), creating missing ones when
    // asked. Errors are kept in the object (GetError); an unopenable database
    // reads as empty records.
    void Init(int32_t area, bool create);
    void Done();

    // Makes record n (0-based) current, loading a 20-record window from n
    // when n lies outside the present one. Records past the end read empty.
    void Read(int32_t n);

    std::string GetShortName() const { return hdr_.Name(); }
    // The long name when one is stored, else the 8.3 name.
    std::string GetFileName();
    std::string GetUploader() const { return hdr_.Uploader(); }
    std::string GetPassword() const { return hdr_.Password(); }
    uint16_t GetCost() const { return hdr_.Cost(); }
    uint8_t GetAttribute() const { return hdr_.Attribute(); }
    bool UseAltListFormat() const { return hdr_.GetBit(71, FilesHdrRecord::kAttrAltList); }
    int32_t GetDescOffset() const { return hdr_.DescOffset(); }
    bool IsEmpty() const { return hdr_.Name().empty(); }
    int32_t CurrentRecord() const { return current_ + 1; }  // 1-based
    int32_t RecordCount();
    int32_t GetAreaNum() const { return area_; }
    int32_t GetError() const { return error_; }
    const FilesHdrRecord& Header() const { return hdr_; }
    const FilesIdxRecord& Index() const { return idx_; }

    // Descriptions: load one (offset -1 loads nothing), then take its lines.
    void LoadDescription(int32_t offset);
    // The next line: up to the next line feed, carriage returns dropped; a
    // longer line is broken after its last blank within the width.
    std::string GetDescLine(int32_t width);
    bool EndOfDescription() const;
    // The loaded description (without its zero byte).
    std::string CopyDescription() const;

    // Appends text and a zero byte to the .txt file; its offset, or -1 for
    // an empty text or an I/O error. Texts are cut to 10239 characters.
    int32_t AppendDescription(std::string_view text);
    // A name that fits 8.3 becomes `shortName` and gives -1; otherwise the
    // name is stored (never at offset 0) and its offset returned.
    int32_t StoreLongName(std::string_view name, std::string& shortName);
    static void BuildIdxRecord(const FilesHdrRecord& hdr, FilesIdxRecord& idx);
    // Appends a header and its index record; false when the lock could not
    // be had or a write failed (nothing is half-written then).
    bool AddRecord(const FilesHdrRecord& hdr);
    // Rewrites header n (the index record stays).
    bool WriteHdrRecord(int32_t n, const FilesHdrRecord& hdr);

protected:
    explicit FdbFileObj(int32_t openMode) : mode_(openMode) {}

private:
    friend bool PackFileBase(FdbFileObj&, const PackCallback&, bool, int32_t);
    bool OpenFiles(bool create);
    void CloseFiles();
    void DropCaches();
    bool LockHeader();
    // The open files are still the ones their names lead to.
    bool FilesCurrent() const;
    void UnlockHeader();
    int32_t AppendDescriptionLocked(std::string_view text);

    int32_t mode_ = kModeReadDenyNone;
    int32_t error_ = 0;
    int32_t area_ = 0;
    bool create_ = false;
    int32_t first_ = -1, last_ = -1;
    std::array<FilesIdxRecord, kFdbWindow> idxCache_{};
    std::array<FilesHdrRecord, kFdbWindow> hdrCache_{};
    FilesHdrRecord hdr_{};
    FilesIdxRecord idx_{};
    std::string desc_;                 // the loaded description block
    int32_t descOffset_ = -1;          // file offset of desc_
    int32_t descPos_ = -1;             // read position in desc_ (-1 at start)
    int32_t current_ = 0;
    int lockDepth_ = 0;
    std::unique_ptr<FileObj> hdrFile_, idxFile_, txtAppend_, txtRead_;
};

// The same object, opening its files for reading and writing.
class FdbEditObj : public FdbFileObj {
public:
    FdbEditObj() : FdbFileObj(kModeReadWriteDenyNone) {}
};

// What a rebuild hands its callback for every record: the description (up
// to 10240 bytes from its offset, "" for none), the new header and index
// files (the index file is null without an index), and copies of the
// records. The callback appends what is to be kept.
struct PackCallback {
    std::function<void(const std::string& description, FileObj& newHdr, FileObj* newIdx,
                       FilesIdxRecord& idx, FilesHdrRecord& hdr)> Keep;
};

// Rebuilds the database through the callback into temporary files beside
// the old ones ("$<area>.000" to ".003"), then renames them over the old
// files while still holding the header lock, and reopens the database. The
// old files stay whole until the new ones replace them; a failure leaves
// the old database as it was. False when nothing was replaced.
bool PackFileBase(FdbFileObj& db, const PackCallback& callback, bool withIndex, int32_t area);

}  // namespace orv
