// Built-in palettes and the default separation ramps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gravure/gravure.h"
#include "tables/table_storage.h"

namespace gravure {

// A LOGPALETTE with its entries inline, so a host can be handed it as a LOGPALETTE.
template <uint16_t Count>
struct BuiltInPalette {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[Count];
};

inline constexpr uint16_t PaletteVersion = 0x300;

template <uint16_t Count>
const LOGPALETTE* AsLogPalette(const BuiltInPalette<Count>& palette) {
    static_assert(std::is_standard_layout_v<BuiltInPalette<Count>>);
    static_assert(offsetof(BuiltInPalette<Count>, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));
    static_assert(alignof(BuiltInPalette<Count>) == alignof(LOGPALETTE));
    return reinterpret_cast<const LOGPALETTE*>(&palette);
}

constexpr PALETTEENTRY PaletteColour(int64_t red, int64_t green, int64_t blue) {
    return {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 0};
}

// Colour k of the 6 x 6 x 6 cube: levels 51 * n, red fastest, then green, then blue.
constexpr PALETTEENTRY CubeColour(int64_t k) { return PaletteColour(51 * (k % 6), 51 * (k / 6 % 6), 51 * (k / 36)); }

inline constexpr BuiltInPalette<2> MonoPaletteTable = {PaletteVersion, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}}};

// Plane value 1 = red, 2 = green, 4 = blue, 8 = intensity.
inline constexpr BuiltInPalette<16> Standard16PaletteTable = {
    PaletteVersion,
    16,
    {
        {0, 0, 0, 0},
        {128, 0, 0, 0},
        {0, 128, 0, 0},
        {128, 128, 0, 0},
        {0, 0, 128, 0},
        {128, 0, 128, 0},
        {0, 128, 128, 0},
        {128, 128, 128, 0},
        {192, 192, 192, 0},
        {255, 0, 0, 0},
        {0, 255, 0, 0},
        {255, 255, 0, 0},
        {0, 0, 255, 0},
        {255, 0, 255, 0},
        {0, 255, 255, 0},
        {255, 255, 255, 0},
    },
};

// The 216 cube colours, then the 31 greys round(255 * k / 30).
inline constexpr BuiltInPalette<247> Cube247PaletteTable = [] {
    BuiltInPalette<247> palette{PaletteVersion, 247, {}};
    for (int k = 0; k < 216; ++k) palette.palPalEntry[k] = CubeColour(k);
    for (int k = 0; k < 31; ++k) {
        const int64_t grey = RoundDivide(255 * k, 30);
        palette.palPalEntry[216 + k] = PaletteColour(grey, grey, grey);
    }
    return palette;
}();

// The 20 static system colours sit at 0..9 and 246..255. Between them come the cube colours in cube order
// without its 8 corners (black, white and the six primaries and secondaries, all already system colours),
// then the 28 greys round(255 * k / 29), k = 1..28, none of which repeats a cube or system grey.
inline constexpr BuiltInPalette<256> Default256PaletteTable = [] {
    constexpr PALETTEENTRY low[10] = {
        {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    };
    constexpr PALETTEENTRY high[10] = {
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
    };
    BuiltInPalette<256> palette{PaletteVersion, 256, {}};
    int next = 0;
    for (const PALETTEENTRY& colour : low) palette.palPalEntry[next++] = colour;
    for (int k = 0; k < 216; ++k) {
        const bool corner = k % 6 % 5 == 0 && k / 6 % 6 % 5 == 0 && k / 36 % 5 == 0;
        if (!corner) palette.palPalEntry[next++] = CubeColour(k);
    }
    for (int k = 1; k <= 28; ++k) {
        const int64_t grey = RoundDivide(255 * k, 29);
        palette.palPalEntry[next++] = PaletteColour(grey, grey, grey);
    }
    for (const PALETTEENTRY& colour : high) palette.palPalEntry[next++] = colour;
    return palette;
}();

// The default palettes of paletted source bitmaps (RGBQUAD entries, no header): black and white, 16 greys
// k * 0x111111 and 256 greys k * 0x10101.
struct GreyPalettes {
    RGBQUAD entries2[2];
    RGBQUAD entries16[16];
    RGBQUAD entries256[256];
};

inline constexpr GreyPalettes GreyPaletteTable = [] {
    GreyPalettes palettes{};
    const auto grey = [](int64_t level) {
        const auto byte = static_cast<uint8_t>(level);
        return RGBQUAD{byte, byte, byte, 0};
    };
    palettes.entries2[0] = grey(0);
    palettes.entries2[1] = grey(255);
    for (int k = 0; k < 16; ++k) palettes.entries16[k] = grey(17 * k);
    for (int k = 0; k < 256; ++k) palettes.entries256[k] = grey(k);
    return palettes;
}();

// Cyan, magenta, yellow and black: ink level i to the screen colour 0x00RRGGBB.
inline constexpr TableStorage<uint32_t[256], 4> SeparationRampStorage = [] {
    TableStorage<uint32_t[256], 4> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t level = 255 - i;
        table.entries[0][i] = level << 16 | 0x00ffff;
        table.entries[1][i] = level << 8 | 0xff00ff;
        table.entries[2][i] = level | 0xffff00;
        table.entries[3][i] = level * 0x10101;
    }
    return table;
}();
inline constexpr const uint32_t (&SeparationRampTable)[4][256] = SeparationRampStorage.entries;

}  // namespace gravure
