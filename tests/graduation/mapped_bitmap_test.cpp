#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix
constexpr uint32_t OutsideHost = 0x00123456;
constexpr uint32_t OutsidePixel = 0x00563412;
constexpr uint32_t Tiles[] = {TileStyleClamp, TileStyleSingle, TileStyleRepeat, TileStyleMirror};

// A 4 x 4 source of random texels (and a random palette), so that every texel a pixel reads shows.
struct Source {
    TestBitmap bitmap;
    std::vector<RGBQUAD> palette = std::vector<RGBQUAD>(256);
    Source(uint16_t bitCount, uint32_t pattern, uint32_t compression = 0) : bitmap(4, 4, bitCount, compression) {
        std::mt19937 random(pattern);
        for (int32_t y = 0; y < 4; ++y) {
            uint8_t* row = bitmap.row(y);
            for (uint32_t i = 0; i < bitmap.rowBytes(); ++i) row[i] = static_cast<uint8_t>(random());
        }
        for (RGBQUAD& entry : palette) {
            const uint32_t bits = static_cast<uint32_t>(random());
            entry = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                     static_cast<uint8_t>(bits >> 24)};
        }
    }
    const RGBQUAD* colours() const { return bitmap.header.biBitCount <= 8 ? palette.data() : nullptr; }
};

struct Canvas {
    TestContext context;
    TestBitmap bitmap{24, 24, 32};
    Canvas() {
        EXPECT_EQ(bitmap.attach(context), 0);
        test::SetDeviceMatrix(context);
        bitmap.fill(0);
    }
    // The rectangle [4, 20) x [4, 20), which the mapped fills below map their frames onto.
    int32_t fillSquare() {
        const PathPoint corners[2] = {{4 * Px, 4 * Px}, {20 * Px, 20 * Px}};
        return FillRectangle(context, corners);
    }
    int32_t fillAll() {
        const PathPoint corners[2] = {{0, 0}, {24 * Px, 24 * Px}};
        return FillRectangle(context, corners);
    }
};

// Corners in pixels (P3 opposite P0) and the frame points they show.
CornerMappingRecord Mapping(const double (&p)[4][2], const double (&q)[3][2]) {
    CornerMappingRecord record{};
    for (int i = 0; i < 4; ++i) record.p[i][0] = p[i][0] * Px, record.p[i][1] = p[i][1] * Px;
    for (int i = 0; i < 3; ++i) record.q[i][0] = q[i][0], record.q[i][1] = q[i][1];
    return record;
}

// The square [4, 20)^2 showing the frame from (-1/2, -1/2) to (3/2, 3/2): the bitmap's tile is its middle
// 8 x 8 pixels from (8, 8), two pixels to a texel, with a band of half a tile on every side.
const CornerMappingRecord SquareMapping = Mapping({{4, 4}, {20, 4}, {4, 20}, {20, 20}}, {{-0.5, -0.5}, {1.5, -0.5}, {-0.5, 1.5}});
const PathPoint Frame[3] = {{8 * Px, 8 * Px}, {16 * Px, 8 * Px}, {8 * Px, 16 * Px}};

int32_t SetFill(Context* context, const Source& source, uint32_t style, const uint8_t* red = nullptr) {
    return SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), style, &Frame[0], &Frame[1], &Frame[2],
                         OutsideHost, source.colours(), red, nullptr, nullptr, nullptr);
}

std::vector<uint32_t> Pixels(TestBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x) pixels.push_back(bitmap.pixel(x, y));
    }
    return pixels;
}

// Mapped and direct alike; a smoothed mirror within a step per channel: the direct mirror reflects a
// fraction f to 2^32 - 1 - f, one unit short of the reflection, so a blend there may end a step lower.
void ExpectSamePixels(TestBitmap& mapped, TestBitmap& direct, bool reflectedFractions, const std::string& what) {
    const std::vector<uint32_t> shown = Pixels(mapped), wanted = Pixels(direct);
    if (!reflectedFractions) {
        EXPECT_EQ(shown, wanted) << what;
        return;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (uint32_t lane = 0; lane < 32; lane += 8) {
            ASSERT_LE(std::abs(int(shown[i] >> lane & 0xff) - int(wanted[i] >> lane & 0xff)), 1) << what << ", pixel " << i;
        }
    }
}

struct Depth {
    uint16_t bitCount;
    uint32_t compression;
    bool tables;    // a red channel table: the formats that apply tables, and a stage of the smoothed chain
    bool adjusted;  // a hue shift and less saturation: stages of every chain
};
constexpr Depth Depths[] = {{1, 0, false, false},  {4, 0, false, false},  {8, 0, false, false}, {8, 0, false, true},
                            {16, 0, false, false}, {24, 0, false, false}, {24, 0, true, false}, {24, 0, true, true},
                            {32, 0, false, false}, {32, 0, true, false},  {32, CompressionCmyk, false, false}};

// A mapped bitmap fill on an axis-aligned square is the same bitmap fill set up directly on the square's
// frame, pixel for pixel: every depth, tile style and road (plain and smoothed), inside the tile and in
// the band around it (clamped, outside colour, repeated, mirrored).
TEST(MappedBitmap, EqualsTheDirectFill) {
    uint8_t inverted[256];
    for (int i = 0; i < 256; ++i) inverted[i] = static_cast<uint8_t>(255 - i);
    for (const Depth& depth : Depths) {
        const Source source(depth.bitCount, depth.bitCount * 7 + depth.compression, depth.compression);
        for (uint32_t smoothed : {0u, 1u}) {
            for (uint32_t tile : Tiles) {
                Canvas direct, mapped;
                for (Canvas* canvas : {&direct, &mapped}) {
                    ASSERT_EQ(SetBitmapSmoothing(canvas->context, smoothed), 0);
                    if (depth.adjusted) {
                        ASSERT_EQ(SetHueShift(canvas->context, 40), 0);
                        ASSERT_EQ(SetSaturation(canvas->context, -1), 0);
                    }
                    ASSERT_EQ(SetFill(canvas->context, source, tile, depth.tables ? inverted : nullptr), 0);
                }
                ASSERT_EQ(SaveFillStyle(mapped.context), 0);
                ASSERT_EQ(SetMappedFill(mapped.context, &SquareMapping), 0);
                ASSERT_EQ(direct.fillSquare(), 0) << direct.context.error();
                ASSERT_EQ(mapped.fillSquare(), 0) << mapped.context.error();
                ExpectSamePixels(mapped.bitmap, direct.bitmap, smoothed != 0 && tile == TileStyleMirror,
                                 "depth " + std::to_string(depth.bitCount) + ", tables " + std::to_string(depth.tables) +
                                     ", adjusted " + std::to_string(depth.adjusted) +
                                     ", smoothed " + std::to_string(smoothed) + ", tile " + std::to_string(tile));
            }
        }
    }
}

// A filtered fill is shown smoothed: the same as the smoothed fill of the bitmap, also where its set-up
// widened the palette, with and without the palette's own transparency.
TEST(MappedBitmap, FilteredShowsSmoothed) {
    for (uint16_t bitCount : {4, 8, 24}) {
        const Source source(bitCount, 99);
        for (uint32_t own : {0u, 0x4000u}) {
            for (uint32_t tile : Tiles) {
                Canvas smoothed, filtered;
                ASSERT_EQ(SetBitmapSmoothing(smoothed.context, 1), 0);
                ASSERT_EQ(SetBitmapFiltering(filtered.context, 1), 0);
                for (Canvas* canvas : {&smoothed, &filtered}) {
                    canvas->bitmap.fill(0x80);
                    ASSERT_EQ(SetFill(canvas->context, source, tile | own), 0);
                    ASSERT_EQ(SaveFillStyle(canvas->context), 0);
                    ASSERT_EQ(SetMappedFill(canvas->context, &SquareMapping), 0);
                    ASSERT_EQ(canvas->fillSquare(), 0) << canvas->context.error();
                }
                EXPECT_EQ(Pixels(filtered.bitmap), Pixels(smoothed.bitmap)) << bitCount << " bits, own " << own << ", tile " << tile;
            }
        }
    }
}

// The evaluators at frame points every pixel shares.
struct ConstantPoint : Canvas {
    uint32_t at(double qx, double qy) {
        const CornerMappingRecord record = Mapping({{0, 0}, {24, 0}, {0, 24}, {24, 24}}, {{qx, qy}, {qx, qy}, {qx, qy}});
        EXPECT_EQ(SetMappedFill(context, &record), 0);
        EXPECT_EQ(fillAll(), 0) << context.error();
        return bitmap.pixel(5, 5);
    }
};

// Texel coordinates by tile style, against the texel a direct fill of the same bitmap shows: the mirror
// folds 1.5 and -0.5 onto 0.5, the repeat takes the floor (-1/8 is 7/8), the clamp holds far points at the
// edge, and the single tile ends at its edges on both sides.
TEST(MappedBitmap, TileStylesAtFramePoints) {
    const Source source(24, 5);
    Canvas reference;
    ASSERT_EQ(SetFill(reference.context, source, TileStyleClamp), 0);
    ASSERT_EQ(reference.fillAll(), 0);
    // Texel (i, j) is shown at pixel (8 + 2 i, 8 + 2 j) of the direct fill.
    const auto texel = [&](int i, int j) { return reference.bitmap.pixel(8 + 2 * i, 8 + 2 * j); };
    const double centre = 1.0 / 8;  // the centre of the first texel, in the frame

    ConstantPoint mirror, repeat, clamp, single;
    ASSERT_EQ(SetFill(mirror.context, source, TileStyleMirror), 0);
    ASSERT_EQ(SetFill(repeat.context, source, TileStyleRepeat), 0);
    ASSERT_EQ(SetFill(clamp.context, source, TileStyleClamp), 0);
    ASSERT_EQ(SetFill(single.context, source, TileStyleSingle), 0);
    for (ConstantPoint* canvas : {&mirror, &repeat, &clamp, &single}) ASSERT_EQ(SaveFillStyle(canvas->context), 0);

    EXPECT_EQ(mirror.at(0.5 + centre, centre), texel(2, 0));
    EXPECT_EQ(mirror.at(1.5 + centre, centre), texel(1, 0));  // 1.5 + x folds to 0.5 - x
    EXPECT_EQ(mirror.at(-0.5 - centre, centre), texel(2, 0));
    EXPECT_EQ(mirror.at(-0.5 + centre, centre), texel(1, 0));
    EXPECT_EQ(mirror.at(-centre, 1 + centre), texel(0, 3));
    EXPECT_EQ(repeat.at(-centre, centre), texel(3, 0));
    EXPECT_EQ(repeat.at(2 + centre, -3 + 5 * centre), texel(0, 2));
    EXPECT_EQ(clamp.at(300, -300), texel(3, 0));
    EXPECT_EQ(clamp.at(-1e300, 1e300), texel(0, 3));
    EXPECT_EQ(single.at(centre, 1 - centre), texel(0, 3));
    EXPECT_EQ(single.at(-centre, centre), OutsidePixel);  // half a texel before the tile
    EXPECT_EQ(single.at(centre, 1 + centre), OutsidePixel);
}

// The floors of the repeating styles do not follow the host's rounding mode: on a frame whose arithmetic is
// exact, every mode paints what round-to-nearest paints.
TEST(MappedBitmap, FloorsInEveryRoundingMode) {
    const Source source(24, 21);
    for (uint32_t smoothed : {0u, 1u}) {
        for (uint32_t tile : {TileStyleRepeat, TileStyleMirror}) {
            std::vector<uint32_t> nearest;
            for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
                Canvas canvas;
                ASSERT_EQ(SetBitmapSmoothing(canvas.context, smoothed), 0);
                ASSERT_EQ(SetFill(canvas.context, source, tile), 0);
                ASSERT_EQ(SaveFillStyle(canvas.context), 0);
                ASSERT_EQ(SetMappedFill(canvas.context, &SquareMapping), 0);
                const int host = fegetround();
                fesetround(mode);
                const int32_t result = canvas.fillSquare();
                fesetround(host);
                ASSERT_EQ(result, 0);
                if (mode == FE_TONEAREST) nearest = Pixels(canvas.bitmap);
                EXPECT_EQ(Pixels(canvas.bitmap), nearest) << "mode " << mode << ", smoothed " << smoothed << ", tile " << tile;
            }
        }
    }
}

// A mapped bitmap transparency is the same bitmap transparency set up directly: every tile style, plain
// and smoothed, over a white colour mixed onto black by it, and over a 32-bit bitmap fill whose own
// transparency it is combined with (the value-only generators) or masked by (the ORing ones).
TEST(MappedBitmap, TransparencyEqualsTheDirectOne) {
    const Source source(8, 11), colours(32, 12);
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
    for (uint32_t own : {0u, 0x4000u, 0x8000u}) {
        for (uint32_t smoothed : {0u, 1u}) {
            for (uint32_t tile : Tiles) {
                Canvas direct, mapped;
                for (Canvas* canvas : {&direct, &mapped}) {
                    if (own != 0) {
                        ASSERT_EQ(SetFill(canvas->context, colours, TileStyleRepeat | 7 << 8 | own), 0);
                    }
                    ASSERT_EQ(SetBitmapSmoothing(canvas->context, smoothed), 0);
                    ASSERT_EQ(SetBitmapTransparency(canvas->context, &source.bitmap.header, source.bitmap.bits.data(),
                                                    tile, &Frame[0], &Frame[1], &Frame[2], 0x60, identity),
                              0);
                }
                ASSERT_EQ(SaveFillStyle(mapped.context), 0);
                ASSERT_EQ(SetMappedTransparency(mapped.context, &SquareMapping), 0);
                for (Canvas* canvas : {&direct, &mapped}) {
                    if (own == 0) {
                        ASSERT_EQ(SetTransparentColour(canvas->context, 0x00ffffff, 7), 0);
                    }
                    ASSERT_EQ(canvas->fillSquare(), 0) << canvas->context.error();
                }
                // The smoothed mirror's value may differ by a step (see ExpectSamePixels), which ORed into the
                // own transparency can change any bit.
                const bool reflected = smoothed != 0 && tile == TileStyleMirror;
                if (reflected && own == 0x8000) continue;
                ExpectSamePixels(mapped.bitmap, direct.bitmap, reflected,
                                 "own " + std::to_string(own) + ", smoothed " + std::to_string(smoothed) + ", tile " +
                                     std::to_string(tile));
            }
        }
    }
}

// Saved bitmaps that are gone, four-point bitmaps and ink transparencies are refused at the first fill.
TEST(MappedBitmap, Refusals) {
    const Source deep(32, 1), shallow(8, 2), inks(32, 3, CompressionCmyk);
    const auto paint = [](Canvas& canvas) {
        EXPECT_EQ(SetMappedFill(canvas.context, &SquareMapping), 0);
        return canvas.fillSquare();
    };
    // The transparency just set up, saved and mapped, over a white colour.
    const auto paintTransparency = [](Canvas& canvas) {
        EXPECT_EQ(SaveFillStyle(canvas.context), 0);
        EXPECT_EQ(SetMappedTransparency(canvas.context, &SquareMapping), 0);
        EXPECT_EQ(SetTransparentColour(canvas.context, 0x00ffffff, 7), 0);
        return canvas.fillSquare();
    };
    {
        // Replaced by another bitmap after it was saved.
        Canvas canvas;
        ASSERT_EQ(SetFill(canvas.context, shallow, TileStyleRepeat), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        ASSERT_EQ(SetFill(canvas.context, deep, TileStyleRepeat), 0);
        EXPECT_EQ(paint(canvas), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    }
    {
        // A later set-up that fails on its frame still changed the slot's format.
        Canvas canvas;
        ASSERT_EQ(SetBitmapSmoothing(canvas.context, 1), 0);
        ASSERT_EQ(SetFill(canvas.context, shallow, TileStyleClamp), 0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        ASSERT_EQ(SetFill(canvas.context, shallow, TileStyleClamp), 0);
        EXPECT_EQ(paint(canvas), 0);  // the same bitmap set up again is the saved one
        const PathPoint line[3] = {{0, 0}, {Px, 0}, {2 * Px, 0}};
        ASSERT_EQ(SetBitmapFill(canvas.context, &deep.bitmap.header, deep.bitmap.bits.data(), 0, &line[0], &line[1],
                                &line[2], 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        // That set-up fell back to a flat colour; a graduation brings back a span fill to map with.
        ASSERT_EQ(SetThreeColourGraduatedFill(canvas.context, 0, 1, 2, 3, &Frame[0], &Frame[1], &Frame[2]), 0);
        EXPECT_EQ(paint(canvas), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    }
    {
        Canvas canvas;
        const PathPoint corners[4] = {{4 * Px, 4 * Px}, {20 * Px, 4 * Px}, {18 * Px, 20 * Px}, {4 * Px, 20 * Px}};
        ASSERT_EQ(SetPerspectiveBitmapFill(canvas.context, &shallow.bitmap.header, shallow.bitmap.bits.data(), 0, &corners[0],
                                           &corners[1], &corners[2], &corners[3], 0, shallow.colours(), nullptr, nullptr,
                                           nullptr, nullptr),
                  0);
        ASSERT_EQ(SaveFillStyle(canvas.context), 0);
        EXPECT_EQ(paint(canvas), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadTileStyle);

        ASSERT_EQ(SetPerspectiveBitmapTransparency(canvas.context, &shallow.bitmap.header, shallow.bitmap.bits.data(), 0,
                                                   &corners[0], &corners[1], &corners[2], &corners[3], 0, nullptr),
                  0);
        EXPECT_EQ(paintTransparency(canvas), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadTileStyle);

        for (uint32_t smoothed : {0u, 1u}) {
            ASSERT_EQ(SetBitmapSmoothing(canvas.context, smoothed), 0);
            ASSERT_EQ(SetBitmapTransparency(canvas.context, &inks.bitmap.header, inks.bitmap.bits.data(), 0, &Frame[0],
                                            &Frame[1], &Frame[2], 0, nullptr),
                      0);
            EXPECT_EQ(paintTransparency(canvas), -1);
            EXPECT_EQ(canvas.context.error(), ErrorInvalidScanlineRoutine);
        }
    }
}

// With invalid operations, division by zero and overflow unmasked, mapped bitmaps on degenerate and NaN
// corners paint without a trap and leave the host's floating-point state as it was. A NaN frame point
// takes the texel of the tile style's clamp: the first texel or the outside colour (far before the tile)
// for clamp and single tile, frame point 0 for the repeating styles.
TEST(MappedBitmap, FloatingPointStateAndNanCorners) {
    const Source source(24, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CornerMappingRecord quads[] = {
        Mapping({{2, 2}, {20, 2}, {2, 2.0001}, {20.0001, 2}}, {{0, 0}, {1, 0}, {0, 1}}),
        Mapping({{2, 2}, {20, 3}, {2, 20}, {2.001, 2.001}}, {{0, 0}, {1, 0}, {0, 1}}),
        Mapping({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {{0, 0}, {1, 0}, {0, 1}}),
        Mapping({{nan, 5}, {20, 5}, {5, 20}, {20, 20}}, {{0, 0}, {1, 0}, {0, 1}}),
    };
    for (uint32_t smoothed : {0u, 1u}) {
        for (uint32_t tile : Tiles) {
            ConstantPoint canvas, expected;
            for (Canvas* c : {static_cast<Canvas*>(&canvas), static_cast<Canvas*>(&expected)}) {
                ASSERT_EQ(SetBitmapSmoothing(c->context, smoothed), 0);
                ASSERT_EQ(SetFill(c->context, source, tile), 0);
                ASSERT_EQ(SaveFillStyle(c->context), 0);
            }
            uint8_t values[256];
            for (int i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(3 * i);
            const uint32_t host = _mm_getcsr();
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            const uint32_t unmasked = _mm_getcsr();
            std::vector<int32_t> results;
            for (const CornerMappingRecord& quad : quads) {
                results.push_back(SetMappedFill(canvas.context, &quad));
                results.push_back(canvas.fillAll());
            }
            std::vector<uint32_t> nanPixels = Pixels(canvas.bitmap);
            results.push_back(SetBitmapTransparency(canvas.context, &source.bitmap.header, source.bitmap.bits.data(), tile,
                                                    &Frame[0], &Frame[1], &Frame[2], 0, values));
            results.push_back(SaveFillStyle(canvas.context));
            for (const CornerMappingRecord& quad : quads) {
                results.push_back(SetMappedTransparency(canvas.context, &quad));
                results.push_back(SetTransparentColour(canvas.context, 0x00ffffff, 7));
                results.push_back(canvas.fillAll());
            }
            const uint32_t after = _mm_getcsr();
            _mm_setcsr(host);
            for (int32_t result : results) EXPECT_EQ(result, 0) << canvas.context.error();
            EXPECT_EQ(after, unmasked);

            const bool repeating = tile == TileStyleRepeat || tile == TileStyleMirror;
            const uint32_t reference = repeating ? expected.at(0, 0) : expected.at(-1e300, -1e300);
            for (int32_t y = 5; y < 20; ++y) {
                for (int32_t x = 5; x < 20; ++x) {
                    ASSERT_EQ(nanPixels[size_t(24 * y + x)], reference) << "smoothed " << smoothed << ", tile " << tile;
                }
            }
        }
    }
}

}  // namespace
}  // namespace gravure
