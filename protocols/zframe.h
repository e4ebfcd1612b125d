// Zmodem frames: hex and binary headers, ZDLE escaping and data subpackets,
// built into byte buffers and read back one byte at a time (headers) or a run
// of bytes at a time (subpackets).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::zmodem {

// Header types.
enum : uint8_t {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
    ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
    ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18,
};

inline constexpr uint8_t ZPAD = '*';
inline constexpr uint8_t ZDLE = 0x18;
inline constexpr uint8_t ZBIN = 'A';
inline constexpr uint8_t ZHEX = 'B';
inline constexpr uint8_t ZBIN32 = 'C';
// Subpacket end codes.
inline constexpr uint8_t ZCRCE = 'h';
inline constexpr uint8_t ZCRCG = 'i';
inline constexpr uint8_t ZCRCQ = 'j';
inline constexpr uint8_t ZCRCW = 'k';
inline constexpr uint8_t XON = 0x11;
inline constexpr uint8_t XOFF = 0x13;

// The four header bytes: ZP0..ZP3 (a position, low byte first) or, for
// ZFILE and ZRINIT, ZF3..ZF0 (ZF0 is byte 3).
using HeaderBytes = std::array<uint8_t, 4>;

HeaderBytes PositionBytes(int64_t pos);
int64_t BytesPosition(const HeaderBytes& b);

struct Header {
    uint8_t type = 0;
    HeaderBytes bytes{};
    uint8_t format = 0;  // ZHEX, ZBIN or ZBIN32
};

// Escapes bytes for the line. Remembers the last byte put on the line for the
// rule on a CR after '@'.
class Escaper {
public:
    Escaper() { SetEscapeAll(false); }
    // Escape every control character (bytes with neither 0x20 nor 0x40 set).
    void SetEscapeAll(bool on);
    bool EscapeAll() const { return escapeAll_; }
    void Reset() { last_ = 0; }
    // Writes the escaped form of n bytes to out (room for 2 * n) and returns
    // the length written.
    size_t Escape(const uint8_t* in, size_t n, uint8_t* out);
    void Append(uint8_t c, std::string& out);

private:
    // 0 passes, 1 always escaped, 2 escaped after a byte whose low 7 bits
    // are '@'.
    std::array<uint8_t, 256> rule_{};
    bool escapeAll_ = false;
    uint8_t last_ = 0;
};

// The hex header: "**" ZDLE 'B', type, 4 bytes and the CRC-16 as lower-case
// hex digit pairs, CR, 0x8A, and XON except after ZACK and ZFIN.
std::string HexHeader(uint8_t type, const HeaderBytes& b);
// A binary header with CRC-16 ('A') or CRC-32 ('C'), escaped.
std::string BinaryHeader(uint8_t type, const HeaderBytes& b, bool crc32, Escaper& esc);
// Room a subpacket of n data bytes needs at most.
inline constexpr size_t SubpacketRoom(size_t n) { return 2 * n + 16; }
// The escaped data, ZDLE, the end code, the escaped CRC over data and end
// code, and XON after ZCRCW. Returns the length written to out.
size_t BuildSubpacket(const uint8_t* data, size_t n, uint8_t end, bool crc32, Escaper& esc,
                      uint8_t* out);

enum class Got {
    kNothing,   // more bytes needed
    kHeader,    // a header with a good CRC (HeaderReader)
    kFrame,     // a subpacket with a good CRC (SubpacketReader)
    kBadCrc,    // a complete header or subpacket whose check failed
    kOverflow,  // a subpacket longer than the buffer
    kCancel,    // five CANs in a row
};

// Finds and reads one header. Bit 7 is stripped only while looking for the
// preamble and in hex digits; binary header bytes are 8-bit and decoded.
class HeaderReader {
public:
    void Reset();
    Got Feed(uint8_t c);
    const Header& Last() const { return last_; }

private:
    int state_ = 0;  // 0 '*', 1 ZDLE, 2 format, 3 binary bytes, 4 hex digits
    size_t index_ = 0;
    size_t need_ = 0;
    bool zdle_ = false;
    bool highNibble_ = true;
    int cans_ = 0;
    std::array<uint8_t, 9> raw_{};
    Header cur_;
    Header last_;
};

// Reads one data subpacket into a caller's buffer.
class SubpacketReader {
public:
    void Start(uint8_t* buffer, size_t capacity, bool crc32);
    // Consumes bytes from p[0..n) up to the end of the subpacket; `used` is
    // the count consumed. The result says whether the subpacket is complete.
    Got Feed(const uint8_t* p, size_t n, size_t& used);
    size_t Length() const { return length_; }
    uint8_t EndCode() const { return end_; }

private:
    uint8_t* buf_ = nullptr;
    size_t cap_ = 0;
    size_t length_ = 0;
    bool crc32_ = false;
    bool zdle_ = false;
    bool inCheck_ = false;
    size_t checkIndex_ = 0;
    std::array<uint8_t, 4> check_{};
    uint8_t end_ = 0;
    int cans_ = 0;
};

}  // namespace orv::zmodem
