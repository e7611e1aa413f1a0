#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/filtered_fill_setup.h"
#include "bitmapfill/filtered_outputs.h"
#include "bitmapfill/filtered_spans.h"
#include "context/colour_spaces.h"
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
    bool inks;
    LaneSource(uint16_t bits, int32_t width, int32_t height, uint32_t randomStart, uint32_t compression = 0)
        : bitCount(bits), bitmap(width, height, bits, compression), inks(compression == CompressionCmyk) {
        std::mt19937 random(randomStart);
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
            return {257u * p[0], 257u * p[1], 257u * p[2], inks ? 257u * p[3] : 0};
        }
        }
    }
};

int64_t Address(int64_t n, int64_t size, uint32_t tile) {
    if (tile == TileClamp) return n < 0 ? 0 : n >= size ? size - 1 : n;
    return ((n % size) + size) % size;
}

// The footprint of a kernel around sample point (u, v) in texels: the origin half a footprint back, the
// phases of its fractions and the weights of the kernel table (entry T - 1 - j for tap j).
struct OracleFootprint {
    const Context& c;
    uint32_t kernel, entryBytes, taps, step;
    int64_t c0, r0;
    uint32_t px, py;
    OracleFootprint(const Context& context, uint32_t k, uint32_t bytes, double u, double v)
        : c(context), kernel(k), entryBytes(bytes), taps(context.bitmapFill.kernels.filterTaps[k]),
          step(context.bitmapFill.kernels.filterTapStep[k]) {
        const double reach = double(taps - 1) * step / 2.0;
        u -= reach, v -= reach;
        c0 = int64_t(std::floor(u)), r0 = int64_t(std::floor(v));
        px = uint32_t((u - double(c0)) * 64), py = uint32_t((v - double(r0)) * 64);
    }
    uint32_t weight(uint32_t phase, uint32_t tap) const {
        uint16_t value;
        std::memcpy(&value, c.bitmapFill.kernels.slotKernels[kernel] + (size_t(phase) * 64 + (taps - 1 - tap)) * entryBytes, 2);
        return value;
    }
    int64_t column(uint32_t j) const { return c0 + int64_t(j) * step; }
    int64_t row(uint32_t i) const { return r0 + int64_t(i) * step; }
};

// A 12 x 10 destination under the device matrix with filtering on, and a frame's three points from its
// origin and extent in pixels.
struct FilteredCanvas {
    TestContext context;
    TestBitmap destination{12, 10, 32};
    FilteredCanvas() {
        EXPECT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        EXPECT_EQ(SetBitmapFiltering(context, 1), 0);
    }
};
struct FramePoints {
    PathPoint p0, p1, p2;
    FramePoints(const double (&origin)[2], const double (&extent)[2])
        : p0{int32_t(origin[0] * Px), int32_t(origin[1] * Px)},
          p1{p0.x + int32_t(extent[0] * Px), p0.y},
          p2{p0.x, p0.y + int32_t(extent[1] * Px)} {}
};

// Paints [0, 12) of row y alone, so the span buffer and the mask rows hold that row afterwards.
void PaintRow(Context* context, int32_t y) {
    const PathPoint box[2] = {{0, y * Px}, {12 * Px, (y + 1) * Px}};
    ASSERT_EQ(FillRectangle(context, box), 0) << GetErrorCode(context);
}

uint32_t SaturatingAdd(uint32_t sum, uint64_t lane, uint32_t weight) {
    const uint64_t total = sum + ((lane * weight) >> 16);
    return uint32_t(total > 65535 ? 65535 : total);
}

// The filtered colour of destination pixel (x, y) for an axis-aligned frame at `origin` (pixels) whose
// axes cover `extent` pixels: the footprint T x T, S apart, from the sample point less half a footprint.
uint32_t ConvolutionOracle(const Context& c, LaneSource& source, uint32_t tile, double x, double y, const double origin[2],
                           const double extent[2], uint32_t kernel = KernelFill) {
    const int32_t w = source.bitmap.width(), h = source.bitmap.height();
    const OracleFootprint f(c, kernel, 8, (x + 0.5 - origin[0]) * w / extent[0], (y + 0.5 - origin[1]) * h / extent[1]);
    uint32_t pixel[4] = {};
    for (uint32_t i = 0; i < f.taps; ++i) {
        const int64_t r = Address(f.row(i), h, tile);
        uint32_t row[4] = {};
        for (uint32_t j = 0; j < f.taps; ++j) {
            const std::array<uint32_t, 4> lanes = source.lanes(int32_t(Address(f.column(j), w, tile)), int32_t(r));
            for (int k = 0; k < 4; ++k) row[k] = SaturatingAdd(row[k], lanes[k], f.weight(f.px, j));
        }
        for (int k = 0; k < 4; ++k) pixel[k] = SaturatingAdd(pixel[k], row[k], f.weight(f.py, i));
    }
    return (pixel[0] >> 8) | (pixel[1] >> 8) << 8 | (pixel[2] >> 8) << 16 | (pixel[3] >> 8) << 24;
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

// Ink bitmaps filter their four inks and convert the filtered inks as the unfiltered fill converts a texel
// (cyan controls red, yellow blue, each less the black ink); a uniform ink source shows the unfiltered
// colour.
TEST(FilteredFill, InksConvertAfterFiltering) {
    const double origin[2] = {1.25, 0.75}, extent[2] = {4, 4};
    for (uint32_t tile : {0u, 2u}) {
        FilteredCanvas canvas;
        auto& [context, destination] = canvas;
        LaneSource source(32, 16, 12, 3 + tile, CompressionCmyk);
        const FramePoints f(origin, extent);
        ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &f.p0, &f.p1, &f.p2, 0, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
                  0);
        const PathPoint box[2] = {{0, 0}, {12 * Px, 10 * Px}};
        ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
        const Context& c = *context.get();
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                const uint32_t inks = ConvolutionOracle(c, source, tile, x, y, origin, extent);
                const auto channel = [&](uint32_t ink) {
                    return uint32_t(std::max(0, 255 - int32_t(inks >> (8 * ink) & 0xff) - int32_t(inks >> 24)));
                };
                const uint32_t want = channel(2) | channel(1) << 8 | channel(0) << 16;
                ASSERT_EQ(destination.pixel(x, y) & 0xffffff, want) << "tile " << tile << " at " << x << ", " << y;
            }
        }
    }
    // Uniform inks: the filtered colour is the unfiltered one.
    for (bool filtered : {false, true}) {
        TestContext context;
        TestBitmap destination(4, 4, 32);
        ASSERT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        TestBitmap source(8, 8, 32, CompressionCmyk);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t inks[4] = {40, 100, 255, 20};
                std::memcpy(source.row(y) + 4 * x, inks, 4);
            }
        }
        ASSERT_EQ(SetBitmapFiltering(context, filtered ? 1 : 0), 0);
        const PathPoint p0{0, 0}, p1{2 * Px, 0}, p2{0, 2 * Px};
        ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), 2, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
                  0);
        const PathPoint box[2] = {{0, 0}, {4 * Px, 4 * Px}};
        ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
        EXPECT_EQ(destination.pixel(1, 2) & 0xffffff, 0xc38700u) << filtered;  // red 195, green 135, blue 0
    }
}

// A 32-bit source with its own transparency sums its colours premultiplied by each texel's opacity and
// divides them back by the filtered opacity.
TEST(FilteredFill, OwnTransparencyPremultiplied) {
    const double origin[2] = {1.25, 0.75}, extent[2] = {4, 4};
    for (uint32_t tile : {0u, 2u}) {
        FilteredCanvas canvas;
        TestContext& context = canvas.context;
        LaneSource source(32, 16, 12, 11 + tile);
        const FramePoints f(origin, extent);
        ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile | 0x4000, &f.p0, &f.p1, &f.p2, 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        Context& c = *context.get();
        ASSERT_EQ(GetSourceFormatClass(uint32_t(c.slots.sourceSlots[SlotFill].sourceFormat)), 7u);
        for (int32_t y = 0; y < 10; ++y) {
            PaintRow(context, y);
            for (int32_t x = 0; x < 12; ++x) {
                const OracleFootprint f(c, KernelFill, 8, (x + 0.5 - origin[0]) * 16 / extent[0], (y + 0.5 - origin[1]) * 12 / extent[1]);
                uint32_t sums[4] = {};
                for (uint32_t i = 0; i < f.taps; ++i) {
                    const int64_t r = Address(f.row(i), 12, tile);
                    uint32_t row[4] = {};
                    for (uint32_t j = 0; j < f.taps; ++j) {
                        const uint8_t* texel = source.bitmap.row(int32_t(r)) + 4 * Address(f.column(j), 16, tile);
                        const uint32_t t = texel[3];
                        for (uint32_t k = 0; k < 4; ++k) {
                            const uint64_t lane = k == 3 ? 257u * t * 65535u / 65536 : 257u * texel[k] * (257u * (255 - t)) / 65536;
                            row[k] = SaturatingAdd(row[k], lane, f.weight(f.px, j));
                        }
                    }
                    for (uint32_t k = 0; k < 4; ++k) sums[k] = SaturatingAdd(sums[k], row[k], f.weight(f.py, i));
                }
                const uint32_t t = sums[3] >> 8;
                const uint32_t divisor = t == 255 ? 0 : uint32_t(std::lround(16777216.0 / (257.0 * (255 - t))));
                uint32_t want = t << 24;
                for (uint32_t k = 0; k < 3; ++k) want |= std::min(255u, (sums[k] * divisor) >> 16) << (8 * k);
                ASSERT_EQ(c.spanBuffer[x], want) << "tile " << tile << " at " << x << ", " << y;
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
                if (move) {
                    EXPECT_EQ(SetFillGeometry(context, &q[0], &q[1], &q[2]), 0);
                }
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
                SetAntialiasing(context, colour == 0x80ff00u);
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

// The tap routines of a request against the written-out loop: random kernels (2 to 64 taps, steps 1 to 3,
// weights up to 65535, so lanes saturate) and footprints inside the bitmap, for every class that has tap
// code, fill and mask kernels alike.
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
            // One weight per entry, repeated in the four lanes of the colour kernels' entries.
            const size_t entry = kernel < KernelMask1 ? 8 : 2;
            for (size_t b = 0; b < sizeof kernels.slotKernels[kernel]; b += entry) {
                const uint16_t weight = uint16_t(random());
                for (size_t copy = 0; copy < entry; copy += 2) std::memcpy(kernels.slotKernels[kernel] + b + copy, &weight, 2);
            }
        }
        const uint64_t limitX = uint64_t(width) - (taps - 1) * step, limitY = uint64_t(height) - (taps - 1) * step;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            c.slots.sourceSlots[slot].directLimitX = limitX;
            c.slots.sourceSlots[slot].directLimitY = limitY;
        }
        kernels.secondKernelLimits[0][0] = limitX;
        kernels.secondKernelLimits[0][1] = limitY;
        // The vector tap code of the colour classes, and the plain form it stands for.
        for (uint8_t reference : {0, 1}) {
            c.referenceRoads = reference;
            CompareClassTapCode<0>(c, random);
            CompareClassTapCode<2>(c, random);
            CompareClassTapCode<3>(c, random);
            CompareClassTapCode<4>(c, random);
            CompareClassTapCode<5>(c, random);
            CompareClassTapCode<6>(c, random);
            CompareClassTapCode<7>(c, random);
        }
    }
}

// The value-form sum of a footprint (transparency of classes 0-2 and 7, masks): value x weight in 32 bits
// along a row, (row >> 8) x weight down; the byte is the top one. Texel values by (column, row) in the tile.
template <class Value>
uint32_t ValueOracle(const Context& c, uint32_t kernel, uint32_t entryBytes, uint32_t tile, int32_t w, int32_t h, double u,
                     double v, Value value) {
    const OracleFootprint f(c, kernel, entryBytes, u, v);
    uint32_t pixel = 0;
    for (uint32_t i = 0; i < f.taps; ++i) {
        const int64_t r = Address(f.row(i), h, tile);
        uint32_t row = 0;
        for (uint32_t j = 0; j < f.taps; ++j) row += value(int32_t(Address(f.column(j), w, tile)), int32_t(r)) * f.weight(f.px, j);
        pixel += (row >> 8) * f.weight(f.py, i);
    }
    return pixel >> 24;
}

// A filtered transparency of 8 bits (by its map), of 32 bits with transparency (the fourth byte's map) and
// of 32 bits (the luminance of the colour lanes), plain and sharpened, clamped and repeated: the fourth byte
// of each pixel of the span the blend receives against the value form (and, for 32 bits, the colour lanes
// through the luminance store); a fill that masks by its own transparency has it ORed in.
TEST(FilteredTransparency, AgainstTheConvolution) {
    const double origin[2] = {1.25, 0.75}, extent[2] = {4, 4};
    for (uint32_t tile : {0u, 2u}) {
        for (const auto& [bits, style] : {std::pair{8, 0u}, std::pair{32, 0x8000u}, std::pair{32, 0u}}) {
            for (int32_t sharpness : {0, 40}) {
                for (bool ownMask : {false, true}) {
                    TestContext context;
                    TestBitmap destination(12, 10, 32);
                    ASSERT_EQ(destination.attach(context), 0);
                    test::SetDeviceMatrix(context);
                    // A fill whose own transparency, when it masks, is 0x21 everywhere (or 0x00).
                    TestBitmap fill(1, 1, 32);
                    const uint8_t texel[4] = {10, 20, 30, 0x21};
                    std::memcpy(fill.row(0), texel, 4);
                    const PathPoint f0{0, 0}, f1{12 * Px, 0}, f2{0, 10 * Px};
                    const uint32_t own = ownMask ? 0x80u : 0u;
                    ASSERT_EQ(SetBitmapFill(context, &fill.header, fill.bits.data(), (own | 7) << 8, &f0, &f1, &f2, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
                              0);
                    ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
                    ASSERT_EQ(SetBitmapSharpness(context, sharpness), 0);
                    std::mt19937 random(bits + tile + sharpness);
                    LaneSource lanes(uint16_t(bits), 13, 9, bits + tile + sharpness);
                    TestBitmap& source = lanes.bitmap;
                    uint8_t map[256];
                    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(random());
                    const PathPoint p0{int32_t(origin[0] * Px), int32_t(origin[1] * Px)}, p1{p0.x + 4 * Px, p0.y},
                        p2{p0.x, p0.y + 4 * Px};
                    ASSERT_EQ(SetBitmapTransparency(context, &source.header, source.bits.data(), tile | style, &p0, &p1, &p2, 0,
                                                    map),
                              0);
                    Context& c = *context.get();
                    ASSERT_EQ(c.transparencyKind, 54u);
                    const bool luminance = bits == 32 && style == 0;
                    const auto texelValue = [&](int32_t x, int32_t y) -> uint32_t {
                        const uint8_t* row = source.row(y);
                        return bits == 8 ? map[row[x]] : map[row[4 * x + 3]];
                    };
                    for (int32_t y = 0; y < 10; ++y) {
                        PaintRow(context, y);
                        for (int32_t x = 0; x < 12; ++x) {
                            const double u = (x + 0.5 - origin[0]) * 13 / extent[0], v = (y + 0.5 - origin[1]) * 9 / extent[1];
                            const auto filtered = [&](uint32_t kernel) -> uint32_t {
                                if (!luminance) return ValueOracle(c, kernel, 4, tile, 13, 9, u, v, texelValue);
                                const uint32_t colour = ConvolutionOracle(c, lanes, tile, x, y, origin, extent, kernel);
                                return map[GetLuminanceLevel(c, colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff)];
                            };
                            uint32_t want = filtered(KernelTransparency);
                            if (sharpness > 0) {
                                const int32_t n = int32_t(filtered(KernelTransparencySecond));
                                want = uint32_t(std::clamp(2 * n - int32_t(want), 0, 255));
                            }
                            if (ownMask) want |= 0x21;
                            ASSERT_EQ(c.spanBuffer[x] >> 24, want) << bits << " " << style << " tile " << tile << " sharpness "
                                                                  << sharpness << " own " << ownMask << " at " << x << ", " << y;
                            ASSERT_EQ(c.spanBuffer[x] & 0xffffff, 0x1e140au);
                        }
                    }
                }
            }
        }
    }
}

// Both mask bitmaps (8 bits by the lighten map of the grey palette; 24 and 32 bits with transparency by the
// darken map of green, scaled by the texel's opacity) around a plain and a filtered colour fill, clamped and
// repeated: each row's mask bytes against the value form with the mask kernels.
TEST(FilteredMasks, MaskBytesAgainstTheConvolution) {
    const double origin[2] = {0.75, 1.25}, extent[2] = {4, 2};
    for (uint32_t tile : {0u, 2u}) {
        for (bool filteredFill : {false, true}) {
            for (const auto& [darkBits, darkStyle] : {std::pair{24, 0u}, std::pair{32, 0x8000u}}) {
                TestContext context;
                TestBitmap destination(12, 10, 32);
                ASSERT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                ASSERT_EQ(SetLightenMaskOptions(context, 0.75, 200, 30), 0);
                ASSERT_EQ(SetDarkenMaskOptions(context, 0.5, 180, 0), 0);
                LaneSource light(8, 11, 6, tile + 5), dark(uint16_t(darkBits), 7, 9, tile + 9);
                const PathPoint p0{int32_t(origin[0] * Px), int32_t(origin[1] * Px)};
                const PathPoint p1{p0.x + int32_t(extent[0] * Px), p0.y}, p2{p0.x, p0.y + int32_t(extent[1] * Px)};
                ASSERT_EQ(SetLightenMaskBitmap(context, &light.bitmap.header, light.bitmap.bits.data(), tile, &p0, &p1, &p2, nullptr), 0);
                ASSERT_EQ(SetDarkenMaskBitmap(context, &dark.bitmap.header, dark.bitmap.bits.data(), tile | darkStyle, &p0, &p2, &p1,
                                              nullptr),
                          0);
                ASSERT_EQ(SetBitmapFiltering(context, filteredFill ? 1 : 0), 0);
                TestBitmap fill(3, 3, 24);
                fill.fill(0x60);
                const PathPoint f0{0, 0}, f1{12 * Px, 0}, f2{0, 10 * Px};
                // With the filtered fill, a filtered transparency too: its start and line end run before the masks'.
                ASSERT_EQ(SetBitmapFill(context, &fill.header, fill.bits.data(), filteredFill ? 7 << 8 : 0, &f0, &f1, &f2, 0,
                                        nullptr, nullptr, nullptr, nullptr, nullptr),
                          0);
                if (filteredFill) {
                    ASSERT_EQ(SetBitmapTransparency(context, &light.bitmap.header, light.bitmap.bits.data(), tile, &p0, &p1, &p2,
                                                    0, nullptr),
                              0);
                }
                Context& c = *context.get();
                ASSERT_NE(c.colourAdjustFlags[AdjustMask1], 0);
                ASSERT_NE(c.colourAdjustFlags[AdjustMask2], 0);
                const uint8_t* lightMap = c.bitmapFill.mask1Map;
                const uint8_t* darkMap = c.bitmapFill.mask2Map;
                const auto lightValue = [&](int32_t x, int32_t y) { return uint32_t(lightMap[light.bitmap.row(y)[x]]); };
                const auto darkValue = [&](int32_t x, int32_t y) -> uint32_t {
                    const uint8_t* texel = dark.bitmap.row(y) + (darkBits / 8) * x;
                    const uint32_t m = darkMap[texel[1]];
                    if (darkStyle == 0) return m;
                    return uint32_t(std::lround(m * (255.0 - texel[3]) / 255.0));
                };
                uint32_t seen = 0;
                for (int32_t y = 0; y < 10; ++y) {
                    PaintRow(context, y);
                    for (int32_t x = 0; x < 12; ++x) {
                        // The dark mask's frame swaps the axes: its u runs down and its v across.
                        const double lu = (x + 0.5 - origin[0]) * 11 / extent[0], lv = (y + 0.5 - origin[1]) * 6 / extent[1];
                        const double du = (y + 0.5 - origin[1]) * 7 / extent[1], dv = (x + 0.5 - origin[0]) * 9 / extent[0];
                        const uint32_t wantLight = ValueOracle(c, KernelMask1, 2, tile, 11, 6, lu, lv, lightValue);
                        const uint32_t wantDark = ValueOracle(c, KernelMask2, 2, tile, 7, 9, du, dv, darkValue);
                        ASSERT_EQ(c.bitmapFill.maskBuffers[0][x], wantLight) << "tile " << tile << " at " << x << ", " << y;
                        ASSERT_EQ(c.bitmapFill.maskBuffers[1][x], wantDark) << "tile " << tile << " at " << x << ", " << y;
                        seen |= wantLight | wantDark;
                        if (filteredFill) {
                            const uint32_t index = ValueOracle(c, KernelTransparency, 4, tile, 11, 6, lu, lv, [&](int32_t tx, int32_t ty) {
                                return uint32_t(light.bitmap.row(ty)[tx]);
                            });
                            ASSERT_EQ(c.spanBuffer[x] >> 24, index) << "tile " << tile << " at " << x << ", " << y;
                        }
                    }
                }
                EXPECT_NE(seen, 0u);
            }
        }
    }
}

// Frames of almost no area (taps a sub-sampled step of up to 2^31 texels apart), long thin ones, and a
// source of one texel, filtered, sharpened, as transparency and as masks, with traps enabled: nothing traps
// or reads outside a source, and a one-texel source paints its texel.
TEST(FilteredFill, ExtremeFramesPaintWithoutTraps) {
    const PathPoint frames[][3] = {
        {{0, 0}, {1, 0}, {0, 1}},
        {{Px, Px}, {Px + 3, Px}, {Px, 9 * Px}},
        {{0, 0}, {40000 * Px, 0}, {0, Px / 7}},
        {{-5 * Px, 2 * Px}, {-5 * Px + 3, 2 * Px + 5}, {7 * Px, -4 * Px}},
    };
    for (const auto& frame : frames) {
        for (uint32_t tile : {0u, 2u}) {
            for (int32_t sharpness : {0, 100}) {
                FilteredCanvas canvas;
                TestContext& context = canvas.context;
                LaneSource source(24, 5, 3, 1), mask(8, 3, 7, 2), one(32, 1, 1, 3);
                EXPECT_TRUE(test::RunWithExceptionsUnmasked([&] {
                    ASSERT_EQ(SetBitmapSharpness(context, sharpness), 0);
                    ASSERT_EQ(SetLightenMaskOptions(context, 0.5, 128, 40), 0);
                    ASSERT_EQ(SetLightenMaskBitmap(context, &mask.bitmap.header, mask.bitmap.bits.data(), tile, &frame[0], &frame[1],
                                                   &frame[2], nullptr),
                              0);
                    ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile | 7 << 8, &frame[0],
                                            &frame[1], &frame[2], 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                              0);
                    ASSERT_EQ(SetBitmapTransparency(context, &mask.bitmap.header, mask.bitmap.bits.data(), tile, &frame[0],
                                                    &frame[2], &frame[1], 0, nullptr),
                              0);
                    const PathPoint box[2] = {{0, 0}, {12 * Px, 10 * Px}};
                    ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
                    ASSERT_EQ(SetLightenMaskOptions(context, 0.0, 0, 0), 0);
                    ASSERT_EQ(SetBitmapTransparency(context, &mask.bitmap.header, mask.bitmap.bits.data(), tile, &frame[0],
                                                    &frame[0], &frame[1], 0, nullptr),
                              0);
                    ASSERT_EQ(SetBitmapFill(context, &one.bitmap.header, one.bitmap.bits.data(), tile, &frame[0], &frame[1],
                                            &frame[2], 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                              0);
                    ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
                }));
                const uint32_t texel = Word(one.bitmap.row(0)) & 0xffffff;
                for (int32_t y = 0; y < 10; ++y) {
                    for (int32_t x = 0; x < 12; ++x) {
                        const uint32_t pixel = canvas.destination.pixel(x, y);
                        for (uint32_t shift : {0u, 8u, 16u}) {
                            const int32_t d = int32_t((pixel >> shift) & 0xff) - int32_t((texel >> shift) & 0xff);
                            ASSERT_LE(std::abs(d), 1) << tile << " " << sharpness << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

std::vector<int> startOrder;
RowCursor RecordColourStart(Context&) {
    startOrder.push_back(0);
    return {nullptr, 7};
}
uint8_t* RecordColourLineEnd(Context&, RowCursor) {
    startOrder.push_back(10);
    return nullptr;
}
void RecordSpan(Context& context, uint8_t*, int32_t firstX, int32_t endX, int32_t) {
    // The two mask rows as the wrapped routine finds them.
    startOrder.push_back(100 + context.bitmapFill.maskBuffers[0][firstX] + context.bitmapFill.maskBuffers[1][endX - 1]);
}

// The installers chain the mask wrappers in front of the request's routines (the second mask's first, as
// the selection installs it last), and a mask span writes exactly its span's bytes before the wrapped routine.
TEST(FilteredMasks, InstallersChainStartsLineEndsAndSpans) {
    TestContext owner;
    Context& c = *owner.get();
    std::vector<uint8_t> white(4, 255);
    for (uint32_t slot : {SlotMask1, SlotMask2}) {
        c.slots.sourceSlots[slot] = {1, 1, 0, 0, 2, 2, 0, 0, 0, 0, SourceDepth8Bpp, TileClamp};
        c.slotRowTables[slot][0] = white.data();
        c.bitmapFill.kernels.filterTaps[KernelMask1 + slot - SlotMask1] = 2;
        c.bitmapFill.kernels.filterTapStep[KernelMask1 + slot - SlotMask1] = 1;
        // Weights of 1/2 for both taps in every phase.
        for (uint32_t e = 0; e < 64 * 64; ++e) {
            const uint16_t half = 32768;
            std::memcpy(c.bitmapFill.kernels.slotKernels[KernelMask1 + slot - SlotMask1] + 2 * e, &half, 2);
        }
    }
    for (uint32_t i = 0; i < 256; ++i) c.bitmapFill.mask1Map[i] = 40, c.bitmapFill.mask2Map[i] = 2;
    c.fillStartRoutine = c.savedFillStartRoutine = RecordColourStart;
    c.lineEndRoutine = c.savedLineEndRoutine = RecordColourLineEnd;
    SpanRoutine routine = InstallMask1Routines(c, RecordSpan);
    routine = InstallMask2Routines(c, routine);
    EXPECT_EQ(routine, ClampFilteredSpanSets[SourceDepth8Bpp].mask2Span);
    EXPECT_EQ(c.fillStartRoutine, StartMask2Bitmap);
    EXPECT_EQ(c.savedFillStartRoutine, StartMask2Bitmap);
    EXPECT_EQ(c.bitmapFill.maskFillStartRoutine2, StartMask1Bitmap);
    EXPECT_EQ(c.lineEndRoutine, StepMask2Bitmap);
    EXPECT_EQ(c.bitmapFill.maskLineEndRoutine2, StepMask1Bitmap);
    startOrder.clear();
    EXPECT_EQ(c.fillStartRoutine(c).row, 7);
    c.lineEndRoutine(c, {nullptr, 7});
    std::memset(c.bitmapFill.maskBuffers, 0x55, sizeof c.bitmapFill.maskBuffers);
    uint32_t row[16] = {};
    routine(c, reinterpret_cast<uint8_t*>(row), 3, 6, 0);
    // Each byte is the map's value under two weights of one half: 40 and 2.
    EXPECT_EQ(startOrder, (std::vector<int>{0, 10, 142}));
    for (uint32_t mask = 0; mask < 2; ++mask) {
        for (uint32_t x = 0; x < 10; ++x) {
            const uint32_t want = x >= 3 && x < 6 ? (mask == 0 ? 40 : 2) : 0x55;
            EXPECT_EQ(c.bitmapFill.maskBuffers[mask][x], want) << mask << " " << x;
        }
    }
}

}  // namespace
}  // namespace gravure
