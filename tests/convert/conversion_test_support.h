// Pictures, calls and a plain error-diffusion reference for the conversion tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "gravure/gravure.h"
#include "support/test_support.h"

namespace gravure::test {

// A 32-bit source: bytes blue, green, red, transparency; row k is the k-th row in memory.
struct SourcePicture {
    TestBitmap bitmap;
    SourcePicture(int32_t width, int32_t height) : bitmap(width, height, 32) {}
    void set(int32_t x, int32_t k, uint8_t red, uint8_t green, uint8_t blue, uint8_t transparency = 0) {
        uint8_t* p = bitmap.row(k) + 4 * x;
        p[0] = blue, p[1] = green, p[2] = red, p[3] = transparency;
    }
    void fill(uint8_t red, uint8_t green, uint8_t blue, uint8_t transparency = 0) {
        for (int32_t k = 0; k < bitmap.height(); ++k) {
            for (int32_t x = 0; x < bitmap.width(); ++x) set(x, k, red, green, blue, transparency);
        }
    }
    const uint8_t* at(int32_t x, int32_t k) { return bitmap.row(k) + 4 * x; }
    int32_t width() const { return bitmap.width(); }
    int32_t height() const { return bitmap.height(); }
};

// Random opaque colours; `smooth` makes a picture of gentle ramps with noise, where diffusion matters.
inline SourcePicture RandomPicture(int32_t width, int32_t height, uint32_t start, bool smooth = true) {
    SourcePicture picture(width, height);
    std::mt19937 random(start);
    std::uniform_int_distribution<int> any(0, 255), noise(-12, 12);
    for (int32_t k = 0; k < height; ++k) {
        for (int32_t x = 0; x < width; ++x) {
            const auto level = [&](int base) {
                const int v = smooth ? base + noise(random) : any(random);
                return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            picture.set(x, k, level(x * 255 / width), level(k * 255 / height), level(128 + (x - k) * 3));
        }
    }
    return picture;
}

inline int32_t Convert(Context* context, SourcePicture& source, TestBitmap& destination, uint32_t method) {
    return ConvertBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), &destination.header,
                         destination.bits.data(), method);
}

// The default grey weights as 32-bit fractions 0x10101 x (77, 151, 28), the top byte of the sum.
inline int32_t Luminance(int32_t red, int32_t green, int32_t blue) {
    return static_cast<int32_t>((uint64_t{77} * red + uint64_t{151} * green + uint64_t{28} * blue) * 0x10101 >> 24);
}

// The error diffusion as written: serpentine rows starting left to right, one sideways carry per channel
// starting at 0, error rows of width + 2 slots kept from band to band, and the noise register.
struct ReferenceDiffusion {
    int kernel = 4;  // 2: two neighbours in quarters; 4: four neighbours in sixteenths
    int channels = 3;
    int32_t limit = -1;  // none when negative
    uint32_t noise = 0x490fdaa2;
    std::vector<int32_t> rows[3];

    // values(x, k) gives the channel values s; choose(v, t) returns the index and fills the targets t.
    using Values = std::function<void(int32_t x, int32_t k, int32_t* s)>;
    using Choose = std::function<uint32_t(const int32_t* v, int32_t* t)>;

    // Converts rows [firstRow, firstRow + count) as one call; indices are returned by [k][x].
    std::vector<std::vector<uint32_t>> band(int32_t width, int32_t firstRow, int32_t count, bool keep,
                                            const Values& values, const Choose& choose) {
        for (auto& row : rows) {
            if (!keep || row.empty()) row.assign(static_cast<size_t>(width) + 2, 0);
        }
        std::vector<std::vector<uint32_t>> indices(static_cast<size_t>(count), std::vector<uint32_t>(width));
        int32_t carry[3] = {0, 0, 0};
        for (int32_t r = 0; r < count; ++r) {
            const bool leftToRight = r % 2 == 0;
            const int32_t dir = leftToRight ? 1 : -1;
            const int32_t first = leftToRight ? 0 : width - 1;
            for (int c = 0; c < channels; ++c) {
                carry[c] += rows[c][first + 1];
                rows[c][first + 1] = 0;
            }
            for (int32_t i = 0; i < width; ++i) {
                const int32_t x = first + dir * i;
                int32_t s[3], v[3], t[3];
                values(x, firstRow + r, s);
                for (int c = 0; c < channels; ++c) {
                    int32_t a = carry[c];
                    if (limit >= 0 && a > limit) a = limit;
                    if (limit >= 0 && a < -limit) a = -limit;
                    const int32_t unit = kernel == 2 ? 4 : 16;
                    const int32_t n = a + unit / 2;
                    const int32_t rounded = n >= 0 ? n / unit : -((-n + unit - 1) / unit);
                    v[c] = std::min(255, std::max(0, s[c] + rounded));
                }
                indices[r][x] = choose(v, t);
                // Four neighbours: the shares of bits 30 and 29 before the pixel, for every channel.
                const bool b30 = (noise >> 30) & 1, b29 = (noise >> 29) & 1;
                if (kernel == 4) noise = (noise << 2) ^ (b30 ? (b29 ? 0xaf : 0xca) : (b29 ? 0x65 : 0));
                for (int c = 0; c < channels; ++c) {
                    const int32_t e = v[c] - t[c];
                    std::vector<int32_t>& row = rows[c];
                    const size_t self = static_cast<size_t>(x + 1), ahead = static_cast<size_t>(x + 1 + dir),
                                 behind = static_cast<size_t>(x + 1 - dir);
                    if (kernel == 2) {
                        if (shift()) {
                            row[self] = 2 * e, carry[c] = 2 * e + row[ahead];
                        } else if (shift()) {
                            row[self] = e, carry[c] = 3 * e + row[ahead];
                        } else {
                            row[self] = 3 * e, carry[c] = e + row[ahead];
                        }
                    } else {
                        const int32_t aheadShare = b30 ? 6 : 8, belowBehind = b29 ? 2 : 3, below = b30 ? 6 : 4,
                                      belowAhead = b29 ? 2 : 1;
                        row[self] += below * e;
                        row[behind] += belowBehind * e;
                        const int32_t previous = row[ahead];
                        row[ahead] = belowAhead * e;
                        carry[c] = aheadShare * e + previous;
                    }
                }
            }
        }
        return indices;
    }

private:
    bool shift() {
        const bool out = (noise & 0x80000000u) != 0;
        noise <<= 1;
        if (out) noise ^= 0x65;
        return out;
    }
};

}  // namespace gravure::test
