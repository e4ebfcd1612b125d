/*
 * Turns a finished upload into a record in an area's file database, and splices or looks up
 * records there. EnterUploadDescription gathers everything from the caller first, then updates the
 * user's counters and writes the long name, the description and the header, in that order, because
 * the header holds the offsets of the other two. InsertInHdr works through a rebuild whose
 * callback writes the new headers at the chosen place. FindFileRecord opens the database read by
 * read and returns a 1-based number, the same counting that InsertInHdr expects.
 */
#include "filearea/uploaddesc.h"

#include <new>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/datetime.h"
#include "core/filehelpers.h"
#include "core/stringarray.h"
#include "core/strings.h"
#include "filearea/filetexts.h"
#include "session/context.h"
#include "session/lineeditor.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"
#include "transfer/uploadchecks.h"

namespace orv {

namespace {

constexpr int32_t kMaxEditorLines = 20;
constexpr std::size_t kDescriptionBuffer = 10240;
constexpr uint8_t kAttrNotListed = 0x02, kAttrNotAvailable = 0x08;

// The counter is an int because a range may end at 255, which a char counter could not step past
// to end the loop.
CharSet Range(int from, int to) {
    CharSet s;
    for (int c = from; c <= to; ++c) s.Add(char(c));
    return s;
}

// Cuts after the last slash, backslash or colon, so "C:\UP\A.ZIP" gives "A.ZIP"; a name without
// any of them comes back whole.
std::string NamePart(const std::string& name) {
    std::size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

}  // namespace

// Also returns false when OffLine is found set after a prompt. Counters and records are written
// only after the last of those checks, so a caller who drops out leaves neither behind.
bool EnterUploadDescription(const std::string& name, int32_t size, int32_t area, bool& shown) {
    OutputState& o = Out();
    if (!CheckBadFiles(NamePart(name))) return false;
    FileAreaRecord rec;
    ReadFileAreaRecord(rec, uint32_t(area), true);
    std::string password;
    WriteOutput("`A12:");
    OutputNewLine();
    if (!shown) {
        WriteOutput(FileText(190));
        OutputNewLine();
        PressEnter(true, true);
        shown = true;
    }
    StringArrayObj lines(kMaxEditorLines + 1);
    int32_t maxLines = 1;
    if (rec.EditorDescriptions()) {
        do {
            // The limit is set again on each round because maxLines is also what the loop tests
            // after EditLines. The round repeats until the first line holds more than blanks.
            maxLines = kMaxEditorLines;
            EditLines(FileText(191) + " " + name, maxLines, lines, 0);
            if (o.OffLine) return false;
        } while (!(maxLines > 0 && !TrimStr(lines.Get(1)).empty()));
        maxLines -= 1;
    } else {
        const CharSet typed = Range(32, 255);
        std::string line = lines.Get(1);
        do {
            OutputNewLine();
            std::string shownName = name;
            // Pads short names so the colons line up; longer names are not cut.
            if (shownName.size() < 14) shownName.resize(14, ' ');
            WriteOutput("`A2:" + FileText(191) + " `A3:");
            WriteOutsideText(shownName);
            WriteOutput("`A15::");
            InputString(line, 40, 40, typed, false, false, false, false);
            if (o.OffLine) return false;
        } while (TrimStr(line).empty());
        lines.Put(1, line);
        maxLines = 1;
    }
    if (rec.UploadPasswords() && FileAskYesNo(624)) {
        if (o.OffLine) return false;
        OutputNewLine();
        WriteOutput(FileText(60));
        InputString(password, 15, 15, Range(32, 254), false, true, false, false);
    }
    if (o.OffLine) return false;
    UserRecord user = CurrentUser();
    user.SetI32(460, user.Uploads() + 1);              // uploads
    // Whole kilobytes only: 2047 bytes count as 1 and 1023 bytes as 0.
    user.SetI32(468, user.UploadsKb() + size / 1024);  // kilobytes uploaded
    SetCurrentUser(user);
    const std::string full = rec.Path() + name;
    // Must come before FileStampOf below, so that the record carries the file's new date.
    if (GlobalConfigRecord().SetUploadDateNow()) TouchFile(full);

    FilesHdrRecord hdr;
    hdr.SetName(name.substr(0, 12));
    hdr.SetSize(size);
    hdr.SetField17(-1);
    hdr.SetUploader(user.Name());
    const int32_t now = int32_t(CurrentPackedTime());
    hdr.SetUploadDate(now);
    hdr.SetLastDownload(now);
    hdr.SetFileDate(FileStampOf(full));
    hdr.SetPassword(password);
    hdr.SetCost(rec.DefaultCost());
    hdr.SetDescOffset(-1);
    {
        FdbEditObj db;
        db.Init(area, true);
        // The name cut to 12 characters goes in, and what shortName holds after the call becomes
        // the record's name.
        std::string shortName = hdr.Name();
        hdr.SetLongNameOffset(db.StoreLongName(name, shortName));
        hdr.SetName(shortName);
        db.Done();
    }
    std::string first = lines.Get(1);
    // A leading slash marks the file as not listed and not available, and is then dropped: "/Test"
    // is stored as "Test". A single line of just "/" leaves no text, so the offset stays -1.
    if (!first.empty() && first[0] == '/') {
        hdr.SetAttribute(uint8_t(hdr.Attribute() | kAttrNotListed | kAttrNotAvailable));
        lines.Put(1, first.substr(1));
    }
    std::string text;
    for (int32_t i = 1; i <= maxLines && text.size() < kDescriptionBuffer; ++i) text += lines.Get(i);
    // Keeps the text to 10239 bytes, one less than the buffer size, even when the last line added
    // ran past it.
    if (text.size() > kDescriptionBuffer - 1) text.resize(kDescriptionBuffer - 1);
    FdbEditObj db;
    db.Init(area, true);
    hdr.SetDescOffset(text.empty() ? -1 : db.AppendDescription(text));
    db.AddRecord(hdr);
    db.Done();
    return true;
}

int32_t InsertInHdr(int32_t area, int32_t insertBefore, const std::vector<FilesHdrRecord>& headers) {
    std::vector<FilesHdrRecord> work;
    try {
        // Copied before the database is opened, so running out of memory here returns 9 with
        // nothing touched.
        work = headers;
    } catch (const std::bad_alloc&) {
        return 9;
    }
    bool inserted = false;
    int32_t written = 0;
    PackCallback cb;
    cb.Keep = [&](const std::string&, FileObj& newHdr, FileObj* newIdx, FilesIdxRecord& idx, FilesHdrRecord& hdr) {
        // written counts the records put out so far. With insertBefore 3, the third call finds
        // written at 2, writes the new headers and then the old third record. The inserted flag
        // keeps them from going in twice.
        if (!inserted && insertBefore - 1 == written) {
            inserted = true;
            for (const FilesHdrRecord& h : work) {
                newHdr.BlkWrite(h.data(), int32_t(h.size()));
                if (newIdx) {
                    FilesIdxRecord x;
                    FdbFileObj::BuildIdxRecord(h, x);
                    newIdx->BlkWrite(x.data(), int32_t(x.size()));
                }
                ++written;
            }
        }
        newHdr.BlkWrite(hdr.data(), int32_t(hdr.size()));
        if (newIdx) newIdx->BlkWrite(idx.data(), int32_t(idx.size()));
        ++written;
    };
    FdbEditObj db;
    db.Init(area, true);
    int32_t result = 0;
    if (db.RecordCount() > 0 && insertBefore > 0) result = PackFileBase(db, cb, true, area) ? 0 : 1;
    // Reached for an empty database, for 0, and for a place past the end. After a failed rebuild
    // nothing is appended.
    if (result == 0 && !inserted)
        for (const FilesHdrRecord& h : work) db.AddRecord(h);
    db.Done();
    return result;
}

int32_t FindFileRecord(bool allowWildcards, std::string name, int32_t area) {
    name = UpperStr(name);
    const bool wildcard = allowWildcards && name.find_first_of("?*") != std::string::npos;
    FdbFileObj db;
    db.Init(area, false);
    if (db.GetError() != 0) return -1;
    const int32_t total = db.RecordCount();
    for (int32_t r = 0; r < total; ++r) {
        db.Read(r);
        // Empty records are skipped but still counted, so a match in the second slot returns 2
        // even when the first is empty.
        if (db.IsEmpty()) continue;
        std::string n = UpperStr(db.GetFileName());
        if (wildcard ? MatchWildcard(name, n) : n == name) {
            db.Done();
            return r + 1;
        }
    }
    db.Done();
    return -1;
}

}  // namespace orv
