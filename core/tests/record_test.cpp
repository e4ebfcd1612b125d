#include "core/record.h"

#include <gtest/gtest.h>

namespace {

struct Sample : orv::FixedRecord<16> {};
static_assert(sizeof(Sample) == 16);

TEST(FixedRecord, LittleEndianFieldsAndStrings) {
    Sample r;
    r.SetU16(0, 0x1234);
    r.SetI32(2, -2);
    r.SetPStr(6, 8, "abcdefghijk");  // cut to 8
    EXPECT_EQ(r.raw[0], 0x34);
    EXPECT_EQ(r.raw[1], 0x12);
    EXPECT_EQ(r.GetI32(2), -2);
    EXPECT_EQ(r.raw[2], 0xFE);
    EXPECT_EQ(r.GetPStr(6, 8), "abcdefgh");
    r.SetPStr(6, 8, "xy");
    EXPECT_EQ(r.GetPStr(6, 8), "xy");
    EXPECT_EQ(r.raw[9], 0);  // unused bytes of the string are zeroed
    r.raw[6] = 200;          // damaged length byte
    EXPECT_EQ(r.GetPStr(6, 8).size(), 8u);
}

}  // namespace
