// The selection scripts (MA-CHNG, COMBINED, FA-CHNG, MG-CHNG, FG-CHNG) and
// their record-information hooks: the script walks the area or group file
// with GETRECORDINFO and answers with a record number.
#include "msgareas/selection_scripts.h"

#include <functional>
#include <vector>

#include "msgareas/selection.h"
#include "msgareas/selection_util.h"
#include "session/context.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"

namespace orv {

namespace {

using namespace selection;

// Reads from record `recNo` on (down) or back until a usable record or
// the end (beginning) of the file, and hands the number of the record read
// last and that record (nullptr: none usable) to `fill`.
template <class Rec>
void RecordInfo(const std::vector<Rec>& file, int32_t recNo, bool down,
                const std::function<bool(const Rec&)>& usable,
                const std::function<void(int32_t recNo, const Rec* rec)>& fill) {
    const long count = long(file.size());
    // Record numbers start at 1 and indexes at 0, so record 5 is index 4; numbers below 1 are
    // taken as record 1.
    long idx = recNo < 1 ? 0 : long(recNo) - 1;
    // The range test comes before the element access, so a number past the end, or an empty file,
    // simply counts as not usable.
    auto ok = [&](long i) { return i >= 0 && i < count && usable(file[std::size_t(i)]); };
    bool found = ok(idx);
    while (!found) {
        if (down) {
            // Stops without moving on, so the last index tried is the one reported: in a file of 5
            // with nothing usable from record 3 on, `fill` gets 5 and nullptr.
            if (idx + 1 >= count) break;
            ++idx;
        } else {
            if (idx <= 0) break;
            // A start past the end drops straight to the last record: for record 9 of 5, idx is 8
            // and becomes min(8, 5) - 1 = 4. A plain decrement would first walk through indexes
            // that have no record.
            idx = std::min(idx, count) - 1;
        }
        found = ok(idx);
    }
    // The pointer leads into the caller's vector, so `fill` should copy what it needs. An empty
    // file reports record 1 with nullptr.
    fill(int32_t(idx + 1), found ? &file[std::size_t(idx)] : nullptr);
}

}  // namespace

bool RunSelectionScript(std::string_view commandLine, const std::vector<std::string>& params,
                        const RecordInfoHook& hook, std::string& result) {
    QuestionnaireObj q;
    // `result` is left untouched on this path.
    if (q.Failed()) return false;
    for (std::size_t i = 0; i < params.size(); ++i) q.SetVar(int32_t(i + 1), params[i]);
    // The hook must be in place before RunScript, because the script calls it while running. It
    // captures locals of the calling function by reference, and these outlive this call.
    q.Rec()->hooks.recordInfo = hook;
    RunScript(q, commandLine, false, "");
    result = q.GetResult();
    // The result text has been handed over by now whatever the status, so callers should look at
    // it only after a true return.
    return q.GetStatus() == 0;
}

bool RunAreaChangeScript(bool groupOnly, bool combined, std::string& result) {
    const UserRecord me = CurrentUser();
    const std::vector<MessageAreaRecord> areas = MessageAreas();
    auto usable = [&](const MessageAreaRecord& a) { return MayUseMessageArea(me, a, groupOnly, 0); };
    int32_t count = 0, position = 0, currentRec = 0;
    // `count` counts usable areas while currentRec is a place in the file. With four records, the
    // second not usable and the fourth current, the script gets count 3, record 4 and position 3.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (!usable(areas[i])) continue;
        ++count;
        if (areas[i].AreaNum() == me.MsgArea() && position == 0) {
            position = count;
            currentRec = int32_t(i + 1);
        }
    }
    // The current area may not be among the usable ones, for instance when groupOnly leaves it
    // out. Its record number is then looked up among all areas, while position stays 0.
    if (currentRec == 0)
        for (std::size_t i = 0; i < areas.size() && me.MsgArea() != 0; ++i)
            if (areas[i].AreaNum() == me.MsgArea()) currentRec = int32_t(i + 1);
    // Fills four variables in a row starting at `first`. Without a usable record they still get
    // values (number 0, an empty name, a blank mark), so nothing from an earlier request remains.
    RecordInfoHook hook = [&](int32_t recNo, StringArrayObj& vars, int32_t first, bool down) {
        RecordInfo<MessageAreaRecord>(areas, recNo, down, usable,
                                      [&](int32_t at, const MessageAreaRecord* a) {
            vars.Put(first, std::to_string(at));
            vars.Put(first + 1, a ? std::to_string(a->AreaNum()) : "0");
            vars.Put(first + 2, a ? a->Name() : "");
            std::string mark = " ";
            // In combined mode the mark is decided by the combined list alone, and new mail is not
            // looked up.
            if (a && CombinedMarking()) mark = IsCombinedArea(a->AreaNum()) ? ">" : " ";
            else if (a && AreaHasNewMail(a->AreaNum())) mark = "*";
            vars.Put(first + 3, mark);
        });
    };
    // `combined` just picks the script; which marks appear depends on CombinedMarking(), which has
    // to be set separately.
    return RunSelectionScript(combined ? "COMBINED /N" : "MA-CHNG /N",
                              {std::to_string(count), std::to_string(currentRec), std::to_string(position)},
                              hook, result);
}

bool RunFileAreaChangeScript(bool groupOnly, std::string& result) {
    const UserRecord me = CurrentUser();
    const std::vector<FileAreaRecord> areas = FileAreas();
    auto usable = [&](const FileAreaRecord& a) { return MayUseFileArea(me, a, groupOnly, 0); };
    int32_t count = 0, position = 0, currentRec = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Done before the access test, so an area the caller may not use still yields its record
        // number, with position 0. The currentRec test keeps the first record when a number occurs
        // twice.
        if (me.FileArea() != 0 && areas[i].AreaNum() == me.FileArea() && currentRec == 0)
            currentRec = int32_t(i + 1);
        if (!usable(areas[i])) continue;
        ++count;
        // True just in the pass that found the current area, when `count` already includes it.
        if (currentRec == int32_t(i + 1)) position = count;
    }
    RecordInfoHook hook = [&](int32_t recNo, StringArrayObj& vars, int32_t first, bool down) {
        RecordInfo<FileAreaRecord>(areas, recNo, down, usable,
                                   [&](int32_t at, const FileAreaRecord* a) {
            vars.Put(first, std::to_string(at));
            vars.Put(first + 1, a ? std::to_string(a->AreaNum()) : "0");
            vars.Put(first + 2, a ? a->Name() : "");
        });
    };
    return RunSelectionScript("FA-CHNG /N",
                              {std::to_string(count), std::to_string(currentRec), std::to_string(position)},
                              hook, result);
}

bool RunGroupChangeScript(bool isMessage, std::string& result) {
    const UserRecord me = CurrentUser();
    const std::vector<GroupRecord> groups = Groups(isMessage);
    const uint16_t current = isMessage ? me.MsgGroup() : me.FileGroup();
    auto usable = [&](const GroupRecord& g) { return MayUseGroup(me, g); };
    int32_t count = 0, position = 0, currentRec = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Works as in the file-area script: without a current group both currentRec and position
        // stay 0, and a group the caller may not use gives a record number but position 0.
        if (current != 0 && groups[i].GroupNum() == current && currentRec == 0) currentRec = int32_t(i + 1);
        if (!usable(groups[i])) continue;
        ++count;
        if (currentRec == int32_t(i + 1)) position = count;
    }
    // The record comes from the same filtered walk as for areas, but three variables are filled,
    // as groups carry no mark.
    RecordInfoHook hook = [&](int32_t recNo, StringArrayObj& vars, int32_t first, bool down) {
        RecordInfo<GroupRecord>(groups, recNo, down, usable,
                                [&](int32_t at, const GroupRecord* g) {
            vars.Put(first, std::to_string(at));
            vars.Put(first + 1, g ? std::to_string(g->GroupNum()) : "0");
            vars.Put(first + 2, g ? g->Name() : "");
        });
    };
    return RunSelectionScript(isMessage ? "MG-CHNG /N" : "FG-CHNG /N",
                              {std::to_string(count), std::to_string(currentRec), std::to_string(position)},
                              hook, result);
}

}  // namespace orv
