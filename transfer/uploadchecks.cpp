/*
 * Refuses upload names that are listed or already on the board, and runs the configured scanner
 * over files once they lie in an area. The name checks need no file, while ScanUpload builds its
 * paths from the area's directory and so must run after the move. A non-zero scanner result leads
 * to FailedScanAction, which finds the file's record through the transfer hooks and erases, marks
 * or moves by the configured action bits. Area records and the hook's record numbers count from 1,
 * records in a file database from 0.
 */
#include "transfer/uploadchecks.h"

#include <vector>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/filedb.h"
#include "boarddata/lookups.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "protocols/receivedname.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/doorcommand.h"
#include "session/termio.h"
#include "terminal/sessionio.h"
#include "transfer/frontend.h"
#include "transfer/transferhooks.h"
#include "transfer/xferlang.h"

namespace orv {

namespace {

// The name as the duplicate check compares it: trimmed, upper-cased, and
// without its extension when the configuration says so.
std::string DupKey(std::string_view name) {
    std::string s = UpperStr(TrimStr(name));
    // With the setting on, " Tool.zip" and "TOOL.ARJ" both give TOOL and count as duplicates; with
    // it off they stay TOOL.ZIP and TOOL.ARJ and differ.
    if (GlobalConfigRecord().DuplicateUploadCheck()) s = StripExt(s);
    return s;
}

// A command word quoted so that the command splits back into the same
// words (a word never holds a double quote once split).
std::string QuoteWord(const std::string& word) { return "\"" + word + "\""; }

}  // namespace

bool CheckBadFiles(std::string_view name) {
    // The list is searched first, so a listed name is refused without opening the file databases.
    if (SearchCtlFile("badfiles.ctl", TrimStr(name), true)) {
        TermWrite(XferText(189));
        TermPressEnter();
        return false;
    }
    if (CheckDuplicateFile(name)) {
        TermWrite(XferText(188));
        TermPressEnter();
        return false;
    }
    return true;
}

bool CheckDuplicateFile(std::string_view name) {
    const std::string want = DupKey(name);
    // A blank name matches nothing.
    if (want.empty()) return false;
    const int32_t areas = SizeOfFile(DataFilePaths()[DataFile::FileAreas], FileAreaRecord::kSize);
    for (int32_t r = 1; r <= areas; ++r) {
        FileAreaRecord area;
        // r is the position of the area's record, not its number: the database is opened by
        // AreaNum(), and a record with number 0 is passed over.
        if (!ReadFileAreaRecord(area, uint32_t(r), false) || area.AreaNum() == 0) continue;
        if (!area.GetBit(45, kAreaDupCheckBit)) continue;
        FdbFileObj db;
        db.Init(area.AreaNum(), false);
        if (db.GetError() != 0) continue;
        const int32_t count = db.RecordCount();
        for (int32_t n = 0; n < count; ++n) {
            db.Read(n);
            if (db.IsEmpty()) continue;
            // Both stored names go through DupKey too, so an upload is caught whether it repeats a
            // file's short name or its long one.
            if (DupKey(db.GetShortName()) == want || DupKey(db.GetFileName()) == want) return true;
        }
    }
    return false;
}

void ScanUpload(const FileAreaRecord& area) {
    std::vector<ReceivedFileRecord> files = ReceivedFiles();
    if (files.empty() || !area.GetBit(45, kAreaScanBit)) return;
    const ConfigRecord& cfg = GlobalConfigRecord();
    // Mode 0 scans without asking, 2 shows a screen and lets the caller decline, and other values
    // skip the scan.
    const uint8_t mode = cfg.UploadScan2428();
    if (mode == 2) {
        DisplayFile("upldscan", "");
        if (!XferAskYesNo(634)) return;
    } else if (mode != 0) {
        return;
    }
    const std::string command = cfg.UploadScanCommand();
    if (TrimStr(command).empty()) return;
    TermWriteLn(XferText(635));
    for (const ReceivedFileRecord& f : files) {
        // Only a name that is one clean file name reaches the command: the
        // scanner gets the file's path as one argument whatever it holds.
        const auto clean = SanitizeReceivedName(f.Name);
        if (!clean) continue;
        const std::string full = area.Path() + *clean;
        TermWrite(LeftJustify(*clean, 12) + " .. ");
        std::string line;
        // The command is split before the path goes in, so a space in the path cannot break one
        // argument into two.
        for (std::string word : SplitCommandWords(command)) {
            for (std::size_t p = word.find('@'); p != std::string::npos; p = word.find('@', p + full.size())) {
                word.replace(p, 1, full);
            }
            if (!line.empty()) line += ' ';
            line += QuoteWord(word);
        }
        int32_t rc = 0;
        RunExternal(line, false, false, rc);
        if (rc != 0) {
            TermWriteLn(XferText(637));
            LogMsg('!', full + " failed virus check!");
            FailedScanAction(area, area.AreaNum(), full);
        } else {
            TermWriteLn(XferText(636));
        }
    }
}

void FailedScanAction(const FileAreaRecord& area, int32_t areaNumber, const std::string& fullName) {
    TransferAreaHooks& h = GetTransferAreaHooks();
    if (!h.FindFileRecord) return;
    const std::string name = FileNamePart(fullName);
    const int32_t recNo = h.FindFileRecord(false, name, areaNumber);
    if (recNo < 1) return;
    FilesHdrRecord hdr;
    {
        // The header is copied out and this object ends with the block, before the same area is
        // opened for editing below.
        FdbFileObj db;
        db.Init(areaNumber, false);
        if (db.GetError() != 0) return;
        db.Read(recNo - 1);
        if (db.IsEmpty()) return;
        hdr = db.Header();
    }
    const ConfigRecord& cfg = GlobalConfigRecord();
    const uint8_t actions = cfg.UploadScan2431();
    if (actions & 0x01) EraseFile(fullName);
    uint8_t attr = hdr.Attribute();
    // Action bits 1 and 2 add attribute bits and keep those already set: actions 6 on attribute 0
    // gives 0x22 | 0x08 = 0x2A.
    if (actions & 0x02) attr |= uint8_t((1u << 1) | (1u << 5));
    if (actions & 0x04) attr |= uint8_t(1u << 3);
    hdr.SetAttribute(attr);
    // A configured area of 0 keeps the record where it is, and just its header is rewritten.
    const int32_t target = cfg.UploadScan2436() != 0 ? int32_t(cfg.UploadScan2436()) : areaNumber;
    if (target == areaNumber) {
        FdbEditObj db;
        db.Init(areaNumber, false);
        if (db.GetError() == 0) db.WriteHdrRecord(recNo - 1, hdr);
        return;
    }
    (void)area;
    if (!h.InsertInHdr) return;
    // The record (with its description) moves to the failed-files area.
    {
        FdbFileObj db;
        db.Init(areaNumber, false);
        db.Read(recNo - 1);
        db.LoadDescription(hdr.DescOffset());
        const std::string desc = db.CopyDescription();
        FdbEditObj dest;
        dest.Init(target, true);
        // A description offset belongs to one area's database, so the text is loaded by the old
        // offset first and the header then gets the offset in the target area, or -1 when there is
        // no text.
        hdr.SetDescOffset(desc.empty() ? -1 : dest.AppendDescription(desc));
    }
    // The insert has to succeed before the rebuild below; otherwise the record would be gone from
    // both areas.
    if (h.InsertInHdr(target, 0, {hdr}) != 0) return;
    // Taken out of the original area by a rebuild that leaves it out.
    FdbEditObj db;
    db.Init(areaNumber, false);
    int32_t seen = 0;
    PackCallback cb;
    // Records are dropped by not writing them: with recNo 3, calls 1 and 2 are written, call 3
    // returns early, and later ones are written again. This relies on one call per record, in
    // record order.
    cb.Keep = [&](const std::string&, FileObj& newHdr, FileObj* newIdx, FilesIdxRecord& idx, FilesHdrRecord& rec) {
        if (++seen == recNo) return;
        newHdr.BlkWrite(rec.data(), int32_t(rec.size()));
        if (newIdx) newIdx->BlkWrite(idx.data(), int32_t(idx.size()));
    };
    PackFileBase(db, cb, true, areaNumber);
}

}  // namespace orv
