// Filtered bitmap fills as a host sees them through the public header alone: whole fills of small sources,
// pixel by pixel, against a resampling written out here from the rules (kernel weights, taps, tile addressing,
// outside rules, outputs and the sharpen combination), sharing no code with the library.
#include <gtest/gtest.h>

#include <fenv.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "gravure/gravure.h"

namespace {

using gravure::Context;

constexpr int32_t Px = 16384;  // user units per pixel under the identity matrix
constexpr int32_t DestinationWidth = 12, DestinationHeight = 10;

// ---- The host side: a context, a bottom-up 32-bit destination, a bitmap with its rows in memory order. ----

struct HostBitmap {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bits;
    uint32_t stride = 0;
    HostBitmap(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0) {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        header.biCompression = compression;
        stride = ((uint32_t(width) * bitCount + 31) / 32) * 4;
        bits.assign(size_t(stride) * uint32_t(height), 0);
    }
    uint8_t* row(int32_t y) { return bits.data() + size_t(stride) * uint32_t(y); }
    uint32_t pixel(int32_t x, int32_t y) {
        uint32_t value;
        std::memcpy(&value, row(y) + 4 * x, 4);
        return value;
    }
};

struct Host {
    Context* context = nullptr;
    HostBitmap destination{DestinationWidth, DestinationHeight, 32};
    Host() {
        context = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) / 16 * 16));
        EXPECT_EQ(InitContext(context, nullptr), 0);
        EXPECT_EQ(SetMemoryHandlers(context, std::malloc, std::free), 0);
        EXPECT_EQ(SetDestinationBitmap(context, &destination.header, destination.bits.data(), 0), 0);
        const MatrixRecord identity{0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
        EXPECT_EQ(SetMatrix(context, &identity), 0);
        EXPECT_EQ(SetBitmapFiltering(context, 1), 0);
    }
    ~Host() {
        ClearMemoryHandlers(context);
        std::free(context);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// An axis-aligned frame: texel (0, 0) at `origin` (pixels), the bitmap's width and height covering `extent`
// pixels. The frames below keep every sample point exact in 32.32.
struct Frame {
    double origin[2];
    double extent[2];
};

// Sets the fill and paints the whole destination with invalid-operation, division and overflow traps on.
void PaintFill(Host& host, HostBitmap& source, uint32_t style, const Frame& frame, uint32_t outside,
               const RGBQUAD* palette = nullptr) {
    const PathPoint p0{int32_t(frame.origin[0] * Px), int32_t(frame.origin[1] * Px)};
    const PathPoint p1{p0.x + int32_t(frame.extent[0] * Px), p0.y}, p2{p0.x, p0.y + int32_t(frame.extent[1] * Px)};
    const PathPoint box[2] = {{0, 0}, {DestinationWidth * Px, DestinationHeight * Px}};
    const uint32_t control = _mm_getcsr();
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    const int32_t set = SetBitmapFill(host.context, &source.header, source.bits.data(), style, &p0, &p1, &p2,
                                               outside, palette, nullptr, nullptr, nullptr, nullptr);
    const int32_t painted = FillRectangle(host.context, box);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(control);
    ASSERT_EQ(set, 0) << GetErrorText(host.context);
    ASSERT_EQ(painted, 0) << GetErrorText(host.context);
    EXPECT_EQ(after & ~uint32_t{_MM_EXCEPT_MASK}, unmasked & ~uint32_t{_MM_EXCEPT_MASK}) << "control word changed";
}

// ---- The kernel, built from its definition: taps, step and 64 phase rows of 16-bit weights. ----

struct Kernel {
    uint32_t taps = 0, step = 1;
    uint16_t entry[64][64] = {};  // entry e of phase row p weighs tap T - 1 - e
    uint32_t tapWeight(uint32_t phase, uint32_t tap) const { return entry[phase][taps - 1 - tap]; }
};

Kernel BuildKernel(int32_t width, int32_t height, const Frame& frame, int32_t amount, uint32_t maxTaps = 64) {
    const double area = frame.extent[0] * frame.extent[1];
    double s = std::sqrt(std::fabs(area) / (double(width) * double(height)));
    if (!(s < 1.0)) s = 1.0;
    const double scale = s / (1.0 + std::abs(amount) * 0.01 * s);
    Kernel k;
    k.taps = uint32_t(2.0 / scale + 0.95);
    if (k.taps > maxTaps) {
        k.step = (maxTaps + k.taps - 1) / maxTaps;
        k.taps = uint32_t(2.0 / (k.step * scale) + 0.95) | 1;
        if (k.taps < 3) k.taps = 3;
    }
    const double t = k.taps;
    const auto target = float(65536.0 * (t + std::sqrt((t + 65536.0) * 262140.0 + t * t)) / 131070.0);
    // Rows 0 to 31 are normalised by their own sums; row 63 - p is row p reversed. Normalising row 63 - p on
    // its own would sum the same weights in the other order, and for a few amounts (blur 35 at half scale)
    // one entry would then differ by 1: the rows' symmetry is what the mirrored style's reflected footprints
    // rest on, and it is kept.
    for (uint32_t p = 0; p < 32; ++p) {
        float raw[64];
        for (uint32_t j = 0; j < k.taps; ++j) {
            const double distance = (double(j) - (t - 1.0) / 2.0) * k.step + 0.5 - (p + 0.5) / 64.0;
            const double x = scale * std::fabs(distance);
            raw[j] = float(x < 1.0 ? 1.0 - 3.0 * x * x + 2.0 * x * x * x : 0.0);
        }
        float sum = 0.0f;
        for (uint32_t j = 0; j < k.taps; ++j) sum += raw[j];  // last entry (tap 0) first
        const float factor = target / sum;
        for (uint32_t e = 0; e < k.taps; ++e) {
            const float scaled = std::min(raw[k.taps - 1 - e] * factor + 0.5f, 65535.0f);
            k.entry[p][e] = uint16_t(std::nearbyint(scaled));
        }
        for (uint32_t e = 0; e < k.taps; ++e) k.entry[63 - p][k.taps - 1 - e] = k.entry[p][e];
    }
    return k;
}

// ---- The resampling of one destination pixel. ----

using Lanes = std::array<uint32_t, 4>;  // blue, green, red, fourth; 257 x a byte each

uint32_t AddSaturating(uint32_t sum, uint32_t lane, uint32_t weight) {
    return std::min<uint32_t>(65535, sum + uint32_t((uint64_t(lane) * weight) >> 16));
}

enum Tile : uint32_t { Clamp = 0, Single = 1, Repeat = 2, Mirror = 3 };

// The texel index an unbounded index reads, or -1 outside a single tile.
int64_t Address(int64_t n, int64_t size, uint32_t tile) {
    switch (tile) {
    case Clamp: return std::clamp<int64_t>(n, 0, size - 1);
    case Single: return n >= 0 && n < size ? n : -1;
    case Repeat: return ((n % size) + size) % size;
    default: {
        const int64_t m = ((n % (2 * size)) + 2 * size) % (2 * size);
        return m < size ? m : 2 * size - 1 - m;
    }
    }
}

// A source as lanes per texel, and the rules of its class at the edge of a single tile.
struct Source {
    int32_t width, height;
    std::vector<Lanes> texels;  // row-major
    bool outsideWeight;         // colour of classes 3 to 7: rescale and mix; else outside as a texel
    bool premultiplied = false;  // 32 bits with transparency: lanes premultiplied, divided back at the store
    Lanes at(int64_t c, int64_t r) const { return texels[size_t(r * width + c)]; }
};

// OpacityDivisorTable's colour factor: round(2^24 / (257 (255 - t))), 0 at t = 255.
uint32_t Divisor(uint32_t t) { return t == 255 ? 0 : uint32_t(std::lround(16777216.0 / (257.0 * (255 - t)))); }

// The sums of the footprint whose origin (first column and row, in texels) is (u, v), with the style's
// addressing; for a single tile also the outside weight W.
struct Footprint {
    Lanes sums{};
    uint32_t outsideWeight = 0;
    bool wholeOutside = false;
    bool crossed = false;  // some tap outside the bitmap
};

Footprint SumFootprint(const Source& source, const Kernel& k, uint32_t tile, double u, double v, const Lanes& outside) {
    Footprint f;
    const auto c0 = int64_t(std::floor(u)), r0 = int64_t(std::floor(v));
    const auto px = uint32_t((u - double(c0)) * 64), py = uint32_t((v - double(r0)) * 64);
    const int64_t reach = int64_t(k.taps - 1) * k.step;
    if (tile == Single && (c0 >= source.width || r0 >= source.height || c0 < -reach || r0 < -reach)) {
        f.wholeOutside = true;
        return f;
    }
    for (uint32_t i = 0; i < k.taps; ++i) {
        const uint32_t wy = k.tapWeight(py, i);
        const int64_t rn = r0 + int64_t(i) * k.step;
        const int64_t r = Address(rn, source.height, tile);
        f.crossed |= rn < 0 || rn >= source.height;
        if (r < 0) {
            if (source.outsideWeight) {
                f.outsideWeight = std::min<uint32_t>(65535, f.outsideWeight + wy);
            } else {
                for (int l = 0; l < 4; ++l) f.sums[l] = AddSaturating(f.sums[l], outside[l], wy);
            }
            continue;
        }
        Lanes row{};
        uint32_t rowOutside = 0;
        for (uint32_t j = 0; j < k.taps; ++j) {
            const uint32_t wx = k.tapWeight(px, j);
            const int64_t cn = c0 + int64_t(j) * k.step;
            const int64_t c = Address(cn, source.width, tile);
            f.crossed |= cn < 0 || cn >= source.width;
            if (c < 0 && source.outsideWeight) {
                rowOutside = std::min<uint32_t>(65535, rowOutside + wx);
                continue;
            }
            const Lanes texel = c < 0 ? outside : source.at(c, r);
            for (int l = 0; l < 4; ++l) row[l] = AddSaturating(row[l], texel[l], wx);
        }
        for (int l = 0; l < 4; ++l) f.sums[l] = AddSaturating(f.sums[l], row[l], wy);
        f.outsideWeight = AddSaturating(f.outsideWeight, rowOutside, wy);
    }
    return f;
}

uint32_t Pack(const Lanes& bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24; }

// The stored pixel of an opaque-class fill (the plain store: lanes >> 8 saturated, fourth byte 0), with the
// single-tile rescale and mix where the footprint crossed the tile's edge. `outside` is the outside colour's
// PixelColour (blue, green, red, transparency).
uint32_t FilteredPixel(const Source& source, const Kernel& k, uint32_t tile, double u, double v, uint32_t outside) {
    const Lanes outsideLanes{257 * (outside & 255), 257 * (outside >> 8 & 255), 257 * (outside >> 16 & 255), 257 * (outside >> 24)};
    const double reach = double(k.taps - 1) * k.step / 2.0;
    Footprint f = SumFootprint(source, k, tile, u - reach, v - reach, outsideLanes);
    if (f.wholeOutside) return outside;
    const bool mix = tile == Single && source.outsideWeight && f.crossed;
    if (mix) {
        const uint32_t w8 = f.outsideWeight >> 8;
        for (int l = 0; l < 4; ++l) {
            const uint32_t factor = l < 3 || source.premultiplied ? Divisor(w8) : 256;
            f.sums[l] = 257 * std::min<uint32_t>(255, uint32_t((uint64_t(f.sums[l]) * factor) >> 16));
        }
    }
    Lanes bytes{};
    for (int l = 0; l < 3; ++l) bytes[l] = std::min<uint32_t>(255, f.sums[l] >> 8);
    if (source.premultiplied) {
        // Divided back by the filtered opacity; premultiplied again as a texel of the class for the mix, and
        // divided back by the mixed opacity.
        const auto unpremultiply = [](const Lanes& lanes) {
            const uint32_t t = lanes[3] >> 8;
            Lanes out{};
            for (int l = 0; l < 4; ++l) {
                const uint32_t factor = l < 3 ? Divisor(t) : 256;
                out[l] = std::min<uint32_t>(255, uint32_t((uint64_t(lanes[l]) * factor) >> 16));
            }
            return out;
        };
        bytes = unpremultiply(f.sums);
        if (!mix) return Pack(bytes);
        const uint32_t w = f.outsideWeight, t = bytes[3];
        Lanes mixed{};
        for (int l = 0; l < 4; ++l) {
            const uint32_t q = l < 3 ? (257 * bytes[l] * (257 * (255 - t))) >> 16 : (257 * t * 65535) >> 16;
            mixed[l] = std::min<uint32_t>(65535, uint32_t((uint64_t(outsideLanes[l]) * w) >> 16) + uint32_t((uint64_t(q) * (65535 - w)) >> 16));
        }
        return Pack(unpremultiply(mixed));
    }
    if (mix) {
        const uint32_t w = f.outsideWeight;
        for (int l = 0; l < 4; ++l) {
            const uint32_t sum = uint32_t((uint64_t(outsideLanes[l]) * w) >> 16) + uint32_t((257ull * bytes[l] * (65535 - w)) >> 16);
            bytes[l] = std::min<uint32_t>(65535, sum) >> 8;
        }
    }
    return Pack(bytes);
}

// 2n - w within rounding: min(255, floor(max(0, 257n - floor(257w / 2)) / 128)) per byte.
uint32_t Sharpen(uint32_t second, uint32_t first) {
    Lanes out{};
    for (int l = 0; l < 4; ++l) {
        const int32_t n = int32_t(second >> (8 * l) & 255), w = int32_t(first >> (8 * l) & 255);
        out[l] = uint32_t(std::min(255, std::max(0, 257 * n - 257 * w / 2) / 128));
    }
    return Pack(out);
}

// The sample point of destination pixel (x, y) in texels.
double SampleU(const Source& s, const Frame& f, int32_t x) { return (x + 0.5 - f.origin[0]) * s.width / f.extent[0]; }
double SampleV(const Source& s, const Frame& f, int32_t y) { return (y + 0.5 - f.origin[1]) * s.height / f.extent[1]; }

// Random sources of the opaque depths with their lanes: palettes of 1, 4 and 8 bits (257 x each entry's
// byte), 5-5-5 words (round(level x 65535 / 31) per field), 24 and 32 bits (257 x each byte, the fourth byte
// taking no part). `constant` gives every texel one value.
struct TestSource {
    HostBitmap bitmap;
    std::vector<RGBQUAD> palette;
    Source lanes;
    TestSource(uint16_t bits, int32_t width, int32_t height, uint32_t randomStart, bool constant = false)
        : bitmap(width, height, bits), lanes{width, height, {}, bits >= 16} {
        std::mt19937 random(randomStart);
        if (bits <= 8) {
            palette.resize(size_t{1} << bits);
            for (RGBQUAD& e : palette) e = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        }
        const uint32_t fixed = random();
        const auto wide5 = [](uint32_t level) { return uint32_t(std::lround(level * 65535.0 / 31.0)); };
        for (int32_t r = 0; r < height; ++r) {
            uint8_t* row = bitmap.row(r);
            for (int32_t c = 0; c < width; ++c) {
                const uint32_t value = constant ? fixed : uint32_t(random());
                if (bits <= 8) {
                    const uint32_t index = value & ((1u << bits) - 1);
                    const uint32_t shift = 8 - bits - (uint32_t(c) * bits) % 8;  // first pixel in the high bits
                    row[c * bits / 8] = uint8_t(row[c * bits / 8] | index << shift);
                    const RGBQUAD& e = palette[index];
                    lanes.texels.push_back({257u * e.rgbBlue, 257u * e.rgbGreen, 257u * e.rgbRed, 0});
                } else if (bits == 16) {
                    const uint32_t word = value & 0x7fff;
                    row[2 * c] = uint8_t(word), row[2 * c + 1] = uint8_t(word >> 8);
                    lanes.texels.push_back({wide5(word & 31), wide5(word >> 5 & 31), wide5(word >> 10 & 31), 0});
                } else {
                    const uint32_t bytes = bits / 8;
                    for (uint32_t b = 0; b < bytes; ++b) row[bytes * c + b] = uint8_t(value >> (8 * b));
                    lanes.texels.push_back({257u * (value & 255), 257u * (value >> 8 & 255), 257u * (value >> 16 & 255), 0});
                }
            }
        }
    }
};

struct Case {
    int32_t width, height;
    Frame frame;
    int32_t blur;
    uint32_t maxTaps;
};
// Minified by 2 (4 taps; blurred to 5 and 10), magnified (2 taps), minified by 10 past a limit of 8 taps
// (step 3, 7 taps), a sample point on a phase boundary, and a blur whose phase rows 32 to 63 are the mirror
// of rows 0 to 31 rather than normalised on their own.
const Case Cases[] = {
    {16, 12, {{0.75, 0.25}, {8, 6}}, 0, 64},   {16, 12, {{0.75, 0.25}, {8, 6}}, 30, 64},
    {16, 12, {{-1.25, 2.5}, {8, 6}}, 300, 64}, {4, 3, {{1.5, 0.5}, {8, 6}}, 0, 64},
    {40, 30, {{0.5, -0.5}, {4, 3}}, 0, 8},     {7, 5, {{2.0, 1.0}, {7, 5}}, 0, 64},
    {16, 12, {{0.25, 0.75}, {8, 6}}, 35, 64},
};

// The oracle's own kernel against the painted fills of every tile style, for a palette and a 32-bit source.
TEST(FilteredValues, FillsOfEveryTileStyle) {
    const uint32_t outside = 0x00'40c020u;  // host colour: red 0x20, green 0xc0, blue 0x40, opaque
    const uint32_t outsidePixel = 0x00'20c040u;
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const Case& c : Cases) {
            for (uint32_t tile : {Clamp, Single, Repeat, Mirror}) {
                Host host;
                TestSource source(bits, c.width, c.height, bits + 7 * tile + c.width);
                ASSERT_EQ(SetMaxFilterTaps(host.context, int32_t(c.maxTaps)), 0);
                ASSERT_EQ(SetBitmapBlur(host.context, c.blur), 0);
                PaintFill(host, source.bitmap, tile, c.frame, outside, source.palette.empty() ? nullptr : source.palette.data());
                const Kernel k = BuildKernel(c.width, c.height, c.frame, c.blur, c.maxTaps);
                for (int32_t y = 0; y < DestinationHeight; ++y) {
                    for (int32_t x = 0; x < DestinationWidth; ++x) {
                        const uint32_t want = FilteredPixel(source.lanes, k, tile, SampleU(source.lanes, c.frame, x),
                                                            SampleV(source.lanes, c.frame, y), outsidePixel);
                        ASSERT_EQ(host.destination.pixel(x, y) & 0xffffff, want & 0xffffff)
                            << bits << " bits, " << c.width << " x " << c.height << " blur " << c.blur << " tile " << tile
                            << " at " << x << ", " << y << ", taps " << k.taps << " step " << k.step;
                    }
                }
            }
        }
    }
}

// A constant source gives exactly what the resampling gives. The per-tap truncation leaves a level below the
// texel's where the taps lose more than the kernel's excess weight adds (small levels, many taps), so the
// oracle, not the texel, is the expected value; grey levels over the cases, clamped, repeated and mirrored.
TEST(FilteredValues, ConstantSourceFollowsTheArithmetic) {
    uint32_t below = 0, pixels = 0;
    for (const uint32_t level : {0u, 1u, 2u, 3u, 7u, 100u, 128u, 254u, 255u}) {
        for (const Case& c : Cases) {
            for (uint32_t tile : {Clamp, Repeat, Mirror}) {
                Host host;
                TestSource source(32, c.width, c.height, 1, true);
                for (int32_t r = 0; r < c.height; ++r) std::memset(source.bitmap.row(r), int(level), source.bitmap.stride);
                for (Lanes& texel : source.lanes.texels) texel = {257 * level, 257 * level, 257 * level, 0};
                ASSERT_EQ(SetMaxFilterTaps(host.context, int32_t(c.maxTaps)), 0);
                ASSERT_EQ(SetBitmapBlur(host.context, c.blur), 0);
                PaintFill(host, source.bitmap, tile, c.frame, 0);
                const Kernel k = BuildKernel(c.width, c.height, c.frame, c.blur, c.maxTaps);
                for (int32_t y = 0; y < DestinationHeight; ++y) {
                    for (int32_t x = 0; x < DestinationWidth; ++x) {
                        const uint32_t want = FilteredPixel(source.lanes, k, tile, SampleU(source.lanes, c.frame, x),
                                                            SampleV(source.lanes, c.frame, y), 0);
                        const uint32_t got = host.destination.pixel(x, y) & 0xffffff;
                        ASSERT_EQ(got, want & 0xffffff) << "level " << level << " tile " << tile << " at " << x << ", " << y;
                        below += (got & 255) < level;
                        ++pixels;
                    }
                }
            }
        }
    }
    EXPECT_GT(below, 0u) << "of " << pixels;  // the truncation shows
}

// Sharpened fills: the widened kernel's pixel w and the plain kernel's n, each footprint centred on the same
// sample point, combined per byte; on a single tile a footprint wholly outside gives the outside colour.
TEST(FilteredValues, SharpenedFills) {
    for (const Case& c : Cases) {
        for (uint32_t tile : {Clamp, Single, Repeat, Mirror}) {
            Host host;
            TestSource source(32, c.width, c.height, 5 + tile + c.width);
            const uint32_t outside = 0x00'40c020u, outsidePixel = 0x00'20c040u;
            const int32_t amount = c.blur == 0 ? 60 : c.blur;
            ASSERT_EQ(SetMaxFilterTaps(host.context, int32_t(c.maxTaps)), 0);
            ASSERT_EQ(SetBitmapSharpness(host.context, amount), 0);
            PaintFill(host, source.bitmap, tile, c.frame, outside);
            const Kernel widened = BuildKernel(c.width, c.height, c.frame, amount, c.maxTaps);
            const Kernel plain = BuildKernel(c.width, c.height, c.frame, 0, c.maxTaps);
            for (int32_t y = 0; y < DestinationHeight; ++y) {
                for (int32_t x = 0; x < DestinationWidth; ++x) {
                    const double u = SampleU(source.lanes, c.frame, x), v = SampleV(source.lanes, c.frame, y);
                    const uint32_t want = Sharpen(FilteredPixel(source.lanes, plain, tile, u, v, outsidePixel),
                                                  FilteredPixel(source.lanes, widened, tile, u, v, outsidePixel));
                    ASSERT_EQ(host.destination.pixel(x, y) & 0xffffff, want & 0xffffff)
                        << "tile " << tile << " amount " << amount << " at " << x << ", " << y;
                }
            }
        }
    }
}

// A sharpened fill given a new frame by SetFillGeometry paints as the oracle gives for that frame: both
// kernels follow the frame (here from a magnified frame of 2 taps to a minified one of 4 and 6).
TEST(FilteredValues, SharpenedFillFollowsANewFrame) {
    const Case& c = Cases[0];
    const Frame before{{1.5, 0.5}, {64, 48}};
    Host host;
    TestSource source(32, c.width, c.height, 17);
    ASSERT_EQ(SetBitmapSharpness(host.context, 60), 0);
    const PathPoint q0{int32_t(before.origin[0] * Px), int32_t(before.origin[1] * Px)};
    const PathPoint q1{q0.x + int32_t(before.extent[0] * Px), q0.y}, q2{q0.x, q0.y + int32_t(before.extent[1] * Px)};
    ASSERT_EQ(SetBitmapFill(host.context, &source.bitmap.header, source.bitmap.bits.data(), Clamp, &q0, &q1, &q2, 0, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
              0);
    const PathPoint p0{int32_t(c.frame.origin[0] * Px), int32_t(c.frame.origin[1] * Px)};
    const PathPoint p1{p0.x + int32_t(c.frame.extent[0] * Px), p0.y}, p2{p0.x, p0.y + int32_t(c.frame.extent[1] * Px)};
    ASSERT_EQ(SetFillGeometry(host.context, &p0, &p1, &p2), 0) << GetErrorText(host.context);
    const PathPoint box[2] = {{0, 0}, {DestinationWidth * Px, DestinationHeight * Px}};
    ASSERT_EQ(FillRectangle(host.context, box), 0) << GetErrorText(host.context);
    const Kernel widened = BuildKernel(c.width, c.height, c.frame, 60), plain = BuildKernel(c.width, c.height, c.frame, 0);
    for (int32_t y = 0; y < DestinationHeight; ++y) {
        for (int32_t x = 0; x < DestinationWidth; ++x) {
            const double u = SampleU(source.lanes, c.frame, x), v = SampleV(source.lanes, c.frame, y);
            const uint32_t want = Sharpen(FilteredPixel(source.lanes, plain, Clamp, u, v, 0),
                                          FilteredPixel(source.lanes, widened, Clamp, u, v, 0));
            ASSERT_EQ(host.destination.pixel(x, y) & 0xffffff, want & 0xffffff) << "at " << x << ", " << y;
        }
    }
}

// The filtered transparency byte of destination pixel (x, y): an 8-bit source in the value form (the map's
// byte per texel, 32-bit sums, the row sum >> 8 before its row weight, the byte sum >> 24; outside a single
// tile the outside byte stands in for each texel and row), or a grey 24-bit source in the colour form (the
// luminance of equal lanes is their byte; outside a single tile by weight, mixed after the output).
uint32_t FilteredTransparency(const Source& source, const Kernel& k, uint32_t tile, double u, double v, uint32_t outside) {
    const double reach = double(k.taps - 1) * k.step / 2.0;
    if (source.outsideWeight) {
        const uint32_t pixel = FilteredPixel(source, k, tile, u, v, outside << 24);
        if (tile != Single) return pixel & 255;
        // FilteredPixel mixed every byte by (O W + 257 p (65535 - W)) >> 16; the transparency mixes by rounding
        // the byte and the outside byte by W >> 8 instead, so redo the mix from the unmixed footprint.
        const Lanes none{};
        Footprint f = SumFootprint(source, k, tile, u - reach, v - reach, none);
        if (f.wholeOutside) return outside;
        const uint32_t w8 = f.outsideWeight >> 8;
        const uint32_t scaled = std::min<uint32_t>(255, uint32_t((uint64_t(f.sums[1]) * Divisor(w8)) >> 16));
        if (!f.crossed) return scaled;
        return uint32_t(std::lround(scaled * (255.0 - w8) / 255.0) + std::lround(outside * w8 / 255.0));
    }
    const auto c0 = int64_t(std::floor(u - reach)), r0 = int64_t(std::floor(v - reach));
    const auto px = uint32_t((u - reach - double(c0)) * 64), py = uint32_t((v - reach - double(r0)) * 64);
    const int64_t span = int64_t(k.taps - 1) * k.step;
    if (tile == Single && (c0 >= source.width || r0 >= source.height || c0 < -span || r0 < -span)) return outside;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < k.taps; ++i) {
        const uint32_t wy = k.tapWeight(py, i);
        const int64_t r = Address(r0 + int64_t(i) * k.step, source.height, tile);
        if (r < 0) {
            sum += outside * 256 * wy;
            continue;
        }
        uint32_t row = 0;
        for (uint32_t j = 0; j < k.taps; ++j) {
            const int64_t c = Address(c0 + int64_t(j) * k.step, source.width, tile);
            row += (c < 0 ? outside : source.at(c, r)[0] / 257) * k.tapWeight(px, j);
        }
        sum += (row >> 8) * wy;
    }
    return sum >> 24;
}

// Filtered transparency bitmaps under a white bitmap fill on a black destination, which then shows 255 less the
// transparency byte: 8-bit palette indices (the default map is the identity) and grey 24-bit texels, every tile
// style, plain and sharpened (the fourth byte ClampTable of 2n - w).
TEST(FilteredValues, TransparencyOfEveryTileStyle) {
    constexpr uint32_t Outside = 90;
    for (uint16_t bits : {8, 24}) {
        for (const Case& c : Cases) {
            for (uint32_t tile : {Clamp, Single, Repeat, Mirror}) {
                for (int32_t sharpness : {0, 60}) {
                    Host host;
                    HostBitmap bitmap(c.width, c.height, bits);
                    Source source{c.width, c.height, {}, bits == 24};
                    std::mt19937 random(bits + tile + uint32_t(c.width));
                    for (int32_t r = 0; r < c.height; ++r) {
                        for (int32_t x = 0; x < c.width; ++x) {
                            const auto level = uint8_t(random());
                            std::memset(bitmap.row(r) + x * bits / 8, level, bits / 8);
                            source.texels.push_back({257u * level, 257u * level, 257u * level, 0});
                        }
                    }
                    ASSERT_EQ(SetMaxFilterTaps(host.context, int32_t(c.maxTaps)), 0);
                    if (sharpness != 0) {
                        ASSERT_EQ(SetBitmapSharpness(host.context, sharpness), 0);
                    } else {
                        ASSERT_EQ(SetBitmapBlur(host.context, c.blur), 0);
                    }
                    // A white fill of transparency type 7, whose transparency the bitmap gives.
                    HostBitmap white(1, 1, 32);
                    std::memset(white.bits.data(), 255, 3);
                    const PathPoint f0{0, 0}, f1{DestinationWidth * Px, 0}, f2{0, DestinationHeight * Px};
                    ASSERT_EQ(SetBitmapFill(host.context, &white.header, white.bits.data(), 7 << 8, &f0, &f1, &f2, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
                              0);
                    const PathPoint p0{int32_t(c.frame.origin[0] * Px), int32_t(c.frame.origin[1] * Px)};
                    const PathPoint p1{p0.x + int32_t(c.frame.extent[0] * Px), p0.y};
                    const PathPoint p2{p0.x, p0.y + int32_t(c.frame.extent[1] * Px)};
                    ASSERT_EQ(SetBitmapTransparency(host.context, &bitmap.header, bitmap.bits.data(), tile, &p0, &p1, &p2,
                                                    uint8_t(Outside), nullptr),
                              0)
                        << GetErrorText(host.context);
                    const PathPoint box[2] = {{0, 0}, {DestinationWidth * Px, DestinationHeight * Px}};
                    ASSERT_EQ(FillRectangle(host.context, box), 0) << GetErrorText(host.context);
                    const int32_t amount = sharpness != 0 ? sharpness : c.blur;
                    const Kernel first = BuildKernel(c.width, c.height, c.frame, amount, c.maxTaps);
                    const Kernel plain = BuildKernel(c.width, c.height, c.frame, 0, c.maxTaps);
                    for (int32_t y = 0; y < DestinationHeight; ++y) {
                        for (int32_t x = 0; x < DestinationWidth; ++x) {
                            const double u = SampleU(source, c.frame, x), v = SampleV(source, c.frame, y);
                            int32_t t = int32_t(FilteredTransparency(source, first, tile, u, v, Outside));
                            if (sharpness != 0) {
                                const auto n = int32_t(FilteredTransparency(source, plain, tile, u, v, Outside));
                                t = std::clamp(2 * n - t, 0, 255);
                            }
                            ASSERT_EQ(host.destination.pixel(x, y) & 0xffffff, uint32_t(255 - t) * 0x010101u)
                                << bits << " bits, " << c.width << " x " << c.height << " tile " << tile << " sharpness "
                                << sharpness << " at " << x << ", " << y << ", taps " << first.taps;
                        }
                    }
                }
            }
        }
    }
}

// A 32-bit source whose fourth byte is its transparency (style 0x4000): colours summed premultiplied by each texel's opacity and divided
// back by the filtered opacity (OpacityDivisorTable), on a single tile mixed with the outside colour
// premultiplied. Over a black destination a pixel of colour c and transparency t shows c premultiplied as
// a texel of the class is, floor(257 c x 257 (255 - t) / 65536) >> 8.
TEST(FilteredValues, OwnTransparencyOfEveryTileStyle) {
    const uint32_t outside = 0x60'40c020u, outsidePixel = 0x60'20c040u;  // transparency 0x60
    for (const Case& c : Cases) {
        for (uint32_t tile : {Clamp, Single, Repeat, Mirror}) {
            Host host;
            HostBitmap bitmap(c.width, c.height, 32);
            Source source{c.width, c.height, {}, true, true};
            std::mt19937 random(71 + tile + uint32_t(c.width));
            for (int32_t r = 0; r < c.height; ++r) {
                for (int32_t x = 0; x < c.width; ++x) {
                    uint8_t texel[4];
                    for (uint8_t& b : texel) b = uint8_t(random());
                    if (x % 3 == 0) texel[3] = uint8_t(x % 2 == 0 ? 0 : 255);  // opaque and wholly transparent texels too
                    std::memcpy(bitmap.row(r) + 4 * x, texel, 4);
                    const uint32_t opacity = 257u * (255u - texel[3]);
                    source.texels.push_back({(257u * texel[0] * opacity) >> 16, (257u * texel[1] * opacity) >> 16,
                                             (257u * texel[2] * opacity) >> 16, (257u * texel[3] * 65535u) >> 16});
                }
            }
            ASSERT_EQ(SetMaxFilterTaps(host.context, int32_t(c.maxTaps)), 0);
            ASSERT_EQ(SetBitmapBlur(host.context, c.blur), 0);
            PaintFill(host, bitmap, tile | 0x4000, c.frame, outside);
            const Kernel k = BuildKernel(c.width, c.height, c.frame, c.blur, c.maxTaps);
            for (int32_t y = 0; y < DestinationHeight; ++y) {
                for (int32_t x = 0; x < DestinationWidth; ++x) {
                    const uint32_t pixel =
                        FilteredPixel(source, k, tile, SampleU(source, c.frame, x), SampleV(source, c.frame, y), outsidePixel);
                    const uint32_t t = pixel >> 24;
                    uint32_t want = 0;
                    for (int l = 0; l < 3; ++l) want |= ((257 * (pixel >> (8 * l) & 255) * (257 * (255 - t))) >> 16 >> 8) << (8 * l);
                    ASSERT_EQ(host.destination.pixel(x, y) & 0xffffff, want)
                        << c.width << " x " << c.height << " tile " << tile << " at " << x << ", " << y << ", pixel " << std::hex
                        << pixel;
                }
            }
        }
    }
}

// An ink source filtered shows the same source converted to colour first (blue 255 - yellow - black, green
// 255 - magenta - black, red 255 - cyan - black) and filtered, within the rounding of converting after the
// sums: inks chosen so that no channel clips, in every tile style, on a single tile over an outside colour.
// The fourth byte is the colour source's, 0: the black ink does not stay in the pixel.
TEST(FilteredValues, InksMatchTheConvertedSource) {
    constexpr int32_t Width = 16, Height = 12;
    HostBitmap inks(Width, Height, 32, CompressionCmyk), colours(Width, Height, 32);
    std::mt19937 random(11);
    for (int32_t r = 0; r < Height; ++r) {
        for (int32_t c = 0; c < Width; ++c) {
            const auto black = uint8_t(random() % 100);
            const uint8_t ink[4] = {uint8_t(random() % (256 - black)), uint8_t(random() % (256 - black)),
                                    uint8_t(random() % (256 - black)), black};
            std::memcpy(inks.row(r) + 4 * c, ink, 4);
            const uint8_t colour[4] = {uint8_t(255 - ink[2] - black), uint8_t(255 - ink[1] - black), uint8_t(255 - ink[0] - black), 0};
            std::memcpy(colours.row(r) + 4 * c, colour, 4);
        }
    }
    for (const Case& c : {Cases[0], Cases[2], Cases[3]}) {
        const Frame frame{{c.frame.origin[0], c.frame.origin[1]}, {c.frame.extent[0] * Width / c.width, c.frame.extent[1] * Height / c.height}};
        for (uint32_t tile : {Clamp, Single, Repeat, Mirror}) {
            Host inkHost, colourHost;
            for (Host* host : {&inkHost, &colourHost}) ASSERT_EQ(SetBitmapBlur(host->context, c.blur), 0);
            PaintFill(inkHost, inks, tile, frame, 0x00'80ff00u);
            PaintFill(colourHost, colours, tile, frame, 0x00'80ff00u);
            for (int32_t y = 0; y < DestinationHeight; ++y) {
                for (int32_t x = 0; x < DestinationWidth; ++x) {
                    const uint32_t got = inkHost.destination.pixel(x, y), want = colourHost.destination.pixel(x, y);
                    ASSERT_EQ(got >> 24, want >> 24) << "tile " << tile << " blur " << c.blur << " at " << x << ", " << y;
                    for (int l = 0; l < 3; ++l) {
                        ASSERT_NEAR(int32_t(got >> (8 * l) & 255), int32_t(want >> (8 * l) & 255), 3)
                            << "tile " << tile << " blur " << c.blur << " at " << x << ", " << y << " channel " << l;
                    }
                }
            }
        }
    }
}




}  // namespace
