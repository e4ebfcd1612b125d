/*
 * Answers a caller's nodelist questions by walking a small index and then reading text lines from
 * the nodelist files at the byte offsets it gives. A prompt loop sorts the answer into one of
 * three listings: the zones, the regions and nets of one zone, or the lines of one net. The last
 * two first search the index for the record where the listing begins. The files are opened afresh
 * for each lookup, so no file position is carried from one answer to the next. An entry whose line
 * cannot be read is left out.
 */
#include "session/nodelist.h"

#include "boarddata/config.h"
#include "core/fileobj.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

std::string InNodelistDir(std::string_view name) {
    // A separator is added only when the configured directory lacks one; an empty directory leaves
    // the bare file name.
    std::string dir = GlobalConfigRecord().NodelistDir();
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir + std::string(name);
}

bool OpenRead(FileObj& f, const std::string& name, int32_t recSize) {
    f.Assign(name);
    f.Mode = kModeReadDenyNone;
    return f.Open(recSize);
}

// Record numbers count from 1 but Seek counts from 0, hence the minus one. A false result past the
// last record is what ends the loops that walk the index.
bool ReadIndex(FileObj& f, int32_t recordNo, NodeIndexRecord& rec) {
    rec = NodeIndexRecord{};
    if (recordNo < 1) return false;
    f.Seek(recordNo - 1);
    return f.BlkRead(rec.raw.data(), 1) == 1;
}

// The name of nodelist file n; "<>" when NODEINC.RA has no such record.
std::string NodelistFileName(uint8_t n) {
    FileObj f;
    NodeIncludeRecord rec;
    // File number 0 is refused here, as n - 1 would seek to -1.
    if (n == 0 || !OpenRead(f, InNodelistDir("NODEINC.RA"), int32_t(sizeof(rec)))) return "<>";
    f.Seek(n - 1);
    bool ok = f.BlkRead(rec.raw.data(), 1) == 1 && !rec.FileName().empty();
    return ok ? rec.FileName() : "<>";
}

// Reads a nodelist file line by line from a byte offset.
class LineReader {
public:
    // The record size of 1 makes Seek and FileSize count bytes, the unit of the index's offsets.
    // An offset at or past the end is refused before any read.
    bool Open(uint8_t fileNumber, int32_t offset) {
        std::string name = NodelistFileName(fileNumber);
        if (name == "<>" || !OpenRead(f_, InNodelistDir(name), 1)) return false;
        if (offset < 0 || offset >= f_.FileSize()) return false;
        f_.Seek(offset);
        return true;
    }
    // False at the end of the file (or its end-of-file mark) or on an error.
    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            // The buffer is refilled only when used up, so a line may span two blocks. At the end
            // of the file a last line without a newline is still returned.
            if (pos_ == buf_.size()) {
                buf_.resize(4096);
                int32_t got = f_.BlkRead(buf_.data(), int32_t(buf_.size()));
                buf_.resize(std::size_t(got > 0 ? got : 0));
                pos_ = 0;
                if (buf_.empty()) return !line.empty();
            }
            char c = buf_[pos_++];
            // The rest of the buffer is dropped, so text behind the mark is not taken for nodelist
            // lines; a line begun before the mark still counts.
            if (c == '\x1A') {
                buf_.clear();
                pos_ = 0;
                f_.Close();
                return !line.empty();
            }
            if (c == '\n') return true;
            // Characters beyond 512 are dropped but still read up to the newline, so the next call
            // starts on a new line and not in the middle of this one.
            if (c != '\r' && line.size() < 512) line += c;
        }
    }

private:
    FileObj f_;
    std::string buf_;
    std::size_t pos_ = 0;
};

void Headings() {
    TermSetLineCount(1);
    std::string head = TermLang(88);
    TermWrite("`A10:" + head);
    TermNewLine();
    TermWrite("`A2:" + std::string(std::size_t(VisibleLength(head)), char(196)));
    TermNewLine();
}

void ShowLine(const std::string& text, uint16_t zone) {
    NodelistLine l = ParseNodelistLine(text);
    ShowNodelistEntry(l.keyword, l.number, l.name, l.location, NumToStr(zone));
}

bool IsBoundary(const std::string& keyword) { return keyword == "ZONE" || keyword == "REGION" || keyword == "NET"; }

void NotFound(int32_t zone, int32_t net) {
    TermNewLine();
    TermWrite("`A11:" + TermLang(91) + " " + TermLang(96) + " " + NumToStr(net) + " " + TermLang(92) + " " +
              TermLang(94) + " in " + NumToStr(zone));
    TermNewLine();
}

}  // namespace

// Splitting stops at the fourth comma, and fields the line lacks stay empty.
// "Host,201,North_Net,Oslo,Someone" gives keyword NET, number 201, name "North Net" and location
// "Oslo".
NodelistLine ParseNodelistLine(std::string_view line) {
    NodelistLine l;
    std::string fields[4];
    std::size_t field = 0;
    for (char c : line) {
        if (c == ',') {
            if (++field == 4) break;
            continue;
        }
        fields[field] += c == '_' ? ' ' : c;
    }
    l.keyword = UpperStr(TrimStr(fields[0]));
    if (l.keyword == "HOST") l.keyword = "NET";
    l.number = fields[1];
    l.name = fields[2];
    l.location = fields[3];
    return l;
}

void ShowNodelistEntry(std::string_view keyword, std::string_view number, std::string_view name,
                       std::string_view location, std::string_view zone) {
    // A line without a name field, such as a blank one, shows nothing.
    if (name.empty()) return;
    // The widths fit between the `X columns: 34 characters from column 19 end at 52, before the
    // next field at 54.
    auto cut = [](std::string_view s, int32_t w) { return PadField(s, w, true, 0, false); };
    TermWrite("`X01:`A10:");
    WriteOutsideText(cut(keyword, 6));
    TermWrite("`X11:`A15:");
    WriteOutsideText(cut(number, 8));
    TermWrite("`X19:`A02:");
    WriteOutsideText(cut(name, 34));
    TermWrite("`X54:`A02:");
    WriteOutsideText(cut(location, 15));
    TermWrite("`X73:`A14:");
    WriteOutsideText(cut(zone, 4));
    TermNewLine();
}

// Net records are matched only while the walk is inside the wanted zone, because a net number may
// occur in several zones. With the records zone 1, net 201, zone 2, region 20, net 201, a search
// for zone 2 and net 201 passes over record 2 and returns 5; net 0 returns 3. An index that cannot
// be opened gives -1 without the not-found line.
int32_t FindIndexEntry(int32_t zone, int32_t net) {
    FileObj f;
    if (!OpenRead(f, InNodelistDir("NODEIDX.RA"), int32_t(sizeof(NodeIndexRecord)))) return -1;
    int32_t curZone = -1, curNet = -1;
    NodeIndexRecord rec;
    for (int32_t n = 1; ReadIndex(f, n, rec); ++n) {
        if (rec.Kind() == 0) {
            curZone = rec.Number();
            curNet = -1;
        } else if ((rec.Kind() == 1 || rec.Kind() == 2) && curZone == zone) {
            curNet = rec.Number();
        }
        if (curZone == zone && (net == 0 || curNet == net)) return n;
    }
    NotFound(zone, net);
    return -1;
}

void ListIndex(int32_t start, int mode) {
    FileObj f;
    if (!OpenRead(f, InNodelistDir("NODEIDX.RA"), int32_t(sizeof(NodeIndexRecord)))) {
        TermWrite("`A12:");
        TermNewLine();
        TermWrite(TermLang(93));
        TermNewLine();
        PressEnter(true, true);
        return;
    }
    NodeIndexRecord rec;
    int32_t zone = -1;
    int32_t n = 1;
    // The zone's own record supplies the number to stay within, and the listing starts at the
    // record after it.
    if (mode == 1) {
        if (!ReadIndex(f, start, rec)) return;
        zone = rec.Number();
        n = start + 1;
    }
    Headings();
    for (; !TermOutputStopped() && ReadIndex(f, n, rec); ++n) {
        // The next zone record with another number ends the listing; the records before it belong
        // to this zone.
        if (mode == 1 && rec.Kind() == 0 && rec.Number() != zone) break;
        bool show = mode == 0 ? rec.Kind() == 0 : rec.Kind() == 1 || rec.Kind() == 2;
        if (!show) continue;
        // Each entry gets a reader of its own, since its file number may differ from the last
        // one's.
        LineReader lines;
        std::string text;
        if (lines.Open(rec.FileNumber(), rec.Offset()) && lines.Next(text)) ShowLine(text, rec.Zone());
    }
    TermNewLine();
    TermNewLine();
    // The flag is cleared because the loops here test it; left set, the next listing would end
    // before its first entry.
    TermSetOutputStopped(false);
}

void ListNet(const NodeIndexRecord& rec) {
    LineReader lines;
    if (!lines.Open(rec.FileNumber(), rec.Offset())) return;
    Headings();
    std::string text;
    std::string number = NumToStr(rec.Number());
    bool first = true;
    while (!TermOutputStopped() && lines.Next(text)) {
        NodelistLine l = ParseNodelistLine(text);
        // The offset points at the net's own heading line, which is a boundary too, so the first
        // line is exempt. Node lines have other keywords or none and pass; for net 201 the listing
        // ends at a line such as "Host,202". A region ends at its first net, so only the nodes
        // directly under it are shown.
        if (!first && IsBoundary(l.keyword) && TrimStr(l.number) != number) break;
        first = false;
        ShowNodelistEntry(l.keyword, l.number, l.name, l.location, NumToStr(rec.Zone()));
    }
    TermNewLine();
    TermNewLine();
    TermSetOutputStopped(false);
}

// Prompts until the answer is empty or the caller is gone. An answer that fits none of the forms
// just brings the prompt back.
void BrowseNodelist() {
    TermClearScreen();
    for (uint16_t t : {220, 221, 222, 223}) {
        TermWrite("`A3:" + TermLang(t));
        TermNewLine();
    }
    TermNewLine();
    for (;;) {
        TermWrite("`A14:: ");
        std::string answer;
        InputString(answer, 15, 15, AllPrintable(), false, false, false, false);
        answer = UpperStr(TrimStr(answer));
        TermNewLine();
        TermNewLine();
        TermNewLine();
        if (answer.empty() || Session().State.CallerOffLine) return;
        // The order of the tests matters: a leading "?" wins over everything, then a slash, and
        // only an answer without a slash can ask for a zone with "2:?".
        std::size_t colon = answer.find(':'), slash = answer.find('/');
        if (answer[0] == '?') {
            TermWrite("`A15:" + CenterStr(TermLang(87), 80, false));
            TermNewLine();
            TermNewLine();
            ListIndex(1, 0);
        } else if (slash != std::string::npos) {
            // A colon counts only before the slash. For "2:201/5" the colon is at 1 and the slash
            // at 5, so the zone is 2 and the three characters from position 2 give net 201; the
            // node after the slash is not used.
            int32_t zone = colon != std::string::npos && colon < slash ? StrToNum(answer.substr(0, colon)) : 0;
            std::size_t from = colon != std::string::npos && colon < slash ? colon + 1 : 0;
            int32_t net = StrToNum(answer.substr(from, slash - from));
            TermWrite("`A15:" + CenterStr(TermLang(90) + " " + TermLang(96) + " " + NumToStr(net), 80, false));
            TermNewLine();
            int32_t n = FindIndexEntry(zone, net);
            if (n > 0) {
                FileObj f;
                NodeIndexRecord rec;
                if (OpenRead(f, InNodelistDir("NODEIDX.RA"), int32_t(sizeof(rec))) && ReadIndex(f, n, rec)) {
                    f.Close();
                    ListNet(rec);
                }
            }
        } else if (colon != std::string::npos && answer.find('?') != std::string::npos) {
            int32_t zone = StrToNum(answer.substr(0, colon));
            TermWrite("`A15:" + CenterStr(TermLang(89) + " " + NumToStr(zone), 80, false));
            TermNewLine();
            int32_t n = FindIndexEntry(zone, 0);
            if (n > 0) ListIndex(n, 1);
        }
    }
}

void RegisterNodelistFunction() {
    RegisterMenuFunction(56, [](const std::string&) { BrowseNodelist(); return '\0'; });
}

}  // namespace orv
