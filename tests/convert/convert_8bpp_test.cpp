// Conversion to 8 bits per pixel and the error-diffusion engine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "context/context.h"
#include "convert/conversion_test_support.h"

namespace gravure {
namespace {

using test::Convert;
using test::HostPalette;
using test::ReferenceDiffusion;
using test::SourcePicture;
using test::TestBitmap;
using test::TestContext;

// Bit 8 of the method word. ORed onto an error-diffusion method it continues from the errors the
// previous call left, so a picture can be converted in bands; the band tests set it on each band
// after the first.
constexpr uint32_t Keep = 0x100;

// The 216 cube colours (levels 51 n, red fastest) and 31 greys: in palette mode 1 cube index i is entry i.
HostPalette CubePalette() {
    // Entry i is read as three base-6 digits, red lowest: i = 6 is 0, 1, 0 and gives green 51, i =
    // 215 is 5, 5, 5 and gives white. The ordered dither test relies on this order when it
    // computes an index as r + 6 g + 36 b.
    HostPalette palette;
    for (int i = 0; i < 216; ++i)
        palette.add(static_cast<uint8_t>(51 * (i % 6)), static_cast<uint8_t>(51 * (i / 6 % 6)),
                    static_cast<uint8_t>(51 * (i / 36)));
    // Greys in steps of 8.5, rounded half up: k = 1 gives 540 / 60 = 9, k = 2 gives 17, k = 30
    // gives 255. They fill entries 216 to 246 and repeat some cube colours, black at k = 0 among
    // them.
    for (int k = 0; k < 31; ++k) {
        const uint8_t grey = static_cast<uint8_t>((510 * k + 30) / 60);
        palette.add(grey, grey, grey);
    }
    return palette;
}

// Some palette unlike the built-in colours, with a flagged entry and a duplicate.
HostPalette OddPalette() {
    HostPalette palette;
    // The factors are odd, so within a channel the 40 values taken modulo 256 are distinct and no
    // two of these colours are equal. Entry 3, for example, is 291 mod 256 = 35, then 159 and 87.
    for (int i = 0; i < 40; ++i)
        palette.add(static_cast<uint8_t>(i * 97 % 256), static_cast<uint8_t>(i * 53 % 256),
                    static_cast<uint8_t>(i * 29 % 256));
    palette.add(255, 255, 255);
    // Repeats entry 0, which the loop above also made black, so a search for black has a tie to
    // settle.
    palette.add(0, 0, 0);
    // Flag 0x80 marks an entry that the searches written out in GreyMap and ExactColours pass
    // over.
    palette.add(128, 128, 128, 0x80);
    return palette;
}

// Index into nearestColourMap: each channel is rounded from 0..255 to 0..31 and takes five bits,
// red lowest. 128 gives (7936 + 255) / 510 = 16, and white gives 31 + 992 + 31744 = 32767.
// Channels must lie in 0..255, since from 260 on the result is 32 and would spill into the next
// field.
uint32_t Key(int32_t r, int32_t g, int32_t b) {
    const auto q = [](int32_t v) { return static_cast<uint32_t>((62 * v + 255) / 510); };
    return q(r) + 32 * q(g) + 1024 * q(b);
}

// Channel 0 is red, 1 green and 2 blue, the order in which the diffusion callbacks fill their
// value and target arrays.
int32_t Channel(const PALETTEENTRY& e, int c) { return c == 0 ? e.peRed : c == 1 ? e.peGreen : e.peBlue; }

// Added to a channel before the division by 51, indexed by row, then column. The offsets are
// distinct and run from 1 to 49, below the step of 51, so a channel that is already a multiple of
// 51 keeps its level in each cell.
constexpr uint8_t CubeOffsets[4][4] = {{49, 1, 39, 11}, {23, 27, 14, 36}, {43, 7, 46, 4}, {17, 33, 20, 30}};
// The same layout of cells for the grey ramp, with distinct offsets between 0 and 16.
constexpr uint8_t GreyOffsets[4][4] = {{16, 0, 13, 3}, {7, 9, 4, 12}, {14, 2, 15, 1}, {5, 11, 6, 10}};

// Recomputes the ordered dither per pixel and compares indices, then checks flat pictures whose
// results can be told by hand. It expects cube index and palette entry to coincide, which is why
// CubePalette is used.
TEST(ConvertTo8Bpp, OrderedDither) {
    TestContext context;
    const HostPalette palette = CubePalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    SourcePicture source = test::RandomPicture(11, 9, 5, false);
    // The second origin has a negative part, so the cell arithmetic is also tried below zero: row
    // 0 then uses table row -2 & 3 = 2, and column 0 uses -5 & 3 = 3.
    for (const auto& origin : {std::pair{0, 0}, std::pair{5, -2}}) {
        SetDitherOrigin(context, origin.first, origin.second);
        // Four method values with one expected result: 8 and 200 dither just as method 1 does, and
        // the continue bit in 0x101 makes no difference because an ordered dither carries nothing
        // between calls.
        for (const uint32_t method : {1u, 8u, 200u, 0x101u}) {
            TestBitmap destination(11, 9, 8);
            ASSERT_EQ(Convert(context, source, destination, method), 0);
            for (int32_t k = 0; k < 9; ++k) {
                for (int32_t x = 0; x < 11; ++x) {
                    const int32_t d = CubeOffsets[(origin.second + k) & 3][(x - origin.first) & 3];
                    const uint8_t* p = source.at(x, k);
                    // A channel of 100 becomes level 149 / 51 = 2 under offset 49 and level 101 /
                    // 51 = 1 under offset 1, so neighbouring cells mix the two levels.
                    const auto level = [d](int32_t v) { return std::min(5, (v + d) / 51); };
                    ASSERT_EQ(destination.pixel(x, k),
                              static_cast<uint32_t>(level(p[2]) + 6 * level(p[1]) + 36 * level(p[0])))
                        << method << " " << x << "," << k;
                }
            }
        }
    }
    SetDitherOrigin(context, 0, 0);
    // The ends of the range must not be dithered: 255 gives level 5 in each channel, 5 + 30 + 180
    // = 215, and 0 plus at most 49 stays at level 0.
    for (const auto& [value, expected] : {std::pair{255, 215}, std::pair{0, 0}}) {
        // Four pixels of one byte fill a row of four bytes exactly, so the loop over the whole
        // buffer below meets pixels and no padding.
        SourcePicture flat(4, 4);
        flat.fill(static_cast<uint8_t>(value), static_cast<uint8_t>(value), static_cast<uint8_t>(value));
        TestBitmap destination(4, 4, 8);
        ASSERT_EQ(Convert(context, flat, destination, 1), 0);
        for (uint8_t index : destination.bits) EXPECT_EQ(index, expected);
    }
    SourcePicture two(4, 4);
    // Red 2 reaches the first step in a single cell: 2 + 49 = 51 gives level 1, while the next
    // offset, 46, gives 48 and level 0. An error of one in the table or the threshold would show
    // here.
    two.fill(2, 0, 0);
    TestBitmap destination(4, 4, 8);
    ASSERT_EQ(Convert(context, two, destination, 1), 0);
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(destination.pixel(x, k), CubeOffsets[k][x] == 49 ? 1u : 0u);
    }
}

// Method 2 takes pixels with three equal channels through the grey ramp and the others through the
// cube. Even columns hold a pure grey and odd columns the same grey with blue one lower, so both
// paths alternate within a row.
TEST(ConvertTo8Bpp, OrderedDitherKeepsGreys) {
    TestContext context;
    // Chooses palette mode 0 before the palette is set. Cube indices are then not palette entries,
    // and the expected values have to go through cubeToPaletteMap.
    GetDefaultPalette(context, 0);
    const HostPalette palette = OddPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    const Context& c = *context.get();
    SourcePicture source(8, 4);
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t x = 0; x < 8; ++x) x % 2 ? source.set(x, k, 128, 128, 127) : source.set(x, k, 128, 128, 128);
    }
    SetDitherOrigin(context, 1, 2);
    TestBitmap destination(8, 4, 8);
    ASSERT_EQ(Convert(context, source, destination, 2), 0);
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t x = 0; x < 8; ++x) {
            const int32_t r = (2 + k) & 3, col = (x - 1) & 3;
            const int32_t d = CubeOffsets[r][col];
            // Red and green are equal, so their weights 1 and 6 join to 7. With offset 49 the
            // levels are 177 / 51 = 3 and 176 / 51 = 3, giving 21 + 108 = 129. The grey branch
            // starts at 256, twice the value 128, and adds the grey offset.
            const uint32_t cube = std::min(5, (128 + d) / 51) * 7 + 36 * std::min(5, (127 + d) / 51);
            const uint32_t expected =
                x % 2 ? c.paletteArea.cubeToPaletteMap[cube] : c.paletteArea.greyRamp[256 + GreyOffsets[r][col]];
            EXPECT_EQ(destination.pixel(x, k), expected) << x << "," << k;
        }
    }
}

// The diffusions through the current palette against the reference, in both palette modes: the targets are
// the chosen entries' own channels.
TEST(ConvertTo8Bpp, ErrorDiffusionsAgainstReference) {
    SourcePicture source = test::RandomPicture(23, 13, 7);
    for (const uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
        for (const uint32_t levels : {64u, 3u}) {
            for (const uint32_t method : {0u, 3u}) {
                // A new context for each combination, because the noise state and the carried
                // errors live in it and would otherwise run on from the previous one, while the
                // reference starts afresh.
                TestContext context;
                GetDefaultPalette(context, mode);
                const HostPalette palette = OddPalette();
                ASSERT_EQ(SetPalette(context, palette.get()), 0);
                SetErrorDiffusionLimit(context, levels);
                const Context& c = *context.get();
                ReferenceDiffusion reference;
                reference.kernel = method == 0 ? 2 : 4;
                // The reference limit is the level count times 4 for method 0 and times 16 for
                // method 3: 64 gives 256 and 1024, 3 gives 12 and 48. The small count makes the
                // limit bite often.
                reference.limit = static_cast<int32_t>(method == 0 ? levels * 4 : levels * 16);
                const auto expected = reference.band(
                    23, 0, 13, false,
                    [&](int32_t x, int32_t k, int32_t* s) {
                        const uint8_t* p = source.at(x, k);
                        s[0] = p[2], s[1] = p[1], s[2] = p[0];
                    },
                    [&](const int32_t* v, int32_t* t) {
                        // The index comes from the context's own map, so the test checks how
                        // errors spread and not how the map is built. The target is then the
                        // colour of that entry, which fixes the error passed on.
                        const uint32_t index = c.paletteArea.nearestColourMap[Key(v[0], v[1], v[2])];
                        for (int ch = 0; ch < 3; ++ch) t[ch] = Channel(palette.entries[index], ch);
                        return index;
                    });
                TestBitmap destination(23, 13, 8);
                ASSERT_EQ(Convert(context, source, destination, method), 0);
                for (int32_t k = 0; k < 13; ++k) {
                    for (int32_t x = 0; x < 23; ++x) {
                        ASSERT_EQ(destination.pixel(x, k), expected[k][x])
                            << "mode " << int{mode} << " limit " << levels << " method " << method << " at " << x << ","
                            << k;
                    }
                }
                // Equal end states show that the conversion drew as much noise as the reference,
                // which equal pixels alone would not prove.
                EXPECT_EQ(c.ditherNoiseState, reference.noise);
            }
        }
    }
}

// With a limit of 0 no error is passed on, so both diffusions must give the same picture as method
// 4, which looks each pixel up directly.
TEST(ConvertTo8Bpp, NoLimitMeansNearest) {
    TestContext context;
    const HostPalette palette = OddPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    ASSERT_EQ(SetErrorDiffusionLimit(context, 0), 0);
    SourcePicture source = test::RandomPicture(17, 6, 9, false);
    TestBitmap nearest(17, 6, 8);
    ASSERT_EQ(Convert(context, source, nearest, 4), 0);
    for (int32_t k = 0; k < 6; ++k) {
        for (int32_t x = 0; x < 17; ++x) {
            const uint8_t* p = source.at(x, k);
            ASSERT_EQ(nearest.pixel(x, k), context.get()->paletteArea.nearestColourMap[Key(p[2], p[1], p[0])]);
        }
    }
    for (const uint32_t method : {0u, 3u}) {
        TestBitmap diffused(17, 6, 8);
        ASSERT_EQ(Convert(context, source, diffused, method), 0);
        EXPECT_EQ(diffused.bits, nearest.bits) << method;
    }
}

// The grey map by nearest green, as written: flagged entries skipped, ties to the highest index.
std::vector<uint32_t> GreyMap(const HostPalette& palette) {
    std::vector<uint32_t> map(256, 0);
    for (int v = 0; v < 256; ++v) {
        int best = 1 << 20;
        // Runs from the last entry down and replaces on a strictly smaller distance, so a tie
        // stays with the higher index. In GreyPalette the value 50 is 20 away from both 30 and 70
        // and gets entry 2. The start value of best exceeds any distance, and a palette with each
        // entry flagged leaves the map at 0.
        for (int i = palette.count - 1; i >= 0; --i) {
            if (palette.entries[i].peFlags & 0x80) continue;
            const int d = std::abs(palette.entries[i].peGreen - v);
            if (d < best) best = d, map[v] = static_cast<uint32_t>(i);
        }
    }
    return map;
}

// Made to separate the rules of GreyMap: 70 and 71 are neighbours, the 100 is flagged so that
// value 100 goes to 128 instead, and the last entry is no grey and counts by its green of 140.
HostPalette GreyPalette() {
    HostPalette palette;
    for (const int v : {0, 30, 70, 71, 128, 200, 255})
        palette.add(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
    palette.add(100, 100, 100, 0x80);
    palette.add(99, 140, 7);
    return palette;
}

TEST(ConvertTo8Bpp, Grey) {
    TestContext context;
    HostPalette pair;
    // The two entries meet between 127 and 128: 127 is 127 from black and 128 from white, and 128
    // is the reverse.
    pair.add(0, 0, 0), pair.add(255, 255, 255);
    SourcePicture greys(4, 1);
    greys.set(0, 0, 127, 127, 127), greys.set(1, 0, 128, 128, 128), greys.set(2, 0, 50, 50, 50),
        greys.set(3, 0, 100, 100, 100);
    TestBitmap destination(4, 1, 8);
    SetConversionPalette(context, pair.get());
    ASSERT_EQ(Convert(context, greys, destination, 5), 0);
    EXPECT_EQ(destination.pixel(0, 0), 0u);
    EXPECT_EQ(destination.pixel(1, 0), 1u);
    HostPalette three;
    three.add(0, 0, 0), three.add(100, 100, 100), three.add(200, 200, 200, 0x80);
    SetConversionPalette(context, three.get());
    ASSERT_EQ(Convert(context, greys, destination, 5), 0);
    EXPECT_EQ(destination.pixel(2, 0), 1u);  // as near to 0 as to 100: the higher index
    EXPECT_EQ(destination.pixel(1, 0), 1u);  // 200 is flagged

    const HostPalette palette = GreyPalette();
    SetConversionPalette(context, palette.get());
    SourcePicture source = test::RandomPicture(13, 5, 2, false);
    TestBitmap grey(13, 5, 8);
    ASSERT_EQ(Convert(context, source, grey, 5), 0);
    const std::vector<uint32_t> map = GreyMap(palette);
    for (int32_t k = 0; k < 5; ++k) {
        for (int32_t x = 0; x < 13; ++x) {
            const uint8_t* p = source.at(x, k);
            ASSERT_EQ(grey.pixel(x, k), map[test::Luminance(p[2], p[1], p[0])]) << x << "," << k;
        }
    }
}

ReferenceDiffusion::Values LuminanceOf(SourcePicture& source) {
    // Holds the picture by reference, so the picture must outlive the returned function. It fills
    // one value, which needs a reference diffusion set to one channel.
    return [&source](int32_t x, int32_t k, int32_t* s) {
        const uint8_t* p = source.at(x, k);
        s[0] = test::Luminance(p[2], p[1], p[0]);
    };
}

ReferenceDiffusion::Choose GreyEntryOf(const HostPalette& palette, const std::vector<uint32_t>& map) {
    // Refers to the palette and the map without copying them; both must outlive the result. The
    // map selects the entry and the palette gives its target, so the two can come from different
    // palettes, as the band test needs.
    return [&palette, &map](const int32_t* v, int32_t* t) {
        t[0] = palette.entries[map[v[0]]].peGreen;
        return map[v[0]];
    };
}

// Two calls on the two halves, the second continuing: it starts left to right with no sideways carry, on the
// rows and noise the first left. The map stays that of the first call, whatever palette is set between; the
// targets are the greens of the palette set now.
TEST(ConvertTo8Bpp, GreyErrorDiffusionInBands) {
    TestContext context;
    const HostPalette palette = GreyPalette();
    HostPalette other = palette;
    // Mirrors the greens, so entry 0 aims at 255 instead of 0. If the second band took its targets
    // from the first palette, or built a new map, the pixels would differ.
    for (int i = 0; i < other.count; ++i)
        other.entries[i].peGreen = static_cast<uint8_t>(255 - other.entries[i].peGreen);
    SourcePicture source = test::RandomPicture(19, 11, 4);
    TestBitmap destination(19, 11, 8);
    ReferenceDiffusion reference;
    reference.channels = 1;
    const std::vector<uint32_t> map = GreyMap(palette);
    auto expected = reference.band(19, 0, 5, false, LuminanceOf(source), GreyEntryOf(palette, map));
    const auto second = reference.band(19, 5, 6, true, LuminanceOf(source), GreyEntryOf(other, map));
    expected.insert(expected.end(), second.begin(), second.end());

    // A band is made by lowering biHeight in a copy of the header and moving the bits pointer to
    // the band's first row; the width, and with it the row length, stays the same.
    BITMAPINFOHEADER first = source.bitmap.header, firstOut = destination.header;
    first.biHeight = firstOut.biHeight = 5;
    BITMAPINFOHEADER rest = source.bitmap.header, restOut = destination.header;
    rest.biHeight = restOut.biHeight = 6;
    SetConversionPalette(context, palette.get());
    ASSERT_EQ(ConvertBitmap(context, &first, source.bitmap.bits.data(), &firstOut, destination.bits.data(), 6), 0);
    SetConversionPalette(context, other.get());
    ASSERT_EQ(ConvertBitmap(context, &rest, source.bitmap.row(5), &restOut, destination.row(5), 6 | Keep), 0);
    for (int32_t k = 0; k < 11; ++k) {
        for (int32_t x = 0; x < 19; ++x) ASSERT_EQ(destination.pixel(x, k), expected[k][x]) << x << "," << k;
    }
    EXPECT_EQ(context.get()->ditherNoiseState, reference.noise);
}

TEST(ConvertTo8Bpp, ColourDiffusionInBands) {
    TestContext context;
    const HostPalette palette = OddPalette();
    ASSERT_EQ(SetPalette(context, palette.get()), 0);
    const Context& c = *context.get();
    SourcePicture source = test::RandomPicture(21, 9, 8);
    for (const uint32_t method : {0u, 3u}) {
        ReferenceDiffusion reference;
        reference.kernel = method == 0 ? 2 : 4;
        reference.limit = method == 0 ? 256 : 1024;
        // Both methods run in one context, so the second starts with the noise the first left
        // behind and the reference has to start there too.
        reference.noise = c.ditherNoiseState;
        const auto values = [&](int32_t x, int32_t k, int32_t* s) {
            const uint8_t* p = source.at(x, k);
            s[0] = p[2], s[1] = p[1], s[2] = p[0];
        };
        const auto choose = [&](const int32_t* v, int32_t* t) {
            const uint32_t index = c.paletteArea.nearestColourMap[Key(v[0], v[1], v[2])];
            for (int ch = 0; ch < 3; ++ch) t[ch] = Channel(palette.entries[index], ch);
            return index;
        };
        TestBitmap destination(21, 9, 8);
        const HostPalette greys = GreyPalette();
        // Bands of 3, 1 and 5 rows cover the nine rows. The single row makes a band that both
        // takes up carried errors and hands them on at once.
        for (const auto& [from, count] : {std::pair{0, 3}, std::pair{3, 1}, std::pair{4, 5}}) {
            if (from == 4) {  // a grey conversion between the bands keeps its map apart from the kept errors
                // The reference knows nothing of this conversion, so the last band matches only if
                // method 5 draws no noise and leaves the carried rows alone.
                SetConversionPalette(context, greys.get());
                TestBitmap grey(21, 9, 8);
                ASSERT_EQ(Convert(context, source, grey, 5), 0);
            }
            const auto expected = reference.band(21, from, count, from != 0, values, choose);
            BITMAPINFOHEADER in = source.bitmap.header, out = destination.header;
            in.biHeight = out.biHeight = count;
            ASSERT_EQ(ConvertBitmap(context, &in, source.bitmap.row(from), &out, destination.row(from),
                                    method | (from != 0 ? Keep : 0)),
                      0);
            // The reference numbers its result rows from the start of the band, hence k on one
            // side and from + k on the other.
            for (int32_t k = 0; k < count; ++k) {
                for (int32_t x = 0; x < 21; ++x)
                    ASSERT_EQ(destination.pixel(x, from + k), expected[k][x]) << method << " " << x << "," << from + k;
            }
        }
        EXPECT_EQ(c.ditherNoiseState, reference.noise);
    }
}

TEST(ConvertTo8Bpp, ExactColours) {
    TestContext context;
    HostPalette palette;
    for (int i = 0; i < 64; ++i)
        palette.add(static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 4), static_cast<uint8_t>(i % 8 * 32),
                    i == 20 ? 0x80 : 0);
    SetConversionPalette(context, palette.get());
    SourcePicture source(30, 11);  // 330 pixels, colours 0..299 in order, then a few again
    // Colours n and n + 256 agree in red and blue, but n / 3 tells them apart: 0 is 0, 0, 0 and
    // 256 is 0, 85, 0. All 300 colours are therefore distinct.
    const auto colourOf = [](int n) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(n * 7), static_cast<uint8_t>(n / 3),
                                      static_cast<uint8_t>(n)};
    };
    for (int n = 0; n < 330; ++n) {
        const auto rgb = colourOf(n < 300 ? n : n - 300);
        source.set(n % 30, n / 30, rgb[0], rgb[1], rgb[2]);
    }
    source.set(27, 10, 0, 0, 0, 255);  // black, fully transparent: converted as black
    source.set(28, 10, 1, 0, 0, 255);  // skipped
    TestBitmap destination(30, 11, 8);
    destination.fill(0xee);
    ASSERT_EQ(Convert(context, source, destination, 7), 0);
    // Squared distance over three channels, with flagged entries skipped and ties left to the
    // higher index, as in GreyMap.
    const auto nearest = [&](int r, int g, int b) {
        uint32_t found = 0, best = ~0u;
        for (int i = palette.count - 1; i >= 0; --i) {
            const PALETTEENTRY& e = palette.entries[i];
            if (e.peFlags & 0x80) continue;
            const uint32_t d =
                (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) + (e.peBlue - b) * (e.peBlue - b);
            if (d < best) best = d, found = static_cast<uint32_t>(i);
        }
        return found;
    };
    const uint32_t first = nearest(0, 0, 0);
    for (int n = 0; n < 327; ++n) {
        const int colour = n < 300 ? n : n - 300;
        const auto rgb = colourOf(colour);
        // The first 256 distinct colours get their own nearest entry, and later new ones get the
        // entry of the first colour. That colour is black, whose nearest entry is 32 (128, 127, 0)
        // at distance 32513, so colours 256 to 299 give 32. The repeats from n = 300 on find their
        // colours again.
        const uint32_t expected = colour < 256 ? nearest(rgb[0], rgb[1], rgb[2]) : first;
        ASSERT_EQ(destination.pixel(n % 30, n / 30), expected) << n;
        ASSERT_NE(destination.pixel(n % 30, n / 30), 20u);
    }
    EXPECT_EQ(destination.pixel(27, 10), first);
    EXPECT_EQ(destination.pixel(28, 10), 0xeeu);
}

// Refused calls must return -1, set the error and leave the first destination byte as it was.
// Diffusion methods refuse a width of 16384, and methods 5 to 7 need a conversion palette of 1 to
// 256 entries.
TEST(ConvertTo8Bpp, Errors) {
    TestContext context;
    HostPalette palette = GreyPalette();
    struct Case {
        int32_t width;
        uint32_t method;
        const LOGPALETTE* palette;
        int32_t error;
    } cases[] = {
        {16384, 0, nullptr, ErrorBadBitmap}, {16384, 3, nullptr, ErrorBadBitmap},
        {16384, 6, nullptr, ErrorBadBitmap},  // the width before the palette
        {4, 5, nullptr, ErrorBadParameters}, {4, 6, nullptr, ErrorBadParameters},
        {4, 7, nullptr, ErrorBadParameters},
    };
    for (const Case& c : cases) {
        SetConversionPalette(context, c.palette);
        SourcePicture source(c.width, 1);
        TestBitmap destination(c.width, 1, 8);
        destination.fill(0xee);
        EXPECT_EQ(Convert(context, source, destination, c.method), -1);
        EXPECT_EQ(context.error(), c.error) << c.width << " " << c.method;
        EXPECT_EQ(destination.bits[0], 0xee);
    }
    HostPalette empty, tooMany;
    tooMany.count = 257;  // the record has room for 256: refused before an entry is read
    for (const HostPalette* bad : {&empty, &tooMany}) {
        SetConversionPalette(context, bad->get());
        SourcePicture source(2, 1);
        TestBitmap destination(2, 1, 8);
        for (const uint32_t method : {5u, 6u, 7u}) {
            // The same code is expected each time, so without clearing, a value left by the
            // previous round would satisfy the check.
            ClearError(context);
            EXPECT_EQ(Convert(context, source, destination, method), -1);
            EXPECT_EQ(context.error(), ErrorBadParameters);
        }
    }
    SetConversionPalette(context, palette.get());
    // One pixel narrower than the refused width, so this pins the limit of the diffusion from the
    // accepted side.
    SourcePicture source(16383, 1);
    TestBitmap destination(16383, 1, 8);
    EXPECT_EQ(Convert(context, source, destination, 6), 0);
}

}  // namespace
}  // namespace gravure
