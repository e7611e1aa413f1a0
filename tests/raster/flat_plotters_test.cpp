/*
 * Checks the span plotters of every listed pixel format, and the routines that find and advance
 * row addresses, against simple models. For spans, a slow oracle reads and writes one pixel at a
 * time on a second copy of the row, and the two copies must match byte for byte. The plotters take
 * their colour from the context's four colourPixels words, picked by y & 3, while the fillers are
 * handed the word directly. Fixed small cases spell out the expected bytes at word and byte edges,
 * and the row tests set the context's bounds and stride and compare addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/flat_plotters.h"
#include "raster/row_routines.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

using Filler = void (*)(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);

// pixelFormat indexes FlatSpanTable and XorSpanTable, while bits drives only the oracle, so two
// formats of equal depth share one model but exercise separate table entries.
struct FormatCase {
    uint32_t pixelFormat;
    uint32_t bits;
    Filler filler;  // null: the format has no filler of its own
};

const FormatCase Formats[] = {
    {PixelFormat1Bit, 1, FillSpan1Bpp},
    {PixelFormat2Bit, 2, nullptr},
    {PixelFormat4Bit, 4, FillSpan4Bpp},
    {PixelFormat8BitPaletted, 8, FillSpan8Bpp},
    {PixelFormat8BitGrey, 8, FillSpan8Bpp},
    {PixelFormat16Bit, 16, FillSpan16Bpp},
    {PixelFormat32Bit, 32, FillSpan32Bpp},
    {PixelFormat32BitTransparency, 32, FillSpan32Bpp},
};

// The oracle: pixel x of a row by its bit position (below 8 bits the first pixel of a byte is its top bits;
// wider pixels are little-endian bytes).
uint32_t ReadPixel(const uint8_t* bytes, uint32_t x, uint32_t bits) {
    if (bits < 8) {
        // For 2-bit pixels and x = 5, bit is 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked
        // with 3.
        const uint32_t bit = x * bits;
        return (bytes[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    uint32_t value = 0;
    // The lowest byte comes first: 16-bit pixel 3 is byte 6 plus byte 7 shifted up by 8.
    for (uint32_t i = 0; i < bits / 8; ++i) value |= uint32_t{bytes[x * (bits / 8) + i]} << (8 * i);
    return value;
}

void WritePixel(uint8_t* bytes, uint32_t x, uint32_t bits, uint32_t value) {
    if (bits < 8) {
        const uint32_t bit = x * bits;
        const uint32_t shift = 8 - bits - bit % 8;
        // The mask covers just this pixel, so its neighbours in the byte survive: 4-bit pixel 1
        // has shift 0 and mask 0x0f, which keeps the high nibble.
        const uint32_t mask = ((1u << bits) - 1) << shift;
        bytes[bit / 8] = static_cast<uint8_t>((bytes[bit / 8] & ~mask) | ((value << shift) & mask));
        return;
    }
    for (uint32_t i = 0; i < bits / 8; ++i) bytes[x * (bits / 8) + i] = static_cast<uint8_t>(value >> (8 * i));
}

// What a span does to a row: each pixel takes (or is XORed with) the pattern's pixel x mod pixels-per-word.
void ApplyOracle(uint8_t* row, uint32_t bits, uint32_t x0, uint32_t x1, uint32_t pattern, bool isXor) {
    // Splitting the word low byte first lets ReadPixel treat it as a tiny row: with 0x44332211 at
    // 8 bits, pixel 1 is 0x22. Below 8 bits, pixel 0 is the top bits of the low byte.
    const uint8_t patternBytes[4] = {static_cast<uint8_t>(pattern), static_cast<uint8_t>(pattern >> 8),
                                     static_cast<uint8_t>(pattern >> 16), static_cast<uint8_t>(pattern >> 24)};
    for (uint32_t x = x0; x < x1; ++x) {
        // The phase counts from the start of the row, not from x0, so a span beginning at x = 5 in
        // 8-bit pixels starts with pattern pixel 1.
        const uint32_t source = ReadPixel(patternBytes, x % (32 / bits), bits);
        WritePixel(row, x, bits, isXor ? ReadPixel(row, x, bits) ^ source : source);
    }
}

TEST(FlatPlotters, EveryFormatMatchesThePerPixelOracleOverRandomSpans) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(2108);
    // Random guard bytes lie on both sides of the row and are part of the comparison, so a stray
    // write before or after the row shows up too.
    constexpr uint32_t guard = 16;
    constexpr uint32_t rowBytes = 4 * 37;
    for (const FormatCase& format : Formats) {
        const uint32_t pixels = rowBytes * 8 / format.bits;
        const uint32_t perWord = 32 / format.bits;
        for (uint32_t offset : {0u, 4u}) {  // row start at 8-byte alignment and 4 past it
            std::vector<uint8_t> buffer(guard + offset + rowBytes + guard);
            for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
            // Both buffers start equal and are never reset, so each span is drawn over the results
            // of the earlier ones.
            std::vector<uint8_t> expected = buffer;
            uint8_t* row = buffer.data() + guard + offset;
            for (int i = 0; i < 400; ++i) {
                // Short spans around word boundaries as often as long ones.
                const uint32_t x0 = random() % pixels;
                // x0 is below pixels, so room is at least 1 and the modulo never divides by zero;
                // the length runs from 1 to room, and odd rounds cap it at three words' worth of
                // pixels.
                const uint32_t room = pixels - x0;
                const uint32_t length = 1 + (i % 2 ? random() % std::min(room, 3 * perWord) : random() % room);
                const uint32_t x1 = x0 + length;
                const int32_t y = static_cast<int32_t>(random() % 8);
                // All four words change each round, so a plotter that picks the wrong one for y is
                // noticed. With y up to 7 the index also wraps: y = 5 uses word 1.
                for (uint32_t& pattern : c.colourPixels) pattern = random();
                const uint32_t pattern = c.colourPixels[y & 3];
                // The period of 3 against the short/long period of 2 gives every kind both lengths
                // within six rounds. The 2-bit format draws only for kind 0; in its other rounds
                // the unchanged buffers are compared.
                const int kind = i % 3;  // flat, XOR, filler
                SCOPED_TRACE(testing::Message() << "format " << format.pixelFormat << " offset " << offset
                                                << " span [" << x0 << ", " << x1 << ") kind " << kind);
                if (kind == 0) {
                    FlatSpanTable[format.pixelFormat](c, row, x0, x1, y);
                    ApplyOracle(expected.data() + guard + offset, format.bits, x0, x1, pattern, false);
                } else if (kind == 1 && format.pixelFormat != PixelFormat2Bit) {
                    XorSpanTable[format.pixelFormat](c, row, x0, x1, y);
                    ApplyOracle(expected.data() + guard + offset, format.bits, x0, x1, pattern, true);
                } else if (format.filler != nullptr) {
                    // The filler's word is drawn apart from colourPixels, so a filler that read
                    // the context instead of its argument would differ.
                    const uint32_t word = random();
                    format.filler(c, row, x0, x1, y, word);
                    ApplyOracle(expected.data() + guard + offset, format.bits, x0, x1, word, false);
                }
                ASSERT_EQ(buffer, expected);
            }
        }
    }
}

TEST(FlatPlotters, EightBitSpanChangesOnlyItsTwoPixels) {
    TestContext context;
    Context& c = *context.get();
    c.colourPixels[1] = 0x44332211;
    uint8_t row[8];
    std::memset(row, 0xa5, sizeof row);
    // Row 5 selects word 5 & 3 = 1, whose bytes from the low end are 11 22 33 44; pixels 1 and 2
    // therefore take 0x22 and 0x33.
    FillPatternSpan8Bpp(c, row, 1, 3, 5);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8),
              (std::vector<uint8_t>{0xa5, 0x22, 0x33, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5}));
    std::memset(row, 0xa5, sizeof row);
    XorSpan8Bpp(c, row, 1, 3, 5);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8),
              (std::vector<uint8_t>{0xa5, 0xa5 ^ 0x22, 0xa5 ^ 0x33, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5}));
}

TEST(FlatPlotters, SixteenBitSinglePixelTakesItsOwnHalfOfThePattern) {
    TestContext context;
    Context& c = *context.get();
    c.colourPixels[0] = 0xbbbbaaaa;
    uint16_t row[4] = {0x1111, 0x1111, 0x1111, 0x1111};
    // Even pixels take the low half of the word and odd ones the high half, so pixel 3 alone gets
    // 0xbbbb and pixel 0 alone gets 0xaaaa.
    FillPatternSpan16Bpp(c, reinterpret_cast<uint8_t*>(row), 3, 4, 0);
    FillPatternSpan16Bpp(c, reinterpret_cast<uint8_t*>(row), 0, 1, 0);
    EXPECT_EQ(row[0], 0xaaaa);
    EXPECT_EQ(row[1], 0x1111);
    EXPECT_EQ(row[2], 0x1111);
    EXPECT_EQ(row[3], 0xbbbb);
}

TEST(FlatPlotters, OneBitSpanCoversPartialBytesAtBothEnds) {
    TestContext context;
    Context& c = *context.get();
    // One pass sets bits in a clear row and the other clears bits in a set row, so a plotter that
    // can only OR or only AND fails one of them.
    for (const auto& [background, pattern] : {std::pair<uint8_t, uint32_t>{0x00, 0xffffffff}, {0xff, 0x00000000}}) {
        c.colourPixels[2] = pattern;
        uint8_t row[16];
        std::memset(row, background, sizeof row);
        FillPatternSpan1Bpp(c, row, 5, 70, 2);
        const uint8_t set = static_cast<uint8_t>(~background);
        // Pixels 5 to 7 are the low three bits of byte 0, pixels 8 to 63 fill bytes 1 to 7, and
        // pixels 64 to 69 are the top six bits of byte 8.
        EXPECT_EQ(row[0], static_cast<uint8_t>((background & 0xf8) | (set & 0x07)));
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(row[i], set) << i;
        EXPECT_EQ(row[8], static_cast<uint8_t>((set & 0xfc) | (background & 0x03)));
        for (int i = 9; i < 16; ++i) EXPECT_EQ(row[i], background) << i;
    }
}

// The row is exactly as long as the span's words: a read or write past them is caught by AddressSanitizer.
TEST(FlatPlotters, SpanEndingOnAWordBoundaryTouchesNothingBeyond) {
    TestContext context;
    Context& c = *context.get();
    c.colourPixels[0] = 0x9ac35f17;
    for (const FormatCase& format : Formats) {
        const uint32_t perWord = 32 / format.bits;
        for (uint32_t words = 1; words <= 5; ++words) {
            for (uint32_t offset : {0u, 4u}) {
                for (uint32_t firstX : {0u, perWord / 2, perWord}) {
                    // A span starting at the second word is empty when the row has just one word,
                    // so that combination is left out.
                    if (firstX >= words * perWord) continue;
                    SCOPED_TRACE(testing::Message() << "format " << format.pixelFormat << " words " << words
                                                    << " offset " << offset << " first " << firstX);
                    auto* block = new uint8_t[offset + 4 * words];
                    std::memset(block, 0x3c, offset + 4 * words);
                    std::vector<uint8_t> expected(block + offset, block + offset + 4 * words);
                    ApplyOracle(expected.data(), format.bits, firstX, words * perWord, 0x9ac35f17, false);
                    FlatSpanTable[format.pixelFormat](c, block + offset, firstX, words * perWord, 0);
                    EXPECT_EQ(std::vector<uint8_t>(block + offset, block + offset + 4 * words), expected);
                    if (format.pixelFormat != PixelFormat2Bit) {
                        // The oracle carries on from the row just filled with the same pattern, so
                        // the XOR must bring every pixel of the span to 0 and leave those before
                        // firstX alone.
                        ApplyOracle(expected.data(), format.bits, firstX, words * perWord, 0x9ac35f17, true);
                        XorSpanTable[format.pixelFormat](c, block + offset, firstX, words * perWord, 0);
                        EXPECT_EQ(std::vector<uint8_t>(block + offset, block + offset + 4 * words), expected);
                    }
                    delete[] block;
                }
            }
        }
    }
}

TEST(FlatPlotters, XorWithZeroKeepsTheRowAndXorTwiceRestoresIt) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(7);
    std::vector<uint8_t> row(4 * 24);
    for (uint8_t& b : row) b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> original = row;
    for (const FormatCase& format : Formats) {
        if (format.pixelFormat == PixelFormat2Bit) continue;
        const int32_t pixels = static_cast<int32_t>(row.size() * 8 / format.bits);
        SCOPED_TRACE(format.pixelFormat);
        c.colourPixels[3] = 0;
        // The zero pattern covers all but the first and last pixel, so partial words at both ends
        // are read and written back unchanged.
        XorSpanTable[format.pixelFormat](c, row.data(), 1, pixels - 1, 3);
        EXPECT_EQ(row, original);
        c.colourPixels[3] = 0xdeadbeef;
        // Row 7 wraps to the same word 3 that was just set.
        XorSpanTable[format.pixelFormat](c, row.data(), 3, pixels - 2, 7);
        // Without this check a plotter that does nothing would pass the restore test below.
        EXPECT_NE(row, original);
        XorSpanTable[format.pixelFormat](c, row.data(), 3, pixels - 2, 7);
        EXPECT_EQ(row, original);
    }
}

TEST(FlatPlotters, TwoBitXorEntryRaisesInvalidBitmapDepthAtItsFirstSpan) {
    TestContext context;
    uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    context.get()->colourPixels[0] = 0xffffffff;
    // The plotter runs inside RunExport, which must turn the raised error into the result -1 and
    // the context's error code; the lambda's 0 would come back only if nothing was raised.
    const int32_t result = RunExport(context.get(), [&](Context& c) {
        XorSpanTable[PixelFormat2Bit](c, row, 0, 16, 0);
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(context.error(), ErrorInvalidBitmapDepth);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RowRoutines, RowAddressesFollowTheRowOrderOfBothDestinations) {
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        TestContext context;
        TestBitmap bitmap(13, 9, 8);
        ASSERT_EQ(bitmap.attach(context, 0, topDown), 0);
        Context& c = *context.get();
        for (int32_t y = 0; y < 9; ++y) {
            // The upper y bound chooses the row. The left bound of 2 must not shift the result,
            // since the expected address is the row's first byte.
            c.fillBounds = IntRect{2, y, 5, 9};
            const RowCursor cursor = GetRowAddress(c);
            EXPECT_EQ(cursor.row, y);
            EXPECT_EQ(cursor.address, bitmap.row(y, topDown));
            // The last row has no successor in the bitmap to compare with.
            if (y + 1 < 9) {
                EXPECT_EQ(AdvanceRow(c, cursor), bitmap.row(y + 1, topDown));
            }
        }
    }
}

// Rows 2^31 bytes and more from row 0 are reached: the offset is a 64-bit product. Only the address is formed.
TEST(RowRoutines, FarRowOffsetsAreSixtyFourBitProducts) {
    TestContext context;
    Context& c = *context.get();
    // The base of 2^40 leaves room to go about 2.6 thousand million bytes either way without
    // wrapping; the pointer is never dereferenced.
    const uintptr_t base = uintptr_t{1} << 40;
    c.bitmapBits = reinterpret_cast<uint8_t*>(base);
    c.bitmapStride = 65536;
    c.fillBounds = IntRect{0, 40000, 1, 40001};
    // 40000 * 65536 is 2621440000, above the signed 32-bit maximum of 2147483647, so a 32-bit
    // product would turn negative and give another address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetRowAddress(c).address), base + uintptr_t{40000} * 65536);
    // With a negative stride, higher rows lie at lower addresses, so the offset must keep its sign
    // when widened to 64 bits.
    c.bitmapStride = -65536;
    const RowCursor cursor = GetRowAddress(c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursor.address), base - uintptr_t{40000} * 65536);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(AdvanceRow(c, cursor)), base - uintptr_t{40001} * 65536);
}

}  // namespace
}  // namespace gravure
