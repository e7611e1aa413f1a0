/*
 * Paints horizontal spans with a 32-bit pattern word at 1 to 32 bits per pixel, by storing it or
 * XORing it in. A span routine takes the word for row y from the context, or gets it as an
 * argument, and hands it to one shared plotter. That plotter splits the span into a masked head
 * word, whole words and a masked tail word. Depth and operation are template arguments, so no loop
 * tests them at run time. The two tables at the end select a routine by pixel format. The plotters
 * read nothing from the context but colourPixels.
 */
#include "raster/flat_plotters.h"

#include <emmintrin.h>

#include <cstring>

#include "context/export_frame.h"

namespace gravure {
namespace {

// Where the pixels of a 32-bit word lie, at one depth.
template <uint32_t bitsPerPixel>
struct WordLayout {
    static constexpr uint32_t pixelsPerWord = 32 / bitsPerPixel;

    // The bits of position p in the word's value (words are little-endian; below 8 bits the first pixel
    // of a byte is its most significant).
    static constexpr uint32_t PositionMask(uint32_t p) {
        // 32 bits need their own case because shifting a 32-bit value by 32 is undefined.
        const uint32_t pixelMask = bitsPerPixel == 32 ? 0xffffffffu : (1u << bitsPerPixel) - 1;
        if constexpr (bitsPerPixel < 8) {
            constexpr uint32_t perByte = 8 / bitsPerPixel;
            // At 1 bit, position 0 is bit 7 and position 9 is bit 8 + 7 - 1 = 14; at 4 bits,
            // positions 0, 1, 2 start at bits 4, 0, 12.
            return pixelMask << ((p / perByte) * 8 + (8 - bitsPerPixel) - (p % perByte) * bitsPerPixel);
        } else {
            return pixelMask << (p * bitsPerPixel);
        }
    }

    // H(p): positions 0..p - 1; the tail mask T(p) is its complement.
    static constexpr TableStorage<uint32_t, pixelsPerWord + 1> headMasks =
        BuildTable<uint32_t, pixelsPerWord + 1>([](int64_t p) {
            // H(0) is 0, so its complement covers the whole word; at 8 bits H(3) is 0x00ffffff.
            uint32_t mask = 0;
            for (uint32_t q = 0; q < static_cast<uint32_t>(p); ++q) mask |= PositionMask(q);
            return mask;
        });
};

// Changes only the bits under the mask; the rest of the word is written back as read. The copies
// through memcpy allow any address alignment.
template <PatternOperation operation>
inline void PlotMaskedWord(uint8_t* address, uint32_t pattern, uint32_t mask) {
    uint32_t word;
    std::memcpy(&word, address, 4);
    if constexpr (operation == PatternOperationStore) {
        word = (word & ~mask) | (pattern & mask);
    } else {
        // Applying the same pattern and mask a second time restores the word.
        word ^= pattern & mask;
    }
    std::memcpy(address, &word, 4);
}

// A full store needs no read of the destination; XOR does, so it goes through the masked form with
// every bit set.
template <PatternOperation operation>
inline void PlotWord(uint8_t* address, uint32_t pattern) {
    if constexpr (operation == PatternOperationStore) {
        std::memcpy(address, &pattern, 4);
    } else {
        PlotMaskedWord<operation>(address, pattern, 0xffffffffu);
    }
}

// `count` whole words from `address`: 128 bits at a time once aligned to 16 bytes, never past the last word.
template <PatternOperation operation>
inline void PlotWholeWords(uint8_t* address, uint32_t count, uint32_t pattern) {
    // The 128-bit loads and stores below fault on an address that is not a multiple of 16. An
    // address that is not a multiple of 4 never gets there by steps of 4, so this loop then plots
    // every word itself.
    for (; count != 0 && (reinterpret_cast<uintptr_t>(address) & 15) != 0; --count, address += 4) {
        PlotWord<operation>(address, pattern);
    }
    // All four lanes hold the same word, so the pattern keeps its phase wherever the wide part
    // begins.
    const __m128i wide = _mm_set1_epi32(static_cast<int32_t>(pattern));
    for (; count >= 4; count -= 4, address += 16) {
        __m128i* block = reinterpret_cast<__m128i*>(address);
        if constexpr (operation == PatternOperationXor) {
            _mm_store_si128(block, _mm_xor_si128(_mm_load_si128(block), wide));
        } else {
            _mm_store_si128(block, wide);
        }
    }
    // At most three words are left here.
    for (; count != 0; --count, address += 4) PlotWord<operation>(address, pattern);
}

// Pixels [firstX, endX) of the row take the pattern (stored or XORed): a head word, whole words and a tail
// word, and only the words that hold pixels of the span are read or written.
template <uint32_t bitsPerPixel, PatternOperation operation>
void PlotPatternWord(uint8_t* row, int32_t firstX, int32_t endX, uint32_t pattern) {
    using Layout = WordLayout<bitsPerPixel>;
    constexpr uint32_t perWord = Layout::pixelsPerWord;
    // Needs 0 <= firstX <= endX: the positions are divided as unsigned values, and end - first
    // below is an unsigned count that would wrap.
    const uint32_t x0 = static_cast<uint32_t>(firstX);
    const uint32_t x1 = static_cast<uint32_t>(endX);
    uint32_t first = x0 / perWord;
    const uint32_t end = x1 / perWord;
    uint8_t* address = row + static_cast<size_t>(first) * 4;
    if constexpr (perWord > 1) {
        const uint32_t a = x0 % perWord;
        // Both ends lie in one word, so one mask must cut both sides. At 8 bits, pixels 5 and 6
        // (firstX 5, endX 7) give H(3) & ~H(1) = 0x00ffff00 in word 1.
        if (first == end) {
            const uint32_t* head = Layout::headMasks.entries;
            PlotMaskedWord<operation>(address, pattern, head[x1 % perWord] & ~head[a]);
            return;
        }
        // At 8 bits, firstX 5 and endX 14 give a = 1: pixels 5 to 7 go out here, word 2 is plotted
        // whole, and pixels 12 and 13 are the tail.
        if (a != 0) {
            PlotMaskedWord<operation>(address, pattern, ~Layout::headMasks.entries[a]);
            address += 4;
            ++first;
        }
    }
    PlotWholeWords<operation>(address, end - first, pattern);
    if constexpr (perWord > 1) {
        const uint32_t b = x1 % perWord;
        // With b = 0 the span ends on a word boundary, and the word at `end` lies outside it and
        // must not be touched.
        if (b != 0) {
            PlotMaskedWord<operation>(row + static_cast<size_t>(end) * 4, pattern, Layout::headMasks.entries[b]);
        }
    }
}

// The pattern repeats every four rows; the unsigned cast makes this hold for negative y too, -1
// giving row 3.
inline uint32_t PatternRow(const Context& context, int32_t y) {
    return context.colourPixels[static_cast<uint32_t>(y) & 3];
}

}  // namespace

template <uint32_t bitsPerPixel, PatternOperation operation>
void PatternSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    PlotPatternWord<bitsPerPixel, operation>(row, firstX, endX, PatternRow(context, y));
}

// The caller's word is used on every row alike, so a pattern that varies with y has to be chosen
// before the call.
template <uint32_t bitsPerPixel>
void FillSpan(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t, uint32_t pattern) {
    PlotPatternWord<bitsPerPixel, PatternOperationStore>(row, firstX, endX, pattern);
}

// The header takes the addresses of these templates but their bodies are only here, so each
// combination it names must be instantiated or the link fails.
template void PatternSpan<1, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<2, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<4, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<8, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<16, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<32, PatternOperationStore>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<1, PatternOperationXor>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<4, PatternOperationXor>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<8, PatternOperationXor>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<16, PatternOperationXor>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void PatternSpan<32, PatternOperationXor>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void FillSpan<1>(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);
template void FillSpan<4>(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);
template void FillSpan<8>(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);
template void FillSpan<16>(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);
template void FillSpan<32>(Context&, uint8_t*, int32_t, int32_t, int32_t, uint32_t);

// The extern declaration in the header gives this constexpr array external linkage. Formats 3 and
// 4 share the 8-bit routine and 6 and 7 the 32-bit one, since a span store depends only on pixel
// size.
constexpr TableStorage<SpanRoutine, 8> FlatSpanTableStorage = {{
    FillPatternSpan1Bpp,
    FillPatternSpan2Bpp,
    FillPatternSpan4Bpp,
    FillPatternSpan8Bpp,
    FillPatternSpan8Bpp,
    FillPatternSpan16Bpp,
    FillPatternSpan32Bpp,
    FillPatternSpan32Bpp,
}};

// The order must match the flat table's, as both are indexed by PixelFormat; the 2-bit slot is
// filled so that later formats keep their places.
constexpr TableStorage<SpanRoutine, 8> XorSpanTableStorage = {{
    XorSpan1Bpp,
    RaiseInvalidBitmapDepth<SpanRoutine>,
    XorSpan4Bpp,
    XorSpan8Bpp,
    XorSpan8Bpp,
    XorSpan16Bpp,
    XorSpan32Bpp,
    XorSpan32Bpp,
}};

}  // namespace gravure
