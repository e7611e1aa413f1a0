/*
 * Turns 32-bit colours in spanBuffer into pixels of 1, 4, 8 or 16 bits, mostly with an ordered
 * dither. Each dithering writer first works out the thresholds or offsets for its row, one per
 * dither column, then walks the span, splitting each colour into channels and looking up or
 * computing the pixel. Since the dither phase comes from the device position and the dither
 * origin, adjoining spans join without a seam. The 16-bit road has a set-up step:
 * PrepareDither16Code must store the writer and its quantisers in the context before
 * ConvertSpanTo16Bpp runs.
 */
#include "raster/format_converters.h"

#include <cstring>

#include "context/colour.h"
#include "context/colour_spaces.h"
#include "context/palette.h"
#include "tables/dither_tables.h"
#include "tables/pixel_tables.h"

namespace gravure {

// ---- Pixel writers ----------------------------------------------------------------------------------------

namespace {

// Channel bytes held in 32 bits, so a dither offset can be added without wrapping at 255.
struct Channels {
    uint32_t red, green, blue;
};

// Bits 24 to 31 of the colour are dropped.
Channels GetChannels(uint32_t colour) { return {(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff}; }

// The sum is scaled to 32 bits: its top byte is the 8-bit grey.
uint32_t GetGreySum(const Context& context, Channels c) { return GetGreySum(context, c.red, c.green, c.blue); }

// The 8-bit writers through the cube: offset o = floor(51 (15 - M + 1/2) / 16) per column, and with the
// grey ramp a grey pixel dithered between the palette's neighbouring greys instead.
template <bool GreyRamp>
void Write8BppCubeSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const uint32_t ditherRow = GetDitherRow(context, y);
    uint32_t offsets[4];
    const uint8_t* thresholds = OrderedDitherMatrix[ditherRow];
    // Threshold 0 gives 51 * 31 / 32 = 49 and threshold 15 gives 1, so a channel plus its offset
    // indexes the quantiser at 304 at most.
    for (uint32_t column = 0; column < 4; ++column) offsets[column] = 51 * (31 - 2 * thresholds[column]) / 32;
    const uint8_t* greyOffsets = GreyDitherOffsetTable[ditherRow];
    const PaletteArea& palette = context.paletteArea;
    WalkDitherColumns<4>(firstX, endX, GetDitherColumn(context, firstX), [&](int32_t x, uint32_t column) {
        const Channels c = GetChannels(context.spanBuffer[x]);
        if constexpr (GreyRamp) {
            // Only exact greys take the ramp. The ramp has two steps per grey level, and the
            // return ends this pixel, not the span.
            if (c.red == c.green && c.green == c.blue) {
                row[x] = palette.greyRamp[2 * c.red + greyOffsets[column]];
                return;
            }
        }
        const uint32_t o = offsets[column];
        // Each channel has its own quantiser table; the three entries add up to one cube index,
        // which the map turns into a palette index.
        row[x] = palette.cubeToPaletteMap[CubeQuantiseTable[0][c.red + o] + CubeQuantiseTable[1][c.green + o] +
                                          CubeQuantiseTable[2][c.blue + o]];
    });
}

}  // namespace

// Level L = 17 x luminance in 0..16; the bit is set where L is above the threshold. Pixels are gathered a
// byte at a time, most significant bit first.
void Write1BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const uint8_t* thresholds = OrderedDitherMatrix[GetDitherRow(context, y)];
    uint8_t byteThresholds[8];
    // The dither period of 4 divides 8, so one set of eight thresholds serves every byte of the
    // row.
    for (int32_t bit = 0; bit < 8; ++bit) byteThresholds[bit] = thresholds[GetDitherColumn(context, bit)];
    // Starts at the byte that holds firstX. For pixels 5 to 17 the bytes cover bits 5 to 7, 0 to 7
    // and 0 to 1.
    for (int32_t byteX = firstX & ~7; byteX < endX; byteX += 8) {
        const int32_t from = firstX > byteX ? firstX - byteX : 0;
        const int32_t to = endX < byteX + 8 ? endX - byteX : 8;
        uint32_t bits = 0;
        uint32_t mask = 0;
        for (int32_t bit = from; bit < to; ++bit) {
            const uint32_t sum = GetGreySum(context, GetChannels(context.spanBuffer[byteX + bit]));
            // The shift by 8 leaves room for the product in 32 bits. A sum of 0x80000000 gives
            // level 8, which sets the bit at thresholds 0 to 7.
            const uint32_t level = ((sum >> 8) * 17) >> 24;
            mask |= 0x80u >> bit;
            if (level > byteThresholds[bit]) bits |= 0x80u >> bit;
        }
        uint8_t& out = row[byteX >> 3];
        // The mask holds just the span's bits, so neighbours in the first and last byte survive.
        out = static_cast<uint8_t>((out & ~mask) | bits);
    }
}

// The standard 16-colour palette at dither offset d = 16 (15 - M) + 7; even x in the high nibble.
void Write4BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const uint8_t* thresholds = OrderedDitherMatrix[GetDitherRow(context, y)];
    uint32_t offsets[4];
    // Offsets run from 7 at threshold 15 to 247 at threshold 0.
    for (uint32_t column = 0; column < 4; ++column) offsets[column] = 16 * (15 - thresholds[column]) + 7;
    WalkDitherColumns<4>(firstX, endX, GetDitherColumn(context, firstX), [&](int32_t x, uint32_t column) {
        const Channels c = GetChannels(context.spanBuffer[x]);
        const uint32_t index = FindNearestColour16(c.red, c.green, c.blue, offsets[column]);
        uint8_t& out = row[x >> 1];
        // Two pixels share the byte, so the other nibble is kept; index must fit in 4 bits.
        out = static_cast<uint8_t>((x & 1) != 0 ? (out & 0xf0) | index : (out & 0x0f) | index << 4);
    });
}

void Write8BppOrderedSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    Write8BppCubeSpan<false>(context, row, firstX, endX, y);
}

void Write8BppGreyRampSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    Write8BppCubeSpan<true>(context, row, firstX, endX, y);
}

// The row number is unused: a colour maps to the same palette index everywhere.
void Write8BppNearestSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    const uint8_t* map = context.paletteArea.nearestColourMap;
    for (int32_t x = firstX; x < endX; ++x) {
        const Channels c = GetChannels(context.spanBuffer[x]);
        row[x] = map[GetNearestColourKey(c.red, c.green, c.blue)];
    }
}

// ditherType is read on every span, so a change takes effect at the next one.
void Write8BppSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    if (context.ditherType < 2) {
        Write8BppOrderedSpan(context, row, firstX, endX, y);
    } else if (context.ditherType == 2) {
        Write8BppGreyRampSpan(context, row, firstX, endX, y);
    } else {
        Write8BppNearestSpan(context, row, firstX, endX, y);
    }
}

void WriteGreySpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    for (int32_t x = firstX; x < endX; ++x) {
        // Taking the top byte truncates the luminance instead of rounding it.
        row[x] = static_cast<uint8_t>(GetGreySum(context, GetChannels(context.spanBuffer[x])) >> 24);
    }
}

// Each channel's quantiser is entered k units up, k being the step of the pixel's 2 x 2 cell; the two
// columns of the row's cell are fixed for the span, so each pixel costs three reads and two ORs.
template <uint32_t Layout>
void Write16BppSpanOf(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    // Layout must be the one the stored quantisers belong to, because the units set how far into
    // those tables the pointers move.
    constexpr DitherQuantiseLayout layout = DitherQuantiseLayoutTable[Layout];
    const Context::OutputCodeState& state = context.outputCodeState;
    const uint32_t cellRow = GetDitherRow(context, y) & 1;
    const uint32_t* reds[2];
    const uint32_t* greens[2];
    const uint8_t* blues[2];
    for (uint32_t column = 0; column < 2; ++column) {
        const uint32_t step = GetDither2x2Step(column, cellRow);
        // The largest move is 3 units: 6 entries for a 5-bit field, so channel 255 reads entry
        // 261, the last of 262. In a 4-bit field, 200 is read at 200, 204, 208 or 212, giving
        // level 11 once and 12 three times per cell.
        reds[column] = state.red + step * layout.units[0];
        greens[column] = state.green + step * layout.units[1];
        blues[column] = state.blue + step * layout.units[2];
    }
    // The column is reduced from period 4 to the cell's period 2, as the row was above.
    WalkDitherColumns<2>(firstX, endX, GetDitherColumn(context, firstX) & 1, [&](int32_t x, uint32_t column) {
        const Channels c = GetChannels(context.spanBuffer[x]);
        // The red and green entries are already shifted into place and the fields do not overlap,
        // so OR joins them.
        const auto pixel = static_cast<uint16_t>(reds[column][c.red] | greens[column][c.green] | blues[column][c.blue]);
        std::memcpy(row + 2 * static_cast<int64_t>(x), &pixel, 2);
    });
}

// The header declares this template without a body, so these lines supply the four layouts to code
// in other files.
template void Write16BppSpanOf<0>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void Write16BppSpanOf<1>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void Write16BppSpanOf<2>(Context&, uint8_t*, int32_t, int32_t, int32_t);
template void Write16BppSpanOf<3>(Context&, uint8_t*, int32_t, int32_t, int32_t);

const PixelWriterRoutine Dither16WriterTable[4] = {
    Write16BppSpanOf<0>,
    Write16BppSpanOf<1>,
    Write16BppSpanOf<2>,
    Write16BppSpanOf<3>,
};

// Writer and quantisers are set from one layout value and must stay paired. The stored pointers
// refer to constant tables, so nothing has to be freed.
void PrepareDither16Code(Context& context) {
    const uint32_t layout = context.pixel16Layout > 3 ? 2 : context.pixel16Layout;
    const DitherQuantiseLayout& quantisers = DitherQuantiseLayoutTable[layout];
    context.outputCodeState = {quantisers.red, quantisers.green, quantisers.blue};
    context.outputCode = Dither16WriterTable[layout];
}

// Going through outputCode lets a single converter entry serve all four 16-bit layouts.
void ConvertSpanTo16Bpp(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    if (context.outputCode == nullptr) RaiseError(context, ErrorInvalidScanlineRoutine);
    context.outputCode(context, row, firstX, endX, y);
}

}  // namespace gravure
