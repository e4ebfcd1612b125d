/*
 * Finds the variant of a display file that suits the caller's terminal and sends it in small
 * blocks that a key can interrupt. DisplayFile splits the spec into name and options, lets
 * FindDisplayFile pick the path, and that in turn asks EmulationFileName about one directory after
 * another. The terminal's switches are shared state: they are saved before the first change and
 * restored on the way out, whether or not the file could be opened.
 */
#include "session/displayfile.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "boarddata/config.h"
#include "core/fileobj.h"
#include "core/filehelpers.h"
#include "core/screen.h"
#include "core/strings.h"
#include "platform/dirsearch.h"
#include "session/context.h"
#include "session/termio.h"

namespace orv {

namespace {

constexpr int32_t kBlock = 100;

std::string& LangDir() {
    static std::string dir;
    return dir;
}

// The directory part (with its separator) and the name part of a name.
void SplitName(std::string_view name, std::string& dir, std::string& file) {
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut == std::string_view::npos) {
        dir.clear();
        file = std::string(name);
    } else {
        dir = std::string(name.substr(0, cut + 1));
        file = std::string(name.substr(cut + 1));
    }
}

void ShowDisplayingBox(std::string_view baseName) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    LocalBox(23, 10, 57, 14, cfg.LocalWindowFore(), cfg.LocalWindowBack(), "");
    const uint8_t attr = uint8_t((cfg.LocalWindowBack() << 4) | (cfg.LocalWindowFore() & 0x0F));
    LocalWrite(24, 12, attr, CenterStr("Displaying " + UpperStr(baseName), 30, false));
}

}  // namespace

void SetLanguageTextDir(std::string dir) { LangDir() = std::move(dir); }
const std::string& LanguageTextDir() { return LangDir(); }

std::optional<std::string> EmulationFileName(std::string_view dir, std::string_view name) {
    if (name.empty()) return std::nullopt;
    bool ri2 = false, rip = false, avt = false, ans = false, asc = false, bare = false;
    std::string ri2Name, ripName, avtName, ansName, ascName, bareName;
    const std::string stem = UpperStrAscii(name);
    const uint8_t attrs = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                          platform::kAttrArchive;
    const std::string d(dir);
    for (const auto& e : platform::FindEntries(d + std::string(name) + ".*", attrs)) {
        const std::string up = UpperStrAscii(e.name);
        std::string ext;
        // The search result is checked again against the whole name: for MENU, MENU.ANS and a bare
        // MENU count, while MENU.OLD.ANS yields the extension OLD.ANS and fits no variant.
        if (up == stem) {
            ext = "";
        } else if (up.size() > stem.size() && up.compare(0, stem.size(), stem) == 0 && up[stem.size()] == '.') {
            ext = up.substr(stem.size() + 1);
        } else {
            continue;
        }
        // Each variant under the name it has on disk.
        const std::string found = d + e.name;
        if (ext == "RI2") { ri2 = true; ri2Name = found; }
        else if (ext == "RIP") { rip = true; ripName = found; }
        else if (ext == "AVT") { avt = true; avtName = found; }
        else if (ext == "ANS") { ans = true; ansName = found; }
        else if (ext == "ASC") { asc = true; ascName = found; }
        else if (ext.empty()) { bare = true; bareName = found; }
    }
    // The order is the preference. A caller with ANSI but neither RIP nor AVATAR, offered AVT, ANS
    // and ASC, gets the ANS file; the last two need no terminal ability.
    if (TermRip() && ri2) return ri2Name;
    if (TermRip() && rip) return ripName;
    if (TermAvatar() && avt) return avtName;
    if (TermAnsi() && ans) return ansName;
    if (asc) return ascName;
    if (bare) return bareName;
    return std::nullopt;
}

std::optional<std::string> FindDisplayFile(std::string_view name) {
    // Names are matched without regard to case, so nothing is lower-cased
    // here: a configured directory keeps its spelling.
    if (name.find_first_of("\\/.") != std::string_view::npos) {
        // A name with a path or a dot skips the directory list. It is tried as a stem first
        // (NEWS.TXT.ANS), then returned as given without a check that it exists, so the open in
        // DisplayFile decides.
        std::string dir, file;
        SplitName(name, dir, file);
        if (auto found = EmulationFileName(dir, file)) return found;
        std::string full = dir.empty() ? file : AddDirSeparator(dir) + file;
        return full;
    }
    const std::string dirs[] = {LangDir(), ConfigDirPath(GlobalConfigRecord(), ConfigRecord::kTextFileDir), ""};
    for (const auto& d : dirs) {
        // The address comparison singles out the last entry, where empty means the current
        // directory. An empty entry before it is an unset directory and is skipped, or the current
        // directory would be searched too early.
        if (&d != &dirs[2] && d.empty()) continue;
        if (auto found = EmulationFileName(d, name)) return found;
    }
    return std::nullopt;
}

char DisplayFile(std::string_view spec, std::string_view hotKeys) {
    // A blank spec counts as shown, and the terminal is left untouched.
    if (TrimStr(spec).empty()) return kDisplayShown;
    std::string rest(spec);
    const std::size_t start = rest.find_first_not_of(" \t;");
    rest.erase(0, start);
    // A double-quoted name may hold blanks (a file of an area's path).
    const bool quoted = !rest.empty() && rest[0] == '"' && rest.find('"', 1) != std::string::npos;
    // For a quoted name the end lies just past the closing quote: in "A B" /BINARY it is 5, so the
    // name is the 3 characters from position 1 and the options start at the blank.
    const std::size_t end = quoted ? rest.find('"', 1) + 1 : rest.find_first_of(" \t;");
    const std::string baseName = quoted ? rest.substr(1, end - 2) : rest.substr(0, end);
    const std::string options = end == std::string::npos ? "" : rest.substr(end);
    const bool binary = UpperStrAscii(TrimStr(options)) == "/BINARY";
    const std::optional<std::string> fileName = FindDisplayFile(baseName);

    const TermSwitches saved = TermSaveSwitches();
    TermSetLineCount(1);
    // These colours are themselves backquote codes, so they are sent only if the codes are on, and
    // before they are turned off for the file's contents.
    if (saved.backquoteCodes) {
        const ConfigRecord& cfg = GlobalConfigRecord();
        TermWrite("`F" + std::to_string(cfg.NormalFore()) + ":`B" + std::to_string(cfg.NormalBack()) + ":");
    }
    if (binary) TermSetBinary();
    std::unique_ptr<SaveArrayType> screen;
    const bool boxed = TermLocalScreenOn();
    if (boxed) {
        SaveScreen(screen);
        ShowDisplayingBox(baseName);
    }

    char result = kDisplayNotFound;
    FileObj f;
    if (fileName) f.Assign(*fileName);
    if (fileName && f.Open(1)) {
        TermNewLine();
        TermSetBackquoteCodes(false);
        // Read ahead in large pieces; the terminal output gets the file in
        // blocks of 100 bytes, so the stop and hot keys act within 100 bytes.
        std::vector<char> buffer(64 * 1024);
        // A stop left over from earlier output would end the loop before its first block.
        TermSetOutputStopped(false);
        bool more = true;
        while (more && !TermOutputStopped()) {
            const int32_t got = f.BlkRead(buffer.data(), int32_t(buffer.size()));
            if (got <= 0) break;
            // A short read marks the end of the file. A file of exactly 65536 bytes takes a second
            // read, which returns nothing and leaves the loop.
            more = got == int32_t(buffer.size());
            for (int32_t at = 0; at < got && !TermOutputStopped(); at += kBlock) {
                // A read of 250 bytes goes out as 100, 100 and 50.
                const int32_t n = std::min(kBlock, got - at);
                TermWriteFileBlock(std::string_view(buffer.data() + at, std::size_t(n)), hotKeys);
            }
        }
        f.Close();
        // The file's own codes end with it: an unended code cannot swallow
        // what follows.
        TermResetCodeState();
        // Output also halted by a lost caller is not a key stop: nothing is purged and the result
        // is kDisplayShown.
        const bool stopped = TermOutputStopped() && !Session().State.CallerOffLine;
        if (stopped) {
            // Both the line's queue and the terminal's own pending output are dropped, so text
            // already queued does not follow the stop. A local session has no line.
            if (Session().Line) Session().Line->PurgeOutput();
            TermDiscardOutput();
            result = TermLastStopKey();
            // A stop key equal to one of the two reserved results is reported as shown, so a
            // stopped file is not mistaken for a missing one.
            if (result == kDisplayShown || result == kDisplayNotFound) result = kDisplayShown;
        } else {
            result = kDisplayShown;
        }
        if (TermLocalInEscape() || TermRip()) TermNewLine();
    }
    if (boxed) RestoreScreen(screen);
    // Clears the stop so that it ends with this file and does not carry into later output.
    TermSetOutputStopped(false);
    TermRestoreSwitches(saved);
    return result;
}

void DisplayFileAndWait(std::string_view spec) {
    TermSetLineCount(1);
    DisplayFile(spec, "");
    // The result is dropped, so the prompt appears even after a stop or when no file was found.
    TermPressEnter();
}

}  // namespace orv
