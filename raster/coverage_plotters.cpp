#include "raster/coverage_plotters.h"

#include <immintrin.h>

#include <cstring>

#include "context/export_frame.h"
#include "raster/pixel_tails.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"
#include "tables/weight_tables.h"

namespace gravure {
namespace {

constexpr uint32_t PalettedFullCoverage = 25;
constexpr uint32_t FullCoverage = 255;

// Distances are compared on 25 times the channel values, so the mixes stay whole numbers.
constexpr TableStorage<uint8_t[256], 26> BuildPalette16BlendTable() {
    TableStorage<uint8_t[256], 26> table{};
    const PALETTEENTRY* palette = Standard16PaletteTable.palPalEntry;
    for (int64_t c = 0; c <= 25; ++c) {
        for (int64_t entry = 0; entry < 256; ++entry) {
            const PALETTEENTRY& fresh = palette[entry >> 4];
            const PALETTEENTRY& old = palette[entry & 15];
            const int64_t mix[3] = {fresh.peRed * c + old.peRed * (25 - c), fresh.peGreen * c + old.peGreen * (25 - c),
                                    fresh.peBlue * c + old.peBlue * (25 - c)};
            int64_t best = 0;
            int64_t bestDistance = INT64_MAX;
            for (int64_t p = 0; p < 16; ++p) {
                const int64_t dr = mix[0] - 25 * palette[p].peRed;
                const int64_t dg = mix[1] - 25 * palette[p].peGreen;
                const int64_t db = mix[2] - 25 * palette[p].peBlue;
                const int64_t distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = p;
                }
            }
            table.entries[c][entry] = static_cast<uint8_t>(best);
        }
    }
    return table;
}

constexpr TableStorage<uint32_t[256], 24> BuildCubeBlendTable() {
    TableStorage<uint32_t[256], 24> table{};
    for (int64_t r = 0; r < 24; ++r) {
        const auto field = [r](int64_t v) { return static_cast<uint32_t>(1024 * v * (r + 1) / (255 * 25)); };
        for (int64_t k = 0; k < 247; ++k) {
            const PALETTEENTRY& colour = Cube247PaletteTable.palPalEntry[k];
            table.entries[r][k] = field(colour.peGreen) | field(colour.peRed) << 10 | field(colour.peBlue) << 20;
        }
    }
    return table;
}

// Walks the range by coverage: blocks of four aligned pixels all at 0 are skipped and all at the full value
// copied, the rest go pixel by pixel. A coverage above the full value is taken as full, so no table row past
// the full value is ever read.
template <uint32_t full, class Pixels>
inline void WalkCoverage(const uint8_t* coverage, int32_t firstX, int32_t endX, Pixels pixels) {
    int32_t x = firstX;
    while (x < endX) {
        if ((x & 3) == 0 && endX - x >= 4) {
            uint32_t block;
            std::memcpy(&block, coverage + x, 4);
            if (block == 0) {
                x += 4;
                continue;
            }
            if (block == full * 0x01010101u) {
                for (int32_t i = 0; i < 4; ++i) pixels.Copy(x + i);
                x += 4;
                continue;
            }
        }
        const uint32_t c = coverage[x];
        if (c >= full) {
            pixels.Copy(x);
        } else if (c != 0) {
            pixels.Mix(x, c);
        }
        ++x;
    }
}

// Pixel x of a 4-bit row: the high nibble of byte x / 2 for even x.
inline uint32_t ReadNibble(const uint8_t* bytes, int32_t x) { return (bytes[x >> 1] >> ((~x & 1) * 4)) & 15; }

inline void WriteNibble(uint8_t* bytes, int32_t x, uint32_t value) {
    const uint32_t shift = (~x & 1) * 4;
    uint8_t& byte = bytes[x >> 1];
    byte = static_cast<uint8_t>((byte & ~(15u << shift)) | value << shift);
}

struct Pixels4Bpp {
    uint8_t* row;
    const uint8_t* source;
    void Copy(int32_t x) const { WriteNibble(row, x, ReadNibble(source, x)); }
    void Mix(int32_t x, uint32_t c) const {
        WriteNibble(row, x, Palette16BlendTable[c][ReadNibble(source, x) << 4 | ReadNibble(row, x)]);
    }
};

// Both indices go back to built-in colours, are mixed by weights c and 25 - c as 10-bit fields, and the top
// five bits of each field form the nearest-colour key.
template <bool flat>
struct Pixels8Bpp {
    uint8_t* row;
    const uint8_t* source;  // spanBuffer, or the pattern row's four bytes
    const PaletteArea& palette;
    uint8_t Source(int32_t x) const { return source[flat ? x & 3 : x]; }
    void Copy(int32_t x) const { row[x] = Source(x); }
    void Mix(int32_t x, uint32_t c) const {
        const uint32_t sum = CubeBlendTable[c - 1][palette.paletteToCubeMap[Source(x)]] +
                             CubeBlendTable[24 - c][palette.paletteToCubeMap[row[x]]];
        const uint32_t key = (sum >> 15 & 31) | (sum >> 5 & 31) << 5 | (sum >> 25 & 31) << 10;
        row[x] = palette.nearestColourMap[key];
    }
};

template <bool flat>
void PlotCoverage8BppFrom(Context& context, uint8_t* row, int32_t firstX, int32_t endX, const uint8_t* source) {
    WalkCoverage<PalettedFullCoverage>(context.coverageBuffer, firstX, endX,
                                       Pixels8Bpp<flat>{row, source, context.paletteArea});
}

struct PixelsGrey {
    uint8_t* row;
    const uint8_t* source;
    void Copy(int32_t x) const { row[x] = source[x]; }
    void Mix(int32_t x, uint32_t c) const {
        row[x] = static_cast<uint8_t>(row[x] + InterpolationRowTable[c][source[x] - row[x]]);
    }
};

struct Pixel16Field {
    uint32_t shift;
    uint32_t bits;
};

// Red, green, blue of each Pixel16Layout.
constexpr Pixel16Field Pixel16Fields[4][3] = {
    {{11, 5}, {5, 6}, {0, 5}},   // 5-6-5
    {{10, 6}, {5, 5}, {0, 5}},   // 6-5-5
    {{10, 5}, {5, 5}, {0, 5}},   // 5-5-5
    {{10, 6}, {4, 6}, {0, 4}},   // 6-6-4
};

// Each field mixes on its own value; bits outside the three fields come from the source.
template <uint32_t layout>
struct Pixels16Bpp {
    uint8_t* row;
    const uint8_t* source;
    static uint16_t Read(const uint8_t* bytes, int32_t x) {
        uint16_t pixel;
        std::memcpy(&pixel, bytes + 2 * static_cast<int64_t>(x), 2);
        return pixel;
    }
    void Write(int32_t x, uint32_t pixel) const {
        const auto value = static_cast<uint16_t>(pixel);
        std::memcpy(row + 2 * static_cast<int64_t>(x), &value, 2);
    }
    void Copy(int32_t x) const { Write(x, Read(source, x)); }
    void Mix(int32_t x, uint32_t c) const {
        const uint32_t s = Read(source, x);
        const uint32_t d = Read(row, x);
        const int8_t* product = InterpolationRowTable[c];
        uint32_t fieldBits = 0;
        uint32_t mixed = 0;
        for (const Pixel16Field& field : Pixel16Fields[layout]) {
            const uint32_t mask = ((1u << field.bits) - 1) << field.shift;
            const int32_t fs = static_cast<int32_t>((s & mask) >> field.shift);
            const int32_t fd = static_cast<int32_t>((d & mask) >> field.shift);
            mixed |= static_cast<uint32_t>(fd + product[fs - fd]) << field.shift;
            fieldBits |= mask;
        }
        Write(x, (s & ~fieldBits) | mixed);
    }
};

template <uint32_t layout>
void PlotCoverage16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    WalkCoverage<FullCoverage>(context.coverageBuffer, firstX, endX,
                               Pixels16Bpp<layout>{row, reinterpret_cast<const uint8_t*>(context.spanBuffer)});
}

// With the colour weights the fourth byte's words are 0, so a mixed pixel's fourth byte becomes 0.
template <bool fourthByteMixed>
struct Weights32 {
    static constexpr const uint16_t (&weights)[256][4] = fourthByteMixed ? PixelWeightTable : ColourWeightTable;
    static constexpr const uint16_t (&inverse)[256][4] =
        fourthByteMixed ? InversePixelWeightTable : InverseColourWeightTable;
};

// Per byte: (H(257 s, w) + H(257 d, w')) >> 8 with H(a, b) the high 16 bits of a * b.
inline uint32_t MixPixel32(uint32_t s, uint32_t d, const uint16_t (&weight)[4], const uint16_t (&inverse)[4]) {
    uint32_t mixed = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t sw = 257 * (s >> (8 * i) & 255);
        const uint32_t dw = 257 * (d >> (8 * i) & 255);
        const uint32_t sum = (sw * weight[i] >> 16) + (dw * inverse[i] >> 16);
        mixed |= (sum >> 8) << (8 * i);
    }
    return mixed;
}

// The span forms read spanBuffer; the flat forms one colour for every pixel.
template <bool fourthByteMixed, bool flat>
struct Pixels32 {
    uint8_t* row;
    const uint32_t* source;
    uint32_t colour;
    uint32_t Source(int32_t x) const { return flat ? colour : source[x]; }
    uint32_t Read(int32_t x) const {
        uint32_t pixel;
        std::memcpy(&pixel, row + 4 * static_cast<int64_t>(x), 4);
        return pixel;
    }
    void Write(int32_t x, uint32_t pixel) const { std::memcpy(row + 4 * static_cast<int64_t>(x), &pixel, 4); }
    void Copy(int32_t x) const { Write(x, Source(x)); }
    void Mix(int32_t x, uint32_t c) const {
        using W = Weights32<fourthByteMixed>;
        Write(x, MixPixel32(Source(x), Read(x), W::weights[c], W::inverse[c]));
    }
};

template <bool fourthByteMixed, bool flat>
void PlotCoverage32Scalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, uint32_t colour) {
    WalkCoverage<FullCoverage>(context.coverageBuffer, firstX, endX,
                               Pixels32<fourthByteMixed, flat>{row, context.spanBuffer, colour});
}

// The fully covered run from x on: sixteen coverage bytes at x are known to be full; the run goes on by
// sixteen and then by four pixels as long as the coverage stays full.
inline int32_t FindFullRunEnd(const uint8_t* coverage, int32_t x, int32_t endX) {
    const __m128i ones = _mm_set1_epi8(-1);
    int32_t end = x + 16;
    while (endX - end >= 16 &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + end)), ones)) ==
               0xffff) {
        end += 16;
    }
    for (uint32_t block; endX - end >= 4; end += 4) {
        std::memcpy(&block, coverage + end, 4);
        if (block != 0xffffffffu) break;
    }
    return end;
}

// Pixels [x, end) (at least sixteen) take the source whole, four at a store; the last four are stored where
// they end, overlapping their neighbours with the same values.
template <bool flat>
inline void CopyFullRun(const Context& context, uint8_t* row, int32_t x, int32_t end, uint32_t colour) {
    const __m128i flatSource = _mm_set1_epi32(static_cast<int32_t>(colour));
    const auto copyFour = [&](int32_t from) {
        const __m128i source =
            flat ? flatSource : _mm_loadu_si128(reinterpret_cast<const __m128i*>(context.spanBuffer + from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * static_cast<int64_t>(from)), source);
    };
    for (; end - x > 4; x += 4) copyFour(x);
    copyFour(end - 4);
}

// CopyFullRun at the speed of the stores: the first and last eight pixels are stored where they fall and
// those between on 32-byte boundaries, overlapping their neighbours with the same values. A row whose
// pixels are not on 4-byte boundaries has no such boundaries between its pixels and takes CopyFullRun.
template <bool flat>
__attribute__((target("avx2"))) void CopyFullRunWide(const Context& context, uint8_t* row, int32_t x, int32_t end,
                                                     uint32_t colour) {
    uint8_t* const first = row + 4 * static_cast<int64_t>(x);
    if ((reinterpret_cast<uintptr_t>(first) & 3) != 0) return CopyFullRun<flat>(context, row, x, end, colour);
    const __m256i flatSource = _mm256_set1_epi32(static_cast<int32_t>(colour));
    uint8_t* const last = row + 4 * static_cast<int64_t>(end) - 32;
    const auto sourceAt = [&](const uint8_t* address) __attribute__((target("avx2"))) {
        const int64_t pixel = x + (address - first) / 4;  // a whole number of pixels from x
        return flat ? flatSource : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(context.spanBuffer + pixel));
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), sourceAt(first));
    auto* address = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(first) + 32) & ~uintptr_t{31});
    for (; address < last; address += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(address), sourceAt(address));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), sourceAt(last));
}

// The weights of eight pixels of coverage `block` in 16-bit lanes, as the pixels' bytes are paired by the
// unpacks (257 c and its complement, the words outside `wordMask` 0), and the lanes at 0 and at full coverage.
struct EightWeights {
    __m256i low, high, inverseLow, inverseHigh, empty, full;
};

__attribute__((target("avx2"))) inline EightWeights WeighEight(uint64_t block, __m256i wordMask) {
    const __m256i ones = _mm256_set1_epi32(-1);
    // Each pixel's c in all four bytes of its lane.
    __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(block)));
    lanes = _mm256_or_si256(lanes, _mm256_slli_epi32(lanes, 8));
    lanes = _mm256_or_si256(lanes, _mm256_slli_epi32(lanes, 16));
    const __m256i low = _mm256_unpacklo_epi32(lanes, lanes);
    const __m256i high = _mm256_unpackhi_epi32(lanes, lanes);
    return {_mm256_and_si256(low, wordMask),
            _mm256_and_si256(high, wordMask),
            _mm256_and_si256(_mm256_xor_si256(low, ones), wordMask),
            _mm256_and_si256(_mm256_xor_si256(high, ones), wordMask),
            _mm256_cmpeq_epi32(lanes, _mm256_setzero_si256()),
            _mm256_cmpeq_epi32(lanes, ones)};
}

// The source's share H(257 s, w) of each byte, apart from the destination's so a fixed source's can be kept.
struct EightTaken {
    __m256i low, high;
};

__attribute__((target("avx2"))) inline EightTaken TakeEight(__m256i s, const EightWeights& weights) {
    return {_mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, s), weights.low),
            _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, s), weights.high)};
}

// The mix of PlotCoverage32Vector on each 128-bit half: uncovered pixels keep the destination, fully covered
// ones take the source.
__attribute__((target("avx2"))) inline __m256i MixEight(__m256i s, __m256i d, const EightTaken& taken,
                                                        const EightWeights& weights) {
    const __m256i low = _mm256_srli_epi16(
        _mm256_add_epi16(taken.low, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(d, d), weights.inverseLow)), 8);
    const __m256i high = _mm256_srli_epi16(
        _mm256_add_epi16(taken.high, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(d, d), weights.inverseHigh)), 8);
    const __m256i kept = _mm256_blendv_epi8(_mm256_packus_epi16(low, high), d, weights.empty);
    return _mm256_blendv_epi8(kept, s, weights.full);
}

// PlotCoverage32Vector over [x, endX) eight pixels at a step, with its arithmetic on each 128-bit half as
// there. Eight uncovered pixels are passed over with one test and fully covered runs are copied.
template <bool fourthByteMixed, bool flat>
__attribute__((target("avx2"))) void PlotCoverage32Wide(const Context& context, uint8_t* row, int32_t x, int32_t endX,
                                                        uint32_t colour) {
    const uint8_t* coverage = context.coverageBuffer;
    const __m256i flatSource = _mm256_set1_epi32(static_cast<int32_t>(colour));
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i wordMask = fourthByteMixed ? ones : _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0,
                                                                       -1, -1, -1);
    // Eight pixels of coverage `block`: uncovered ones keep the destination, fully covered ones take the source.
    const auto mixEight = [&](__m256i s, __m256i d, uint64_t block) __attribute__((target("avx2"))) {
        const EightWeights weights = WeighEight(block, wordMask);
        return MixEight(s, d, TakeEight(s, weights), weights);
    };
    while (endX - x >= 8) {
        uint64_t block;
        std::memcpy(&block, coverage + x, 8);
        if (block == 0) {
            x += 8;
            continue;
        }
        uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
        const __m256i s = flat ? flatSource : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(context.spanBuffer + x));
        if (block == ~uint64_t{0}) {
            if (endX - x >= 16 && _mm_movemask_epi8(_mm_cmpeq_epi8(
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x)),
                                      _mm256_castsi256_si128(ones))) == 0xffff) {
                const int32_t end = FindFullRunEnd(coverage, x, endX);
                CopyFullRunWide<flat>(context, row, x, end, colour);
                x = end;
                continue;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), s);
            x += 8;
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), mixEight(s, d, block));
        x += 8;
    }
    // The last one to seven pixels as one block whose other lanes are neither read nor written (the
    // coverage bytes past the range lie inside the buffer and are cut off).
    const int32_t count = endX - x;
    if (count == 0) return;
    uint64_t block;
    std::memcpy(&block, coverage + x, 8);
    block &= ~uint64_t{0} >> (64 - 8 * count);
    if (block == 0) return;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* pixels = reinterpret_cast<int*>(row + 4 * static_cast<int64_t>(x));
    const __m256i s =
        flat ? flatSource : _mm256_maskload_epi32(reinterpret_cast<const int*>(context.spanBuffer + x), lanes);
    _mm256_maskstore_epi32(pixels, lanes, mixEight(s, _mm256_maskload_epi32(pixels, lanes), block));
}

// Four pixels per step in 16-bit lanes: each byte paired with itself is 257 times it, the weights' high
// products are summed, shifted right by 8 and packed. Pixels at coverage 0 keep the destination and pixels
// at full coverage take the source whole.
template <bool fourthByteMixed, bool flat>
void PlotCoverage32Vector(Context& context, uint8_t* row, int32_t firstX, int32_t endX, uint32_t colour) {
    const uint8_t* coverage = context.coverageBuffer;
    const __m128i flatSource = _mm_set1_epi32(static_cast<int32_t>(colour));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    // The weights 257 c and 257 (255 - c) of the tables, worked out in the lanes: without the fourth byte's
    // mix its words are 0.
    const __m128i wordMask = fourthByteMixed ? ones : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const auto mixHalf = [&](__m128i s, __m128i d, __m128i weight) {
        const __m128i inverse = _mm_and_si128(_mm_xor_si128(weight, ones), wordMask);
        const __m128i taken = _mm_mulhi_epu16(s, _mm_and_si128(weight, wordMask));
        const __m128i sum = _mm_add_epi16(taken, _mm_mulhi_epu16(d, inverse));
        return _mm_srli_epi16(sum, 8);
    };
    // Four pixels of coverage `block`: uncovered ones keep the destination, fully covered ones take the source.
    const auto mixFour = [&](__m128i s, __m128i d, uint32_t block) {
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(block));
        const __m128i words = _mm_unpacklo_epi8(bytes, bytes);  // 257 c of each pixel
        const __m128i lanes = _mm_unpacklo_epi16(words, words);  // each pixel's c in all four bytes of its lane
        const __m128i low =
            mixHalf(_mm_unpacklo_epi8(s, s), _mm_unpacklo_epi8(d, d), _mm_unpacklo_epi32(lanes, lanes));
        const __m128i high =
            mixHalf(_mm_unpackhi_epi8(s, s), _mm_unpackhi_epi8(d, d), _mm_unpackhi_epi32(lanes, lanes));
        const __m128i mixed = _mm_packus_epi16(low, high);
        const __m128i isEmpty = _mm_cmpeq_epi32(lanes, zero);
        const __m128i isFull = _mm_cmpeq_epi32(lanes, ones);
        const __m128i kept = _mm_or_si128(_mm_and_si128(isEmpty, d), _mm_andnot_si128(isEmpty, mixed));
        return _mm_or_si128(_mm_and_si128(isFull, s), _mm_andnot_si128(isFull, kept));
    };
    const bool wide = HasAvx2(context);
    int32_t x = firstX;
    if (context.referenceRoads == 0) {
        PrefetchNextRowPixels(context, row, firstX, endX);
        // The whole range in eight-pixel blocks where the processor has them.
        if (wide) return PlotCoverage32Wide<fourthByteMixed, flat>(context, row, x, endX, colour);
    }
    for (; endX - x >= 4; x += 4) {
        // Sixteen pixels at once where they are all uncovered or all fully covered, as inside a shape.
        while (endX - x >= 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, zero)) == 0xffff) {
                x += 16;
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, ones)) != 0xffff) break;
            const int32_t end = FindFullRunEnd(coverage, x, endX);
            if (wide) {
                CopyFullRunWide<flat>(context, row, x, end, colour);
            } else {
                CopyFullRun<flat>(context, row, x, end, colour);
            }
            x = end;
        }
        if (endX - x < 4) break;
        uint32_t block;
        std::memcpy(&block, coverage + x, 4);
        if (block == 0) continue;
        uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
        const __m128i s =
            flat ? flatSource : _mm_loadu_si128(reinterpret_cast<const __m128i*>(context.spanBuffer + x));
        if (block == 0xffffffffu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), s);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels),
                         mixFour(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), block));
    }
    if (x < endX) {
        // The last one to three pixels as a block padded with uncovered pixels, so nothing past endX is read
        // or written.
        const int32_t count = endX - x;
        const uint32_t block = LoadCoverageTail(coverage + x, count);
        if (block == 0) return;
        uint8_t* pixels = row + 4 * static_cast<int64_t>(x);
        const __m128i source = flat ? flatSource : LoadPixelTail(context.spanBuffer + x, count);
        StorePixelTail(pixels, mixFour(source, LoadPixelTail(pixels, count), block), count);
    }
}

// The flat forms' colour: pattern row 0; at format 7 painted opaque (fourth byte 0).
inline uint32_t FlatColour32(const Context& context, bool opaque) {
    return opaque ? context.colourPixels[0] & 0x00ffffffu : context.colourPixels[0];
}

constexpr CoveragePlotRoutine RaiseInvalidBitmapDepthPlot = RaiseInvalidBitmapDepth<CoveragePlotRoutine>;

}  // namespace

constexpr TableStorage<uint8_t[256], 26> Palette16BlendTableStorage = BuildPalette16BlendTable();
constexpr TableStorage<uint32_t[256], 24> CubeBlendTableStorage = BuildCubeBlendTable();

void PlotCoverage4Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    WalkCoverage<PalettedFullCoverage>(context.coverageBuffer, firstX, endX,
                                       Pixels4Bpp{row, reinterpret_cast<const uint8_t*>(context.spanBuffer)});
}

void PlotCoverage8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage8BppFrom<false>(context, row, firstX, endX, reinterpret_cast<const uint8_t*>(context.spanBuffer));
}

void PlotFlatCoverage8Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    uint8_t pattern[4];
    std::memcpy(pattern, &context.colourPixels[y & 3], 4);
    PlotCoverage8BppFrom<true>(context, row, firstX, endX, pattern);
}

void PlotCoverageGrey(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    WalkCoverage<FullCoverage>(context.coverageBuffer, firstX, endX,
                               PixelsGrey{row, reinterpret_cast<const uint8_t*>(context.spanBuffer)});
}

void PlotCoverage16Bpp565(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    PlotCoverage16Bpp<0>(context, row, firstX, endX, y);
}
void PlotCoverage16Bpp655(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    PlotCoverage16Bpp<1>(context, row, firstX, endX, y);
}
void PlotCoverage16Bpp555(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    PlotCoverage16Bpp<2>(context, row, firstX, endX, y);
}
void PlotCoverage16Bpp664(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    PlotCoverage16Bpp<3>(context, row, firstX, endX, y);
}

void PlotCoverage32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Vector<false, false>(context, row, firstX, endX, 0);
}
void PlotCoverage32BppAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Vector<true, false>(context, row, firstX, endX, 0);
}
void PlotFlatCoverage32Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Vector<true, true>(context, row, firstX, endX, FlatColour32(context, false));
}
void PlotFlatCoverage32BppAlpha(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Vector<true, true>(context, row, firstX, endX, FlatColour32(context, true));
}

void PlotCoverage32BppScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Scalar<false, false>(context, row, firstX, endX, 0);
}
void PlotCoverage32BppAlphaScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Scalar<true, false>(context, row, firstX, endX, 0);
}
void PlotFlatCoverage32BppScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Scalar<true, true>(context, row, firstX, endX, FlatColour32(context, false));
}
void PlotFlatCoverage32BppAlphaScalar(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotCoverage32Scalar<true, true>(context, row, firstX, endX, FlatColour32(context, true));
}

namespace {

// What the 32-bit plotters do at full coverage, over the whole range: the source stored whole.
template <bool flat>
void PlotFullCoverage32(Context& context, uint8_t* row, int32_t firstX, int32_t endX, uint32_t colour) {
    if (endX - firstX >= 16) {
        if (HasAvx2(context)) {
            CopyFullRunWide<flat>(context, row, firstX, endX, colour);
        } else {
            CopyFullRun<flat>(context, row, firstX, endX, colour);
        }
        return;
    }
    const Pixels32<true, flat> pixels{row, context.spanBuffer, colour};
    for (int32_t x = firstX; x < endX; ++x) pixels.Copy(x);
}

void PlotFullCoverage32Span(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotFullCoverage32<false>(context, row, firstX, endX, 0);
}
void PlotFullCoverage32Flat(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotFullCoverage32<true>(context, row, firstX, endX, FlatColour32(context, false));
}
void PlotFullCoverage32FlatOpaque(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    PlotFullCoverage32<true>(context, row, firstX, endX, FlatColour32(context, true));
}

}  // namespace

CoveragePlotRoutine GetFullCoveragePlotter(CoveragePlotRoutine plotter) {
    if (plotter == PlotCoverage32Bpp || plotter == PlotCoverage32BppAlpha) return PlotFullCoverage32Span;
    if (plotter == PlotFlatCoverage32Bpp) return PlotFullCoverage32Flat;
    if (plotter == PlotFlatCoverage32BppAlpha) return PlotFullCoverage32FlatOpaque;
    return nullptr;
}

// The flat 32-bit plotters mix every byte (wordMask all ones); only their colours differ.
__attribute__((target("avx2"))) bool PrepareBoxRowMix(const Context& context, CoveragePlotRoutine plotter,
                                                      int32_t firstX, int32_t endX, int32_t fullX0, int32_t fullX1,
                                                      BoxRowMix& mix) {
    const bool flat = plotter == PlotFlatCoverage32Bpp, flatOpaque = plotter == PlotFlatCoverage32BppAlpha;
    if (context.referenceRoads != 0 || !HasAvx2(context) || (!flat && !flatOpaque)) return false;
    // Four pixels a side, the pixels between fully covered and at least sixteen for the full run's stores.
    if (fullX0 > firstX + 4 || fullX1 < endX - 4 || int64_t{endX} - firstX < 24) return false;
    uint32_t left, right;
    std::memcpy(&left, context.coverageBuffer + firstX, 4);
    std::memcpy(&right, context.coverageBuffer + endX - 4, 4);
    const EightWeights weights = WeighEight(uint64_t{right} << 32 | left, _mm256_set1_epi32(-1));
    const uint32_t colour = FlatColour32(context, flatOpaque);
    const EightTaken taken = TakeEight(_mm256_set1_epi32(static_cast<int32_t>(colour)), weights);
    mix = {taken.low,     taken.high,   weights.inverseLow, weights.inverseHigh, weights.empty,
           weights.full, colour,       firstX,             endX};
    return true;
}

__attribute__((target("avx2"))) void PlotBoxRowMix(const Context& context, const BoxRowMix& mix, uint8_t* row) {
    auto* const left = reinterpret_cast<__m128i*>(row + 4 * static_cast<int64_t>(mix.firstX));
    auto* const right = reinterpret_cast<__m128i*>(row + 4 * (static_cast<int64_t>(mix.endX) - 4));
    const __m256i d = _mm256_set_m128i(_mm_loadu_si128(right), _mm_loadu_si128(left));
    // The weights of the products already taken are not read again.
    const EightWeights weights{d, d, mix.inverseLow, mix.inverseHigh, mix.empty, mix.full};
    const __m256i mixed =
        MixEight(_mm256_set1_epi32(static_cast<int32_t>(mix.colour)), d, {mix.takenLow, mix.takenHigh}, weights);
    _mm_storeu_si128(left, _mm256_castsi256_si128(mixed));
    _mm_storeu_si128(right, _mm256_extracti128_si256(mixed, 1));
    CopyFullRunWide<true>(context, row, mix.firstX + 4, mix.endX - 4, mix.colour);
}

constexpr TableStorage<CoveragePlotRoutine, 8> CoveragePlotTableStorage = {{
    RaiseInvalidBitmapDepthPlot,
    RaiseInvalidBitmapDepthPlot,
    PlotCoverage4Bpp,
    PlotCoverage8Bpp,
    PlotCoverageGrey,
    RaiseInvalidBitmapDepthPlot,
    PlotCoverage32Bpp,
    PlotCoverage32BppAlpha,
}};

constexpr TableStorage<CoveragePlotRoutine, 4> CoveragePlot16TableStorage = {{
    PlotCoverage16Bpp565,
    PlotCoverage16Bpp655,
    PlotCoverage16Bpp555,
    PlotCoverage16Bpp664,
}};

}  // namespace gravure
