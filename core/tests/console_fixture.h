// A clean headless screen for the console tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/emulator.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "platform/console.h"

namespace orv::testing {

// Puts the process-wide console, screen and keyboard state back to a known start before each test:
// headless, 25 rows, blank cells in attribute 0x07, ANSI on. The static helpers read single cells
// or a run of a row, so tests can check what was drawn.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& con = platform::Console::Instance();
        con.Open(true);
        con.SetRows(25);
        FillScreenRaw(' ', 0x07);
        con.SetCursorPos(1, 1);
        uint8_t k;
        // Empties the key queue, so keys left by an earlier test cannot reach this one.
        while (con.ReadKey(k, 0)) {
        }
        Ui() = UiSettings();
        SetAutoUpdate(true);
        SetTextAttr(0x07);
        EmuSwitches() = EmulatorSwitches();
        EmuSwitches().SessionAnsi = true;
        SetEmuWindowHeight(25);
        EmuReset();
        InitKeyInput();
    }
    // Writes the buffer directly, two bytes per cell with the character first, and so bypasses the
    // screen code under test.
    static void FillScreenRaw(uint8_t ch, uint8_t attr) {
        uint8_t* b = platform::Console::Instance().Buffer();
        for (int i = 0; i < platform::kConsoleCells; ++i) {
            b[i * 2] = ch;
            b[i * 2 + 1] = attr;
        }
    }
    static uint8_t Ch(int col, int row) { return platform::Console::Instance().Cell(col, row).first; }
    static uint8_t At(int col, int row) { return platform::Console::Instance().Cell(col, row).second; }
    // The characters of a row from col, count cells, as raw bytes.
    static std::string Text(int col, int row, int count) {
        std::string s;
        for (int c = col; c < col + count; ++c) s += char(Ch(c, row));
        return s;
    }
};

}  // namespace orv::testing
