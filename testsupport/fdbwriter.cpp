/*
 * Builds a file area's database in memory and then puts it on disk. Build turns each added spec
 * into a fixed 194-byte header record and a 41-byte index record in the same order, while
 * descriptions and long names go into a shared text buffer that both kinds of record point into by
 * offset. Write runs Build first and stores the three buffers one after another, stopping at the
 * first that fails.
 */
#include "testsupport/fdbwriter.h"

#include <filesystem>
#include <fstream>

#include "testsupport/boardwriter.h"

namespace orv::test {

namespace {

void Put32(std::vector<uint8_t>& b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, std::size_t off, uint16_t v) {
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
}
// Stores a length byte followed by the characters, so a field takes max + 1 bytes: with max 12 at
// offset 0 it fills bytes 0 to 12 and the next field starts at 13. Longer text is cut, and the
// tail of shorter text keeps the zeros the record was created with.
void PutStr(std::vector<uint8_t>& b, std::size_t off, std::size_t max, const std::string& s) {
    std::size_t n = s.size() < max ? s.size() : max;
    b[off] = uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) b[off + 1 + i] = uint8_t(s[i]);
}
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}
// The offset is taken before the text goes in, so it points at the first character; the zero byte
// marks the end for a reader.
uint32_t Append(std::vector<uint8_t>& txt, const std::string& s) {
    uint32_t off = uint32_t(txt.size());
    txt.insert(txt.end(), s.begin(), s.end());
    txt.push_back(0);
    return off;
}
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace

std::string FdbWriter::HdrPath() const { return dir_ + "/HDR/fdb" + std::to_string(area_) + ".hdr"; }
std::string FdbWriter::IdxPath() const { return dir_ + "/IDX/fdb" + std::to_string(area_) + ".idx"; }
std::string FdbWriter::TxtPath() const { return dir_ + "/TXT/fdb" + std::to_string(area_) + ".txt"; }

void FdbWriter::Build(std::vector<uint8_t>& hdr, std::vector<uint8_t>& idx, std::vector<uint8_t>& txt) const {
    hdr.clear();
    idx.clear();
    txt.clear();
    for (const auto& f : files_) {
        std::vector<uint8_t> h(194, 0), x(41, 0);
        int32_t desc = -1, longName = 0;
        // Offset 0 is a valid place for a description, which is why absence is -1 here. The cut at
        // 10239 leaves room for the terminator within 10240 bytes.
        if (!f.description.empty()) desc = int32_t(Append(txt, f.description.substr(0, 10239)));
        if (!f.longName.empty()) {
            longName = int32_t(Append(txt, f.longName));
            // Offset 0 means no long name, so a name that lands at the very start of the text is
            // appended a second time. An 8-character name fills bytes 0 to 8 and its usable copy
            // starts at 9.
            if (longName == 0) longName = int32_t(Append(txt, f.longName));
        }
        PutStr(h, 0, 12, f.name);
        Put32(h, 13, uint32_t(f.size));
        Put32(h, 17, uint32_t(f.field17));
        PutStr(h, 21, 35, f.uploader);
        Put32(h, 57, uint32_t(f.uploadDate));
        Put32(h, 61, uint32_t(f.fileDate));
        Put32(h, 65, uint32_t(f.lastDownload));
        Put16(h, 69, f.timesDownloaded);
        h[71] = f.attribute;
        PutStr(h, 72, 15, f.password);
        for (int k = 0; k < 5; ++k) PutStr(h, 88 + 16 * k, 15, f.keywords[k]);
        Put16(h, 168, f.cost);
        Put32(h, 170, uint32_t(desc));
        Put32(h, 174, uint32_t(longName));

        PutStr(x, 0, 12, f.name);
        Put32(x, 13, uint32_t(f.uploadDate));
        for (int k = 0; k < 5; ++k) {
            // The index holds a key of the trimmed keyword, while the header above keeps the
            // keyword as given. A blank keyword gets key 0.
            std::string kw = Trim(f.keywords[k]);
            Put32(x, 17 + 4 * k, kw.empty() ? 0u : BoardWriter::PasswordKey(kw));
        }
        Put32(x, 37, uint32_t(desc));
        hdr.insert(hdr.end(), h.begin(), h.end());
        idx.insert(idx.end(), x.begin(), x.end());
    }
}

std::string FdbWriter::Write() const {
    std::vector<uint8_t> hdr, idx, txt;
    Build(hdr, idx, txt);
    if (!WriteFile(HdrPath(), hdr)) return "cannot write " + HdrPath();
    if (!WriteFile(IdxPath(), idx)) return "cannot write " + IdxPath();
    if (!WriteFile(TxtPath(), txt)) return "cannot write " + TxtPath();
    return "";
}

}  // namespace orv::test
