// The area and group lists, the selection screens and the combined list.
#include "msgareas/selection.h"

#include <vector>

#include "boarddata/areas.h"
#include "boarddata/exitinfo.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/language.h"
#include "core/strings.h"
#include "msgareas/selection_scripts.h"
#include "msgareas/selection_util.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

using namespace selection;

// An area belongs to a group when it is open to all groups or when one of its four group slots
// holds the number.
bool InGroup(const MessageAreaRecord& a, uint16_t group) {
    if (a.AllGroups()) return true;
    for (int i = 0; i < 4; ++i)
        if (a.Group(i) == group) return true;
    return false;
}
bool InGroup(const FileAreaRecord& a, uint16_t group) {
    if (a.AllGroups()) return true;
    for (int i = 0; i < 4; ++i)
        if (a.Group(i) == group) return true;
    return false;
}

// The group of a list: the "/MG=" ("/FG=") value, or the caller's group
// for "/MG" alone or "/MG=0"; -1 without the option.
int32_t ListGroupOption(std::string_view options, bool isFile) {
    std::string up = UpperStr(options);
    const char* bare = isFile ? "/FG" : "/MG";
    // The bare option is also found inside "/MG=5", so this one test covers both forms.
    if (up.find(bare) == std::string::npos) return -1;
    std::string value = GetOptionValue(up, isFile ? "/FG=" : "/MG=", false);
    int32_t n = 0;
    for (char c : value) {
        // The size test comes before the next digit is added, so n can reach 655359 at most and
        // cannot overflow.
        if (c < '0' || c > '9' || n > 65535) break;
        n = n * 10 + (c - '0');
    }
    // A number that does not fit a group number counts as none: "/MG=70000" ends as 0 and so falls
    // back to the caller's own group.
    if (n > 65535) n = 0;
    if (n == 0) n = isFile ? CurrentUser().FileGroup() : CurrentUser().MsgGroup();
    return n;
}

// Reads the leading digits of a trimmed text: "12x" gives 12, while "x12" and an empty text give
// 0. Anything above 99999 also gives 0, which the selection screens take as no choice.
int32_t DigitsValue(std::string_view s) {
    int32_t n = 0;
    bool any = false;
    for (char c : TrimStr(s)) {
        if (c < '0' || c > '9') return any ? n : 0;
        any = true;
        n = n * 10 + (c - '0');
        if (n > 99999) return 0;
    }
    return n;
}

// A number of up to 5 digits after the prompt text.
int32_t AskRecordNumber(uint16_t prompt) {
    // Enter on an empty field gives 0, which callers treat as nothing chosen.
    TermWrite("`A15:" + TermLang(prompt));
    std::string typed;
    InputString(typed, 5, 5, CharSet("0123456789"), false, false, false, false);
    TermNewLine();
    return DigitsValue(typed);
}

// Writes one row of a two-column (or one-column) list.
void ListRow(const std::string& lead, const std::string& name, bool oneColumn, bool& half) {
    // The caller keeps `half` between calls: it is true while a left-hand entry waits for its
    // neighbour. The first entry of a pair is followed by a move to column 40 and the second by a
    // line end, so names are cut to 30 characters there and to 40 in a one-column list.
    TermWrite(lead);
    WriteOutsideText(name.substr(0, oneColumn ? 40 : 30));
    if (oneColumn || half) {
        TermNewLine();
        half = false;
    } else {
        TermWrite("`X40:");
        half = true;
    }
}

// Closes a list begun with ListRow. A row with only its left half filled needs its own line end
// first, and the stop flag is cleared so that a list the caller broke off does not also silence
// the prompt after it.
void EndList(bool half, bool pressEnter) {
    TermSetLineCount(1);
    if (half) TermNewLine();
    TermNewLine();
    TermSetOutputStopped(false);
    if (pressEnter) TermPressEnter();
}

bool GroupsUsable(bool isMessage) {
    const UserRecord me = CurrentUser();
    for (const GroupRecord& g : Groups(isMessage))
        if (MayUseGroup(me, g)) return true;
    return false;
}

// The group step of the selection screens ("/MG", "/OG", "/MG=n"); false
// when a group selection was refused. `options` is upper-cased and gets
// "/MG=0" for "/OG".
bool GroupStep(std::string& options, bool isMessage) {
    const std::string bare = isMessage ? "/MG" : "/FG";
    // "/OG" asks for the group alone. "/OG /MG=5" gets " /MG=0" added and still leads to the group
    // choice; the 5 is not used.
    const bool groupOnly = options.find("/OG") != std::string::npos;
    const bool hasValue = options.find(bare + "=") != std::string::npos;
    std::string value = GetOptionValue(options, bare + "=", false);
    const int32_t n = DigitsValue(value);
    if (groupOnly && !(hasValue && n == 0)) {
        options += " " + bare + "=0";
        value = "0";
    }
    const bool zero = groupOnly || (hasValue && n == 0);
    // Tested after "/MG=0" may have been added, so "/OG" alone counts as grouped too.
    const bool grouped = options.find(bare) != std::string::npos;
    const uint16_t group = isMessage ? CurrentUser().MsgGroup() : CurrentUser().FileGroup();
    // A caller without a group chooses one first, where the board has
    // groups he may use (on a board without groups the area list is all).
    if (zero || (group == 0 && (grouped || GroupsUsable(isMessage)))) return SelectGroup(options, isMessage);
    // The range test keeps the cast to 16 bits from cutting a larger number down to some other
    // group: 70000 leaves the current group as it is. A bare "/MG" has n = 0 here and keeps the
    // caller's group.
    if (n > 0 && n <= 65535) {
        if (isMessage) SetCurrentMessageGroup(uint16_t(n));
        else SetCurrentFileGroup(uint16_t(n));
    }
    return true;
}

void EndSelection() {
    TermSetOutputStopped(false);
    TermSetLineCount(1);
    TermNewLine();
    TermNewLine();
}

}  // namespace

// One flag per thread, returned by reference so that callers assign to it. It is true while
// SelectCombinedAreas runs its marking loop, and SelectMessageArea clears it before showing its
// own choice.
bool& CombinedMarking() {
    static thread_local bool marking = false;
    return marking;
}

bool IsCombinedArea(int32_t area) {
    // Zero stands for a free slot in the list, so without this test area 0 would match for a
    // caller with any slot free.
    if (area == 0) return false;
    UserRecord u = CurrentUser();
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == area) return true;
    return false;
}

// Removes the area when it is in the caller's list, otherwise puts it in the first free slot.
// Removing leaves a zero gap that a later addition fills again. When all 200 slots are taken, an
// addition changes nothing.
void ToggleCombinedArea(int32_t area) {
    if (area <= 0 || area > 65535) return;
    UserRecord u = CurrentUser();
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == area) {
            // Slots are 16-bit values from offset 487, so slot 3 lies at 493. The changed record
            // takes effect through SetCurrentUser.
            u.SetU16(std::size_t(487 + 2 * i), 0);
            SetCurrentUser(u);
            return;
        }
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == 0) {
            u.SetU16(std::size_t(487 + 2 * i), uint16_t(area));
            SetCurrentUser(u);
            return;
        }
}

bool AreaHasNewMail(int32_t areaNum) {
    MessageAreaRecord area;
    // With true as the last argument the record is looked up by area number; the selection screens
    // pass false to read by position.
    if (!ReadMessageAreaRecord(area, uint32_t(areaNum), true) || area.AreaNum() == 0) return false;
    MsgBasePtr base;
    if (!OpenMsgBase(base, GetMsgBaseId(area))) return false;
    int32_t count = 0, low = 0, high = 0;
    GetMsgBaseStats(*base, count, low, high);
    UserRecord me = CurrentUser();
    // The last-read pointer is found by the caller's user number together with the checksum of his
    // name. With a pointer of 40 and a highest message of 42 the area has new mail; an area that
    // cannot be read or opened counts as having none.
    int32_t last = base->GetLastRead(GlobalExitinfoRecord().UserNumber(), JamNameCrc(me.Name()));
    CloseMsgBase(base);
    return last < high;
}

// Shows the areas the caller may use, limited to one group when the options name one. A display
// file, if wanted and found, replaces the whole built-in list, marks included.
void ListMessageAreas(std::string_view options, bool pressEnter, bool tryDisplayFile, bool combinedMode) {
    const int32_t group = ListGroupOption(options, false);
    const UserRecord me = CurrentUser();
    const bool oneColumn = std::string_view(options).find("/1") != std::string_view::npos;
    const bool noNew = UpperStr(options).find("/NONEW") != std::string::npos;
    TermClearScreen();
    TermNewLine();
    if (tryDisplayFile) {
        // Without a group option the file is MSGAREA; with group 5 it is MGR5.
        std::string file = group < 0 ? "MSGAREA" : "MGR" + std::to_string(group);
        if (FindDisplayFile(file)) {
            DisplayFile(file, "");
            if (pressEnter) TermPressEnter();
            return;
        }
    }
    TermNewLine();
    TermWriteLn("`A15:" + TermLang(230));
    TermNewLine();
    bool half = false;
    uint32_t recNo = 0;
    for (const MessageAreaRecord& a : MessageAreas()) {
        // Counted before the filters, so the number shown is the area's position among all areas,
        // which SelectMessageArea and SelectCombinedAreas expect back. If the second area is
        // hidden, the list shows 1 and 3; counting only visible rows would select the wrong area.
        ++recNo;
        if (TermOutputStopped() || Session().State.CallerOffLine) break;
        if (!MayUseMessageArea(me, a, false, 0)) continue;
        if (group >= 0 && !InGroup(a, uint16_t(group))) continue;
        std::string mark = "   ";
        // Combined mode marks the areas in the caller's list with ">" and opens no message base.
        // The normal list marks new mail with "*", which opens and closes the base of each area
        // shown; "/NONEW" spares that work.
        if (combinedMode) {
            if (IsCombinedArea(a.AreaNum())) mark = " `A15:> ";
        } else if (!noNew && AreaHasNewMail(a.AreaNum())) {
            mark = " `A15:* ";
        }
        ListRow("`A14:" + RightJustify(std::to_string(recNo), 5) + mark + "`A3:", a.Name(), oneColumn, half);
    }
    EndList(half, pressEnter);
}

void ListFileAreas(std::string_view options, bool pressEnter, bool tryDisplayFile) {
    const int32_t group = ListGroupOption(options, true);
    const UserRecord me = CurrentUser();
    const bool oneColumn = std::string_view(options).find("/1") != std::string_view::npos;
    TermClearScreen();
    TermNewLine();
    if (tryDisplayFile) {
        // As for message areas, but the names are FILEAREA and, for group 5, FGR5.
        std::string file = group < 0 ? "FILEAREA" : "FGR" + std::to_string(group);
        if (FindDisplayFile(file)) {
            DisplayFile(file, "");
            if (pressEnter) TermPressEnter();
            return;
        }
    }
    TermNewLine();
    TermWriteLn("`A15:" + TermLang(229));
    TermNewLine();
    bool half = false;
    uint32_t recNo = 0;
    for (const FileAreaRecord& a : FileAreas()) {
        // Hidden areas are counted too, since SelectFileArea reads the typed number as a position.
        ++recNo;
        if (TermOutputStopped() || Session().State.CallerOffLine) break;
        if (!MayUseFileArea(me, a, false, 0)) continue;
        if (group >= 0 && !InGroup(a, uint16_t(group))) continue;
        ListRow("`A14:" + RightJustify(std::to_string(recNo), 5) + " `A7:. `A3:", a.Name(), oneColumn, half);
    }
    EndList(half, pressEnter);
}

void ListGroups(std::string_view options, bool isMessage) {
    const UserRecord me = CurrentUser();
    const bool oneColumn = std::string_view(options).find("/1") != std::string_view::npos;
    TermWrite("`A15:" + TermLang(isMessage ? 656 : 645));
    TermNewLine();
    TermNewLine();
    TermNewLine();
    bool half = false;
    uint32_t recNo = 0;
    for (const GroupRecord& g : Groups(isMessage)) {
        // The number is the group's position, not its group number, and SelectGroup reads the
        // record by it.
        ++recNo;
        if (TermOutputStopped() || Session().State.CallerOffLine) break;
        if (!MayUseGroup(me, g)) continue;
        ListRow("`A14:" + RightJustify(std::to_string(recNo), 3) + "`A7: ... `A3:", g.Name(), oneColumn, half);
    }
    EndList(half, false);
}

// Lets the caller choose a group by script or, when that does not run, by a list and a typed
// number. True means that both the group and a current area for it have been set; no choice, an
// unknown position or a group he may not use gives false and changes neither.
bool SelectGroup(std::string_view options, bool isMessage) {
    (void)options;
    std::string result;
    int32_t n = 0;
    if (RunGroupChangeScript(isMessage, result)) {
        n = DigitsValue(result);
    } else {
        const char* file = isMessage ? "MGROUPS" : "FGROUPS";
        if (FindDisplayFile(file)) {
            DisplayFile(file, "");
        } else {
            TermClearScreen();
            TermNewLine();
            TermWrite("`A15:");
            TermNewLine();
            ListGroups(options, isMessage);
        }
        TermNewLine();
        n = AskRecordNumber(646);
    }
    // Clears a stop made while the list was shown, so that the refusal text below can appear.
    TermSetLineCount(1);
    TermSetOutputStopped(false);
    if (n <= 0) return false;
    GroupRecord g;
    const UserRecord me = CurrentUser();
    // The access test relies on the record just read, so the read must come first.
    if (!ReadGroupRecord(g, false, isMessage, uint32_t(n)) || !MayUseGroup(me, g)) {
        TermNewLine();
        TermWriteLn("`A12:" + TermLang(644));
        TermPressEnter();
        return false;
    }
    if (isMessage) {
        // The typed position and the stored number can differ: position 3 may hold group 12, and
        // 12 is what is kept.
        SetCurrentMessageGroup(g.GroupNum());
        // `me` was read before the group changed, so MsgArea() here is the area the caller is
        // coming from.
        SetCurrentMessageArea(FirstMessageAreaOfGroup(g.GroupNum(), me.MsgArea()));
    } else {
        SetCurrentFileGroup(g.GroupNum());
        SetCurrentFileArea(FirstFileAreaOfGroup(g.GroupNum(), me.FileArea()));
    }
    TermSetLineCount(1);
    TermNewLine();
    TermNewLine();
    return true;
}

// Runs the group step first, then asks for an area and makes it current. A refused group ends the
// screen at once; an area number of 0 leaves the current area alone.
void SelectMessageArea(std::string_view optionsIn) {
    std::string options = UpperStr(optionsIn);
    if (!GroupStep(options, true)) return;
    // With "/OG" the group step has already gone through SelectGroup, which set an area as well.
    if (options.find("/OG") != std::string::npos) return;
    const bool grouped = options.find("/MG") != std::string::npos;
    CombinedMarking() = false;
    std::string result;
    int32_t n = 0;
    if (RunAreaChangeScript(grouped, false, result)) {
        n = DigitsValue(result);
    } else {
        ListMessageAreas(options, false, true, false);
        n = AskRecordNumber(236);
    }
    if (n > 0) {
        // The number is the area's position in messages.ra.
        MessageAreaRecord a;
        const UserRecord me = CurrentUser();
        // `grouped` tells the access test whether the choice is made within a group; the listing
        // passes false there and filters by group itself.
        if (!ReadMessageAreaRecord(a, uint32_t(n), false) || !MayUseMessageArea(me, a, grouped, 0)) {
            TermNewLine();
            TermWriteLn("`A12:" + TermLang(231));
            TermPressEnter();
        } else {
            SetCurrentMessageArea(a.AreaNum());
        }
    }
    EndSelection();
}

// Works like SelectMessageArea, but returns the choice in `fileArea` instead of setting the
// session's area. It is written only for an area that exists and that the caller may use, and
// otherwise keeps the value it came with.
void SelectFileArea(std::string_view optionsIn, uint16_t& fileArea) {
    std::string options = UpperStr(optionsIn);
    if (!GroupStep(options, false)) return;
    if (options.find("/OG") != std::string::npos) return;
    const bool grouped = options.find("/FG") != std::string::npos;
    std::string result;
    int32_t n = 0;
    if (RunFileAreaChangeScript(grouped, result)) {
        n = DigitsValue(result);
    } else {
        ListFileAreas(options, false, true);
        n = AskRecordNumber(236);
    }
    if (n > 0) {
        FileAreaRecord a;
        const UserRecord me = CurrentUser();
        if (!ReadFileAreaRecord(a, uint32_t(n), false) || !MayUseFileArea(me, a, grouped, 0)) {
            TermNewLine();
            TermWriteLn("`A12:" + TermLang(231));
            TermPressEnter();
        } else {
            fileArea = a.AreaNum();
        }
    }
    EndSelection();
}

// Repeats list and input until a blank line, so the caller sees his marks change after each round.
// Each round toggles the areas he typed and saves them at once; there is no final step that
// confirms or undoes them.
void SelectCombinedAreas(std::string_view optionsIn) {
    std::string options = UpperStr(optionsIn);
    if (!GroupStep(options, true)) return;
    const bool grouped = options.find("/MG") != std::string::npos;
    for (;;) {
        CombinedMarking() = true;
        std::string line;
        if (!RunAreaChangeScript(grouped, true, line)) {
            ListMessageAreas(options, false, false, true);
            TermWrite("`A15:" + TermLang(124));
            InputString(line, 80, 80, AllPrintable(), false, false, false, false);
            TermNewLine();
        }
        if (TrimStr(line).empty() || Session().State.CallerOffLine) break;
        // The typed numbers are positions counted from 1, hence the n - 1 below. "3 7 3" toggles
        // area 3 twice and so changes only area 7, and a word that is no number gives 0 and is
        // skipped.
        const std::vector<MessageAreaRecord> areas = MessageAreas();
        const int32_t words = WordCount(line, CharSet(" "));
        for (int32_t w = 1; w <= words; ++w) {
            const int32_t n = DigitsValue(ExtractWord(line, w, CharSet(" ")));
            if (n >= 1 && std::size_t(n) <= areas.size()) ToggleCombinedArea(areas[std::size_t(n - 1)].AreaNum());
        }
        // Restores output and paging before the list is shown again, as the caller may have
        // stopped it in this round.
        TermSetOutputStopped(false);
        TermSetLineCount(1);
        TermSetPagePausing(true);
    }
    // The loop is left only by its break, so the flag is cleared on each way out of it.
    CombinedMarking() = false;
    TermNewLine();
    TermNewLine();
}

// Fills or empties the combined list in one go. The order of the keys in language entry 115
// decides the action: the first takes in the message areas, the second clears the list and any
// other leaves it as it is. Without keys there is no menu.
void CombinedAreasMenu(std::string_view) {
    const LanguageObj* lang = CurrentLanguage();
    const std::string keys = lang ? UpperStr(lang->GetKeys(115)) : std::string();
    if (keys.empty()) return;
    TermNewLine();
    TermWrite("`A10:" + (lang ? lang->GetKeyText(115) : std::string()));
    char key = 0;
    while (key == 0) {
        // The wait also ends when the periodic check fails or the caller is gone, and then the
        // list is not changed.
        if (!PeriodicCheck() || Session().State.CallerOffLine) return;
        if (!TermKeyWaiting()) {
            TermIdle();
            continue;
        }
        char c = UpCaseChar(char(TermReadKeyNoWait()));
        if (keys.find(c) != std::string::npos) key = c;
    }
    TermNewLine();
    std::size_t which = keys.find(key);
    if (which <= 1) {
        TermWrite("`A12:");
        TermNewLine();
        // A "no" turns the choice into 2, which the next test treats like a key that changes
        // nothing.
        if (!AskYesNo(116)) which = 2;
    }
    if (which > 1) return;
    UserRecord u = CurrentUser();
    std::vector<uint16_t> all = which == 0 ? ListMessageAreaNumbers() : std::vector<uint16_t>{};
    // All 200 slots are written so that no old entry survives: with three areas, slots 3 to 199
    // become 0. For the second key `all` is empty and each slot becomes 0. Areas beyond the 200th
    // are not taken in.
    for (std::size_t i = 0; i < 200; ++i) u.SetU16(487 + 2 * i, i < all.size() ? all[i] : 0);
    SetCurrentUser(u);
}

}  // namespace orv
