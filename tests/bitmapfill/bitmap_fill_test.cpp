/*
 * Paints small bitmaps through the library's public calls and compares the pixels read back with
 * values worked out independently, in floating point or by hand. The usual path is to attach a
 * destination to a fresh context, set the device matrix, set a bitmap as fill or transparency on a
 * frame of points, fill a rectangle over the destination and read its pixels. The large sweeps use
 * a source whose texels encode their own position, so a wrong pixel tells which texel was fetched;
 * a homography and a tile rule, both written out here, say which one it should have been. Other
 * tests cover refusals and their error codes, smoothing, colour stages, filter passes and
 * floating-point traps.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix
constexpr uint32_t OutsideHost = 0x00123456;     // red 0x56, green 0x34, blue 0x12
// The same colour as a 32-bit destination holds it. The setters take red in the low byte while a
// pixel has blue there, so the two outer bytes change places: 0x123456 is read back as 0x563412.
constexpr uint32_t OutsidePixel = 0x00563412;

// A source whose every texel shows its column and row in the painted colour.
struct RevealingSource {
    // The pixels that get painted. Its header also tells expected() which encoding the constructor
    // used, so the two switches on the bit count have to stay in step.
    TestBitmap bitmap;
    // Filled for 4 and 8 bits only and otherwise empty, which colours() turns into a null pointer
    // for the setters.
    std::vector<RGBQUAD> palette;
    // The default 5 x 3 gives indices 0 to 14, which just fit the nibble of a 4-bit source; a
    // larger one would repeat indices and two texels would look alike. Unequal sides make an
    // exchange of columns and rows show up as well.
    explicit RevealingSource(uint16_t bitCount, uint32_t compression = 0, int32_t width = 5, int32_t height = 3)
        : bitmap(width, height, bitCount, compression) {
        // RGBQUAD starts with blue, so entry i shows i in the blue byte beside a fixed green 0x11
        // and red 0x22. The index can be read straight off the pixel: texel (2, 1) of five columns
        // is index 7 and paints 0x00221107.
        if (bitCount <= 8) {
            palette.resize(size_t{1} << bitCount);
            for (size_t i = 0; i < palette.size(); ++i) palette[i] = {static_cast<uint8_t>(i), 0x11, 0x22, 0};
        }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = bitmap.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t index = static_cast<uint32_t>(y * width + x);
                switch (bitCount) {
                // Even columns take the high nibble. The two halves are merged with OR, which
                // relies on the row being zero beforehand. For x = 3, y = 0 the index 3 goes into
                // the low nibble of byte 1.
                case 4: row[x / 2] |= static_cast<uint8_t>(index << (x % 2 != 0 ? 0 : 4)); break;
                case 8: row[x] = static_cast<uint8_t>(index); break;
                case 16: {
                    // Five bits each: blue a constant 3, green the row, red the column. Rows and
                    // columns must stay below 32 or they would spill into the next field.
                    const uint32_t word = 3 | uint32_t(y) << 5 | uint32_t(x) << 10;
                    row[2 * x] = static_cast<uint8_t>(word);
                    row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
                    break;
                }
                case 24: row[3 * x] = 0x40, row[3 * x + 1] = uint8_t(y), row[3 * x + 2] = uint8_t(x); break;
                default:
                    if (compression == CompressionCmyk) {
                        // Cyan carries the column and magenta the row. The steps of 40 and 50 keep
                        // the largest values, 160 at x = 4 and 100 at y = 2, within a byte; a
                        // wider or taller source would wrap.
                        const uint8_t inks[4] = {uint8_t(40 * x), uint8_t(50 * y), 0, 0};
                        std::memcpy(row + 4 * x, inks, 4);
                    } else {
                        // The fourth byte is deliberately not zero: expected() has 0 in the top
                        // byte, so a fetch that let 0x99 through would fail the comparison.
                        const uint8_t bytes[4] = {0x40, uint8_t(y), uint8_t(x), 0x99};
                        std::memcpy(row + 4 * x, bytes, 4);
                    }
                }
            }
        }
    }
    const RGBQUAD* colours() const { return palette.empty() ? nullptr : palette.data(); }
    // What a pixel that reads texel (x, y) shows.
    uint32_t expected(int32_t x, int32_t y) const {
        // Has to number the texels exactly as the constructor does, row by row with the bitmap's
        // own width.
        const uint32_t index = static_cast<uint32_t>(y * bitmap.width() + x);
        // Widens 5 bits to 8 by repeating the top three bits below, so that 0 stays 0 and 31
        // becomes 255. The constant blue 3 comes out as 24.
        const auto e5 = [](uint32_t level) { return level << 3 | level >> 2; };
        switch (bitmap.header.biBitCount) {
        case 4:
        case 8: return 0x00221100u | index;
        case 16: return e5(3) | e5(uint32_t(y)) << 8 | e5(uint32_t(x)) << 16;
        case 24: return 0x40 | uint32_t(y) << 8 | uint32_t(x) << 16;
        default:
            // Each ink takes its amount away from 255, cyan from red and magenta from green, and
            // with no yellow or black the blue stays full. Texel (2, 1) has cyan 80 and magenta
            // 50, hence red 175, green 205 and the pixel 0x00afcdff.
            if (bitmap.header.biCompression == CompressionCmyk) return 0xff | (255u - 50 * y) << 8 | (255u - 40 * x) << 16;
            return 0x40 | uint32_t(y) << 8 | uint32_t(x) << 16;
        }
    }
};

int64_t FloorOf(double value) { return static_cast<int64_t>(std::floor(value)); }

// Texel coordinate n in a tile of `size` by tile style; -1 outside a single tile.
int64_t TileOracle(int64_t n, int64_t size, uint32_t tile) {
    switch (tile) {
    case TileStyleClamp: return n < 0 ? 0 : n >= size ? size - 1 : n;
    case TileStyleSingle: return n < 0 || n >= size ? -1 : n;
    // The remainder takes the sign of n in C++, so size is added and the remainder taken again.
    // For size 5, n = -1 gives -1, then 4, the last texel.
    case TileStyleRepeat: return ((n % size) + size) % size;
    // Mirrored tiles repeat after 2 * size, with the second half running backwards, so the texel
    // at each border appears twice in a row. For size 5, n = 5 gives m = 5 and texel 4, and n = -1
    // gives m = 9 and texel 0.
    default: {
        const int64_t m = ((n % (2 * size)) + 2 * size) % (2 * size);
        return m < size ? m : 2 * size - 1 - m;
    }
    }
}

// The projective map of the unit square onto four corners, inverted: pixel to (u, v) in [0, 1]^2 units.
struct Homography {
    // Used by map() for ratios only, so a common factor in all nine entries would make no
    // difference.
    double m[9];  // inverse, row-major
    // The corners must go round the outline, with p2 opposite p0. A three-point frame therefore
    // needs its missing corner, p1 + p3 - p0, supplied as p2 by the caller.
    explicit Homography(const double (&p)[4][2]) {
        // Square (0,0),(1,0),(1,1),(0,1) to p0, p1, p2, p3 (the textbook solution).
        const double sx = p[0][0] - p[1][0] + p[2][0] - p[3][0], sy = p[0][1] - p[1][1] + p[2][1] - p[3][1];
        const double dx1 = p[1][0] - p[2][0], dx2 = p[3][0] - p[2][0], dy1 = p[1][1] - p[2][1], dy2 = p[3][1] - p[2][1];
        // Zero when p1, p2 and p3 lie on one line. The quotients below have no guard against it,
        // so only proper quadrilaterals may be passed.
        const double d = dx1 * dy2 - dx2 * dy1;
        // For a parallelogram sx and sy are 0, which makes g and h 0: the divisor in map() is then
        // constant and the mapping affine. That lets one class serve as the oracle for three-point
        // and four-point frames.
        const double g = (sx * dy2 - dx2 * sy) / d, h = (dx1 * sy - sx * dy1) / d;
        // The forward matrix, unit square to pixels, row by row. Putting in (1, 0) gives (p1 (1 +
        // g)) / (1 + g), which is p1, as it should be.
        const double f[9] = {p[1][0] - p[0][0] + g * p[1][0], p[3][0] - p[0][0] + h * p[3][0], p[0][0],
                             p[1][1] - p[0][1] + g * p[1][1], p[3][1] - p[0][1] + h * p[3][1], p[0][1],
                             g, h, 1.0};
        const double det = f[0] * (f[4] * f[8] - f[5] * f[7]) - f[1] * (f[3] * f[8] - f[5] * f[6]) +
                           f[2] * (f[3] * f[7] - f[4] * f[6]);
        // The inverse from here on is the matrix of cofactors, transposed, over the determinant;
        // mind the exchanged indices when editing.
        m[0] = (f[4] * f[8] - f[5] * f[7]) / det, m[1] = (f[2] * f[7] - f[1] * f[8]) / det;
        m[2] = (f[1] * f[5] - f[2] * f[4]) / det, m[3] = (f[5] * f[6] - f[3] * f[8]) / det;
        m[4] = (f[0] * f[8] - f[2] * f[6]) / det, m[5] = (f[2] * f[3] - f[0] * f[5]) / det;
        m[6] = (f[3] * f[7] - f[4] * f[6]) / det, m[7] = (f[1] * f[6] - f[0] * f[7]) / det;
        m[8] = (f[0] * f[4] - f[1] * f[3]) / det;
    }
    // Takes pixels, not user units, and returns fractions of the whole bitmap. Callers add 1/2 to
    // get the pixel's centre and multiply by the width and height to get texels.
    void map(double x, double y, double& u, double& v) const {
        // The perspective divisor. It is the same at every point for a parallelogram, and varies
        // over the plane otherwise.
        const double w = m[6] * x + m[7] * y + m[8];
        u = (m[0] * x + m[1] * y + m[2]) / w;
        v = (m[3] * x + m[4] * y + m[5]) / w;
    }
};

// One source format of the sweeps; the name appears only in failure messages.
struct Source {
    uint16_t bitCount;
    uint32_t compression;
    const char* name;
};
// There is no 1-bit entry because RevealingSource has no case for that depth and two indices could
// not tell fifteen texels apart. SingleTexelFetches covers it instead.
constexpr Source Sources[] = {{4, 0, "4 bits"},  {8, 0, "8 bits"},  {16, 0, "16 bits"},
                              {24, 0, "24 bits"}, {32, 0, "32 bits"}, {32, CompressionCmyk, "CMYK"}};

// Every source depth, tile style, and frame (identity, scaled, rotated, four corners of a rotated
// parallelogram and of a trapezoid): each pixel against the texel the exact mapping picks, except where
// that texel coordinate lies too close to a texel edge for the stepping's rounding to be sure.
TEST(BitmapFill, EachPixelShowsTheTexelTheMappingPicks) {
    const double frames[5][4][2] = {
        {{3.137, 2.071}, {8.137, 2.071}, {8.137, 5.071}, {3.137, 5.071}},    // one texel per pixel
        {{2.211, 1.377}, {10.711, 1.377}, {10.711, 6.477}, {2.211, 6.477}},  // 1.7 pixels per texel
        {{6.113, 0.719}, {15.413, 4.619}, {12.113, 12.319}, {2.813, 8.419}}, // rotated, scaled
        {{6.113, 0.719}, {15.413, 4.619}, {12.113, 12.319}, {2.813, 8.419}}, // the same as four corners
        {{4.129, 1.313}, {13.871, 1.313}, {17.3, 11.77}, {0.717, 11.77}},    // trapezoid, horizontal sides
    };
    for (uint32_t f = 0; f < 5; ++f) {
        // Frames 3 and 4 go through the four-corner call, the first three through the three-point
        // one. Frame 3 has the corners of frame 2, so both calls are held to the same texels.
        const bool fourPoints = f >= 3;
        PathPoint points[4];
        for (int k = 0; k < 4; ++k) points[k] = {int32_t(std::lround(frames[f][k][0] * Px)), int32_t(std::lround(frames[f][k][1] * Px))};
        // Each corner was rounded to whole user units by itself, which can leave the fourth a unit
        // off the parallelogram. Rebuilding it from the other three makes the oracle's mapping
        // exactly the one that the three-point call is given. The trapezoid, f = 4, keeps its own
        // corner.
        if (f < 4) points[2] = {points[1].x + points[3].x - points[0].x, points[1].y + points[3].y - points[0].y};
        double corners[4][2];
        // The oracle starts from the rounded integer points, not from the decimals above, so that
        // it maps the very frame the library receives.
        for (int k = 0; k < 4; ++k) corners[k][0] = double(points[k].x) / Px, corners[k][1] = double(points[k].y) / Px;
        // Three-point frames take p0, the end of the first axis p1 and of the second p3.
        const Homography mapping(corners);
        for (const Source& kind : Sources) {
            RevealingSource source(kind.bitCount, kind.compression);
            const int32_t w = source.bitmap.width(), h = source.bitmap.height();
            for (uint32_t tile = 0; tile < 4; ++tile) {
                for (bool antialiased : {false, true}) {
                    // A new context and destination for each combination keep a fill, an error or
                    // old pixels from one round out of the next.
                    TestContext context;
                    TestBitmap destination(20, 14, 32);
                    ASSERT_EQ(destination.attach(context), 0);
                    test::SetDeviceMatrix(context);
                    SetAntialiasing(context, antialiased);
                    const BITMAPINFOHEADER* header = &source.bitmap.header;
                    const uint8_t* bits = source.bitmap.bits.data();
                    const int32_t result =
                        fourPoints ? SetPerspectiveBitmapFill(context, header, bits, tile, &points[0], &points[1], &points[2],
                                                              &points[3], OutsideHost, source.colours(), nullptr, nullptr,
                                                              nullptr, nullptr)
                                   : SetBitmapFill(context, header, bits, tile, &points[0], &points[1], &points[3],
                                                   OutsideHost, source.colours(), nullptr, nullptr, nullptr, nullptr);
                    ASSERT_EQ(result, 0) << context.error();
                    // Covers the whole 20 x 14 destination, so pixels outside the frame are
                    // painted too and the tile style decides what they show.
                    const PathPoint box[2] = {{0, 0}, {20 * Px, 14 * Px}};
                    ASSERT_EQ(FillRectangle(context, box), 0) << context.error() << " frame " << f << " " << kind.name;
                    for (int32_t y = 0; y < 14; ++y) {
                        for (int32_t x = 0; x < 20; ++x) {
                            double u, v;
                            mapping.map(x + 0.5, y + 0.5, u, v);
                            u *= w, v *= h;
                            // Skips a pixel whose centre falls within 1e-4 texel of a boundary in
                            // either direction, since a tiny rounding difference there would pick
                            // the neighbouring texel.
                            if (std::fabs(u - std::round(u)) < 1e-4 || std::fabs(v - std::round(v)) < 1e-4) continue;
                            const int64_t tu = TileOracle(FloorOf(u), w, tile), tv = TileOracle(FloorOf(v), h, tile);
                            // A coordinate of -1 comes only from the single tile style; the other
                            // three fold each coordinate back into the bitmap, so there the
                            // outside colour never appears.
                            const uint32_t want = tu < 0 || tv < 0 ? OutsidePixel : source.expected(int32_t(tu), int32_t(tv));
                            ASSERT_EQ(destination.pixel(x, y), want)
                                << kind.name << " frame " << f << " tile " << tile << " at " << x << ", " << y << " u " << u
                                << " v " << v;
                        }
                    }
                }
            }
        }
    }
}

// Four corners whose mapping divides per pixel, every source depth and tile style: each pixel against the
// texel an independent homography picks (u - 1/2 to the nearest, i.e. the floor off the texel edges), and
// the same frame as a transparency of two texels, opaque and clear.
TEST(BitmapFill, ExactFourPointsAgainstTheHomography) {
    // Neither quadrilateral has a pair of parallel sides, so the divisor changes from pixel to
    // pixel along a row. In the trapezoid of the test before, whose parallel sides are horizontal,
    // it changes only from row to row.
    const double quads[2][4][2] = {
        {{2.31, 1.13}, {15.77, 2.91}, {13.23, 12.47}, {1.17, 9.61}},
        {{6.5, 0.25}, {17.75, 6.5}, {8.25, 13.5}, {0.5, 4.75}},
    };
    for (const auto& quad : quads) {
        PathPoint points[4];
        double corners[4][2];
        for (int k = 0; k < 4; ++k) {
            points[k] = {int32_t(std::lround(quad[k][0] * Px)), int32_t(std::lround(quad[k][1] * Px))};
            // Back from the rounded points, as in the test before, so that oracle and library
            // share one frame.
            corners[k][0] = double(points[k].x) / Px, corners[k][1] = double(points[k].y) / Px;
        }
        const Homography mapping(corners);
        const PathPoint box[2] = {{0, 0}, {20 * Px, 14 * Px}};
        // The oracle's texel of pixel (x, y) in a w x h tile (-1 outside a single tile); false too near an edge.
        const auto texelAt = [&](int32_t x, int32_t y, int64_t w, int64_t h, uint32_t tile, int64_t& tu, int64_t& tv) {
            double u, v;
            mapping.map(x + 0.5, y + 0.5, u, v);
            u *= double(w), v *= double(h);
            // A margin a hundred times narrower than in the stepped test, so far fewer pixels
            // escape the comparison. A false return leaves tu and tv unset, and callers must skip
            // the pixel.
            if (std::fabs(u - std::round(u)) < 1e-6 || std::fabs(v - std::round(v)) < 1e-6) return false;
            tu = TileOracle(FloorOf(u), w, tile), tv = TileOracle(FloorOf(v), h, tile);
            return true;
        };
        for (const Source& kind : Sources) {
            RevealingSource source(kind.bitCount, kind.compression);
            const int32_t w = source.bitmap.width(), h = source.bitmap.height();
            for (uint32_t tile = 0; tile < 4; ++tile) {
                TestContext context;
                TestBitmap destination(20, 14, 32);
                ASSERT_EQ(destination.attach(context), 0);
                test::SetDeviceMatrix(context);
                ASSERT_EQ(SetPerspectiveBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &points[0],
                                                   &points[1], &points[2], &points[3], OutsideHost, source.colours(), nullptr,
                                                   nullptr, nullptr, nullptr),
                          0);
                ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
                for (int32_t y = 0; y < 14; ++y) {
                    for (int32_t x = 0; x < 20; ++x) {
                        int64_t tu, tv;
                        if (!texelAt(x, y, w, h, tile, tu, tv)) continue;
                        // Testing for -1 first also keeps the outside value from reaching
                        // expected(), which would turn it into a nonsense colour.
                        const uint32_t want = tu < 0 || tv < 0 ? OutsidePixel : source.expected(int32_t(tu), int32_t(tv));
                        ASSERT_EQ(destination.pixel(x, y), want) << kind.name << " tile " << tile << " at " << x << ", " << y;
                    }
                }
            }
        }
        // A black fill under a transparency of 2 x 1 texels (index 0 opaque, 15 clear) on the same corners.
        for (uint32_t tile = 0; tile < 4; ++tile) {
            TestContext context;
            TestBitmap destination(20, 14, 32);
            ASSERT_EQ(destination.attach(context), 0);
            test::SetDeviceMatrix(context);
            // White underneath a black fill makes the two outcomes as far apart as they can be: a
            // pixel shows either the fill, 0, or the untouched destination, 0xffffff.
            destination.fill(0xff);
            TestBitmap black(1, 1, 24);
            // The mix type sits above the low byte of the style word, which holds the tile style.
            // Under type 7 the transparency bitmap set below decides pixel by pixel. The
            // three-point frame is enough here, as the one black texel is clamped over everything.
            ASSERT_EQ(SetBitmapFill(context, &black.header, black.bits.data(), 7 << 8, &points[0], &points[1], &points[3], 0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
                      0);
            TestBitmap mask(2, 1, 4);
            // Column 0 is the high nibble, index 0, and column 1 the low nibble, index 15.
            mask.bits[0] = 0x0f;
            // The outside value 255 means clear, so beyond a single tile the white destination
            // remains.
            ASSERT_EQ(SetPerspectiveBitmapTransparency(context, &mask.header, mask.bits.data(), tile, &points[0], &points[1],
                                                       &points[2], &points[3], 255, nullptr),
                      0);
            ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
            for (int32_t y = 0; y < 14; ++y) {
                for (int32_t x = 0; x < 20; ++x) {
                    int64_t tu, tv;
                    if (!texelAt(x, y, 2, 1, tile, tu, tv)) continue;
                    // White comes from two causes, the clear texel in column 1 and the outside of
                    // a single tile. Only column 0 lets the black through.
                    const uint32_t want = tu < 0 || tv < 0 || tu == 1 ? 0xffffff : 0;
                    // The destination was filled with 0xff in all four bytes; only the three
                    // colour bytes are compared.
                    ASSERT_EQ(destination.pixel(x, y) & 0xffffff, want) << "tile " << tile << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Smoothed fills of a 2 x 2 source, four pixels to a texel, against bilinear weights from the rule: sample
// s = (x + 1/2) / 4 - 1/2 between texel centres, 16-bit fractions, bytes widened by 257, across then down.
TEST(BitmapFill, SmoothedAgainstBilinearWeights) {
    const uint8_t texels[2][2][3] = {{{0, 10, 255}, {200, 30, 1}}, {{90, 255, 0}, {17, 128, 250}}};  // [row][column]
    const auto oracle = [&](int32_t x, int32_t y, uint32_t tile, uint32_t lane) {
        // Subtracting 1/2 measures from texel centres. For x = 0 this gives 0.125 - 0.5 = -0.375,
        // hence texels -1 and 0 with the fraction 0.625, or 40960 in 16 bits.
        const double su = (x + 0.5) / 4 - 0.5, sv = (y + 0.5) / 4 - 0.5;
        const int64_t iu = int64_t(std::floor(su)), iv = int64_t(std::floor(sv));
        const uint64_t f = uint64_t((su - double(iu)) * 65536), h = uint64_t((sv - double(iv)) * 65536);
        // Folds each neighbour separately, after the floor. At the left border texel -1 is texel 1
        // of the repeated tile, but texel 0 when clamped or mirrored, so the styles blend
        // differently there.
        const auto at = [&](int64_t u, int64_t v) -> uint64_t {
            u = TileOracle(u, 2, tile);
            v = TileOracle(v, 2, tile);
            return texels[v][u][lane] * 257u;
        };
        // Each product is cut down by itself before the sum, and the two weights add up to 65535,
        // not 65536; merging the terms would change low bits. A flat 255 with both fractions 40960
        // becomes 24574 + 40959 = 65533 across, then 24573 + 40958 = 65531 down, which is still
        // 255 after the shift.
        const uint64_t top = at(iu, iv) * (65535 - f) / 65536 + at(iu + 1, iv) * f / 65536;
        const uint64_t bottom = at(iu, iv + 1) * (65535 - f) / 65536 + at(iu + 1, iv + 1) * f / 65536;
        return uint32_t((top * (65535 - h) / 65536 + bottom * h / 65536) >> 8);
    };
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    // Style 1, the single tile, is left out: TileOracle would return -1 there, which cannot index
    // the texel array.
    for (uint32_t tile : {0u, 2u, 3u}) {
        // The identity table leaves the values alone, so both rounds must meet the same oracle to
        // the last bit.
        for (bool tabled : {false, true}) {  // the specialised routine, the general one with channel tables
            TestContext context;
            TestBitmap destination(8, 8, 32);
            ASSERT_EQ(destination.attach(context), 0);
            test::SetDeviceMatrix(context);
            TestBitmap source(2, 2, 24);
            // Copied a row at a time because bitmap rows are padded to four bytes: two 24-bit
            // texels fill only 6 of the 8.
            for (int32_t v = 0; v < 2; ++v) std::memcpy(source.row(v), texels[v], 6);
            ASSERT_EQ(SetBitmapSmoothing(context, 1), 0);
            // Eight pixels for two texels each way, the factor of four that the oracle divides by.
            const PathPoint p0{0, 0}, p1{8 * Px, 0}, p2{0, 8 * Px};
            const uint8_t* table = tabled ? identity : nullptr;
            ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), tile, &p0, &p1, &p2, 0, nullptr, table,
                                    table, table, nullptr),
                      0);
            const PathPoint box[2] = {{0, 0}, {8 * Px, 8 * Px}};
            ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    const uint32_t want = oracle(x, y, tile, 0) | oracle(x, y, tile, 1) << 8 | oracle(x, y, tile, 2) << 16;
                    ASSERT_EQ(destination.pixel(x, y) & 0xffffff, want) << tile << " " << tabled << " at " << x << ", " << y;
                }
            }
        }
    }
}

// One texel painted through the public calls: the fetch arithmetic of each kind of source.
TEST(BitmapFill, SingleTexelFetches) {
    struct Case {
        uint16_t bitCount;
        uint32_t compression;
        // Read from the low byte up, the order in memory: a 24-bit 0x102030 is blue 0x30, green
        // 0x20, red 0x10. For 1 and 4 bits only the low byte is used.
        uint32_t texel;  // little-endian bytes of the texel
        bool withTables;
        uint32_t expected;
        const char* what;
    };
    // Two different tables, so that a channel sent through the wrong one changes the result.
    uint8_t invert[256], half[256];
    for (int i = 0; i < 256; ++i) invert[i] = uint8_t(255 - i), half[i] = uint8_t(i / 2);
    const Case cases[] = {
        {16, 0, 0x001f, false, 0x0000ff, "5-5-5 pure blue"},
        {16, 0, 0x801f, false, 0x0000ff, "bit 15 ignored"},
        {16, 0, 0x7c00, true, 0x00ffff, "5-5-5 red through the inverting tables"},
        {32, CompressionCmyk, 0x000000ff, false, 0x00ffff, "cyan ink"},
        {32, CompressionCmyk, 0xff000000, false, 0x000000, "black ink"},
        {32, CompressionCmyk, 0x00000080, true, 0x800000, "inks through the inverting tables: cyan 0x7f, the others 255"},
        {32, 0, 0x7f102030, false, 0x102030, "32 bits: the fourth byte dropped"},
        {24, 0, 0x102030, true, 0xefdfcf, "24 bits through the tables"},
        {1, 0, 0x80, false, 0xffffff, "1 bit, column 0 is bit 7, default palette white"},
        {1, 0, 0x7f, false, 0x000000, "1 bit 0, default palette black"},
        {4, 0, 0xd0, false, 0xdddddd, "4 bits, high nibble, grey 17 x 13"},
    };
    for (const Case& c : cases) {
        TestContext context;
        TestBitmap destination(2, 2, 32);
        ASSERT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        TestBitmap source(1, 1, c.bitCount, c.compression);
        // Copies just the bytes that one texel takes up, at least one for depths below 8.
        std::memcpy(source.bits.data(), &c.texel, c.bitCount >= 8 ? c.bitCount / 8 : 1);
        const PathPoint p0{0, 0}, p1{2 * Px, 0}, p2{0, 2 * Px};
        const uint8_t* red = c.withTables ? invert : nullptr;
        // Black ink gets a table of its own. If ink 0 went through the inverting table it would
        // become 255, and the CMYK case would turn out black in place of 0x800000.
        const uint8_t* fourth = c.withTables ? half : nullptr;
        ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), 0, &p0, &p1, &p2, 0, nullptr, red, red, red,
                                fourth),
                  0);
        const PathPoint box[2] = {{0, 0}, {2 * Px, 2 * Px}};
        ASSERT_EQ(FillRectangle(context, box), 0);
        // One pixel is enough, as the single texel is stretched over the whole 2 x 2 destination.
        EXPECT_EQ(destination.pixel(1, 1), c.expected) << c.what;
    }
}

TEST(BitmapFill, HeaderChecksInOrder) {
    struct Case {
        uint16_t bitCount;
        uint16_t planes;
        uint32_t compression;
        int32_t width;
        int32_t height;
        bool bits;
        int32_t result;
    };
    // Limits come in pairs, the last size accepted and the first refused: heights 65535 and 65536,
    // widths 2^30 - 1 and 2^30.
    const Case cases[] = {
        {2, 1, 0, 4, 4, true, -1},                  // a 2-bit source
        {33, 1, 0, 4, 4, true, -1},                 // above 32
        {8, 2, 0, 4, 4, true, -1},                  // two planes
        {24, 1, CompressionCmyk, 4, 4, true, -1},   // CMYK needs 32 bits
        {32, 1, CompressionCmyk, 4, 4, true, 0},
        {32, 1, 0x80000002u, 4, 4, true, 0},        // any other compression is ignored
        {8, 1, 0, 4, 65535, true, 0},
        {8, 1, 0, 4, 65536, true, -1},
        {8, 1, 0, 4, -4, true, -1},                 // top-down
        {8, 1, 0, 4, 4, false, -1},                 // no bits
        {8, 1, 0, 0, 4, true, -1},                  // no column
        {8, 1, 0, -4, 4, true, -1},
        {8, 1, 0, 4, 0, true, -1},                  // no row
        {8, 1, 0, (1 << 30) - 1, 1, true, 0},
        {8, 1, 0, 1 << 30, 1, true, -1},
    };
    TestContext context;
    TestBitmap destination(4, 4, 32);
    ASSERT_EQ(destination.attach(context), 0);
    // Four bytes serve for headers that describe far larger bitmaps. That works because nothing is
    // painted in this test: set-up has to judge the header and the pointer without reading the
    // texels they promise.
    std::vector<uint8_t> bits(4);
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, 4 * Px};
    for (const Case& c : cases) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = c.width, header.biHeight = c.height, header.biPlanes = c.planes;
        header.biBitCount = c.bitCount, header.biCompression = c.compression;
        const void* pointer = c.bits ? bits.data() : nullptr;
        EXPECT_EQ(SetBitmapFill(context, &header, pointer, 0, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
                  c.result)
            << c.bitCount << " bits " << c.width << " x " << c.height;
        // The context is shared by all the cases, so the error code is looked at only after a
        // refusal; after a success it may still be that of an earlier case.
        if (c.result != 0) {
            EXPECT_EQ(context.error(), ErrorBadBitmap);
        }
        // A transparency bitmap must pass or fail on the same headers as a fill.
        EXPECT_EQ(SetBitmapTransparency(context, &header, pointer, 0, &p0, &p1, &p2, 0, nullptr), c.result);
    }
    // A missing header counts as a bad bitmap, not as a bad parameter, unlike a missing frame
    // point in the next test.
    EXPECT_EQ(SetBitmapFill(context, nullptr, bits.data(), 0, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadBitmap);
}

TEST(BitmapFill, SetUpRefusalsAndFallbacks) {
    TestContext context;
    TestBitmap destination(4, 4, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    TestBitmap source(2, 2, 24);
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, 4 * Px};
    // Fixes the bitmap and leaves out palette and tables, so that each call below differs only in
    // its style, points or outside colour.
    const auto set = [&](uint32_t style, const PathPoint* a, const PathPoint* b, const PathPoint* c, uint32_t outside = 0) {
        return SetBitmapFill(context, &source.header, source.bits.data(), style, a, b, c, outside, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(set(0, &p0, nullptr, &p2), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    // These six types are refused for a bitmap fill, whatever the tile style in the low byte.
    for (uint32_t type : {10u, 11u, 12u, 40u, 41u, 42u}) {
        EXPECT_EQ(set(type << 8, &p0, &p1, &p2), -1) << type;
        EXPECT_EQ(context.error(), ErrorBadTransparencyStyle);
    }
    EXPECT_EQ(set(4, &p0, &p1, &p2), -1);
    EXPECT_EQ(context.error(), ErrorBadTileStyle);
    // Wrong in both parts at once, so the code reported reveals which check comes first. Swapping
    // the checks would give ErrorBadTileStyle here.
    EXPECT_EQ(set(4 | 10 << 8, &p0, &p1, &p2), -1);  // the type is tested first
    EXPECT_EQ(context.error(), ErrorBadTransparencyStyle);
    // A failed set-up leaves no fill.
    const PathPoint box[2] = {{0, 0}, {4 * Px, 4 * Px}};
    EXPECT_EQ(FillRectangle(context, box), -1);
    EXPECT_EQ(context.error(), ErrorUndefinedFillStyle);
    // Own-transparency 0xC0 is refused for a class that has its own transparency.
    TestBitmap rgba(2, 2, 32);
    EXPECT_EQ(SetBitmapFill(context, &rgba.header, rgba.bits.data(), 0xc000, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              -1);
    EXPECT_EQ(context.error(), ErrorBadTransparencyStyle);
    EXPECT_EQ(set(0xc000, &p0, &p1, &p2), 0);  // 24 bits drop the bits

    // Collinear points: the outside colour, flat.
    const PathPoint q{2 * Px, 2 * Px}, r{4 * Px, 4 * Px}, s{Px, Px};
    // The three points lie on the diagonal x = y and span no area, so there is no mapping to
    // invert. Set-up still succeeds, and even pixel (1, 2), off that line, gets the outside
    // colour.
    ASSERT_EQ(set(0, &s, &q, &r, OutsideHost), 0);
    ASSERT_EQ(FillRectangle(context, box), 0);
    EXPECT_EQ(destination.pixel(1, 2), OutsidePixel);
    // The other degenerate kind, a first axis of length zero. The colour comes back with red and
    // blue exchanged, 0xabcdef as 0xefcdab.
    ASSERT_EQ(set(0, &p0, &p0, &p2, 0x00abcdef), 0);
    ASSERT_EQ(FillRectangle(context, box), 0);
    EXPECT_EQ(destination.pixel(3, 0), 0x00efcdabu);
}

// Texel (0, 0) of a 1:1 frame whose origin is the centre of pixel (10, 20) lies exactly at that pixel's
// centre: the row's start texel there is (0, 0), so a 2 x 2 source puts texel (0, 0) at pixels (10, 20),
// (0, 1) at (10, 21) and (1, 0) at (11, 20).
TEST(BitmapFill, OriginAtAPixelCentre) {
    TestContext context;
    TestBitmap destination(16, 24, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    RevealingSource source(8, 0, 2, 2);
    // Half a pixel is 8192 units, so the frame's origin falls exactly on a centre. The frame spans
    // two pixels for two texels, hence one texel a pixel.
    const PathPoint p0{10 * Px + Px / 2, 20 * Px + Px / 2}, p1{p0.x + 2 * Px, p0.y}, p2{p0.x, p0.y + 2 * Px};
    ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), TileStyleSingle, &p0, &p1, &p2,
                            OutsideHost, source.colours(), nullptr, nullptr, nullptr, nullptr),
              0);
    const PathPoint box[2] = {{0, 0}, {16 * Px, 24 * Px}};
    ASSERT_EQ(FillRectangle(context, box), 0);
    EXPECT_EQ(destination.pixel(10, 20), source.expected(0, 0));
    EXPECT_EQ(destination.pixel(11, 20), source.expected(1, 0));
    EXPECT_EQ(destination.pixel(10, 21), source.expected(0, 1));
    // The centre of pixel (9, 20) lies one full texel before the origin, at -1, so a single tile
    // leaves it to the outside colour. Rounding the start towards zero or upwards would show here.
    EXPECT_EQ(destination.pixel(9, 20), OutsidePixel);
    EXPECT_EQ(destination.pixel(10, 19), OutsidePixel);
}

// The colour stages run per pixel in a direct-colour span and once over the palette of a paletted one: the
// same colours through both give the same pixels, and a full desaturation leaves greys.
TEST(BitmapFill, ColourStagesPerPixelAndInThePalette) {
    const uint32_t colours[6] = {0xff0000, 0x00ff00, 0x123456, 0xfedcba, 0x808080, 0x000000};
    TestBitmap direct(6, 1, 24), paletted(6, 1, 8);
    RGBQUAD palette[256] = {};
    for (int i = 0; i < 6; ++i) {
        // Copies the low three bytes of the colour, which on a little-endian machine are blue,
        // green and red, the order of a 24-bit texel.
        std::memcpy(direct.row(0) + 3 * i, &colours[i], 3);
        paletted.row(0)[i] = uint8_t(i);
        // The same six colours as the 24-bit source, in matching order; the remaining entries stay
        // zero and are not referred to by any pixel.
        palette[i] = {uint8_t(colours[i]), uint8_t(colours[i] >> 8), uint8_t(colours[i] >> 16), 0};
    }
    // Each call paints in a context of its own, so the stages set by one adjust function cannot
    // leak into the next picture.
    const auto paint = [&](TestBitmap& source, const RGBQUAD* colourTable, auto&& adjust) {
        TestContext context;
        TestBitmap destination(6, 1, 32);
        // EXPECT in place of ASSERT because the lambda returns a value, and the ASSERT macros
        // return from the function without one.
        EXPECT_EQ(destination.attach(context), 0);
        test::SetDeviceMatrix(context);
        adjust(context.get());
        const PathPoint p0{0, 0}, p1{6 * Px, 0}, p2{0, Px};
        EXPECT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), 0, &p0, &p1, &p2, 0, colourTable, nullptr,
                                nullptr, nullptr, nullptr),
                  0);
        const PathPoint box[2] = {{0, 0}, {6 * Px, Px}};
        EXPECT_EQ(FillRectangle(context, box), 0);
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < 6; ++x) pixels.push_back(destination.pixel(x, 0) & 0xffffff);
        return pixels;
    };
    const auto stages = [](Context* context) {
        SetHueShift(context, 40.0);
        SetColourTemperature(context, 0.5);
        SetSaturation(context, 1.5);
        SetColourise(context, 200.0, 0.25);
    };
    const std::vector<uint32_t> perPixel = paint(direct, nullptr, stages);
    EXPECT_EQ(perPixel, paint(paletted, palette, stages));
    // Guards the comparison above against passing for the wrong reason: if the stages did nothing,
    // both pictures would be equal as well.
    EXPECT_NE(perPixel, paint(direct, nullptr, [](Context*) {}));
    // Grey means three equal channels. The pixels were masked to 24 bits, so shifting by 16 leaves
    // red alone for the second check.
    for (uint32_t pixel : paint(direct, nullptr, [](Context* context) { SetSaturation(context, -4.0); })) {
        EXPECT_EQ(pixel & 0xff, (pixel >> 8) & 0xff);
        EXPECT_EQ(pixel & 0xff, pixel >> 16);
    }
}

// SetFillGeometry moves the bitmap to a new frame and keeps the rest of the fill.
TEST(BitmapFill, FrameReplaced) {
    TestContext context;
    TestBitmap destination(8, 8, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    RevealingSource source(8, 0, 2, 2);
    const PathPoint p0{0, 0}, p1{2 * Px, 0}, p2{0, 2 * Px};
    ASSERT_EQ(SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), TileStyleSingle, &p0, &p1, &p2,
                            OutsideHost, source.colours(), nullptr, nullptr, nullptr, nullptr),
              0);
    // Four pixels each way where the first frame had two, so a texel now covers 2 x 2 pixels.
    // Pixel (7, 5) is 3.5 pixels into the frame, at 1.75 texels, and shows column 1, row 0.
    const PathPoint q0{4 * Px, 4 * Px}, q1{8 * Px, 4 * Px}, q2{4 * Px, 8 * Px};
    ASSERT_EQ(SetFillGeometry(context, &q0, &q1, &q2), 0);
    const PathPoint box[2] = {{0, 0}, {8 * Px, 8 * Px}};
    ASSERT_EQ(FillRectangle(context, box), 0);
    // Lay inside the first frame. Showing the outside colour proves both that the old frame is
    // gone and that the outside colour and the single tile style survived the change.
    EXPECT_EQ(destination.pixel(1, 1), OutsidePixel);
    EXPECT_EQ(destination.pixel(4, 4), source.expected(0, 0));
    EXPECT_EQ(destination.pixel(7, 5), source.expected(1, 0));
    EXPECT_EQ(destination.pixel(5, 7), source.expected(0, 1));
}

// PlotBitmap fills the parallelogram p0, p1, p1 + p2 - p0, p2 in clamped tiles, outside it nothing.
TEST(BitmapFill, PlotFillsTheFrame) {
    TestContext context;
    TestBitmap destination(12, 12, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    // A byte value no texel produces in all four places, so an untouched pixel can be told from a
    // painted one.
    destination.fill(0xee);
    RevealingSource source(24, 0, 3, 2);
    const PathPoint p0{2 * Px, 3 * Px}, p1{8 * Px, 3 * Px}, p2{2 * Px, 7 * Px};
    ASSERT_EQ(PlotBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), 0, &p0, &p1, &p2, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
              0);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 3 && y < 7;
            // Six pixels by four for 3 x 2 texels make two pixels a texel each way, so pixel (7,
            // 6) shows texel (2, 1). All 32 bits are compared, and outside the frame they must be
            // unchanged.
            const uint32_t want = inside ? source.expected((x - 2) / 2, (y - 3) / 2) : 0xeeeeeeeeu;
            ASSERT_EQ(destination.pixel(x, y), want) << x << ", " << y;
        }
    }
    // The corner opposite p0. The four-corner call takes its points round the outline, so p2 of
    // the three-point call moves to the last place.
    const PathPoint c2{8 * Px, 7 * Px};
    ASSERT_EQ(PlotPerspectiveBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), 0, &p0, &p1, &c2, &p2,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(destination.pixel(7, 6), source.expected(2, 1));
    EXPECT_EQ(PlotBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), 0, &p0, nullptr, &p2, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(PlotBitmap(context, &source.bitmap.header, nullptr, 0, &p0, &p1, &p2, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              -1);
    EXPECT_EQ(context.error(), ErrorBadBitmap);
}

// Below 32 bits the span is converted as a flat colour is.
TEST(BitmapFill, PaintsEveryDestinationFormat) {
    const struct {
        uint16_t bitCount;
        uint32_t mode;
    } formats[] = {{1, 0}, {4, 0}, {8, 0}, {8, 1}, {16, 0}, {32, 0}, {32, 0}};
    for (const auto& format : formats) {
        TestContext context;
        TestBitmap destination(8, 4, format.bitCount);
        ASSERT_EQ(destination.attach(context, format.mode), 0);
        test::SetDeviceMatrix(context);
        TestBitmap source(1, 1, 24);
        // Blue, green and red of the only texel, giving white.
        source.bits[0] = source.bits[1] = source.bits[2] = 0xff;
        const PathPoint p0{0, 0}, p1{8 * Px, 0}, p2{0, 4 * Px};
        ASSERT_EQ(SetBitmapFill(context, &source.header, source.bits.data(), 0, &p0, &p1, &p2, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
                  0);
        const PathPoint box[2] = {{0, 0}, {8 * Px, 4 * Px}};
        ASSERT_EQ(FillRectangle(context, box), 0) << format.bitCount;
        // Read before the flat fill covers the same pixels. Comparing with what the library paints
        // for flat white avoids spelling out how white is stored in each format.
        const uint32_t painted = destination.pixel(3, 2);
        ASSERT_EQ(SetColour(context, 0xffffff), 0);
        ASSERT_EQ(FillRectangle(context, box), 0);
        EXPECT_EQ(painted, destination.pixel(3, 2)) << format.bitCount;  // as white as a flat white
    }
}

// A transparency bitmap under the per-pixel mix: transparency 0 shows the fill, 255 the destination.
TEST(BitmapTransparency, MixesByTheTransparencyBitmap) {
    for (uint32_t tile : {0u, 2u, 3u}) {
        for (bool perspective : {false, true}) {
            TestContext context;
            TestBitmap destination(8, 2, 32);
            ASSERT_EQ(destination.attach(context), 0);
            test::SetDeviceMatrix(context);
            destination.fill(0xff);
            TestBitmap black(1, 1, 24);
            const PathPoint p0{0, 0}, p1{8 * Px, 0}, p2{0, 2 * Px};
            ASSERT_EQ(SetBitmapFill(context, &black.header, black.bits.data(), 7 << 8, &p0, &p1, &p2, 0, nullptr, nullptr,
                                    nullptr, nullptr, nullptr),
                      0);
            // A 2 x 1 bitmap of 4 bits: indices 0 and 15, the default map gives 0 and 255.
            TestBitmap mask(2, 1, 4);
            mask.bits[0] = 0x0f;
            // The mask's frame covers only columns 0 to 3, two pixels a texel, so columns 4 to 7
            // depend on the tile style. As m2 completes the parallelogram, the four-corner call
            // must agree with the three-point one.
            const PathPoint m1{4 * Px, 0}, m2{4 * Px, 2 * Px};
            const int32_t result =
                perspective ? SetPerspectiveBitmapTransparency(context, &mask.header, mask.bits.data(), tile, &p0, &m1,
                                                               &m2, &p2, 0, nullptr)
                            : SetBitmapTransparency(context, &mask.header, mask.bits.data(), tile, &p0, &m1, &p2, 0, nullptr);
            ASSERT_EQ(result, 0);
            const PathPoint box[2] = {{0, 0}, {8 * Px, 2 * Px}};
            ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
            // Columns 0-1 read index 0 (opaque black), 2-3 index 15 (clear).
            EXPECT_EQ(destination.pixel(0, 1) & 0xffffff, 0u) << tile;
            EXPECT_EQ(destination.pixel(3, 1) & 0xffffff, 0xffffffu) << tile;
            // Pixel 5 lies at 5.5 / 2 = 2.75, texel 2 of a two-texel tile. Clamping and mirroring
            // both turn that into column 1, which is clear, and repeating into column 0, which is
            // opaque.
            const uint32_t far = tile == 3 ? 0xffffffu : tile == 2 ? 0u : 0xffffffu;  // 4-7: mirrored, repeated, clamped
            EXPECT_EQ(destination.pixel(5, 0) & 0xffffff, far) << tile;
        }
    }
}

// A smoothed transparency of 0 and 255 over a black fill on white: opaque at the first texel's centre, clear
// at the second's, in between the blend; an ink bitmap is refused before anything is painted.
TEST(BitmapTransparency, Smoothed) {
    TestContext context;
    TestBitmap destination(8, 1, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    destination.fill(0xff);
    TestBitmap black(1, 1, 24);
    const PathPoint p0{0, 0}, p1{8 * Px, 0}, p2{0, Px};
    ASSERT_EQ(SetBitmapFill(context, &black.header, black.bits.data(), 7 << 8, &p0, &p1, &p2, 0, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(SetBitmapSmoothing(context, 1), 0);
    TestBitmap mask(2, 1, 8);
    mask.bits[1] = 255;
    // Passed as the transparency map so that the 8-bit values 0 and 255 are used as they are.
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    ASSERT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), 0, &p0, &p1, &p2, 0, identity), 0);
    const PathPoint box[2] = {{0, 0}, {8 * Px, Px}};
    ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
    // Pixel 1 samples at 1.5 / 4 - 0.5 = -0.125, where both neighbours clamp to the first texel;
    // pixel 6 samples at 1.125, where both clamp to the second. Neither has any blend in it.
    EXPECT_EQ(destination.pixel(1, 0) & 0xffffff, 0u);
    EXPECT_EQ(destination.pixel(6, 0) & 0xffffff, 0xffffffu);
    // Pixels 3 and 4 sample at 0.375 and 0.625 between the texel centres. Only their order and the
    // open range are checked, not the exact blend.
    const uint32_t middle = destination.pixel(3, 0) & 0xff, next = destination.pixel(4, 0) & 0xff;
    EXPECT_GT(middle, 0u);
    EXPECT_GT(next, middle);
    EXPECT_LT(next, 255u);

    TestBitmap inks(2, 1, 32, CompressionCmyk);
    // Set-up accepts the ink bitmap; the refusal comes from the fill, when a routine is needed for
    // the combination.
    ASSERT_EQ(SetBitmapTransparency(context, &inks.header, inks.bits.data(), 0, &p0, &p1, &p2, 0, nullptr), 0);
    destination.fill(0xff);
    EXPECT_EQ(FillRectangle(context, box), -1);
    EXPECT_EQ(context.error(), ErrorInvalidScanlineRoutine);
    // All four bytes still have the value they were filled with, so the failed call painted
    // nothing.
    EXPECT_EQ(destination.pixel(1, 0), 0xffffffffu);
}

TEST(BitmapTransparency, DegenerateFrameMeansAFlatValue) {
    TestContext context;
    TestBitmap destination(4, 1, 32);
    ASSERT_EQ(destination.attach(context), 0);
    test::SetDeviceMatrix(context);
    destination.fill(0xff);
    TestBitmap black(1, 1, 24);
    const PathPoint p0{0, 0}, p1{4 * Px, 0}, p2{0, Px};
    ASSERT_EQ(SetBitmapFill(context, &black.header, black.bits.data(), 7 << 8, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              0);
    TestBitmap mask(2, 1, 8);
    // The first axis has no length, so the outside value 255 stands for the whole plane. The
    // mask's own texels were left alone, and the clear result has to come from that value.
    ASSERT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), 0, &p0, &p0, &p2, 255, nullptr), 0);
    const PathPoint box[2] = {{0, 0}, {4 * Px, Px}};
    ASSERT_EQ(FillRectangle(context, box), 0) << context.error();
    EXPECT_EQ(destination.pixel(2, 0) & 0xffffff, 0xffffffu);  // every pixel clear by the outside byte
    // The transparency setter reports a bad tile style and a missing point with the same codes as
    // the fill setter.
    EXPECT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), 4, &p0, &p1, &p2, 0, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadTileStyle);
    EXPECT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), 0, nullptr, &p1, &p2, 0, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
}

TEST(BitmapFilterPasses, PassesAndSharedAmounts) {
    TestContext context;
    TestBitmap destination(4, 4, 32);
    ASSERT_EQ(destination.attach(context), 0);
    // 256 texels over 64 pixels is a reduction to a quarter, the case for which 8 taps are needed.
    const PathPoint p0{0, 0}, p1{test::Pixels(64), 0}, p2{0, test::Pixels(64)};
    int32_t amount = 0;
    EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &p1, &p2, &amount), 1);  // filtering off
    ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
    EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &p1, &p2, &amount), 1);  // 8 taps
    // With at most 4 taps a pass, those 8 taps take two passes.
    ASSERT_EQ(SetMaxFilterTaps(context, 4), 0);
    EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &p1, &p2, &amount), 2);
    // s = 1/8: amount 250 gives 21 taps, 150 gives 19, three passes of 8; the amounts shared after 100 per
    // extra pass.
    const PathPoint q1{test::Pixels(32), 0}, q2{0, test::Pixels(32)};
    ASSERT_EQ(SetMaxFilterTaps(context, 8), 0);
    // Three passes are two extra, which use up 200 of the amount. From 250 the remaining 50 is
    // shared by three and cut to 16, and -250 does the same with its sign kept. 150 is used up
    // before that and gives 0, not a negative share.
    for (const auto& [given, shared] : {std::pair{250, 16}, std::pair{-250, -16}, std::pair{150, 0}}) {
        amount = given;
        EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &q1, &q2, &amount), 3) << given;
        EXPECT_EQ(amount, shared) << given;
    }
    // Starts from a value other than 0, so that the check below shows the call really wrote it.
    amount = 7;
    EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &p0, &q2, &amount), 1);  // degenerate
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(GetBitmapFilterPasses(context, 0, 0, &p0, &q1, &q2, &amount), 1);  // an empty bitmap: magnified
    // The amount is read as well as written, so a null pointer for it is refused.
    EXPECT_EQ(GetBitmapFilterPasses(context, 256, 256, &p0, &q1, &q2, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(RaiseUnimplemented170(context), -1);
    EXPECT_EQ(context.error(), ErrorUnimplemented);
    EXPECT_EQ(RaiseUnimplemented171(context), -1);
    // Without a context there is nowhere to store an error, so only the return value is checked.
    EXPECT_EQ(RaiseUnimplemented171(nullptr), -1);
}

// Painting every tile style and both frame kinds, aliased and anti-aliased, with invalid-operation, division
// and overflow traps enabled raises none and leaves the host's control word as it was.
TEST(BitmapFill, PaintsWithExceptionsUnmasked) {
    for (bool antialiased : {false, true}) {
        for (uint32_t tile = 0; tile < 4; ++tile) {
            TestContext context;
            TestBitmap destination(20, 10, 32);
            ASSERT_EQ(destination.attach(context), 0);
            test::SetDeviceMatrix(context);
            SetAntialiasing(context, antialiased);
            RevealingSource source(8);
            TestBitmap mask(3, 3, 32);
            // The 77 units push the origin off the pixel grid, and p2 has a negative x, so the
            // frame is skewed and reaches past the left edge of the destination.
            const PathPoint p0{2 * Px + 77, Px}, p1{9 * Px, 3 * Px}, p2{-Px, 8 * Px};
            const PathPoint c0{2 * Px, Px}, c1{9 * Px, Px}, c2{12 * Px, 8 * Px}, c3{-Px, 8 * Px};
            const PathPoint flat{2 * Px + 77, Px};
            // Taken before the traps go on, so that the original state can be put back whatever
            // the calls return.
            const uint32_t host = _mm_getcsr();
            // From here to the restore an invalid operation, a division by zero or an overflow
            // raises a signal and ends the test run, so a failure appears as a crash and not as a
            // failed check.
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            // The reference for the comparison at the end, with the traps already on; comparing
            // with the state before would report the test's own change.
            const uint32_t unmasked = _mm_getcsr();
            const PathPoint box[2] = {{0, 0}, {20 * Px, 10 * Px}};
            // Results are only collected while the traps are on. The checks, which may format
            // messages, wait until the original state is back.
            int32_t results[6];
            // Set before the fill whose type 7 mixes by it. Passing p2 before p1 turns the mask's
            // frame over relative to the fill's, so the two mappings step differently.
            results[0] = SetBitmapTransparency(context, &mask.header, mask.bits.data(), tile | 0x8000, &p0, &p2, &p1, 9, nullptr);
            results[1] = SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile | 7 << 8, &p0, &p1,
                                       &p2, OutsideHost, source.colours(), nullptr, nullptr, nullptr, nullptr);
            results[2] = FillRectangle(context, box);
            // Paints with four corners this time and with type 0, having no palette of its own, so
            // the second fill takes a different route from the first.
            results[3] = SetPerspectiveBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &c0,
                                                  &c1, &c2, &c3, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
            results[4] = FillRectangle(context, box);
            results[5] = SetBitmapFill(context, &source.bitmap.header, source.bitmap.bits.data(), tile, &flat, &p1,
                                       &p2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
            const uint32_t after = _mm_getcsr();
            _mm_setcsr(host);
            for (int32_t result : results) EXPECT_EQ(result, 0) << tile << " " << context.error();
            // _MM_EXCEPT_MASK covers the sticky flags, which ordinary inexact results set along
            // the way. They are masked out, and what is left, trap masks and rounding mode, must
            // be unchanged.
            EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK});
        }
    }
}

}  // namespace
}  // namespace gravure
