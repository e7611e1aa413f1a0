/*
 * Narrows the sums of one footprint to the bytes of one pixel. The per-pixel loop calls such
 * routines through pointers in the bitmap fill state, and the two tables at the end pair them with
 * source formats and depth classes. A pairing has to match the form the footprint was summed in,
 * because ToSums fills either the four lanes or the single value and leaves the other zero.
 */
#include "bitmapfill/filtered_outputs.h"

#include <array>
#include <cstring>

#include "bitmapfill/bitmap_sources.h"
#include "context/colour_spaces.h"
#include "tables/weight_tables.h"

namespace gravure {
namespace {

constexpr uint32_t SaturateByte(uint32_t value) { return value > 255 ? 255 : value; }

// All four bytes are written, so a mask without the top byte also clears whatever pixel[3] held.
template <uint32_t channelMask>
void StoreLaneBytes(const FilterSums& sums, uint8_t* pixel) {
    uint32_t word = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) word |= SaturateByte(sums.lanes[lane] >> 8) << (8 * lane);
    word &= channelMask;
    std::memcpy(pixel, &word, 4);
}

// Class 7 and the palette variants whose entries carry a transparency.
constexpr bool IsPremultipliedFormat(uint32_t format) {
    return GetSourceFormatClass(format) == SourceDepth32BppTransparency ||
           (format >= PaletteTransparencyVariant && format < PaletteLuminanceVariant) ||
           format >= PaletteLuminanceTransparencyVariant;
}

}  // namespace

void StoreFilteredColour(Context&, const FilterSums& sums, uint8_t* pixel) { StoreLaneBytes<0x00ffffffu>(sums, pixel); }

void StoreFilteredInks(Context&, const FilterSums& sums, uint8_t* pixel) { StoreLaneBytes<0xffffffffu>(sums, pixel); }

void StoreUnpremultipliedColour(Context&, const FilterSums& sums, uint8_t* pixel) {
    const uint16_t (&divisor)[4] = OpacityDivisorTable[SaturateByte(sums.lanes[3] >> 8)];
    // The lanes are multiplied at their full 16 bits and narrowed only afterwards; 65535 x 65535
    // still fits 32 bits unsigned.
    for (uint32_t lane = 0; lane < 4; ++lane) pixel[lane] = static_cast<uint8_t>(SaturateByte((sums.lanes[lane] * divisor[lane]) >> 16));
}

// If the weights of each axis add up to 65536, a value of 200 gives a row sum of 200 x 65536, 200
// x 256 after the shift by 8, and 200 x 2^24 in the end.
void StoreFilteredTransparency(Context&, const FilterSums& sums, uint8_t* pixel) { pixel[3] = static_cast<uint8_t>(sums.value >> 24); }

// Here the map is applied after filtering; the single-value classes already map each texel in
// Fetch.
void StoreLuminanceTransparency(Context& context, const FilterSums& sums, uint8_t* pixel) {
    const uint32_t level =
        GetLuminanceLevel(context, SaturateByte(sums.lanes[2] >> 8), SaturateByte(sums.lanes[1] >> 8), SaturateByte(sums.lanes[0] >> 8));
    pixel[3] = context.bitmapFill.transparencyMap[level];
}

const std::array<PixelOutputRoutine, 32> FilteredColourOutputTable = [] {
    std::array<PixelOutputRoutine, 32> table{};
    for (uint32_t format = 0; format < 32; ++format) {
        table[format] = GetSourceFormatClass(format) == SourceDepthCMYK32 ? StoreFilteredInks
                        : IsPremultipliedFormat(format)                  ? StoreUnpremultipliedColour
                                                                         : StoreFilteredColour;
    }
    return table;
}();

// Entries 3 to 6 must stay the classes for which TransparencyRoad sums in colour form.
const std::array<PixelOutputRoutine, 8> FilteredTransparencyOutputTable = {
    StoreFilteredTransparency,  StoreFilteredTransparency,  StoreFilteredTransparency,  StoreLuminanceTransparency,
    StoreLuminanceTransparency, StoreLuminanceTransparency, StoreLuminanceTransparency, StoreFilteredTransparency};

}  // namespace gravure
