#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/filtered_fill_setup.h"
#include "bitmapfill/filtered_outputs.h"
#include "bitmapfill/filtered_spans.h"
#include "context/context.h"
#include "raster/span_selection.h"
#include "support/test_support.h"
#include "tables/weight_tables.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

uint32_t Word(const uint8_t* pixel) {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    return word;
}

TEST(FilteredOutputs, DivisorTableAndStores) {
    EXPECT_EQ(OpacityDivisorTable[0][0], 256);
    EXPECT_EQ(OpacityDivisorTable[128][1], 514);
    EXPECT_EQ(OpacityDivisorTable[254][2], 65281);
    EXPECT_EQ(OpacityDivisorTable[255][0], 0);
    EXPECT_EQ(OpacityDivisorTable[77][3], 256);

    TestContext owner;
    Context& c = *owner.get();
    uint8_t pixel[4] = {1, 2, 3, 4};
    // Lanes at 65535 store 255; the plain store leaves the fourth byte 0 whatever its lane holds.
    StoreFilteredColour(c, {{65535, 0x1234, 255, 65535}, 0}, pixel);
    EXPECT_EQ(Word(pixel), 0x0000'12ffu);
    StoreFilteredInks(c, {{65535, 0x1234, 255, 0x5600}, 0}, pixel);
    EXPECT_EQ(Word(pixel), 0x5600'12ffu);
    // Unpremultiplied: opaque is lane >> 8; clear is 0, 0, 0, 255; at t = 254 a lane of 256 (value 1) is 255.
    StoreUnpremultipliedColour(c, {{0xabcd, 0x1200, 0xff00, 0x00ff}, 0}, pixel);
    EXPECT_EQ(Word(pixel), 0x00ff'12abu);
    StoreUnpremultipliedColour(c, {{0x4000, 0x8000, 0xffff, 0xffff}, 0}, pixel);
    EXPECT_EQ(Word(pixel), 0xff00'0000u);
    StoreUnpremultipliedColour(c, {{256, 256, 0, 254 * 256}, 0}, pixel);
    EXPECT_EQ(Word(pixel), 0xfe00'ffffu);
    // The value form: only the fourth byte.
    pixel[0] = 9;
    StoreFilteredTransparency(c, {{0, 0, 0, 0}, (255u << 24) + (1u << 24) - 1}, pixel);
    EXPECT_EQ(Word(pixel), 0xff00'ff09u);
    // Luminance: a grey pixel stores the map's entry of its level under the default grey weights.
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.transparencyMap[i] = uint8_t(255 - i);
    for (uint32_t g : {0u, 1u, 77u, 128u, 255u}) {
        const uint32_t lane = 257 * g;
        StoreLuminanceTransparency(c, {{lane, lane, lane, 0}, 0}, pixel);
        EXPECT_EQ(pixel[3], 255 - g) << g;
    }
    // The tables by format and class.
    for (uint32_t format : {7u, 12u, 17u, 22u, 23u, 24u, 25u, 29u, 30u, 31u}) {
        EXPECT_EQ(FilteredColourOutputTable[format], StoreUnpremultipliedColour) << format;
    }
    for (uint32_t format : {0u, 2u, 5u, 10u, 15u, 20u, 26u, 28u}) EXPECT_EQ(FilteredColourOutputTable[format], StoreFilteredColour);
    EXPECT_EQ(FilteredTransparencyOutputTable[2], StoreFilteredTransparency);
    EXPECT_EQ(FilteredTransparencyOutputTable[7], StoreFilteredTransparency);
    EXPECT_EQ(FilteredTransparencyOutputTable[3], StoreLuminanceTransparency);
    EXPECT_EQ(FilteredTransparencyOutputTable[6], StoreLuminanceTransparency);
}

TEST(FilteredSpans, SharpenWithEqualPassesIsTheIdentity) {
    for (uint32_t n = 0; n < 256; ++n) {
        EXPECT_EQ(SharpenColourByte(n, n), n);
        EXPECT_EQ(SharpenTransparencyByte(n, n), n);
    }
    EXPECT_EQ(SharpenColourByte(200, 100), 255);  // 2n - w, clamped
    EXPECT_EQ(SharpenColourByte(100, 150), 50);
    EXPECT_EQ(SharpenColourByte(10, 200), 0);
    EXPECT_EQ(SharpenTransparencyByte(100, 150), 50);
    EXPECT_EQ(SharpenTransparencyByte(10, 200), 0);
}

// A source's texel as the four 16-bit lanes the filtered fetch makes of it, written from the rules.
struct LaneSource {
    uint16_t bitCount;
    std::vector<RGBQUAD> palette;
    TestBitmap bitmap;
    LaneSource(uint16_t bits, int32_t width, int32_t height, uint32_t seed) : bitCount(bits), bitmap(width, height, bits) {
        std::mt19937 random(seed);
        if (bits <= 8) {
            palette.resize(size_t{1} << bits);
            for (RGBQUAD& entry : palette) entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = bitmap.row(y);
            for (uint32_t b = 0; b < bitmap.rowBytes(); ++b) row[b] = uint8_t(random());
        }
    }
    std::array<uint32_t, 4> lanes(int32_t x, int32_t y) {
        const uint8_t* row = bitmap.row(y);
        const auto wide5 = [](uint32_t level) { return uint32_t(std::lround(level * 65535.0 / 31.0)); };
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            const uint32_t index = bitCount == 8 ? row[x] : bitCount == 4 ? (row[x / 2] >> (x % 2 != 0 ? 0 : 4)) & 15
                                                                           : (row[x / 8] >> (7 - x % 8)) & 1;
            const RGBQUAD& e = palette[index];
            return {257u * e.rgbBlue, 257u * e.rgbGreen, 257u * e.rgbRed, 0};
        }
        case 16: {
            const uint32_t word = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
            return {wide5(word & 31), wide5((word >> 5) & 31), wide5((word >> 10) & 31), 0};
        }
        default: {
            const uint8_t* p = row + (bitCount / 8) * x;
            return {257u * p[0], 257u * p[1], 257u * p[2], 0};
        }
        }
    }
};

int64_t Address(int64_t n, int64_t size, uint32_t tile) {
    if (tile == TileClamp) return n < 0 ? 0 : n >= size ? size - 1 : n;
    return ((n % size) + size) % size;
}

uint32_t SaturatingAdd(uint32_t sum, uint64_t lane, uint32_t weight) {
    const uint64_t total = sum + ((lane * weight) >> 16);
    return uint32_t(total > 65535 ? 65535 : total);
}

// The filtered colour of destination pixel (x, y) for an axis-aligned frame at `origin` (pixels) whose
// axes cover `extent` pixels: the footprint T x T, S apart, from the sample point less half a footprint.
uint32_t ConvolutionOracle(const Context& c, LaneSource& source, uint32_t tile, double x, double y, const double origin[2],
                           const double extent[2], uint32_t kernel = KernelFill) {
    const uint32_t taps = c.bitmapFill.kernels.filterTaps[kernel], step = c.bitmapFill.kernels.filterTapStep[kernel];
    const int32_t w = source.bitmap.width(), h = source.bitmap.height();
    const double reach = double(taps - 1) * step / 2.0;
    const double u = (x + 0.5 - origin[0]) * w / extent[0] - reach, v = (y + 0.5 - origin[1]) * h / extent[1] - reach;
    const int64_t c0 = int64_t(std::floor(u)), r0 = int64_t(std::floor(v));
    const uint32_t px = uint32_t((u - double(c0)) * 64), py = uint32_t((v - double(r0)) * 64);
    const auto weight = [&](uint32_t phase, uint32_t tap) {
        uint16_t value;
        std::memcpy(&value, c.bitmapFill.kernels.slotKernels[kernel] + (size_t(phase) * 64 + (taps - 1 - tap)) * 8, 2);
        return uint32_t(value);
    };
    uint32_t pixel[4] = {};
    for (uint32_t i = 0; i < taps; ++i) {
        const int64_t r = Address(r0 + int64_t(i) * step, h, tile);
        uint32_t row[4] = {};
        for (uint32_t j = 0; j < taps; ++j) {
            const std::array<uint32_t, 4> lanes = source.lanes(int32_t(Address(c0 + int64_t(j) * step, w, tile)), int32_t(r));
            for (int k = 0; k < 4; ++k) row[k] = SaturatingAdd(row[k], lanes[k], weight(px, j));
        }
        for (int k = 0; k < 4; ++k) pixel[k] = SaturatingAdd(pixel[k], row[k], weight(py, i));
    }
    return (pixel[0] >> 8) | (pixel[1] >> 8) << 8 | (pixel[2] >> 8) << 16;
}

// Filtered fills of small sources of every depth but inks, minified (8 and 5 taps, one sub-sampled) and
// magnified, clamped and repeated, against the convolution with the kernel's weights, pixel by pixel;
// painted with invalid-operation, division and overflow traps enabled.
TEST(FilteredFill, AgainstTheConvolution) {
    struct Frame {
        int32_t width, height;  // source texels
        double origin[2];       // pixels
        double extent[2];
        uint32_t maxTaps;
    };
    const Frame frames[] = {
        {16, 12, {1.25, 0.75}, {4, 4}, 64},   // 8 and 7 taps a side
        {13, 7, {2.5, 1.0}, {8, 2}, 64},      // 5 taps
        {40, 40, {0.5, 0.5}, {2, 4}, 8},      // 41 taps sub-sampled: step 3, 9 taps
        {2, 3, {1.5, 2.0}, {8, 8}, 64},       // magnified: 2 taps
    };
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const Frame& frame : frames) {
            for (uint32_t tile : {0u, 2u}) {
                TestContext context;
                TestBitmap destination(12, 10, 32);
                ASSERT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                LaneSource source(bits, frame.width, frame.height, bits * 31 + tile);
                ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
                ASSERT_EQ(SetMaxFilterTaps(context, int32_t(frame.maxTaps)), 0);
                const PathPoint p0{int32_t(frame.origin[0] * Px), int32_t(frame.origin[1] * Px)};
                const PathPoint p1{p0.x + int32_t(frame.extent[0] * Px), p0.y}, p2{p0.x, p0.y + int32_t(frame.extent[1] * Px)};
                const PathPoint box[2] = {{0, 0}, {12 * Px, 10 * Px}};
                bool trapsKept = test::RunWithExceptionsUnmasked([&] {
                    ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &p0, &p1, &p2, 0,
                                            source.palette.empty() ? nullptr : source.palette.data(), nullptr, nullptr,
                                            nullptr, nullptr),
                              0);
                    ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
                });
                EXPECT_TRUE(trapsKept);
                const Context& c = *context.get();
                for (int32_t y = 0; y < 10; ++y) {
                    for (int32_t x = 0; x < 12; ++x) {
                        ASSERT_EQ(destination.pixel(x, y), ConvolutionOracle(c, source, tile, x, y, frame.origin, frame.extent))
                            << bits << " bits, " << frame.width << " x " << frame.height << ", tile " << tile << " at " << x
                            << ", " << y << ", taps " << c.bitmapFill.kernels.filterTaps[0];
                    }
                }
            }
        }
    }
}

// Sharpened: per byte min(255, max(0, 257 n - floor(257 w / 2)) / 128) of the plain kernel's pixel n and the
// widened kernel's w, both against the convolution; and SetFillGeometry moves both kernels with the frame,
// so a fill moved there paints as one set up there.
TEST(FilteredFill, SharpenedAgainstBothConvolutions) {
    const auto combine = [](uint32_t n, uint32_t w) {
        uint32_t out = 0;
        for (uint32_t shift : {0u, 8u, 16u}) {
            const int32_t d = int32_t(257 * ((n >> shift) & 0xff)) - int32_t(257 * ((w >> shift) & 0xff) / 2);
            out |= uint32_t(std::min(255, std::max(0, d) / 128)) << shift;
        }
        return out;
    };
    const double origin[2] = {1.25, 0.75}, extent[2] = {4, 4};
    const double moved[2] = {0.5, 2.0}, movedExtent[2] = {8, 4};
    for (uint16_t bits : {8, 24}) {
        for (uint32_t tile : {0u, 2u}) {
            LaneSource source(bits, 16, 12, bits + tile);
            const auto paint = [&](TestBitmap& destination, const double (&at)[2], const double (&size)[2], bool move) {
                TestContext context;
                EXPECT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                EXPECT_EQ(SetBitmapFiltering(context, 1), 0);
                EXPECT_EQ(SetBitmapSharpness(context, 50), 0);
                const auto frame = [](const double (&o)[2], const double (&e)[2], PathPoint (&p)[3]) {
                    p[0] = {int32_t(o[0] * Px), int32_t(o[1] * Px)};
                    p[1] = {p[0].x + int32_t(e[0] * Px), p[0].y};
                    p[2] = {p[0].x, p[0].y + int32_t(e[1] * Px)};
                };
                PathPoint p[3], q[3];
                frame(move ? origin : at, move ? extent : size, p);
                frame(at, size, q);
                EXPECT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &p[0], &p[1], &p[2], 0,
                                        source.palette.empty() ? nullptr : source.palette.data(), nullptr, nullptr, nullptr, nullptr),
                          0);
                if (move) EXPECT_EQ(SetFillGeometry(context, &q[0], &q[1], &q[2]), 0);
                const PathPoint box[2] = {{0, 0}, {12 * Px, 10 * Px}};
                EXPECT_EQ(FillRectangle(context, box), 0) << context.error();
                if (move) return;
                const Context& c = *context.get();
                ASSERT_GT(c.bitmapFill.kernels.filterTaps[KernelFill], c.bitmapFill.kernels.filterTaps[KernelFillSecond]);
                for (int32_t y = 0; y < 10; ++y) {
                    for (int32_t x = 0; x < 12; ++x) {
                        const uint32_t w = ConvolutionOracle(c, source, tile, x, y, at, size, KernelFill);
                        const uint32_t n = ConvolutionOracle(c, source, tile, x, y, at, size, KernelFillSecond);
                        ASSERT_EQ(destination.pixel(x, y), combine(n, w)) << bits << " tile " << tile << " at " << x << ", " << y;
                    }
                }
            };
            TestBitmap direct(12, 10, 32), viaGeometry(12, 10, 32), there(12, 10, 32);
            paint(direct, origin, extent, false);
            paint(there, moved, movedExtent, false);
            paint(viaGeometry, moved, movedExtent, true);
            for (int32_t y = 0; y < 10; ++y) {
                for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(viaGeometry.pixel(x, y), there.pixel(x, y)) << x << ", " << y;
            }
        }
    }
}

// A uniform source stays uniform through every kernel, plain and sharpened, clamped and repeated: black and
// white exactly (white by the lanes' saturation); other levels stay within one step, since each tap's
// product is truncated (low levels lose) and the weights sum 1.5 per tap above 65536 (high levels gain).
TEST(FilteredFill, ConstantSourceStaysConstant) {
    for (const auto& [texels, extent, sharpness] : {std::tuple{2, 8, 0}, std::tuple{16, 4, 0}, std::tuple{64, 4, 0},
                                                     std::tuple{200, 2, 0}, std::tuple{16, 4, 60}, std::tuple{4, 8, 100}}) {
        for (uint32_t tile : {0u, 2u}) {
            for (uint32_t colour : {0x000000u, 0xffffffu, 0x80ff00u, 0xc81163u}) {
                TestContext context;
                TestBitmap destination(6, 6, 32);
                ASSERT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                TestBitmap source(texels, texels, 24);
                for (int32_t y = 0; y < texels; ++y) {
                    for (int32_t x = 0; x < texels; ++x) std::memcpy(source.row(y) + 3 * x, &colour, 3);
                }
                ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
                ASSERT_EQ(SetBitmapSharpness(context, sharpness), 0);
                const PathPoint p0{Px / 3, Px / 5}, p1{p0.x + extent * Px, p0.y}, p2{p0.x, p0.y + extent * Px};
                ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), tile, &p0, &p1, &p2, 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
                          0);
                const PathPoint box[2] = {{0, 0}, {6 * Px, 6 * Px}};
                ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
                for (int32_t y = 0; y < 6; ++y) {
                    for (int32_t x = 0; x < 6; ++x) {
                        const uint32_t pixel = destination.pixel(x, y);
                        for (uint32_t shift : {0u, 8u, 16u}) {
                            const uint32_t want = (colour >> shift) & 0xff, got = (pixel >> shift) & 0xff;
                            const bool exact = want == 0 || want == 255;
                            ASSERT_TRUE(got == want || (!exact && (got + 1 == want || got == want + 1)))
                                << got << " for " << want << ": " << texels << " " << extent << " " << sharpness << " tile "
                                << tile << " at " << x << ", " << y;
                        }
                        ASSERT_EQ(pixel >> 24, 0u);
                    }
                }
            }
        }
    }
}

// A one-row 8-bit slot whose column c shows 10 c + 5 in blue, one texel per pixel, and a kernel whose x
// phase row 0 weighs one tap alone and y phase row 63 the first row alone: each pixel shows the column
// that tap reads.
struct TapFixture {
    TestContext owner;
    Context& c = *owner.get();
    std::vector<uint8_t> texels;
    std::vector<uint32_t> row = std::vector<uint32_t>(64);

    TapFixture(int32_t width, uint32_t tile, uint32_t taps, uint32_t step) {
        for (int32_t u = 0; u < width; ++u) texels.push_back(uint8_t(10 * u + 5));
        SourceSlot& slot = c.slots.sourceSlots[SlotFill];
        const int64_t reach = int64_t(taps - 1) * step;
        slot = {width, 1, width - 1, 0, 2 * width, 2, uint64_t(std::max<int64_t>(0, width - reach)), 0, 0, 0,
                SourceDepth8Bpp, int32_t(tile)};
        c.slotRowTables[SlotFill][0] = texels.data();
        for (uint32_t i = 0; i < 256; ++i) {
            c.colourAdjustment.adjustedPalette[2 * i] = 257 * i;
            c.colourAdjustment.adjustedPalette[2 * i + 1] = 0;
        }
        FilterKernelState& kernels = c.bitmapFill.kernels;
        kernels.filterTaps[KernelFill] = taps;
        kernels.filterTapStep[KernelFill] = step;
        kernels.repeatTapStepU[KernelFill] = step % uint32_t(width);
        kernels.repeatTapStepV[KernelFill] = 0;
        c.spanIndex = SpanBaseBitmapFiltered + 32 * tile + SourceDepth8Bpp;
    }
    void weigh(uint32_t phase, uint32_t entry) {
        uint8_t* table = c.bitmapFill.kernels.slotKernels[KernelFill] + size_t(phase) * 64 * 8;
        std::memset(table, 0, 64 * 8);
        const uint16_t one[4] = {65535, 65535, 65535, 65535};
        std::memcpy(table + size_t(entry) * 8, one, 8);
    }
    // Pixel k's footprint starts at first + k x pixelStep; its tap `tap` reads the column returned.
    std::vector<int32_t> columns(int32_t first, uint32_t tap, int32_t count, int64_t pixelStep = 1) {
        const uint32_t taps = c.bitmapFill.kernels.filterTaps[KernelFill];
        weigh(0, taps - 1 - tap);
        weigh(63, taps - 1);
        c.slots.slotSteps[SlotFill] = {pixelStep << 32, 0, 0, 0, int64_t(first) * (int64_t{1} << 32), int64_t{63} << 26};
        SetUpFilteredSpan(c);
        c.bitmapFill.bitmapInnerRoutine(c, reinterpret_cast<uint8_t*>(row.data()), 0, count, 0);
        std::vector<int32_t> read;
        for (int32_t k = 0; k < count; ++k) read.push_back(int32_t((row[k] & 0xff) / 10));
        return read;
    }
};

// The columns the taps of a footprint read by tile style: w = 10, 3 taps, step 1 (x direct limit 8, so
// origins 0-7 take the fast path and 8, 9 the general one).
TEST(FilteredSpans, TapAddressingByTileStyle) {
    struct Case {
        uint32_t tile;
        int32_t origin;
        int32_t expected[3];
    };
    const Case cases[] = {
        {TileRepeat, 7, {7, 8, 9}},   {TileRepeat, 8, {8, 9, 0}},  {TileRepeat, 9, {9, 0, 1}}, {TileRepeat, -1, {9, 0, 1}},
        {TileRepeat, -21, {9, 0, 1}}, {TileRepeat, 25, {5, 6, 7}}, {TileClamp, 8, {8, 9, 9}},  {TileClamp, 7, {7, 8, 9}},
        {TileClamp, -2, {0, 0, 0}},   {TileClamp, -1, {0, 0, 1}},  {TileClamp, 12, {9, 9, 9}},
    };
    for (const Case& test : cases) {
        for (uint32_t tap = 0; tap < 3; ++tap) {
            TapFixture fixture(10, test.tile, 3, 1);
            EXPECT_EQ(fixture.columns(test.origin, tap, 1)[0], test.expected[tap])
                << "tile " << test.tile << " origin " << test.origin << " tap " << tap;
        }
    }
    // Along a span the repeat corrects each pixel into the tile: steps of 3 from 8 wrap 8, 1, 4, 7, 0, ...
    TapFixture walk(10, TileRepeat, 3, 1);
    EXPECT_EQ(walk.columns(8, 0, 6, 3), (std::vector<int32_t>{8, 1, 4, 7, 0, 3}));
    TapFixture back(10, TileRepeat, 3, 1);
    EXPECT_EQ(back.columns(1, 2, 5, -4), (std::vector<int32_t>{3, 9, 5, 1, 7}));
    // A tap step of 12 on a width of 10 steps by 2 within the tile; clamped it runs to the last column.
    TapFixture wide(10, TileRepeat, 3, 12);
    EXPECT_EQ(wide.columns(5, 2, 1)[0], 9);
    TapFixture wideClamp(10, TileClamp, 3, 12);
    EXPECT_EQ(wideClamp.columns(-5, 1, 1)[0], 7);
    EXPECT_EQ(TapFixture(10, TileClamp, 3, 12).columns(-5, 2, 1)[0], 9);
    // A tile one texel wide reads column 0 for every tap.
    TapFixture one(1, TileRepeat, 3, 1);
    EXPECT_EQ(one.columns(-7, 2, 3), (std::vector<int32_t>{0, 0, 0}));
}

// The tap routines of a request against the written-out loop: random kernels (2 to 64 taps, steps 1 to 3)
// and footprints inside the bitmap, for every class that has tap code, fill and mask kernels alike.
template <class Road>
void CompareTapCode(Context& c, TapRoutine tap, const uint8_t* block, uint32_t kernel, std::mt19937& random) {
    ASSERT_NE(tap, nullptr);
    TapCodeBlock parameters;
    std::memcpy(&parameters, block, sizeof parameters);
    const FilterKernelView view = GetFilterKernelView(c, kernel);
    for (int trial = 0; trial < 20; ++trial) {
        const FilterPixel at{int32_t(random() % view.directLimitX), int32_t(random() % view.directLimitY), uint32_t(random() % 64),
                             uint32_t(random() % 64)};
        NoOutsideAccounting none(c);
        const FilterSums want = SumFilterFootprint<Road, DirectWalk, DirectWalk>(c, view, at, none);
        const uint8_t* row = (*view.rows)[at.row];
        constexpr uint32_t bytes = FilterTexelBytes(Road::DepthClass);
        const FilterSums got = tap(c, parameters, GetPhaseRow<Road::EntryBytes>(view, at.xPhase), GetPhaseRow<Road::EntryBytes>(view, at.yPhase),
                                   bytes == 0 ? row : row + size_t(at.column) * bytes, bytes == 0 ? uint32_t(at.column) : 0);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "class " << Road::DepthClass << " kernel " << kernel << " taps "
                                                          << view.taps << " step " << view.step;
    }
}

template <uint32_t depthClass>
void CompareClassTapCode(Context& c, std::mt19937& random) {
    c.slots.sourceSlots[SlotFill].sourceFormat = int32_t(depthClass);
    if constexpr (ColourRoad<depthClass>::HasTapCode) {
        GenerateFillTapCode(c);
        CompareTapCode<ColourRoad<depthClass>>(c, c.bitmapFill.bitmapInnerTapRoutine, c.codeBuffer, KernelFill, random);
        GenerateSharpenTapCode(c);
        CompareTapCode<ColourRoad<depthClass>>(c, c.bitmapFill.sharpenTapRoutine, c.bitmapFill.filterCodeBuffers[0],
                                               KernelFillSecond, random);
    }
    c.slots.sourceSlots[SlotMask1].sourceFormat = int32_t(depthClass);
    c.slots.sourceSlots[SlotMask2].sourceFormat = int32_t(depthClass);
    if constexpr (MaskRoad<depthClass, 0>::HasTapCode) {
        GenerateMask1TapCode(c);
        CompareTapCode<MaskRoad<depthClass, 0>>(c, c.bitmapFill.maskTapRoutine1, c.bitmapFill.filterCodeBuffers[1], KernelMask1, random);
        GenerateMask2TapCode(c);
        CompareTapCode<MaskRoad<depthClass, 1>>(c, c.bitmapFill.maskTapRoutine2, c.bitmapFill.filterCodeBuffers[2], KernelMask2, random);
    }
}

TEST(FilteredSpans, TapCodeSumsEqualTheWrittenOutLoop) {
    TestContext owner;
    Context& c = *owner.get();
    std::mt19937 random(17);
    constexpr int32_t width = 250, height = 200;
    std::vector<uint8_t> bits(size_t(width) * 4 * height);
    for (uint8_t& b : bits) b = uint8_t(random());
    for (uint32_t i = 0; i < 512; ++i) c.colourAdjustment.adjustedPalette[i] = random();
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.mask1Map[i] = uint8_t(random()), c.bitmapFill.mask2Map[i] = uint8_t(random());
    for (int trial = 0; trial < 12; ++trial) {
        const uint32_t taps = trial == 0 ? 64 : trial == 1 ? 2 : 2 + random() % 63, step = 1 + random() % 3;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            // Rows bottom-up half the time: a negative row distance.
            const bool bottomUp = trial % 2 != 0;
            for (int32_t y = 0; y < height; ++y) {
                c.slotRowTables[slot][y] = bits.data() + size_t(bottomUp ? height - 1 - y : y) * width * 4;
            }
            c.slots.sourceSlots[slot].width = width;
            c.slots.sourceSlots[slot].height = height;
        }
        FilterKernelState& kernels = c.bitmapFill.kernels;
        for (uint32_t kernel : {0u, 1u, 4u, 5u}) {
            kernels.filterTaps[kernel] = taps;
            kernels.filterTapStep[kernel] = step;
            for (size_t b = 0; b < sizeof kernels.slotKernels[kernel]; b += 2) {
                const uint16_t weight = uint16_t(random());
                std::memcpy(kernels.slotKernels[kernel] + b, &weight, 2);
            }
        }
        const uint64_t limitX = uint64_t(width) - (taps - 1) * step, limitY = uint64_t(height) - (taps - 1) * step;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            c.slots.sourceSlots[slot].directLimitX = limitX;
            c.slots.sourceSlots[slot].directLimitY = limitY;
        }
        kernels.secondKernelLimits[0][0] = limitX;
        kernels.secondKernelLimits[0][1] = limitY;
        CompareClassTapCode<0>(c, random);
        CompareClassTapCode<2>(c, random);
        CompareClassTapCode<3>(c, random);
        CompareClassTapCode<4>(c, random);
        CompareClassTapCode<5>(c, random);
        CompareClassTapCode<6>(c, random);
        CompareClassTapCode<7>(c, random);
    }
}

}  // namespace
}  // namespace gravure
