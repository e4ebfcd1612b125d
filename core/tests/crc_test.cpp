#include "core/crc.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv;

// Reference keys computed with Python's zlib: for a name b,
//     up = b with a-z and the nine code page 437 letters upper-cased
//     key = zlib.crc32(up) ^ 0xFFFFFFFF
// (zlib inverts at both ends; the board's key is started from -1 and never
// inverted at the end, which is the complement of the published CRC-32).
TEST(Crc, KeysMatchZlibReference) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += char(c);
    const struct {
        std::string name;
        uint32_t key;
    } cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0x5C7CFCB7u},
        {"ABC", 0x5C7CFCB7u},
        {"Sysop", 0x821B6F06u},
        {"John Smith", 0xB270CC3Au},
        {"john smith ", 0xFDD089B6u},
        {"\x81" "ber \x84rger", 0xFA6F4C0Eu},
        {"comp.lang.pascal", 0xD799D94Du},
        {all, 0x9AC6BEADu},
    };
    for (const auto& c : cases) EXPECT_EQ(uint32_t(CrcString(c.name)), c.key) << c.name;
    EXPECT_EQ(CrcString(""), -1);
    // The published CRC-32 of "ABC" is 0xA3830348; the key is its complement.
    EXPECT_EQ(uint32_t(CrcString("abc")), ~0xA3830348u);
    EXPECT_NE(CrcString("John Smith "), CrcString("John Smith"));
    // National lower-case letters match their upper-case spelling.
    EXPECT_EQ(CrcString("\x81" "BER"), CrcString("\x9A" "ber"));
}

TEST(Crc, BufferAndStepAgainstZlib) {
    const std::string check = "123456789";
    // zlib.crc32(b"123456789") ^ 0xFFFFFFFF
    EXPECT_EQ(uint32_t(Crc32Buffer(check.data(), int32_t(check.size()), -1)), 0x340BC6D9u);
    // Start value 0: zlib.crc32(b"hello", 0xFFFFFFFF) ^ 0xFFFFFFFF
    EXPECT_EQ(uint32_t(Crc32Buffer("hello", 5, 0)), 0xF032519Bu);
    // Raw bytes are not upper-cased by the buffer routine.
    EXPECT_NE(Crc32Buffer("abc", 3, -1), Crc32Buffer("ABC", 3, -1));
    EXPECT_EQ(Crc32Buffer("abc", 0, 12345), 12345);
    EXPECT_EQ(Crc32Buffer("abc", -4, 12345), 12345);
    int32_t c = -1;
    for (char ch : check) c = Crc32Step(uint8_t(ch), c);
    EXPECT_EQ(c, Crc32Buffer(check.data(), 9, -1));
    EXPECT_EQ(Crc32Table()[1], 0x77073096u);
    EXPECT_EQ(Crc32Table()[128], 0xEDB88320u);
}
