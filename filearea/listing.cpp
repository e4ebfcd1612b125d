/*
 * Lists file areas to the caller and turns the numbers shown beside files into tags. ListFiles
 * gets the search text, parses the options, walks the areas, filters the records with
 * MatchIdxRecord and IsListable and hands the rest to ShowFileEntry. The tagging code finds the
 * numbered entries in the shared TagHeaderList, which is cleared before and after a listing.
 * Listing lines go through the page store so that the page can be redrawn. Flags and hooks in
 * OutputState are changed for the listing and put back at its end, so its loops break out instead
 * of returning.
 */
#include "filearea/listing.h"

#include <ctime>
#include <memory>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "core/dateformat.h"
#include "core/filehelpers.h"
#include "core/language.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "filearea/listwrite.h"
#include "filearea/search.h"
#include "platform/dirsearch.h"
#include "session/context.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

// One shared set of hooks, filled at registration. ListFiles looks in it at the moment a key is
// pressed, so a hook set later still takes effect.
ListingHooks& GetListingHooks() {
    static ListingHooks hooks;
    return hooks;
}

namespace {

const CharSet kPrintable = [] {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}();

// Removes the first occurrence of `key` (any case) and what directly
// follows it up to the next delimiter when withValue; returns whether found
// and the value.
bool TakeOption(std::string& data, std::string_view key, std::string* value) {
    // PosNoCase counts from 1 and gives 0 for absent. With "5 /T" and key "/T", p is 3, so
    // characters 2 and 3 (from 0) are erased and "5 " remains.
    std::size_t p = PosNoCase(key, data);
    if (p == 0) return false;
    std::size_t begin = p - 1, end = begin + key.size();
    if (value != nullptr) {
        std::size_t v = end;
        while (end < data.size() && !WordDelims.Has(data[end])) ++end;
        *value = data.substr(v, end - v);
    }
    data.erase(begin, end - begin);
    return true;
}

// Gives 0 when there is no input, the caller is off line or the read fails. Loops waiting for a
// certain key must therefore test for off line themselves.
char ReadCallerKey() {
    char k = 0;
    OutputState& o = Out();
    if (o.Input == nullptr || o.OffLine || !o.Input->ReadKey(k)) return 0;
    return k;
}

// A key waiting during the listing: 'S' ends it, 'P' waits for another key.
bool StopKeyWaiting() {
    OutputState& o = Out();
    if (o.Input == nullptr || !o.Input->KeyWaiting()) return false;
    // The waiting key is taken out of the input here, so a key other than S or P is dropped and
    // the listing goes on.
    char k = ReadCallerKey();
    if (UpCaseChar(k) == 'S') return true;
    if (UpCaseChar(k) == 'P') ReadCallerKey();
    return false;
}

bool CallerOffLine() { return Out().OffLine; }

std::string Lang(uint16_t n, std::string_view builtIn) {
    std::string s = TermLang(n);
    return s.empty() ? std::string(builtIn) : s;
}

// Leaves the text empty when nothing is entered or the caller drops off, which ListFiles takes as
// the sign to give up a search. For new files the last call date is used without a question when
// ask is false; otherwise the caller may accept it or type a date.
void AskSearchText(std::string& text, int mode, bool ask) {
    text.clear();
    if (mode == kSearchAll) return;
    WriteOutput("\r\n\r\n");
    if (mode == kSearchText) {
        WriteOutput("`A12:" + Lang(237, "Keyword to search for: "));
        InputString(text, 80, 80, kPrintable, false, false, false, false);
        text = TrimStr(text);
        OutputNewLine();
    } else if (mode == kSearchName) {
        WriteOutput("`A12:" + Lang(241, "File name (wildcards allowed): "));
        InputString(text, 12, 12, kPrintable, false, false, false, false);
        OutputNewLine();
    } else {
        std::string last = SessionRecord().User().LastDate();
        if (!ask) { text = last; return; }
        WriteOutputLn("`A11:");
        if (AskYesNo(248)) {
            text = last;
        } else if (!CallerOffLine()) {
            WriteOutput(Lang(249, "Date (MM-DD-YY):") + " ");
            InputString(text, 8, 8, CharSet(std::string_view("0123456789-")), false, false, false, false);
            OutputNewLine();
        }
    }
}

// Apart from clearing the screen, the header is written with the ListWrite functions, so it is
// part of the stored page and comes back when that page is redrawn.
void ShowListHeader(int mode) {
    ClearScreen();
    std::string title = Lang(239, "File listing");
    if (mode == kSearchAll) {
        ListWriteLn("`A10:" + title);
        ListWriteLn("`A03:" + RepeatCharCode(std::string(1, char(196)), VisibleLength(title)));
    } else {
        ListWrite("`A15:");
        uint16_t n = mode == kSearchText ? 238 : mode == kSearchNewSince ? 250 : 242;
        ListWrite(Lang(n, mode == kSearchText ? "Keyword search" : mode == kSearchNewSince ? "New files" : "File name search") + " ");
        ListWriteLn(title);
    }
    ListWriteLn("");
}

// The area numbers of a search: the words of `areas` in order, or every
// record of files.ra.
class AreaWalk {
public:
    // Keeps a reference to the options, not a copy, so the ListOptions object must outlive the
    // walk.
    AreaWalk(int mode, const ListOptions& opt) : mode_(mode), opt_(opt) {}
    // Fills in the next area or returns false at the end. A plain listing yields its one area
    // once. With area words such as "3 7" it yields 3, then 7, then stops at the empty third word;
    // a word for which no area is found also ends the walk.
    bool Next(FileAreaRecord& area) {
        if (mode_ == kSearchAll) {
            if (done_) return false;
            done_ = true;
            return ReadFileAreaRecord(area, uint32_t(opt_.Area), true) && area.AreaNum() != 0;
        }
        if (!TrimStr(opt_.Areas).empty()) {
            std::string w = ExtractWord(opt_.Areas, ++word_, WordDelims);
            if (w.empty()) return false;
            return ReadFileAreaRecord(area, uint32_t(StrToNum(w)), true) && area.AreaNum() != 0;
        }
        // Records count from 1, hence the increment before use. The last argument false makes the
        // read go by record position, whereas true in the branches above goes by area number.
        ++record_;
        if (record_ > SizeOfFile(DataFilePaths()[DataFile::FileAreas], FileAreaRecord::kSize)) return false;
        return ReadFileAreaRecord(area, uint32_t(record_), false);
    }

private:
    int mode_;
    const ListOptions& opt_;
    bool done_ = false;
    int32_t word_ = 0, record_ = 0;
};

}  // namespace

// The order of the steps matters: the template is cut off first because it runs to the end of the
// data, and "/FG" is taken before "/F", which would otherwise match its first two characters. What
// is left over holds the area numbers.
ListOptions ParseListOptions(std::string data, int mode) {
    ListOptions o;
    if (std::size_t p = data.find("/A="); p != std::string::npos) {
        // The template is free text and might itself contain something like "/T"; removing it from
        // the data first keeps such text from being read as an option.
        o.Template = data.substr(p + 3, 250);
        data.erase(p);
    } else {
        o.Template = GlobalConfigRecord().FileListTemplate();
    }
    o.Tagging = TakeOption(data, "/T", nullptr);
    std::string group;
    // For "2 /FG=3 /Q" the value is "=3", then "3", so GroupOnly is true and Group is 3. A bare
    // "/FG" also sets GroupOnly but leaves Group 0, while "/FG=0" leaves GroupOnly false.
    if (std::size_t p = PosNoCase("/FG", data); p != 0) {
        std::string rest = data.substr(p - 1 + 3);
        std::size_t end = 0;
        while (end < rest.size() && !WordDelims.Has(rest[end])) ++end;
        std::string value = rest.substr(0, end);
        data.erase(p - 1, 3 + end);
        if (!value.empty() && value[0] == '=') value.erase(0, 1);
        int32_t n = StrToNum(value);
        o.GroupOnly = value.empty() || n > 0;
        o.Group = n > 0 ? uint16_t(n) : 0;
    }
    o.Quick = TakeOption(data, "/Q", nullptr);
    if (TakeOption(data, "/F", nullptr)) {
        o.CurrentArea = true;
        o.Area = SessionRecord().User().FileArea();
        // In a search the current area goes in front of any areas named as well: with current area
        // 5 and "7 9" left over, 5 is searched first, then 7 and 9.
        if (mode != kSearchAll) o.Areas = std::to_string(o.Area) + " " + data;
    } else {
        if (mode == kSearchAll) {
            o.Area = StrToNum(ExtractWord(data, 1, WordDelims));
        } else {
            o.Areas = data;
        }
    }
    return o;
}

// The two low bits win over the alternative-template bit: with the configuration switch on, 0x20
// is listed but 0x21 is not.
bool IsListable(uint8_t attribute) {
    if ((attribute & 0x20) != 0 && !GlobalConfigRecord().ListAltTemplateFiles()) return false;
    return (attribute & 0x03) == 0;
}

// Runs a whole listing, from the question to the closing prompt. The only early return comes
// before any output state is changed; from there on, every way out leads through the restoring
// lines at the end.
void ListFiles(const std::string& data, int mode, bool ask) {
    std::string text;
    AskSearchText(text, mode, ask);
    ListOptions opt = ParseListOptions(data, mode);
    if (mode != kSearchAll && text.empty()) return;
    OutputState& o = Out();
    ClearListPage();
    o.PagePausing = true;
    o.ListingSearchMode = mode != kSearchAll;
    ShowListHeader(mode);
    // Forgets the entries of an earlier listing, so that a number typed now cannot tag a file from
    // that one.
    for (auto& e : TagHeaderList()) e = TagHeaderEntry{};
    uint8_t entryNo = 1;
    bool nothingNumbered = true;
    const ConfigRecord& cfg = GlobalConfigRecord();
    // ListWrite hands this flag on to WriteOutput, so listing lines go out with it false while
    // StopKeyWaiting looks for keys between areas and records.
    const bool savedKeyCheck = o.KeyCheckDefault;
    o.KeyCheckDefault = false;
    auto savedTag = o.Hooks.TagFromListing;
    auto savedView = o.Hooks.ViewFile;
    auto savedEdit = o.Hooks.EditTagged;
    int32_t lastArea = SessionRecord().User().FileArea();
    o.Hooks.TagFromListing = [] { TagFromListing(); };
    o.Hooks.ViewFile = [] { if (GetListingHooks().ViewFile) GetListingHooks().ViewFile(); };
    // Captures the local lastArea by reference so that the editor gets the area being listed at
    // that moment. The hook must be replaced before this function returns, or it would refer to a
    // variable that is gone.
    o.Hooks.EditTagged = [&lastArea] {
        if (GetListingHooks().EditTaggedFiles) GetListingHooks().EditTaggedFiles(lastArea);
    };

    // Both templates are measured once, before the loop. When GetDescriptionPos does not report
    // multi, the column is moved by 3, so 30 becomes 33.
    uint8_t descColumn = 1, altColumn = 1;
    bool multi = false, altMulti = false;
    GetDescriptionPos(descColumn, opt.Template, true, multi);
    GetDescriptionPos(altColumn, cfg.FileListAltTemplate(), true, altMulti);
    if (!multi) descColumn = uint8_t(descColumn + 3);
    if (!altMulti) altColumn = uint8_t(altColumn + 3);

    UserRecord user = SessionRecord().User();
    AccessSubject who{user, 0};
    AreaWalk walk(mode, opt);
    bool stop = false;
    bool first = true;
    FileAreaRecord area;
    while (!stop && walk.Next(area)) {
        if (first && mode == kSearchAll)
            LogMsg('>', "Browsing file area #" + std::to_string(area.AreaNum()) + " : " + area.Name());
        first = false;
        // The flag ends the record loop of one area; clearing it here lets the next area start
        // afresh.
        o.SkipRestOfArea = false;
        if (StopKeyWaiting()) break;
        if (CallerOffLine()) break;
        lastArea = area.AreaNum();
        // Numbering and listing are checked separately, with different access arguments, so an
        // area can be shown to a caller without numbers to tag by.
        bool numbered = opt.Tagging &&
                        CheckFileAreaAccess(who, area, true, opt.GroupOnly, false, false, opt.Group);
        bool listed = CheckFileAreaAccess(who, area, false, opt.GroupOnly, false, true, opt.Group) &&
                      !OutputStopped();
        // A search for new files also needs the area to take part in such searches, and an area
        // with this flag bit counts only when the configuration includes copy areas.
        if (mode == kSearchNewSince)
            listed = listed && area.NewFilesSearch() && !(area.GetBit(45, 3) && !cfg.NewFilesCoverCopyAreas());
        bool areaGap = true;
        if (listed) {
            if (mode != kSearchAll) {
                ListWrite("`X1:");
                // The heading has no line end and clears its slot first. When an area has no hits,
                // the next area's heading therefore takes its place in the page store instead of
                // being joined to it.
                ListWrite("`A15:" + RightJustify(std::to_string(area.AreaNum()), 4) + "  ... `A14:" +
                              PadField(area.Name(), 60, true, 0, false),
                          true);
            }
            FdbFileObj db;
            db.Init(area.AreaNum(), false);
            if (db.GetError() == 0) {
                int32_t count = db.RecordCount();
                for (int32_t n = 0; n < count && !OutputStopped() && !CallerOffLine() && !o.SkipRestOfArea; ++n) {
                    if (StopKeyWaiting()) { stop = true; break; }
                    db.Read(n);
                    std::string desc;
                    // Descriptions are loaded just for the text search, the one mode whose match
                    // looks at them; the others are spared the extra read for every record.
                    if (mode == kSearchText) {
                        db.LoadDescription(db.GetDescOffset());
                        desc = db.CopyDescription();
                    }
                    if (!nothingNumbered) o.ListingOnScreen = true;
                    // Numbers stay within 1 to 99, the range the tagging code accepts, so entry 99
                    // is followed by 1 and a number then stands for the newer file.
                    if (entryNo > 99) entryNo = 1;
                    std::string listedName = db.IsEmpty() ? std::string() : db.GetFileName();
                    if (!MatchIdxRecord(mode, db.Index(), mode == kSearchText ? desc.c_str() : nullptr, text,
                                        opt.Quick, listedName))
                        continue;
                    if (!IsListable(db.GetAttribute())) continue;
                    // Records with an empty name are dropped from searches but still reach
                    // ShowFileEntry in a plain listing.
                    if (mode != kSearchAll && db.IsEmpty()) continue;
                    // A false result ends this area's records; whether the next area is visited is
                    // decided by the tests after the loop.
                    if (!ShowFileEntry(db, opt.Template, numbered, descColumn, altColumn, areaGap,
                                       nothingNumbered, mode, entryNo, area))
                        break;
                }
            }
            db.Done();
        }
        if (OutputStopped() || stop) break;
        if (mode == kSearchAll) break;
        if (!areaGap) ListWriteLn("", true);
        if (CallerOffLine()) break;
    }
    if (!CallerOffLine()) {
        // Without numbered entries there is nothing to tag, so a plain Enter prompt closes the
        // listing. Stopped is cleared first so that an aborted listing does not suppress that
        // prompt.
        if (!opt.Tagging || nothingNumbered) {
            o.Stopped = false;
            PressEnter(true, true);
        } else if (!OutputStopped()) {
            bool pausing = o.PagePausing;
            // Page pausing is off for this one line end, so that no page prompt comes up directly
            // before the tagging prompt.
            o.PagePausing = false;
            ListWriteLn("");
            o.PagePausing = pausing;
            const LanguageObj* lang = CurrentLanguage();
            std::string keys = lang != nullptr ? lang->GetKeys(610) : std::string();
            // The answers are compared with keys[0] to keys[2], so a language string with fewer
            // than three keys is replaced as a whole.
            if (keys.size() < 3) keys = "TVE";
            std::string keyText = lang != nullptr ? lang->GetKeyText(610) : std::string();
            if (keyText.empty()) keyText = "(T)ag, (V)iew, (E)dit tagged, [Enter] to continue: ";
            for (;;) {
                ListWrite("`X1:`E:`F" + std::to_string(cfg.MorePromptFore()) + ":`B" +
                          std::to_string(cfg.MorePromptBack()) + ":" + keyText);
                char k = UpCaseChar(ReadCallerKey());
                if (CallerOffLine()) break;
                if (k == UpCaseChar(keys[0])) {
                    TagFromListing();
                } else if (k == UpCaseChar(keys[1])) {
                    if (GetListingHooks().ViewFile) GetListingHooks().ViewFile();
                } else if (k == UpCaseChar(keys[2])) {
                    if (GetListingHooks().EditTaggedFiles) GetListingHooks().EditTaggedFiles(lastArea);
                    // The tag editor clears the screen, so the stored page is drawn again before
                    // the prompt is repeated.
                    RedrawPage();
                    WriteOutput("`X1:" + ClearEolCode());
                } else if (k == '\r') {
                    WriteOutput("\r\n\r\n");
                    break;
                }
            }
        }
    }
    // Puts back what the listing changed. Dropping the hooks matters most, since one of them
    // refers to a local variable of this call.
    o.Stopped = false;
    o.KeyCheckDefault = savedKeyCheck;
    o.ListingOnScreen = false;
    o.ListingSearchMode = false;
    o.Hooks.TagFromListing = savedTag;
    o.Hooks.ViewFile = savedView;
    o.Hooks.EditTagged = savedEdit;
    for (auto& e : TagHeaderList()) e = TagHeaderEntry{};
}

// Works through the answer from left to right: "3,5-7 *.ZIP" tags entry 3, then 5, 6 and 7, then
// the numbered entries that match the mask. It stops with false at the first AddTag that fails,
// and tags made before that stay. Without a tag list it returns true and does nothing.
bool TagEntriesFromAnswer(const std::string& answerIn) {
    std::string answer = answerIn;
    for (char& c : answer) if (c == ',') c = ' ';
    auto& list = TagListHandle();
    if (!list) return true;
    // A number with no entry counts as success, so "1-20" on a page of ten files does not end
    // early. The record is read again from the file base, where positions start at 0 while
    // RecordNo starts at 1: RecordNo 8 is Read(7).
    auto tag = [&](int n) {
        const TagHeaderEntry& e = TagHeaderList()[std::size_t(n)];
        if (e.Name.empty()) return true;
        FdbFileObj db;
        db.Init(e.Area, false);
        db.Read(e.RecordNo - 1);
        FilesHdrRecord hdr = db.Header();
        std::string listed = db.IsEmpty() ? e.Name : db.GetFileName();
        db.Done();
        return AddTag(hdr, e.Area, e.RecordNo, e.AreaAttr, listed, list);
    };
    for (int32_t w = 1;; ++w) {
        std::string word = ExtractWord(answer, w, WordDelims, true);
        if (word.empty()) break;
        // The range branch below relies on StrToNum giving 0 for a word such as "5-7". Plain
        // numbers outside 1 to 99 are passed over without ending the answer.
        int32_t number = StrToNum(word);
        if (number != 0) {
            if (number >= 1 && number <= 99 && !tag(number)) return false;
        } else if (word.find('.') == std::string::npos && word.find('-') != std::string::npos) {
            std::size_t dash = word.find('-');
            int32_t from = StrToNum(word.substr(0, dash)), to = StrToNum(word.substr(dash + 1));
            if (to < from) continue;
            // The bounds are cut to the entries that can exist: "95-200" tags 95 to 99, and "0-3"
            // tags 1 to 3. A reversed range has already been skipped.
            for (int32_t n = std::max(1, from); n <= to && n <= 99; ++n)
                if (!tag(n)) return false;
        } else {
            for (int n = 1; n <= 99; ++n) {
                const TagHeaderEntry& e = TagHeaderList()[std::size_t(n)];
                if (e.Name.empty() || !MatchWildcard(word, UpperStr(TrimStr(e.Name)))) continue;
                if (!tag(n)) return false;
            }
        }
    }
    return true;
}

// Serves both the closing prompt of ListFiles and the TagFromListing hook, which is how tagging is
// reached while a listing is still running.
void TagFromListing() {
    WriteOutput("`X1:`A15:`E:" + Lang(605, "Tagged: ") + "\x0b&, \x0b'k; " + Lang(604, "Tag which files: "));
    std::string answer;
    InputString(answer, 80, 80, kPrintable, false, false, false, false);
    WriteOutput("`X1:`A15:`E:");
    TagEntriesFromAnswer(answer);
    WriteOutput("`X1:`E:");
}

// Lists either an area's directory, with a mask the caller types, or the attachment directory
// given in data, where everything matching "*.*" is shown and no question is asked.
void ListDirectory(const std::string& data, bool attach) {
    std::string path;
    if (!attach) {
        WriteOutput("\r\n\r\n`A10:" + Lang(233, "File mask (Enter for all): "));
        FileAreaRecord area;
        // "/F" in the data selects the caller's current area; otherwise the data itself is the
        // area number. An area that cannot be read ends the function before the mask is asked for.
        uint32_t number = PosNoCase("/F", data) != 0 ? SessionRecord().User().FileArea()
                                                     : uint32_t(StrToNum(TrimStr(data)));
        if (!ReadFileAreaRecord(area, number, true) || area.AreaNum() == 0) {
            OutputNewLine();
            return;
        }
        path = area.Path();
    } else {
        ClearScreen();
        WriteOutputLn("`A10:" + Lang(128, "Attached files:"));
        WriteOutputLn("`A15:");
    }
    std::string mask;
    if (!attach) {
        InputString(mask, 12, 12, kPrintable, false, false, false, false);
        // A caller's mask names files of this directory only.
        if (mask.find_first_of("/\\:") != std::string::npos || mask.find("..") != std::string::npos) mask.clear();
    } else {
        mask = data;
        if (!mask.empty() && mask.back() != '/') mask += '/';
        mask += "*.*";
    }
    // For an area an empty answer becomes "*." and the next line makes it the path followed by
    // "*.*". A typed "AB" becomes "AB*", so a mask also finds longer names that start the same
    // way.
    if (mask.empty()) mask = "*.";
    if (!attach) mask = path + mask + "*";
    if (!attach) ClearScreen();
    OutputNewLine();
    WriteOutputLn("`A14:" + Lang(234, "Name           Size        Date"));
    WriteOutputLn("`A14:-------------- ----------- -----------");
    int64_t count = 0, bytes = 0;
    const uint8_t attrs = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                          platform::kAttrVolumeLabel | platform::kAttrArchive;
    for (const platform::DirEntry& e : platform::FindEntries(mask, attrs)) {
        if (OutputStopped()) break;
        if ((e.attr & platform::kAttrDirectory) != 0) continue;
        ++count;
        bytes += e.size;
        std::time_t t = std::time_t(e.mtime);
        std::tm tm{};
        localtime_r(&t, &tm);
        char date[40];
        // Months count from 0 and years from 1900 in tm, so the month gets 1 added and year 124 is
        // printed as 24. The remainders keep each part to two digits.
        std::snprintf(date, sizeof date, "%02d-%02d-%02d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100, tm.tm_year % 100);
        // The name comes from the disk: written as inert text.
        WriteOutput("`A11:");
        WriteOutsideText(PadField(e.name, 14, true, 0, false) + " ");
        WriteOutput("`A10:`X16:" + PadField(std::to_string(e.size), 11, true, 0, false) + "`A9:`X28:" +
                    FormatUserDate(date, 0, 1));
        OutputNewLine();
    }
    WriteOutputLn("`A14:-------------- ----------- ---------");
    WriteOutputLn("`A15:" + std::to_string(count) + " " + Lang(235, "file(s)") + "`X16:" + std::to_string(bytes) +
                  " " + Lang(177, "bytes"));
    OutputNewLine();
    PressEnter(true, true);
    // Clears a stop made during this list, so that it does not carry over to what is written next.
    Out().Stopped = false;
}

}  // namespace orv
