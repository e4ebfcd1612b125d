/*
 * Builds and reads the two units of a Zmodem stream: headers, in hex or binary form, and data
 * subpackets closed by an end code and a check value. The sending side works through Escaper,
 * whose last_ carries over from call to call. HeaderReader and SubpacketReader are the reverse:
 * they take received bytes as they come, keep their place between calls and report a Got value. A
 * caller feeds HeaderReader until it yields a header, then calls Start and feeds SubpacketReader
 * when data follows. Both readers drop flow-control bytes and treat five ZDLE bytes in a row as a
 * cancel.
 */
#include "protocols/zframe.h"

#include <algorithm>

#include "protocols/blockcheck.h"

namespace orv::zmodem {

// Keeps the low 32 bits, lowest byte first: 0x12345678 becomes 78 56 34 12. Positions from 4 GiB
// on wrap around.
HeaderBytes PositionBytes(int64_t pos) {
    uint32_t v = static_cast<uint32_t>(pos);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The bytes are joined as unsigned before widening, so the result is never negative: four 0xFF
// bytes give 4294967295.
int64_t BytesPosition(const HeaderBytes& b) {
    return static_cast<int64_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

// Fills rule_ with one entry per byte value: 0 sends it plain, 1 always escapes it, 2 escapes it
// only after '@'. With `on`, all control codes in 0x00-0x1F and 0x80-0x9F get rule 1, carriage
// returns among them.
void Escaper::SetEscapeAll(bool on) {
    escapeAll_ = on;
    for (int c = 0; c < 256; ++c) {
        uint8_t r = 0;
        if (on && (c & 0x60) == 0) {
            r = 1;
        } else if ((c & 0x11) == 0) {
            // Bytes with neither bit 0x10 nor 0x01 set are none of the ones
            // that need escaping.
            r = 0;
        } else {
            switch (c) {
            case 0x10: case 0x11: case 0x13: case 0x18: case 0x90: case 0x91: case 0x93:
                r = 1;
                break;
            case 0x0D: case 0x8D:
                r = 2;
                break;
            default:
                r = 0;
            }
        }
        rule_[static_cast<size_t>(c)] = r;
    }
}

// The output needs room for 2 * n bytes, since each input byte can become two.
size_t Escaper::Escape(const uint8_t* in, size_t n, uint8_t* out) {
    uint8_t* o = out;
    uint8_t last = last_;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = in[i];
        uint8_t r = rule_[c];
        // A carriage return is escaped only right after '@', with the high bit ignored: "@\r"
        // sends the return as ZDLE 'M', while "A\r" goes out plain. Because last_ outlives the
        // call, this also works when the pair is split between two calls.
        if (r == 0 || (r == 2 && (last & 0x7F) != '@')) {
            *o++ = c;
            last = c;
        } else {
            *o++ = ZDLE;
            // The byte as sent, not the original, is what a following carriage return is judged
            // by.
            last = static_cast<uint8_t>(c ^ 0x40);
            *o++ = last;
        }
    }
    last_ = last;
    return static_cast<size_t>(o - out);
}

void Escaper::Append(uint8_t c, std::string& out) {
    uint8_t buf[2];
    size_t n = Escape(&c, 1, buf);
    out.append(reinterpret_cast<const char*>(buf), n);
}

namespace {

const char kHex[] = "0123456789abcdef";

void AppendHex(uint8_t v, std::string& out) {
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 15]);
}

}  // namespace

std::string HexHeader(uint8_t type, const HeaderBytes& b) {
    // The literal is split because 'B' is a hex digit and would otherwise be read as part of the
    // \x18 escape.
    std::string out = "**\x18" "B";
    uint8_t raw[5] = {type, b[0], b[1], b[2], b[3]};
    uint16_t crc = Crc16Buffer(raw, 5, 0);
    for (uint8_t v : raw) AppendHex(v, out);
    // The CRC goes high byte first, which lets HeaderReader run it over all seven bytes and expect
    // 0.
    AppendHex(static_cast<uint8_t>(crc >> 8), out);
    AppendHex(static_cast<uint8_t>(crc), out);
    out.push_back('\r');
    out.push_back(static_cast<char>(0x8A));
    if (type != ZACK && type != ZFIN) out.push_back(static_cast<char>(XON));
    return out;
}

std::string BinaryHeader(uint8_t type, const HeaderBytes& b, bool crc32, Escaper& esc) {
    std::string out = "*\x18";
    out.push_back(crc32 ? 'C' : 'A');
    uint8_t raw[5] = {type, b[0], b[1], b[2], b[3]};
    for (uint8_t v : raw) esc.Append(v, out);
    if (crc32) {
        // The check covers the bytes before escaping, and the 32-bit one is complemented and sent
        // low byte first, unlike the 16-bit one.
        uint32_t crc = ~Crc32Run(raw, 5, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i) esc.Append(static_cast<uint8_t>(crc >> (8 * i)), out);
    } else {
        uint16_t crc = Crc16Buffer(raw, 5, 0);
        esc.Append(static_cast<uint8_t>(crc >> 8), out);
        esc.Append(static_cast<uint8_t>(crc), out);
    }
    return out;
}

// In the worst case `out` takes 2 * n + 11 bytes: escaped data, ZDLE and end code, four escaped
// check bytes and XON. It must not overlap `data`, which is read again for the check after `out`
// is written.
size_t BuildSubpacket(const uint8_t* data, size_t n, uint8_t end, bool crc32, Escaper& esc,
                      uint8_t* out) {
    size_t len = esc.Escape(data, n, out);
    out[len++] = ZDLE;
    out[len++] = end;
    uint8_t check[4];
    size_t checkLen;
    if (crc32) {
        uint32_t crc = Crc32Run(data, n, 0xFFFFFFFFu);
        // The end code is part of the check, but the ZDLE before it is not; SubpacketReader
        // computes it the same way.
        crc = ~Crc32Update(end, crc);
        for (int i = 0; i < 4; ++i) check[i] = static_cast<uint8_t>(crc >> (8 * i));
        checkLen = 4;
    } else {
        uint16_t crc = Crc16Step(end, Crc16Buffer(data, n, 0));
        check[0] = static_cast<uint8_t>(crc >> 8);
        check[1] = static_cast<uint8_t>(crc);
        checkLen = 2;
    }
    // The end code leaves the '@' rule behind it.
    esc.Reset();
    len += esc.Escape(check, checkLen, out + len);
    // SubpacketReader stops at the last check byte, so this XON is left for the caller;
    // HeaderReader skips it while looking for a pad.
    if (end == ZCRCW) out[len++] = XON;
    return len;
}

// ---------------------------------------------------------------------------

void HeaderReader::Reset() {
    // last_ is not touched, so the latest good header survives a reset.
    state_ = 0;
    index_ = 0;
    zdle_ = false;
    cans_ = 0;
}

namespace {

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// State 0 looks for a pad, 1 for the ZDLE after it, 2 reads the format, 3 collects a binary header
// and 4 a hex one. The cancel count runs ahead of the states, so a cancel is noticed in the middle
// of a header too.
Got HeaderReader::Feed(uint8_t c) {
    if (c == ZDLE) {
        if (++cans_ >= 5) {
            Reset();
            return Got::kCancel;
        }
    } else {
        cans_ = 0;
    }
    switch (state_) {
    case 0:
        if ((c & 0x7F) == ZPAD) state_ = 1;
        return Got::kNothing;
    case 1: {
        uint8_t s = c & 0x7F;
        if (s == ZPAD) return Got::kNothing;
        state_ = s == ZDLE ? 2 : 0;
        return Got::kNothing;
    }
    case 2: {
        uint8_t s = c & 0x7F;
        index_ = 0;
        zdle_ = false;
        highNibble_ = true;
        cur_ = Header{};
        if (s == ZBIN || s == ZBIN32) {
            cur_.format = s;
            // Type and four data bytes make 5; a 16-bit check brings that to 7, a 32-bit one to 9.
            need_ = s == ZBIN ? 7 : 9;
            state_ = 3;
        } else if (s == ZHEX) {
            cur_.format = s;
            need_ = 7;
            state_ = 4;
        } else if (s == ZPAD) {
            state_ = 1;
        } else {
            state_ = 0;
        }
        return Got::kNothing;
    }
    case 3: {
        if (zdle_) {
            // A repeated ZDLE leaves the escape open, so that a run of them can reach the cancel
            // count.
            if (c == ZDLE) return Got::kNothing;
            if (c == XON || c == XOFF || c == 0x91 || c == 0x93) return Got::kNothing;
            zdle_ = false;
            // Two letters stand for 0x7F and 0xFF; the other valid codes are undone by flipping
            // bit 0x40, so ZDLE 'M' gives 0x0D.
            if (c == 'l') c = 0x7F;
            else if (c == 'm') c = 0xFF;
            else if ((c & 0x60) == 0x40) c ^= 0x40;
            else {
                // An end code or garbage inside a header.
                state_ = 0;
                return Got::kBadCrc;
            }
        } else if (c == ZDLE) {
            zdle_ = true;
            return Got::kNothing;
        } else if (c == XON || c == XOFF || c == 0x91 || c == 0x93) {
            return Got::kNothing;
        }
        raw_[index_++] = c;
        if (index_ < need_) return Got::kNothing;
        state_ = 0;
        bool good;
        if (cur_.format == ZBIN) {
            good = Crc16Buffer(raw_.data(), 7, 0) == 0;
        } else {
            uint32_t crc = ~Crc32Run(raw_.data(), 5, 0xFFFFFFFFu);
            uint32_t got = uint32_t(raw_[5]) | uint32_t(raw_[6]) << 8 | uint32_t(raw_[7]) << 16 |
                           uint32_t(raw_[8]) << 24;
            good = crc == got;
        }
        if (!good) return Got::kBadCrc;
        cur_.type = raw_[0];
        for (int i = 0; i < 4; ++i) cur_.bytes[static_cast<size_t>(i)] = raw_[static_cast<size_t>(i) + 1];
        last_ = cur_;
        return Got::kHeader;
    }
    case 4: {
        uint8_t s = c & 0x7F;
        if (s == XON || s == XOFF) return Got::kNothing;
        int v = HexValue(s);
        if (v < 0) {
            // The byte that broke the header may itself be the pad of the next one, so it is not
            // thrown away.
            state_ = s == ZPAD ? 1 : 0;
            return Got::kBadCrc;
        }
        if (highNibble_) {
            // The high digit overwrites whatever an earlier header left in raw_, and the low digit
            // is then added: '1' and '8' give 0x18.
            raw_[index_] = static_cast<uint8_t>(v << 4);
            highNibble_ = false;
            return Got::kNothing;
        }
        raw_[index_++] |= static_cast<uint8_t>(v);
        highNibble_ = true;
        if (index_ < need_) return Got::kNothing;
        state_ = 0;
        if (Crc16Buffer(raw_.data(), 7, 0) != 0) return Got::kBadCrc;
        cur_.type = raw_[0];
        for (int i = 0; i < 4; ++i) cur_.bytes[static_cast<size_t>(i)] = raw_[static_cast<size_t>(i) + 1];
        last_ = cur_;
        return Got::kHeader;
    }
    }
    state_ = 0;
    return Got::kNothing;
}

// ---------------------------------------------------------------------------

void SubpacketReader::Start(uint8_t* buffer, size_t capacity, bool crc32) {
    buf_ = buffer;
    cap_ = capacity;
    length_ = 0;
    crc32_ = crc32;
    zdle_ = false;
    inCheck_ = false;
    checkIndex_ = 0;
    end_ = 0;
    cans_ = 0;
}

// A subpacket may be spread over several calls. `used` tells how many bytes were taken; after
// kFrame the rest of the input belongs to whatever follows.
Got SubpacketReader::Feed(const uint8_t* p, size_t n, size_t& used) {
    size_t i = 0;
    while (i < n) {
        uint8_t c = p[i++];
        if (c == ZDLE) {
            if (++cans_ >= 5) {
                used = i;
                return Got::kCancel;
            }
        } else {
            cans_ = 0;
        }
        if (zdle_) {
            if (c == ZDLE) continue;
            if (c == XON || c == XOFF || c == 0x91 || c == 0x93) continue;
            zdle_ = false;
            // End codes count only in the data part; once inCheck_ is set, an escaped byte is
            // always part of the check.
            if (!inCheck_ && c >= ZCRCE && c <= ZCRCW) {
                end_ = c;
                inCheck_ = true;
                checkIndex_ = 0;
                continue;
            }
            if (c == 'l') c = 0x7F;
            else if (c == 'm') c = 0xFF;
            else c ^= 0x40;
        } else if (c == ZDLE) {
            zdle_ = true;
            continue;
        } else if (c == XON || c == XOFF || c == 0x91 || c == 0x93) {
            continue;
        } else if (!inCheck_) {
            // Plain data: take the whole run up to the next special byte.
            size_t start = i - 1;
            size_t j = start;
            while (j < n) {
                uint8_t d = p[j];
                if (d == ZDLE || d == XON || d == XOFF || d == 0x91 || d == 0x93) break;
                ++j;
            }
            // The run begins with the byte already in c, so it is at least 1 long. If it does not
            // fit, none of it is stored.
            size_t run = j - start;
            if (length_ + run > cap_) {
                used = i;
                return Got::kOverflow;
            }
            std::copy(p + start, p + j, buf_ + length_);
            length_ += run;
            i = j;
            cans_ = 0;
            continue;
        }
        if (inCheck_) {
            // Check bytes arrive here plain or unescaped, and are gathered until 4 or 2 are in.
            check_[checkIndex_++] = c;
            if (checkIndex_ < (crc32_ ? 4u : 2u)) continue;
            used = i;
            bool good;
            if (crc32_) {
                uint32_t crc = ~Crc32Update(end_, Crc32Run(buf_, length_, 0xFFFFFFFFu));
                uint32_t got = uint32_t(check_[0]) | uint32_t(check_[1]) << 8 |
                               uint32_t(check_[2]) << 16 | uint32_t(check_[3]) << 24;
                good = crc == got;
            } else {
                uint16_t crc = Crc16Step(end_, Crc16Buffer(buf_, length_, 0));
                good = crc == (uint16_t(check_[0]) << 8 | check_[1]);
            }
            return good ? Got::kFrame : Got::kBadCrc;
        }
        // Only unescaped data bytes get this far, because plain ones were copied as a run above;
        // they need their own capacity test.
        if (length_ >= cap_) {
            used = i;
            return Got::kOverflow;
        }
        buf_[length_++] = c;
    }
    used = i;
    return Got::kNothing;
}

}  // namespace orv::zmodem
