// ALT-M: the monitor's full-screen message editor and the on-line message
// file NODE<n>.RA it appends to.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/config.h"
#include "core/fileobj.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/yesno.h"
#include "monitor/dialogs.h"
#include "monitor/msgtext.h"
#include "monitor/tessik.h"

namespace orv {

namespace {

constexpr uint8_t kFrameAttr = 0x19;
constexpr uint8_t kTextAttr = 0x17;

// The corners are inclusive screen positions of the text area, without the frame. text has a value
// only between EditorInit and EditorDone.
struct EditorState {
    int x1 = 2, y1 = 2, x2 = 79, y2 = 24;
    std::optional<MessageText> text;
};
EditorState gEditor;

void DrawEditor() {
    EditorState& e = gEditor;
    if (!e.text) return;
    MessageText& t = *e.text;
    const int width = e.x2 - e.x1 + 1;
    {
        ScreenBatch batch;
        for (int r = 0; r <= e.y2 - e.y1; ++r) {
            // TopLine is the text line on the first row. Rows behind the last line get an empty
            // string, which PadCut turns into blanks that wipe old text.
            const int line = t.TopLine + r;
            std::string s;
            if (line <= t.LineCount()) s = t.Line(line);
            WriteAt(e.x1, e.y1 + r, kTextAttr, PadCut(s, width));
        }
        // Column and CurLine count from 1 in the text: with x1 at 2, column 5 stands at screen
        // column 6.
        GotoXY(e.x1 + t.Column - 1, e.y1 + t.CurLine - t.TopLine);
        if (t.Insert) CursorOn(); else CursorHalf();
    }
    UpdateScreen();
}

bool EditorInit(int x1, int y1, int x2, int y2, bool framed) {
    EditorState& e = gEditor;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    // Lines are one character shorter than the area is wide, which leaves a place for the cursor
    // behind a full line: columns 2 to 79 give lines of 77. The height is likewise one less than
    // the number of rows, as KeepCursorVisible expects.
    e.text.emplace(x2 - x1, y2 - y1);
    if (framed) DrawShadowFrame(x1 - 1, y1 - 1, x2 + 1, y2 + 1, kFrameAttr, Ui().FrameStyle, false);
    DrawEditor();
    return true;
}

// EditorInit must have run, since the text is used without a check. ESC ends the loop and the
// final cursor position goes back through the arguments.
void EditNodeMessage(int& column, int& line) {
    MessageText& t = *gEditor.text;
    t.MoveTo(column, line);
    DrawEditor();
    for (;;) {
        const uint8_t key = ReadKeyHooked();
        if (key == 27) break;
        if (key >= 32) {
            t.TypeChar(key);
        } else if (key == 13) {
            t.Enter();
        } else if (key == 8) {
            t.Backspace();
        } else if (key == 9) {
            t.Tab();
        } else if (key == 16) {   // Ctrl-P: the next key as it is
            const uint8_t raw = ReadKeyHooked();
            // An extended key has no character to insert, so its scan code is read and dropped.
            if (raw == 0) ReadKeyHooked(); else t.TypeChar(raw);
        } else if (key == 25) {
            t.DeleteLine();
        } else if (key == 0) {
            switch (ReadKeyHooked()) {
            case scan::Up: t.Up(); break;
            case scan::Down: t.Down(); break;
            case scan::Left: t.Left(); break;
            case scan::Right: t.Right(); break;
            case scan::Home: t.Home(); break;
            case scan::End: t.End(); break;
            case scan::PgUp: t.PageUp(); break;
            case scan::PgDn: t.PageDown(); break;
            case scan::CtrlLeft: t.WordLeft(); break;
            case scan::CtrlRight: t.WordRight(); break;
            case scan::CtrlPgUp: t.TextTop(); break;
            case scan::CtrlPgDn: t.TextBottom(); break;
            case scan::CtrlHome: t.WindowTop(); break;
            case scan::CtrlEnd: t.WindowBottom(); break;
            case scan::Ins: t.ToggleInsert(); break;
            case scan::Del: t.Delete(); break;
            default: break;
            }
        }
        // Several cursor moves change only the position and leave the scrolling to this call.
        t.KeepCursorVisible();
        // Pasted text arrives as a burst of keys: draw after the last one.
        if (!KeyPressedHooked()) DrawEditor();
    }
    column = t.Column;
    line = t.CurLine;
}

void EditorDone(int& column, int& line) {
    // The position has to be read before reset destroys the text.
    if (gEditor.text) {
        column = gEditor.text->Column;
        line = gEditor.text->CurLine;
    }
    gEditor.text.reset();
    CursorOff();
}

}  // namespace

std::string MessageDirectory() { return SemaphoreDirPath(); }

bool AppendNodeMessage(const std::string& directory, int node,
                       const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    bytes += "\r\n";
    // The inserted form of the macro table's ^K]nnn code, here asking for language prompt 258,
    // followed by character 1.
    bytes += "\x0B]258\x01\r\n";
    FileObj f(directory + "NODE" + std::to_string(node) + ".RA");
    f.Mode = kModeReadWriteDenyNone;
    if (!f.OpenOrCreate(1)) return false;
    // Writing at the end keeps messages that are already in the file.
    f.Seek(f.FileSize());
    const int32_t n = f.BlkWrite(bytes.data(), int32_t(bytes.size()));
    f.Close();
    // A short write counts as failure too.
    return n == int32_t(bytes.size());
}

void SendMessageDialog(int node) {
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    SetAutoUpdate(true);
    const int w = ScreenCols(), h = ScreenRows();
    if (!EditorInit(2, 2, w - 1, h - 1, true)) {
        RestoreScreenImage(saved);
        return;
    }
    int column = 1, line = 1;
    EditNodeMessage(column, line);
    // Refers into the editor state and must not be used after EditorDone.
    MessageText& t = *gEditor.text;
    // The question comes only if the text was changed; otherwise ESC closes the editor at once.
    // The text is discarded afterwards in each case, even when writing failed.
    if (t.Modified && LocalAskYesNo(std::string("Send this message (Y/n)? ") + char(0xB0), true, false)) {
        std::vector<std::string> lines;
        for (int i = 1; i <= t.LineCount(); ++i) lines.push_back(t.Line(i));
        const std::string dir = MessageDirectory();
        if (!AppendNodeMessage(dir, node, lines))
            NoticeBox(" ERROR ", "Unable to write " + dir + "NODE" + std::to_string(node) + ".RA", 0, true);
    }
    EditorDone(column, line);
    RestoreScreenImage(saved);
}

}  // namespace orv
