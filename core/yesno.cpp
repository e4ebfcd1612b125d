#include "core/yesno.h"

#include <memory>

#include "core/keyboard.h"
#include "core/screen.h"

namespace orv {

bool LocalAskYesNo(std::string_view question, bool defaultYes, bool escMeansNo) {
    std::unique_ptr<ScreenImageRecord> image;
    SaveScreenImage(image);
    int len = int(question.size());
    int x = 40 - len / 2 - 2;
    DrawShadowFrame(x, 10, x + len + 6, 14, Ui().YesNoAttr, Ui().FrameStyle, true);
    WriteAt(x + 3, 12, Ui().YesNoAttr, question);
    // The cursor goes after the question; a question that ends with the
    // input marker 0xB0 has the cursor standing on that marker.
    bool marker = len > 0 && uint8_t(question.back()) == 0xB0;
    GotoXY(x + 3 + len - (marker ? 1 : 0), 12);
    CursorOn();
    bool answer = false;
    for (;;) {
        uint8_t k = ReadKeyHooked();
        if (k == 0) {          // an extended key: its scan code is no answer
            ReadKeyHooked();
            continue;
        }
        if (k >= 'a' && k <= 'z') k = uint8_t(k - 32);
        if (k == 'Y') { answer = true; break; }
        if (k == 'N') { answer = false; break; }
        if (k == 13) { answer = defaultYes; break; }
        if (k == 27 && escMeansNo) { answer = false; break; }
    }
    RestoreScreenImage(image);
    FlushKeys();
    CursorOff();
    return answer;
}

}  // namespace orv
