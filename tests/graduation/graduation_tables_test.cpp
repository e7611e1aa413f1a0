/*
 * Checks how graduation tables are built in host memory: the channel and hue ramps, the three
 * header words, the entries behind them and the refusals. A test makes a table filled with a
 * marker, calls a builder on a context, then reads the words back, so a word still holding the
 * marker was never written. Without a bitmap attached the tests expect one colour per entry; a
 * destination below 32 bits gets four planes of pattern words. Expected values come from
 * independent arithmetic or from the patterns SetColour produces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "context/colour_spaces.h"
#include "graduation/graduation_state.h"
#include "graduation/graduation_tables.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

// A GraduationTable of `count` entries with room for four planes, its words preset to a marker.
struct HostTable {
    // Only word 0 is real input: the builders read the entry count from it. Words 1 and 2 receive
    // the start and end colours, so they keep the marker until a build succeeds.
    explicit HostTable(uint32_t count, uint32_t marker = 0xdeadbeef) : words(3 + 4 * size_t{count}, marker) {
        words[0] = count;
    }
    // The pointer aims into the vector's storage and stays valid only while words is not resized.
    GraduationTable* get() { return reinterpret_cast<GraduationTable*>(words.data()); }
    uint32_t entry(uint32_t i) const { return words[3 + i]; }
    // Planes lie one after another, each as long as the count in word 0. With 256 entries, plane 2
    // entry 5 is word 3 + 512 + 5 = 520.
    uint32_t plane(uint32_t p, uint32_t i) const { return words[3 + p * words[0] + i]; }
    std::vector<uint32_t> words;
};

// A context drawing to an 8 x 8 bitmap of the given depth, for the tests whose table layout
// depends on the destination.
struct Destination {
    TestContext context;
    TestBitmap bitmap;
    explicit Destination(uint16_t bitCount, uint32_t mode = 0) : bitmap(8, 8, bitCount) {
        EXPECT_EQ(bitmap.attach(context, mode), 0);
    }
};

// The incremental forms the ramp is defined by, written out: 32.32 and 8.24 accumulators.
uint32_t Ramp3232(uint32_t s, uint32_t e, uint32_t i) {
    // The multiplier is (2^32 - 1) / 255, so 255 steps cover the whole distance less a tiny
    // fraction, which the half added below absorbs. From 0 to 1, entry 127 sums to 0xff7f7f7f and
    // gives 0, while entry 128 sums to 0x100808080 and gives 1.
    const int64_t step = (int64_t{e} - int64_t{s}) * 0x01010101;
    // A falling ramp has a negative step. Its product wraps in 64 bits, and the unsigned sum still
    // comes out right.
    const uint64_t accumulator = (uint64_t{s} << 32) + 0x80000000u + static_cast<uint64_t>(step * i);
    return static_cast<uint32_t>(accumulator >> 32) & 0xff;
}
uint32_t Ramp824(uint32_t s, uint32_t e, uint32_t i) {
    // The same scheme in 32 bits, with (2^24 - 1) / 255 as multiplier. The difference is made
    // signed first so that a falling ramp multiplies as a negative number before wrapping.
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(e - s) * 0x10101);
    return ((s << 24) + (1u << 23) + i * step) >> 24;
}

// Runs through every pair of byte ends and all 256 positions, so the closed formula may replace
// either accumulator without changing a value.
TEST(GraduationTables, RampMatchesBothIncrementalForms) {
    for (uint32_t s = 0; s < 256; ++s) {
        for (uint32_t e = 0; e < 256; ++e) {
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t c = RampChannel(s, e, i, 256);
                ASSERT_EQ(c, Ramp3232(s, e, i)) << s << " " << e << " " << i;
                ASSERT_EQ(c, Ramp824(s, e, i)) << s << " " << e << " " << i;
            }
        }
    }
    // The change falls between entries 127 and 128 in both directions, as 127/255 is just below
    // one half and 128/255 just above.
    EXPECT_EQ(RampChannel(0, 1, 127, 256), 0u);
    EXPECT_EQ(RampChannel(0, 1, 128, 256), 1u);
    EXPECT_EQ(RampChannel(1, 0, 127, 256), 1u);
    EXPECT_EQ(RampChannel(1, 0, 128, 256), 0u);
}

TEST(GraduationTables, BlackToWhiteAtThirtyTwoBits) {
    TestContext context;
    HostTable table(256);
    ASSERT_EQ(BuildGraduationTable(context, 0x000000, 0xffffff, 0, table.get()), 0);
    EXPECT_EQ(table.words[1], 0x000000u);
    EXPECT_EQ(table.words[2], 0xffffffu);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(table.entry(i), i * 0x010101u) << i;
    // Red and blue change places; the transparency byte is ramped too.
    ASSERT_EQ(BuildGraduationTable(context, 0x40000010, 0xc0000010, 0, table.get()), 0);
    // Red 0x10 sits in the low byte of the argument but in bits 16 to 23 of the entry. It is equal
    // at both ends, so only the top byte moves.
    EXPECT_EQ(table.entry(0), 0x40100000u);
    EXPECT_EQ(table.entry(255), 0xc0100000u);
}

TEST(GraduationTables, LongTablesAreFilledWhole) {
    TestContext context;
    HostTable table(2048);
    ASSERT_EQ(BuildGraduationTable(context, 0x000000, 0xff00ff, 0, table.get()), 0);
    for (uint32_t i = 0; i < 2048; ++i) {
        // Rounds i * 255 / 2047 to the nearest integer: entry 4 is 0.498 and gives 0, entry 5 is
        // 0.623 and gives 1. Red and blue share the ramp, so their exchange does not show here.
        const uint32_t c = (2 * 2047 * 0 + 2047 + 2 * i * 255) / (2 * 2047);
        ASSERT_EQ(table.entry(i), c | c << 16) << i;
    }
    EXPECT_EQ(table.entry(2047), 0xff00ffu);
    // The hue path ends exactly on the end's hue in a long table.
    EXPECT_EQ(RampHue(0, GetHueDifference(0, 43690, 2), 2047, 2048), 43690u);
    EXPECT_EQ(RampHue(0, GetHueDifference(0, 43690, 1), 2047, 2048), 43690u);
}

TEST(GraduationTables, HsvPaths) {
    // Red to blue: the shorter way runs back through magenta, the longer forward through green.
    EXPECT_EQ(GetHueDifference(0, 43690, 1), 43690 - 65536);
    // Hues are 16-bit and a full turn is 65536, so the two ways differ by exactly one turn: -21846
    // or 43690.
    EXPECT_EQ(GetHueDifference(0, 43690, 2), 43690);
    EXPECT_EQ(RampHue(0, GetHueDifference(0, 43690, 1), 255, 256), 43690u);
    // With 256 entries the forward path stops one hue unit short of its end, whereas the backward
    // path meets it. These exact values are pinned.
    EXPECT_EQ(RampHue(0, GetHueDifference(0, 43690, 2), 255, 256), 43689u);
    // Equal hues on the longer way make a full backward turn, not a standstill. In the next line a
    // tie of half a turn goes forward.
    EXPECT_EQ(GetHueDifference(100, 100, 2), -65536);
    EXPECT_EQ(GetHueDifference(0, 32768, 1), 32768);

    TestContext context;
    HostTable table(256);
    ASSERT_EQ(BuildGraduationTable(context, 0x0000ff, 0xff0000, 1, table.get()), 0);
    EXPECT_EQ(table.entry(0), 0x00ff0000u);
    EXPECT_EQ(table.entry(255), 0x000000ffu);
    const uint32_t magenta = table.entry(128);
    EXPECT_EQ((magenta >> 8) & 0xff, 0u);
    EXPECT_GT(magenta & 0xff, 0xc0u);
    ASSERT_EQ(BuildGraduationTable(context, 0x0000ff, 0xff0000, 2, table.get()), 0);
    EXPECT_GT((table.entry(128) >> 8) & 0xff, 0xc0u);  // green on the way

    // White has no hue: the ramp to red keeps red's hue and only changes saturation.
    ASSERT_EQ(BuildGraduationTable(context, 0xffffff, 0x0000ff, 1, table.get()), 0);
    // Red stays full while green and blue remain equal; a hue taken from white itself would part
    // them.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t e = table.entry(i);
        ASSERT_EQ((e >> 16) & 0xff, 0xffu) << i;
        ASSERT_EQ(e & 0xff, (e >> 8) & 0xff) << i;
    }
}

TEST(GraduationTables, RefusalsWriteNothing) {
    TestContext context;
    EXPECT_EQ(BuildGraduationTable(context, 0, 0xffffff, 0, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadGraduationTable);
    // 1000 is neither of the two table lengths used here, 256 and 2048, so the count alone causes
    // the refusal.
    HostTable odd(1000);
    EXPECT_EQ(BuildGraduationTable(context, 0, 0xffffff, 0, odd.get()), -1);
    EXPECT_EQ(context.error(), ErrorBadGraduationTable);
    EXPECT_EQ(odd.words[1], 0xdeadbeefu);
    EXPECT_EQ(odd.entry(0), 0xdeadbeefu);
    EXPECT_EQ(SetGraduationTableEntry(context, 0x123456, 0, odd.get(), 0), -1);
    HostTable table(256);
    // The error left by the earlier calls has the same code, so it is cleared to prove that the
    // index 256, one past the last entry, raises it anew.
    ClearError(context);
    EXPECT_EQ(SetGraduationTableEntry(context, 0x123456, 0, table.get(), 256), -1);
    EXPECT_EQ(context.error(), ErrorBadGraduationTable);
    EXPECT_EQ(SetGraduationTableEntry(context, 0x123456, 0, nullptr, 0), -1);
    EXPECT_EQ(BuildTransparencyTable(context, 0, 255, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadGraduationTable);
    // Starts at word 1 because word 0 holds the count. The loop covers the header colours and all
    // four planes.
    for (uint32_t word = 1; word < table.words.size(); ++word) ASSERT_EQ(table.words[word], 0xdeadbeefu);

    // The table and the index 3 are valid here, which leaves the depth as the only reason to
    // refuse.
    Destination twoBits(2);
    EXPECT_EQ(BuildGraduationTable(twoBits.context, 0, 0xffffff, 0, table.get()), -1);
    EXPECT_EQ(twoBits.context.error(), ErrorInvalidBitmapDepth);
    EXPECT_EQ(SetGraduationTableEntry(twoBits.context, 0, 0, table.get(), 3), -1);
    EXPECT_EQ(twoBits.context.error(), ErrorInvalidBitmapDepth);
}

TEST(GraduationTables, SingleEntries) {
    TestContext context;
    HostTable table(2048);
    ASSERT_EQ(SetGraduationTableEntry(context, 0x80123456, 0, table.get(), 2047), 0);
    EXPECT_EQ(table.entry(2047), 0x80563412u);
    ASSERT_EQ(SetGraduationTableEntry(context, MakeHsvColour(43690, 255, 255), 1, table.get(), 5), 0);
    EXPECT_EQ(table.entry(5), 0x000000ffu);
    // Setting one entry leaves the start colour word alone, unlike a full build.
    EXPECT_EQ(table.words[1], 0xdeadbeefu);  // the header stays
}

// Below 32 bits each plane entry is the pattern row SetColour would make of the entry's colour.
TEST(GraduationTables, PlanesHoldTheColourPatternRows) {
    struct Case {
        uint16_t bitCount;
        uint32_t mode;
    };
    for (const Case k : {Case{1, 0}, Case{4, 0}, Case{8, 0}, Case{8, 1}, Case{16, 0}, Case{16, 3}}) {
        SCOPED_TRACE(testing::Message() << k.bitCount << " bits, mode " << k.mode);
        Destination destination(k.bitCount, k.mode);
        // An origin other than zero makes the comparison also cover the dither shift in the plane
        // rows.
        ASSERT_EQ(SetDitherOrigin(destination.context, 1, 2), 0);
        ASSERT_EQ(SetColour(destination.context, 0x00208040), 0);
        // The pattern must be compared before the loop below, which sets new colours itself.
        uint32_t before[64] = {};
        ASSERT_EQ(GetColourPattern(destination.context, before), 0);
        HostTable table(256);
        ASSERT_EQ(BuildGraduationTable(destination.context, 0x00ff8000, 0x000080ff, 0, table.get()), 0);
        uint32_t after[64] = {};
        ASSERT_EQ(GetColourPattern(destination.context, after), 0);
        EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);  // the current colour is untouched
        // At 4 bits a plane word uses one nibble of each byte, and the others must be zero.
        const uint32_t mask = k.bitCount == 4 ? 0x0F0FF0F0u : 0xffffffffu;
        for (uint32_t i : {0u, 1u, 77u, 200u, 255u}) {
            // The colour entry i should stand for, with red in the low byte. Entry 77 has red 77,
            // green 0x80 and blue 178, that is 0x00b2804d.
            const uint32_t colour = RampChannel(0x00, 0xff, i, 256) | RampChannel(0x80, 0x80, i, 256) << 8 |
                                    RampChannel(0xff, 0x00, i, 256) << 16;
            ASSERT_EQ(SetColour(destination.context, colour), 0);
            uint32_t pattern[64];
            ASSERT_EQ(GetColourPattern(destination.context, pattern), 0);
            // A pattern row is eight pixels: two words at 8 bits, four at 16. A plane entry is
            // compared with the first word of its row, and at 1 bit a row also takes one word.
            const uint32_t wordsPerRow = k.bitCount <= 4 ? 1 : k.bitCount / 4;
            for (uint32_t p = 0; p < 4; ++p) {
                ASSERT_EQ(table.plane(p, i), pattern[p * wordsPerRow] & mask) << i << " plane " << p;
                ASSERT_EQ(table.plane(p, i) & ~mask, 0u);
            }
        }
    }
}

TEST(GraduationTables, ThirtyTwoBitLayoutOnAnyDestination) {
    Destination destination(8);
    HostTable table(256);
    ASSERT_EQ(BuildGraduationTable32Bpp(destination.context, 0x000000, 0xffffff, 0, table.get()), 0);
    EXPECT_EQ(table.entry(255), 0xffffffu);
    EXPECT_EQ(table.entry(256), 0xdeadbeefu);  // no planes
    // The size still follows the 8-bit destination: (3 + 4 * 256) words of 4 bytes are 4108.
    EXPECT_EQ(GetGraduationTableSize(destination.context), 4108);
    HostTable odd(3);
    EXPECT_EQ(BuildGraduationTable32Bpp(destination.context, 0, 0, 0, odd.get()), -1);
    EXPECT_EQ(destination.context.error(), ErrorBadGraduationTable);
    EXPECT_EQ(GetGraduationTableSize(destination.context), 4108);
}

TEST(GraduationTables, TransparencyRamp) {
    TestContext context;
    uint8_t table[256];
    // Only the low byte of each end counts, so 0x100 to 0x1ff ramps from 0 to 255 and each entry
    // equals its index.
    ASSERT_EQ(BuildTransparencyTable(context, 0x100, 0x1ff, table), 0);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
    ASSERT_EQ(BuildTransparencyTable(context, 200, 10, table), 0);
    EXPECT_EQ(table[0], 200);
    EXPECT_EQ(table[255], 10);
}

}  // namespace
}  // namespace gravure
