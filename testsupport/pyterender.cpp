/*
 * The bytes and a small Python script are written to a temporary directory, python3 runs the
 * script over them, and its printed lines are parsed back into rows, cells and a cursor position.
 * Failures come back in the result, with whatever the child printed as the error text. The
 * directory lasts until the function returns, which covers the whole run of the child.
 */
#include "testsupport/pyterender.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "testsupport/tempdir.h"

namespace orv::testsupport {

namespace {

// The system's python3 carries the Debian package; a python3 earlier on
// the PATH may not.
std::string Python() {
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return "python3";
}

// Output is one record per line, marked by its first letter: 25 R lines of text, 25 A lines of
// cells as fg,bg,bold parted by spaces, and one C line with the cursor made 1-based. The parser in
// RenderAnsi depends on this form.
constexpr const char* kScript = R"PY(
import sys, pyte
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
stream.feed(open(sys.argv[1], 'rb').read())
out = []
for y in range(25):
    out.append('R' + ''.join(screen.buffer[y][x].data for x in range(80)))
for y in range(25):
    cells = []
    for x in range(80):
        c = screen.buffer[y][x]
        cells.append('%s,%s,%d' % (c.fg, c.bg, 1 if c.bold else 0))
    out.append('A' + ' '.join(cells))
out.append('C%d %d' % (screen.cursor.x + 1, screen.cursor.y + 1))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

}  // namespace

bool PyteAvailable() {
    // Tries the import itself, so a python3 without pyte counts as not available.
    std::string cmd = Python() + " -c 'import pyte' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

PyteScreen RenderAnsi(std::string_view bytes) {
    PyteScreen r;
    orv::test::TempDir dir;
    std::string data = (dir / "bytes.bin").string();
    std::string script = (dir / "render.py").string();
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before python3 opens them. Binary mode keeps the bytes unchanged.
        std::ofstream(data, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        std::ofstream(script) << kScript;
    }
    // Standard error joins the output so that a Python traceback ends up in r.error.
    std::string cmd = Python() + " " + script + " " + data + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        r.error = "cannot run python3";
        return r;
    }
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0) {
        r.error = out;
        return r;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == 'R') {
            r.rows.push_back(line.substr(1));
        } else if (line[0] == 'A') {
            std::vector<PyteCell> row;
            std::istringstream cells(line.substr(1));
            std::string c;
            while (cells >> c) {
                PyteCell cell;
                // For "brown,default,1" the commas are at 5 and 13, giving fg "brown", bg the 7
                // characters from 6, and bold from the last character.
                std::size_t a = c.find(','), b = c.rfind(',');
                cell.fg = c.substr(0, a);
                cell.bg = c.substr(a + 1, b - a - 1);
                cell.bold = c.substr(b + 1) == "1";
                row.push_back(cell);
            }
            r.cells.push_back(std::move(row));
        } else if (line[0] == 'C') {
            std::istringstream c(line.substr(1));
            c >> r.cursorCol >> r.cursorRow;
        }
    }
    // A clean exit is not enough: the screen must also have all 25 text rows and 25 cell rows.
    r.ok = r.rows.size() == 25 && r.cells.size() == 25;
    if (!r.ok) r.error = out;
    return r;
}

}  // namespace orv::testsupport
