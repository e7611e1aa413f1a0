// Coverage adders of the anti-aliased road: one sub-row span, in device units, adds its share of each
// pixel to the coverage bytes, eight pixels (one 64-bit word) at a time.
#pragma once

#include <cstddef>
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// For `steps` steps per pixel and a per-sub-row full value: entry k (0..8 * steps) holds, in byte j, the
// share of pixel j of a word that lies left of position k (end) or right of it (start).
template <uint32_t steps, class Entry = uint64_t>
struct CoverageTablePair {
    static constexpr size_t Count = 8 * steps + 1;
    alignas(16) Entry start[Count];
    alignas(16) Entry end[Count];
};

template <uint32_t steps, uint32_t full>
constexpr CoverageTablePair<steps> BuildCoverageTablePair() {
    static_assert(steps > 0 && 2 * full < 256);
    CoverageTablePair<steps> pair{};
    for (uint32_t k = 0; k < pair.Count; ++k) {
        uint64_t start = 0, end = 0;
        for (uint32_t j = 0; j < 8; ++j) {
            const int64_t left = static_cast<int64_t>(k) - static_cast<int64_t>(steps * j);
            const uint64_t covered = left < 0 ? 0 : left > steps ? steps : static_cast<uint64_t>(left);
            // round(full * covered / steps), halves away from zero (none occurs for the pairs in use)
            const uint64_t share = (2 * full * covered + steps) / (2 * steps);
            end |= share << (8 * j);
            start |= (full - share) << (8 * j);
        }
        pair.start[k] = start;
        pair.end[k] = end;
    }
    return pair;
}

template <uint32_t steps, uint32_t full>
inline constexpr CoverageTablePair<steps> CoverageTables = BuildCoverageTablePair<steps, full>();

inline constexpr const uint64_t (&CoverageStart17Table)[137] = CoverageTables<17, 51>.start;
inline constexpr const uint64_t (&CoverageEnd17Table)[137] = CoverageTables<17, 51>.end;
inline constexpr const uint64_t (&CoverageStart11Table)[89] = CoverageTables<11, 23>.start;
inline constexpr const uint64_t (&CoverageEnd11Table)[89] = CoverageTables<11, 23>.end;
inline constexpr const uint64_t (&CoverageStart12Table)[97] = CoverageTables<12, 24>.start;
inline constexpr const uint64_t (&CoverageEnd12Table)[97] = CoverageTables<12, 24>.end;
inline constexpr const uint64_t (&CoverageStart5Table)[41] = CoverageTables<5, 5>.start;
inline constexpr const uint64_t (&CoverageEnd5Table)[41] = CoverageTables<5, 5>.end;

// How the words of a span are added. Into coverageBuffer, whose bytes the callers keep within 255, whole
// 64-bit adds; into a destination row, saturating byte adds that touch no byte without a share, so nothing
// past the row's last covered pixel is written.
struct WrappingWordAdd {
    static void AddWord(uint8_t* word, uint64_t value) {
        uint64_t bytes;
        std::memcpy(&bytes, word, sizeof(bytes));
        bytes += value;
        std::memcpy(word, &bytes, sizeof(bytes));
    }
    static __m128i AddPair(__m128i words, __m128i full) { return _mm_add_epi64(words, full); }
};

struct SaturatingWordAdd {
    static void AddWord(uint8_t* word, uint64_t shares) {
        for (uint32_t j = 0; j < 8; ++j, shares >>= 8) {
            const uint32_t share = static_cast<uint32_t>(shares & 0xff);
            if (share == 0) continue;
            const uint32_t sum = word[j] + share;
            word[j] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
        }
    }
    static __m128i AddPair(__m128i words, __m128i full) { return _mm_adds_epu8(words, full); }
};

// K(x) - 8 steps w for the word w holding x (device units, x >= 0): K of x's place within its word, as a
// word (131072 device units) is exactly 8 steps pixels' worth of steps.
// Unsigned, so that the result indexes without a widening step.
template <uint32_t steps>
constexpr uint32_t PlaceInWord(int32_t x) {
    constexpr uint32_t wordUnits = 131072;
    return (steps * (static_cast<uint32_t>(x) & (wordUnits - 1)) + 8192) >> 14;
}

// Adds the coverage of [x0, x1) (device units, 0 <= x0 < x1) to the bytes from `bytes` on, byte x for pixel
// x: pixel j gains round(full * c(K(x1)) / steps) - round(full * c(K(x0)) / steps), with K the position in
// steps of a pixel (halves up) and c(K) = min(steps, max(0, K - steps * j)). `Add` says how a word is added.
template <uint32_t steps, uint32_t full, class Add = WrappingWordAdd>
inline void AddCoverageWords(uint8_t* bytes, int32_t x0, int32_t x1) {
    constexpr uint64_t fullWord = full * 0x0101010101010101u;
    const auto& tables = CoverageTables<steps, full>;
    const uint32_t k0 = PlaceInWord<steps>(x0);
    const uint32_t k1 = PlaceInWord<steps>(x1);
    const int64_t w0 = x0 >> 17;
    const int64_t w1 = x1 >> 17;
    const uint64_t start = tables.start[k0];
    const uint64_t end = tables.end[k1];
    if (w1 <= w0) {
        // Bytewise end share >= start share, so neither the sum nor the difference crosses a byte.
        Add::AddWord(bytes + 8 * w0, start + end - fullWord);
        return;
    }
    Add::AddWord(bytes + 8 * w0, start);
    // The inside words two at a time.
    const __m128i fullPair = _mm_set1_epi64x(static_cast<int64_t>(fullWord));
    int64_t w = w0 + 1;
    for (; w + 1 < w1; w += 2) {
        __m128i* pair = reinterpret_cast<__m128i*>(bytes + 8 * w);
        _mm_storeu_si128(pair, Add::AddPair(_mm_loadu_si128(pair), fullPair));
    }
    if (w < w1) Add::AddWord(bytes + 8 * w, fullWord);
    Add::AddWord(bytes + 8 * w1, end);
}

// The one-pass form of a row's adds, for the scans that add a whole row's sub-rows before anything reads the
// row: a span touches only the cells of its end words, and the words between get their full values once per
// row, when the row is settled. A span [x0, x1) adds to the cell of its first word w0 the start share less
// the full value and a step of the full value, and to the cell of its last word w1 the end share and a step
// back; a word's coverage is then its shares plus the steps of the cells up to and including it: the start
// share at w0, the full value between, the end share at w1, and StartTable + EndTable - full when w0 = w1.
// All sums are taken modulo 2^64, which gives every byte its exact value as the row's bytes stay within 255.
template <uint32_t steps, uint32_t full>
constexpr CoverageTablePair<steps, CoverageCell> BuildCoverageCellTablePair() {
    constexpr uint64_t fullWord = full * 0x0101010101010101u;
    const auto& words = CoverageTables<steps, full>;
    CoverageTablePair<steps, CoverageCell> pair{};
    for (size_t k = 0; k < pair.Count; ++k) {
        pair.start[k] = {words.start[k] - fullWord, fullWord};
        pair.end[k] = {words.end[k], uint64_t{0} - fullWord};
    }
    return pair;
}

template <uint32_t steps, uint32_t full>
inline constexpr CoverageTablePair<steps, CoverageCell> CoverageCellTables =
    BuildCoverageCellTablePair<steps, full>();

// Adds the span [x0, x1) (device units, 0 <= x0 < x1) to `cells`: what AddCoverageWords adds to the bytes,
// once the row is settled. No branch, whatever the span's length.
template <uint32_t steps, uint32_t full>
[[gnu::always_inline]] inline void AddCoverageCells(CoverageCell* cells, int32_t x0, int32_t x1) {
    const auto& tables = CoverageCellTables<steps, full>;
    const auto add = [](CoverageCell& cell, const CoverageCell& value) {
        auto* const pair = reinterpret_cast<__m128i*>(&cell);
        const __m128i addend = _mm_load_si128(reinterpret_cast<const __m128i*>(&value));
        _mm_store_si128(pair, _mm_add_epi64(_mm_load_si128(pair), addend));
    };
    add(cells[static_cast<uint32_t>(x0) >> 17], tables.start[PlaceInWord<steps>(x0)]);
    add(cells[static_cast<uint32_t>(x1) >> 17], tables.end[PlaceInWord<steps>(x1)]);
}

// Writes the coverage words from the one holding x0 to the one holding x1 (device units) from their cells,
// which it leaves at zero: every cell a span of the row touched must lie between.
inline void SettleCoverageCells(uint8_t* bytes, CoverageCell* cells, int32_t x0, int32_t x1) {
    uint64_t full = 0;
    const __m128i zero = _mm_setzero_si128();
    const uint32_t last = static_cast<uint32_t>(x1) >> 17;
    for (uint32_t w = static_cast<uint32_t>(x0) >> 17; w <= last; ++w) {
        full += cells[w].step;
        const uint64_t word = cells[w].shares + full;
        std::memcpy(bytes + 8 * size_t{w}, &word, sizeof(word));
        _mm_store_si128(reinterpret_cast<__m128i*>(&cells[w]), zero);
    }
}

// A scan that adds to the cells starts with these; a request that failed between a row's adds and its
// settling left cells behind, which are cleared then.
inline CoverageCell* StartCoverageCells(Context& context) {
    if (context.coverageCellsInUse != 0) std::memset(context.coverageCells, 0, sizeof(context.coverageCells));
    context.coverageCellsInUse = 1;
    return context.coverageCells;
}

// ... and ends with this, every row settled.
inline void EndCoverageCells(Context& context) { context.coverageCellsInUse = 0; }

// CoverageAddRoutines: widen coverageRange, then add the span to coverageBuffer. The span lies within the
// painting bounds (0 <= start < end <= the bitmap width in device units).
void AddCoverage51(Context& context, int32_t start, int32_t end);  // 17 steps, 51 per sub-row
void AddCoverage5(Context& context, int32_t start, int32_t end);   // 5 steps, 5 per sub-row
void AddCoverage23(Context& context, int32_t start, int32_t end);  // 11 steps, 23 per sub-row
void AddCoverage24(Context& context, int32_t start, int32_t end);  // 12 steps, 24 per sub-row

}  // namespace gravure
