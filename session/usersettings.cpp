/*
 * Asks the caller for personal settings on the terminal and stores the answers in the user record.
 * Each dialog takes a copy of the current user, changes one setting in it and hands it back to the
 * session; the handle and password dialogs go through SaveUser, which also writes the record to
 * the user base. Where a dialog tests OffLine after a prompt, it does so before the answer is
 * used, so that a dropped call does not count as an answer. Date entry and date check share one
 * table of formats and positions. RegisterUserSettingFunctions ties the dialogs to their menu
 * function numbers.
 */
#include "session/usersettings.h"

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/langload.h"
#include "boarddata/lookups.h"
#include "boarddata/users.h"
#include "core/crc.h"
#include "core/dateformat.h"
#include "core/fileobj.h"
#include "core/language.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "session/callerlists.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/endofcall.h"
#include "session/menuregistry.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// Characters 32 to 254, so control characters and 255 cannot be typed. The counter is an int
// because a char could not hold the whole range where char is signed.
CharSet NameChars() {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}

// Builds the input set from the characters of `extra`, plus 0 to 9 when `digits` is set.
CharSet Chars(std::string_view extra, bool digits) {
    CharSet s(extra);
    if (digits)
        for (char c = '0'; c <= '9'; ++c) s.Add(c);
    return s;
}

// True when the display file was found. Callers draw their own built-in screen only when this is
// false.
bool Shown(std::string_view file) { return DisplayFile(file, "") != kDisplayNotFound; }

bool OffLine() { return Session().State.CallerOffLine; }

void Write(std::string_view codes, std::string_view text) { TermWrite(std::string(codes) + std::string(text)); }

// Positions (from 1) of day, month and year in the typed text.
struct DatePositions {
    int day, month, year;
};
// Takes a number already passed through MappedFormat. In the ten-character formats the year
// position points at the last two digits: in "25-12-1998" (format 5) the year is read at 9 and the
// century stands two places before it.
DatePositions PositionsOf(int format) {
    switch (format) {
        case 2: return {4, 1, 7};
        case 3: return {7, 4, 1};
        case 5:
        case 8: return {1, 4, 9};
        case 6: return {4, 1, 9};
        case 7: return {9, 6, 3};
        default: return {1, 4, 7};
    }
}

// Reduces the eight formats a caller can choose to the six layouts that differ in positions: 4 is
// read like 1 and 8 like 5. A number outside 1 to 8 becomes 1. Mapping a mapped number changes
// nothing, so AskDate and CheckDate can both do it.
int MappedFormat(int format) {
    static const int map[9] = {1, 1, 2, 3, 1, 5, 6, 7, 5};
    return format >= 1 && format <= 8 ? map[format] : 1;
}

// Formats 1 to 4 use language texts 477 to 480, and 5 to 8 use 686 to 689; anything else gets the
// text of format 1. Formats 4 and 8 have their own text here, so pass the unmapped number to show
// it.
std::string FormatDescription(int format) {
    if (format >= 1 && format <= 4) return TermLang(uint16_t(476 + format));
    if (format >= 5 && format <= 8) return TermLang(uint16_t(681 + format));
    return TermLang(477);
}

// `pos` counts from 1 and both characters must lie inside the text: position 7 needs at least 8
// characters. `value` is written only on success.
bool TwoDigits(std::string_view text, int pos, int32_t& value) {
    if (pos < 1 || std::size_t(pos + 1) > text.size()) return false;
    char a = text[std::size_t(pos - 1)], b = text[std::size_t(pos)];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

// The record is compared by this CRC. It depends on case, so the text must be upper-cased first,
// as AskPassword does.
uint32_t PasswordKey(const std::string& upper) { return uint32_t(CrcString(upper)); }

// Returns the answer trimmed and upper-cased, which makes passwords independent of case and of
// surrounding blanks. An answer of blanks comes back empty.
std::string AskPassword(uint16_t text) {
    Write("`A14:", TermLang(text));
    std::string pw;
    InputString(pw, 15, 15, NameChars(), false, true, false, false);
    TermNewLine();
    return UpperStr(TrimStr(pw));
}

// The session copy is updated first, so the change holds for this call even when the write fails;
// a failure is only logged. With a negative user number nothing is written to the user base.
void SaveUser(const UserRecord& u) {
    SetCurrentUser(u);
    int32_t n = SessionRecord().UserNumber();
    if (n >= 0 && !WriteUserRecord(u, n)) LogMsg('!', "Could not write the user base");
}

}  // namespace

// Callers get a reference to the one stored name, so AskUserName sets and clears it in place.
std::string& SubstituteUserName() {
    static std::string name;  // one call per node process
    return name;
}

// The cheap test for SYSOP comes first, then the user base, then the control file. An empty name
// skips the search in the control file.
bool HandleAvailable(std::string_view name) {
    std::string t = UpperStr(TrimStr(name));
    if (t == "SYSOP") return false;
    if (SearchUser(t) >= 0) return false;
    return t.empty() || !SearchCtlFile("handles.ctl", t, false);
}

// Separators do not count: "555" passes and "55-" does not.
bool HasEnoughDigits(std::string_view text) {
    int n = 0;
    for (char c : text) n += c >= '0' && c <= '9';
    return n > 2;
}

// Reads the numbers at the positions of the format and ignores the characters between them. In
// format 1 "25-12-98" gives day 25, month 12 and year 98; `year` is two digits in the
// ten-character formats too. The three results start at 0 but may be partly filled when the check
// fails, so use them only after true.
bool CheckDate(std::string_view text, int format, bool birthDate, int32_t& month, int32_t& day, int32_t& year) {
    month = day = year = 0;
    format = MappedFormat(format);
    if (text.empty()) return false;
    if (format >= 5 && text.size() < 10) return false;
    DatePositions p = PositionsOf(format);
    if (!TwoDigits(text, p.day, day) || !TwoDigits(text, p.month, month) || !TwoDigits(text, p.year, year))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (birthDate) {
        // Born at least four years ago. A four-digit year is taken as
        // typed; a two-digit year as the latest year with those digits that
        // is not in the future.
        int32_t now = StrToNum(TodayStrLong().substr(6, 4));
        int32_t century = 0, full = 0;
        // The two digits before the year are the century: "25-12-1998" gives 19 * 100 + 98. If
        // they are not digits, the year is handled as a two-digit one.
        if (format >= 5 && TwoDigits(text, p.year - 2, century)) {
            full = century * 100 + year;
        } else {
            // With 2024 as the current year, 30 first becomes 2030, which is in the future, and so
            // 1930; 10 stays 2010.
            full = now / 100 * 100 + year;
            if (full > now) full -= 100;
        }
        // Only years are compared: in 2024 a birth year of 2020 passes and 2021 is refused.
        if (full > now - 4) return false;
    }
    return true;
}

// Each round tries the DATEDIT script and falls back to a plain input field when the script cannot
// be run. Whatever the caller's format, the result is month, day and two-digit year: "25-12-1998"
// in format 5 is returned as "12-25-98". The date comes back empty when an empty answer is allowed
// or the caller has gone.
void AskDate(std::string& date, int32_t maxLen, bool showDobCheck, std::string_view prompt, bool birthDate,
             bool allowEmpty) {
    if (showDobCheck) DisplayFile("DOBCHECK", "");
    int format = MappedFormat(CurrentUser().DateFormat());
    // Eight characters for a two-digit year, ten for a four-digit one. `maxLen` can only narrow
    // the field.
    int32_t width = format <= 4 ? 8 : 10;
    if (maxLen > 0 && maxLen < width) width = maxLen;
    do {
        date.clear();
        std::string result;
        QuestionnaireObj q;
        bool ran = false;
        if (!q.Failed()) {
            q.SetVar(1, NumToStr(format));
            q.SetVar(2, prompt);
            q.SetVar(3, FormatDescription(format));
            RunScript(q, "DATEDIT /N", false, "");
            // Status 0 means the script ended normally; its result is then the answer, even when
            // empty.
            ran = q.GetStatus() == 0;
            if (ran) date = q.GetResult();
        }
        if (!ran) {
            TermNewLine();
            TermWrite(std::string(prompt) + "(" + FormatDescription(format) + "): ");
            InputString(date, uint8_t(width), width, Chars("-/", true), false, false, false, false);
            TermNewLine();
        }
        // `allowEmpty` has no effect for a birth date; that question is repeated until a valid
        // date is given.
        if (date.empty() && !birthDate && allowEmpty) return;
        // Places of the separators, counted from 1. Format 7 starts with the four-digit year, so
        // they stand at 5 and 8 instead of 3 and 6. The slash may be typed as well and becomes a
        // dash.
        int a = format == 7 ? 5 : 3, b = format == 7 ? 8 : 6;
        if (date.size() >= std::size_t(a)) date[std::size_t(a - 1)] = '-';
        if (date.size() >= std::size_t(b)) date[std::size_t(b - 1)] = '-';
        int32_t m = 0, d = 0, y = 0;
        if (!CheckDate(date, format, birthDate, m, d, y)) {
            if (birthDate) {
                TermNewLine();
                Write("`A12:", TermLang(23));
            } else {
                TermNewLine();
                TermNewLine();
                Write("`A14:", TermLang(498));
            }
            // `continue` in a do-while loop goes to the condition at the end, so the date has to
            // be empty for the question to be asked again.
            date.clear();
            continue;
        }
        date = LeadingZero(m, 2) + "-" + LeadingZero(d, 2) + "-" + LeadingZero(y, 2);
    } while (date.empty() && !OffLine());
}

// Repeats the question until the handle is free. An empty answer stands for the caller's own name.
void ChangeHandle() {
    DisplayFile("HANDLE", "");
    UserRecord u = CurrentUser();
    std::string answer;
    for (;;) {
        TermNewLine();
        Write("`A9:", TermLang(20));
        answer.clear();
        InputString(answer, 30, 30, NameChars(), false, false, false, false);
        TermNewLine();
        answer = TrimStr(answer);
        if (answer.empty()) answer = u.Name();
        // Must come before the answer is stored: an empty answer has just been replaced by the
        // user name, which would otherwise overwrite the handle when the call drops.
        if (OffLine()) return;
        // The caller's own name is let through without the check, because the search in the user
        // base would find the caller and refuse it.
        if (UpperStr(answer) != UpperStr(u.Name()) && !HandleAvailable(answer)) {
            TermNewLine();
            Write("`A12:", TermLang(21));
            TermNewLine();
            continue;
        }
        break;
    }
    u.SetHandle(answer.substr(0, 35));
    SaveUser(u);
}

// Gathers the keys of the protocols this connection can use, waits for one of them and stores it.
// The list is printed only when there is no XFERPROT screen, but the keys are gathered in both
// cases, since they decide which key presses are accepted.
void SelectProtocol() {
    bool builtIn = !Shown("XFERPROT");
    if (builtIn) {
        TermClearScreen();
        Write("`A3:", TermLang(630));
        TermNewLine();
        TermNewLine();
    }
    FileObj f(LocateDataFile("protocol.ra"));
    f.Mode = kModeReadDenyNone;
    if (!f.Open(int32_t(sizeof(ProtocolRecord)))) return;
    const ConfigRecord& cfg = GlobalConfigRecord();
    bool errorFree = SessionRecord().ErrorCorrecting();
    // Availability 1 means usable on any connection, 2 only on an error-correcting one; any other
    // value leaves the protocol out.
    auto available = [&](uint8_t a) { return a == 1 || (a == 2 && errorFree); };
    struct Internal {
        char key;
        const char* name;
        const char* line;
    };
    static const Internal kInternal[6] = {
        {'X', "Xmodem", "`A15:(X)  `A12:Xmodem"},
        {'1', "Xmodem/1K", "`A15:(1)  `A12:Xmodem/1K"},
        {'Q', "Xmodem/1K-G", "`A15:(Q)  `A12:Xmodem/1K-G"},
        {'Y', "Ymodem", "`A15:(Y)  `A12:Ymodem       `X24:`A7:(*)"},
        {'G', "Ymodem-G", "`A15:(G)  `A12:Ymodem-G     `X24:`A7:(*)"},
        {'Z', "Zmodem", "`A15:(Z)  `A12:Zmodem       `X24:`A7:(*)"},
    };
    std::string internalKeys;
    for (int i = 0; i < 6; ++i) {
        if (!available(cfg.BuiltinProtocol(i))) continue;
        internalKeys += kInternal[i].key;
        if (builtIn) {
            TermWrite(kInternal[i].line);
            TermNewLine();
        }
    }
    std::string externalKeys;
    std::vector<ProtocolRecord> externals;
    ProtocolRecord rec;
    while (f.BlkRead(rec.raw.data(), 1) == 1) {
        if (rec.Name().empty() || !available(rec.Availability())) continue;
        // Upper-cased because the key press is upper-cased before the comparison. The list shows
        // the key as it stands in the record.
        char key = UpCaseChar(rec.Key());
        externalKeys += key;
        externals.push_back(rec);
        if (builtIn) {
            std::string line = "`A15:(" + std::string(1, rec.Key()) + ")  `A12:" + LeftJustify(rec.Name(), 15) + " ";
            if (rec.Option18() != 0) line += "`X24:`A7:(*)";
            TermWrite(line);
            TermNewLine();
        }
    }
    f.Close();
    if (builtIn) {
        TermWrite("`A3:");
        TermNewLine();
        TermWrite(TermLang(214));
        TermNewLine();
    }
    TermWrite("`A3:");
    TermNewLine();
    TermWrite(TermLang(215));
    char key = 0;
    for (;;) {
        TermSetLineCount(1);
        key = UpCaseChar(char(ReadKeyTimeout(0, 255)));
        if (OffLine()) TerminateCall();
        // 0 means no key arrived, so the wait starts again.
        if (key == 0) continue;
        if (key == '?') {
            DisplayFile("XFERHELP", "");
            continue;
        }
        // Enter leaves the loop without a choice and the stored protocol stays as it is.
        if (key == '\r' || externalKeys.find(key) != std::string::npos || internalKeys.find(key) != std::string::npos)
            break;
    }
    if (key == '\r') {
        TermNewLine();
        TermNewLine();
        return;
    }
    std::string name;
    // The built-in protocols are searched first, so one of them wins when an external protocol
    // uses the same key; among externals the first in the file wins. The name is only echoed to
    // the caller.
    if (std::size_t at = internalKeys.find(key); at != std::string::npos) {
        for (const Internal& p : kInternal)
            if (p.key == key) name = p.name;
    } else {
        for (const ProtocolRecord& p : externals)
            if (UpCaseChar(p.Key()) == key) {
                name = p.Name();
                break;
            }
    }
    TermWrite(name);
    PressEnter(false, true);
    UserRecord u = CurrentUser();
    // The key itself is stored, not an index, so reordering the protocol file does not change the
    // caller's choice.
    u.SetU8(957, uint8_t(key));
    SetCurrentUser(u);
    TermNewLine();
    TermNewLine();
}

// Asks all three address lines anew; a line left empty replaces the old text. Unless `noConfirm`
// is set, the present address is shown first and the caller must agree to change it.
void EditAddress(bool noConfirm) {
    UserRecord u = CurrentUser();
    if (!noConfirm) {
        TermNewLine();
        TermNewLine();
        TermNewLine();
        bool empty = true;
        // The lines start at 62, 113 and 164 in the record: 51 bytes apart for 50 characters each.
        // One line with text is enough to make the address count as present, and only then is the
        // caller asked to confirm.
        for (int i = 0; i < 3; ++i) empty &= u.GetPStr(std::size_t(62 + 51 * i), 50).empty();
        if (empty) {
            Write("`A14:", TermLang(657));
            TermNewLine();
        } else {
            Write("`A2:", TermLang(658));
            TermNewLine();
            TermNewLine();
            for (int i = 0; i < 3; ++i) {
                TermWrite("`A3:");
                WriteOutsideText(u.GetPStr(std::size_t(62 + 51 * i), 50));
                TermNewLine();
            }
            if (!AskYesNo(659)) return;
        }
    }
    TermNewLine();
    Write("`A3:", TermLang(655));
    TermNewLine();
    for (int i = 0; i < 3; ++i) {
        std::string line;
        TermWrite("`A3:" + NumToStr(i + 1) + ": ");
        InputString(line, 50, 50, NameChars(), false, false, false, false);
        u.SetPStr(std::size_t(62 + 51 * i), 50, line);
        if (i < 2) TermWrite("\n\r");
    }
    TermNewLine();
    SetCurrentUser(u);
}

// Works as a switch: when a substitute name is active, the call removes it and ends. Otherwise a
// name is asked until it is found in the user base. With "/U" in the options, an unknown name
// leads to an offer to list the users.
void AskUserName(std::string_view options) {
    std::string& sub = SubstituteUserName();
    if (!sub.empty()) {
        sub.clear();
        TermNewLine();
        TermNewLine();
        Write("`A10:", TermLang(484));
        TermNewLine();
        TermNewLine();
        PressEnter(true, true);
        return;
    }
    bool offerList = PosNoCase("/U", options) != 0;
    std::string own = UpperStr(CurrentUser().Name());
    std::string name;
    for (;;) {
        TermNewLine();
        Write("`A11:", TermLang(487));
        name.clear();
        InputString(name, 35, 35, NameChars(), false, false, false, false);
        name = TrimStr(name);
        // The caller's own name is treated like an empty answer: the dialog ends and no substitute
        // is set.
        if (UpperStr(name) == own) name.clear();
        if (name.empty() || OffLine()) return;
        TermNewLine();
        if (SearchUser(name) >= 0) break;
        if (!offerList) {
            Write("`A11:", TermLang(486));
        } else if (AskYesNo(308)) {
            ListUsers("");
        }
    }
    TermNewLine();
    Write("`A10:", TermLang(485));
    TermNewLine();
    TermNewLine();
    PressEnter(true, true);
    sub = name.substr(0, 35);
}

// Repeats until the caller confirms a number with more than two digits. A `maxLen` outside 1 to 15
// becomes 15.
void AskPhoneNumber(std::string& phone, int32_t maxLen, uint16_t promptText) {
    if (maxLen < 1 || maxLen > 15) maxLen = 15;
    do {
        phone.clear();
        Write("`A10:", TermLang(promptText));
        TermNewLine();
        AskInput(TermLang(61), 10, 0, phone, 4, uint8_t(maxLen), maxLen, Chars("-", true), false, false, false,
                 false);
        if (OffLine()) return;
        TermNewLine();
        Write("`A12:", TermLang(62) + phone);
        TermNewLine();
        // A refused number and one with too few digits are both emptied, which is what makes the
        // loop ask again.
        if (!AskYesNo(63)) phone.clear();
        if (!HasEnoughDigits(phone)) phone.clear();
        TermNewLine();
    } while (phone.empty() && !OffLine());
}

// Stores the number as chosen, 1 to 8; MappedFormat reduces it only when a date is read.
void SelectDateFormat() {
    if (!Shown("DATEFMT")) {
        TermNewLine();
        TermNewLine();
        Write("`A10:", TermLang(481));
        TermNewLine();
        TermNewLine();
        for (int n = 1; n <= 8; ++n) {
            TermWrite("`A15:" + NumToStr(n) + "`A2:) " + FormatDescription(n));
            TermNewLine();
        }
        TermNewLine();
    }
    TermWrite(TermLang(298));
    std::string answer;
    InputString(answer, 1, 1, Chars("12345678", false), false, false, false, false);
    TermWrite(answer);
    TermNewLine();
    // The field accepts only 1 to 8, so the subtraction stays in that range. An empty answer
    // selects format 1.
    int n = answer.empty() ? 1 : answer[0] - '0';
    UserRecord u = CurrentUser();
    u.SetU8(916, uint8_t(n));
    SetCurrentUser(u);
}

// The tests run in a fixed order: no guest account, correct old password, new password acceptable,
// long enough, different from the old one, typed twice alike. Any failure ends the dialog with a
// message and leaves the record unchanged; nothing is stored before the last test.
void ChangePassword() {
    UserRecord u = CurrentUser();
    auto finish = [](uint8_t colour, const std::string& text) {
        Write("`A" + NumToStr(colour) + ":", text);
        TermNewLine();
        PressEnter(true, true);
    };
    if (u.Guest()) {
        TermNewLine();
        finish(12, TermLang(642));
        return;
    }
    TermNewLine();
    TermNewLine();
    std::string old = AskPassword(423);
    if (OffLine()) return;
    // The stored value is a CRC, so the typed text is turned into its key and the keys are
    // compared.
    if (PasswordKey(old) != uint32_t(u.PasswordCrc())) {
        // The typed text is never logged.
        LogMsg('!', "Wrong old password given when changing the password");
        TermNewLine();
        TermWrite(TermLang(35));
        TermNewLine();
        TermNewLine();
        PressEnter(true, true);
        return;
    }
    DisplayFile("PassWord", "");
    TermNewLine();
    std::string pw = AskPassword(24);
    if (OffLine()) return;
    const ConfigRecord& cfg = GlobalConfigRecord();
    // An empty password is refused whatever the configuration says. The word list and the caller's
    // own names are tested only when the configuration asks for it.
    bool refused = pw.empty();
    if (!refused && cfg.RefuseTrashPasswords()) {
        // The new password is already in upper case, so the name has to be as well for the
        // comparisons to match.
        std::string name = UpperStr(u.Name());
        refused = SearchCtlFile("pwdtrash.ctl", pw, false) || pw == name || pw == UpperStr(FirstNameOf(name)) ||
                  pw == UpperStr(LastNameOf(name));
    }
    if (refused) {
        finish(14, TermLang(113));
        return;
    }
    if (int32_t(pw.size()) < cfg.MinPasswordLength()) {
        finish(14, TermLang(48) + " " + NumToStr(cfg.MinPasswordLength()) + " " + TermLang(49));
        return;
    }
    if (PasswordKey(pw) == uint32_t(u.PasswordCrc())) {
        finish(12, TermLang(47));
        return;
    }
    std::string again = AskPassword(25);
    // `pw` is not empty here, so an empty second answer counts as a mismatch.
    if (again != pw) {
        TermNewLine();
        Write("`A14:", TermLang(26));
        TermNewLine();
        TermNewLine();
        PressEnter(true, true);
        return;
    }
    u.SetPasswordCrc(int32_t(PasswordKey(pw)));
    // CRC and text are set together. When the configuration does not keep the text, the field is
    // emptied, so no text of the former password stays behind.
    u.SetPStr(969, 15, cfg.KeepPasswordText() ? pw : std::string());
    SaveUser(u);
    LogMsg('+', "Password changed");
    TermNewLine();
    TermNewLine();
    TermWrite(TermLang(224));
    TermNewLine();
    TermNewLine();
    PressEnter(true, true);
}

// Lists the languages the caller may use, unless a LANGUAGE screen is wanted and found, then asks
// for a number, loads that language and stores the number in the user record.
void ChangeLanguage(bool showFile) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    UserRecord u = CurrentUser();
    AccessSubject who{u, AgeFromBirthDate(u.BirthDate(), TodayMmDdYy())};
    if (!(showFile && Shown("LANGUAGE"))) {
        TermNewLine();
        Write("`A15:", cfg.LanguageChangeText());
        TermNewLine();
        TermNewLine();
        FileObj f(LocateDataFile("language.ra"));
        f.Mode = kModeReadDenyNone;
        if (f.Open(int32_t(sizeof(LanguageRecord)))) {
            LanguageRecord rec;
            int shown = 0;
            // `n` counts skipped records too, so the number shown is the place in the file. If the
            // second record is not accessible, the list reads 1, 3, and 3 still selects the third
            // record.
            for (int32_t n = 1; f.BlkRead(rec.raw.data(), 1) == 1; ++n) {
                if (rec.Name().empty() || !CheckLanguageAccess(who, rec)) continue;
                std::string entry = "`A14:" + RightJustify(NumToStr(n), 3) + "`A7: ..... `A3:" + rec.Name();
                // Two entries share a row: every second one starts at column 43 and ends the line.
                // An odd count leaves the last row open, and the test after the loop closes it.
                if (shown % 2 == 1) entry = "`X43:" + entry;
                TermWrite(entry);
                if (shown % 2 == 1) TermNewLine();
                ++shown;
            }
            if (shown % 2 == 1) TermNewLine();
            f.Close();
        }
    }
    int32_t choice = cfg.DefaultLanguage();
    AskNumber("`A15:", 1, 100, cfg.DefaultLanguage(), choice);
    if (OffLine()) return;
    LanguageRecord rec;
    // Numbers count from 1 and records from 0. Access is checked again because the caller can type
    // a number that was left out of the list. If any of the three steps fails, the default
    // language is loaded.
    bool loaded = ReadLanguageRecord(rec, unsigned(choice - 1)) && CheckLanguageAccess(who, rec) &&
                  LoadLanguage(rec.DefinitionFile());
    if (!loaded) LoadDefaultLanguage(who);
    u.SetU8(915, uint8_t(choice));
    SetCurrentUser(u);
}

// Call once before menus run these functions. Only function 67 uses the menu's data text, as its
// options; each handler returns '\0'.
void RegisterUserSettingFunctions() {
    RegisterMenuFunction(17, [](const std::string&) { ChangePassword(); return '\0'; });
    RegisterMenuFunction(57, [](const std::string&) {
        UserRecord u = CurrentUser();
        std::string phone;
        AskPhoneNumber(phone, 15, 18);
        // An empty number, as after a dropped call, leaves the stored one alone. The record is
        // fetched again after the dialog, so the change is made to its current state.
        if (!phone.empty()) {
            u = CurrentUser();
            u.SetPStr(403, 15, phone);
            SetCurrentUser(u);
        }
        return '\0';
    });
    RegisterMenuFunction(58, [](const std::string&) {
        std::string phone;
        AskPhoneNumber(phone, 15, 19);
        if (!phone.empty()) {
            UserRecord u = CurrentUser();
            u.SetPStr(387, 15, phone);
            SetCurrentUser(u);
        }
        return '\0';
    });
    RegisterMenuFunction(60, [](const std::string&) { ChangeHandle(); return '\0'; });
    RegisterMenuFunction(63, [](const std::string&) { ChangeLanguage(true); return '\0'; });
    RegisterMenuFunction(64, [](const std::string&) { SelectDateFormat(); return '\0'; });
    RegisterMenuFunction(67, [](const std::string& d) { AskUserName(d); return '\0'; });
    RegisterMenuFunction(72, [](const std::string&) { SelectProtocol(); return '\0'; });
    RegisterMenuFunction(74, [](const std::string&) { EditAddress(false); return '\0'; });
}

}  // namespace orv
