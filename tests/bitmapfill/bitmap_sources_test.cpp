#include <gtest/gtest.h>

#include "bitmapfill/bitmap_sources.h"
#include "support/test_support.h"

namespace gravure {
namespace {

TEST(BitmapSources, DepthClassesAndFormats) {
    EXPECT_EQ(SourceDepthClassTable[2], SourceDepthNone);
    EXPECT_EQ(SourceDepthClassTable[24], SourceDepth24Bpp);
    EXPECT_EQ(SourceDepthClassTable[32], SourceDepth32Bpp);
    const uint32_t classes[SourceFormatCount] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 3, 4, 5,
                                                 6, 7, 3, 4, 5, 6, 7, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    for (uint32_t format = 0; format < SourceFormatCount; ++format) {
        EXPECT_EQ(GetSourceFormatClass(format), classes[format]) << format;
    }
    EXPECT_EQ(PaletteSizeTable[1], 16);
    EXPECT_EQ(PaletteSizeTable[5], 0);
    EXPECT_EQ(PaletteSizeTable[25], 256);
    EXPECT_EQ(PaletteSizeTable[29], 2);
}

TEST(BitmapSources, RowStridesAndTables) {
    EXPECT_EQ(GetSourceRowStride(1, SourceDepth24Bpp), 4u);
    EXPECT_EQ(GetSourceRowStride(33, SourceDepth1Bpp), 8u);
    EXPECT_EQ(GetSourceRowStride(3, SourceDepth4Bpp), 4u);
    EXPECT_EQ(GetSourceRowStride(3, SourceDepth16Bpp), 8u);
    EXPECT_EQ(GetSourceRowStride(0xffffffffu, SourceDepth32Bpp), 0x3fffffffcull);
    test::TestContext context;
    Context& c = *context.get();
    const uint8_t* marker = reinterpret_cast<const uint8_t*>(uintptr_t{0x1234});
    c.slotRowTables[SlotMask2][3] = marker;
    static uint8_t bits[64];
    BuildSlotRowTable(c, SlotMask2, bits, 5, 3, SourceDepth24Bpp);
    EXPECT_EQ(c.slotRowTables[SlotMask2][0], bits);
    EXPECT_EQ(c.slotRowTables[SlotMask2][2], bits + 32);
    EXPECT_EQ(c.slotRowTables[SlotMask2][3], marker);
}

}  // namespace
}  // namespace gravure
