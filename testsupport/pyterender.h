// Renders the bytes a caller received on an 80x25 ANSI terminal with
// python3-pyte, so a test can check cells, colours and the cursor as a real
// terminal shows them.
//
//     auto screen = orv::testsupport::RenderAnsi(line.Sent());
//     ASSERT_TRUE(screen.ok) << screen.error;
//     EXPECT_EQ(screen.Row(1).substr(0, 10), "John Smith");
//     EXPECT_EQ(screen.cursorCol, 11);
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::testsupport {

struct PyteCell {
    std::string fg, bg;   // pyte's colour names ("default", "brown", "blue" ...)
    bool bold = false;
};

struct PyteScreen {
    bool ok = false;
    std::string error;
    std::vector<std::string> rows;              // 25 rows of 80 characters
    std::vector<std::vector<PyteCell>> cells;   // [row][col], 0-based
    int cursorCol = 1, cursorRow = 1;           // 1-based
    // Row `row` (1-based).
    const std::string& Row(int row) const { return rows.at(std::size_t(row - 1)); }
    const PyteCell& Cell(int col, int row) const {
        return cells.at(std::size_t(row - 1)).at(std::size_t(col - 1));
    }
};

// Feeds `bytes` (ASCII text and ANSI sequences) to pyte.
PyteScreen RenderAnsi(std::string_view bytes);

// Whether python3 with pyte can be run here.
bool PyteAvailable();

}  // namespace orv::testsupport
