/*
 * Turns line templates and file records into the text of a file listing. ShowFileEntry picks the
 * template, gathers the record's data into an HdrFieldSource and passes both to ExpandHdrLine,
 * which splits the template and replaces each code with what HdrFieldValue returns.
 * GetDescriptionPos runs the same expansion on an empty record to measure where descriptions
 * begin. Numbered entries are also stored in the table behind TagHeaderList, one table shared by
 * the whole program, so a number on screen can be traced back to its file.
 */
#include "filearea/template.h"

#include <cstdlib>
#include <cstring>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "boarddata/taglist.h"
#include "core/dateformat.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "filearea/listwrite.h"
#include "filearea/search.h"
#include "session/termio.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

std::string CallerLastCallDate() { return SessionRecord().User().LastDate(); }

// With a width set, the name comes back unchanged, because HdrFieldValue has already run it
// through Padded. Names of 12 characters or more are not cut here.
std::string PadHdrName(std::string_view name, uint8_t width) {
    if (width == 0 && name.size() < 12) return PadField(name, 12, true, 0, false);
    return std::string(name);
}

namespace {

// When the flag is off, the result is as many blanks as the text has visible characters, so the
// fields after it keep their column whether or not the mark is shown. The built-in text also
// stands in for an empty language string.
std::string TextOrBlanks(bool on, const HdrFieldSource& src, uint16_t lang, std::string_view builtIn) {
    std::string text = src.UseLanguage ? TermLang(lang) : std::string();
    if (text.empty()) text = builtIn;
    if (on) return text;
    return RepeatCharCode(" ", VisibleLength(text));
}

std::string Padded(std::string_view s, uint8_t width) {
    return width == 0 ? std::string(s) : PadField(s, width, true, 0, true);
}

// The last `w` digits of n, with leading zeros.
std::string LastDigits(int64_t n, int32_t w) {
    // LeadingZero may return more than w digits for a large number, so the front is cut: 12345
    // with w = 4 gives "2345", while 7 gives "0007".
    std::string s = LeadingZero(n, w);
    return s.size() > std::size_t(w) ? s.substr(s.size() - std::size_t(w)) : s;
}

}  // namespace

// Null Hdr or Area pointers are replaced by empty records, so the branches below can read both
// freely.
std::string HdrFieldValue(const HdrFieldSource& src, std::string_view code, uint8_t width) {
    static const FilesHdrRecord kEmptyHdr{};
    static const FileAreaRecord kEmptyArea{};
    const FilesHdrRecord& hdr = src.Hdr != nullptr ? *src.Hdr : kEmptyHdr;
    const FileAreaRecord& area = src.Area != nullptr ? *src.Area : kEmptyArea;
    std::string c;
    for (char ch : code.substr(0, 2)) c += UpCaseChar(ch);
    std::string v;
    bool widthApplies = true;
    if (c == "NE") {
        v = PadHdrName(Padded(src.FileName, width), width);
    } else if (c == "NN") {
        v = PadHdrName(Padded(StripExt(src.FileName), width), width);
    } else if (c == "NA") {
        v = TextOrBlanks(hdr.GetBit(71, FilesHdrRecord::kAttrNotAvailable), src, 602, "(Notavail)");
    } else if (c == "NW") {
        v = FileDateSince(hdr.UploadDate(), src.LastCallDate) ? "*" : " ";
    } else if (c == "SB") {
        v = RightJustify(std::to_string(hdr.Size()), 7);
    } else if (c == "SK") {
        // Whole kilobytes, rounded down: 2047 bytes show as 1, and a file under 1024 bytes as 0.
        v = RightJustify(std::to_string(int64_t(hdr.Size()) / 1024), 4);
    } else if (c == "UL") {
        v = PadField(hdr.Uploader(), 35, true, 0, false);
    } else if (c == "UD") {
        v = FormatUserDate(PackedDateStrDef(uint32_t(hdr.UploadDate())), 0, 1);
    } else if (c == "FD") {
        v = FormatUserDate(PackedDateStrDef(uint32_t(hdr.FileDate())), 0, 1);
    } else if (c == "LD") {
        v = FormatUserDate(PackedDateStrDef(uint32_t(hdr.LastDownload())), 0, 3);
    } else if (c == "TD") {
        v = LastDigits(hdr.TimesDownloaded(), 4);
        if (width != 0) {
            // Padded with '0' to the width; a longer number keeps its last digits.
            v = LastDigits(hdr.TimesDownloaded(), width);
        }
        // The count already has its final width in zeros, so the general padding below is skipped.
        widthApplies = false;
    } else if (c.size() == 2 && c[0] == 'K' && c[1] >= '1' && c[1] <= '5') {
        v = PadField(hdr.Keyword(c[1] - '1'), 15, true, 0, false);
    } else if (c == "CS") {
        v = LastDigits(hdr.Cost(), 3);
    } else if (c == "DF" || c == "DU") {
        v = src.Description;
        // A width set for an earlier field stays in force, so the description is exempted from it
        // here.
        widthApplies = false;
    } else if (c == "PW") {
        v = TextOrBlanks(!hdr.Password().empty() || !area.Password().empty(), src, 601, "(Password)");
    } else if (c == "FR") {
        v = TextOrBlanks(hdr.GetBit(71, FilesHdrRecord::kAttrFree) || area.AllFree(), src, 216, "(Free)");
    } else {
        // An unknown code returns itself in upper case. ExpandHdrLine sees that nothing was
        // replaced and leaves text such as "@ZZ" as it stands.
        v = c;
    }
    if (widthApplies && width != 0) v = PadField(v, width, true, 0, true);
    return v;
}

void ExpandHdrLine(const HdrFieldSource& src, std::string_view tmpl, HdrLines& out, bool widthCodes) {
    for (auto& l : out.Lines) l.clear();
    // Split at CR (the character after it is skipped) and '|'.
    int n = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < tmpl.size() && n < kHdrMaxLines; ++i) {
        if (tmpl[i] == '\r' || tmpl[i] == '|') {
            out.Lines[std::size_t(n++)] = std::string(tmpl.substr(start, i - start));
            // "A\r\nB|C" becomes "A", "B" and "C". The extra step after a CR keeps the skipped
            // character from being taken as a separator itself.
            start = tmpl[i] == '\r' ? i + 2 : i + 1;
            if (tmpl[i] == '\r') ++i;
        }
    }
    if (n < kHdrMaxLines) {
        // A separator at the very end opens an empty last line. After a final CR, start lies
        // beyond the end of the template, where substr would throw, hence the test.
        out.Lines[std::size_t(n)] = start < tmpl.size() ? std::string(tmpl.substr(start)) : std::string();
    } else {
        n = kHdrMaxLines - 1;  // text past the 26th line is dropped
    }
    out.LastLine = uint8_t(n);

    // Declared outside the loop, so a '#nn' holds for all later fields, on following lines too,
    // until the next one changes it.
    uint8_t width = 0;
    for (int ln = 0; ln <= n; ++ln) {
        std::string& line = out.Lines[std::size_t(ln)];
        if (line.size() > kHdrLineLen) line.resize(kHdrLineLen);
        std::size_t i = 0;  // 0-based position
        while (i < line.size()) {
            char ch = line[i];
            bool room = i + 2 < line.size();
            if (ch == '#' && room && widthCodes) {
                width = uint8_t(StrToNum(line.substr(i + 1, 2)));
                // The position stays put, since the erase has moved the next character to i.
                line.erase(i, 3);
                continue;
            }
            if ((ch == '@' || ch == '%' || ch == '^') && room) {
                std::string codeChars = line.substr(i + 1, 2);
                std::string value = HdrFieldValue(src, codeChars, width);
                if (ch == '%') value = LowerStr(value);
                if (ch == '^') value = UpperStr(value);
                if (value != codeChars) {
                    line.erase(i, 3);
                    line.insert(i, value);
                    if (line.size() > kHdrLineLen) line.resize(kHdrLineLen);
                    // Continues after the inserted text, so a '@' or '#' inside a file name or
                    // description is not expanded in turn. GetDescriptionPos depends on this for
                    // its "@DF" marker.
                    i += value.size();
                    continue;
                }
            }
            ++i;
        }
    }
}

// The description expands to the literal marker "@DF", which is then looked up once the codes are
// stripped. For "@NE @DF" the empty name takes 12 blanks, the marker lands at index 13 and the
// column is 14. Without a marker in the last line the column is 1.
void GetDescriptionPos(uint8_t& column, std::string_view tmpl, bool useLanguage, bool& multiLine) {
    FilesHdrRecord hdr{};
    FileAreaRecord area{};
    HdrFieldSource src;
    src.Hdr = &hdr;
    src.Area = &area;
    src.Description = "@DF";
    src.UseLanguage = useLanguage;
    HdrLines lines;
    multiLine = false;
    ExpandHdrLine(src, tmpl, lines, true);
    for (int i = 0; i <= lines.LastLine; ++i) StripCodes(lines.Lines[std::size_t(i)]);
    std::size_t pos = lines.Lines[lines.LastLine].find("@DF");
    column = pos == std::string::npos ? 1 : uint8_t(std::min<std::size_t>(pos + 1, 255));
    multiLine = lines.LastLine > 0;
}

// The 101 slots let an entry's number serve as its index; ShowFileEntry leaves slot 0 unused.
std::array<TagHeaderEntry, 101>& TagHeaderList() {
    static std::array<TagHeaderEntry, 101> list{};
    return list;
}

namespace {

void ListingLine(const std::string& line) { ListWriteLn(line); }

}  // namespace

// The description is read in sequence: LoadDescription first, then one GetDescLine for the
// template's description field, then the rest in the final loop. A record without a name skips the
// template and shows only its description text.
bool ShowFileEntry(FdbFileObj& fdb, std::string_view tmpl, bool numbered, uint8_t descColumn,
                   uint8_t altDescColumn, bool& areaGap, bool& nothingNumbered, int mode,
                   uint8_t& entryNo, const FileAreaRecord& area) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    std::string altTemplate;
    uint8_t column = descColumn;
    if (fdb.UseAltListFormat()) {
        altTemplate = cfg.FileListAltTemplate();
        tmpl = altTemplate;
        // Entries in the alternative format get no number and no slot in the tag table.
        numbered = false;
        column = altDescColumn;
    }
    // At least 1, so a description column of 79 still moves on.
    int32_t width = std::max(1, std::abs(79 - int32_t(column)));
    fdb.LoadDescription(fdb.GetDescOffset());
    const bool hasName = !fdb.IsEmpty();
    std::string listedName = hasName ? fdb.GetFileName() : std::string();
    HdrLines lines;
    if (hasName) {
        HdrFieldSource src;
        src.Hdr = &fdb.Header();
        src.Area = &area;
        src.FileName = listedName;
        src.Description = fdb.GetDescLine(width);
        src.UseLanguage = true;
        src.LastCallDate = CallerLastCallDate();
        ExpandHdrLine(src, tmpl, lines, true);
    }
    // The gap is written once, before the first entry shown after areaGap was set, and only in the
    // search modes of this range.
    if (mode >= kSearchText && mode <= kSearchName && areaGap) {
        ListingLine("");
        ListingLine("");
    }
    areaGap = false;
    if (numbered) {
        // Keeps the index inside the table. After entry 100 the counter stands at 101, so unless
        // it is reset the next numbered entry takes slot 100 again.
        if (entryNo > 100) entryNo = 100;
        if (entryNo < 1) entryNo = 1;
        TagHeaderEntry& e = TagHeaderList()[entryNo];
        e.Name = fdb.GetShortName();
        e.Area = fdb.GetAreaNum();
        e.Password = fdb.GetPassword();
        e.RecordNo = fdb.CurrentRecord();
        e.FileAttr = fdb.GetAttribute();
        e.AreaAttr = area.Attributes();
        nothingNumbered = false;
        Out().ListingOnScreen = true;
    }
    if (hasName) {
        auto& list = TagListHandle();
        std::string mark = list && IsTagged(*list, listedName, fdb.GetAreaNum()) ? "+" : " ";
        std::string prefix = cfg.FileNumberFore() == 0 && cfg.FileNumberBack() == 0
                                 ? std::string("`A07:")
                                 : "`A" + std::to_string(MakeAttr(cfg.FileNumberFore(), cfg.FileNumberBack())) + ":";
        if (numbered) {
            prefix += LeadingZero(entryNo, 2) + mark;
            ++entryNo;
        } else {
            // Three blanks match the two digits and tag mark of a numbered entry, so the template
            // starts in the same column.
            prefix += "   ";
        }
        ListingLine(prefix + lines.Lines[0]);
        for (int i = 1; i <= lines.LastLine && i < 25; ++i) ListingLine(lines.Lines[std::size_t(i)]);
    } else {
        ListingLine("`A15:" + fdb.GetDescLine(250));
    }
    while (!fdb.EndOfDescription()) {
        ListingLine("`X" + std::to_string(column) + ":" + fdb.GetDescLine(width));
        // Checked after each continuation line, so a long description can be broken off midway.
        if (OutputStopped()) return false;
    }
    return true;
}

}  // namespace orv
