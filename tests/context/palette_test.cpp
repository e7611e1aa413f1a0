/*
 * Checks how a context chooses, stores and compares palettes, and how an 8-bit destination turns a
 * colour into a pattern of palette indexes. GetDefaultPalette sets the mode, SetPalette builds the
 * maps for that mode, and SetColour reads them together with the dither type and origin, so the
 * calls have to come in that order. Expected indexes come from plain searches over the palette or
 * the built-in colours, where an equal distance goes to the higher index. The tests read the maps
 * in paletteArea directly, and one plants a value there to see whether a call rebuilds them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::HostPalette;
using test::TestBitmap;
using test::TestContext;


struct Rgb {
    int32_t r, g, b;
};

// The built-in colours written out: the cube at levels 51k, red fastest, then the greys round(255k/30).
std::vector<Rgb> BuiltInColours() {
    std::vector<Rgb> colours;
    // Blue is the outer loop, so colour (51r, 51g, 51b) lands at index r + 6g + 36b; (51, 51, 51)
    // is at 1 + 6 + 36 = 43. CubeIndex relies on this order.
    for (int b = 0; b < 6; ++b) {
        for (int g = 0; g < 6; ++g) {
            for (int r = 0; r < 6; ++r) colours.push_back({51 * r, 51 * g, 51 * b});
        }
    }
    for (int k = 0; k < 31; ++k) {
        // Integer form of rounding 8.5k with halves going up: k = 1 gives 540 / 60 = 9, and k = 6
        // gives 3090 / 60 = 51.
        const int grey = (255 * k * 2 + 30) / 60;
        colours.push_back({grey, grey, grey});
    }
    return colours;
}

// Repeats the top three of the five bits at the low end, so that 31 becomes 248 | 7 = 255 and 16
// becomes 128 | 4 = 132.
int32_t Expand5(int32_t level) { return (level << 3) | (level >> 2); }
// Rounds 31v / 255 to the nearest integer: 128 gives 8191 / 510 = 16, and 255 gives 31.
int32_t Quantise5(int32_t v) { return (31 * v * 2 + 255) / 510; }

// Brute force: smallest squared distance, ties to the highest index, flagged entries skipped.
int BruteNearest(const std::vector<Rgb>& colours, const std::vector<bool>& excluded, Rgb target) {
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        if (excluded[i]) continue;
        const int64_t dr = colours[i].r - target.r, dg = colours[i].g - target.g, db = colours[i].b - target.b;
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The same search over a host palette. It reads only the entries below count, skips those with
// flags of 0x80 or more, and returns -1 if none is left.
int BruteNearest(const HostPalette& palette, Rgb target) {
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < palette.count; ++i) {
        const PALETTEENTRY& entry = palette.entries[i];
        if (entry.peFlags >= 0x80) continue;
        const int64_t dr = entry.peRed - target.r, dg = entry.peGreen - target.g, db = entry.peBlue - target.b;
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Unpacks a 15-bit map key: red in the low five bits, then green, then blue. Blue is not masked,
// so keys have to stay below 32768. Key 31 gives (255, 0, 0).
Rgb KeyColour(uint32_t key) {
    return {Expand5(static_cast<int32_t>(key & 31)), Expand5(static_cast<int32_t>((key >> 5) & 31)),
            Expand5(static_cast<int32_t>(key >> 10))};
}

// A varied palette with a flagged entry and a duplicate pair.
HostPalette MixedPalette() {
    HostPalette palette;
    for (int i = 0; i < 40; ++i) {
        palette.add(static_cast<uint8_t>(i * 53 % 256), static_cast<uint8_t>(i * 97 % 256),
                    static_cast<uint8_t>(i * 31 % 256));
    }
    palette.add(255, 0, 0, 0x80);  // 40: flagged, would be nearest to red
    palette.add(0, 0, 0);          // 41: black again: ties go here, not to entry 0
    palette.add(250, 250, 250, 0x7f);
    return palette;
}

TEST(GetDefaultPalette, ModeAndColour) {
    TestContext context;
    Context& c = *context.get();
    c.colour = 5;
    c.colourPixels[2] = 9;
    const LOGPALETTE* palette = GetDefaultPalette(context, 7);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->palVersion, 0x300);
    EXPECT_EQ(palette->palNumEntries, 256);
    EXPECT_EQ(c.paletteMode, 1);
    EXPECT_EQ(c.colour, 0u);
    EXPECT_EQ(c.colourPixels[2], 0u);
    EXPECT_EQ(c.paletteArea.paletteCopy.count, 0);  // not set
    for (uint8_t mode : {0, 2, 1}) {
        EXPECT_EQ(GetDefaultPalette(context, mode), palette);
        EXPECT_EQ(c.paletteMode, mode);
    }
    EXPECT_EQ(SetPalette(context, palette), 0);
}

TEST(SetPalette, RefusedPalettesChangeNothing) {
    TestContext context;
    const HostPalette good = MixedPalette();
    ASSERT_EQ(SetPalette(context, good.get()), 0);
    std::vector<uint8_t> before(sizeof(PaletteArea));
    std::memcpy(before.data(), &context.get()->paletteArea, before.size());

    HostPalette tooLong = good;
    tooLong.count = 257;
    HostPalette empty;
    HostPalette allFlagged;
    for (int i = 0; i < 5; ++i) allFlagged.add(10, 20, 30, static_cast<uint8_t>(0x80 + i));
    const LOGPALETTE* refused[] = {nullptr, tooLong.get(), empty.get(), allFlagged.get()};
    for (const LOGPALETTE* palette : refused) {
        EXPECT_EQ(SetPalette(context, palette), -1);
        EXPECT_EQ(context.error(), ErrorBadParameters);
        EXPECT_EQ(std::memcmp(before.data(), &context.get()->paletteArea, before.size()), 0);
    }
}

TEST(SetPalette, ModeOneSearchesTheHostEntries) {
    TestContext context;
    const HostPalette palette = MixedPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    const PaletteArea& area = context.get()->paletteArea;
    EXPECT_EQ(area.paletteCopy.count, palette.count);
    EXPECT_EQ(std::memcmp(area.paletteCopy.entries, palette.entries, palette.count * 4), 0);
    for (int i = 0; i < palette.count; ++i) {
        EXPECT_EQ(area.cubeToPaletteMap[i], i);
        EXPECT_EQ(area.paletteToCubeMap[i], i);
        EXPECT_EQ(area.paletteChannelTables[0][i], palette.entries[i].peRed);
        EXPECT_EQ(area.paletteChannelTables[2][i], palette.entries[i].peBlue);
    }
    for (uint32_t key = 0; key < 32768; ++key) {
        ASSERT_EQ(area.nearestColourMap[key], BruteNearest(palette, KeyColour(key))) << key;
    }
    EXPECT_EQ(area.nearestColourMap[0], 41);                    // black twice: the higher index
    // Entry 40 is exactly this red, but its flag rules it out in both searches.
    EXPECT_EQ(area.nearestColourMap[31], BruteNearest(palette, {255, 0, 0}));
    EXPECT_EQ(area.nearestColourMap[32767], 42);                // flags below 0x80 do not exclude
}

// A full palette of random colours with many equal distances: coarse levels and repeated entries.
TEST(SetPalette, FullRandomPaletteMatchesTheSearch) {
    TestContext context;
    HostPalette palette;
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // Nine steps of 32, of which the last, 256, becomes 0 in the cast. Eight levels per
        // channel make equal distances common.
        return static_cast<uint8_t>((state >> 16) % 9 * 32);
    };
    // The three next() calls may run in any order, which does not matter because the expected
    // values are taken from the finished palette. Entries 3, 20, 37 and so on up to 241 are
    // flagged.
    for (int i = 0; i < 256; ++i) palette.add(next(), next(), next(), i % 17 == 3 ? 0x80 : 0);
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    for (uint32_t key = 0; key < 32768; key += 7) {
        ASSERT_EQ(context.get()->paletteArea.nearestColourMap[key], BruteNearest(palette, KeyColour(key))) << key;
    }
}

// Modes 0 and 2 go through the built-in colours: 247, or the 216 of the cube.
TEST(SetPalette, ModesZeroAndTwoGoThroughTheBuiltInColours) {
    const std::vector<Rgb> builtIn = BuiltInColours();
    for (uint8_t mode : {0, 2}) {
        TestContext context;
        // The mode has to be set before SetPalette, which builds the maps for the mode it finds.
        GetDefaultPalette(context, mode);
        const HostPalette palette = MixedPalette();
        ASSERT_EQ(SetPalette(context, palette.get()), 0);
        const PaletteArea& area = context.get()->paletteArea;
        std::vector<int> lastMapped(256, 0);
        for (int k = 0; k < 247; ++k) {
            const int expected = BruteNearest(palette, builtIn[k]);
            ASSERT_EQ(area.cubeToPaletteMap[k], expected) << k;
            // k rises, so when several built-in colours share an entry the highest k is kept.
            lastMapped[expected] = k;
        }
        for (int i = 0; i < 256; ++i) EXPECT_EQ(area.paletteToCubeMap[i], lastMapped[i]) << i;
        // Each of the 31 greys fills 17 steps, 527 in all. The index used below, 2v + offset,
        // peaks at 510 + 16 = 526, the last step.
        for (int i = 0; i < 527; ++i) ASSERT_EQ(area.greyRamp[i], area.cubeToPaletteMap[216 + i / 17]);
        // Sixteen different offsets from 0 to 16, with 8 left out. For v = 77, 2v is 154: offset
        // 16 gives 170 / 17 = 10, while the other fifteen give grey 9.
        const int offsets[4][4] = {{16, 3, 13, 0}, {7, 12, 4, 9}, {14, 1, 15, 2}, {5, 10, 6, 11}};
        for (int t = 0; t < 4; ++t) {
            for (int v = 0; v < 256; v += 5) {
                for (int j = 0; j < 4; ++j) {
                    ASSERT_EQ((area.greyDitherRows[t][v] >> (8 * j)) & 0xff, area.greyRamp[2 * v + offsets[t][j]]);
                }
            }
        }
        // Mode 2 leaves the 31 greys out of the search, although the loop above expects them in
        // cubeToPaletteMap as well.
        const std::vector<Rgb> candidates(builtIn.begin(), builtIn.begin() + (mode == 2 ? 216 : 247));
        const std::vector<bool> none(candidates.size(), false);
        for (uint32_t key = 0; key < 32768; key += 97) {
            // Two steps: the key finds its nearest built-in colour, and that colour's map entry
            // gives the index. Searching the palette directly could give another answer.
            const int k = BruteNearest(candidates, none, KeyColour(key));
            ASSERT_EQ(area.nearestColourMap[key], area.cubeToPaletteMap[k]) << key << " mode " << int{mode};
        }
    }
}

// Built-in grey 6 (51) equals cube colour 43 (51, 51, 51): a palette laid out as the built-in colours maps
// both to the higher index.
TEST(SetPalette, TiesGoToTheHigherIndex) {
    TestContext context;
    GetDefaultPalette(context, 0);
    HostPalette palette;
    for (const Rgb& colour : BuiltInColours()) {
        palette.add(static_cast<uint8_t>(colour.r), static_cast<uint8_t>(colour.g), static_cast<uint8_t>(colour.b));
    }
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    const PaletteArea& area = context.get()->paletteArea;
    EXPECT_EQ(area.cubeToPaletteMap[43], 222);
    EXPECT_EQ(area.cubeToPaletteMap[222], 222);
    EXPECT_EQ(area.cubeToPaletteMap[42], 42);
    EXPECT_EQ(area.paletteToCubeMap[222], 222);
    // Both built-in colours go to 222, so nothing maps to entry 43 and it reads 0.
    EXPECT_EQ(area.paletteToCubeMap[43], 0);
}

// Evidence of the skipped build: a map entry changed behind the library's back survives.
TEST(SetPalette, SamePaletteAndModeBuildsTheMapOnce) {
    TestContext context;
    Context& c = *context.get();
    HostPalette palette = MixedPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_EQ(c.builtPaletteMode, 1);
    EXPECT_EQ(c.paletteArea.builtPaletteCopy.count, palette.count);
    // 0xee is 238, which no search in a palette of 43 entries can return, so it survives only if
    // the map is left alone.
    c.paletteArea.nearestColourMap[0] = 0xee;
    palette.version = 0x123;  // not compared
    palette.entries[200] = {1, 2, 3, 4};  // beyond the count
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_EQ(c.paletteArea.nearestColourMap[0], 0xee);
    EXPECT_EQ(c.paletteArea.paletteCopy.version, 0x123);

    GetDefaultPalette(context, 0);  // another mode rebuilds
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_EQ(c.builtPaletteMode, 0);
    EXPECT_NE(c.paletteArea.nearestColourMap[0], 0xee);
    c.paletteArea.nearestColourMap[0] = 0xee;
    palette.entries[3].peGreen ^= 1;  // another entry rebuilds
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_NE(c.paletteArea.nearestColourMap[0], 0xee);
    c.paletteArea.nearestColourMap[0] = 0xee;
    palette.count = 30;  // another count rebuilds
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_NE(c.paletteArea.nearestColourMap[0], 0xee);
}

TEST(IsCurrentPalette, ComparesModeAndEntries) {
    TestContext context;
    HostPalette palette = MixedPalette();
    palette.count = 256;
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    EXPECT_EQ(IsCurrentPalette(context, palette.get(), 1), 1);
    EXPECT_EQ(IsCurrentPalette(context, palette.get(), 0), 0);
    palette.version = 7;
    EXPECT_EQ(IsCurrentPalette(context, palette.get(), 1), 1);  // the version is not compared
    palette.entries[255].peFlags = 1;
    EXPECT_EQ(IsCurrentPalette(context, palette.get(), 1), 0);
    EXPECT_EQ(IsCurrentPalette(context, nullptr, 1), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
}

// A record of three entries ends at an inaccessible page: only the entries it holds are read.
TEST(IsCurrentPalette, ShortRecordIsReadOnlyAsFarAsItsCount) {
    TestContext context;
    HostPalette palette = MixedPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    // The header takes 4 bytes and each entry 4, so the record is 16 bytes long and its last entry
    // starts at byte 12.
    const size_t size = offsetof(LOGPALETTE, palPalEntry) + 3 * sizeof(PALETTEENTRY);
    test::GuardedBytes record(size);
    std::memcpy(record.data(), palette.get(), size);
    // The palette that was set has 43 entries, yet a record of three that match its first three
    // counts as current.
    reinterpret_cast<LOGPALETTE*>(record.data())->palNumEntries = 3;
    EXPECT_EQ(IsCurrentPalette(context, reinterpret_cast<const LOGPALETTE*>(record.data()), 1), 1);
    record[size - 2] ^= 1;  // the last entry's blue
    EXPECT_EQ(IsCurrentPalette(context, reinterpret_cast<const LOGPALETTE*>(record.data()), 1), 0);
}

TEST(Dithering, TypeAndOriginAreStored) {
    TestContext context;
    EXPECT_EQ(context.get()->ditherType, 2);
    EXPECT_EQ(SetDitherType(context, 200), 0);
    EXPECT_EQ(context.get()->ditherType, 200);
    EXPECT_EQ(SetDitherOrigin(context, -3, INT32_MAX), 0);
    EXPECT_EQ(context.get()->ditherOrigin[0], -3);
    EXPECT_EQ(context.get()->ditherOrigin[1], INT32_MAX);
}

// ---- The 8-bit paletted colour pattern by dither type ----------------------------------------------------

constexpr uint32_t Thresholds[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};

// Pixel x of a row is byte x counted from the low end, so x must be below 4.
uint32_t PatternByte(const Context& c, uint32_t x, uint32_t y) { return (c.colourPixels[y] >> (8 * x)) & 0xff; }

// A context in the given mode, with an 8-bit bitmap attached and a palette laid out as the
// built-in colours, so that in mode 1 a cube index can be compared with a palette index directly.
struct PalettedDestination {
    TestContext context;
    TestBitmap bitmap{8, 8, 8};
    HostPalette palette;
    explicit PalettedDestination(uint8_t mode) {
        GetDefaultPalette(context, mode);
        for (const Rgb& colour : BuiltInColours()) {
            // Flipping the low bit of red keeps each entry close to its built-in colour but not
            // equal to it: 0 becomes 1 and 51 becomes 50.
            palette.add(static_cast<uint8_t>(colour.r ^ 1), static_cast<uint8_t>(colour.g), static_cast<uint8_t>(colour.b));
        }
        // EXPECT is used because ASSERT returns from the function with a value, which a
        // constructor does not allow.
        EXPECT_EQ(SetPalette(context, palette.get()), 0);
        EXPECT_EQ(bitmap.attach(context), 0);
    }
    Context& c() { return *context.get(); }
};

// The cube dither of the span writer: level min(5, (v + o) / 51) with o = floor(51 (15 - k + 1/2) / 16).
uint32_t CubeIndex(uint32_t r, uint32_t g, uint32_t b, uint32_t k) {
    // k = 0 gives 1581 / 32 = 49 and k = 15 gives 51 / 32 = 1, so a low threshold lifts more
    // values to the next level. For v = 128 that is 177 / 51 = 3 against 129 / 51 = 2.
    const uint32_t offset = (51 * (31 - 2 * k)) / 32;
    auto level = [&](uint32_t v) { return std::min(5u, (v + offset) / 51); };
    return level(r) + 6 * level(g) + 36 * level(b);
}

TEST(SetColourPaletted, OrderedCubeDither) {
    PalettedDestination d(1);
    const int32_t origins[][2] = {{0, 0}, {1, 2}, {-1, 5}};
    for (uint8_t type : {0, 1, 2, 3}) {
        for (const auto& origin : origins) {
            for (uint32_t colour : {0x2080c0u, 0x0000ffu, 0x123456u, 0xfefdfcu}) {
                ASSERT_EQ(SetDitherType(d.context, type), 0);
                ASSERT_EQ(SetDitherOrigin(d.context, origin[0], origin[1]), 0);
                ASSERT_EQ(SetPixelValue(d.context, 0), 0);  // so the colour is rebuilt
                ASSERT_EQ(SetColour(d.context, colour), 0);
                for (uint32_t y = 0; y < 4; ++y) {
                    for (uint32_t x = 0; x < 4; ++x) {
                        // The origin is added to the row but subtracted from the column. The
                        // unsigned arithmetic wraps, and & 3 still gives the right remainder for
                        // negative values: origin (1, 2) at pixel (0, 0) reads Thresholds[2][3] =
                        // 13.
                        const uint32_t k = Thresholds[(y + origin[1]) & 3][(x - origin[0]) & 3];
                        // Mode 1: cube index k is palette index k.
                        ASSERT_EQ(PatternByte(d.c(), x, y), CubeIndex(colour & 0xff, (colour >> 8) & 0xff, colour >> 16, k))
                            << int{type} << " " << std::hex << colour;
                    }
                }
            }
        }
    }
}

TEST(SetColourPaletted, GreysUseTheGreyRamp) {
    PalettedDestination d(0);
    const int offsets[4][4] = {{16, 3, 13, 0}, {7, 12, 4, 9}, {14, 1, 15, 2}, {5, 10, 6, 11}};
    ASSERT_EQ(SetDitherOrigin(d.context, 3, 1), 0);
    for (uint8_t type : {2, 3}) {
        ASSERT_EQ(SetDitherType(d.context, type), 0);
        for (uint32_t v : {0u, 77u, 128u, 201u, 255u}) {
            // A different colour goes first, so that the grey itself is a change and its pattern
            // is built under the new type.
            ASSERT_EQ(SetColour(d.context, v * 0x10101u + type), 0);
            ASSERT_EQ(SetColour(d.context, v * 0x10101u), 0);
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    const int offset = offsets[(y + 1) & 3][(x - 3) & 3];
                    ASSERT_EQ(PatternByte(d.c(), x, y), d.c().paletteArea.greyRamp[2 * v + offset]) << v;
                }
            }
        }
    }
    // Below type 2 greys go through the cube like any colour.
    ASSERT_EQ(SetDitherType(d.context, 1), 0);
    ASSERT_EQ(SetColour(d.context, 0x808080), 0);
    // Thresholds[1][1] = 4 makes the offset 51 * 23 / 32 = 36, so 128 reaches level 164 / 51 = 3
    // and the cube index is 3 + 18 + 108 = 129. Mode 0 still passes it through cubeToPaletteMap.
    const uint32_t k = Thresholds[1][(0 - 3) & 3];
    EXPECT_EQ(PatternByte(d.c(), 0, 0), d.c().paletteArea.cubeToPaletteMap[CubeIndex(128, 128, 128, k)]);
}

TEST(SetColourPaletted, NearestColourFromTypeFour) {
    PalettedDestination d(1);
    ASSERT_EQ(SetDitherOrigin(d.context, 1, 1), 0);
    for (uint8_t type : {4, 9}) {
        ASSERT_EQ(SetDitherType(d.context, type), 0);
        for (uint32_t colour : {0x808080u + type, 0x2080c0u + type, 0xff0000u + type}) {
            ASSERT_EQ(SetColour(d.context, colour), 0);
            const int32_t r = colour & 0xff, g = (colour >> 8) & 0xff, b = colour >> 16;
            // The channels are cut to five bits and widened again, as the map's keys are, before
            // the search: 0x80 becomes 16 and then 132. The result may therefore differ from the
            // entry nearest to the exact colour.
            const int expected = BruteNearest(d.palette, {Expand5(Quantise5(r)), Expand5(Quantise5(g)), Expand5(Quantise5(b))});
            for (uint32_t row : d.c().colourPixels) EXPECT_EQ(row, static_cast<uint32_t>(expected) * 0x01010101u);
        }
    }
    // The undithered colour at 8 bits is the same map entry.
    ASSERT_EQ(SetUnditheredColour(d.context, 0x2080c0, 0, 0), 0);
    // Red is the low byte, so 0x2080c0 has red 0xc0, green 0x80 and blue 0x20.
    const int expected = BruteNearest(d.palette, {Expand5(Quantise5(0xc0)), Expand5(Quantise5(0x80)), Expand5(Quantise5(0x20))});
    EXPECT_EQ(d.c().colourPixels[1], static_cast<uint32_t>(expected) * 0x01010101u);
}

}  // namespace
}  // namespace gravure
