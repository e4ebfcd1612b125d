// Little-endian byte writer and reader for test fixtures.
//
//     ByteWriter w;
//     w.u16(1).pstr(35, "John Smith").zstr(8, "ABC").u32(0xdeadbeef);
//     w.WriteTo(dir / "users.bbs");
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

// Builds and takes apart little-endian byte buffers for tests. ByteWriter appends at the end of
// its buffer and returns itself, so a chain of calls spells out a record in field order;
// ByteReader walks its own copy with a position and offers matching calls for the same formats.
// Neither knows any record layout: the order and widths of the calls are the layout, and reading
// must repeat those of writing. Reading past the end throws std::out_of_range. The free functions
// at the end load or replace whole files.
class ByteWriter {
public:
    // Appending calls add at the end, so bytes.size() is the offset of the next field.
    std::vector<uint8_t> bytes;

    ByteWriter& u8(uint8_t v) { bytes.push_back(v); return *this; }
    ByteWriter& u16(uint16_t v) { u8(uint8_t(v)); return u8(uint8_t(v >> 8)); }
    // Low half first, each half low byte first: 0xDEADBEEF is appended as EF BE AD DE.
    ByteWriter& u32(uint32_t v) { u16(uint16_t(v)); return u16(uint16_t(v >> 16)); }
    ByteWriter& i16(int16_t v) { return u16(uint16_t(v)); }
    ByteWriter& i32(int32_t v) { return u32(uint32_t(v)); }
    ByteWriter& boolean(bool v) { return u8(v ? 1 : 0); }
    // string[n]: a length byte, then n bytes (the text, zero padded). A longer
    // text is cut at n.
    ByteWriter& pstr(std::size_t n, std::string_view s) {
        // The field takes n + 1 bytes whatever the text: pstr(5, "ABC") gives 03 41 42 43 00 00. n
        // must not exceed 255, or the length byte would wrap.
        std::size_t len = s.size() < n ? s.size() : n;
        u8(uint8_t(len));
        raw(s.substr(0, len));
        return zeros(n - len);
    }
    // A zero-terminated text in a field of n bytes (at most n-1 characters).
    ByteWriter& zstr(std::size_t n, std::string_view s) {
        // Without this exit n - 1 would wrap to a huge length.
        if (n == 0) return *this;
        // A text of n or more characters loses its tail so that one zero always fits: zstr(4,
        // "ABCD") stores "ABC" and a zero.
        std::size_t len = s.size() < n ? s.size() : n - 1;
        raw(s.substr(0, len));
        return zeros(n - len);
    }
    // Adds neither a length nor a terminator.
    ByteWriter& raw(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    ByteWriter& raw(const void* p, std::size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    ByteWriter& raw(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); return *this; }
    ByteWriter& zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
    ByteWriter& fill(std::size_t n, uint8_t v) { bytes.insert(bytes.end(), n, v); return *this; }
    // Pads with zeros up to `size` bytes in all (nothing when already there).
    ByteWriter& padTo(std::size_t size) { if (bytes.size() < size) zeros(size - bytes.size()); return *this; }
    // Overwrites at an offset already written.
    ByteWriter& putU16At(std::size_t off, uint16_t v) { bytes.at(off) = uint8_t(v); bytes.at(off + 1) = uint8_t(v >> 8); return *this; }
    // at() throws for an offset not yet written. If only the upper half lies outside, the lower
    // half has already been changed by then.
    ByteWriter& putU32At(std::size_t off, uint32_t v) { putU16At(off, uint16_t(v)); return putU16At(off + 2, uint16_t(v >> 16)); }

    std::size_t size() const { return bytes.size(); }
    const uint8_t* data() const { return bytes.data(); }
    std::string str() const { return std::string(bytes.begin(), bytes.end()); }

    // Writes (replaces) the file; append=true adds to its end.
    void WriteTo(const std::filesystem::path& p, bool append = false) const {
        std::ofstream f(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        if (!f) throw std::runtime_error("cannot write " + p.string());
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + p.string());
    }
};

// Reads little-endian values from a byte buffer; reading past the end throws.
class ByteReader {
public:
    explicit ByteReader(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
    ByteReader(const void* p, std::size_t n)
        : bytes_(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n) {}

    // The check comes before the position moves, so a failed read leaves pos_ where it was.
    uint8_t u8() { need(1); return bytes_[pos_++]; }
    // The low byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated; in a single expression the two bytes could swap.
    uint16_t u16() { uint16_t lo = u8(); return uint16_t(lo | (uint16_t(u8()) << 8)); }
    uint32_t u32() { uint32_t lo = u16(); return lo | (uint32_t(u16()) << 16); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    bool boolean() { return u8() != 0; }
    std::string pstr(std::size_t n) {
        // The whole field of n + 1 bytes is consumed even when the text is shorter, so the next
        // read starts at the next field. A length byte above n is limited to n.
        std::size_t len = u8();
        std::string s = raw(n);
        return s.substr(0, len < n ? len : n);
    }
    std::string zstr(std::size_t n) {
        std::string s = raw(n);
        auto z = s.find('\0');
        // A field filled to the last byte has no terminator and is returned with all its n
        // characters.
        return z == std::string::npos ? s : s.substr(0, z);
    }
    std::string raw(std::size_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    void skip(std::size_t n) { need(n); pos_ += n; }
    // The position just past the last byte is allowed; reading even one byte from there throws.
    void seek(std::size_t pos) { if (pos > bytes_.size()) throw std::out_of_range("ByteReader seek"); pos_ = pos; }
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void need(std::size_t n) const {
        if (pos_ + n > bytes_.size()) throw std::out_of_range("ByteReader: read past end");
    }
    std::vector<uint8_t> bytes_;
    // Stays at or below bytes_.size(), since seek and need check before it moves; remaining()
    // relies on that to avoid wrapping below zero.
    std::size_t pos_ = 0;
};

// The whole content of a file ("" when it cannot be read).
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
    // A file that cannot be opened ends the iteration at once, so the result looks the same as for
    // an empty file.
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline std::string ReadFileString(const std::filesystem::path& p) {
    auto b = ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}
// Replaces any earlier content. The parent directory must exist, as ofstream does not create it.
inline void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void WriteFileString(const std::filesystem::path& p, std::string_view s) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(s.data(), std::streamsize(s.size()));
}

}  // namespace orv::test
