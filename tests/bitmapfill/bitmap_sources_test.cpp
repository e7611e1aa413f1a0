/*
 * Checks how source bitmaps are described before any pixel is read: the tables that map bit counts
 * and formats to depth classes and palette sizes, the row stride arithmetic with the row pointers
 * built from it, and the acceptance of bitmap headers. The first two tests compare results
 * directly, while the header test goes through RunExport so that a rejection comes back as -1.
 */
#include <gtest/gtest.h>

#include "bitmapfill/bitmap_sources.h"
#include "context/export_frame.h"
#include "support/test_support.h"

namespace gravure {
namespace {

TEST(BitmapSources, DepthClassesAndFormats) {
    EXPECT_EQ(SourceDepthClassTable[2], SourceDepthNone);
    EXPECT_EQ(SourceDepthClassTable[24], SourceDepth24Bpp);
    EXPECT_EQ(SourceDepthClassTable[32], SourceDepth32Bpp);
    // Formats 3-7 repeat as 8-12, 13-17 and 18-22, and classes 0-2 repeat from 23 on, so format 20
    // has class 5 and format 25 class 2.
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
    // Rows round up to four bytes: 33 one-bit pixels need 5 bytes and take 8.
    EXPECT_EQ(GetSourceRowStride(33, SourceDepth1Bpp), 8u);
    EXPECT_EQ(GetSourceRowStride(3, SourceDepth4Bpp), 4u);
    EXPECT_EQ(GetSourceRowStride(3, SourceDepth16Bpp), 8u);
    // The product exceeds 32 bits, so the stride must be computed in 64.
    EXPECT_EQ(GetSourceRowStride(0xffffffffu, SourceDepth32Bpp), 0x3fffffffcull);
    test::TestContext context;
    Context& c = *context.get();
    // A sentinel that is only compared, never dereferenced; it shows that building three rows
    // leaves entry 3 alone.
    const uint8_t* marker = reinterpret_cast<const uint8_t*>(uintptr_t{0x1234});
    c.slotRowTables[SlotMask2][3] = marker;
    static uint8_t bits[64];
    BuildSlotRowTable(c, SlotMask2, bits, 5, 3, SourceDepth24Bpp);
    EXPECT_EQ(c.slotRowTables[SlotMask2][0], bits);
    EXPECT_EQ(c.slotRowTables[SlotMask2][2], bits + 32);
    EXPECT_EQ(c.slotRowTables[SlotMask2][3], marker);
}

TEST(BitmapSources, HeaderChecks) {
    test::TestContext context;
    // The tallest accepted case claims 4 x 65535 bytes, so the check must not read pixels through
    // this pointer.
    const uint8_t bits[16] = {};
    struct Case {
        uint16_t bitCount;
        uint16_t planes;
        uint32_t compression;
        int32_t width, height;
        bool withBits;
        int32_t result;  // the depth class, or -1 for "Bad bitmap"
    };
    const Case cases[] = {
        {2, 1, 0, 4, 4, true, -1},          {33, 1, 0, 4, 4, true, -1},  {8, 2, 0, 4, 4, true, -1},
        {24, 1, CompressionCmyk, 4, 4, true, -1}, {32, 1, CompressionCmyk, 4, 4, true, SourceDepthCMYK32},
        {32, 1, CompressionTransparency, 4, 4, true, SourceDepth32Bpp}, {8, 1, 0, 4, 65535, true, SourceDepth8Bpp},
        {8, 1, 0, 4, 65536, true, -1},       {8, 1, 0, 4, -4, true, -1},  {8, 1, 0, 4, 4, false, -1},
        {8, 1, 0, 0, 4, true, -1},           {1, 1, 0, 4, 4, true, SourceDepth1Bpp},
    };
    // All cases share one context, so a rejection must not spoil later calls: the 32-bit CMYK
    // header passes after four failures.
    for (const Case& k : cases) {
        BITMAPINFOHEADER header{};
        header.biBitCount = k.bitCount;
        header.biPlanes = k.planes;
        header.biCompression = k.compression;
        header.biWidth = k.width;
        header.biHeight = k.height;
        const int32_t result = RunExport(context.get(), [&](Context& c) {
            return static_cast<int32_t>(CheckSourceHeader(c, &header, k.withBits ? bits : nullptr));
        });
        EXPECT_EQ(result, k.result) << k.bitCount << " " << k.height;
    }
    EXPECT_EQ(RunExport(context.get(), [&](Context& c) { return static_cast<int32_t>(CheckSourceHeader(c, nullptr, bits)); }), -1);
    EXPECT_EQ(context.error(), ErrorBadBitmap);
}

}  // namespace
}  // namespace gravure
