// screendemo: draws windows, frames, shadows and the glyphs of the operator
// screens, echoes every key as its code (a character, or 0 and the scan
// code), and asks on ESC whether to quit. '!' makes the program fault, to
// show the fatal-error report and the terminal coming back; 'c' runs a child
// program in the foreground and redraws the screen when it ends.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/switches.h"
#include "core/wintitle.h"
#include "core/yesno.h"
#include "platform/console.h"

using namespace orv;

namespace {
void RunChild() {
    auto& con = platform::Console::Instance();
    con.SuspendForChild();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "echo in the child; read line", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        int st;
        while (waitpid(pid, &st, 0) < 0) {
        }
    }
    con.ResumeAfterChild();
    UpdateScreen(true);
}

void DrawDemo() {
    ScreenBatch batch;
    FillScreen(0x07, ' ');
    WriteAt(1, 1, 0x1E, " Screen demo ");
    DrawWindow(3, 3, 30, 8, 0x0B, 2, true, " Double ");
    WriteAt(5, 5, 0x0B, "double frame");
    DrawWindow(40, 3, 70, 8, 0x4F, 4, true, " Style 4 ");
    DrawFrame(3, 10, 20, 13, 0x0E, 1, true);
    DrawFrame(40, 10, 57, 13, 0x0A, 6, true);
    WriteAt(3, 15, 0x07, "\x01\x02\x03\x18\x19\x1a\x1b\x10\x11\xb0\xb1\xb2\xdb\xfe\x07\x1b\x7f");
    WriteAt(3, 16, 0x9C, "blink");
    WriteAt(3, 17, 0x2F, "green");
    WriteAt(1, 20, 0x07, "Key:");
    WriteAt(1, 22, 0x07, "Keys:");
    GotoXY(1, 24);
}
}  // namespace

int main(int argc, char** argv) {
    platform::Console::Instance().Open();
    InitScreen();
    ParseCmdLineSwitches(argc, argv);
    InitKeyInput();
    InitFatalHandler();
    SetWindowTitle("screendemo");
    DrawDemo();
    CursorOn();
    std::string history;
    for (;;) {
        uint8_t k = ReadKeyHooked();
        std::string code = std::to_string(k);
        if (k == 0) code += " " + std::to_string(ReadKeyHooked());
        WriteAt(6, 20, 0x0F, code + std::string(12, ' '));
        history += code + ",";
        if (history.size() > 70) history.erase(0, history.size() - 70);
        WriteAt(7, 22, 0x07, history);
        if (k == '!') {
            volatile int* p = nullptr;
            *p = 1;
        }
        if (k == 'c') RunChild();
        if (k == 27 && LocalAskYesNo("Quit the demo?", false, true)) break;
    }
    return 0;
}
