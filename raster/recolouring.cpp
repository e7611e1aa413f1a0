#include "raster/recolouring.h"

#include <cstring>

#include "context/export_frame.h"
#include "context/palette.h"
#include "raster/format_converters.h"
#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

// The row is a 32-bit destination row or spanBuffer; host rows need not be aligned.
uint32_t LoadPixel(const uint8_t* row, int32_t x) {
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<int64_t>(x), 4);
    return pixel;
}

void StorePixel(uint8_t* row, int32_t x, uint32_t pixel) { std::memcpy(row + 4 * static_cast<int64_t>(x), &pixel, 4); }

}  // namespace

// K = 255 - max(r, g, b) is the black the colour needs. A colour ink is what its channel lacks once
// table 5 has taken that black out (InvertTable runs on into zeros up to 510); black ink is table 6 of K.
template <uint32_t Ink>
void SeparateSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    context.separatedSpanRoutine(context, row, firstX, endX, y);
    const auto* screen = static_cast<const uint32_t*>(context.separationTables[Ink]);
    const auto* removal = static_cast<const uint8_t*>(context.separationTables[4]);
    const auto* generation = static_cast<const uint8_t*>(context.separationTables[5]);
    for (int32_t x = firstX; x < endX; ++x) {
        const uint32_t pixel = LoadPixel(row, x);
        const uint32_t blue = pixel & 0xff, green = (pixel >> 8) & 0xff, red = (pixel >> 16) & 0xff;
        const uint32_t largest = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
        const uint32_t black = 255 - largest;
        uint32_t ink;
        if constexpr (Ink == 3) {
            ink = generation[black];
        } else {
            const uint32_t channel = Ink == 0 ? red : Ink == 1 ? green : blue;
            ink = InvertTable[channel + removal[black]];
        }
        StorePixel(row, x, (screen[ink] & 0x00ffffffu) | (pixel & 0xff000000u));
    }
}

template void SeparateSpan<0>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void SeparateSpan<1>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void SeparateSpan<2>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void SeparateSpan<3>(Context&, uint8_t*, int32_t, int32_t, int32_t);

// The undithered key rounds each channel to 5 bits; the dithered one takes the 5-bit quantiser 2k up, k the
// step of the pixel's 2 x 2 cell.
template <bool Dithered>
void MapColourCubeSpanOf(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    context.cubeMappedSpanRoutine(context, row, firstX, endX, y);
    const auto* cube = static_cast<const uint32_t*>(context.colourLookupTable);
    // The fill set-ups only ask for the cube while a table is set; a table withdrawn since is not read.
    if (cube == nullptr) RaiseError(context, ErrorBadParameters);
    if constexpr (!Dithered) {
        for (int32_t x = firstX; x < endX; ++x) {
            const uint32_t pixel = LoadPixel(row, x);
            const uint32_t key = GetNearestColourKey((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
            StorePixel(row, x, (cube[key] & 0x00ffffffu) | (pixel & 0xff000000u));
        }
    } else {
        const uint32_t cellRow = GetDitherRow(context, y) & 1;
        const uint8_t* quantisers[2];
        for (uint32_t column = 0; column < 2; ++column) {
            quantisers[column] = DitherQuantise5Table + 2 * GetDither2x2Step(column, cellRow);
        }
        WalkDitherColumns<2>(firstX, endX, GetDitherColumn(context, firstX) & 1, [&](int32_t x, uint32_t column) {
            const uint32_t pixel = LoadPixel(row, x);
            const uint8_t* quantise = quantisers[column];
            const uint32_t key =
                quantise[(pixel >> 16) & 0xff] + 32u * quantise[(pixel >> 8) & 0xff] + 1024u * quantise[pixel & 0xff];
            StorePixel(row, x, cube[key] | (pixel & 0xff000000u));
        });
    }
}

template void MapColourCubeSpanOf<false>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void MapColourCubeSpanOf<true>(Context&, uint8_t*, int32_t, int32_t, int32_t);

}  // namespace gravure
