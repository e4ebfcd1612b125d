// The wire forms of the transfer protocols: check values, Zmodem headers and
// subpackets, octal dates and received-name sanitising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/blockcheck.h"
#include "protocols/octal.h"
#include "protocols/receivedname.h"
#include "protocols/zframe.h"

using namespace orv;
using namespace orv::zmodem;

TEST(BlockCheck, Crc16BothFormsGiveTheCheckValue) {
    const std::string s = "123456789";
    uint32_t aug = 0;
    for (char c : s) aug = UpdateCrc16Augmented(static_cast<uint8_t>(c), aug);
    // The augmented form needs two zero bytes behind the data to push the last 16 bits through;
    // the buffer form reaches the same 0x31C3 without them.
    aug = UpdateCrc16Augmented(0, UpdateCrc16Augmented(0, aug));
    EXPECT_EQ(aug, 0x31C3u);
    EXPECT_EQ(Crc16Buffer(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 0), 0x31C3);
    // Crc32Run starts from the caller's all-ones value and returns it before the final inversion,
    // so the caller inverts.
    EXPECT_EQ(~Crc32Run(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 0xFFFFFFFFu),
              0xCBF43926u);
}

TEST(ZmodemFrames, HexHeadersAreTheKnownBytes) {
    // The literals break after \x18 because the 'B' would otherwise be read as one more hex digit
    // of the escape. The text behind it is type 01, the four bytes 00000027, then the CRC fed4.
    EXPECT_EQ(HexHeader(ZRINIT, {0, 0, 0, 0x27}), std::string("**\x18" "B0100000027fed4\r\x8a\x11"));
    // ZFIN is the one header of the three that ends without the XON (0x11).
    EXPECT_EQ(HexHeader(ZFIN, {0, 0, 0, 0}), std::string("**\x18" "B0800000000022d\r\x8a"));
    EXPECT_EQ(HexHeader(ZRPOS, PositionBytes(0)), std::string("**\x18" "B0900000000a87c\r\x8a\x11"));
}

TEST(ZmodemFrames, HeadersReadBackInEveryFormat) {
    HeaderBytes pos = PositionBytes(0x9A8B7C18);  // high bytes and a ZDLE among them
    for (int form = 0; form < 3; ++form) {
        Escaper esc;
        std::string wire = form == 0   ? HexHeader(ZDATA, pos)
                           : form == 1 ? BinaryHeader(ZDATA, pos, false, esc)
                                       : BinaryHeader(ZDATA, pos, true, esc);
        // The junk ends in a stray '*', so the reader has to find the real start although a pad
        // character stands right before it.
        wire = "garbage\x91*" + wire;
        HeaderReader r;
        r.Reset();
        Got last = Got::kNothing;
        for (char c : wire) {
            Got g = r.Feed(static_cast<uint8_t>(c));
            // Bytes behind the header, such as the CR, LF and XON of the hex form, may give
            // kNothing, so only real results are kept.
            if (g != Got::kNothing) last = g;
        }
        ASSERT_EQ(last, Got::kHeader) << form;
        EXPECT_EQ(r.Last().type, ZDATA);
        EXPECT_EQ(BytesPosition(r.Last().bytes), 0x9A8B7C18) << form;
        EXPECT_EQ(r.Last().format, form == 0 ? ZHEX : form == 1 ? ZBIN : ZBIN32);
    }
}

TEST(ZmodemFrames, DamagedHeaderAndCanRun) {
    Escaper esc;
    std::string wire = BinaryHeader(ZEOF, PositionBytes(1234), true, esc);
    // The flipped bit lies behind the framing bytes: the header is still recognised and only its
    // CRC fails.
    wire[5] ^= 0x01;
    HeaderReader r;
    r.Reset();
    Got last = Got::kNothing;
    for (char c : wire) {
        Got g = r.Feed(static_cast<uint8_t>(c));
        if (g != Got::kNothing) last = g;
    }
    EXPECT_EQ(last, Got::kBadCrc);
    r.Reset();
    last = Got::kNothing;
    // Each result is stored here, kNothing too, so the fifth CAN itself has to report the cancel.
    for (int i = 0; i < 5; ++i) last = r.Feed(0x18);
    EXPECT_EQ(last, Got::kCancel);
}

// Every byte value and the runs that the escape rules single out, in both
// escape modes and with both CRCs, survive a subpacket round trip.
TEST(ZmodemFrames, SubpacketsRoundTripEveryByte) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<uint8_t>(i));
    // The runs are C strings and the inner loop stops at NUL; the zero byte is covered by the 256
    // values above.
    for (const char* run : {"@\r", "@\x8d", "\xc0\r", "\x18\x18\x18\x18\x18", "\x11\x13\x91\x93\x10\x90\xff"})
        for (const char* p = run; *p; ++p) data.push_back(static_cast<uint8_t>(*p));
    for (bool all : {false, true}) {
        for (bool crc32 : {false, true}) {
            Escaper esc;
            esc.SetEscapeAll(all);
            // SubpacketRoom gives the space to reserve for this payload with its escapes; the
            // vector is then cut to the bytes really written.
            std::vector<uint8_t> wire(SubpacketRoom(data.size()));
            size_t n = BuildSubpacket(data.data(), data.size(), ZCRCW, crc32, esc, wire.data());
            wire.resize(n);
            // Nothing that a line could eat goes out plain.
            for (size_t i = 0; i + 1 < n; ++i) {
                // The loop stops one short of n because the last byte is the XON behind ZCRCW,
                // which goes out plain on purpose.
                uint8_t c = wire[i];
                EXPECT_TRUE(c != 0x11 && c != 0x13 && c != 0x91 && c != 0x93 && c != 0x10 && c != 0x90);
                if (all) {
                    // The mask 0x60 is zero for 0x00-0x1F and 0x80-0x9F, so it finds control
                    // characters with and without the high bit: 0x8D & 0x60 = 0.
                    EXPECT_TRUE((c & 0x60) != 0 || c == ZDLE) << i;
                }
            }
            for (size_t i = 1; i < n; ++i)
                if ((wire[i] & 0x7F) == '\r') {
                    // Masking with 0x7F treats "@\r", "@\x8d" and "\xc0\r" alike, as 0xC0 & 0x7F =
                    // 0x40, which is '@'.
                    EXPECT_NE(wire[i - 1] & 0x7F, '@');
                }
            // Read back in pieces of every size from 1 to 7.
            for (size_t piece = 1; piece <= 7; ++piece) {
                std::vector<uint8_t> buf(1024);
                SubpacketReader rd;
                rd.Start(buf.data(), buf.size(), crc32);
                Got g = Got::kNothing;
                size_t at = 0;
                while (at < n && g == Got::kNothing) {
                    size_t used = 0;
                    // Small pieces split escape pairs and the CRC between calls, so the reader
                    // must carry its state over. It may stop inside a piece, and used says where.
                    g = rd.Feed(wire.data() + at, std::min(piece, n - at), used);
                    at += used;
                }
                ASSERT_EQ(g, Got::kFrame) << all << crc32 << piece;
                EXPECT_EQ(rd.EndCode(), ZCRCW);
                ASSERT_EQ(rd.Length(), data.size());
                EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
                EXPECT_EQ(at, n - 1);  // the XON behind ZCRCW is left
            }
        }
    }
}

TEST(ZmodemFrames, SubpacketFaults) {
    std::vector<uint8_t> data(600, 0x41);
    Escaper esc;
    std::vector<uint8_t> wire(SubpacketRoom(data.size()));
    size_t n = BuildSubpacket(data.data(), data.size(), ZCRCG, true, esc, wire.data());
    std::vector<uint8_t> buf(8192);
    SubpacketReader rd;
    size_t used = 0;
    // A flipped data byte fails the check.
    auto bad = wire;
    // 'A' needs no escape, so offset 100 is payload, and 0x41 ^ 0x02 = 0x43 is plain as well: only
    // the CRC can notice.
    bad[100] ^= 0x02;
    rd.Start(buf.data(), buf.size(), true);
    EXPECT_EQ(rd.Feed(bad.data(), n, used), Got::kBadCrc);
    // Longer than the buffer.
    rd.Start(buf.data(), 512, true);
    EXPECT_EQ(rd.Feed(wire.data(), n, used), Got::kOverflow);
    // Five CANs.
    uint8_t cans[] = {0x41, 0x18, 0x18, 0x18, 0x18, 0x18};
    rd.Start(buf.data(), buf.size(), true);
    EXPECT_EQ(rd.Feed(cans, sizeof cans, used), Got::kCancel);
}

TEST(Octal, WritesTwelveDigitsAndReadsThemBack) {
    EXPECT_EQ(OctalStr(0), "000000000000");
    EXPECT_EQ(OctalStr(1767225600), "015125334400");
    struct Case { const char* text; OctalResult result; int64_t value; };
    // 17 in octal is 15, and twelve sevens are 8^12 - 1 = 68719476735. Leading zeros do not count
    // towards the limit of twelve digits, while an 8 or 9 makes the text bad.
    const Case cases[] = {
        {"000000000001", OctalResult::kOk, 1},
        {"015125334400", OctalResult::kOk, 1767225600},   // 11 significant digits
        {"  17 100644", OctalResult::kOk, 15},            // first word only
        {"777777777777", OctalResult::kOk, 68719476735},
        {"0001777777777777", OctalResult::kBad, 0},       // 13 significant digits
        {"12389", OctalResult::kBad, 0},
        {"", OctalResult::kEmpty, 0},
        {"   ", OctalResult::kEmpty, 0},
    };
    for (const Case& c : cases) {
        // The start value of -1 shows that OctalToLong writes 0 on kBad and kEmpty too, and does
        // not leave the variable as it was.
        int64_t v = -1;
        EXPECT_EQ(OctalToLong(c.text, v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ReceivedName, Sanitising) {
    struct Case { const char* in; const char* out; };
    // A null out means refused. "dir/" is refused because nothing follows the last separator, and
    // each odd byte becomes its own '_'.
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"C:\\DIR\\FILE.ZIP", "FILE.ZIP"},
        {"../../etc/passwd", "passwd"},
        {"a:b", "b"},
        {"we ird\x01name$.txt", "we_ird_name_.txt"},
        {"", nullptr},
        {".", nullptr},
        {"dir/..", nullptr},
        {"dir/", nullptr},
        {".hidden", nullptr},
        {"-rf", nullptr},
    };
    for (const Case& c : cases) {
        auto r = SanitizeReceivedName(c.in);
        if (c.out == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.in;
        } else {
            ASSERT_TRUE(r.has_value()) << c.in;
            EXPECT_EQ(*r, c.out);
        }
    }
    EXPECT_EQ(SanitizeReceivedName(std::string(300, 'x'))->size(), 64u);
}
