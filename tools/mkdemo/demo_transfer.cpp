#include "demo_transfer.h"

#include <filesystem>
#include <string>
#include <vector>

#include "boarddata/lookups.h"
#include "demofile.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDownloadArea = 20, kUploadArea = 21;

// The board directory as an absolute name without a trailing '/'.
std::string BoardAbsolute(const std::string& dir) {
    std::error_code ec;
    std::string abs = fs::absolute(dir, ec).lexically_normal().string();
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    return abs;
}

// The areas' directories: absolute when they fit the record's 40
// characters (the node works in a directory of its own), else relative to
// the node's working directory.
std::string AreaDir(const std::string& dir, const char* sub) {
    const std::string abs = BoardAbsolute(dir) + "/" + sub + "/";
    return abs.size() <= 40 ? abs : "../../" + std::string(sub) + "/";
}

struct DemoFileText {
    const char* name;
    std::string body;
    const char* description;
};

// A ZIP archive of three members, written by the board's own archive
// writer, for the archive viewer.
std::string DemoArchive() {
    test::ArchiveImage zip = test::BuildZip({
        {.name = "README.TXT", .data = "What is in the demo archive.\r\n"},
        {.name = "DOCS/MANUAL.TXT", .data = std::string(600, 'm'), .original = 2400},
        {.name = "DOCS/FAQ.TXT", .data = std::string(300, 'f'), .original = 900},
    });
    return std::string(zip.bytes.begin(), zip.bytes.end());
}

// The header of a 320 x 200 GIF picture of 256 colours.
std::string DemoPicture() {
    std::string g = "GIF89a";
    g += {char(320 & 255), char(320 >> 8), char(200), char(0), char(0xF7), char(0), char(0)};
    g += std::string(16, '\0');
    g += ';';
    return g;
}

std::vector<DemoFileText> Files() {
    std::string binary;
    // Every byte value, 0xFF (the telnet escape) and the Zmodem control
    // characters among them, so a transfer shows that nothing is lost.
    for (int round = 0; round < 24; ++round)
        for (int b = 0; b < 256; ++b) binary += char((b * 7 + round) & 0xFF);
    // Runs of 0xFF and CR NUL pairs, which a telnet line must carry as they are.
    binary += std::string("\xFF\xFF\xFF\r\0\r\0\0\r\n\xFF\r\0\xFF", 14);
    return {
        {"README.TXT",
         "Orvane demo board\r\n\r\nTag files in the file list (T), then download them with D.\r\n"
         "Upload your own with U: they go to the upload area.\r\n",
         "What the demo board's file areas hold"},
        {"BYTES.BIN", binary, "Every byte value, for testing transfers\nZmodem, Ymodem and Xmodem"},
        {"ORVANE.NFO", "Orvane: a bulletin-board system for Linux.\r\n", "About Orvane"},
        {"DEMO.ZIP", DemoArchive(), "An archive to look into with V"},
        {"LOGO.GIF", DemoPicture(), "A picture: V shows its size and colours"},
    };
}

std::string TransferMenu() {
    struct Entry {
        char key;
        const char* label;
        const char* command;
    };
    const std::vector<Entry> entries = {
        {'L', "List and tag the files", "MENUCMD 31 20 /T"},
        {'V', "View an archive or a picture", "MENUCMD 34 20"},
        {'F', "Read a text file", "MENUCMD 38 20"},
        {'E', "Your tagged files", "MENUCMD 71"},
        {'D', "Download the tagged files", "MENUCMD 32 20"},
        {'U', "Upload files", "MENUCMD 33 21"},
        {'P', "Choose your protocol", "MENUCMD 72"},
        {'Q', "Back to the main menu", "MENUCMD 3"},
    };
    std::string s = "; The transfer menu of the demo board.\r\n";
    s += "DISPLAY \"|`A14:Downloads and uploads|`A3:\"\r\n";
    std::string keys;
    for (const Entry& e : entries) {
        s += std::string("DISPLAY \"  `A15:") + e.key + "`A3:  " + e.label + "|\"\r\n";
        keys += e.key;
    }
    s += "DISPLAY \"|`A11:Your choice: `A7:\"\r\n";
    s += "GETCHOICE " + keys + " 1\r\n";
    for (const Entry& e : entries) s += std::string("IF 1 = ") + e.key + "\r\n" + e.command + "\r\nENDIF\r\n";
    return s;
}

// protocol.ra: lrzsz's Zmodem and Ymodem as external protocols, run by a
// small script that hands them the line (descriptor *W) and writes the log.
std::string ProtocolFile(const std::string& dir) {
    struct Ext {
        const char* name;
        char key;
        const char* send;
        const char* receive;
    };
    const std::vector<Ext> ext = {{"Lrzsz Zmodem", 'L', "sz -b", "rz -b"}, {"Lrzsz Ymodem", 'B', "sb", "rb"}};
    std::string out;
    // The script by its absolute name when the command still fits, else
    // from the node's working directory (board/work/nodeN). It runs under
    // bash: the line's descriptor may be above 9, which sh cannot redirect.
    std::string script = "bash " + dir + "/xfer/lrzsz.sh";
    if (script.size() > 50) script = "bash ../../xfer/lrzsz.sh";
    for (const Ext& e : ext) {
        ProtocolRecord p;
        // Log and control file in the node's working directory.
        const std::string base = std::string("lrzsz-") + char(e.key + 32);
        p.SetPStr(0, 15, e.name);
        p.SetU8(16, uint8_t(e.key));
        p.SetU8(19, 1);
        p.SetPStr(20, 80, base + ".log");
        p.SetPStr(101, 80, base + ".ctl");
        p.SetPStr(182, 80, script + " send *W " + base + " #" + e.send);
        p.SetPStr(263, 80, "@");
        p.SetPStr(344, 80, script + " receive *W " + base + " # " + e.receive);
        p.SetPStr(425, 80, "@");
        p.SetPStr(506, 20, "RECEIVED");
        p.SetPStr(527, 20, "SENT");
        p.SetU8(549, 2);
        out.append(reinterpret_cast<const char*>(p.data()), p.size());
    }
    return out;
}

// The script behind the external protocols: the program runs with the
// line as its standard input and output; each file that went through gets
// a log line "SENT <path>" or "RECEIVED <path>".
const char kLrzszScript[] =
    "#!/bin/bash\n"
    "# lrzsz as an external protocol of the demo board.\n"
    "# send FD BASE PROGRAM...       files from BASE.ctl, log to BASE.log\n"
    "# receive FD BASE DIR PROGRAM... into DIR, log to BASE.log\n"
    "mode=$1; fd=$2; base=$3; shift 3\n"
    "if [ \"$mode\" = send ]; then\n"
    "  while IFS= read -r f; do\n"
    "    f=$(printf '%s' \"$f\" | tr -d '\\r')\n"
    "    [ -n \"$f\" ] || continue\n"
    "    if \"$@\" \"$f\" <&\"$fd\" >&\"$fd\"; then echo \"SENT $f\" >> \"$base.log\"; fi\n"
    "  done < \"$base.ctl\"\n"
    "else\n"
    "  case $base in /*) ;; *) base=$PWD/$base ;; esac\n"
    "  dir=$1; shift\n"
    "  cd \"$dir\" || exit 1\n"
    "  \"$@\" <&\"$fd\" >&\"$fd\"\n"
    "  for f in *; do [ -f \"$f\" ] && echo \"RECEIVED $dir$f\" >> \"$base.log\"; done\n"
    "fi\n";

// limits.ra: every level from 1 up an unlimited day and no daily download
// limit (32767 in every speed band), no ratios.
std::string LimitsFile() {
    std::string r(80, '\0');
    auto put = [&](std::size_t off, uint16_t v) {
        r[off] = char(v & 0xFF);
        r[off + 1] = char(v >> 8);
    };
    put(0, 1);
    put(2, 32767);
    for (std::size_t off = 4; off + 1 < 80; off += 2)
        if (off != 28 && off != 30) put(off, 32767);
    return r;
}

}  // namespace

void PrepareTransferDemo(BoardWriter& w, const std::string& dir) {
    auto& cfg = w.Config();
    if (cfg.fileDbDir.empty()) cfg.fileDbDir = dir + "/fdb/";
    // Download option 2: the caller is asked whether to add the list of
    // descriptions.
    cfg.configRaPatches.push_back({5742, {2}});
    // The file list's line: name, size, description.
    const std::string tmpl = "@NE @SB @DF";
    std::vector<uint8_t> t{uint8_t(tmpl.size())};
    t.insert(t.end(), tmpl.begin(), tmpl.end());
    cfg.configRaPatches.push_back({3258, t});
    w.AddFileArea({.number = kDownloadArea, .name = "Demo downloads", .attributes = 1, .path = AreaDir(dir, "dl"),
                   .uploadArea = kUploadArea});
    w.AddFileArea({.number = kUploadArea, .name = "Uploads from callers", .attributes = 1, .path = AreaDir(dir, "ul")});
}

bool WriteTransferDemo(const std::string& dir, std::string* error) {
    std::error_code ec;
    for (const char* sub : {"dl", "ul", "xfer", "fdb/HDR", "fdb/IDX", "fdb/TXT"}) fs::create_directories(dir + "/" + sub, ec);
    test::FdbWriter db(dir + "/fdb/", kDownloadArea);
    for (const DemoFileText& f : Files()) {
        if (!WriteDemoFile(dir + "/dl/" + f.name, f.body, error)) return false;
        test::FdbFileSpec s;
        s.name = f.name;
        s.size = int32_t(f.body.size());
        s.uploader = "Sysop Person";
        s.uploadDate = 0x5A210000;  // 01-01-2025
        s.fileDate = 0x5A210000;
        s.description = f.description;
        db.Add(s);
    }
    if (std::string e = db.Write(); !e.empty()) {
        if (error) *error = e;
        return false;
    }
    if (std::string e = test::FdbWriter(dir + "/fdb/", kUploadArea).Write(); !e.empty()) {
        if (error) *error = e;
        return false;
    }
    return WriteDemoFile(dir + "/text/xfermenu.q-a", TransferMenu(), error) &&
           WriteDemoFile(dir + "/protocol.ra", ProtocolFile(BoardAbsolute(dir)), error) &&
           WriteDemoFile(dir + "/xfer/lrzsz.sh", kLrzszScript, error) &&
           WriteDemoFile(dir + "/limits.ra", LimitsFile(), error) &&
           WriteDemoFile(dir + "/badfiles.ctl", "*.EXE\r\n*.COM\r\n", error);
}

}  // namespace orv
