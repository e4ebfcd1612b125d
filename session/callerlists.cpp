#include "session/callerlists.h"

#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/users.h"
#include "core/fileobj.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

bool HiddenOperator(const std::string& name) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    return cfg.HideSysopInLists() && !name.empty() && UpperStr(name) == UpperStr(cfg.SysopName());
}

bool Visible(const LastCallRecord& r) { return !r.Name().empty() && !r.Hidden() && !HiddenOperator(r.Name()); }

uint32_t RateOf(uint16_t word) { return word == 11520 ? 115200u : word; }

// Reads record n (0-based) of a file opened with the record's size; false at the end or on a short
// read (the record is zeroed then).
template <typename R>
bool ReadRecordAt(FileObj& f, int32_t n, R& rec) {
    rec = R{};
    if (n < 0) return false;
    f.Seek(n);
    return f.BlkRead(rec.raw.data(), 1) == 1;
}

// Text from a record of another caller, shown without acting.
void Outside(std::string_view codes, std::string_view text) {
    TermWrite(codes);
    WriteOutsideText(text);
}

FileObj* g_lastCallFile = nullptr;  // open while the LASTCALL script runs

}  // namespace

void FetchLastCaller(int32_t recordNo, StringArrayObj& variables, int32_t varNo, bool down) {
    LastCallRecord r;
    if (g_lastCallFile) {
        FileObj& f = *g_lastCallFile;
        int32_t count = f.FileSize();
        int32_t n = recordNo - 1;
        ReadRecordAt(f, n, r);
        while (!Visible(r)) {
            n += down ? 1 : -1;
            if (n < 0 || n >= count) break;
            ReadRecordAt(f, n, r);
        }
        // A record that ends the search unseen keeps its fields, not its name.
        if (!Visible(r)) r.SetPStr(1, 35, "");
    }
    variables.Put(varNo, r.Name());
    variables.Put(varNo + 1, r.Handle());
    variables.Put(varNo + 2, NumToStr(r.Line()));
    variables.Put(varNo + 3, LongToStr(int32_t(RateOf(r.Baud()))));
    variables.Put(varNo + 4, r.City());
    variables.Put(varNo + 5, LongToStr(r.Times()));
    variables.Put(varNo + 6, r.LogOn());
    variables.Put(varNo + 7, r.LogOff());
}

bool RunLastCallScript() {
    FileObj f(LastCallFileName());
    f.Mode = kModeReadDenyNone;
    if (!f.Open(int32_t(sizeof(LastCallRecord)))) return false;
    int32_t count = 0;
    LastCallRecord r;
    for (int32_t n = 0; ReadRecordAt(f, n, r); ++n)
        if (Visible(r)) ++count;
    QuestionnaireObj q;
    if (q.Failed()) return false;
    q.SetVar(1, NumToStr(count));
    q.Rec()->hooks.recordInfo = FetchLastCaller;
    g_lastCallFile = &f;
    RunScript(q, "LASTCALL /N", false, "");
    g_lastCallFile = nullptr;
    return q.GetStatus() == 0;
}

void ListLastCallers(const std::string& options) {
    if (RunLastCallScript()) return;
    bool handles = PosNoCase("/H", options) != 0;
    TermClearScreen();
    TermNewLine();
    std::string title = TermLang(135) + " " + GlobalConfigRecord().SystemName();
    TermWrite("`A15:" + CenterStr(title, 79, false));
    TermNewLine();
    TermWrite("`A12:" + CenterStr(std::string(std::size_t(VisibleLength(title)), char(196)), 79, false));
    TermNewLine();
    TermNewLine();
    TermWrite("`A10:" + TermLang(136));
    TermNewLine();
    TermWrite("`A2:" + std::string(79, char(196)));
    TermNewLine();
    FileObj f(LastCallFileName());
    f.Mode = kModeReadDenyNone;
    if (f.Open(int32_t(sizeof(LastCallRecord)))) {
        LastCallRecord r;
        for (int32_t n = 0; !TermOutputStopped() && ReadRecordAt(f, n, r); ++n) {
            if (!Visible(r)) continue;
            Outside("`X01:`A11:", (handles ? r.Handle() : r.Name()).substr(0, 20));
            TermWrite("`X22:`A15:" + NumToStr(r.Line()) + "`X29:`A15:" + LongToStr(int32_t(RateOf(r.Baud()))));
            Outside("`X39:`A15:", r.LogOn());
            Outside("`X46:`A15:", r.LogOff());
            TermWrite("`X55:`A15:" + LongToStr(r.Times()));
            Outside("`X62:`A14:", r.City().substr(0, 15));
            TermNewLine();
        }
        f.Close();
    }
    TermNewLine();
    TermSetOutputStopped(false);
    PressEnter(true, true);
}

void ListUsers(const std::string& optionsIn) {
    std::string options = UpperStr(optionsIn);
    bool handles = options.find("/H") != std::string::npos;
    bool groupFilter = false;
    int32_t group = 0;
    if (std::size_t at = options.find("/G"); at != std::string::npos) {
        groupFilter = true;
        if (at + 2 < options.size() && options[at + 2] == '=')
            group = StrToNum(ExtractWord(options.substr(at + 3), 1, WordDelims));
        else
            group = CurrentUser().GroupNumber();
    }
    TermClearScreen();
    TermNewLine();
    TermWrite("`A14:" + TermLang(162));
    std::string search;
    InputString(search, 20, 20, AllPrintable(), false, false, false, false);
    search = UpperStr(TrimStr(search));
    TermClearScreen();
    TermWrite("`A15:" + TermLang(163));
    TermNewLine();
    TermWrite("`A15:" + std::string(78, char(196)));
    TermNewLine();
    FileObj f(UsersFileName());
    f.Mode = kModeReadDenyNone;
    if (!f.Open(int32_t(sizeof(UserRecord)))) return;
    int32_t count = f.FileSize();
    UserRecord u;
    for (int32_t n = 0; n < count && !TermOutputStopped() && ReadRecordAt(f, n, u); ++n) {
        if (!search.empty() && UpperStr(u.Name() + u.Handle()).find(search) == std::string::npos) continue;
        if (HiddenOperator(u.Name()) || u.Hidden()) continue;
        if (groupFilter && u.GroupNumber() != group) continue;
        Outside("`X01:`A11:", handles ? u.Handle() : u.Name());
        Outside("`X31:`A10:", u.Location());
        Outside("`X57:`A09:", u.LastDate());
        TermWrite("`X67:`A14:" + LongToStr(u.NoCalls()) + "`X73:`A12:" + LeadingZero(u.Uploads(), 2) + ":" +
                  LeadingZero(u.Downloads(), 2));
        TermNewLine();
    }
    f.Close();
    TermSetOutputStopped(false);
    TermNewLine();
    PressEnter(true, true);
}

void RegisterCallerListFunctions() {
    RegisterMenuFunction(13, [](const std::string& d) { ListUsers(d); return '\0'; });
    RegisterMenuFunction(51, [](const std::string& d) { ListLastCallers(d); return '\0'; });
}

}  // namespace orv
