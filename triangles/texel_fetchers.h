// Texels of the triangle textures, and the source pixels of every bitmap depth that the textures and the
// background share. Texels are point-sampled: a 16.16 texture point names the texel whose cell holds it.
#pragma once

#include <cstdint>
#include <cstring>

#include "tables/table_storage.h"
#include "triangles/triangle_state.h"

namespace gravure {

// round(L x 255 / 31): the textures' own 5-bit expansion (the background uses Expand5Table).
inline constexpr TableStorage<uint8_t, 32> TextureExpand5Storage =
    BuildTable<uint8_t, 32>([](int64_t level) { return RoundDivide(level * 255, 31); });
inline constexpr const uint8_t (&TextureExpand5Table)[32] = TextureExpand5Storage.entries;

inline uint32_t LoadPixel32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The pixel at `column` of a source row as a PixelColour (fourth byte as the format gives it: the RGBQUAD's
// at palette depths, 0 at 16 and 24 bits). At 1 bit the first column is the high bit; at 2 and 4 bits the
// first column is the high field of its byte; 16 bits are 5-5-5 with blue low, widened by `expand5`.
template <uint32_t Bits>
inline uint32_t ReadSourcePixel(const uint8_t* row, uint32_t column, const uint32_t* palette, const uint8_t* expand5) {
    if constexpr (Bits <= 8) {
        constexpr uint32_t perByte = 8 / Bits;
        const uint32_t shift = (perByte - 1 - column % perByte) * Bits;
        return palette[(row[column / perByte] >> shift) & ((1u << Bits) - 1)];
    } else if constexpr (Bits == 16) {
        const uint32_t value = row[2 * column] | (uint32_t{row[2 * column + 1]} << 8);
        return expand5[value & 31] | (uint32_t{expand5[(value >> 5) & 31]} << 8) |
               (uint32_t{expand5[(value >> 10) & 31]} << 16);
    } else if constexpr (Bits == 24) {
        const uint8_t* p = row + 3 * static_cast<size_t>(column);
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    } else {
        return LoadPixel32(row + 4 * static_cast<size_t>(column));
    }
}

// The index at `column` of a paletted row, without its palette.
template <uint32_t Bits>
inline uint32_t ReadSourceIndex(const uint8_t* row, uint32_t column) {
    constexpr uint32_t perByte = 8 / Bits;
    const uint32_t shift = (perByte - 1 - column % perByte) * Bits;
    return (row[column / perByte] >> shift) & ((1u << Bits) - 1);
}

enum TextureAddressing : uint8_t {
    TextureAddressingBorder,     // outside the texture: palette entry 0
    TextureAddressingRepeat,     // coordinates wrap into the texture
    TextureAddressingUnchecked,  // the host keeps every point inside; one outside is clamped to the edge
};

// Reads texture 1 at (u, v); repeat addressing writes the wrapped coordinates back, so that stepping in the
// affine spans continues from them.
using TextureReader = uint32_t (*)(const TriangleTextureView& texture, int32_t& u, int32_t& v);

struct TexelPoints {
    int32_t u, v;    // texture 1
    int32_t pu, pv;  // the paletted texture
};

// What one span's texel routine reads: texture 1 with its reader, the paletted texture and a tint.
struct TexelSource {
    TriangleTextureView texture;
    TextureReader textureReader;
    const TriangleTextureView* paletted;
    const uint32_t* palettedSize;
    const uint32_t* palettedPalette;
    const uint16_t* tint;  // four words, 257 x each tint byte
};
using TexelRoutine = uint32_t (*)(const TexelSource& source, TexelPoints& points);

// By TriangleTextureKind.
extern const TextureReader TriangleTexelTable[15];
// Row 0 tinted, row 1 untinted; by paletted depth 2, 4, 8 bits.
extern const TexelRoutine TriangleTextureModeTable[2][3];

uint32_t Texture1Texel(const TexelSource& source, TexelPoints& points);
// Texture 1 through its reader, then multiplied by the tint.
uint32_t TintTexel(const TexelSource& source, TexelPoints& points);
// Each byte t of the texel becomes ((257 t x w) >> 16) >> 8 with w its tint word.
uint32_t ApplyTint(uint32_t texel, const uint16_t* tint);

}  // namespace gravure
