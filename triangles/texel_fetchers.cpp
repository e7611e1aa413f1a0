/*
 * Turns a 16.16 texture point into a packed colour. One reader is instantiated for each supported
 * pair of bit depth and addressing rule, and callers pick it by table index, so the choice is made
 * once and not per pixel. The paletted routines look at their own texture first and fall back to
 * the texture 1 reader, with or without a tint. Points are passed by reference because the repeat
 * readers replace them with their wrapped values.
 */
#include "triangles/texel_fetchers.h"

namespace gravure {
namespace {

// Floor modulo into [0, size) for size = extent x 65536 (1 <= extent <= 65535).
inline uint32_t WrapCoordinate(int32_t coordinate, uint32_t size) {
    // The C++ remainder takes the sign of the dividend, so a negative result needs one `size`
    // added: -1 with size 196608 gives 196607. The sum is done in 64 bits because `size` can
    // exceed the int32_t range.
    const int64_t m = static_cast<int64_t>(coordinate) % static_cast<int64_t>(size);
    return static_cast<uint32_t>(m < 0 ? m + static_cast<int64_t>(size) : m);
}

inline uint32_t ClampCell(int32_t coordinate, int32_t extent) {
    // The shift rounds down, so -1 falls in cell -1 and is clamped to 0 like any other point left
    // of the texture.
    const int32_t cell = coordinate >> 16;
    return static_cast<uint32_t>(cell < 0 ? 0 : cell >= extent ? extent - 1 : cell);
}

inline const uint8_t* TextureRow(const TriangleTextureView& texture, uint32_t row) {
    return texture.bits + static_cast<int64_t>(row) * texture.rowBytes;
}

template <uint32_t Bits, TextureAddressing Addressing>
uint32_t ReadTexture(const TriangleTextureView& texture, int32_t& u, int32_t& v) {
    const uint32_t width = static_cast<uint32_t>(texture.width) << 16;
    const uint32_t height = static_cast<uint32_t>(texture.height) << 16;
    uint32_t column, row;
    if constexpr (Addressing == TextureAddressingBorder) {
        // The unsigned comparison covers both ends at once: -1 becomes 0xffffffff and fails the
        // same test as a coordinate past the extent.
        if (static_cast<uint32_t>(u) >= width || static_cast<uint32_t>(v) >= height) return texture.palette[0];
        column = static_cast<uint32_t>(u) >> 16;
        row = static_cast<uint32_t>(v) >> 16;
    } else if constexpr (Addressing == TextureAddressingRepeat) {
        const uint32_t wrappedU = WrapCoordinate(u, width);
        const uint32_t wrappedV = WrapCoordinate(v, height);
        u = static_cast<int32_t>(wrappedU);
        v = static_cast<int32_t>(wrappedV);
        column = wrappedU >> 16;
        row = wrappedV >> 16;
    } else {
        column = ClampCell(u, texture.width);
        row = ClampCell(v, texture.height);
    }
    return ReadSourcePixel<Bits>(TextureRow(texture, row), column, texture.palette, TextureExpand5Table);
}

template <uint32_t Bits, bool Tinted>
uint32_t PalettedTexel(const TexelSource& source, TexelPoints& points) {
    const TriangleTextureView& paletted = *source.paletted;
    if (static_cast<uint32_t>(points.pu) < source.palettedSize[0] &&
        static_cast<uint32_t>(points.pv) < source.palettedSize[1]) {
        const uint32_t index = ReadSourceIndex<Bits>(TextureRow(paletted, static_cast<uint32_t>(points.pv) >> 16),
                                                     static_cast<uint32_t>(points.pu) >> 16);
        // Index 0 is transparent and shows texture 1. Any other index returns its palette colour
        // untinted, without reading texture 1, so u and v are not wrapped on this path.
        if (index != 0) return source.palettedPalette[index];
    }
    const uint32_t texel = source.textureReader(source.texture, points.u, points.v);
    return Tinted ? ApplyTint(texel, source.tint) : texel;
}

}  // namespace

// The order is the contract with the stored texture kind and follows no regular pattern, so
// entries must not be sorted. Border readers exist only at 2, 4 and 8 bits, since the border
// colour is palette entry 0.
const TextureReader TriangleTexelTable[15] = {
    ReadTexture<1, TextureAddressingUnchecked>,  ReadTexture<1, TextureAddressingRepeat>,
    ReadTexture<2, TextureAddressingBorder>,     ReadTexture<4, TextureAddressingBorder>,
    ReadTexture<4, TextureAddressingUnchecked>,  ReadTexture<4, TextureAddressingRepeat>,
    ReadTexture<8, TextureAddressingBorder>,     ReadTexture<8, TextureAddressingUnchecked>,
    ReadTexture<8, TextureAddressingRepeat>,     ReadTexture<16, TextureAddressingUnchecked>,
    ReadTexture<16, TextureAddressingRepeat>,    ReadTexture<32, TextureAddressingUnchecked>,
    ReadTexture<32, TextureAddressingRepeat>,    ReadTexture<24, TextureAddressingUnchecked>,
    ReadTexture<24, TextureAddressingRepeat>,
};

const TexelRoutine TriangleTextureModeTable[2][3] = {
    {PalettedTexel<2, true>, PalettedTexel<4, true>, PalettedTexel<8, true>},
    {PalettedTexel<2, false>, PalettedTexel<4, false>, PalettedTexel<8, false>},
};

uint32_t ApplyTint(uint32_t texel, const uint16_t* tint) {
    uint32_t result = 0;
    for (int lane = 0; lane < 4; ++lane) {
        // Multiplying by 257 spreads 0..255 over 0..65535, so a tint word of 65535 leaves each
        // byte unchanged: 128 becomes 32896, then 32895 after the first shift and 128 after the
        // second. The largest product, 65535 x 65535, still fits in 32 bits.
        const uint32_t t = 257 * ((texel >> (8 * lane)) & 255);
        result |= (((t * tint[lane]) >> 16) >> 8) << (8 * lane);
    }
    return result;
}

uint32_t Texture1Texel(const TexelSource& source, TexelPoints& points) {
    return source.textureReader(source.texture, points.u, points.v);
}

uint32_t TintTexel(const TexelSource& source, TexelPoints& points) {
    return ApplyTint(source.textureReader(source.texture, points.u, points.v), source.tint);
}

}  // namespace gravure
