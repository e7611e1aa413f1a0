// The span routines and texel readers on hand-made records: the values the renderer's rules give.
#include <gtest/gtest.h>

#include "context/context.h"
#include "support/test_support.h"
#include "triangles/texel_fetchers.h"
#include "triangles/triangle_spans.h"

namespace gravure::test {
namespace {

// The depth row starts at INT32_MIN, so the first span drawn at depth 5 passes the depth
// comparison in each column it covers. The context, the depth row and the line all live as long as
// the bench.
struct SpanBench {
    SpanBench() {
        for (int32_t& depth : context.get()->triangleRows.depthRow) depth = INT32_MIN;
        record.depth = 5;
    }
    // Draws columns 0 up to but not including `end` and returns column 0. Neither the depth row
    // nor the line is reset between calls, so a test that wants a second span to appear must raise
    // `record.depth` first.
    uint32_t Run(TriangleSpanForm form, uint8_t kind, int32_t end = 1) {
        TriangleSpanTable[form][kind](*context.get(), record, 0, end, line);
        return line[0];
    }
    TestContext context;
    TriangleRecord record{};
    uint32_t line[8] = {};
};

// Red 0x01000000 is 256.0 in 16.16, one past the largest byte. The plain form is expected to hold
// it at 0xff, the shuffle form to keep only the low byte, 0x00. Blue comes from the flat colour in
// both.
TEST(TriangleSpans, GouraudOvershootSaturatesOrWraps) {
    SpanBench bench;
    bench.record.gouraudColour[2] = 0x01000000;  // red just past 255.99
    bench.record.flatColour[0] = 7;
    EXPECT_EQ(bench.Run(TriangleSpanPlainAffine, TriangleVaryingRed), 0x01ff0007u);
    bench.record.depth = 6;
    EXPECT_EQ(bench.Run(TriangleSpanShuffleAffine, TriangleVaryingRed), 0x01000007u);
}

TEST(TriangleSpans, EqualDepthIsNotWritten) {
    SpanBench bench;
    bench.record.flatColour[1] = 9;
    // With no depth step the three columns share one depth, so the second run at depth 5 ties
    // everywhere and green stays 9. Only the third run, at depth 6, brings in 10.
    bench.record.depthStepX = 0;
    bench.Run(TriangleSpanPlainAffine, 0, 3);
    EXPECT_EQ(bench.line[2], 0x01000900u);
    bench.record.flatColour[1] = 10;
    bench.Run(TriangleSpanPlainAffine, 0, 3);
    EXPECT_EQ(bench.line[2], 0x01000900u);
    bench.record.depth = 6;
    bench.Run(TriangleSpanPlainAffine, 0, 3);
    EXPECT_EQ(bench.line[2], 0x01000a00u);
}

// Texel 255 under colour 255.0: 254 where the colour is interpolated, 255 where it is flat; an added 255
// saturates whatever the texel.
TEST(TriangleSpans, TexturedChannelArithmetic) {
    SpanBench bench;
    const uint32_t texel[1] = {0x00ff40ff};
    const uint32_t palette[1] = {0};
    bench.record.texture = {reinterpret_cast<const uint8_t*>(texel), palette, 1, 1, 4};
    // The mode is four times the index into TriangleTexelTable, and entry 11 there is the
    // unchecked 32-bit reader.
    bench.record.textureMode = 4 * 11;  // 32 bits, unchecked
    for (int i = 0; i < 3; ++i) bench.record.gouraudColour[i] = 0x00ff0000;
    EXPECT_EQ(bench.Run(TriangleSpanPlainAffine, 47), 0x01fe3ffeu);
    for (int i = 0; i < 3; ++i) bench.record.flatColour[i] = 255;
    bench.record.depth = 6;
    EXPECT_EQ(bench.Run(TriangleSpanPlainAffine, 40), 0x01ff40ffu);
    for (int i = 0; i < 3; ++i) bench.record.addedColour[i] = 255;
    // Green is modulated to 0 here, so the 0xff expected in that channel can come only from the
    // added colour.
    bench.record.flatColour[1] = 0;
    bench.record.depth = 7;
    EXPECT_EQ(bench.Run(TriangleSpanPlainAffine, 8), 0x01ffffffu);
    for (int i = 0; i < 3; ++i) bench.record.addedValue[i] = 0x00ff0000;
    bench.record.depth = 8;
    EXPECT_EQ(bench.Run(TriangleSpanShufflePerspective, 15), 0x01ffffffu);
}

// No texel inside the width of 3 holds index 0, so 0xaa can come only from the border rule. The
// last inside coordinate is 3 x 65536 - 1 = 196607, whose cell 2 holds index 3 and gives 0xdd.
TEST(TriangleTexels, BorderAddressing) {
    const uint8_t texels[4] = {1, 2, 3, 0};
    const uint32_t palette[4] = {0xaa, 0xbb, 0xcc, 0xdd};
    const TriangleTextureView texture{texels, palette, 3, 1, 4};
    const TextureReader read = TriangleTexelTable[6];  // 8 bits, border
    struct Case {
        int32_t u;
        uint32_t texel;
    };
    for (const Case c : {Case{-1, 0xaa}, Case{3 * 65536, 0xaa}, Case{3 * 65536 - 1, 0xdd}, Case{0, 0xbb}}) {
        int32_t u = c.u, v = 0;
        EXPECT_EQ(read(texture, u, v), c.texel) << c.u;
    }
}

TEST(TriangleTexels, RepeatWrapsNegativeCoordinates) {
    // 24 bits, 2 x 3: texel (c, r) = 0x10 r + c in blue.
    uint8_t texels[3][8] = {};
    for (int r = 0; r < 3; ++r) texels[r][0] = 0x10 * r, texels[r][3] = 0x10 * r + 1;
    const TriangleTextureView texture{&texels[0][0], nullptr, 2, 3, 8};
    // With a width of 2 x 65536 and a height of 3 x 65536, u = -65536 wraps to 65536 (column 1)
    // and v = -1 to 196607 (row 2), which gives 0x20 + 1 = 0x21. The wrapped values must also be
    // written back.
    int32_t u = -65536, v = -1;  // column -1 and row -1: the last ones
    EXPECT_EQ(TriangleTexelTable[14](texture, u, v), 0x21u);
    EXPECT_EQ(u, 65536);
    EXPECT_EQ(v, 3 * 65536 - 1);
}

TEST(TriangleTexels, FiveBitChannels) {
    // 0x7fff has all three fields at 31, which widen to 255. 0x0421 has each field at 1, and 255 /
    // 31 = 8.2 rounds to 8.
    const uint16_t texels[2] = {0x7fff, 0x0421};
    const TriangleTextureView texture{reinterpret_cast<const uint8_t*>(texels), nullptr, 2, 1, 4};
    int32_t u = 0, v = 0;
    EXPECT_EQ(TriangleTexelTable[9](texture, u, v), 0xffffffu);
    u = 65536;
    EXPECT_EQ(TriangleTexelTable[9](texture, u, v), 0x080808u);
}

TEST(TriangleTexels, PalettedOverlay) {
    const uint32_t base[1] = {0x00804020};
    const uint8_t overlay[4] = {0, 5, 0, 0};  // 8 bits: index 0 at (0, 0), 5 at (1, 0)
    uint32_t overlayPalette[256] = {};
    overlayPalette[5] = 0x00112233;
    const TriangleTextureView paletted{overlay, overlayPalette, 2, 1, 4};
    const uint32_t size[2] = {2 << 16, 1 << 16};
    const uint16_t redTint[4] = {0, 0, 257 * 255, 0};  // the tint 0x00FF0000 as words
    const TexelSource source{{reinterpret_cast<const uint8_t*>(base), nullptr, 1, 1, 4}, TriangleTexelTable[11],
                             &paletted, size, overlayPalette, redTint};
    // Index 5 replaces the texture and skips the tint. Index 0 and a point outside both fall
    // through to the base texel, where the tint keeps red 0x80 and clears green and blue.
    TexelPoints inside{0, 0, 1 << 16, 0}, clear{0, 0, 0, 0}, outside{0, 0, -1, 0};
    EXPECT_EQ(TriangleTextureModeTable[1][2](source, inside), 0x00112233u);
    EXPECT_EQ(TriangleTextureModeTable[0][2](source, inside), 0x00112233u);
    EXPECT_EQ(TriangleTextureModeTable[1][2](source, clear), 0x00804020u);
    EXPECT_EQ(TriangleTextureModeTable[0][2](source, clear), 0x00800000u);
    EXPECT_EQ(TriangleTextureModeTable[0][2](source, outside), 0x00800000u);
}

}  // namespace
}  // namespace gravure::test
