#include "newsserver/charmaps.h"

#include <fstream>

namespace orv {

namespace {
std::vector<CharsetMapRecord> ReadRecords(const std::filesystem::path& file, bool& headerOk) {
    std::vector<CharsetMapRecord> out;
    headerOk = false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return out;
    char header[kCharsetMapHeaderSize];
    if (!in.read(header, sizeof header)) return out;
    headerOk = true;
    CharsetMapRecord r;
    while (in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()))) out.push_back(r);
    return out;
}

CharsetMap ToMap(const CharsetMapRecord& r) {
    CharsetMap m{};
    for (int c = 128; c < 256; ++c) m[c - 128] = {r.First(c), r.Second(c)};
    return m;
}

const CharsetMapRecord* Match(const std::vector<CharsetMapRecord>& recs, std::string_view s, std::string_view t) {
    for (const auto& r : recs)
        if (r.SourceName() == s && r.TargetName() == t) return &r;
    return nullptr;
}

void MapChar(const CharsetMap& map, unsigned char c, std::string& out) {
    if (c < 128) { out.push_back(static_cast<char>(c)); return; }
    auto [first, second] = map[c - 128];
    if (first == 0 || first == 1) {
        if (second != 0) out.push_back(static_cast<char>(second));
    } else if (first > 31 && second > 31) {
        out.push_back(static_cast<char>(first));
        out.push_back(static_cast<char>(second));
    }
}
}  // namespace

bool LoadCharsetMap(const std::filesystem::path& file, CharsetMap& map, std::string_view source,
                    std::string_view target) {
    map = CharsetMap{};
    bool headerOk = false;
    auto recs = ReadRecords(file, headerOk);
    if (!headerOk) return false;
    const auto* r = Match(recs, source, target);
    if (!r) return false;
    map = ToMap(*r);
    return true;
}

void ApplyCharsetMap(const CharsetMap& map, std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) MapChar(map, c, out);
    if (out.size() > 255) out.resize(255);
    text = std::move(out);
}

void ApplyCharsetMapLong(const CharsetMap& map, std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) MapChar(map, c, out);
    text = std::move(out);
}

CharMaps::CharMaps(std::filesystem::path dir) {
    read_.path = dir / "READMAPS.DAT";
    write_.path = dir / "WRITMAPS.DAT";
    Revalidate();
}

void CharMaps::Check(FileState& f) {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(f.path, ec);
    bool exists = !ec;
    uintmax_t size = exists ? std::filesystem::file_size(f.path, ec) : 0;
    if (ec) { exists = false; size = 0; mtime = {}; }
    if (exists == f.exists && size == f.size && mtime == f.mtime) return;
    f.exists = exists;
    f.size = size;
    f.mtime = mtime;
    bool headerOk = false;
    f.records = exists ? ReadRecords(f.path, headerOk) : std::vector<CharsetMapRecord>{};
}

void CharMaps::Revalidate() {
    std::lock_guard<std::mutex> lock(mu_);
    Check(read_);
    Check(write_);
}

std::optional<CharsetMap> CharMaps::Find(FileState& f, std::string_view source, std::string_view target) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto* r = Match(f.records, source, target);
    if (!r) return std::nullopt;
    return ToMap(*r);
}

bool CharMaps::MapToLatin1(std::string_view charset, std::string& text, bool noCut) {
    auto m = Find(write_, charset, "LATIN-1");
    if (!m) return false;
    if (noCut) ApplyCharsetMapLong(*m, text); else ApplyCharsetMap(*m, text);
    return true;
}

bool CharMaps::MapToIbmPc(std::string_view charset, std::string& text, bool noCut) {
    auto m = Find(read_, charset, "IBMPC");
    if (!m) return false;
    if (noCut) ApplyCharsetMapLong(*m, text); else ApplyCharsetMap(*m, text);
    return true;
}

}  // namespace orv
