/*
 * Finds a file of an area and shows it as an archive listing, a GIF summary or a display file.
 * ViewFile turns a typed number or name into an entry of the tag header list, checks its password,
 * and tries ViewArchive before falling back to ViewTextFile. Both of these resolve the area with
 * AreaOf and the file with FindAreaFile, so they accept the same names. DetectArchive resets the
 * NoMemoryForViewing flag that ViewFile reads before the fallback. The archive listing lock has to
 * be held from detection until the last member is read.
 */
#include "filearea/viewing.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>

#include "archive/detect.h"
#include "archive/registry.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "core/filehelpers.h"
#include "core/screen.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "filearea/filetexts.h"
#include "filearea/template.h"
#include "platform/dirsearch.h"
#include "platform/paths.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

const CharSet kTyped = [] {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}();

constexpr uint8_t kFindAttrs = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                               platform::kAttrVolumeLabel | platform::kAttrArchive;

std::string Ask(uint8_t width) {
    std::string answer;
    InputString(answer, width, width, kTyped, false, false, false, false);
    return answer;
}

void NotFound(const char* colour) {
    WriteOutput(std::string(colour) + FileText(167));
    OutputNewLine();
    PressEnter(true, true);
}

// The area "/F" (the caller's current one) or the first word of data names.
bool AreaOf(const std::string& data, FileAreaRecord& area) {
    uint32_t number = 0;
    // "/F" anywhere in data wins over a number.
    if (PosNoCase("/F", data) != 0) {
        number = SessionRecord().User().FileArea();
    } else {
        std::string w = ExtractWord(data, 1, WordDelims);
        for (char c : w) {
            // The range is tested before each multiplication, so number never passes 655359 and
            // cannot overflow. An empty word leaves it 0, which fails below.
            if (c < '0' || c > '9' || number > 65535) return false;
            number = number * 10 + uint32_t(c - '0');
        }
    }
    return number > 0 && ReadFileAreaRecord(area, number, true);
}

// The first file of the area's directory that the typed name leads to: the
// name with "*" after it when it has an extension, else with ".*".
bool FindAreaFile(const FileAreaRecord& area, const std::string& name, std::string& found) {
    // A typed name stays inside the area's directory.
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) return false;
    // "GAME" searches for "GAME.*" and "GAME.ZIP" for "GAME.ZIP*". The first entry that is not a
    // directory is taken, in the order the search returns them.
    std::string mask = area.Path() + name + (name.find('.') != std::string::npos ? "*" : ".*");
    for (const auto& e : platform::FindEntries(mask, kFindAttrs)) {
        if (e.attr & platform::kAttrDirectory) continue;
        found = e.name;
        return true;
    }
    return false;
}

// Round((u - p) x 100 / u), half away from zero, at least two columns.
std::string Ratio(uint64_t unpacked, uint64_t packed) {
    // Computed in doubles so that a member which grew when packed gives a negative figure instead
    // of wrapping round. Sizes 1000 and 250 give 75. The callers must raise an unpacked size of 0
    // first, since it is the divisor.
    double r = (double(unpacked) - double(packed)) * 100.0 / double(unpacked);
    std::string s = std::to_string(std::lround(r));
    if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
    return s;
}

}  // namespace

bool& NoMemoryForViewing() {
    // One flag for the whole program, handed out by reference so that callers can read it and set
    // it.
    static bool flag = false;
    return flag;
}

int32_t FindListedFile(std::string name) {
    // One quote is taken from each end before trimming, so a quoted name may hold blanks.
    if (!name.empty() && name.front() == '"') name.erase(0, 1);
    if (!name.empty() && name.back() == '"') name.pop_back();
    name = TrimStr(UpperStr(name));
    bool wildcard = name.find_first_of("?*") != std::string::npos;
    bool isLong = IsLongFileName(name);
    for (int32_t n = 1; n <= 99; ++n) {
        const TagHeaderEntry& e = TagHeaderList()[std::size_t(n)];
        if (e.Name.empty()) continue;
        // The form of the typed name decides which name of the entry is compared: a long one is
        // held against the stored long name, a short one against the name in the list.
        std::string candidate = isLong ? GetLongFileName(e.Name, e.RecordNo, e.Area) : e.Name;
        candidate = TrimStr(UpperStr(candidate));
        if (wildcard ? MatchWildcard(name, candidate) : candidate == name) return n;
    }
    return 0;
}

void ViewFile() {
    OutputState& o = Out();
    WriteOutput("`X1:`A15:`E:" + FileText(166));
    // From here on every exit goes through done(), which puts this setting back; a plain return
    // would leave key checking switched on for the rest of the session.
    bool savedKeyCheck = o.KeyCheckDefault;
    o.KeyCheckDefault = true;
    std::string answer = TrimStr(Ask(80));
    WriteOutput("`X1:`A15:`E:");
    int32_t n = 0;
    {
        std::string w = ExtractWord(answer, 1, WordDelims);
        // At most three digits count as an entry number, which also keeps stoi in range. "007"
        // means entry 7, while "1234" is looked up as a name.
        bool digits = !w.empty() && w.size() <= 3;
        for (char c : w) digits = digits && c >= '0' && c <= '9';
        if (digits) n = std::stoi(w);
    }
    auto done = [&] {
        o.KeyCheckDefault = savedKeyCheck;
        WriteOutput("`X1:`E:");
    };
    // "0" also comes here and is searched for as a name. An empty answer skips the search and
    // leaves quietly at the range test below.
    if (n == 0 && !answer.empty()) {
        n = FindListedFile(answer);
        if (n == 0) {
            NotFound("`A12:");
            return done();
        }
    }
    if (n < 1 || n > 100) return done();
    TagHeaderEntry& e = TagHeaderList()[std::size_t(n)];
    if (e.Name.empty()) {
        NotFound("`A12:");
        return done();
    }
    if (!e.Password.empty()) {
        WriteOutput("`X1:`A12:`E:" + FileText(60));
        std::string typed;
        InputString(typed, 15, 15, kTyped, false, true, false, false);
        WriteOutput("`A3:`X1:`E:");
        // Compared without regard to case or outer blanks. Only a wrong password is logged.
        if (UpperStr(TrimStr(typed)) != UpperStr(TrimStr(e.Password))) {
            WriteOutput("`A12:" + FileText(217));
            OutputNewLine();
            PressEnter(true, true);
            LogMsg('>', "Viewing password-protected file " + e.Name);
            return done();
        }
        // e refers to the list's own entry, so once the password has been given it is not asked
        // for again while that entry stays in the list.
        e.Password.clear();
    }
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    std::string longName = GetLongFileName(e.Name, e.RecordNo, e.Area);
    bool shown = ViewArchive(std::to_string(e.Area), false, longName);
    // For area 12 this passes "12 /BINARY"; ViewTextFile takes the number off and hands "/BINARY"
    // on to DisplayFile.
    if (!shown && !NoMemoryForViewing()) shown = ViewTextFile(std::to_string(e.Area) + " /BINARY", false, longName);
    if (shown) {
        RestoreScreen(screen);
        RedrawPage();
    }
    done();
}

// Tries the configured external viewer first, then the built-in listers, then the GIF header. With
// ask false a failure is returned without a message, which lets ViewFile go on to show the file as
// text.
bool ViewArchive(const std::string& data, bool ask, std::string name) {
    OutputState& o = Out();
    if (ask) {
        WriteOutput("\r\n\r\n`A10:" + FileText(243));
        name = Ask(80);
        OutputNewLine();
    }
    name = TrimStr(name);
    if (name.empty()) return false;
    FileAreaRecord area;
    std::string found;
    if (!AreaOf(data, area) || !FindAreaFile(area, name, found)) {
        if (ask) NotFound("`A12:");
        return false;
    }
    const std::string full = area.Path() + found;
    const std::string viewer = GlobalConfigRecord().ArchiveViewCommand();
    if (!viewer.empty()) {
        // The file goes to the viewer as one argument whatever its name.
        if (full.find('"') != std::string::npos) return false;
        std::string command = viewer;
        ReplaceFirst(command, "@", "\"" + platform::HostPath(full) + "\"");
        int32_t exitCode = 0;
        // The viewer's exit code is not looked at: once a command has been run, the file counts as
        // shown.
        RunExternal(command, false, false, exitCode);
        return true;
    }
    // Held until the function returns, because obj is used right up to the last member.
    std::lock_guard<std::mutex> lock(ArchiveListingLock());
    ArchiveObj* obj = DetectArchive(full);
    if (obj == nullptr) {
        int32_t w = 0, h = 0, colours = 0;
        if (ReadGifHeader(full, w, h, colours)) {
            ClearScreen();
            WriteOutput(FileText(640) + " " + std::to_string(w) + "x" + std::to_string(h) + ", " +
                        std::to_string(colours) + " " + FileText(641));
            OutputNewLine();
            PressEnter(true, true);
            return true;
        }
        if (ask) {
            OutputNewLine();
            WriteOutput("`A12:" + FileText(244));
            OutputNewLine();
            PressEnter(true, true);
        }
        return false;
    }
    uint64_t unpacked = 0, packed = 0;
    ClearScreen();
    OutputNewLine();
    WriteOutput("`A11:" + FileText(245) + " ");
    WriteOutsideText(found);
    OutputNewLine();
    const std::string heading = FileText(246);
    WriteOutput("`A10:" + heading);
    OutputNewLine();
    // The rule is as long as the heading looks on screen, so colour codes inside the text do not
    // lengthen it.
    WriteOutput("`A02:" + RepeatCharCode(std::string(1, char(196)), VisibleLength(heading)));
    OutputNewLine();
    obj->Scan();
    obj->FindFirst();
    // Ends at the last member or as soon as the caller stops the output; the totals then cover
    // only the members shown.
    while (!obj->EndOfArchive && !OutputStopped()) {
        ArchiveEntry entry;
        obj->GetEntry(entry);
        // Has to come before the sums: it raises zero sizes to 1 in entry, so an empty member adds
        // 1 to each total, just as its line shows.
        ShowArchiveEntry(entry);
        unpacked += entry.OriginalSize;
        packed += entry.PackedSize;
        obj->FindNext();
    }
    // Keeps Ratio from dividing by zero when no member was listed; the total line then reads 1, 0
    // and 100%.
    if (unpacked == 0) unpacked = 1;
    const std::string line8(8, char(196));
    WriteOutput("`A2:`X15:" + line8 + " " + line8 + " " + std::string(5, char(196)));
    OutputNewLine();
    WriteOutput("`A3:`X15:" + std::to_string(unpacked) + "`X24:" + std::to_string(packed) + "`A14:`X33:" +
                Ratio(unpacked, packed) + "%");
    OutputNewLine();
    PressEnter(true, true);
    // A stop given during the listing must not carry over to what is displayed next.
    o.Stopped = false;
    return true;
}

std::string ArchiveEntryLine(ArchiveEntry& entry) {
    static const char* const kMonths[13] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string& dt = entry.DateTime;
    // The time is the first five characters and the date starts at index 9. "12:34:56 15 Mar 1999"
    // gives "12:34" and "15 Mar 1999". The length test matters because substr throws when it
    // starts past the end.
    std::string time = TrimStr(dt.substr(0, std::min<std::size_t>(5, dt.size())));
    std::string date = dt.size() > 9 ? TrimStr(dt.substr(9, 12)) : std::string();
    for (int m = 0; m <= 12; ++m) {
        std::string two = (m < 10 ? "0" : "") + std::to_string(m);
        // Putting two digits for a three-letter month moves the year to index 6, where it is
        // picked up below: "15 Mar 1999" becomes "15 03 1999" and then "03-15-1999". Digits never
        // match a month name, so the search ends.
        for (std::size_t p = date.find(kMonths[m]); p != std::string::npos; p = date.find(kMonths[m]))
            date.replace(p, 3, two);
    }
    // A date that is too short gives empty parts instead of an exception.
    auto part = [&](std::size_t from, std::size_t len) { return from < date.size() ? date.substr(from, len) : ""; };
    date = part(3, 2) + "-" + part(0, 2) + "-" + part(6, 4);
    // Changes the caller's entry, not a copy: Ratio needs a divisor above 0, and ViewArchive adds
    // up the raised values.
    if (entry.OriginalSize == 0) entry.OriginalSize = 1;
    if (entry.PackedSize == 0) entry.PackedSize = 1;
    std::string name = entry.Name;
    // Only the last part of a stored path is shown.
    std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // A member's name is the archive's text, never the board's codes.
    std::string inert;
    for (char c : name) {
        // A backtick starts a code in output strings, so it is doubled. Bytes below 32, such as a
        // line feed, become dots and leave the row in one piece.
        if (c == '`') inert += "``";
        else if (uint8_t(c) < 32) inert += '.';
        else inert += c;
    }
    return "`A3:" + inert + "`A7:`X15:" + std::to_string(entry.OriginalSize) + "`X24:" +
           std::to_string(entry.PackedSize) + "`X33:" + Ratio(entry.OriginalSize, entry.PackedSize) + "%`X39:" +
           date + "`X50:" + time;
}

void ShowArchiveEntry(ArchiveEntry& entry) {
    WriteOutput(ArchiveEntryLine(entry));
    OutputNewLine();
}

bool ReadGifHeader(const std::string& path, int32_t& width, int32_t& height, int32_t& colours) {
    std::ifstream in(platform::HostPath(path), std::ios::binary);
    unsigned char h[15] = {};
    if (!in) return false;
    in.read(reinterpret_cast<char*>(h), sizeof h);
    // Three bytes are enough to accept the file. The array starts zeroed, so a file cut off right
    // after "GIF" reports 0x0 and 2 colours. On false the output values are left alone.
    if (in.gcount() < 3 || h[0] != 'G' || h[1] != 'I' || h[2] != 'F') return false;
    // The low byte comes first: 0x40 0x01 is 320. For the colours, the low three bits hold the
    // exponent less one, so 7 gives 256.
    width = h[6] | (h[7] << 8);
    height = h[8] | (h[9] << 8);
    colours = 1 << ((h[10] & 7) + 1);
    return true;
}

ArchiveObj* DetectArchive(const std::string& path) {
    NoMemoryForViewing() = false;
    auto buffer = std::make_unique<ArchiveBuffer>();
    int32_t n = ReadArchiveBuffer(path, *buffer);
    // A count of 0 or less gives the registry nothing to examine, so the file is reported as not
    // recognised.
    if (n <= 0) return nullptr;
    return TheArchiveRegistry().Detect(path, *buffer, n);
}

bool ViewTextFile(std::string data, bool ask, std::string name) {
    OutputState& o = Out();
    FileAreaRecord area;
    bool haveArea = false;
    if (PosNoCase("/F", data) != 0) {
        haveArea = AreaOf("/F", area);
    } else {
        std::string w = ExtractWord(data, 1, WordDelims);
        // Five digits at most keep stoi in range. The number is then removed from data, because
        // what remains is passed to DisplayFile as options.
        if (!w.empty() && w.find_first_not_of("0123456789") == std::string::npos && w.size() <= 5 && std::stoi(w) > 0) {
            haveArea = AreaOf(w, area);
            DeleteWord(data, 1, WordDelims);
        }
    }
    if (ask) {
        WriteOutput("\r\n\r\n`A10:" + FileText(166));
        name = Ask(80);
        OutputNewLine();
    }
    name = TrimStr(name);
    std::string found;
    if (name.empty() || !haveArea || !FindAreaFile(area, name, found)) {
        // Unlike ViewArchive, this reports a failure even when ask is false, as ViewFile has
        // nothing further to try.
        NotFound("`A14:");
        return false;
    }
    WriteOutput("`A3:");
    // Starts the page count afresh and clears an earlier stop, so neither affects the display that
    // follows.
    SetLineCount(1);
    o.Stopped = false;
    DisplayFile("\"" + area.Path() + found + "\" " + TrimStr(data), "");
    // Switched on again whatever state the display left it in, before the prompt is written.
    o.ControlCodes = true;
    PressEnter(true, true);
    o.Stopped = false;
    return true;
}

void TypeAreaFile(std::string data) {
    std::string areaText = GetOptionValue(data, "/A=", true);
    if (!areaText.empty()) {
        FileAreaRecord area;
        uint32_t number = 0;
        for (char c : areaText) number = (c >= '0' && c <= '9' && number < 65536) ? number * 10 + uint32_t(c - '0') : 0;
        // When the area cannot be read, data keeps its value and DisplayFile gets the name without
        // the area's path.
        if (number > 0 && ReadFileAreaRecord(area, number, true)) data = area.Path() + TrimStr(data);
    }
    DisplayFile(TrimStr(data), "");
    Out().Stopped = false;
}

}  // namespace orv
