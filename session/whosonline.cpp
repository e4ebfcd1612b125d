/*
 * Shows which callers are on the board's nodes, from a copy of useron.bbs read into memory in one
 * go. ShowWhoIsOnline first offers the job to the WHONLINE questionnaire and draws its own table
 * only when that run returns false. Both routes read through ReadUseronFile and pick records with
 * UseronListed, so the script's count and the table follow the same rule. While the script runs,
 * UseronRecordInfo answers its record requests from that copy, not from the file.
 */
#include "session/whosonline.h"

#include <algorithm>
#include <cstring>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr std::size_t kRec = UseronRecord::kSize;

std::string Cut(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// A record's text written so that nothing in it acts (names, cities and
// status texts are whatever the node that wrote them put there).
void WriteField(const std::string& s) { WriteOutsideText(HarmlessText(s)); }

}  // namespace

int32_t UseronNode(const UseronRecord& r) {
    return r.NodeNumber() > 0 ? r.NodeNumber() : int32_t(r.Line());
}

bool UseronListed(const UseronRecord& r) {
    return !r.Name().empty() && !r.Hidden() && UseronNode(r) > 0;
}

std::string UseronStatusText(const UseronRecord& r) {
    const uint8_t s = r.Status();
    if (s <= 5) return TermLang(uint16_t(170 + s));
    if (s == 6) return TermLang(571);
    if (s == 7) return TermLang(573);
    if (s == 255) return r.StatusText();
    return TermLang(651);
}

bool ReadUseronFile(std::vector<UseronRecord>& records) {
    records.clear();
    std::vector<uint8_t> bytes;
    if (!datafile::ReadAll(UseronFileName(), bytes)) return false;
    // The last pass may have fewer than kRec bytes left: std::min keeps the copy inside the
    // buffer, and the rest of r stays as constructed.
    for (std::size_t at = 0; at < bytes.size(); at += kRec) {
        UseronRecord r;
        std::memcpy(r.data(), bytes.data() + at, std::min(kRec, bytes.size() - at));
        records.push_back(r);
    }
    return true;
}

void ShowWhoIsOnline(std::string_view data, bool withPrompt) {
    // On true the script has taken over the whole screen, the prompt included (its variable 2), so
    // nothing may be drawn after it.
    if (RunWhoIsOnlineScript(withPrompt)) return;
    TermClearScreen();
    TermNewLine();
    const std::string title = TermLang(168) + " " + GlobalConfigRecord().SystemName();
    TermWriteLn("`A15:" + CenterStr(title, 79, false));
    const int32_t width = VisibleLength(title);
    // A negative width cast to size_t would ask for a huge string, hence the max with 0.
    const std::string bar = CenterStr(std::string(std::size_t(std::max(width, 0)), '\xC4'), 79, false);
    TermWriteLn("`A12:" + bar);
    TermNewLine();
    TermWriteLn("`A10:" + TermLang(169));
    TermWrite("`A02:");
    WriteOutput(RepeatCharCode("\xC4", 79));
    TermNewLine();
    TermSetPagePausing(CurrentUser().PagePausing());

    std::vector<UseronRecord> records;
    if (!ReadUseronFile(records)) return;
    const bool handles = data.find("/H") != std::string_view::npos;
    for (const UseronRecord& r : records) {
        if (!UseronListed(r)) continue;
        TermWrite("`X01:`A11:");
        // Cut to fit the columns: 30 characters from column 1 end just before the node at 31, and
        // 21 from column 59 end at 79.
        WriteField(Cut(handles ? r.Handle() : r.Name(), 30));
        // Written with TermWrite because the backquote codes must act; WriteField would show them
        // literally.
        TermWrite("`X31:`A15:" + std::to_string(UseronNode(r)) + "`X38:`A15:" + std::to_string(r.Baud()) +
                  "`X48:`A15:");
        WriteField(UseronStatusText(r));
        TermWrite("`X59:`A14:");
        WriteField(Cut(r.City(), 21));
        TermNewLine();
        if (Session().State.CallerOffLine) return;
    }
    TermNewLine();
    if (withPrompt) PressEnter(true, true);
}

void UseronRecordInfo(const std::vector<UseronRecord>& file, int32_t recordNo, StringArrayObj& vars,
                      int32_t varNo, bool down) {
    const int64_t count = int64_t(file.size());
    // idx is the record read; pos the file position after it, in records.
    int64_t idx = std::max<int64_t>(recordNo, 1) - 1;
    // Returns whether record i is listed. An index past the end leaves r cleared and pos at i, so
    // the search goes on from there.
    auto readAt = [&](int64_t i, UseronRecord& r, int64_t& pos) {
        r.Clear();
        if (i >= 0 && i < count) {
            r = file[std::size_t(i)];
            pos = i + 1;
        } else {
            pos = std::max<int64_t>(i, 0);
        }
        return UseronListed(r);
    };
    UseronRecord r;
    int64_t pos = 0;
    bool found = readAt(idx, r, pos);
    while (!found) {
        if (down) {
            if (idx + 1 >= count) break;  // the record just read was the last
            ++idx;
        } else {
            if (idx <= 0) break;  // the first record has been examined
            // One back from where the read started, so that a read past the
            // end does not skip the file's last record.
            idx = std::min(idx, count) - 1;
        }
        found = readAt(idx, r, pos);
    }
    const bool have = found;
    // When nothing was found the fields are blanked, so the script does not see the previous
    // record's values; pos is still stored.
    vars.Put(varNo, have ? r.Name() : "");
    vars.Put(varNo + 1, have ? r.Handle() : "");
    vars.Put(varNo + 2, have ? std::to_string(UseronNode(r)) : "");
    vars.Put(varNo + 3, have ? std::to_string(r.Baud()) : "");
    vars.Put(varNo + 4, have ? r.City() : "");
    vars.Put(varNo + 5, have ? UseronStatusText(r) : "");
    vars.Put(varNo + 6, have ? std::to_string(r.NoCalls()) : "");
    vars.Put(varNo + 7, std::to_string(pos));
}

bool RunWhoIsOnlineScript(bool withPrompt) {
    std::vector<UseronRecord> records;
    if (!ReadUseronFile(records)) return false;
    const auto listed = std::count_if(records.begin(), records.end(), UseronListed);
    QuestionnaireObj q;
    if (q.Failed()) return false;
    q.SetVar(1, std::to_string(listed));
    q.SetVar(2, withPrompt ? "YES" : "NO");
    // The hook holds `records` by reference: it is declared before q, so it outlives q and the
    // run.
    q.Rec()->hooks.recordInfo = [&records](int32_t recordNo, StringArrayObj& vars, int32_t varNo, bool down) {
        UseronRecordInfo(records, recordNo, vars, varNo, down);
    };
    RunScript(q, "WHONLINE /N", false, "");
    return q.GetStatus() == 0;
}

}  // namespace orv
