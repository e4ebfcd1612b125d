/*
 * Shows, edits and fills the caller's tag list. EditTaggedFiles loops over display, key and
 * action; adding goes from AskTagByName through AddTagsByName and SearchAreaForTags to
 * OfferFileForTag, which asks about one file and calls AddTag. The string of wanted names is
 * passed by reference through the search: a name that is done with is removed from it, and an
 * empty string ends the search. Tags count from 1 on the screen and from 0 in the file.
 */
#include "filearea/tagscreen.h"

#include <vector>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "core/datetime.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "filearea/filetexts.h"
#include "platform/dirsearch.h"
#include "session/context.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr uint8_t kTagFree = 0x04;         // tag attribute bit 2
constexpr uint8_t kHdrNotAvailable = 0x08; // header attribute bit 3
// Limits how many names one removal answer can build up, since a few ranges could otherwise expand
// to a long series.
constexpr int32_t kMaxRemoveNames = 100;

const CharSet kTyped = [] {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}();

bool OffLine() { return Out().OffLine; }

char ReadKey() {
    OutputState& o = Out();
    char k = 0;
    if (o.Input == nullptr || o.OffLine || !o.Input->ReadKey(k)) return 0;
    return k;
}

std::string Ask(uint8_t width) {
    std::string answer;
    InputString(answer, width, width, kTyped, false, false, false, false);
    return answer;
}

// Returns the shared pointer itself, since AddTag and ClearTagList are given the pointer and not
// the file. It may be null, so it is tested before being followed.
std::unique_ptr<FileObj>& List() { return TagListHandle(); }

std::string Two(int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A name typed, a tag's or a disk entry's, written among the board's codes.
void Name(const std::string& s) { WriteOutsideText(s); }

// The words of an answer: blanks, tabs and ';' separate, double quotes
// group (and are removed).
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    int32_t n = WordCount(s, WordDelims, true);
    for (int32_t i = 1; i <= n; ++i) {
        std::string w = ExtractWord(s, i, WordDelims, true);
        if (w.size() >= 2 && w.front() == '"' && w.back() == '"') w = w.substr(1, w.size() - 2);
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// The counterpart of Words: a name with a separator in it is put in quotes, so splitting the
// result again gives the same words.
std::string JoinWords(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) {
        if (!s.empty()) s += ' ';
        s += w.find_first_of(" \t;") != std::string::npos ? "\"" + w + "\"" : w;
    }
    return s;
}

// At most nine digits are accepted, so the largest value, 999999999, fits 32 bits and std::stol
// cannot throw on a text that passed.
bool AllDigits(const std::string& s) { return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos; }

// A typed mask stays inside the area's directory.
bool PlainName(const std::string& s) {
    return s.find_first_of("/\\:") == std::string::npos && s.find("..") == std::string::npos;
}

AccessSubject Caller() { return AccessSubject{SessionRecord().User(), 0}; }

}  // namespace

// Returns false when nothing is tagged, which EditTaggedFiles uses to choose its next step.
// Showing the list also updates it: area passwords and free marks are stored in the tags on the
// way.
bool ShowTaggedFiles(bool fromListing) {
    OutputState& o = Out();
    ClearScreen();
    int32_t count = List() ? TagCount(*List()) : 0;
    if (count == 0) {
        if (fromListing) {
            WriteOutput("`A12:" + FileText(606));
            OutputNewLine();
            PressEnter(true, true);
        } else {
            WriteOutput("`A12:" + FileText(611));
            OutputNewLine();
        }
        return false;
    }
    WriteOutput("`A3:" + FileText(607));
    OutputNewLine();
    OutputNewLine();
    int64_t total = 0, freeTotal = 0;
    int32_t freeCount = 0;
    // No area has the number -1, so the first tag brings up a heading. After that, neighbouring
    // tags of the same area share one; area 0 stands for files tagged outside any area and has a
    // blank name.
    int32_t lastArea = -1;
    FileAreaRecord area;
    for (int32_t n = 1; n <= count; ++n) {
        TagRecord t;
        if (!ReadTag(*List(), t, n - 1)) break;
        if (int32_t(t.Area()) != lastArea) {
            area = FileAreaRecord();
            if (t.Area() != 0) ReadFileAreaRecord(area, t.Area(), true);
            lastArea = t.Area();
            OutputNewLine();
            WriteOutput("`A14:");
            Name(area.Name());
            OutputNewLine();
        }
        WriteOutput(" `A7:" + Two(n) + " `A3:");
        Name(GetLongFileName(t.Name(), t.RecordNo(), t.Area()));
        WriteOutput("`X48:" + std::to_string(t.Size() / 1024) + "k`X24:");
        // A password of the tag's own is kept; the area's is filled in only where there is none.
        // An area that is free as a whole marks its tags free.
        if (t.Password().empty() && !area.Password().empty()) t.SetPassword(area.Password());
        if (t.Area() != 0 && area.AllFree()) t.SetAttribute(uint8_t(t.Attribute() | kTagFree));
        if (t.Attribute() & kTagFree) {
            WriteOutput(" " + FileText(216));
            freeTotal += t.Size();
            ++freeCount;
        }
        // Writes the tag back even when nothing was changed, so that later readers find the
        // password and the free mark in the list itself.
        WriteTag(*List(), t, n - 1);
        total += t.Size();
        if (!t.Password().empty()) WriteOutput(" " + FileText(601));
        OutputNewLine();
        if (OutputStopped()) break;
    }
    OutputNewLine();
    std::string line = "`A11:" + std::to_string(count) + " " + FileText(235) + ", " + std::to_string(total / 1024) + "k";
    if (freeTotal > 0)
        line += " / " + std::to_string(freeCount) + " " + FileText(235) + ", " + std::to_string(freeTotal / 1024) + "k " +
                FileText(216);
    WriteOutput(line);
    OutputNewLine();
    // A list that was stopped halfway must not suppress the prompt that follows it.
    o.Stopped = false;
    return true;
}

// Shows the list again after each action, until Enter is pressed or the caller is off line. With
// an empty list it returns to the listing it came from; otherwise it asks for names right away,
// and leaves if there is still nothing tagged.
void EditTaggedFiles(int32_t area, bool groupOnly, bool searchAllAreas, bool pathMode, bool fromListing) {
    for (;;) {
        if (!ShowTaggedFiles(fromListing)) {
            if (fromListing) return;
            AskTagByName(area, groupOnly, searchAllAreas, pathMode);
            if (!ShowTaggedFiles(fromListing)) return;
        }
        OutputNewLine();
        const uint16_t prompt = fromListing ? 627 : 608;
        std::string keys = FileKeys(prompt);
        // The check is on length because keys are used by position: three are needed normally, two
        // when adding is not offered.
        if (keys.size() < (fromListing ? 2u : 3u)) keys = fromListing ? "RC" : "ARC";
        WriteOutput("`A11:" + FileKeyText(prompt));
        char k = 0;
        for (;;) {
            k = UpCaseChar(ReadKey());
            // Other keys are ignored without a sound. The test for 0 keeps a failed read from
            // being looked up among the keys.
            if (OffLine() || k == '\r' || (k != 0 && keys.find(k) != std::string::npos)) break;
        }
        if (OffLine() || k == '\r') return;
        // Brings both prompts to one numbering. From a listing the keys are "RC", so R is at 0 and
        // becomes 1, the same as R in "ARC".
        std::size_t which = keys.find(k) + (fromListing ? 1 : 0);
        if (which == 0) {
            OutputNewLine();
            AskTagByName(area, groupOnly, searchAllAreas, pathMode);
        } else if (which == 1) {
            RemoveTags();
        } else {
            WriteOutput("`A12:");
            OutputNewLine();
            OutputNewLine();
            if (FileAskYesNo(615)) ClearTagList(List());
        }
    }
}

void AskTagByName(int32_t area, bool groupOnly, bool searchAllAreas, bool pathMode) {
    WriteOutput("`A3:");
    OutputNewLine();
    // Text 121 is not in the file areas' own table, so without a language string it is left to the
    // transfer drivers' texts.
    WriteOutput(FileText(121));
    std::string names = Ask(60);
    AddTagsByName(names, area, pathMode, searchAllAreas, groupOnly);
    WriteOutput("`X1:`E:");
}

// Accepts numbers, ranges and names in one answer and works in two passes: the first turns numbers
// into names, the second removes tags. Removing at once would shift the numbers still to come.
void RemoveTags() {
    OutputNewLine();
    OutputNewLine();
    WriteOutput("`A12:" + FileText(609));
    std::string answer = Ask(80);
    OutputNewLine();
    for (char& c : answer)
        if (c == ',') c = ' ';
    std::vector<std::string> names;
    // Takes a number as shown on the screen, counted from 1. A number without a tag gives an empty
    // name, which the second pass skips.
    auto longName = [&](int32_t n) {
        TagRecord t;
        if (!List() || !ReadTag(*List(), t, n - 1)) return std::string();
        return GetLongFileName(t.Name(), t.RecordNo(), t.Area());
    };
    for (const std::string& w : Words(answer)) {
        if (int32_t(names.size()) >= kMaxRemoveNames) break;
        if (AllDigits(w) && std::stol(w) > 0) {
            // The value is capped at 1000 before it is used as a tag number. A bare 0 does not get
            // here and is taken as a name.
            names.push_back(longName(int32_t(std::min<long>(std::stol(w), 1000))));
        } else if (w.find('-') != std::string::npos && w.find('.') == std::string::npos) {
            std::string a = w.substr(0, w.find('-')), b = w.substr(w.find('-') + 1);
            // A word with a dash and no dot must be two numbers; otherwise it is left out and not
            // tried as a name.
            if (!AllDigits(a) || !AllDigits(b)) continue;
            int32_t from = int32_t(std::min<long>(std::stol(a), 1000)), to = int32_t(std::min<long>(std::stol(b), 1000));
            // "5-7" adds the names of tags 5, 6 and 7. A start of 0 is raised to 1, a range goes
            // no further than 99, and a reversed one adds nothing.
            for (int32_t n = std::max(from, 1); to >= from && n <= to && n <= 99 && int32_t(names.size()) < kMaxRemoveNames; ++n)
                names.push_back(longName(n));
        } else {
            names.push_back(w);
        }
    }
    // Names are collected first, so numbers refer to the list as shown.
    for (const std::string& name : names)
        if (!name.empty()) UntagFiles(List(), name);
}

// Takes the names by value because the search shortens its own copy as names are dealt with. In
// path mode the words are file paths and the work is left to TagFilesFromList.
void AddTagsByName(std::string names, int32_t area, bool pathMode, bool searchAllAreas, bool groupOnly) {
    OutputState& o = Out();
    if (TrimStr(names).empty()) return;
    int32_t count = 0;
    // True means that the "Searching..." text is due. It goes false once that is written and true
    // again after a file was offered, because the question took the line.
    bool searching = true;
    if (pathMode) {
        TagFilesFromList(names, true);
        return;
    }
    OutputNewLine();
    OutputNewLine();
    // The number reported at the end is the growth of the list, whichever way the tags got into
    // it.
    const int32_t before = List() ? TagCount(*List()) : 0;
    if (searchAllAreas) {
        const uint16_t group = SessionRecord().User().FileGroup();
        const int32_t records = SizeOfFile(DataFilePaths()[DataFile::FileAreas], FileAreaRecord::kSize);
        for (int32_t r = 1; r <= records && !TrimStr(names).empty() && !OutputStopped() && !OffLine(); ++r) {
            FileAreaRecord rec;
            if (!ReadFileAreaRecord(rec, uint32_t(r), false) || rec.AreaNum() == 0) continue;
            if (groupOnly && !rec.AllGroups()) {
                bool in = false;
                // An area belongs to up to four groups; one that equals the caller's current group
                // is enough, unless the area is open to all groups.
                for (int i = 0; i < 4; ++i) in = in || rec.Group(i) == group;
                if (!in) continue;
            }
            // False stops the walk over the areas. An area that is missing or closed to the caller
            // returns true, so the walk passes over it.
            if (!SearchAreaForTags(rec.AreaNum(), searching, true, names)) break;
        }
    } else {
        SearchAreaForTags(area, searching, false, names);
    }
    count = (List() ? TagCount(*List()) : 0) - before;
    o.Stopped = false;
    OutputNewLine();
    WriteOutput("`A14:" + std::to_string(count < 0 ? 0 : count) + " " + FileText(613));
    OutputNewLine();
    PressEnter(true, true);
}

// Looks through the area's file base first and then, if the area permits tagging by name and names
// are left, through its directory for files without a record. Matching files go to
// OfferFileForTag, which may change the names.
bool SearchAreaForTags(int32_t area, bool& searching, bool searchAllAreas, std::string& names) {
    OutputState& o = Out();
    FileAreaRecord rec;
    if (!ReadFileAreaRecord(rec, uint32_t(area), true) || rec.AreaNum() == 0) return true;
    bool areaShown = false;
    const uint16_t group = SessionRecord().User().FileGroup();
    if (!CheckFileAreaAccess(Caller(), rec, true, false, false, false, group)) {
        // The refusal is shown when this one area was asked for; in a search of all areas it would
        // appear again and again.
        if (!searchAllAreas) {
            WriteOutput("`A12:" + FileText(475));
            OutputNewLine();
        }
        return true;
    }
    bool result = true;
    int32_t dummy = 0;
    {
        FdbFileObj db;
        db.Init(area, false);
        if (db.GetError() != 0) return true;
        const int32_t total = db.RecordCount();
        for (int32_t r = 0; r < total && !OffLine() && !TrimStr(names).empty(); ++r) {
            // The caller types nothing during a long search, so the timer is reset to keep that
            // from counting as idle time.
            ResetIdleTimer();
            db.Read(r);
            char stopKey = 0;
            if (o.Input != nullptr && o.Input->KeyInSetWaiting(o.StopKeys, stopKey)) {
                char k = 0;
                // Empties the input, so that keys typed along with the stop key do not answer a
                // later prompt. Setting Stopped also ends the walk in AddTagsByName.
                while (o.Input->KeyWaiting() && o.Input->ReadKey(k)) {
                }
                o.Stopped = true;
                o.LastStopKey = stopKey;
                break;
            }
            if (searching) {
                WriteOutput("`X1:`A7:" + FileText(213));
                searching = false;
            }
            if (db.IsEmpty()) continue;
            const std::string fileName = db.GetFileName();
            // Split again for each record, because a question about an earlier file may have
            // removed a word.
            std::vector<std::string> words = Words(names);
            for (std::size_t j = 0; j < words.size(); ++j) {
                if (!MatchWildcard(UpperStr(words[j]), UpperStr(fileName))) continue;
                searching = true;
                std::string before = names;
                if (!OfferFileForTag(dummy, fileName, area, names, int32_t(j + 1), words[j], r + 1, areaShown, db.Header(),
                                     rec))
                    result = false;
                // Once the names have changed, the positions in words no longer fit them, so the
                // remaining words wait for the next record.
                if (names != before || TrimStr(names).empty()) break;
            }
            if (!result && TrimStr(names).empty()) break;
        }
        db.Done();
    }
    if (!TrimStr(names).empty() && rec.TagByName() && result) {
        std::vector<std::string> words = Words(names);
        for (std::size_t j = 0; j < words.size(); ++j) {
            if (!PlainName(words[j])) continue;
            // Tagged files are passed over silently here, whereas OfferFileForTag would announce
            // them.
            if (List() && IsTagged(*List(), words[j], area)) continue;
            for (const auto& e : platform::FindEntries(rec.Path() + words[j], platform::kAttrReadOnly | platform::kAttrArchive)) {
                if (e.attr & platform::kAttrDirectory) continue;
                // A file without a record needs a header made up from its directory entry, in the
                // form that OfferFileForTag and AddTag take.
                FilesHdrRecord h;
                h.SetName(e.name.substr(0, 12));
                // The header size has 32 bits, so a file of 3221225472 bytes is entered as
                // 2147483647 instead of turning negative.
                h.SetSize(int32_t(e.size > INT32_MAX ? INT32_MAX : e.size));
                h.SetField17(-1);
                h.SetUploader(GlobalConfigRecord().SysopName());
                h.SetUploadDate(0);
                h.SetFileDate(int32_t(FileStampOf(rec.Path() + e.name)));
                h.SetCost(rec.DefaultCost());
                searching = true;
                // Record number 0 marks a file that is not in the file base; real records are
                // passed as r + 1 and so start at 1.
                if (!OfferFileForTag(dummy, e.name, area, names, int32_t(j + 1), words[j], 0, areaShown, h, rec)) {
                    result = false;
                    break;
                }
            }
        }
    }
    return result;
}

// Asks about one file and tags it on a yes. True means go on searching. False means the caller
// quit or dropped off, or a finished name was taken out of names. Files that are unavailable or
// already tagged are reported without a question and return true.
bool OfferFileForTag(int32_t& count, const std::string& fileName, int32_t area, std::string& names, int32_t wordIndex,
                     const std::string& word, int32_t record, bool& areaShown, const FilesHdrRecord& header,
                     const FileAreaRecord& areaRecord) {
    // The caller keeps this flag for the whole area, so its name is written above the first file
    // offered and not repeated.
    if (!areaShown) {
        WriteOutput("`A14:`X1:`E:");
        Name(areaRecord.Name());
        OutputNewLine();
        areaShown = true;
    }
    WriteOutput("`X1:`E:`A15:");
    Name(fileName);
    WriteOutput("`A3:`X+2:");
    if (header.Attribute() & kHdrNotAvailable) {
        WriteOutput("`A3:" + FileText(618));
        OutputNewLine();
        return true;
    }
    if (List() && IsTagged(*List(), fileName, area)) {
        WriteOutput("`A3:" + FileText(614));
        OutputNewLine();
        return true;
    }
    std::string keys = FileKeys(612);
    if (keys.size() < 3) keys = "YNQ";
    WriteOutput(FileKeyText(612));
    SetLineCount(1);
    char k = 0;
    for (;;) {
        k = UpCaseChar(ReadKey());
        // Enter stands for the first key, so it means yes in any language.
        if (k == '\r') k = keys[0];
        if (OffLine() || (k != 0 && keys.find(k) != std::string::npos)) break;
    }
    if (OffLine()) return false;
    WriteOutput(std::string(1, k));
    OutputNewLine();
    if (k == keys[0]) {
        const int32_t before = List() ? TagCount(*List()) : 0;
        AddTag(header, area, record, areaRecord.Attributes(), fileName, List());
        // Growth of the list shows that the tag was really added; only then is it worth asking
        // about further files of that name.
        if (List() && TagCount(*List()) > before) {
            ++count;
            // Applies when the full name was typed, not a mask. On a no the word is removed by its
            // position, counted from 1: "A.ZIP *.TXT" with index 1 becomes "*.TXT".
            if (UpperStr(TrimStr(word)) == UpperStr(TrimStr(fileName))) {
                if (!FileAskYesNo(643) && !OffLine()) {
                    std::vector<std::string> words = Words(names);
                    if (wordIndex >= 1 && wordIndex <= int32_t(words.size())) words.erase(words.begin() + (wordIndex - 1));
                    names = JoinWords(words);
                    return false;
                }
            }
        }
    } else if (k == keys[2]) {
        // Empty names end the loops of the search, including the walk over further areas.
        names.clear();
        return false;
    }
    return true;
}

// Has two forms. With "/A=n" the words are masks for that area's files, and matches are tagged
// without a question. Otherwise the words are paths on the disk, and each file found is offered to
// the caller.
void TagFilesFromList(std::string spec, bool free) {
    std::string areaText = GetOptionValue(spec, "/A=", false);
    if (AllDigits(areaText) && std::stol(areaText) > 0) {
        int32_t n = int32_t(std::min<long>(std::stol(areaText), 65535));
        FileAreaRecord rec;
        if (!ReadFileAreaRecord(rec, uint32_t(n), true)) return;
        std::string rest = spec;
        // The first call just reads the option; this one takes it out of the copy, so that it is
        // not mistaken for a file mask.
        GetOptionValue(rest, "/A=", true);
        std::vector<std::string> words = Words(rest);
        FdbFileObj db;
        db.Init(n, false);
        if (db.GetError() != 0) return;
        const int32_t total = db.RecordCount();
        for (int32_t r = 0; r < total; ++r) {
            db.Read(r);
            if (db.IsEmpty()) continue;
            std::string name = db.GetFileName();
            for (const auto& w : words)
                if (MatchWildcard(UpperStr(w), UpperStr(name))) {
                    AddTag(db.Header(), n, r + 1, rec.Attributes(), name, List());
                    // One matching word is enough; without this a file fitting both "*.ZIP" and
                    // "A*" would be passed to AddTag twice.
                    break;
                }
        }
        db.Done();
        return;
    }
    for (const std::string& w : Words(spec)) {
        std::string dir;
        std::size_t slash = w.find_last_of("/\\:");
        if (slash != std::string::npos) dir = w.substr(0, slash + 1);
        FileAreaRecord none;
        std::string noNames;
        // Suppresses the area heading, since these files belong to no area.
        bool shown = true;
        int32_t count = 0;
        for (const auto& e : platform::FindEntries(w, platform::kAttrReadOnly | platform::kAttrArchive)) {
            if (e.attr & platform::kAttrDirectory) continue;
            FilesHdrRecord h;
            h.SetName(e.name.substr(0, 12));
            h.SetSize(int32_t(e.size > INT32_MAX ? INT32_MAX : e.size));
            if (free) h.SetAttribute(kTagFree);
            const int32_t before = List() ? TagCount(*List()) : 0;
            // The empty word never equals a file name, so the question about more files of that
            // name does not come up. A false result leaves this word, and the next one is still
            // tried.
            if (!OfferFileForTag(count, e.name, 0, noNames, 0, "", 0, shown, h, none)) break;
            const int32_t after = List() ? TagCount(*List()) : 0;
            // The directory is stored under the number of the new tag, counted from 1: if the list
            // grew from 4 to 5, it is entered for 5.
            if (after > before) DownloadPaths().Put(after, dir.empty() ? std::string() : dir);
        }
    }
}

}  // namespace orv
