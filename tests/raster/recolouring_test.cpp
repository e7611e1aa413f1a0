/*
 * Runs span wrappers that recolour pixels, either into single-ink plates or through a colour cube,
 * and compares each pixel with a value worked out independently in the test. The fixture installs
 * a stub fill as the inner routine, so a wrapper receives known 32-bit colours and the test can
 * tell how often it asked for them. Expected values come from small helpers that restate the
 * arithmetic. The last test chains a wrapper behind a format converter, so fill, separation and
 * palette lookup run in one call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/format_converters.h"
#include "raster/recolouring.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

constexpr int32_t RowPixels = 40;

// The fill being recoloured: writes a fixed 32-bit colour per x.
std::vector<uint32_t> fillColours(RowPixels);
// Reset by run() before each wrapper call, so a count of 1 means the wrapper asked for its whole
// span in one piece.
int32_t fillCalls = 0;
// Indexes by absolute x, so row must point at pixel 0 of the row and not at firstX.
void FillSpan(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    ++fillCalls;
    for (int32_t x = firstX; x < endX; ++x) std::memcpy(row + 4 * x, &fillColours[x], 4);
}

// Blue sits in the lowest byte and t in the top one, which the plates must carry through
// unchanged.
uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t t = 0) { return b | g << 8 | r << 16 | t << 24; }
uint32_t Red(uint32_t p) { return (p >> 16) & 0xff; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xff; }
uint32_t Blue(uint32_t p) { return p & 0xff; }
// Rounds v * 31 / 255 to the nearest integer: 4 gives 503 / 510 = 0, 5 gives 565 / 510 = 1 and 255
// gives 31.
uint32_t Quantise5(uint32_t v) { return (62 * v + 255) / 510; }
// Finds the highest level whose 8-bit expansion does not exceed v, so it rounds down: 7 gives 0, 8
// gives 1, 254 gives 30. The cap at 31 matters because dithering passes values up to 261.
uint32_t Level5(uint32_t v) {
    uint32_t level = 0;
    while (level < 31 && ((level + 1) << 3 | (level + 1) >> 2) <= v) ++level;
    return level;
}

struct Recolouring : ::testing::Test {
    TestContext context;
    Context& c() { return *context.get(); }
    std::vector<uint32_t> row = std::vector<uint32_t>(RowPixels, 0xdeadbeef);

    void SetUp() override {
        c().separatedSpanRoutine = FillSpan;
        c().cubeMappedSpanRoutine = FillSpan;
        // The fixed seed repeats the same colours for each test, and refilling here undoes entries
        // that an earlier test overwrote.
        std::mt19937 random(3);
        for (uint32_t& colour : fillColours) colour = static_cast<uint32_t>(random());
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(row.data()); }
    // Runs the wrapper over [x0, x1) and checks that the fill ran once and nothing outside changed.
    void run(SpanRoutine wrapper, int32_t x0, int32_t x1, int32_t y = 0) {
        std::fill(row.begin(), row.end(), 0xdeadbeef);
        fillCalls = 0;
        // The span is half open: x1 itself must keep the filler value.
        wrapper(c(), bytes(), x0, x1, y);
        ASSERT_EQ(fillCalls, 1);
        for (int32_t x = 0; x < RowPixels; ++x) {
            if (x < x0 || x >= x1) {
                ASSERT_EQ(row[x], 0xdeadbeefu) << x;
            }
        }
    }
};

// ---- Separation plates -----------------------------------------------------------------------------------

TEST_F(Recolouring, PlatesOfTheDocumentation) {
    fillColours[0] = Pixel(255, 255, 255, 0x11);
    fillColours[1] = Pixel(0, 255, 255, 0x22);
    fillColours[2] = Pixel(255, 0, 0, 0x33);
    run(SeparateCyanSpan, 0, 3);
    EXPECT_EQ(row[0], Pixel(255, 255, 255, 0x11));  // white: no ink
    EXPECT_EQ(row[1], Pixel(0, 255, 255, 0x22));    // cyan: full ink shows cyan
    run(SeparateBlackSpan, 0, 3);
    EXPECT_EQ(row[2], Pixel(255, 255, 255, 0x33));  // red needs no black
}

// With the default tables a colour ink is M - channel, shown as that ink on white; black ink is 255 - M.
TEST_F(Recolouring, DefaultPlatesShowEachInkOnWhite) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
        run(SeparationWrapperTable[mode], 2, 37);
        for (int32_t x = 2; x < 37; ++x) {
            const uint32_t p = fillColours[x];
            const uint32_t M = std::max({Red(p), Green(p), Blue(p)});
            const uint32_t channel = mode == 0 ? Red(p) : mode == 1 ? Green(p) : Blue(p);
            // For the colour (100, 200, 50), M is 200: the plates show 155, 255 and 105, and black
            // shows 200.
            const uint32_t level = mode == 3 ? M : 255 - (M - channel);
            uint32_t expected =
                Pixel(mode == 0 ? level : 255, mode == 1 ? level : 255, mode == 2 ? level : 255, p >> 24);
            if (mode == 3) expected = Pixel(level, level, level, p >> 24);
            ASSERT_EQ(row[x], expected) << mode << " " << x;
        }
    }
}

TEST_F(Recolouring, HostSeparationTables) {
    static uint32_t inks[4][256];
    static uint8_t removal[256], generation[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The tables differ at every index, so reading the wrong ink's table is noticed. The top
        // byte is a marker that must not reach the row.
        for (uint32_t ink = 0; ink < 4; ++ink)
            inks[ink][i] = ((0xa0u + ink) << 24) | ((i * 0x010203u + ink * 0x10101u) & 0xffffff);
        removal[i] = static_cast<uint8_t>(i < 128 ? 2 * i : 255);
        generation[i] = static_cast<uint8_t>((i * 7) & 0xff);
    }
    ASSERT_EQ(SetSeparationTables(context, inks[0], inks[1], inks[2], inks[3], removal, generation), 0);
    for (uint32_t mode = 0; mode < 4; ++mode) {
        run(SeparationWrapperTable[mode], 0, RowPixels, 3);
        for (int32_t x = 0; x < RowPixels; ++x) {
            const uint32_t p = fillColours[x];
            const uint32_t K = 255 - std::max({Red(p), Green(p), Blue(p)});
            const uint32_t channel = mode == 0 ? Red(p) : mode == 1 ? Green(p) : Blue(p);
            // Signed, so that a sum above 255 clamps to no ink. For (100, 200, 50), K is 55 and
            // removal[K] is 110, giving inks 45, 0 and 95. If removal[K] were K, this would reduce
            // to M - channel.
            const int32_t colourInk = std::max(0, 255 - int32_t(channel + removal[K]));
            const uint32_t ink = mode == 3 ? generation[K] : uint32_t(colourInk);
            ASSERT_EQ(row[x], (inks[mode][ink] & 0xffffff) | (p & 0xff000000u)) << mode << " " << x;
        }
    }
}

// ---- Colour cube -----------------------------------------------------------------------------------------

TEST_F(Recolouring, CubeOfOneColourKeepsTheFourthBytes) {
    // With one colour throughout, the key cannot matter, and a zero fourth byte makes replacing
    // and ORing give the same result, so one expectation serves all three modes.
    static std::vector<uint32_t> cube(32768, 0x00ff0000u);
    ASSERT_EQ(SetColourLookupTable(context, cube.data()), 0);
    for (uint32_t mode = 0; mode < 3; ++mode) {
        run(ColourCubeWrapperTable[mode], 1, 39, 5);
        for (int32_t x = 1; x < 39; ++x)
            ASSERT_EQ(row[x], 0x00ff0000u | (fillColours[x] & 0xff000000u)) << mode << " " << x;
    }
}

// Mode 0 looks up the nearest 5-bit levels; the entry's own fourth byte is replaced by the pixel's.
TEST_F(Recolouring, CubeKeyOfTheNearestLevels) {
    static std::vector<uint32_t> cube(32768);
    // The largest product, 32767 * 0x1f3, still fits in 24 bits, so every key has its own colour
    // and the marker byte stays intact.
    for (uint32_t key = 0; key < 32768; ++key) cube[key] = 0xee000000u | key * 0x1f3u;
    ASSERT_EQ(SetColourLookupTable(context, cube.data()), 0);
    run(MapColourCubeSpan, 0, RowPixels);
    for (int32_t x = 0; x < RowPixels; ++x) {
        const uint32_t p = fillColours[x];
        // Red is the lowest digit of the key: (255, 0, 5) gives 31 + 0 + 1024 = 1055.
        const uint32_t key = Quantise5(Red(p)) + 32 * Quantise5(Green(p)) + 1024 * Quantise5(Blue(p));
        ASSERT_EQ(row[x], (cube[key] & 0xffffff) | (p & 0xff000000u)) << x;
    }
}

// Modes 1 and 2 quantise over a 2 x 2 cell at the dither origin and OR the entry's fourth byte in.
TEST_F(Recolouring, DitheredCubeFollowsTheCells) {
    static std::vector<uint32_t> cube(32768);
    for (uint32_t key = 0; key < 32768; ++key) cube[key] = 0x01000000u | key * 0x1f3u;
    ASSERT_EQ(SetColourLookupTable(context, cube.data()), 0);
    const int32_t origins[][2] = {{0, 0}, {1, 0}, {0, 1}, {-5, 7}};
    for (const auto& origin : origins) {
        ASSERT_EQ(SetDitherOrigin(context, origin[0], origin[1]), 0);
        for (uint32_t mode : {1u, 2u}) {
            for (int32_t y = 0; y < 2; ++y) {
                // An odd start shows that the cell column follows absolute x and not the distance
                // from the span's start.
                for (int32_t x0 : {0, 1, 4}) {
                    run(ColourCubeWrapperTable[mode], x0, RowPixels - 3, y);
                    for (int32_t x = x0; x < RowPixels - 3; ++x) {
                        // Unsigned wraparound keeps the parity right for negative origins: x = 0
                        // with origin -5 gives 5, so column 1.
                        const uint32_t cx = (uint32_t(x) - uint32_t(origin[0])) & 1;
                        const uint32_t cy = (uint32_t(y) + uint32_t(origin[1])) & 1;
                        // The offsets 2 * k are 6 and 0 on one cell row, 2 and 4 on the other. A
                        // channel of 6 therefore reaches level 1 in three of the four cells.
                        const uint32_t k = cy == 0 ? (cx == 0 ? 3 : 0) : (cx == 0 ? 1 : 2);
                        const uint32_t p = fillColours[x];
                        const uint32_t key =
                            Level5(Red(p) + 2 * k) + 32 * Level5(Green(p) + 2 * k) + 1024 * Level5(Blue(p) + 2 * k);
                        ASSERT_EQ(row[x], cube[key] | (p & 0xff000000u)) << mode << " " << x << " " << y;
                    }
                }
            }
        }
    }
}

TEST_F(Recolouring, CubeWithoutATableFails) {
    // Setting a null table succeeds; the error is expected only once a span is mapped.
    ASSERT_EQ(SetColourLookupTable(context, nullptr), 0);
    const int32_t result = RunExport(context.get(), [&](Context& inner) {
        // The lambda itself returns 0, so a result of -1 has to come from this call failing.
        MapColourCubeSpan(inner, bytes(), 0, 4, 0);
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetErrorCode(context), ErrorBadParameters);
}

// ---- Stacked -----------------------------------------------------------------------------------------------

// Below 32 bits the plate is separated in spanBuffer first and then converted: a cyan plate of white and
// cyan at 8 bits without dither picks the palette entries of white and cyan.
TEST_F(Recolouring, SeparatedThenConverted) {
    ASSERT_EQ(SetPalette(context, GetDefaultPalette(context, 1)), 0);
    ASSERT_EQ(SetDitherType(context, 4), 0);
    fillColours[0] = Pixel(255, 255, 255);
    fillColours[1] = Pixel(0, 255, 255);
    fillColours[2] = Pixel(0, 0, 0);  // black: no cyan ink, so white on this plate
    // The converter pulls its pixels from this wrapper, which in turn pulls them from FillSpan,
    // installed by SetUp.
    c().convertedSpanRoutine = SeparateCyanSpan;
    uint8_t destination[4] = {9, 9, 9, 9};
    FormatConverterTable[3](c(), destination, 0, 3, 0);
    const uint8_t* map = c().paletteArea.nearestColourMap;
    EXPECT_EQ(destination[0], map[31 + 32 * 31 + 1024 * 31]);
    // Cyan has level 0 in red and 31 in the others, so its key is 32736, against 32767 for white.
    EXPECT_EQ(destination[1], map[0 + 32 * 31 + 1024 * 31]);
    EXPECT_EQ(destination[2], map[31 + 32 * 31 + 1024 * 31]);
    EXPECT_EQ(destination[3], 9);
    // Matching the map shows only that the index agrees; the palette entry behind it must also
    // have no red and full blue.
    EXPECT_EQ(c().paletteArea.paletteCopy.entries[destination[1]].peRed, 0);
    EXPECT_EQ(c().paletteArea.paletteCopy.entries[destination[1]].peBlue, 255);
}

}  // namespace
}  // namespace gravure
