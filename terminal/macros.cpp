// The values of the ^K and ^F macros, their setting mode, and the
// expansion of macros inside a string.
#include <cstdlib>
#include <limits>

#include "boarddata/callstats.h"
#include "boarddata/exitinfo.h"
#include "boarddata/users.h"
#include "core/dateformat.h"
#include "core/datetime.h"
#include "core/filehelpers.h"
#include "core/language.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

constexpr char kCtrlK = 11, kCtrlF = 6;
// As a limit this number means no limit, and UnlimitedText is shown in its place.
constexpr int32_t kUnlimited = 32767;
// The most alignment characters read after ^K or ^F; the character after them is taken as the code
// letter.
constexpr std::size_t kExpandLookAhead = 60;

// User record offsets of the fields that have no accessor of their own.
constexpr std::size_t kOrganisation = 62, kAddress1 = 113, kFirstDate = 887, kSex = 961;
// Session record word subtracted from the caller's credit by ^FL.
constexpr std::size_t kCreditUsedOffset = 2273;

std::string Num(int64_t n) { return std::to_string(n); }

// The language's text for an unlimited value (board text, keeps codes).
std::string UnlimitedText() {
    // Falls back to the English word without a language, and also when the language leaves this
    // text empty.
    if (const LanguageObj* lang = CurrentLanguage()) {
        std::string s = lang->GetString(684);
        if (!s.empty()) return s;
    }
    return "Unlimited";
}

// A macro's text and how to treat it: numeric is handed to AlignField, and callerText marks text
// that came from a user, which is to be written plainly and not read for codes.
struct Value {
    std::string text;
    bool numeric = false;
    bool callerText = false;
};

// Asks the session for a value it owns.
bool FromSession(char kind, char letter, Value& v) {
    // The value is filled in only on success, so a caller can go on to its own fall-back with an
    // untouched v.
    const auto& hook = Out().Hooks.MacroValue;
    if (!hook) return false;
    std::string text;
    bool caller = false;
    if (!hook(kind, letter, text, caller)) return false;
    v.text = std::move(text);
    v.callerText = caller;
    return true;
}

// A session number, or the fall-back when the session has none.
std::string SessionNumber(char kind, char letter, int64_t fallback) {
    // The session's text is passed on as it came, so it need not be a number; callers that
    // calculate with it or compare it trim and convert it first.
    Value v;
    if (FromSession(kind, letter, v)) return v.text;
    return Num(fallback);
}

// Only an answer from the session counts; a limit it does not know is not unlimited.
bool LimitIsUnlimited(char kind, char limitLetter) {
    Value v;
    return FromSession(kind, limitLetter, v) && StrToLong(TrimStr(v.text)) == kUnlimited;
}

std::string UserDate(std::string_view mmddyy, uint8_t kind) {
    // An unset date shows as nothing instead of being formatted.
    if (TrimStr(mmddyy).empty()) return {};
    return FormatUserDate(mmddyy, 0, kind);
}

Value Caller(std::string s) {
    Value v;
    v.text = std::move(s);
    v.callerText = true;
    return v;
}

Value Numeric(std::string s) {
    Value v;
    v.text = std::move(s);
    v.numeric = true;
    return v;
}

Value Text(std::string s) {
    Value v;
    v.text = std::move(s);
    return v;
}

// The fall-back for ^F! when the session does not name the protocol. An unlisted key gives an
// empty text, not a null pointer.
const char* BuiltinProtocolName(char key) {
    switch (UpCaseChar(key)) {
    case 'X': return "Xmodem";
    case '1': return "Xmodem/1K";
    case 'Q': return "Xmodem/1K-G";
    case 'Y': return "Ymodem";
    case 'G': return "Ymodem-G";
    case 'Z': return "Zmodem";
    default: return "";
    }
}

// The value of ^K letter (upper case). `expanding`: inside ExpandCodes,
// where nothing is shown, run or ended.
Value KValue(char letter, bool expanding) {
    const ExitinfoRecord& ex = GlobalExitinfoRecord();
    Value v;
    // Numeric letters first: the session may answer any of them.
    switch (letter) {
    case '$': return Numeric(Num(SizeOfFile(LastCallFileName(), 118)));
    case '%': return Caller(ex.SysInfo().LastHandle());
    case '&': case '\'': case '0': case 'D': case 'E': case 'K': case 'U':
        return Numeric(SessionNumber('K', letter, 0));
    case '1': return Numeric(SessionNumber('K', letter, ex.User().MsgArea()));
    case '2': return Numeric(SessionNumber('K', letter, ex.User().FileArea()));
    case '(': case 'Y': case 'Z':
        if (FromSession('K', letter, v)) return v;
        return Text({});
    case 'A': return Numeric(Num(ex.SysInfo().TotalCalls()));
    case 'B': return Caller(ex.SysInfo().LastCaller());
    // Asks for the letter 0, so ^KC and ^K0 show the same figure, but this one is aligned as text.
    case 'C': return Text(SessionNumber('K', '0', 0));
    case 'F': return Numeric(Num(ex.PagesThisCall()));
    case 'G': return Text(LanguageDayName(true, platform::NowLocal().DayOfWeek));
    case 'H': return Numeric(Num(SizeOfFile(UsersFileName(), 1016)));
    case 'I': return Text(NowTimeStr(false, false));
    case 'J': return Text(UserDate(TodayStr(), 1));
    case 'L': case 'N': return Numeric("0");
    case 'M': return Numeric(Num(ex.User().MinutesToday()));
    case 'O':
        // The limit behind Q is asked first: when it is unlimited, the remaining value is shown in
        // words and not as a figure.
        if (LimitIsUnlimited('K', 'Q')) return Numeric(UnlimitedText());
        return Numeric(SessionNumber('K', 'O', ex.MinutesLeft()));
    case 'P': return Text("0");
    case 'Q':
    case 'T': {
        std::string s = SessionNumber('K', letter, 0);
        // Stays numeric even when words replace the figure, so both forms line up in the same way.
        if (StrToLong(TrimStr(s)) == kUnlimited) s = UnlimitedText();
        return Numeric(s);
    }
    case 'R': return Numeric(Num(ex.BaudRate()));
    case 'S': return Text(LanguageDayName(false, platform::NowLocal().DayOfWeek));
    case 'V':
        // The next event's time comes from the session if it knows it, otherwise from the session
        // record.
        if (FromSession('K', letter, v)) return v;
        return Text(ex.EventTime());
    case 'W': return Numeric(SessionNumber('K', letter, LogNodeNumber()));
    case 'X':
        // EndCall may not return, so it must not run while a string is only being expanded. Either
        // way the macro shows nothing.
        if (!expanding) EndCall();
        return Text({});
    case '/':
    case '\\': return Text(ClearEolCode());
    default: return Text({});
    }
}

std::string OnOff(bool on) { return OnOffText(on); }

Value FValue(char letter) {
    const ExitinfoRecord& ex = GlobalExitinfoRecord();
    const UserRecord u = ex.User();
    Value v;
    switch (letter) {
    case '!':
        if (FromSession('F', letter, v)) return v;
        return Text(BuiltinProtocolName(u.DefaultProtocol()));
    case '"': case '(': return Text(OnOff(u.NoEchomailScan()));
    case '#': case ')': case '\\':
        if (FromSession('F', letter, v)) return v;
        return Text({});
    case '$': case '%': case '&':
        // The three letters are neighbours in the character set, and each address line takes 51
        // bytes, a length byte and 50 characters. So $ reads offset 113, % reads 164 and & reads
        // 215.
        return Caller(u.GetPStr(kAddress1 + 51 * std::size_t(letter - '$'), 50));
    case '\'': return Text(SexText(CurrentLanguage() != nullptr, u.GetU8(kSex)));
    case '*': return Numeric(Num(u.FileGroup()));
    case '+': return Numeric(Num(u.MsgGroup()));
    case '0': return Text(OnOff(u.FullScreenEditor()));
    case '1': return Text(OnOff(u.QuietMode()));
    case '2': return Text(OnOff(u.HotKeys()));
    case '3': return Caller(u.Handle());
    case '4': return Text(UserDate(u.GetPStr(kFirstDate, 8), 1));
    case '5': return Text(UserDate(u.BirthDate(), 0));
    case '6': return Text(UserDate(u.SubscriptionDate(), 1));
    case '7':
        // Without a subscription date the day count is 0, and no difference is worked out from a
        // blank date.
        if (TrimStr(u.SubscriptionDate()).empty()) return Text("0");
        return Text(Num(DaysSinceDate(u.SubscriptionDate())));
    case '8': return Text(OnOff(u.Avatar()));
    case '9': case ':': return Numeric(SessionNumber('F', letter, 0));
    case ';': return Text(OnOff(u.FullScreenViewer()));
    case '<': return Text(DateFormatText(u.DateFormat()));
    case '=': return Text(OnOff(!TrimStr(u.ForwardTo()).empty()));
    case '>':
        // Without a forwarding name the language's text 489 is shown, which is board text; a name
        // that is set is the user's own text.
        if (TrimStr(u.ForwardTo()).empty()) {
            const LanguageObj* lang = CurrentLanguage();
            return Text(lang ? lang->GetString(489) : std::string());
        }
        return Caller(u.ForwardTo());
    // The bit is stored the other way round: a clear bit shows as on. SetFCode marks the same
    // letter as inverted.
    case '-': return Text(OnOff(!(u.Attr3() & 1)));
    case 'A': return Caller(u.Name());
    case 'B': return Caller(u.Location());
    case 'D': return Caller(u.DataPhone());
    case 'E': return Caller(u.HomePhone());
    case 'F': return Text(UserDate(u.LastDate(), 1));
    case 'G': return Text(u.LastTime());
    case 'H': case 'I': case 'J': case 'K':
        // H, I, J and K pick flag groups 0 to 3.
        return Text(FlagsToStr(u.Flags()[std::size_t(letter - 'H')]));
    case 'L':
        // Worked out in 64 bits, so the result may go below zero: a credit of 100 with 30 pending
        // and 90 used gives -20.
        return Numeric(Num(int64_t(u.Credit()) - u.PendingCredit() -
                           ex.GetU16(kCreditUsedOffset)));
    case 'M': return Numeric(Num(u.MsgsPosted()));
    case 'N': return Numeric(SessionNumber('F', letter, u.LastReadNumber()));
    case 'O': return Numeric(Num(u.Security()));
    case 'P': return Numeric(Num(u.NoCalls()));
    case 'Q': return Numeric(Num(u.Uploads()));
    case 'R': return Numeric(Num(u.UploadsKb()));
    case 'S': return Numeric(Num(u.Downloads()));
    case 'T': return Numeric(Num(u.DownloadsKb()));
    case 'U': return Numeric(Num(u.MinutesToday()));
    case 'V': return Numeric(Num(u.ScreenLength()));
    case 'W': return Caller(FirstNameOf(u.Name()));
    case 'X': return Text(OnOff(u.Ansi()));
    case 'Y': return Text(OnOff(u.PagePausing()));
    case 'Z': return Text(OnOff(u.ClearScreen()));
    case '[': {
        // Three sources in order: the word for unlimited, the session's own remaining figure, and
        // last the limit less today's kilobytes, so 500 with 120 used gives 380.
        if (LimitIsUnlimited('K', 'T')) return Numeric(UnlimitedText());
        Value lim;
        if (FromSession('F', '[', lim)) return Numeric(lim.text);
        int64_t limit = StrToLong(TrimStr(SessionNumber('K', 'T', 0)));
        return Numeric(Num(limit - u.TodayKb()));
    }
    case ']': return Caller(u.Comment());
    case '^': {
        std::string s = SessionNumber('F', '^', 0);
        if (StrToLong(TrimStr(s)) == kUnlimited) s = UnlimitedText();
        return Numeric(s);
    }
    case '_':
        // The limit under ^ decides whether there is time to count at all; only then is the
        // remaining time asked for, with the session record's minutes as the fall-back.
        if (LimitIsUnlimited('F', '^')) return Numeric(UnlimitedText());
        return Numeric(SessionNumber('F', '_', ex.MinutesLeft()));
    case '~': return Caller(u.GetPStr(kOrganisation, 50));
    default: return Text({});
    }
}

// The kind here is the control byte itself, while the session hook is asked with the letters K and
// F.
Value MacroValue(char kind, char letter, bool expanding) {
    return kind == kCtrlK ? KValue(letter, expanding) : FValue(letter);
}

std::string Aligned(Value v, int32_t width, char align) {
    // Width 0 means the macro had no alignment characters, and the text goes out whole. Otherwise
    // it is held to the width, so a name of 12 characters in a width of 8 keeps its first 8.
    if (width <= 0) return v.text;
    std::string t = AlignField(v.text, width, v.numeric, align);
    if (int32_t(t.size()) > width) t.resize(std::size_t(width));
    return t;
}

bool IsAlignChar(char ch) { return ch == '.' || ch == ',' || ch == '?' || ch == '`'; }

// Parses a whole decimal number that fits [lo, hi].
bool ParseNumber(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
    std::string t = TrimStr(s);
    // Eighteen characters stay well below the 64-bit limit, so the sum below cannot overflow.
    if (t.empty() || t.size() > 18) return false;
    std::size_t i = 0;
    bool neg = false;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    // A sign without digits is not a number.
    if (i == t.size()) return false;
    int64_t n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        n = n * 10 + (t[i] - '0');
    }
    if (neg) n = -n;
    // The output is written only after this test, so a refused text leaves it unchanged.
    if (n < lo || n > hi) return false;
    out = n;
    return true;
}

}  // namespace

// The live form of the lookup: it passes false for expanding, so the letter X does end the call
// here. The callerText pointer may be null when the caller does not need it.
std::string ProcessKCode(char letter, bool& numeric, bool* callerText) {
    Value v = KValue(UpCaseChar(letter), false);
    numeric = v.numeric;
    if (callerText) *callerText = v.callerText;
    return v.text;
}

std::string ProcessFCode(char letter, bool& numeric, bool* callerText) {
    Value v = FValue(UpCaseChar(letter));
    numeric = v.numeric;
    if (callerText) *callerText = v.callerText;
    return v.text;
}

// Drops both flags, so the result no longer tells a user's own text from board text.
std::string FCodeText(char letter) {
    bool numeric;
    return ProcessFCode(letter, numeric);
}

// Looks the letter up in three tables (texts, switches, numbers) and then among the flag groups.
// The change is made on a copy of the user record, which takes effect only through SetUser; each
// false return comes before that and leaves the record as it was.
bool SetFCode(char letter, std::string_view value) {
    ExitinfoRecord& ex = GlobalExitinfoRecord();
    UserRecord u = ex.User();
    letter = UpCaseChar(letter);
    std::string text(value);

    // The letters = and > share one field: reading = tells only whether it is filled, while
    // setting either one stores the forwarding name.
    struct TextField { char letter; std::size_t off, len; };
    static constexpr TextField kTexts[] = {
        {'$', 113, 50}, {'%', 164, 50}, {'&', 215, 50}, {'3', 266, 35}, {'4', 887, 8},
        {'5', 896, 8}, {'6', 905, 8}, {'=', 917, 35}, {'>', 917, 35}, {'A', 0, 35},
        {'B', 36, 25}, {'D', 387, 15}, {'E', 403, 15}, {'F', 425, 8}, {'G', 419, 5},
        {']', 302, 80}, {'~', 62, 50},
    };
    for (const TextField& f : kTexts) {
        if (f.letter != letter) continue;
        // A text that is too long is cut to the field's length, not refused.
        u.SetPStr(f.off, f.len, std::string_view(text).substr(0, f.len));
        ex.SetUser(u);
        return true;
    }

    // One bit of the user record; the letters \" and ( name the same one.
    struct BitField { char letter; std::size_t off; unsigned bit; bool inverted; };
    static constexpr BitField kBits[] = {
        {'"', 435, 5, false}, {'(', 435, 5, false}, {'0', 434, 6, false}, {'1', 434, 7, false},
        {'2', 435, 0, false}, {'8', 435, 1, false}, {';', 435, 2, false}, {'-', 968, 0, true},
        {'X', 434, 3, false}, {'Y', 434, 2, false}, {'Z', 434, 1, false},
    };
    for (const BitField& f : kBits) {
        if (f.letter != letter) continue;
        std::string t;
        // Spaces are dropped and case is ignored, so a padded On still counts. Anything but ON or
        // OFF is refused.
        for (char c : UpperStr(text))
            if (c != ' ') t += c;
        bool on;
        if (t == "ON") on = true;
        else if (t == "OFF") on = false;
        else return false;
        // For the inverted letter -, ON gives true != true, which is false, and clears the bit.
        u.SetBit(f.off, f.bit, on != f.inverted);
        ex.SetUser(u);
        return true;
    }

    struct NumField { char letter; std::size_t off; int width; };
    static constexpr NumField kNums[] = {
        {'\'', 961, 1}, {'*', 958, 2}, {'+', 966, 2}, {'M', 448, 2}, {'O', 450, 2},
        {'P', 456, 4},  {'Q', 460, 4}, {'R', 468, 4}, {'S', 464, 4}, {'T', 472, 4},
        {'U', 480, 2},  {'V', 482, 2},
    };
    for (const NumField& f : kNums) {
        if (f.letter != letter) continue;
        int64_t n;
        // One and two byte fields are unsigned and four byte fields signed. A value that does not
        // fit is refused, so 65536 in a two byte field does not wrap to 0.
        int64_t lo = f.width == 4 ? std::numeric_limits<int32_t>::min() : 0;
        int64_t hi = f.width == 1 ? 255 : f.width == 2 ? 65535 : std::numeric_limits<int32_t>::max();
        if (!ParseNumber(text, lo, hi, n)) return false;
        if (f.width == 1) u.SetU8(f.off, uint8_t(n));
        else if (f.width == 2) u.SetU16(f.off, uint16_t(n));
        else u.SetI32(f.off, int32_t(n));
        ex.SetUser(u);
        return true;
    }

    if (letter >= 'H' && letter <= 'K') {
        // The groups are read and written back together, so the other three keep their values.
        auto flags = u.Flags();
        flags[std::size_t(letter - 'H')] = StrToFlags(text);
        u.SetFlags(flags);
        ex.SetUser(u);
        return true;
    }
    // Computed values (7 [ _ L N W ...) and session values are not set.
    return false;
}

std::string KColourText(std::string_view hh) {
    // Fewer than two digits give no colour code; anything after the second is ignored.
    if (hh.size() < 2) return {};
    return ColourCode(HexToByte(hh.substr(0, 2)), true);
}

std::string KLanguageText(std::string_view nnn) {
    if (nnn.size() < 3) return {};
    // The digits are checked before the conversion, so the number lies in 0..999 and fits the
    // 16-bit text number.
    for (char c : nnn.substr(0, 3))
        if (c < '0' || c > '9') return {};
    const LanguageObj* lang = CurrentLanguage();
    if (lang == nullptr) return {};
    return lang->GetString(uint16_t(StrToNum(nnn.substr(0, 3))));
}

// Copies plain characters and replaces each ^K or ^F macro by its value. A macro is the control
// byte, then any alignment characters, the code letter and, for ^K[ and ^K], two or three more
// characters. Values go to a separate string that is not scanned again, so a code inside a user's
// name is not expanded in this pass.
void ExpandCodes(std::string& s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        char ch = s[i];
        if (ch != kCtrlK && ch != kCtrlF) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int32_t width = 0;
        char align = 0;
        while (j < s.size() && j - i <= kExpandLookAhead && IsAlignChar(s[j])) {
            // Each alignment character adds one column and the last one sets the kind, so two dots
            // and a comma give width 3 with the comma's alignment.
            ++width;
            align = s[j];
            ++j;
        }
        if (j >= s.size()) {  // an unended macro stays as it is
            // Takes in the control byte and the alignment characters after it, so nothing of the
            // string's end is lost.
            out.append(s, i, std::string::npos);
            break;
        }
        char letter = UpCaseChar(s[j]);
        ++j;
        Value v;
        if (ch == kCtrlK && (letter == '[' || letter == ']')) {
            std::size_t need = letter == '[' ? 2 : 3;
            // At the end of the string the view may be shorter than needed. What is there is still
            // skipped, but the macro then gives an empty value.
            std::string_view args = std::string_view(s).substr(j, need);
            j += args.size();
            if (args.size() == need) {
                if (letter == '[') v.text = ColourCode(HexToByte(args), false);
                else v.text = KLanguageText(args);
            }
        } else if (ch == kCtrlK && (letter == '!' || letter == '@')) {
            // Nothing is shown or run while expanding.
        } else {
            // Passing true keeps ^KX from ending the call during an expansion.
            v = MacroValue(ch, letter, true);
        }
        out += Aligned(std::move(v), width, align);
        i = j;
    }
    // The string is replaced only now, because the loop and its argument view read from it until
    // the end.
    s = Cap255(std::move(out));
}

}  // namespace orv
