#include "session/usereditor.h"

#include <memory>
#include <string>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/langload.h"
#include "boarddata/lookups.h"
#include "core/emulator.h"
#include "core/language.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/nodefiles.h"
#include "session/termio.h"
#include "session/timelimits.h"
#include "session/usereditorfields.h"
#include "session/usereditorkeys.h"
#include "session/usereditorscreen.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

constexpr uint8_t kEsc = 27;

// The field loop: from field 1 until ESC.
void EditFields() {
    uint8_t n = 1;
    EditorKey key{};
    for (;;) {
        EditUserField(true, key, n);
        if (key.Is(kEsc)) return;
        if (IsNextFieldKey(key)) n = n >= kUserEditorFields ? 1 : uint8_t(n + 1);
        else if (IsPreviousFieldKey(key)) n = n <= 1 ? kUserEditorFields : uint8_t(n - 1);
    }
}

void LoadCallerLanguage(const UserRecord& u) {
    const uint8_t number = u.Language();
    LanguageRecord rec;
    if (number > 0 && ReadLanguageRecord(rec, unsigned(number - 1)) && LoadLanguage(rec.DefinitionFile())) return;
    LoadDefaultLanguage(AccessSubject{u, AgeFromBirthDate(u.BirthDate(), TodayMmDdYy())});
}

}  // namespace

void BringSessionInLine() {
    SetTimeLeft(TimeLeft());
    const UserRecord u = CurrentUser();
    // RIP graphics need ANSI. The guest flag and the caller's age are read
    // from the record wherever they are used.
    SetEmulation(u.Ansi() || TermRip(), u.Avatar(), TermRip());
    ApplyLimits(u.Security(), false);
    LoadCallerLanguage(u);
}

bool AskSaveChanges() {
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    LocalBox(23, 10, 50, 14, 0, 7, "");
    LocalWrite(26, 12, 0x70, "Save changes (Y/n) ? " + std::string(1, char(kFieldFiller)));
    GotoXY(47, 12);
    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        const uint8_t k = ReadLocalKey();
        if (k == 0) {
            ReadLocalKey();
            continue;
        }
        // ESC answers as Enter does, so an operator who has gone (whose
        // wait ends as ESC would) keeps what was edited.
        if (k == '\r' || k == kEsc) answer = 'Y';
        else answer = UpCaseChar(char(k));
    }
    RestoreScreen(saved);
    return answer == 'Y';
}

bool EditUser(bool full) {
    SessionContext& ctx = Session();
    if (ctx.NodeSession && !ctx.CallerLoggedIn) return false;

    const int col = WhereX(), row = WhereY();
    const uint8_t attr = TextAttr();
    CursorOn();
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    const int window = EmuWindowHeight();
    SetEmuWindowHeight(ScreenRows());
    const bool wasLocalOnly = TermLocalOnly();
    TermSetLocalOnly(true);
    // A caller who drops carrier now loses nothing: the checks that would
    // end the call wait until the operator has answered.
    const bool checksBusy = ctx.State.PeriodicCheckBusy;
    ctx.State.PeriodicCheckBusy = true;

    bool kept = false;
    {
        OperatorKeySource keys;
        if (full) LocalFill(1, 1, kScreenCols, ScreenRows(), ' ', 0x07);
        const UserEditorColours colours = EditorColours();
        LocalBox(1, 1, kScreenCols, ScreenRows(), colours.frameFore, colours.frameBack, "Edit user");
        ShowUserEditorScreen(true);
        const UserRecord copy = CurrentUser();

        EditFields();

        BringSessionInLine();
        RestoreScreen(screen);
        if (CurrentUser().raw != copy.raw) {
            kept = AskSaveChanges();
            // The session keeps what was brought in line above.
            if (!kept) SetCurrentUser(copy);
        }
    }

    ctx.State.PeriodicCheckBusy = checksBusy;
    SetEmuWindowHeight(window);
    ctx.Console().ShowStatusBar(99);
    WriteOwnUseron(ctx.State.UseronStatus, ctx.State.UseronStatusText);
    TermSetLocalOnly(wasLocalOnly);
    CursorOn();
    if (full) {
        GotoXY(col, row);
        SetTextAttr(attr);
    }
    return kept;
}

}  // namespace orv
