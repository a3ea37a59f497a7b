#include "common/ByteOrder.h"
#include "common/TypeCodes.h"

#include <gtest/gtest.h>

TEST(ByteOrder, ReadsMostSignificantFirst)
{
    const uint8_t bytes[] = {0x12, 0x34, 0xAB, 0xCD};
    EXPECT_EQ(ReadBE16(bytes), 0x1234);
    EXPECT_EQ(ReadBE16(bytes + 2), 0xABCD);
    EXPECT_EQ(ReadBE32(bytes), 0x1234ABCDu);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
}

TEST(TypeCodes, BmpCodeEndsInBlank)
{
    EXPECT_EQ(TYPE_BMP, 0x424D5020u);
    EXPECT_NE(MakeTypeCode('B', 'M', 'P', 0), TYPE_BMP);
    const uint8_t stored[] = {'P', 'I', 'C', 'T'};
    EXPECT_EQ(ReadBE32(stored), TYPE_PICT);
}
