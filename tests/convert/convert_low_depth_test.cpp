// Conversion to 4 and 1 bits per pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "context/context.h"
#include "convert/conversion_test_support.h"
#include "raster/format_converters.h"

namespace gravure {
namespace {

using test::Convert;
using test::HostPalette;
using test::ReferenceDiffusion;
using test::SourcePicture;
using test::TestBitmap;
using test::TestContext;

// Checks conversion to 4 and 1 bits per pixel by working out the expected indices a second way. A
// test builds a source picture, sets a palette or none on the context, runs Convert with a method
// number and compares the result with Nearest, a dither formula or a ReferenceDiffusion band.
// Checks against the reference also compare the final noise state, so both sides must draw noise
// in step. The context holds the palette by pointer, so a HostPalette has to outlive the
// conversions that use it.
int32_t Channel(const PALETTEENTRY& e, int c) { return c == 0 ? e.peRed : c == 1 ? e.peGreen : e.peBlue; }

// The colour a 15-bit key stands for: each channel's 5-bit level round(31 v / 255), widened again.
int32_t KeyLevel(int32_t v) {
    // Adding 255, half the divisor, before dividing rounds to the nearest level. For 128 this
    // gives 8191 / 510 = 16, which widens to 128 | 4 = 132; 255 gives 31 and comes back as 255.
    const int32_t q = (62 * v + 255) / 510;
    return (q << 3) | (q >> 2);
}

// Squared-distance search from the last entry down. Only a strictly smaller distance replaces the
// best, so equal distances go to the higher index. Entries flagged 0x80 are passed over; if none
// is left, or the list is empty, the result is 0.
uint32_t Nearest(const std::vector<PALETTEENTRY>& entries, int32_t r, int32_t g, int32_t b) {
    uint32_t found = 0;
    int32_t best = 1 << 30;
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        const PALETTEENTRY& e = entries[i];
        if (e.peFlags & 0x80) continue;
        const int32_t d =
            (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) + (e.peBlue - b) * (e.peBlue - b);
        if (d < best) best = d, found = static_cast<uint32_t>(i);
    }
    return found;
}

std::vector<PALETTEENTRY> Entries(const HostPalette& palette) {
    return std::vector<PALETTEENTRY>(palette.entries, palette.entries + palette.count);
}

// The targets expected when no conversion palette is set. Results are compared as indices, so the
// order matters: pure red is 9, pure green 10, pure blue 12.
const std::vector<PALETTEENTRY> Standard16 = {
    {0, 0, 0, 0},     {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0}, {128, 0, 128, 0},
    {0, 128, 128, 0}, {128, 128, 128, 0}, {192, 192, 192, 0}, {255, 0, 0, 0},     {0, 255, 0, 0}, {255, 255, 0, 0},
    {0, 0, 255, 0},   {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Table the default method is expected to search when a palette is set; the index found here is
// then looked up in the caller's palette. The order is therefore fixed: 7 is black, 8 is white,
// and entries 4, 1 and 11 hold red at 0, 0x80 and 0xff, the places LevelMap's breakpoints are read
// from.
const std::vector<PALETTEENTRY> Normalised16 = {
    {0x55, 0x55, 0x55, 0}, {0x80, 0x80, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0xff, 0x00, 0x00, 0},
    {0x00, 0x80, 0x80, 0}, {0x00, 0xff, 0x00, 0}, {0x00, 0x00, 0xff, 0}, {0x00, 0x00, 0x00, 0},
    {0xff, 0xff, 0xff, 0}, {0xff, 0xff, 0x00, 0}, {0xff, 0x00, 0xff, 0}, {0xff, 0x80, 0x80, 0},
    {0x00, 0xff, 0xff, 0}, {0x80, 0xff, 0x80, 0}, {0x80, 0x80, 0xff, 0}, {0xaa, 0xaa, 0xaa, 0},
};

// The products wrap at 256, so red and green do not simply rise with the index: entry 3 is (249,
// 123, 216). Entry 6 carries the 0x80 flag, so a nearest search that fails to skip it shows up as
// a wrong index.
HostPalette SixteenColours() {
    HostPalette palette;
    for (int i = 0; i < 16; ++i) {
        palette.add(static_cast<uint8_t>(i * 83 % 256), static_cast<uint8_t>(i * 41 % 256),
                    static_cast<uint8_t>(255 - i * 13), i == 6 ? 0x80 : 0);
    }
    return palette;
}

// Pixels are stored blue, green, red, so p[2 - c] hands them on as red, green, blue. The map is
// copied into the returned function but the picture is held by reference and must outlive it.
ReferenceDiffusion::Values ChannelsOf(SourcePicture& source, const std::function<int32_t(int, int32_t)>& map) {
    return [&source, map](int32_t x, int32_t k, int32_t* s) {
        const uint8_t* p = source.at(x, k);
        for (int c = 0; c < 3; ++c) s[c] = map(c, p[2 - c]);
    };
}

// A mismatch ends only this helper, not the calling test, which goes on to its later checks. Rows
// are the outer index of expected.
void ExpectIndices(TestBitmap& destination, const std::vector<std::vector<uint32_t>>& expected, const char* what) {
    for (int32_t k = 0; k < destination.height(); ++k) {
        for (int32_t x = 0; x < destination.width(); ++x) {
            ASSERT_EQ(destination.pixel(x, k), expected[k][x]) << what << " at " << x << "," << k;
        }
    }
}

TEST(ConvertTo4Bpp, GreyAndNearest) {
    TestContext context;
    SourcePicture greys(3, 1);
    greys.set(0, 0, 255, 255, 255), greys.set(1, 0, 15, 15, 15), greys.set(2, 0, 16, 16, 16);
    TestBitmap destination(3, 1, 4);
    destination.fill(0xee);
    ASSERT_EQ(Convert(context, greys, destination, 5), 0);
    EXPECT_EQ(destination.row(0)[0], 0xf0);
    EXPECT_EQ(destination.row(0)[1], 0x10);  // the odd width's low nibble is 0
    EXPECT_EQ(destination.row(0)[2], 0xee);  // the padding is not written

    HostPalette reds = SixteenColours();
    // Two identical reds pin the tie rule: the higher index, 9, must win for both pixels.
    reds.entries[3] = reds.entries[9] = {255, 0, 0, 0};
    SetConversionPalette(context, reds.get());
    SourcePicture red(2, 1);
    red.fill(255, 0, 0);
    TestBitmap two(2, 1, 4);
    ASSERT_EQ(Convert(context, red, two, 4), 0);
    EXPECT_EQ(two.row(0)[0], 0x99);

    SourcePicture source = test::RandomPicture(15, 7, 12, false);
    for (const bool withPalette : {true, false}) {
        const HostPalette palette = SixteenColours();
        SetConversionPalette(context, withPalette ? palette.get() : nullptr);
        const std::vector<PALETTEENTRY> entries = withPalette ? Entries(palette) : Standard16;
        TestBitmap nearest(15, 7, 4);
        ASSERT_EQ(Convert(context, source, nearest, 4), 0);
        for (int32_t k = 0; k < 7; ++k) {
            for (int32_t x = 0; x < 15; ++x) {
                const uint8_t* p = source.at(x, k);
                // The search is expected to see channels reduced to five bits and widened again,
                // not the raw ones, so source colours that share a 15-bit key must share an index
                // even where an exact search would part them.
                ASSERT_EQ(nearest.pixel(x, k), Nearest(entries, KeyLevel(p[2]), KeyLevel(p[1]), KeyLevel(p[0])))
                    << withPalette << " " << x << "," << k;
            }
        }
    }
}

TEST(ConvertTo4Bpp, ErrorDiffusionAgainstReference) {
    SourcePicture source = test::RandomPicture(17, 9, 21);
    for (const bool withPalette : {true, false}) {
        TestContext context;
        const HostPalette palette = SixteenColours();
        SetConversionPalette(context, withPalette ? palette.get() : nullptr);
        SetErrorDiffusionLimit(context, 20);
        const std::vector<PALETTEENTRY> entries = withPalette ? Entries(palette) : Standard16;
        ReferenceDiffusion reference;
        // The reference counts its limit in sixteenths of a level, so a context limit of 20
        // becomes 320.
        reference.limit = 20 * 16;
        const auto expected = reference.band(
            17, 0, 9, false, ChannelsOf(source, [](int, int32_t v) { return v; }), [&](const int32_t* v, int32_t* t) {
                const uint32_t index = Nearest(entries, KeyLevel(v[0]), KeyLevel(v[1]), KeyLevel(v[2]));
                for (int c = 0; c < 3; ++c) t[c] = Channel(entries[index], c);
                return index;
            });
        TestBitmap destination(17, 9, 4);
        ASSERT_EQ(Convert(context, source, destination, 3), 0);
        ExpectIndices(destination, expected, withPalette ? "palette" : "standard");
        // Equal pixels alone could hide an extra noise step; equal end states show that both sides
        // advanced alike.
        EXPECT_EQ(context.get()->ditherNoiseState, reference.noise);
    }
}

// The level map as written: b0 zeros, the two ramps, then 255, cut at 256 entries.
std::array<int32_t, 256> LevelMap(int b0, int b1, int b2) {
    std::vector<int32_t> map(b0, 0);
    // Differences wrap as bytes do: from 90 to 21 is -69, which becomes 187. The added 256 is
    // needed because % keeps the sign of a negative dividend.
    const int p = ((b1 - b0) % 256 + 256) % 256, q = ((b2 - b1) % 256 + 256) % 256;
    // Climbs from 0 towards 128 in 1/256 steps, with 128 added as the rounding half. For p = 128
    // the step is 256 and the entries are 0 to 127. When p is 0 the body never runs, so the
    // division by p is not reached.
    for (int j = 0; j < p; ++j) map.push_back((128 + j * (32768 / p)) / 256);
    for (int j = 0; j < q; ++j) map.push_back((32896 + j * (32768 / q)) / 256);
    while (map.size() < 256) map.push_back(255);
    std::array<int32_t, 256> cut;
    std::copy(map.begin(), map.begin() + 256, cut.begin());
    return cut;
}

// Rebuilds the default method's result for a palette of 15 or 16 entries. The source goes through
// one level map per channel, the fixed table yields the index, and the target is the palette's own
// entry at that index, put through the same maps. A context of its own gives each call fresh noise
// and the initial diffusion limit.
void ExpectNormalisedDiffusion(const HostPalette& palette, SourcePicture& source, const char* what) {
    TestContext context;
    SetConversionPalette(context, palette.get());
    // One row per channel, naming the entries that give its dark, middle and bright breakpoint.
    // The highest is 14, so 15 entries are enough.
    const int breakpoints[3][3] = {{4, 1, 11}, {2, 1, 13}, {1, 2, 14}};
    std::array<int32_t, 256> maps[3];
    for (int c = 0; c < 3; ++c) {
        const int* b = breakpoints[c];
        maps[c] = LevelMap(Channel(palette.entries[b[0]], c), Channel(palette.entries[b[1]], c),
                           Channel(palette.entries[b[2]], c));
    }
    std::vector<PALETTEENTRY> search = Normalised16;
    // With 15 entries, index 15 must not come out, so the light grey is dropped and entry 0, the
    // one middle grey left, moves from 0x55 to 0x80.
    if (palette.count == 15) search.pop_back(), search[0] = {0x80, 0x80, 0x80, 0};
    ReferenceDiffusion reference;
    reference.limit = 1024;  // 64 levels, as InitContext leaves it
    const auto expected = reference.band(
        source.width(), 0, source.height(), false, ChannelsOf(source, [&](int c, int32_t v) { return maps[c][v]; }),
        [&](const int32_t* v, int32_t* t) {
            const uint32_t index = Nearest(search, KeyLevel(v[0]), KeyLevel(v[1]), KeyLevel(v[2]));
            for (int c = 0; c < 3; ++c) t[c] = maps[c][Channel(palette.entries[index], c)];
            return index;
        });
    TestBitmap destination(source.width(), source.height(), 4);
    ASSERT_EQ(Convert(context, source, destination, 0), 0);
    ExpectIndices(destination, expected, what);
    EXPECT_EQ(context.get()->ditherNoiseState, reference.noise) << what;
    EXPECT_EQ(context.get()->conversionPalette, palette.get());
}

TEST(ConvertTo4Bpp, DefaultOverTheNormalisedPalette) {
    HostPalette normalised;
    for (const PALETTEENTRY& e : Normalised16) normalised.add(e.peRed, e.peGreen, e.peBlue);
    SourcePicture own(16, 1);
    for (int i = 0; i < 16; ++i) own.set(i, 0, Normalised16[i].peRed, Normalised16[i].peGreen, Normalised16[i].peBlue);
    {
        TestContext context;
        SetConversionPalette(context, normalised.get());
        TestBitmap destination(16, 1, 4);
        ASSERT_EQ(Convert(context, own, destination, 0), 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(destination.pixel(i, 0), static_cast<uint32_t>(i));
        const uint8_t* red = context.get()->conversionScratch.paletteLevelMaps[0];
        // Red's breakpoints are 0, 128 and 255, so the second ramp has 127 entries with a step of
        // 32768 / 127 = 258. Level 200 is entry 72 of it: (32896 + 72 * 258) / 256 = 201.
        for (const auto& [level, mapped] :
             {std::pair{0, 0}, {85, 85}, {128, 128}, {170, 170}, {255, 255}, {200, 201}}) {
            EXPECT_EQ(red[level], mapped) << level;
        }
    }
    SourcePicture source = test::RandomPicture(19, 8, 30);
    ExpectNormalisedDiffusion(normalised, source, "normalised 16");
    HostPalette fifteen = normalised;
    fifteen.count = 15;
    ExpectNormalisedDiffusion(fifteen, source, "normalised 15");
    // Falling and equal breakpoints: ramps wrap or are empty, and nothing divides by zero.
    HostPalette odd = SixteenColours();
    // Green's breakpoints become 90, 90 and 21: 90 zeros, an empty first ramp, then a wrapped ramp
    // of 187. That makes 277 entries, and LevelMap keeps the first 256.
    odd.entries[1] = odd.entries[2] = {90, 90, 90, 0};
    ExpectNormalisedDiffusion(odd, source, "odd");
}

// Without a conversion palette the standard palette's own colours are the targets, so pure green is its green.
TEST(ConvertTo4Bpp, DefaultWithoutPalette) {
    TestContext context;
    SourcePicture green(2, 2);
    green.fill(0, 255, 0);
    TestBitmap destination(2, 2, 4);
    ASSERT_EQ(Convert(context, green, destination, 0), 0);
    for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(destination.row(k)[0], 0xaa);
    SourcePicture source = test::RandomPicture(13, 6, 31);
    TestBitmap byDefault(13, 6, 4), byDiffusion(13, 6, 4);
    const uint32_t noise = context.get()->ditherNoiseState;
    ASSERT_EQ(Convert(context, source, byDefault, 0), 0);
    // Both runs must start from the same noise, or methods 0 and 3 could differ for that reason
    // alone.
    context.get()->ditherNoiseState = noise;
    ASSERT_EQ(Convert(context, source, byDiffusion, 3), 0);
    EXPECT_EQ(byDefault.bits, byDiffusion.bits);
}

// The painting's 16-colour dither, pixel by pixel: offset 16 (15 - M) + 7 at the cell of the dither origin.
TEST(ConvertTo4Bpp, OrderedDither) {
    TestContext context;
    const int thresholds[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};
    SourcePicture source = test::RandomPicture(15, 6, 50, false);
    SetDitherOrigin(context, -2, 3);
    for (const uint32_t method : {1u, 2u, 6u, 9u}) {
        TestBitmap destination(15, 6, 4);
        ASSERT_EQ(Convert(context, source, destination, method), 0);
        for (int32_t k = 0; k < 6; ++k) {
            for (int32_t x = 0; x < 15; ++x) {
                const uint8_t* p = source.at(x, k);
                // The origin's x is subtracted and its y added, so origin (-2, 3) reads column x +
                // 2 and row 3 + k. Pixel 0,0 meets threshold 9 and gets offset 16 * 6 + 7 = 103.
                const uint32_t offset = 16 * (15 - thresholds[(3 + k) & 3][(x + 2) & 3]) + 7;
                ASSERT_EQ(destination.pixel(x, k), FindNearestColour16(p[2], p[1], p[0], offset))
                    << method << " " << x << "," << k;
            }
        }
    }
}

TEST(ConvertTo4Bpp, ExactColours) {
    TestContext context;
    const HostPalette palette = SixteenColours();
    SetConversionPalette(context, palette.get());
    SourcePicture source(19, 1);
    // Seventeen distinct colours, one more than the sixteen that are given an index of their own.
    // Those sixteen are checked below on raw channels, without the KeyLevel rounding.
    for (int n = 0; n < 17; ++n) source.set(n, 0, static_cast<uint8_t>(n * 15), static_cast<uint8_t>(n * 3), 0);
    source.set(17, 0, 5, 5, 5, 255);  // skipped: index 0
    source.set(18, 0, 255, 0, 0);
    TestBitmap destination(19, 1, 4);
    destination.fill(0xee);
    ASSERT_EQ(Convert(context, source, destination, 7), 0);
    const std::vector<PALETTEENTRY> entries = Entries(palette);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(destination.pixel(n, 0), Nearest(entries, n * 15, n * 3, 0)) << n;
    EXPECT_EQ(destination.pixel(16, 0), destination.pixel(0, 0));  // the 17th colour: the first colour's index
    EXPECT_EQ(destination.pixel(17, 0), 0u);
    EXPECT_EQ(destination.pixel(18, 0), destination.pixel(0, 0));
    EXPECT_EQ(destination.row(0)[9] & 0x0f, 0);
}

TEST(ConvertTo1Bpp, OrderedDitherAndGrey) {
    TestContext context;
    SourcePicture source = test::RandomPicture(13, 6, 40, false);
    source.set(0, 0, 127, 127, 127), source.set(1, 0, 128, 128, 128);
    const int thresholds[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};
    SetDitherOrigin(context, 3, 1);
    // With no palette set, methods 0 and 7 also give the ordered dither at this depth. At 4 bits
    // method 0 diffuses instead, and method 7 without a palette is an error.
    for (const uint32_t method : {0u, 1u, 2u, 6u, 7u, 9u}) {
        TestBitmap destination(13, 6, 1);
        destination.fill(0x5a);
        ASSERT_EQ(Convert(context, source, destination, method), 0);
        for (int32_t k = 0; k < 6; ++k) {
            for (int32_t x = 0; x < 13; ++x) {
                const uint8_t* p = source.at(x, k);
                const uint64_t sum = (uint64_t{77} * p[2] + uint64_t{151} * p[1] + uint64_t{28} * p[0]) * 0x10101;
                // Scales the luminance to 17 levels, 0 to 16. Black's 0 exceeds no threshold and
                // white's 16 exceeds even 15, so both come out solid; grey 128 gives 8 and sets
                // the cells with thresholds 0 to 7.
                const uint64_t level = 17 * (sum / 256) >> 24;
                ASSERT_EQ(destination.pixel(x, k),
                          level > static_cast<uint64_t>(thresholds[(1 + k) & 3][(x - 3) & 3]) ? 1u : 0u)
                    << method << " " << x << "," << k;
            }
            EXPECT_EQ(destination.row(k)[1] & 0x07, 0x5a & 0x07);  // bits past the last pixel are kept
        }
    }
    TestBitmap grey(13, 6, 1);
    ASSERT_EQ(Convert(context, source, grey, 5), 0);
    for (int32_t k = 0; k < 6; ++k) {
        for (int32_t x = 0; x < 13; ++x) {
            const uint8_t* p = source.at(x, k);
            ASSERT_EQ(grey.pixel(x, k), test::Luminance(p[2], p[1], p[0]) >= 128 ? 1u : 0u);
        }
    }
    EXPECT_EQ(grey.pixel(0, 0), 0u);
    EXPECT_EQ(grey.pixel(1, 0), 1u);
}

// Bit 1 where strictly nearer to entry 1; diffusion between entries that are not pure converts the same way.
TEST(ConvertTo1Bpp, NearerEntry) {
    TestContext context;
    HostPalette pair;
    pair.add(200, 0, 0), pair.add(0, 0, 0);
    SetConversionPalette(context, pair.get());
    SourcePicture source = test::RandomPicture(21, 5, 41, false);
    source.set(0, 0, 100, 0, 0);  // as near to both: 0
    const uint32_t noise = context.get()->ditherNoiseState;
    for (const uint32_t method : {4u, 3u}) {
        TestBitmap destination(21, 5, 1);
        ASSERT_EQ(Convert(context, source, destination, method), 0);
        for (int32_t k = 0; k < 5; ++k) {
            for (int32_t x = 0; x < 21; ++x) {
                const uint8_t* p = source.at(x, k);
                // Raw channels are compared here, and a tie goes to entry 0, whereas in the 4-bit
                // search the higher index wins.
                const int32_t d0 = (p[2] - 200) * (p[2] - 200) + p[1] * p[1] + p[0] * p[0];
                const int32_t d1 = p[2] * p[2] + p[1] * p[1] + p[0] * p[0];
                ASSERT_EQ(destination.pixel(x, k), d1 < d0 ? 1u : 0u) << method << " " << x << "," << k;
            }
        }
    }
    // Entry 0's red of 200 is neither 0 nor 255, so method 3 takes the nearer entry as method 4
    // does; the untouched noise state shows that no diffusion ran.
    EXPECT_EQ(context.get()->ditherNoiseState, noise);
}

// The channel value of each pure pair, written out, through the diffusion reference.
TEST(ConvertTo1Bpp, ErrorDiffusionBetweenPureEntries) {
    const auto lum = [](int r, int g, int b) { return test::Luminance(r, g, b); };
    // w reduces a colour to one value, from 0 at entry 0 to 255 at entry 1. A channel equal in
    // both entries drops out, and one that falls from 255 to 0 counts inverted. For red to green,
    // pure green gives (87 * 255 + 170 * 255) >> 8 = 255 and pure red gives 0. Identical entries
    // give 0 for every colour.
    struct Case {
        std::array<uint8_t, 6> entries;  // entry 0 red, green, blue; entry 1 red, green, blue
        std::function<int32_t(int r, int g, int b)> w;
    } cases[] = {
        {{0, 0, 0, 255, 255, 255}, lum},
        {{255, 255, 255, 0, 0, 0}, [&](int r, int g, int b) { return 255 - lum(r, g, b); }},
        {{255, 0, 0, 0, 255, 0}, [](int r, int g, int) { return (87 * (255 - r) + 170 * g) >> 8; }},
        {{0, 255, 255, 255, 0, 0}, [&](int r, int g, int b) { return lum(r, 255 - g, 255 - b); }},
        {{255, 255, 0, 0, 0, 0}, [](int r, int g, int) { return 255 - ((87 * r + 170 * g) >> 8); }},
        {{255, 255, 0, 0, 255, 255}, [](int r, int, int b) { return (188 * (255 - r) + 69 * b) >> 8; }},
        {{0, 0, 0, 0, 255, 255}, [](int, int g, int b) { return (217 * g + 40 * b) >> 8; }},
        {{0, 0, 0, 0, 0, 255}, [](int, int, int b) { return b; }},
        {{0, 255, 0, 0, 0, 0}, [](int, int g, int) { return 255 - g; }},
        {{255, 0, 255, 0, 255, 0}, [&](int r, int g, int b) { return lum(255 - r, g, 255 - b); }},
        {{255, 0, 0, 255, 0, 0}, [](int, int, int) { return 0; }},
    };
    SourcePicture source = test::RandomPicture(23, 9, 42);
    for (const Case& c : cases) {
        for (const bool useDefault : {false, true}) {
            // Only the black and white pair runs a second time without a palette, because no
            // palette must act as that pair.
            if (useDefault && c.entries != std::array<uint8_t, 6>{0, 0, 0, 255, 255, 255}) continue;
            TestContext context;
            HostPalette pair;
            // Entry 1 carries the 0x80 flag that the 4-bit search skips. The expected bits still
            // use the entry, so the flag must have no effect here.
            pair.add(c.entries[0], c.entries[1], c.entries[2]),
                pair.add(c.entries[3], c.entries[4], c.entries[5], 0x80);
            SetConversionPalette(context, useDefault ? nullptr : pair.get());
            ReferenceDiffusion reference;
            reference.channels = 1;
            const auto expected = reference.band(
                23, 0, 9, false,
                [&](int32_t x, int32_t k, int32_t* s) {
                    const uint8_t* p = source.at(x, k);
                    s[0] = c.w(p[2], p[1], p[0]);
                },
                [](const int32_t* v, int32_t* t) {
                    t[0] = v[0] > 127 ? 255 : 0;
                    return v[0] > 127 ? 1u : 0u;
                });
            TestBitmap destination(23, 9, 1);
            destination.fill(0xff);
            ASSERT_EQ(Convert(context, source, destination, 3), 0);
            ExpectIndices(destination, expected, ("pair " + std::to_string(&c - cases)).c_str());
            EXPECT_EQ(destination.row(0)[2] & 1, 0);  // the last byte's unused bit is cleared
            EXPECT_EQ(context.get()->ditherNoiseState, reference.noise);
        }
    }
    TestContext context;
    HostPalette inverse;
    inverse.add(255, 255, 255), inverse.add(0, 0, 0);
    SetConversionPalette(context, inverse.get());
    SourcePicture white(9, 3);
    white.fill(255, 255, 255);
    TestBitmap destination(9, 3, 1);
    ASSERT_EQ(Convert(context, white, destination, 3), 0);
    // White is entry 0, so its value is 255 - 255 = 0 and there is no error to spread. Nine pixels
    // leave seven unused bits in byte 1, and those must be 0 too.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(destination.row(k)[0] | destination.row(k)[1], 0);
}

TEST(ConvertToLowDepth, Errors) {
    TestContext context;
    HostPalette seventeen = SixteenColours(), three, eight;
    seventeen.add(1, 2, 3);
    three.add(0, 0, 0), three.add(9, 9, 9), three.add(255, 255, 255);
    for (int i = 0; i < 8; ++i) eight.add(static_cast<uint8_t>(i * 30), 0, 0);
    const HostPalette empty;
    // Two rows are wrong in both width and palette and expect ErrorBadBitmap, so the width error
    // must win over the palette error.
    struct Case {
        int32_t width;
        uint16_t depth;
        uint32_t method;
        const LOGPALETTE* palette;
        int32_t error;
    } cases[] = {
        {16384, 4, 0, nullptr, ErrorBadBitmap},         {16384, 4, 3, seventeen.get(), ErrorBadBitmap},
        {16384, 1, 3, three.get(), ErrorBadBitmap},     {4, 4, 7, nullptr, ErrorBadParameters},
        {4, 4, 3, seventeen.get(), ErrorBadParameters}, {4, 4, 4, empty.get(), ErrorBadParameters},
        {4, 4, 0, eight.get(), ErrorBadParameters},  // the level maps read entries up to 14
        {4, 1, 3, three.get(), ErrorBadParameters},     {4, 1, 4, empty.get(), ErrorBadParameters},
    };
    for (const Case& c : cases) {
        SetConversionPalette(context, c.palette);
        SourcePicture source(c.width, 1);
        TestBitmap destination(c.width, 1, c.depth);
        destination.fill(0xee);
        // Without this the error read below could be the one left by the previous row.
        ClearError(context);
        EXPECT_EQ(Convert(context, source, destination, c.method), -1);
        EXPECT_EQ(context.error(), c.error) << c.width << " " << c.depth << " " << c.method;
        EXPECT_EQ(destination.bits[0], 0xee);
    }
    // Methods that read no palette do not look at it.
    SetConversionPalette(context, seventeen.get());
    SourcePicture source(16384, 1);
    for (const uint16_t depth : {4, 1}) {
        TestBitmap destination(16384, 1, depth);
        // Dither and grey accept the width and the palette that method 3 refuses above at 4 bits.
        for (const uint32_t method : {1u, 5u}) EXPECT_EQ(Convert(context, source, destination, method), 0) << depth;
    }
}

}  // namespace
}  // namespace gravure
