#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graduation/linear_spans.h"
#include "graduation/square_spans.h"
#include "support/test_support.h"

namespace gravure {
namespace {

int64_t Fixed(double value) { return static_cast<int64_t>(value * 0x1p32); }

// Linear transparency kinds: 1 + 3 long + 6 repeat + 2 per row.
constexpr uint32_t TransparencyKindOf(bool longTable, bool repeat, bool perRow) {
    return 1 + 3 * longTable + 6 * repeat + 2 * perRow;
}

TEST(GraduationSpans, LinearIndexRules) {
    EXPECT_EQ((LinearIndex<256, false>(Fixed(-0.5))), 0u);
    EXPECT_EQ((LinearIndex<256, false>(Fixed(0.7))), 0u);
    EXPECT_EQ((LinearIndex<256, false>(Fixed(255.9))), 255u);
    EXPECT_EQ((LinearIndex<256, false>(Fixed(256.0))), 255u);
    EXPECT_EQ((LinearIndex<256, false>(Fixed(10000))), 255u);
    EXPECT_EQ((LinearIndex<256, false>(INT64_MIN)), 0u);  // an overflowed conversion
    EXPECT_EQ((LinearIndex<256, true>(Fixed(256.2))), 0u);
    EXPECT_EQ((LinearIndex<256, true>(Fixed(511.5))), 255u);
    EXPECT_EQ((LinearIndex<256, true>(Fixed(-0.5))), 255u);
    EXPECT_EQ((LinearIndex<256, true>(Fixed(-256.5))), 255u);
    EXPECT_EQ((LinearIndex<2048, false>(Fixed(2047.5))), 2047u);
    EXPECT_EQ((LinearIndex<2048, true>(Fixed(2048.5))), 0u);
}

TEST(GraduationSpans, SquareIndexRules) {
    EXPECT_EQ((SquareIndex<256, false>(Fixed(300.5), Fixed(-7.2))), 255u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(300.5), Fixed(-7.2))), 211u);
    // Entry 0 covers the 2 x 2 cells around the origin.
    for (double u : {0.0, 0.99, -0.01, -1.0}) {
        for (double v : {0.5, -0.5}) EXPECT_EQ((SquareIndex<256, false>(Fixed(u), Fixed(v))), 0u) << u << " " << v;
    }
    EXPECT_EQ((SquareIndex<256, false>(Fixed(-1.01), Fixed(0))), 1u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(255.5), 0)), 255u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(256.5), 0)), 255u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(511.5), 0)), 0u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(512.5), 0)), 0u);
    EXPECT_EQ((SquareIndex<256, true>(Fixed(-256.5), 0)), 255u);
    EXPECT_EQ((SquareIndex<2048, false>(INT64_MIN, 0)), 2047u);
    EXPECT_EQ((SquareIndex<2048, true>(Fixed(4095.5), Fixed(3.5))), 3u);
}

// A context whose linear and square positions are a constant entry per span, over a table whose entry i of
// plane p holds the pattern byte 16 p + i in every byte.
struct SpanFixture {
    test::TestContext context;
    std::vector<uint32_t> table = std::vector<uint32_t>(4 * 256);
    Context& c() { return *context.get(); }
    SpanFixture() {
        for (uint32_t p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < 256; ++i) table[p * 256 + i] = (16 * p + i) * 0x01010101u;
        }
        c().graduation.graduationTable = table.data();
    }
    void position(double entry) {
        c().graduation.linearFillTerms = LinearTerms{{0, 0}, {0, 0}, Fixed(entry)};
        c().slots.slotSteps[SlotFill] = SlotStep{0, 0, 0, 0, Fixed(entry), 0};
    }
};

TEST(GraduationSpans, OneBitSpansTouchOnlyTheirBits) {
    for (SpanRoutine span : {LinearGraduationSpanTable[PixelFormat1Bit], SquareGraduationSpanTable[PixelFormat1Bit]}) {
        SpanFixture fixture;
        fixture.table[0] = 0xffffffffu;
        fixture.position(0.5);
        uint8_t row[4] = {0, 0, 0, 0};
        span(fixture.c(), row, 5, 11, 0);
        EXPECT_EQ(row[0], 0x07);
        EXPECT_EQ(row[1], 0xe0);
        EXPECT_EQ(row[2], 0);
        uint8_t full[4] = {0xff, 0xff, 0xff, 0xff};
        fixture.table[0] = 0;
        span(fixture.c(), full, 5, 11, 0);
        EXPECT_EQ(full[0], 0xf8);
        EXPECT_EQ(full[1], 0x1f);
    }
}

TEST(GraduationSpans, PixelPartsByColumnAndPlaneByRow) {
    SpanFixture fixture;
    fixture.position(3.5);
    // Row 6 reads plane 2: the entry 16 x 2 + 3 = 35 = 0x23 in every byte.
    uint8_t bytes[8];
    std::memset(bytes, 0xaa, sizeof(bytes));
    LinearGraduationSpanTable[PixelFormat8BitGrey](fixture.c(), bytes, 1, 3, 6);
    EXPECT_EQ(bytes[0], 0xaa);
    EXPECT_EQ(bytes[1], 0x23);
    EXPECT_EQ(bytes[2], 0x23);
    EXPECT_EQ(bytes[3], 0xaa);
    // At 4 bits a one-pixel span at odd x changes only the low nibble.
    fixture.table[2 * 256 + 3] = 0x0F0FF0F0u;
    std::memset(bytes, 0x55, sizeof(bytes));
    SquareGraduationSpanTable[PixelFormat4Bit](fixture.c(), bytes, 3, 4, 6);
    EXPECT_EQ(bytes[1], 0x5f);
    EXPECT_EQ(bytes[0], 0x55);
    // 16 bits: the low half for even x, the high half for odd x.
    fixture.table[2 * 256 + 3] = 0x12345678u;
    uint16_t words[4] = {0, 0, 0, 0};
    LinearGraduationSpanTable[PixelFormat16Bit](fixture.c(), reinterpret_cast<uint8_t*>(words), 1, 3, 2);
    EXPECT_EQ(words[1], 0x1234);
    EXPECT_EQ(words[2], 0x5678);
    EXPECT_EQ(words[0], 0);
}

TEST(GraduationSpans, TablesByFormatAndVariant) {
    for (uint32_t offset = 0; offset < GraduationSpanFamilySize; ++offset) {
        const uint32_t format = offset % 8, variant = offset / 8 % 3;
        for (const SpanRoutine* table : {LinearGraduationSpanTable, SquareGraduationSpanTable}) {
            if (format == PixelFormat2Bit) {
                EXPECT_EQ(table[offset], (RaisingRoutine<ErrorInvalidBitmapDepth, SpanRoutine>)) << offset;
            } else if (variant == 2) {
                EXPECT_NE(table[offset], table[offset - 16]) << offset;  // the exact frame's own routine
            } else {
                EXPECT_EQ(table[offset], table[offset % 8 + offset / 24 * 24]) << offset;  // per row as three points
            }
        }
    }
    EXPECT_EQ(LinearGraduationSpanTable[3], LinearGraduationSpanTable[4]);
    EXPECT_EQ(SquareGraduationSpanTable[6 + 48], SquareGraduationSpanTable[7 + 48]);
    EXPECT_NE(LinearGraduationSpanTable[6], LinearGraduationSpanTable[6 + 24]);
}

// The transparency set-ups install slot 1's row routines in front of the colour fill's and return the
// generator of their style bits: replace or OR (bit 31), with or without the colour fill (bit 30).
TEST(GraduationSpans, LinearTransparencyGeneratorForms) {
    test::TestContext context;
    Context& c = *context.get();
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i == 5 ? 0x0f : 0xf0);
    c.graduation.transparencyGraduationTable = bytes;
    c.graduation.linearTransparencyTerms = LinearTerms{{0, 0}, {Fixed(1.0), 0}, Fixed(4.5)};
    c.slots.slotOrigins[SlotTransparency][0] = 512;  // pixel 0's centre: pixel x sits at entry 4 + x
    c.fillSpanRoutine = [](Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        for (int32_t x = firstX; x < endX; ++x) std::memcpy(row + 4 * x, "\x11\x22\x33\x80", 4);
    };
    struct Case {
        uint32_t style;
        uint8_t fourth[3];  // pixels 0, 1, 2 (entries 4, 5, 6) over 0x80 from the fill or 0x01 left before
    };
    for (const Case k : {Case{0, {0xf0, 0x0f, 0xf0}}, Case{1u << 31, {0xf0, 0x8f, 0xf0}},
                         Case{1u << 30, {0xf0, 0x0f, 0xf0}}, Case{3u << 30, {0xf1, 0x0f, 0xf1}}}) {
        c.transparencyStyle = 7 | k.style;
        c.fillStartRoutine = nullptr;
        c.lineEndRoutine = nullptr;
        const SpanRoutine generator = LinearTransparencySetupTable[TransparencyKindOf(false, false, false)](c);
        EXPECT_EQ(c.fillStartRoutine, StartLinearTransparency);
        EXPECT_EQ(c.lineEndRoutine, StepLinearTransparency);
        uint32_t buffer[3] = {0x01000000, 0x01000000, 0x01000000};
        generator(c, reinterpret_cast<uint8_t*>(buffer), 0, 3, 0);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(buffer[x] >> 24, k.fourth[x]) << std::hex << k.style << " " << x;
            // The value-only entry leaves the colour bytes; the full one runs the fill first.
            EXPECT_EQ(buffer[x] & 0xffffff, (k.style & (1u << 30)) != 0 ? 0u : 0x332211u);
        }
    }
    c.lineStartRoutine = nullptr;
    LinearTransparencySetupTable[TransparencyKindOf(true, true, true)](c);
    EXPECT_EQ(c.fillStartRoutine, StartApproximatedLinearTransparency);
    EXPECT_EQ(c.lineStartRoutine, SetUpApproximatedLinearTransparencyRow);
}

}  // namespace
}  // namespace gravure
