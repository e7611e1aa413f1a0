// The single-tile and mirrored styles of the filtered bitmap fills: which texels the taps of a footprint read,
// which footprints take the fast path, and whole fills against a convolution written out from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/filtered_fill_setup.h"
#include "bitmapfill/filtered_spans.h"
#include "bitmapfill/texture_stepping.h"
#include "context/colour.h"
#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

constexpr int32_t Unit = 16384;  // device units per pixel under the device matrix

// Host colour (red in the low byte) of the outside: blue and green 255, red 0, opaque (a transparent outside
// would make the destination combine by the fourth byte); the PixelColour stored for it.
constexpr uint32_t OutsideHostColour = 0x00ff'ff00u;
constexpr uint32_t OutsidePixel = 0x0000'ffffu;

// The texel an unbounded column (or row) reads in the mirrored tiling.
int64_t MirroredTexel(int64_t n, int64_t size) {
    const int64_t m = ((n % (2 * size)) + 2 * size) % (2 * size);
    return m < size ? m : 2 * size - 1 - m;
}

void PaintBox(TestContext& context, int32_t width, int32_t height) {
    const PathPoint box[2] = {{0, 0}, {width * Unit, height * Unit}};
    const bool kept = test::RunWithExceptionsUnmasked([&] { ASSERT_EQ(FillRectangle(context, box), 0) << context.error(); });
    EXPECT_TRUE(kept);
}

// A 10 x 4 source whose texel (c, r) shows 10c + 5 in blue and 10r + 5 in green, painted one texel per pixel
// under a blur that makes the fill kernel 3 taps of step 1. Destination pixel x (row 0) has its footprint
// origin at column x + first with x phase 16 and at row `row` with y phase 48. One-hot phase rows make each
// pixel show the one texel that a chosen tap and row read (or the outside colour, blue and green 255).
struct TileProbe {
    static constexpr int32_t Width = 10, Height = 4, Pixels = 32;
    static constexpr uint32_t XPhase = 16, YPhase = 48;
    TestContext context;
    TestBitmap destination{Pixels, 1, 32};
    TestBitmap source;
    std::vector<RGBQUAD> palette;
    int32_t first;

    TileProbe(uint16_t bits, uint32_t tile, int32_t firstColumn, int32_t row) : source(Width, Height, bits), first(firstColumn) {
        if (bits == 8) palette.resize(256, RGBQUAD{0, 0, 0, 0});
        for (int32_t r = 0; r < Height; ++r) {
            for (int32_t c = 0; c < Width; ++c) {
                const auto blue = uint8_t(10 * c + 5), green = uint8_t(10 * r + 5);
                if (bits == 8) {
                    source.row(r)[c] = uint8_t(c + Width * r);
                    palette[size_t(c + Width * r)] = {blue, green, 0, 0};
                } else {
                    const uint8_t texel[4] = {blue, green, 0, 0};
                    std::memcpy(source.row(r) + 4 * c, texel, 4);
                }
            }
        }
        EXPECT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        EXPECT_EQ(SetBitmapFiltering(context, 1), 0);
        EXPECT_EQ(SetBitmapBlur(context, 20), 0);
        const PathPoint p0{int32_t((-0.75 - first) * Unit), int32_t((-1.25 - row) * Unit)};
        const PathPoint p1{p0.x + Width * Unit, p0.y}, p2{p0.x, p0.y + Height * Unit};
        EXPECT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), tile, &p0, &p1, &p2, OutsideHostColour,
                                palette.empty() ? nullptr : palette.data(), nullptr, nullptr, nullptr, nullptr),
                  0);
        const FilterKernelState& kernels = context.get()->bitmapFill.kernels;
        EXPECT_EQ(kernels.filterTaps[KernelFill], 3u);
        EXPECT_EQ(kernels.filterTapStep[KernelFill], 1u);
    }
    // Phase row p weighs entry e alone (no entry when e is 64 or more).
    void weigh(uint32_t phase, uint32_t entry) {
        uint8_t* table = context.get()->bitmapFill.kernels.slotKernels[KernelFill] + size_t(phase) * 64 * 8;
        std::memset(table, 0, 64 * 8);
        const uint16_t one[4] = {65535, 65535, 65535, 65535};
        if (entry < 64) std::memcpy(table + size_t(entry) * 8, one, 8);
    }
    // Tap j of each row and row i of each footprint alone; the reflected phases weigh the mirrored entries,
    // as the kernels' symmetry has it. -1 in place of a tap gives a kernel of zeros.
    void weighTaps(int32_t j, int32_t i) {
        const auto none = uint32_t{64};
        weigh(XPhase, j < 0 ? none : uint32_t(2 - j));
        weigh(63 - XPhase, j < 0 ? none : uint32_t(j));
        weigh(YPhase, i < 0 ? none : uint32_t(2 - i));
        weigh(63 - YPhase, i < 0 ? none : uint32_t(i));
    }
    std::vector<uint32_t> paint(int32_t j, int32_t i) {
        weighTaps(j, i);
        PaintBox(context, Pixels, 1);
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < Pixels; ++x) pixels.push_back(destination.pixel(x, 0));
        return pixels;
    }
    // The column and row a pixel shows; -1, -1 for the outside colour.
    static std::array<int32_t, 2> Read(uint32_t pixel) {
        if ((pixel & 0xff) == 255) return {-1, -1};
        return {int32_t(pixel & 0xff) / 10, int32_t((pixel >> 8) & 0xff) / 10};
    }
};

// w = 10, 3 taps, step 1: a low limit of -2, an x direct limit of 8 and an x mirror limit of 18.
TEST(FilteredTileStyles, KernelBookkeeping) {
    TileProbe probe(32, TileMirror, 0, 0);
    const Context& c = *probe.context.get();
    EXPECT_EQ(c.bitmapFill.kernels.singleTileLowLimit[KernelFill], -2);
    EXPECT_EQ(c.slots.sourceSlots[SlotFill].directLimitX, 8u);
    EXPECT_EQ(c.slots.sourceSlots[SlotFill].mirrorLimitX, 18u);
    EXPECT_EQ(c.slots.sourceSlots[SlotFill].directLimitY, 2u);
    EXPECT_EQ(c.slots.sourceSlots[SlotFill].mirrorLimitY, 6u);
    EXPECT_EQ(c.bitmapFill.kernels.mirrorTapStepU[KernelFill], 1);
}

// The values of the rules: single tile -3 and 10 wholly outside (the outside colour's four bytes, whatever
// the weights), -2 reads column 0 alone, 8 columns 8, 9 and one outside tap; mirrored 8 reads 8, 9, 9, 10 the
// reflected footprint 7, 8, 9 (tap 0 at column 9), 18 reads 1, 0, 0. For 32-bit (outside weight) and 8-bit
// (outside as a texel) sources.
TEST(FilteredTileStyles, TapsOfTheGivenFootprints) {
    constexpr int32_t first = -6;
    struct Case {
        uint32_t tile;
        int32_t origin;
        int32_t columns[3];  // -1 outside, -2 the whole pixel outside
    };
    const Case cases[] = {
        {TileSingle, -3, {-2, -2, -2}}, {TileSingle, 10, {-2, -2, -2}}, {TileSingle, -2, {-1, -1, 0}},
        {TileSingle, 8, {8, 9, -1}},    {TileSingle, 0, {0, 1, 2}},     {TileMirror, 8, {8, 9, 9}},
        {TileMirror, 9, {9, 9, 8}},     {TileMirror, 10, {9, 8, 7}},    {TileMirror, 18, {1, 0, 0}},
        {TileMirror, 19, {0, 0, 1}},    {TileMirror, -1, {0, 0, 1}},    {TileMirror, 17, {2, 1, 0}},
    };
    for (uint16_t bits : {32, 8}) {
        for (const Case& test : cases) {
            TileProbe probe(bits, test.tile, first, 0);
            const size_t x = size_t(test.origin - first);
            const bool whole = test.columns[0] == -2;
            EXPECT_EQ(probe.paint(-1, 0)[x] == OutsidePixel, whole) << bits << " bits, tile " << test.tile << " at " << test.origin;
            if (whole) continue;
            for (int32_t j = 0; j < 3; ++j) {
                const std::array<int32_t, 2> read = TileProbe::Read(probe.paint(j, 0)[x]);
                EXPECT_EQ(read[0], test.columns[j]) << bits << " bits, tile " << test.tile << " at " << test.origin << " tap " << j;
                if (test.columns[j] >= 0) {
                    EXPECT_EQ(read[1], 0);
                }
            }
        }
    }
}

// Every footprint origin from -6 to 25 in x and -5 to 11 in y, every tap and row: single tile reads the
// texel inside the tile or the outside colour, and takes the outside colour whole exactly beyond the low
// limit or the far edge; mirrored reads the texel of the mirrored tiling.
TEST(FilteredTileStyles, TapsOfEveryFootprint) {
    constexpr int32_t first = -6;
    for (uint16_t bits : {32, 8}) {
        for (uint32_t tile : {uint32_t{TileSingle}, uint32_t{TileMirror}}) {
            for (int32_t row = -5; row <= 11; ++row) {
                TileProbe probe(bits, tile, first, row);
                const std::vector<uint32_t> zero = probe.paint(-1, -1);
                for (int32_t x = 0; x < TileProbe::Pixels; ++x) {
                    const int32_t c0 = x + first;
                    const bool whole = tile == TileSingle && (c0 < -2 || c0 >= 10 || row < -2 || row >= 4);
                    ASSERT_EQ(zero[size_t(x)], whole ? OutsidePixel : 0u) << bits << " tile " << tile << " at " << c0 << ", " << row;
                }
                for (int32_t i = 0; i < 3; ++i) {
                    for (int32_t j = 0; j < 3; ++j) {
                        const std::vector<uint32_t> pixels = probe.paint(j, i);
                        for (int32_t x = 0; x < TileProbe::Pixels; ++x) {
                            const int32_t c = x + first + j, r = row + i;
                            std::array<int32_t, 2> want{};
                            if (tile == TileMirror) {
                                want = {int32_t(MirroredTexel(c, 10)), int32_t(MirroredTexel(r, 4))};
                            } else {
                                const bool inside = c >= 0 && c < 10 && r >= 0 && r < 4;
                                want = inside ? std::array<int32_t, 2>{c, r} : std::array<int32_t, 2>{-1, -1};
                            }
                            ASSERT_EQ(TileProbe::Read(pixels[size_t(x)]), want)
                                << bits << " bits, tile " << tile << " origin " << x + first << ", " << row << " tap " << j << ", row " << i;
                        }
                    }
                }
            }
        }
    }
}

// The fast path's calls: the footprint's first texel and the phase rows handed to the tap routine.
struct FastCall {
    int32_t column, row;
    uint32_t xPhase, yPhase;
    bool operator==(const FastCall&) const = default;
};
std::vector<FastCall> fastCalls;
const Context* spiedContext;
TapRoutine spiedRoutine;

FilterSums SpyTapRoutine(const Context& context, const TapCodeBlock& block, const uint8_t* xWeights, const uint8_t* yWeights,
                         const uint8_t* texel, uint32_t bitIndex) {
    const SlotRowTable& rows = spiedContext->slotRowTables[SlotFill];
    const uint8_t* kernel = spiedContext->bitmapFill.kernels.slotKernels[KernelFill];
    FastCall call{-1, -1, uint32_t((xWeights - kernel) / 512), uint32_t((yWeights - kernel) / 512)};
    for (int32_t r = 0; r < TileProbe::Height; ++r) {
        if (texel >= rows[r] && texel < rows[r] + 4 * TileProbe::Width) call.column = int32_t((texel - rows[r]) / 4), call.row = r;
    }
    fastCalls.push_back(call);
    return spiedRoutine(context, block, xWeights, yWeights, texel, bitIndex);
}

// Which footprints the fast path sums: single tile only those wholly inside (origins 0 to 7 with w = 10);
// mirrored also those wholly in the reflected half, reflected as a whole (origin 17 - c0, phase 63 - p),
// in either axis, after the span start and each pixel are brought into the period.
TEST(FilteredTileStyles, FastPathFootprints) {
    constexpr int32_t first = -6;
    for (uint32_t tile : {uint32_t{TileSingle}, uint32_t{TileMirror}}) {
        for (int32_t row : {0, 1, 2, 3, 4, 5, 6, -4, -3}) {
            TileProbe probe(32, tile, first, row);
            probe.paint(1, 1);
            Context& c = *probe.context.get();
            SetUpFilteredSpan(c);
            StartFilteredFill(c);
            spiedContext = &c;
            spiedRoutine = c.bitmapFill.bitmapInnerTapRoutine;
            c.bitmapFill.bitmapInnerTapRoutine = SpyTapRoutine;
            fastCalls.clear();
            std::vector<uint32_t> line(TileProbe::Pixels);
            c.bitmapFill.bitmapInnerRoutine(c, reinterpret_cast<uint8_t*>(line.data()), 0, TileProbe::Pixels, 0);
            std::vector<FastCall> want;
            const auto axis = [&](int32_t origin, int32_t size, uint32_t phase, int32_t& at, uint32_t& p) {
                if (tile == TileSingle) {
                    at = origin, p = phase;
                    return origin >= 0 && origin < size - 2;
                }
                const int32_t m = int32_t(((origin % (2 * size)) + 2 * size) % (2 * size));
                if (m < size - 2) {
                    at = m, p = phase;
                    return true;
                }
                if (m >= size && m < 2 * size - 2) {
                    at = 2 * size - 3 - m, p = 63 - phase;
                    return true;
                }
                return false;
            };
            for (int32_t x = 0; x < TileProbe::Pixels; ++x) {
                FastCall call{};
                if (axis(x + first, TileProbe::Width, TileProbe::XPhase, call.column, call.xPhase) &&
                    axis(row, TileProbe::Height, TileProbe::YPhase, call.row, call.yPhase)) {
                    want.push_back(call);
                }
            }
            ASSERT_EQ(fastCalls.size(), want.size()) << "tile " << tile << " row " << row;
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(fastCalls[k], want[k]) << "tile " << tile << " row " << row << " call " << k << ": column "
                                                 << fastCalls[k].column << " row " << fastCalls[k].row << " phases "
                                                 << fastCalls[k].xPhase << ", " << fastCalls[k].yPhase;
            }
            // The spied sums are the routine's, so the row painted through the spy is the row painted before.
            for (int32_t x = 0; x < TileProbe::Pixels; ++x) EXPECT_EQ(line[size_t(x)], probe.destination.pixel(x, 0)) << x;
        }
    }
}

// The reflected footprints rest on it: entry e of phase row p equals entry T - 1 - e of row 63 - p for every
// tap count a row holds (the large ones sum their rows in single precision, where the order of the additions
// shows), in the colour and the mask layouts.
TEST(FilteredTileStyles, PhaseRowsAreSymmetric) {
    TestContext owner;
    Context& c = *owner.get();
    for (const auto& [kernel, slot, bytes] : {std::tuple{KernelFill, SlotFill, 8u}, std::tuple{KernelMask1, SlotMask1, 2u}}) {
        for (int32_t k = 0; k < 400; ++k) {
            const int32_t size = 1 + k % 37;
            const double scale = 0.004 + k * 0.0025;
            c.slots.sourceSlots[slot].width = c.slots.sourceSlots[slot].height = size;
            c.slots.slotFilterScale[slot] = scale * scale * size * size;
            if (kernel == KernelFill) {
                BuildFillFilterKernels(c);
            } else {
                BuildMask1FilterKernel(c);
            }
            const uint32_t taps = c.bitmapFill.kernels.filterTaps[kernel];
            const uint8_t* table = c.bitmapFill.kernels.slotKernels[kernel];
            for (uint32_t p = 0; p < 64; ++p) {
                for (uint32_t e = 0; e < taps; ++e) {
                    ASSERT_EQ(std::memcmp(table + (p * 64 + e) * bytes, table + ((63 - p) * 64 + taps - 1 - e) * bytes, bytes), 0)
                        << "kernel " << kernel << " taps " << taps << " phase " << p << " entry " << e;
                }
            }
        }
    }
}

// A small source of random texels, and the four 16-bit lanes the filtered fetch makes of a texel by the
// rules: palette entries and bytes 257 x each, 5-bit fields round(level x 65535 / 31), and the colour of a
// texel with transparency t premultiplied by its opacity, (257 c x 257 (255 - t)) >> 16, beside (257 t x
// 65535) >> 16.
struct RandomSource {
    uint16_t bits;
    bool transparent;
    TestBitmap bitmap;
    std::vector<RGBQUAD> palette;
    RandomSource(uint16_t bitCount, bool withTransparency, int32_t width, int32_t height, uint32_t randomStart)
        : bits(bitCount), transparent(withTransparency), bitmap(width, height, bitCount, withTransparency ? CompressionTransparency : 0) {
        std::mt19937 random(randomStart);
        if (bits <= 8) {
            for (uint32_t k = 0; k < (1u << bits); ++k) palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
        }
        for (int32_t r = 0; r < height; ++r) {
            for (uint32_t b = 0; b < bitmap.rowBytes(); ++b) bitmap.row(r)[b] = uint8_t(random());
        }
    }
    uint32_t depthClass() const {
        switch (bits) {
        case 1: return 0;
        case 4: return 1;
        case 8: return 2;
        case 16: return 3;
        case 24: return 4;
        default: return transparent ? 7 : 5;
        }
    }
    std::array<uint64_t, 4> lanes(int64_t c, int64_t r) {
        const uint8_t* row = bitmap.row(int32_t(r));
        if (bits <= 8) {
            const uint32_t perByte = 8 / bits, shift = 8 - bits - bits * uint32_t(c % perByte);
            const RGBQUAD& entry = palette[(row[c / perByte] >> shift) & ((1u << bits) - 1)];
            return {257u * entry.rgbBlue, 257u * entry.rgbGreen, 257u * entry.rgbRed, 0};
        }
        if (bits == 16) {
            const uint32_t word = row[2 * c] | uint32_t(row[2 * c + 1]) << 8;
            const auto level = [&](uint32_t shift) { return uint64_t(std::lround(((word >> shift) & 31) * 65535.0 / 31.0)); };
            return {level(0), level(5), level(10), 0};
        }
        const uint8_t* texel = row + (bits / 8) * c;
        if (!transparent) return {257u * texel[0], 257u * texel[1], 257u * texel[2], 0};
        const uint64_t opacity = 257u * (255u - texel[3]);
        return {(257u * texel[0] * opacity) >> 16, (257u * texel[1] * opacity) >> 16, (257u * texel[2] * opacity) >> 16,
                (257u * texel[3] * 65535u) >> 16};
    }
};

// round(2^24 / (257 (255 - t))), 0 for t = 255.
uint64_t Divisor(uint64_t t) { return t == 255 ? 0 : uint64_t(std::lround(16777216.0 / (257.0 * double(255 - t)))); }

// The stored pixel of four lane sums: bytes of lane >> 8 with the fourth 0, or for class 7 the colour lanes
// divided back by the opacity of the fourth.
std::array<uint64_t, 4> StoreLanes(const std::array<uint64_t, 4>& sum, uint32_t depthClass) {
    if (depthClass != 7) return {std::min<uint64_t>(255, sum[0] >> 8), std::min<uint64_t>(255, sum[1] >> 8), std::min<uint64_t>(255, sum[2] >> 8), 0};
    const uint64_t t = sum[3] >> 8, k = Divisor(t);
    return {std::min<uint64_t>(255, (sum[0] * k) >> 16), std::min<uint64_t>(255, (sum[1] * k) >> 16), std::min<uint64_t>(255, (sum[2] * k) >> 16), t};
}

void AddWeighted(std::array<uint64_t, 4>& sum, const std::array<uint64_t, 4>& lanes, uint64_t weight) {
    for (int k = 0; k < 4; ++k) sum[k] = std::min<uint64_t>(65535, sum[k] + ((lanes[k] * weight) >> 16));
}

// A frame placing a width x height source at origin (pixels) with its axes over extent pixels.
struct Frame {
    int32_t width, height;
    double origin[2];
    double extent[2];
    int32_t maxTaps;
};

// The footprint of destination pixel (x, y) under a kernel of the context, for a frame over a w x h slot:
// the sample point less half the footprint gives the first column and row, its fractions the phases; tap j
// of a row weighs entry T - 1 - j of the phase row.
struct Footprint {
    int64_t taps, step, reach, c0, r0;
    uint32_t xPhase, yPhase;
    const uint8_t* table;
    uint32_t entryBytes;
    Footprint(const Context& c, uint32_t kernel, uint32_t bytes, const Frame& f, int64_t w, int64_t h, int32_t x, int32_t y)
        : taps(c.bitmapFill.kernels.filterTaps[kernel]),
          step(c.bitmapFill.kernels.filterTapStep[kernel]),
          reach((taps - 1) * step),
          table(c.bitmapFill.kernels.slotKernels[kernel]),
          entryBytes(bytes) {
        const double u = (x + 0.5 - f.origin[0]) * double(w) / f.extent[0] - double(reach) / 2.0;
        const double v = (y + 0.5 - f.origin[1]) * double(h) / f.extent[1] - double(reach) / 2.0;
        c0 = int64_t(std::floor(u)), r0 = int64_t(std::floor(v));
        xPhase = uint32_t((u - double(c0)) * 64), yPhase = uint32_t((v - double(r0)) * 64);
    }
    uint64_t weight(uint32_t phase, int64_t tap) const {
        uint16_t entry;
        std::memcpy(&entry, table + (size_t(phase) * 64 + size_t(taps - 1 - tap)) * entryBytes, 2);
        return entry;
    }
};

// The colour-form sums of destination pixel (x, y) through kernel `kernel` of the context, written out from
// the rules: mirrored, each tap reads the texel of the mirrored tiling; single tile, a footprint beyond an
// edge is wholly outside, and one crossing an edge takes the outside lanes as a texel (classes 0-2) or counts
// the outside taps' weight W and scales the inside sums up by the inside share (classes 3-7).
struct LaneSums {
    bool whole, byWeight;
    std::array<uint64_t, 4> sum;
    uint64_t outsideWeight;
};
LaneSums SumLanes(const Context& c, RandomSource& source, uint32_t tile, uint32_t kernel, const Frame& f, int32_t x, int32_t y,
                  const std::array<uint64_t, 4>& outside) {
    const int64_t w = f.width, h = f.height;
    const Footprint at(c, kernel, 8, f, w, h, x, y);
    const int64_t taps = at.taps, step = at.step, reach = at.reach, c0 = at.c0, r0 = at.r0;
    const bool single = tile == TileSingle;
    LaneSums result{single && (c0 >= w || r0 >= h || c0 < -reach || r0 < -reach), false, {}, 0};
    if (result.whole) return result;
    const uint32_t depthClass = source.depthClass();
    const bool inside = c0 >= 0 && c0 < w - reach && r0 >= 0 && r0 < h - reach;
    const bool byWeight = result.byWeight = single && depthClass >= 3 && !inside;
    // The texel an unbounded index reads, -1 outside a single tile.
    const auto address = [&](int64_t n, int64_t size) { return !single ? MirroredTexel(n, size) : n >= 0 && n < size ? n : -1; };
    // An outside row or tap: its weight counted, or the outside lanes in place of its texels.
    const auto takeOutside = [&](std::array<uint64_t, 4>& into, uint64_t& weightSum, uint64_t weight) {
        if (byWeight) {
            weightSum = std::min<uint64_t>(65535, weightSum + weight);
        } else {
            AddWeighted(into, outside, weight);
        }
    };
    std::array<uint64_t, 4>& sum = result.sum;
    uint64_t& outsideWeight = result.outsideWeight;
    for (int64_t i = 0; i < taps; ++i) {
        const uint64_t yWeight = at.weight(at.yPhase, i);
        const int64_t r = address(r0 + i * step, h);
        if (r < 0) {
            takeOutside(sum, outsideWeight, yWeight);
            continue;
        }
        std::array<uint64_t, 4> row{};
        uint64_t rowWeight = 0;
        for (int64_t j = 0; j < taps; ++j) {
            const uint64_t xWeight = at.weight(at.xPhase, j);
            const int64_t col = address(c0 + j * step, w);
            if (col >= 0) {
                AddWeighted(row, source.lanes(col, r), xWeight);
            } else {
                takeOutside(row, rowWeight, xWeight);
            }
        }
        AddWeighted(sum, row, yWeight);
        outsideWeight = std::min<uint64_t>(65535, outsideWeight + ((rowWeight * yWeight) >> 16));
    }
    if (byWeight) {
        const uint64_t k = Divisor(outsideWeight >> 8);
        for (size_t l = 0; l < 4; ++l) sum[l] = 257 * std::min<uint64_t>(255, (sum[l] * (l < 3 || depthClass == 7 ? k : 256)) >> 16);
    }
    return result;
}

// The fill's stored pixel: the outside colour's four bytes whole; under the outside weight the stored pixel
// mixed with the outside colour by W, for class 7 premultiplied first and divided back after.
uint32_t Convolve(const Context& c, RandomSource& source, uint32_t tile, uint32_t kernel, const Frame& f, int32_t x, int32_t y,
                  uint32_t outsidePixel) {
    std::array<uint64_t, 4> outside{};
    for (int k = 0; k < 4; ++k) outside[size_t(k)] = 257 * ((outsidePixel >> (8 * k)) & 0xff);
    const LaneSums sums = SumLanes(c, source, tile, kernel, f, x, y, outside);
    if (sums.whole) return outsidePixel;
    const uint32_t depthClass = source.depthClass();
    std::array<uint64_t, 4> pixel = StoreLanes(sums.sum, depthClass);
    if (sums.byWeight) {
        const uint64_t weight = sums.outsideWeight;
        std::array<uint64_t, 4> mixed{};
        for (size_t l = 0; l < 4; ++l) {
            const uint64_t stored = depthClass != 7 ? 257 * pixel[l]
                                    : l < 3     ? (257 * pixel[l] * 257 * (255 - pixel[3])) >> 16
                                                : (257 * pixel[3] * 65535) >> 16;
            mixed[l] = std::min<uint64_t>(65535, ((outside[l] * weight) >> 16) + ((stored * (65535 - weight)) >> 16));
        }
        if (depthClass == 7) {
            pixel = StoreLanes(mixed, 7);
        } else {
            for (size_t l = 0; l < 4; ++l) pixel[l] = mixed[l] >> 8;
        }
    }
    return uint32_t(pixel[0] | pixel[1] << 8 | pixel[2] << 16 | pixel[3] << 24);
}

// The transparency byte of a colour-form transparency bitmap (16 to 32 bits): the map's entry of the
// luminance of the stored colour; under the outside weight round(Tp (255 - W8) / 255) + round(outside W8 /
// 255); the outside byte whole.
uint32_t ConvolveLuminance(const Context& c, RandomSource& source, uint32_t tile, const Frame& f, int32_t x, int32_t y, uint32_t outside) {
    const LaneSums sums = SumLanes(c, source, tile, KernelTransparency, f, x, y, {});
    if (sums.whole) return outside;
    const auto byte = [&](size_t l) { return uint32_t(std::min<uint64_t>(255, sums.sum[l] >> 8)); };
    const uint32_t level = (c.greyTables[0][byte(2)] + c.greyTables[1][byte(1)] + c.greyTables[2][byte(0)]) >> 24;
    uint32_t t = c.bitmapFill.transparencyMap[level];
    if (sums.byWeight) {
        const auto share = uint32_t(sums.outsideWeight >> 8);
        t = (2 * t * (255 - share) + 255) / 510 + (2 * outside * share + 255) / 510;
    }
    return t;
}

constexpr int32_t PaintedWidth = 16, PaintedHeight = 12;

const Frame ConvolutionFrames[] = {
    {6, 5, {2.25, 1.5}, {3, 2.5}, 64},     // 2x: 4 taps
    {7, 9, {1.75, -0.5}, {28, 18}, 64},    // magnified: 2 taps
    {20, 16, {0.5, 1.0}, {5, 4}, 64},      // 4x: 8 taps
    {24, 24, {3.0, 2.0}, {3, 3}, 8},       // 8x sub-sampled: 9 taps of step 2
    {2, 3, {5.0, 4.0}, {1, 1.5}, 64},      // 4 taps over a tile 2 wide and 3 high
    {3, 3, {0.5, 0.25}, {0.25, 0.25}, 6},  // 7 taps of step 4 on a tile 3 wide: mirrored tap step -2
    {1, 4, {2.0, 1.0}, {0.5, 2}, 64},      // 4 taps on a tile one texel wide: mirrored tap step -1
    {6, 5, {-117.75, -98.5}, {3, 2.5}, 64},  // the first frame 20 double periods to the left and up
};

// Paints the source on the frame over the whole destination, traps enabled.
void PaintFrame(TestContext& context, TestBitmap& destination, RandomSource& source, uint32_t tile, const Frame& f, uint32_t outsideHost) {
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
    ASSERT_EQ(SetMaxFilterTaps(context, f.maxTaps), 0);
    const PathPoint p0{int32_t(f.origin[0] * Unit), int32_t(f.origin[1] * Unit)};
    const PathPoint p1{p0.x + int32_t(f.extent[0] * Unit), p0.y}, p2{p0.x, p0.y + int32_t(f.extent[1] * Unit)};
    // A source with transparency reads it when the style combines by the fill's own transparency.
    const uint32_t style = tile | (source.transparent ? 0x40u << 8 : 0u);
    ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), style, &p0, &p1, &p2, outsideHost,
                            source.palette.empty() ? nullptr : source.palette.data(), nullptr, nullptr, nullptr, nullptr),
              0);
    PaintBox(context, PaintedWidth, PaintedHeight);
}

// After a paint, the request's span routine run again row by row into a work area: the stored pixels
// before the destination combines them (a source with transparency is combined by its fourth byte).
std::vector<uint32_t> RunSpanRows(Context& c) {
    SetUpFilteredSpan(c);
    RowCursor cursor = StartFilteredFill(c);
    EXPECT_EQ(cursor.row, 0);
    std::vector<uint32_t> pixels(size_t{PaintedWidth} * PaintedHeight);
    for (int32_t y = 0; y < PaintedHeight; ++y) {
        c.bitmapFill.bitmapInnerRoutine(c, reinterpret_cast<uint8_t*>(pixels.data() + size_t(y) * PaintedWidth), 0, PaintedWidth, y);
        StepAffineBitmapFill(c, cursor);
    }
    return pixels;
}

// A fill painted on a frame over the whole destination through the exports, the settings made first, and
// the pixels its span routine stores.
struct PaintedFill {
    TestContext context;
    TestBitmap destination{PaintedWidth, PaintedHeight, 32};
    std::vector<uint32_t> stored;
    PaintedFill(RandomSource& source, uint32_t tile, const Frame& f, uint32_t outsideHost, int32_t sharpness = 0, double brightness = 0.0) {
        EXPECT_EQ(SetBitmapSharpness(context, sharpness), 0);
        EXPECT_EQ(SetBrightness(context, brightness), 0);
        PaintFrame(context, destination, source, tile, f, outsideHost);
        stored = RunSpanRows(*context.get());
    }
    const Context& c() const { return *context.get(); }
    uint32_t at(int32_t x, int32_t y) const { return stored[size_t(y) * PaintedWidth + size_t(x)]; }
};

// Filtered fills of small sources, single tile and mirrored, at 1, 4, 8, 16, 24 and 32 bits and 32 bits with
// transparency, minified (one sub-sampled), magnified and over a tile narrower than the footprint, against
// the convolution pixel by pixel, exactly; painted through the exports (the source with transparency
// checked in the stored pixels its span routine makes).
TEST(FilteredTileStyles, FillsAgainstTheConvolution) {
    constexpr uint32_t outsideHost = 0x00'3c'a0'e1u;  // opaque: red e1, green a0, blue 3c
    const uint32_t outsidePixel = ToPixelColour(outsideHost);
    for (const auto& [bits, transparent] : {std::pair{1, false}, std::pair{4, false}, std::pair{8, false}, std::pair{16, false},
                                            std::pair{24, false}, std::pair{32, false}, std::pair{32, true}}) {
        for (const Frame& f : ConvolutionFrames) {
            for (uint32_t tile : {uint32_t{TileSingle}, uint32_t{TileMirror}}) {
                RandomSource source(uint16_t(bits), transparent, f.width, f.height, uint32_t(bits * 7 + tile + f.width));
                PaintedFill fill(source, tile, f, outsideHost);
                const Context& c = fill.c();
                if (f.width == 1) {
                    // Both x limits 0 and a mirrored tap step of -1: every pixel walks, every tap reads column 0.
                    EXPECT_EQ(c.slots.sourceSlots[SlotFill].directLimitX, 0u);
                    EXPECT_EQ(c.slots.sourceSlots[SlotFill].mirrorLimitX, 0u);
                    EXPECT_EQ(c.bitmapFill.kernels.mirrorTapStepU[KernelFill], -1);
                }
                for (int32_t y = 0; y < PaintedHeight; ++y) {
                    for (int32_t x = 0; x < PaintedWidth; ++x) {
                        if (!transparent) {
                            ASSERT_EQ(fill.destination.pixel(x, y), fill.at(x, y)) << x << ", " << y;
                        }
                        ASSERT_EQ(fill.at(x, y), Convolve(c, source, tile, KernelFill, f, x, y, outsidePixel))
                            << bits << " bits" << (transparent ? " with transparency" : "") << ", " << f.width << " x " << f.height
                            << ", tile " << tile << ", taps " << c.bitmapFill.kernels.filterTaps[KernelFill] << " at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

// A three-point frame in pixels: the origin and the ends of the two axes.
struct SkewFrame {
    double origin[2], uEnd[2], vEnd[2];
};

// Paints a mirrored source on a skewed frame, sharpened or not, and returns the pixels the span routine
// stores, with the fast path as it is or, when `general`, with every limit at 0 so that each footprint
// walks the general path.
std::vector<uint32_t> PaintMirrored(RandomSource& source, const SkewFrame& f, int32_t sharpness, int32_t maxTaps, bool general) {
    TestContext context;
    TestBitmap destination(PaintedWidth, PaintedHeight, 32);
    EXPECT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    EXPECT_EQ(SetBitmapFiltering(context, 1), 0);
    EXPECT_EQ(SetBitmapSharpness(context, sharpness), 0);
    EXPECT_EQ(SetMaxFilterTaps(context, maxTaps), 0);
    const auto point = [](const double (&at)[2]) { return PathPoint{int32_t(std::lround(at[0] * Unit)), int32_t(std::lround(at[1] * Unit))}; };
    const PathPoint p0 = point(f.origin), p1 = point(f.uEnd), p2 = point(f.vEnd);
    const uint32_t style = TileMirror | (source.transparent ? 0x40u << 8 : 0u);
    EXPECT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), style, &p0, &p1, &p2, 0,
                            source.palette.empty() ? nullptr : source.palette.data(), nullptr, nullptr, nullptr, nullptr),
              0);
    PaintBox(context, PaintedWidth, PaintedHeight);
    Context& c = *context.get();
    if (general) {
        SourceSlot& slot = c.slots.sourceSlots[SlotFill];
        slot.directLimitX = slot.directLimitY = slot.mirrorLimitX = slot.mirrorLimitY = 0;
        for (uint64_t& limit : c.bitmapFill.kernels.secondKernelLimits[0]) limit = 0;
    }
    return RunSpanRows(c);
}

// Footprints read by the fast path, direct or reflected in either axis, give exactly the sums of the
// general path's reflecting walk: skewed frames (every phase), sharpened (the second kernel has limits of
// its own), sub-sampled.
TEST(FilteredTileStyles, ReflectedFastPathEqualsTheGeneralPath) {
    const SkewFrame frames[] = {
        {{1.3, 0.7}, {7.1, 2.9}, {-0.8, 6.2}},
        {{-2.0, 3.5}, {4.0, 3.5}, {-2.0, -1.5}},  // the v axis running down: reflected rows
        {{0.4, 0.6}, {3.2, -0.5}, {1.4, 3.1}},
    };
    for (const auto& [bits, transparent] : {std::pair{8, false}, std::pair{1, false}, std::pair{16, false}, std::pair{24, false},
                                            std::pair{32, true}}) {
        for (const SkewFrame& f : frames) {
            for (const auto& [sharpness, maxTaps] : {std::pair{0, 64}, std::pair{40, 64}, std::pair{0, 5}}) {
                RandomSource source(uint16_t(bits), transparent, 12, 10, uint32_t(bits + sharpness + maxTaps));
                const std::vector<uint32_t> fast = PaintMirrored(source, f, sharpness, maxTaps, false);
                ASSERT_EQ(fast, PaintMirrored(source, f, sharpness, maxTaps, true))
                    << bits << " bits, sharpness " << sharpness << ", taps at most " << maxTaps << ", frame at " << f.origin[0];
            }
        }
    }
}

// Sharpened fills, both styles: per byte min(255, max(0, 257 n - floor(257 w / 2)) / 128) of the second
// kernel's pixel n and the widened kernel's w, both from the convolution; single-tile pixels wholly outside
// in both passes keep the outside colour.
TEST(FilteredTileStyles, SharpenedAgainstTheConvolution) {
    constexpr uint32_t outsideHost = 0x00'80'20'f0u;
    const uint32_t outsidePixel = ToPixelColour(outsideHost);
    const auto combine = [](uint32_t n, uint32_t w) {
        uint32_t out = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const int32_t d = int32_t(257 * ((n >> shift) & 0xff)) - int32_t(257 * ((w >> shift) & 0xff) / 2);
            out |= uint32_t(std::min(255, std::max(0, d) / 128)) << shift;
        }
        return out;
    };
    for (uint16_t bits : {8, 24}) {
        for (const Frame& f : ConvolutionFrames) {
            for (uint32_t tile : {uint32_t{TileSingle}, uint32_t{TileMirror}}) {
                RandomSource source(bits, false, f.width, f.height, uint32_t(bits + tile + f.height));
                PaintedFill fill(source, tile, f, outsideHost, 60);
                const Context& c = fill.c();
                for (int32_t y = 0; y < PaintedHeight; ++y) {
                    for (int32_t x = 0; x < PaintedWidth; ++x) {
                        const uint32_t w = Convolve(c, source, tile, KernelFill, f, x, y, outsidePixel);
                        const uint32_t n = Convolve(c, source, tile, KernelFillSecond, f, x, y, outsidePixel);
                        ASSERT_EQ(fill.destination.pixel(x, y), combine(n, w)) << bits << " bits, tile " << tile << ", " << f.width
                                                                               << " x " << f.height << " at " << x << ", " << y;
                        ASSERT_EQ(fill.at(x, y), combine(n, w));
                        if (w == outsidePixel && n == outsidePixel) {
                            EXPECT_EQ(fill.at(x, y), outsidePixel);
                        }
                    }
                }
            }
        }
    }
}

// A uniform source stays uniform through every kernel, plain and sharpened, in both styles; on a single tile
// whose outside colour is the source's, also where footprints cross the edge or lie beyond it. Black and
// white exactly; other levels within one step (truncated products lose, weights summing above 1 gain), and
// where a sharpened footprint crosses the edge of a single tile within three (2n - w of two passes each
// within one, rescaled differently).
TEST(FilteredTileStyles, ConstantSourceStaysConstant) {
    for (const auto& [texels, extent, sharpness] : {std::tuple{2, 8.0, 0}, std::tuple{16, 4.0, 0}, std::tuple{64, 4.0, 0},
                                                     std::tuple{200, 2.0, 0}, std::tuple{16, 4.0, 60}, std::tuple{4, 8.0, 100},
                                                     std::tuple{24, 1.5, 0}}) {
        for (uint32_t tile : {uint32_t{TileSingle}, uint32_t{TileMirror}}) {
            for (uint32_t colour : {0x000000u, 0xffffffu, 0x80ff00u, 0xc81163u, 0x010203u}) {
                // 24 bits for the sizes that are multiples of 4, 32 for the others.
                TestBitmap source(texels, texels, texels % 4 == 0 ? 24 : 32);
                const uint32_t texelBytes = source.header.biBitCount / 8u;
                for (int32_t r = 0; r < texels; ++r) {
                    for (uint32_t b = 0; b < uint32_t(texels) * texelBytes; ++b) {
                        const uint32_t channel = b % texelBytes;
                        source.row(r)[b] = uint8_t(channel < 3 ? colour >> (8 * channel) : 0);
                    }
                }
                TestContext context;
                ASSERT_EQ(SetBitmapSharpness(context, sharpness), 0);
                ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
                TestBitmap destination(PaintedWidth, PaintedHeight, 32);
                ASSERT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                const PathPoint p0{3 * Unit + Unit / 3, 2 * Unit + Unit / 5};
                const PathPoint p1{p0.x + int32_t(extent * Unit), p0.y + Unit / 7}, p2{p0.x - Unit / 9, p0.y + int32_t(extent * Unit)};
                ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), tile, &p0, &p1, &p2, ToPixelColour(colour), nullptr,
                                        nullptr, nullptr, nullptr, nullptr),
                          0);
                PaintBox(context, PaintedWidth, PaintedHeight);
                for (int32_t y = 0; y < PaintedHeight; ++y) {
                    for (int32_t x = 0; x < PaintedWidth; ++x) {
                        const uint32_t pixel = destination.pixel(x, y);
                        for (uint32_t shift : {0u, 8u, 16u}) {
                            const uint32_t want = (colour >> shift) & 0xff, got = (pixel >> shift) & 0xff;
                            const bool exact = want == 0 || want == 255;
                            const int32_t slack = exact ? 0 : tile == TileSingle && sharpness > 0 ? 3 : 1;
                            ASSERT_LE(std::abs(int32_t(got) - int32_t(want)), slack)
                                << got << " for " << want << ": " << texels << " texels over " << extent << ", sharpness " << sharpness
                                << ", tile " << tile << " at " << x << ", " << y;
                        }
                        ASSERT_EQ(pixel >> 24, 0u);
                    }
                }
            }
        }
    }
}

// The value form of a slot's kernel, written out from the rules: each row sums value x x weight, the pixel
// (row sum >> 8) x y weight, the byte is the sum >> 24. Mirrored, taps read the mirrored tiling; single tile,
// a footprint beyond an edge gives `outside` whole (0 for a mask), an outside tap adds outside x x weight and
// an outside row (outside x 256) x y weight (nothing for a mask).
template <class Value>
uint32_t ConvolveValues(const Context& c, uint32_t kernel, uint32_t slot, uint32_t entryBytes, uint32_t tile, const Frame& f,
                        int32_t x, int32_t y, uint64_t outside, Value value) {
    const int64_t w = c.slots.sourceSlots[slot].width, h = c.slots.sourceSlots[slot].height;
    const Footprint at(c, kernel, entryBytes, f, w, h, x, y);
    const int64_t taps = at.taps, step = at.step, reach = at.reach, c0 = at.c0, r0 = at.r0;
    const auto weight = [&](uint32_t phase, int64_t tap) { return at.weight(phase, tap); };
    if (tile == TileSingle && (c0 >= w || r0 >= h || c0 < -reach || r0 < -reach)) return uint32_t(outside);
    uint64_t sum = 0;
    for (int64_t i = 0; i < taps; ++i) {
        const int64_t r = tile == TileMirror ? MirroredTexel(r0 + i * step, h) : r0 + i * step;
        uint64_t row = 0;
        if (r < 0 || r >= h) {
            row = outside << 16;
        } else {
            for (int64_t j = 0; j < taps; ++j) {
                const int64_t col = tile == TileMirror ? MirroredTexel(c0 + j * step, w) : c0 + j * step;
                row += (col >= 0 && col < w ? value(col, r) : outside) * weight(at.xPhase, j);
            }
        }
        sum += (row >> 8) * weight(at.yPhase, i);
    }
    return uint32_t(sum >> 24);
}

// The filtered transparency and the first mask bitmap, single tile and mirrored, from their span routines set
// up and started as a request does them, against the convolutions: at 8 bits the value form, the outside
// byte as a texel; at 16 and 24 bits the luminance of the colour form under the outside weight, the outside
// byte mixed in; wholly outside the outside byte, the colour bytes kept. The mask's outside adds nothing,
// and a mask byte wholly outside is 0.
TEST(FilteredTileStyles, TransparencyAndMaskAgainstTheConvolution) {
    constexpr uint8_t outsideTransparency = 0xa7;
    for (const Frame& f : ConvolutionFrames) {
        for (const auto& [tile, transparencyBits] : {std::pair{TileSingle, 8}, std::pair{TileMirror, 8}, std::pair{TileSingle, 24},
                                                     std::pair{TileMirror, 24}, std::pair{TileSingle, 16}}) {
            TestContext context;
            TestBitmap destination(PaintedWidth, PaintedHeight, 32);
            ASSERT_EQ(destination.attach(context), 0);
            test::SetDeviceMatrix(context);
            ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
            ASSERT_EQ(SetMaxFilterTaps(context, f.maxTaps), 0);
            RandomSource transparency(uint16_t(transparencyBits), false, f.width, f.height, tile + 3);
            RandomSource mask(8, false, f.width, f.height, tile + 5);
            RandomSource colour(24, false, 4, 4, 9);
            const PathPoint p0{int32_t(f.origin[0] * Unit), int32_t(f.origin[1] * Unit)};
            const PathPoint p1{p0.x + int32_t(f.extent[0] * Unit), p0.y}, p2{p0.x, p0.y + int32_t(f.extent[1] * Unit)};
            ASSERT_EQ(SetLightenMaskBitmap(context, &mask.bitmap.header, mask.bitmap.bits.data(), tile, &p0, &p1, &p2, mask.palette.data()), 0);
            ASSERT_EQ(SetBitmapTransparency(context, &transparency.bitmap.header, transparency.bitmap.bits.data(), tile, &p0, &p1, &p2,
                                            outsideTransparency, nullptr),
                      0);
            ASSERT_EQ(SetBitmapFill(context, &colour.bitmap.header, colour.bitmap.bits.data(), TileRepeat, &p0, &p1, &p2, 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
                      0);
            PaintBox(context, PaintedWidth, PaintedHeight);
            Context& c = *context.get();
            ASSERT_EQ(c.transparencyKind, 54u);  // the filtered bitmap transparency
            const FilteredSpanSet& transparencySet = GetFilteredSpanSet(tile, transparency.depthClass());
            const FilteredSpanSet& maskSet = GetFilteredSpanSet(tile, SourceDepth8Bpp);
            // The transparency's output routine and the mask's tap code as a request sets them up, slot 1's and
            // slot 2's rows started as a request starts them, half a footprint back, and stepped by hand.
            // The maps are random, so every texel counts.
            SetUpFilteredTransparency(c);
            BuildTransparencyFilterKernel(c);
            GenerateMask1TapCode(c);
            std::mt19937 random(tile + 11);
            for (uint32_t k = 0; k < 256; ++k) c.bitmapFill.transparencyMap[k] = uint8_t(random()), c.bitmapFill.mask1Map[k] = uint8_t(random());
            for (const auto& [slot, kernel] : {std::pair{SlotTransparency, KernelTransparency}, std::pair{SlotMask1, KernelMask1}}) {
                StartSlotAffineRows(c, slot, 0);
                const FilterKernelState& kernels = c.bitmapFill.kernels;
                const int64_t half = int64_t(kernels.filterTaps[kernel] - 1) * kernels.filterTapStep[kernel] << 31;
                c.slots.slotSteps[slot].rowU -= half;
                c.slots.slotSteps[slot].rowV -= half;
            }
            std::vector<uint32_t> pixels(PaintedWidth);
            std::vector<uint8_t> bytes(PaintedWidth + 2, 0x5a);
            for (int32_t y = 0; y < PaintedHeight; ++y) {
                for (int32_t x = 0; x < PaintedWidth; ++x) pixels[size_t(x)] = 0x00c0ffeeu + uint32_t(x);
                transparencySet.transparencyIntoSpan(c, reinterpret_cast<uint8_t*>(pixels.data()), 0, PaintedWidth, y);
                maskSet.mask1Bytes(c, bytes.data() + 1, 0, PaintedWidth, y);
                for (uint32_t slot : {uint32_t{SlotTransparency}, uint32_t{SlotMask1}}) {
                    SlotStep& rows = c.slots.slotSteps[slot];
                    rows.rowU = AddFixed(rows.rowU, rows.duDy);
                    rows.rowV = AddFixed(rows.rowV, rows.dvDy);
                }
                for (int32_t x = 0; x < PaintedWidth; ++x) {
                    const uint32_t t =
                        transparencyBits == 8
                            ? ConvolveValues(c, KernelTransparency, SlotTransparency, 4, tile, f, x, y, outsideTransparency,
                                             [&](int64_t col, int64_t r) {
                                                 return uint64_t(c.bitmapFill.transparencyMap[transparency.bitmap.row(int32_t(r))[col]]);
                                             })
                            : ConvolveLuminance(c, transparency, tile, f, x, y, outsideTransparency);
                    ASSERT_EQ(pixels[size_t(x)], 0x00c0ffeeu + uint32_t(x) + (t << 24)) << transparencyBits << " bits, tile " << tile << ", " << f.width << " x "
                                                                                        << f.height << " at " << x << ", " << y;
                    const uint32_t m = ConvolveValues(c, KernelMask1, SlotMask1, 2, tile, f, x, y, 0, [&](int64_t col, int64_t r) {
                        return uint64_t(c.bitmapFill.mask1Map[mask.bitmap.row(int32_t(r))[col]]);
                    });
                    ASSERT_EQ(bytes[size_t(x) + 1], m) << "mask, tile " << tile << ", " << f.width << " x " << f.height << " at " << x << ", " << y;
                }
                ASSERT_EQ(bytes.front(), 0x5a);
                ASSERT_EQ(bytes.back(), 0x5a);
            }
        }
    }
}

// A single tile on an outside colour with transparency: the edge pixels of 16- and 24-bit sources mix its
// transparency byte in by the outside weight, exactly as the convolution (the stored pixels, before the
// destination combines them); and pixels wholly outside take its four bytes exactly, also under a colour
// adjustment, which changes the pixels inside.
TEST(FilteredTileStyles, OutsideColourWithTransparency) {
    constexpr uint32_t outsideHost = 0x40'3c'a0'e1u;
    const uint32_t outsidePixel = ToPixelColour(outsideHost);
    for (uint16_t bits : {16, 24}) {
        size_t whole = 0, changed = 0;
        for (const Frame& f : ConvolutionFrames) {
            for (double brightness : {0.0, 0.3}) {
                RandomSource source(bits, false, f.width, f.height, uint32_t(bits + f.width));
                PaintedFill fill(source, TileSingle, f, outsideHost, 0, brightness);
                const Context& c = fill.c();
                for (int32_t y = 0; y < PaintedHeight; ++y) {
                    for (int32_t x = 0; x < PaintedWidth; ++x) {
                        const uint32_t stored = fill.at(x, y);
                        const uint32_t want = Convolve(c, source, TileSingle, KernelFill, f, x, y, outsidePixel);
                        const bool outside = SumLanes(c, source, TileSingle, KernelFill, f, x, y, {}).whole;
                        if (brightness == 0.0 || outside) {
                            ASSERT_EQ(stored, want) << bits << " bits, " << f.width << " x " << f.height << ", brightness " << brightness
                                                    << " at " << x << ", " << y;
                        }
                        whole += outside;
                        changed += stored != want;
                    }
                }
            }
        }
        EXPECT_GT(whole, 0u);
        EXPECT_GT(changed, 0u);
    }
}

}  // namespace
}  // namespace gravure
