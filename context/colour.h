// The current colour: its pattern rows in the destination format and the dither tables they come from.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "tables/dither_tables.h"
#include "tables/table_storage.h"

namespace gravure {

// Stored as the colour by the exports that set rows directly, so the next SetColour always rebuilds.
inline constexpr uint32_t UnditheredColourMarker = 0x490fdaa2;

// Bit position of pixel x inside a 32-bit pattern row (little-endian word; below 8 bits per pixel the
// pixels of a byte run from its most significant bits down).
constexpr uint32_t PatternPixelShift(uint32_t bitsPerPixel, uint32_t x) {
    if (bitsPerPixel >= 8) return x * bitsPerPixel;
    const uint32_t perByte = 8 / bitsPerPixel;
    return 8 * (x / perByte) + 8 - bitsPerPixel - (x % perByte) * bitsPerPixel;
}

// Thresholds of the 4-bit tables, which are built two columns over.
constexpr uint32_t Threshold4Bpp(uint32_t row, uint32_t x) { return OrderedDitherMatrix[row & 3][(x + 2) & 3]; }

// 17 levels x 4 rows of 32 one-bit pixels: on where the threshold is below the level.
inline constexpr TableStorage<uint32_t[4], 17> OrderedDitherPatternStorage = [] {
    TableStorage<uint32_t[4], 17> table{};
    for (uint32_t level = 0; level < 17; ++level) {
        for (uint32_t row = 0; row < 4; ++row) {
            for (uint32_t x = 0; x < 32; ++x) {
                if (OrderedDitherMatrix[row][x & 3] < level) table.entries[level][row] |= 1u << PatternPixelShift(1, x);
            }
        }
    }
    return table;
}();
inline constexpr const uint32_t (&OrderedDitherPatternTable)[17][4] = OrderedDitherPatternStorage.entries;

// A channel or grey value to twice its grey dither level 0..48.
inline constexpr TableStorage<uint8_t, 256> GreyDitherLevelStorage = BuildTable<uint8_t, 256>([](int64_t v) {
    const int64_t level = v < 128 ? (v + 4) / 8 : v < 192 ? 16 + (v - 126) / 4 : 32 + (v - 190) / 4;
    return 2 * level;
});
inline constexpr const uint8_t (&GreyDitherLevelTable)[256] = GreyDitherLevelStorage.entries;

// 49 grey levels 16q + r over black, grey 128, grey 192 and white of the standard 16-colour palette.
inline constexpr TableStorage<uint32_t[4], 49> GreyDitherPatternStorage = [] {
    constexpr uint32_t greys[5] = {0, 7, 8, 15, 15};
    TableStorage<uint32_t[4], 49> table{};
    for (uint32_t level = 0; level < 49; ++level) {
        for (uint32_t row = 0; row < 4; ++row) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t grey = greys[level / 16 + (Threshold4Bpp(row, x) < level % 16 ? 1 : 0)];
                table.entries[level][row] |= grey << PatternPixelShift(4, x);
            }
        }
    }
    return table;
}();
inline constexpr const uint32_t (&GreyDitherPatternTable)[49][4] = GreyDitherPatternStorage.entries;

// Planes red 1, green 2, blue 4, intensity 8: 17 levels x 4 rows of 8 four-bit pixels.
inline constexpr TableStorage<uint32_t[17][4], 4> PlaneDitherPatternStorage = [] {
    TableStorage<uint32_t[17][4], 4> table{};
    for (uint32_t plane = 0; plane < 4; ++plane) {
        for (uint32_t level = 0; level < 17; ++level) {
            for (uint32_t row = 0; row < 4; ++row) {
                for (uint32_t x = 0; x < 8; ++x) {
                    if (Threshold4Bpp(row, x) < level) table.entries[plane][level][row] |= (1u << plane) << PatternPixelShift(4, x);
                }
            }
        }
    }
    return table;
}();
inline constexpr const uint32_t (&PlaneDitherPatternTable)[4][17][4] = PlaneDitherPatternStorage.entries;

// Per pattern row, a channel value to its cube level 0..5 in each of the four columns.
inline constexpr TableStorage<uint8_t[256][4], 4> CubeDitherLevelStorage = [] {
    TableStorage<uint8_t[256][4], 4> table{};
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            // ceil(51 * (k + 1/2) / 16)
            const uint32_t first = (51 * (2 * OrderedDitherMatrix[row][column] + 1) + 31) / 32;
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t level = v < first ? 0 : (v - first) / 51 + 1;
                table.entries[row][v][column] = static_cast<uint8_t>(level < 5 ? level : 5);
            }
        }
    }
    return table;
}();
inline constexpr const uint8_t (&CubeDitherLevelTable)[4][256][4] = CubeDitherLevelStorage.entries;

// A sub-level q to the four cells of a 2 x 2 dither (row-major).
inline constexpr TableStorage<uint16_t[4], 253> Dither2x2LevelStorage = [] {
    constexpr uint32_t thresholds[4] = {0, 3, 2, 1};
    TableStorage<uint16_t[4], 253> table{};
    for (uint32_t q = 0; q < 253; ++q) {
        for (uint32_t cell = 0; cell < 4; ++cell) {
            table.entries[q][cell] = static_cast<uint16_t>((q >> 2) + (thresholds[cell] < (q & 3) ? 1 : 0));
        }
    }
    return table;
}();
inline constexpr const uint16_t (&Dither2x2LevelTable)[253][4] = Dither2x2LevelStorage.entries;

// A channel byte to the sub-level of a 4-, 5- or 6-bit field (0..60, 0..124, 0..252): each sub-level
// repeats for a run of bytes, the listed ones one byte longer than the rest.
inline constexpr TableStorage<uint8_t[256], 3> SubLevelQuantiseStorage = [] {
    struct Runs {
        uint32_t shortRun;
        uint32_t longCount;
        uint32_t longLevels[12];
    };
    constexpr Runs runs[3] = {
        {4, 12, {0, 5, 11, 16, 22, 27, 33, 38, 44, 49, 55, 60}},
        {2, 6, {0, 24, 49, 74, 99, 124}},
        {1, 3, {0, 126, 252}},
    };
    TableStorage<uint8_t[256], 3> table{};
    for (uint32_t width = 0; width < 3; ++width) {
        uint32_t v = 0;
        for (uint32_t q = 0; v < 256; ++q) {
            uint32_t length = runs[width].shortRun;
            for (uint32_t i = 0; i < runs[width].longCount; ++i) {
                if (runs[width].longLevels[i] == q) ++length;
            }
            for (uint32_t n = 0; n < length && v < 256; ++n) table.entries[width][v++] = static_cast<uint8_t>(q);
        }
    }
    return table;
}();
inline constexpr const uint8_t (&SubLevelQuantiseTable)[3][256] = SubLevelQuantiseStorage.entries;

// 2v + offset to 0 (below 255), 1 (below 510) or 8.
inline constexpr TableStorage<uint8_t, 765> Colour16ThresholdStorage =
    BuildTable<uint8_t, 765>([](int64_t i) { return i < 255 ? 0 : i < 510 ? 1 : 8; });
inline constexpr const uint8_t (&Colour16ThresholdTable)[765] = Colour16ThresholdStorage.entries;

// The fill style of a flat colour under each transparency type: plain and uniform types of a blend kind
// take the kind's even style, the per-pixel type the odd one; the refused and internal types, which no
// setter lets through, hold 0.
inline constexpr TableStorage<uint8_t, 72> TransparencyFillStyleStorage = BuildTable<uint8_t, 72>([](int64_t type) {
    if (type == 0) return int64_t{2};
    if (type <= 9) return 4 + 2 * ((type - 1) % 3) + (type >= 7 ? 1 : 0);
    if (type <= 12) return 42 + (type - 10);
    if (type <= 39) return 10 + 2 * ((type - 13) / 3) + ((type - 13) % 3 == 2 ? 1 : 0);
    if (type <= 42) return int64_t{0};
    if (type <= 63) return 28 + 2 * ((type - 43) / 3) + ((type - 43) % 3 == 2 ? 1 : 0);
    return int64_t{0};
});
inline constexpr const uint8_t (&TransparencyFillStyleTable)[72] = TransparencyFillStyleStorage.entries;

// A HostColour (red in the low byte) as a PixelColour (blue in the low byte), fourth byte kept.
constexpr uint32_t ToPixelColour(uint32_t colour) {
    return (colour & 0xff00ff00u) | ((colour & 0xffu) << 16) | ((colour >> 16) & 0xffu);
}

// The four pattern rows of a colour in the destination's format, dither origin included, as SetColour
// stores them. Fails with "Invalid bitmap depth" at 2 bits per pixel.
void PrepareColourPattern(Context& context, uint32_t colour, uint32_t rows[4]);

}  // namespace gravure
