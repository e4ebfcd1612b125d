/*
 * Reads character translation tables from disk, applies them to text and keeps both board files
 * cached for the sessions. Records go through ReadRecords and ToMap into maps, which CharMaps
 * gathers in a CharMapSet. When a file changes, a new set replaces the current one under the
 * mutex, while sessions go on using the set they hold. LoadCharsetMap works apart from this cache
 * and fetches a single map.
 */
#include "newsserver/charmaps.h"

#include "platform/clock.h"

#include <fstream>

namespace orv {

namespace {
// headerOk is false when the file cannot be opened or is shorter than the header; the header's
// content is not examined. An incomplete record at the end is dropped.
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
    // Character 200 lands at index 72 and comes from record bytes 176 and 177.
    for (int c = 128; c < 256; ++c) m[c - 128] = {r.First(c), r.Second(c)};
    return m;
}

// The result points into recs, so it must be used while that vector lives unchanged.
const CharsetMapRecord* Match(const std::vector<CharsetMapRecord>& recs, std::string_view s, std::string_view t) {
    for (const auto& r : recs)
        if (r.SourceName() == s && r.TargetName() == t) return &r;
    return nullptr;
}

// A first byte of 0 or 1 means a single character: (0, 65) gives "A" and (0, 0) drops the
// character. Two values above 31 give two characters, so (65, 69) gives "AE". Other pairs add
// nothing.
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
    // Plain ASCII within the cut stays as it is.
    if (text.size() <= 255) {
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c < 128;
        if (ascii) return;
    }
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) MapChar(map, c, out);
    // The cut follows the translation because a pair can lengthen the text: 200 characters mapped
    // to pairs make 400, of which 255 stay.
    if (out.size() > 255) out.resize(255);
    text = std::move(out);
}

void ApplyCharsetMapLong(const CharsetMap& map, std::string& text) {
    // A separate buffer is needed because text is still being read while the result grows.
    std::string out;
    out.reserve(text.size());
    AppendCharsetMapped(map, text, out);
    text = std::move(out);
}

void AppendCharsetMapped(const CharsetMap& map, std::string_view text, std::string& out) {
    // Runs of ASCII are taken as they are, a piece at a time.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 128) ++j;
        out.append(text.data() + i, j - i);
        // Stepping over the mapped character guarantees progress even when the ASCII run before it
        // is empty.
        if (j < text.size()) MapChar(map, static_cast<unsigned char>(text[j++]), out);
        i = j;
    }
}

namespace {
const CharsetMap* FindEntry(const std::vector<CharMapSet::Entry>& v, std::string_view s, std::string_view t) {
    for (const auto& e : v)
        if (e.source == s && e.target == t) return &e.map;
    return nullptr;
}
bool Apply(const CharsetMap* m, std::string& text, bool noCut) {
    if (!m) return false;
    if (noCut) ApplyCharsetMapLong(*m, text); else ApplyCharsetMap(*m, text);
    return true;
}
}  // namespace

bool CharMapSet::MapToLatin1(std::string_view charset, std::string& text, bool noCut) const {
    return Apply(FindEntry(writeMaps, charset, "LATIN-1"), text, noCut);
}

bool CharMapSet::HasLatin1Map(std::string_view charset) const {
    return FindEntry(writeMaps, charset, "LATIN-1") != nullptr;
}

// The pointer leads into this set, so the caller must hold the set's shared_ptr while using it.
const CharsetMap* CharMapSet::Latin1Map(std::string_view charset) const {
    return FindEntry(writeMaps, charset, "LATIN-1");
}

bool CharMapSet::MapToIbmPc(std::string_view charset, std::string& text, bool noCut) const {
    return Apply(FindEntry(readMaps, charset, "IBMPC"), text, noCut);
}

CharMaps::CharMaps(std::filesystem::path dir) {
    read_.path = dir / "READMAPS.DAT";
    write_.path = dir / "WRITMAPS.DAT";
    // An empty set comes first because Revalidate stores none when both files are missing;
    // current_ is thus never null.
    current_ = std::make_shared<CharMapSet>();
    Revalidate();
}

bool CharMaps::Check(FileState& f) {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(f.path, ec);
    bool exists = !ec;
    uintmax_t size = exists ? std::filesystem::file_size(f.path, ec) : 0;
    // A failure of either query counts as a missing file. The values are reset to those of a fresh
    // FileState, so a file that stays missing does not count as changed.
    if (ec) { exists = false; size = 0; mtime = {}; }
    if (exists == f.exists && size == f.size && mtime == f.mtime) return false;
    // Size and time were taken before the read, so a later write that alters either is noticed at
    // the next look.
    f.exists = exists;
    f.size = size;
    f.mtime = mtime;
    f.entries.clear();
    bool headerOk = false;
    if (exists)
        for (const auto& r : ReadRecords(f.path, headerOk)) f.entries.push_back({r.SourceName(), r.TargetName(), ToMap(r)});
    return true;
}

std::shared_ptr<const CharMapSet> CharMaps::Revalidate() {
    std::lock_guard<std::mutex> lock(mu_);
    bool changed = Check(read_);
    // Check stands on the left so that the second file is examined even when the first has
    // changed.
    changed = Check(write_) || changed;
    if (changed) {
        // The published set is never edited, because sessions read it without a lock.
        auto set = std::make_shared<CharMapSet>();
        set->readMaps = read_.entries;
        set->writeMaps = write_.entries;
        current_ = set;
    }
    return current_;
}

std::shared_ptr<const CharMapSet> CharMaps::RevalidateEvery(int64_t ms) {
    int64_t now = platform::MonotonicMs();
    {
        // The lock ends with this block, since Revalidate takes the same mutex. The time is noted
        // before the look, so other sessions meanwhile get the current set. With ms = 1000 and a
        // look at 5000, a call at 5999 uses the cache and one at 6000 looks again.
        std::lock_guard<std::mutex> lock(mu_);
        if (current_ && checked_ && now - checkedAtMs_ < ms) return current_;
        checked_ = true;
        checkedAtMs_ = now;
    }
    return Revalidate();
}

std::shared_ptr<const CharMapSet> CharMaps::Current() {
    std::lock_guard<std::mutex> lock(mu_);
    return current_;
}

}  // namespace orv
