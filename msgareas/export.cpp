/*
 * Appends one message to a text file whose name the user types: a short header, a dashed rule and
 * the wrapped text. ExportMessage asks for the name, has ExportNameAllowed judge it for this user
 * and opens the file only after that. A refused name and a failed open meet at one check with one
 * error text. The lines then go out in order until a write falls short.
 */
#include "msgareas/export.h"

#include <string>

#include "boarddata/config.h"
#include "boarddata/users.h"
#include "core/fileobj.h"
#include "core/language.h"
#include "core/strings.h"
#include "msgareas/entry.h"
#include "session/context.h"
#include "session/termio.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"

namespace orv {

namespace {

CharSet TypedChars() {
    // Control bytes below 32 and byte 255 stay out of a typed name.
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}

std::string FirstUpper(std::string s) {
    if (!s.empty()) s[0] = UpCaseChar(s[0]);
    return s;
}

}  // namespace

bool ExportNameAllowed(std::string_view name, bool boardOperator) {
    if (name.empty()) return false;
    if (boardOperator) return true;
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

void ExportMessage(MsgBaseObj& msg, const MessageAreaRecord& area, int32_t msgNum) {
    TermWrite("`A14:" + TermLang(377));
    std::string name;
    // The field runs to column 78: a prompt that leaves the cursor in column 21 gives it 58
    // columns. A longer prompt still leaves one.
    const int32_t width = std::max(1, 78 - (OutWhereX() - 1));
    InputString(name, 255, width, TypedChars(), false, false, false, false);
    TermNewLine();
    name = TrimStr(name);
    if (name.empty()) return;

    const UserRecord me = CurrentUser();
    const bool boardOperator = UpperStr(me.Name()) == UpperStr(GlobalConfigRecord().SysopName());
    FileObj f;
    if (ExportNameAllowed(name, boardOperator)) {
        f.Assign(name);
        // An existing file keeps its contents, since writing starts at its end.
        if (f.CreateIfMissing(1)) f.Seek(f.FileSize());
    }
    if (!f.IsOpen) {
        TermWrite("`A3:" + TermLang(378));
        TermPressEnter();
        return;
    }
    TermWriteLn("`A1:" + TermLang(379));
    bool ok = true;
    auto put = [&](const std::string& line) {
        if (!ok) return;
        const std::string out = line + "\r\n";
        ok = f.BlkWrite(out.data(), int32_t(out.size())) == int32_t(out.size());
    };
    put(FirstUpper(TermLang(262)) + " #" + std::to_string(msgNum) + " - " + area.Name());
    put(TermLang(380) + msg.GetDate() + " " + msg.GetTime());
    put(TermLang(354) + msg.GetFrom());
    put(TermLang(355) + msg.GetTo());
    put(TermLang(356) + msg.GetSubject());
    put(std::string(79, '-'));
    while (ok && !msg.EndOfText()) put(DefuseTypedLine(msg.ReadTextLine(79)));
    put("");
    f.Close();
}

}  // namespace orv
