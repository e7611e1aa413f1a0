/*
 * Paints bitmap fills and bitmap transparency with smoothing: a pixel is a bilinear mix of the
 * four texels round its sample point. Set-up picks a span routine by tile style, source format and
 * adjustments, and a start routine places the first row half a texel back. A span then walks u and
 * v in 32.32 steps, corrects them for the tile style, fetches four cells into tileFetchState
 * (colour 0-3, transparency 4-7) and blends them by the fractions. Unadjusted opaque formats have
 * an SSE2 road that must match the scalar one bit for bit; others run per-pixel stages after the
 * blend.
 */
#include "bitmapfill/smoothed_spans.h"

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "bitmapfill/bitmap_fetch_stages.h"
#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/texture_stepping.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/transparency_types.h"
#include "raster/row_routines.h"
#include "raster/span_selection.h"
#include "tables/interpolation_tables.h"
#include "tables/weight_tables.h"

namespace gravure {

namespace {

// Classes up to 8 bpp yield an index, and the cell is the adjusted palette's entry as it stands.
// Deeper classes are packed into the same byte order, so the blends need not know which kind of
// source a cell came from.
template <uint32_t depthClass>
uint32_t ReadTexelCell(const Context& context, const uint8_t* row, uint32_t u) {
    if constexpr (depthClass <= SourceDepth8Bpp) {
        return context.colourAdjustment.adjustedPalette[ReadTexelIndex<depthClass>(row, u)];
    } else {
        const Texel texel = ReadDirectTexel<depthClass>(row, u);
        return PackPixelColour(texel.blue, texel.green, texel.red, texel.fourth);
    }
}

// Neither u nor v is tested here. The caller must have brought both inside the bitmap, since v
// indexes the row table directly and u the row's bytes.
template <uint32_t depthClass>
void FetchTexel(const Context& context, uint32_t u, uint32_t v, uint32_t& cell) {
    cell = ReadTexelCell<depthClass>(context, context.slotRowTables[SlotFill][v], u);
}

template <uint32_t depthClass>
uint8_t FetchTransparencyTexel(Context& context, uint32_t u, uint32_t v) {
    // This instance exists to fill its place in the eight-entry transparency table.
    // SetUpSmoothedBitmapTransparency refuses the ink class earlier, before the table entry is
    // installed.
    if constexpr (depthClass == SourceDepthCMYK32) {
        RaiseError(context, ErrorInvalidScanlineRoutine);
    } else {
        return FetchTransparency<depthClass>(context, context.slotRowTables[SlotTransparency][v], u);
    }
}

constexpr uint32_t Byte(uint32_t word, uint32_t lane) { return (word >> (8 * lane)) & 0xff; }
// The high half of a 16 x 16 bit product. The largest, 65535 x 65535 = 4294836225, still fits 32
// bits, so both arguments must stay within 16 bits. The result is truncated, not rounded, exactly
// as _mm_mulhi_epu16 does it.
constexpr uint32_t Scale(uint32_t a, uint32_t b) { return a * b >> 16; }

// One lane of the four cells (each already a 16-bit word): across by f, then down by h.
constexpr uint32_t BlendLane(const uint32_t (&words)[4], uint32_t f, uint32_t h) {
    // The two weights add up to 65535, not 65536, so the sum of two scaled terms cannot pass 16
    // bits. Cells run down before across: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
    // With a flat byte 200 and both fractions 0, 51400 becomes 51399 across and 51398 down, and
    // the shift by 8 gives 200 again.
    const uint32_t g = 65535 - f, k = 65535 - h;
    const uint32_t top = Scale(words[0], g) + Scale(words[2], f);
    const uint32_t bottom = Scale(words[1], g) + Scale(words[3], f);
    return Scale(top, k) + Scale(bottom, h);
}

// The blend of `lanes` lanes of the colour cells, each byte widened by 257.
template <uint32_t lanes>
uint32_t BlendCells(const Context& context, uint32_t fu, uint32_t fv) {
    const uint32_t* cells = context.bitmapFill.tileFetchState;
    uint32_t result = 0;
    for (uint32_t lane = 0; lane < lanes; ++lane) {
        const uint32_t words[4] = {Byte(cells[0], lane) * 257, Byte(cells[1], lane) * 257, Byte(cells[2], lane) * 257,
                                   Byte(cells[3], lane) * 257};
        // The fractions' upper 16 bits are the weights, and the shift by 8 undoes the widening by
        // 257. With three lanes the fourth byte of the result stays 0, whatever the cells hold
        // there.
        result |= (BlendLane(words, fu >> 16, fv >> 16) >> 8) << (8 * lane);
    }
    return result;
}

// R_t(n) = round(n t / 255), halves away from zero, by table.
uint32_t Interpolate(uint32_t from, uint32_t to, uint32_t t) {
    // A row is indexed by a signed difference from -255 to 255, so its pointer must stand at the
    // entry for 0. Negative steps work through the wrap to 8 bits: from 200 to 100 at t = 51 the
    // entry is -20, or 236 as a byte, and 200 + 236 = 436, which masked gives 180.
    return (from + static_cast<uint8_t>(InterpolationRowTable[t][int32_t(to) - int32_t(from)])) & 255;
}

// Transparency values are mixed with 8-bit weights taken from the top of the fractions, and
// rounded, unlike the colour lanes. A weight of 255 gives the neighbour whole, because round(n x
// 255 / 255) is n.
uint8_t BlendTransparencyCells(const Context& context, uint32_t fu, uint32_t fv) {
    const uint32_t* cells = context.bitmapFill.tileFetchState;
    const uint32_t x = fu >> 24, y = fv >> 24;
    const uint32_t top = Interpolate(cells[4], cells[6], x);
    const uint32_t bottom = Interpolate(cells[5], cells[7], x);
    return static_cast<uint8_t>(Interpolate(top, bottom, y));
}

}  // namespace

// All four bytes of the pixel are written, the fourth as 0, so a transparency value put there
// earlier would be lost. memcpy keeps the store free of alignment and aliasing demands on the
// pixel pointer.
void BlendTexelsOpaque(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    const uint32_t colour = BlendCells<3>(context, fu, fv);
    std::memcpy(pixel, &colour, 4);
}

// The fourth lane is blended like the others because it is a channel of its own here: BlendOf
// chooses this routine for ink sources, whose fourth byte is the black that ConvertInkPixel uses
// afterwards.
void BlendTexelsFourChannel(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    const uint32_t colour = BlendCells<4>(context, fu, fv);
    std::memcpy(pixel, &colour, 4);
}

// Colours are weighted by their texel's opacity before the blend and divided by the blended
// opacity after it. Without that, the colour stored under a fully transparent texel would bleed
// into its neighbours: at a fourth byte of 255 the opacity is 65535 - 65535 = 0 and its colour
// adds nothing.
void BlendTexelsPremultiplied(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    const uint32_t* cells = context.bitmapFill.tileFetchState;
    uint32_t lanes[4];
    for (uint32_t lane = 0; lane < 4; ++lane) {
        uint32_t words[4];
        for (uint32_t cell = 0; cell < 4; ++cell) {
            const uint32_t opacity = 65535 - Byte(cells[cell], 3) * 257;
            // The transparency lane has no opacity to apply, but still goes through one Scale, by
            // 65535, so it takes a truncated product as the colour lanes do.
            words[cell] = lane == 3 ? Scale(Byte(cells[cell], 3) * 257, 65535) : Scale(Byte(cells[cell], lane) * 257, opacity);
        }
        lanes[lane] = BlendLane(words, fu >> 16, fv >> 16);
    }
    const uint32_t t = lanes[3] >> 8;
    // The table is indexed by the blended transparency. No shift follows the multiplication, so an
    // entry has to carry both the division by the opacity and the step from 16 bits down to 8.
    const uint32_t q = OpacityDivisorTable[t][0];
    uint32_t colour = t << 24;
    for (uint32_t lane = 0; lane < 3; ++lane) {
        const uint32_t c = Scale(lanes[lane], q);
        // The quotient is capped because a value above 255 would spill into the next channel's
        // byte.
        colour |= (c > 255 ? 255 : c) << (8 * lane);
    }
    std::memcpy(pixel, &colour, 4);
}

// Touches the fourth byte alone, so it has to run after the colour has been painted: the colour
// blends above store a whole pixel and would overwrite it.
void BlendTexelTransparency(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    pixel[3] = BlendTransparencyCells(context, fu, fv);
}

// Merges bitwise with the value already in the pixel, so a bit set there stays set. The byte must
// therefore hold a valid value when the span starts.
void BlendTexelTransparencyOr(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    pixel[3] = static_cast<uint8_t>(pixel[3] | BlendTransparencyCells(context, fu, fv));
}

// Does nothing, but gives the prepare table a callable entry for all formats, so
// RoutedColour::Prepare needs no null test.
void PrepareTexelBlend(Context&) {}

namespace {

// The 32-bit classes are fetched alike, so those from SourceDepth32Bpp up fold onto one entry.
// That keeps the index within the six routines of MakeFetchTable; what the fourth byte means is
// left to BlendOf and the stages.
constexpr uint32_t FetchClassOf(uint32_t format) {
    const uint32_t depthClass = GetSourceFormatClass(format);
    return depthClass >= SourceDepth32Bpp ? uint32_t{SourceDepth32Bpp} : depthClass;
}

// A format carries its own transparency either through its 32-bit class or through its place in
// the numbering. The palette variants with transparency form two separate ranges, with the plain
// luminance ones between them, hence the two range tests.
constexpr bool IsOwnTransparencyFormat(uint32_t format) {
    return GetSourceFormatClass(format) == SourceDepth32BppTransparency || format >= PaletteLuminanceTransparencyVariant ||
           (format >= PaletteTransparencyVariant && format < PaletteLuminanceVariant);
}

template <size_t... i>
constexpr std::array<TexelFetchRoutine, 32> MakeFetchTable(std::index_sequence<i...>) {
    constexpr TexelFetchRoutine byClass[6] = {FetchTexel<0>, FetchTexel<1>, FetchTexel<2>,
                                              FetchTexel<3>, FetchTexel<4>, FetchTexel<5>};
    return {byClass[FetchClassOf(i)]...};
}

// Inks are tested first, as their fourth byte is black and must not be taken for transparency. The
// choice depends on the format alone, so it can be tabulated once in TileBlendTable.
constexpr TexelBlendRoutine BlendOf(uint32_t format) {
    if (GetSourceFormatClass(format) == SourceDepthCMYK32) return BlendTexelsFourChannel;
    return IsOwnTransparencyFormat(format) ? BlendTexelsPremultiplied : BlendTexelsOpaque;
}

// The per-format stages of the smoothed road, whose fetch leaves the format's tables to the pixel.
void ApplyChannelTablesWithFourth(const Context& context, uint8_t* pixel) {
    ApplyChannelTablesAfterMasks(context, pixel);
    pixel[3] = context.colourAdjustment.fourthChannelTable[pixel[3]];
}
// Inks are mixed as inks and converted once per pixel after the blend, instead of once per texel
// before it. With tables on, each ink passes through its channel table before the conversion.
template <bool tabled>
void ConvertInkPixel(const Context& context, uint8_t* pixel) {
    const ColourAdjustmentState& tables = context.colourAdjustment;
    const uint8_t black = pixel[3];
    const Texel colour = tabled ? ConvertInks(tables.redChannelTable[pixel[0]], tables.greenChannelTable[pixel[1]],
                                              tables.blueChannelTable[pixel[2]], tables.fourthChannelTable[black])
                                : ConvertInks(pixel[0], pixel[1], pixel[2], black);
    // The fourth byte is 0 as a texel converted on the plain road leaves it: the black ink is spent.
    const uint32_t word = PackPixelColour(colour.blue, colour.green, colour.red, 0);
    std::memcpy(pixel, &word, 4);
}

constexpr FormatStages FormatStagesOf(uint32_t format) {
    constexpr BitmapStageRoutine tables = ApplyChannelTablesAfterMasks, tablesFourth = ApplyChannelTablesWithFourth;
    constexpr BitmapStageRoutine lum = MapLuminanceAfterMasks<false, false>, lumKeep = MapLuminanceAfterMasks<false, true>;
    // Formats outside this range read a palette, whose entries come from adjustedPalette, so they
    // have no per-pixel stage of their own. An empty FormatStages stands for that.
    if (format < ChannelTableVariant || format >= PaletteTransparencyVariant) return {};
    const uint32_t depthClass = GetSourceFormatClass(format);
    const bool inks = depthClass == SourceDepthCMYK32, own = depthClass == SourceDepth32BppTransparency;
    if (format < LuminanceTableVariant) {
        const BitmapStageRoutine stage = inks ? ConvertInkPixel<true> : own ? tablesFourth : tables;
        return {{stage, nullptr}, stage};
    }
    if (format < DirectVariant) {
        const BitmapStageRoutine first = inks ? ConvertInkPixel<true> : tables;
        // The order matters: the channel tables or the ink conversion come first and the luminance
        // step works on their result. The last member holds the same work without the luminance
        // step.
        return {{first, own ? lumKeep : lum}, inks ? ConvertInkPixel<true> : own ? tablesFourth : tables};
    }
    // A direct format without tables needs no stage unless it holds inks, which have to become a
    // colour before later stages or the page can use them.
    if (format < LuminanceVariant) return inks ? FormatStages{{ConvertInkPixel<false>, nullptr}, ConvertInkPixel<false>} : FormatStages{};
    if (inks) return {{ConvertInkPixel<false>, lum}, ConvertInkPixel<false>};
    return {{own ? lumKeep : lum, nullptr}, nullptr};
}

template <size_t... i>
constexpr std::array<FormatStages, 32> MakeFormatStages(std::index_sequence<i...>) {
    return {FormatStagesOf(i)...};
}
constexpr auto FormatStageTable = MakeFormatStages(std::make_index_sequence<32>{});

// The inner routine writes the pixel first, and the stages then change it in place in list order.
// Each stage sees what the one before it left, so the order set by CollectColourStages is part of
// the result.
void RunColourStageChain(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
    BitmapFillState& state = context.bitmapFill;
    state.colourStageInner(context, fu, fv, pixel);
    for (uint32_t stage = 0; stage < state.colourStageCount; ++stage) state.colourStages[stage](context, pixel);
}

// The chain lives in the context's fill state, so there is one at a time and building another
// replaces it. With no stages the inner routine is returned and runs without the extra call. The
// inner routine must not be RunColourStageChain itself, which would then call itself without end.
TexelBlendRoutine BuildStageChain(Context& context, TexelBlendRoutine inner, uint32_t format, const FormatStages& own) {
    BitmapFillState& state = context.bitmapFill;
    state.colourStageInner = inner;
    state.colourStageCount = CollectColourStages(context, format, state.colourStages, own);
    return state.colourStageCount == 0 ? inner : RunColourStageChain;
}

// The plain road's fetch, which applies the format's tables itself, as the innermost routine of a chain:
// (u, v) is the texel.
template <uint32_t fetchFormat>
void StorePlainTexel(Context& context, uint32_t u, uint32_t v, uint8_t* pixel) {
    // The two arguments that carry fractions for the blends carry a column and a row here, which
    // lets a single-texel fetch share the TexelBlendRoutine type and the same chain. Both must
    // already lie inside the bitmap.
    const uint32_t colour = FetchColour<fetchFormat>(context, context.slotRowTables[SlotFill][v], u);
    std::memcpy(pixel, &colour, 4);
}
template <size_t... i>
constexpr std::array<TexelBlendRoutine, FetchFormatCount> MakePlainTexelTable(std::index_sequence<i...>) {
    return {StorePlainTexel<i>...};
}
constexpr auto PlainTexelTable = MakePlainTexelTable(std::make_index_sequence<FetchFormatCount>{});

// A filtered fill's set-up widens its palette to four 16-bit words per entry, premultiplied by opacity from
// PaletteTransparencyVariant on. The entry's bytes come back whole: a plain word is b·257, so b = word >> 8;
// a premultiplied one is c = floor(b·257·o / 65536) with o = 65535 - 257·t, which for t < 255 (o >= 257)
// steps by at least 1 per level, so b = ceil(c·65536 / (257·o)). At t = 255 no colour is kept: 0.
template <uint32_t depthClass, bool premultiplied>
void FetchWidePaletteTexel(const Context& context, uint32_t u, uint32_t v, uint32_t& cell) {
    const uint32_t index = ReadTexelIndex<depthClass>(context.slotRowTables[SlotFill][v], u);
    // An entry is four 16-bit words, two 32-bit ones, hence the doubled index. This reads
    // correctly only after the palette has been widened; FetchTexel expects the one-word layout
    // instead.
    const uint32_t* wide = context.colourAdjustment.adjustedPalette + 2 * index;
    const uint32_t words[4] = {wide[0] & 0xffff, wide[0] >> 16, wide[1] & 0xffff, wide[1] >> 16};
    const uint32_t fourth = words[3] >> 8;
    // The divisor is 257 x o. For b = 200 and t = 128, o is 32639 and the stored word 25598; 25598
    // x 65536 / 8388223 is just under 200, and rounding up gives 200 back. The sum needs 64 bits,
    // since 65535 x 65536 plus the divisor passes 2^32.
    const uint64_t divisor = uint64_t{257} * (65535 - 257 * fourth);
    cell = fourth << 24;
    for (uint32_t lane = 0; lane < 3; ++lane) {
        uint64_t level = words[lane] >> 8;
        if constexpr (premultiplied) level = divisor == 0 ? 0 : (uint64_t{words[lane]} * 65536 + divisor - 1) / divisor;
        cell |= static_cast<uint32_t>(level > 255 ? 255 : level) << (8 * lane);
    }
}

// Null means the format reads no palette, and the caller has to handle that. For the rest the
// depth class is 0 to 2, which keeps the index inside the three-entry arrays.
constexpr TexelFetchRoutine WidePaletteFetchOf(uint32_t format) {
    if (format >= ChannelTableVariant && format < PaletteTransparencyVariant) return nullptr;
    constexpr TexelFetchRoutine plain[3] = {FetchWidePaletteTexel<0, false>, FetchWidePaletteTexel<1, false>,
                                            FetchWidePaletteTexel<2, false>};
    constexpr TexelFetchRoutine premultiplied[3] = {FetchWidePaletteTexel<0, true>, FetchWidePaletteTexel<1, true>,
                                                    FetchWidePaletteTexel<2, true>};
    const uint32_t depthClass = GetSourceFormatClass(format);
    return format < PaletteTransparencyVariant ? plain[depthClass] : premultiplied[depthClass];
}

constexpr int32_t Clamp(int64_t n, int32_t last) { return n < 0 ? 0 : n > last ? last : static_cast<int32_t>(n); }

// One axis of the walk: the 32.32 position, its step, and the slot's size.
template <int32_t tile>
struct SmoothedAxis {
    // Held unsigned so that stepping and wrapping are defined on overflow; IntegerPart reads the
    // upper half as signed. Sample may rewrite it, so a caller samples first and adds the step
    // afterwards.
    uint64_t position;
    // Not constant: the mirror style negates it at each reflection, so it has to be read again
    // after Sample and not cached by the walker.
    uint64_t step;
    int32_t size;
    int32_t period;  // twice the size
    // The sample's integer part and fraction, the neighbour's, after the style's correction.
    void Sample(int32_t& low, int32_t& high, uint32_t& fraction) {
        if constexpr (tile == TileClamp) {
            low = Clamp(IntegerPart(position), size - 1);
            // The addition is done in 64 bits because the integer part can be the largest int32_t,
            // where adding 1 would overflow. Beyond either edge both texels become the edge's own,
            // so the fraction no longer chooses between different colours.
            high = Clamp(int64_t{IntegerPart(position)} + 1, size - 1);
            fraction = static_cast<uint32_t>(position);
        } else if constexpr (tile == TileSingle) {
            low = IntegerPart(position);
            // Added as unsigned for a defined wrap at the largest int32_t. Nothing is corrected
            // for a single tile: columns outside the bitmap are passed on, and the fetch gives
            // them the outside value.
            high = static_cast<int32_t>(static_cast<uint32_t>(low) + 1);
            fraction = static_cast<uint32_t>(position);
        } else if constexpr (tile == TileRepeat) {
            if (OutsideTile(IntegerPart(position), size)) {
                // One correction serves both edges. With size 8, 8.25 becomes 0.25 and is done;
                // -0.25 becomes -8.25 and then, with twice the size added, 7.75. It brings back a
                // position at most one tile outside, which limits how long a step may be.
                position -= WholeTexels(size);
                if (IntegerPart(position) < 0) position += WholeTexels(period);
            }
            low = IntegerPart(position);
            high = low + 1 == size ? 0 : low + 1;
            fraction = static_cast<uint32_t>(position);
        } else {
            // The position is kept half a texel on, where the tile's edges are 0 and the size.
            if (OutsideTile(IntegerPart(position), size)) {
                // The complement reflects the position and lands one unit of 2^-32 lower than a
                // negation would. With size 8, exactly 8.0 becomes just under 8.0 after the period
                // is added, which is inside; a plain negation would give 8.0 and stay outside.
                // Below zero, -0.25 becomes 0.25 and needs no period. The step turns round with
                // it.
                position = ~position;
                step = 0 - step;
                if (IntegerPart(position) < 0) position += WholeTexels(period);
            }
            const uint64_t sample = position - (uint64_t{1} << 31);
            // In the first half texel the sample falls before column 0, where the mirrored
            // neighbour is column 0 itself, so that texel is used with fraction 0. At the far edge
            // the next line but one does the same by repeating the last texel.
            const bool negative = IntegerPart(sample) < 0;
            low = negative ? 0 : IntegerPart(sample);
            fraction = negative ? 0 : static_cast<uint32_t>(sample);
            high = low >= size - 1 ? low : low + 1;
        }
    }
    // The mirror's position is kept half a texel on from its sample.
    static constexpr uint64_t SampleOffset = tile == TileMirror ? uint64_t{1} << 31 : 0;
    uint64_t SamplePosition() const { return position - SampleOffset; }
    // How many of the next `most` samples, this one first, Sample would give the integer part and the next
    // unchanged: the samples' integer parts 0 to size - 2, where no style corrects the position.
    uint32_t RunInside(uint32_t most) const {
        // The limit is size - 1, not size, because the neighbour one further on must exist too. A
        // bitmap one texel wide therefore has no inside run and takes the corrected road.
        const int64_t at = static_cast<int64_t>(SamplePosition()), end = int64_t{size - 1} * (int64_t{1} << 32);
        if (at < 0 || at >= end) return 0;
        const int64_t by = static_cast<int64_t>(step);
        // Counts the samples up to the last one still inside. With size 8 the end is 7.0; from 5.0
        // by 0.75 come 5.0, 5.75 and 6.5, and the division gives 2, plus 1 for the first. Going
        // down from 1.5 by 0.5 gives 3 + 1 = 4, with 0.0 included. A zero step never leaves.
        const uint64_t run = by > 0   ? static_cast<uint64_t>(end - 1 - at) / static_cast<uint64_t>(by) + 1
                             : by < 0 ? static_cast<uint64_t>(at) / (0 - static_cast<uint64_t>(by)) + 1
                                      : most;
        return run < most ? static_cast<uint32_t>(run) : most;
    }
    // For the clamp: how many of the next `most` samples lie beyond one edge of the tile, where both texels
    // are that edge's, `column`; 0 inside. A run ends where the position would wrap round.
    uint32_t RunBeyondEdge(uint32_t most, int32_t& column) const {
        const int64_t at = static_cast<int64_t>(position), end = int64_t{size - 1} * (int64_t{1} << 32);
        const int64_t by = static_cast<int64_t>(step);
        const uint64_t here = static_cast<uint64_t>(at), up = static_cast<uint64_t>(by), down = 0 - up;
        uint64_t run = most;
        if (at < 0) {
            column = 0;
            // The complement of a negative position is its distance to the last value below zero.
            // From -1.0 by 0.25 that gives 3 + 1 = 4 samples: -1.0, -0.75, -0.5 and -0.25. The
            // next line, for a step away from the tile, measures down to the lowest 64-bit
            // position instead.
            if (by > 0) run = (~here) / up + 1;
            if (by < 0) run = (here - (uint64_t{1} << 63)) / down + 1;
        } else if (at >= end) {
            column = size - 1;
            // The end itself counts as beyond, because there the last texel and its clamped
            // neighbour are the same. With size 8, going from 9.0 by -0.5 gives 4 + 1 = 5 samples,
            // the last at 7.0.
            if (by < 0) run = (here - static_cast<uint64_t>(end)) / down + 1;
            if (by > 0) run = ((uint64_t{1} << 63) - 1 - here) / up + 1;
        } else {
            return 0;
        }
        return run < most ? static_cast<uint32_t>(run) : most;
    }
};

// How a span gets its four texels and blends them: colour through the request's routines or inline, or
// transparency values.
struct RoutedColour {
    // Colour uses the first four words of tileFetchState and transparency the next four, matching
    // the indices in BlendCells and BlendTransparencyCells. Filling one set leaves the other
    // alone.
    static constexpr uint32_t FirstCell = 0;
    static constexpr bool Paired = false;  // the fast form of WalkSmoothedPairs applies
    static void Fetch(Context& context, uint32_t u, uint32_t v, uint32_t& cell) { context.bitmapFill.texelStoreRoutine(context, u, v, cell); }
    static void Blend(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
        context.bitmapFill.texelBlendStageRoutine(context, fu, fv, pixel);
    }
    static uint32_t Outside(const Context& context) { return context.bitmapFill.slotOutsideColour; }
    // The field names mislead: texelBlendRoutine holds the prepare step, run once per span, while
    // texelBlendStageRoutine is the per-pixel blend called above. InstallTexelRoutines sets both.
    static void Prepare(Context& context) { context.bitmapFill.texelBlendRoutine(context); }
};
// Fixes the fetch and the opaque blend at compile time for formats that need no stage, and reads
// nothing from the installed routines. Its Fetch and Blend serve the per-pixel loop when
// referenceRoads is set; otherwise DepthClass selects the paired walk.
template <uint32_t depthClass>
struct InlineColour : RoutedColour {
    static constexpr bool Paired = true;
    static constexpr uint32_t DepthClass = depthClass;
    static void Fetch(Context& context, uint32_t u, uint32_t v, uint32_t& cell) { FetchTexel<depthClass>(context, u, v, cell); }
    static void Blend(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) { BlendTexelsOpaque(context, fu, fv, pixel); }
    static void Prepare(Context&) {}
};
struct RoutedTransparency {
    static constexpr uint32_t FirstCell = 4;
    static constexpr bool Paired = false;
    static void Fetch(Context& context, uint32_t u, uint32_t v, uint32_t& cell) {
        cell = context.bitmapFill.transparencyTexelFetchRoutine(context, u, v);
    }
    static void Blend(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel) {
        context.bitmapFill.transparencyTexelBlendRoutine(context, fu, fv, pixel);
    }
    static uint32_t Outside(const Context& context) { return context.bitmapFill.slotOutsideTransparency; }
    static void Prepare(Context&) {}
};

// The four texels of a sample into their cells, in the order the blends read them; a single tile's texels
// outside the bitmap keep the outside value.
template <bool singleTile, class Road>
void FetchTexelSquare(Context& context, const SourceSlot& source, const TexelSquare& square, uint32_t* cells) {
    const auto fetch = [&](int32_t column, int32_t texelRow, uint32_t& cell) {
        if constexpr (singleTile) {
            // The outside value goes in before the test, so a texel off the bitmap keeps it and
            // the row table is never indexed with a row outside. The other styles skip the test
            // because Sample has already brought the coordinates in.
            cell = Road::Outside(context);
            if (OutsideTile(column, source.width) || OutsideTile(texelRow, source.height)) return;
        }
        Road::Fetch(context, static_cast<uint32_t>(column), static_cast<uint32_t>(texelRow), cell);
    };
    fetch(square.left, square.top, cells[0]);
    fetch(square.right, square.top, cells[2]);
    fetch(square.right, square.bottom, cells[3]);
    fetch(square.left, square.bottom, cells[1]);
}

// Two pixels' opaque blends at once, a channel to a 16-bit lane: the unsigned multiply-high is Scale to the
// bit and no sum of two scaled terms passes 65535, so the bytes are BlendCells<3>'s. A sample holds its top
// texels (left in the low lanes, right in the high) and its bottom ones, each byte widened by 257.
struct PairedSample {
    __m128i top, bottom;
    uint32_t fu, fv;
};
// Interleaving a byte with itself gives b x 257 in one step: 0x80 becomes 0x8080, which is 128 x
// 257 = 32896. The low eight bytes are widened, that is, two texels.
inline __m128i WidenTexels(__m128i texels) { return _mm_unpacklo_epi8(texels, texels); }
inline __m128i WidenTexels(uint32_t left, uint32_t right) {
    return WidenTexels(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(left)),
                                          _mm_cvtsi32_si128(static_cast<int32_t>(right))));
}
// 65535 - f in the low four lanes, f in the high four.
inline __m128i AcrossWeights(uint32_t fraction) {
    // Exclusive-or with all ones turns f into 65535 - f, the same complement BlendLane uses. The
    // low lanes hold the left texel, so they get the complement.
    return _mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(fraction >> 16)), _mm_set_epi32(0, 0, -1, -1));
}
inline __m128i DownPair(uint32_t first, uint32_t second) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(first >> 16)),
                              _mm_set1_epi16(static_cast<int16_t>(second >> 16)));
}
inline __m128i BlendSamplePair(const PairedSample& a, const PairedSample& b) {
    const __m128i weightsA = AcrossWeights(a.fu), weightsB = AcrossWeights(b.fu);
    const __m128i topA = _mm_mulhi_epu16(a.top, weightsA), topB = _mm_mulhi_epu16(b.top, weightsB);
    const __m128i bottomA = _mm_mulhi_epu16(a.bottom, weightsA), bottomB = _mm_mulhi_epu16(b.bottom, weightsB);
    // Regroups the halves so that one addition finishes both pixels: the left texels of a and b
    // stand together, the right ones likewise, and their sum has a's row in the low lanes and b's
    // in the high.
    const __m128i top = _mm_add_epi16(_mm_unpacklo_epi64(topA, topB), _mm_unpackhi_epi64(topA, topB));
    const __m128i bottom = _mm_add_epi16(_mm_unpacklo_epi64(bottomA, bottomB), _mm_unpackhi_epi64(bottomA, bottomB));
    const __m128i h = DownPair(a.fv, b.fv), k = _mm_xor_si128(h, _mm_set1_epi32(-1));
    const __m128i lanes = _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(top, k), _mm_mulhi_epu16(bottom, h)), 8);
    // The lanes are at most 255 after the shift, so the saturating pack changes nothing. The mask
    // clears the fourth bytes, since a 32-bit source loaded directly may hold anything there while
    // BlendCells<3> leaves 0. The two pixels end up in the low eight bytes.
    return _mm_and_si128(_mm_packus_epi16(lanes, lanes), _mm_set1_epi32(0x00ffffff));
}

// The inline road two pixels at a time, the texel rows read straight from the row table and, where the
// span keeps one source row (v does not step), sampled once for the span. Off under referenceRoads.
template <int32_t tile, uint32_t depthClass>
[[gnu::flatten]] void WalkSmoothedPairs(const Context& context, const SourceSlot& source, SmoothedAxis<tile> axisU,
                                         SmoothedAxis<tile> axisV, uint8_t* pixel, uint32_t count) {
    // The axes are copies, kept in registers across the pixel stores.
    constexpr bool singleTile = tile == TileSingle;
    const uint32_t outside = context.bitmapFill.slotOutsideColour;
    // For a single tile, null stands for a row outside the bitmap, and read turns it into the
    // outside colour. For other styles the row has already been corrected and the pointer comes
    // straight from the table.
    const auto rowOf = [&](int32_t texelRow) -> const uint8_t* {
        if constexpr (singleTile) {
            if (OutsideTile(texelRow, source.height)) return nullptr;
        }
        return context.slotRowTables[SlotFill][static_cast<uint32_t>(texelRow)];
    };
    const auto read = [&](const uint8_t* texelRow, int32_t column) -> uint32_t {
        if constexpr (singleTile) {
            if (texelRow == nullptr || OutsideTile(column, source.width)) return outside;
        }
        return ReadTexelCell<depthClass>(context, texelRow, static_cast<uint32_t>(column));
    };
    // A texel and the next of a row; a 32-bit row's pair is one load.
    const auto readPair = [&](const uint8_t* texelRow, uint32_t column) -> __m128i {
        if constexpr (depthClass == SourceDepth32Bpp) {
            // Loads eight bytes, the texel and its right neighbour, so column + 1 must still be in
            // the row. The inside run guarantees it by stopping at size - 2.
            return WidenTexels(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texelRow + 4 * size_t{column})));
        } else {
            return WidenTexels(ReadTexelCell<depthClass>(context, texelRow, column),
                               ReadTexelCell<depthClass>(context, texelRow, column + 1));
        }
    };
    // A zero v step keeps both source rows and the down fraction fixed for the whole span, so they
    // are found once below and not touched again in the loops.
    const bool oneRow = axisV.step == 0;
    TexelSquare square{};
    uint32_t fv = 0;
    const uint8_t *topRow = nullptr, *bottomRow = nullptr;
    if (oneRow && count != 0) {
        axisV.Sample(square.top, square.bottom, fv);
        topRow = rowOf(square.top);
        bottomRow = rowOf(square.bottom);
    }
    // Inside the tile the pair is the integer part and the next: no clamp, wrap or outside test.
    const bool rowsRead = topRow != nullptr && bottomRow != nullptr;
    // The variable left counts pixels not yet sampled; inside and beyond count what remains of the
    // current run. At most one of the two is non-zero, because findInside is called when both are
    // 0 and looks for a run beyond the edge only when none is inside.
    uint32_t left = count, inside = 0, beyond = 0;
    PairedSample edge{};  // the clamp's edge texels of one row, beyond the tile
    const auto findInside = [&]() {
        if (oneRow) {
            inside = rowsRead ? axisU.RunInside(left) : 0;
            if constexpr (tile == TileClamp) {
                int32_t column = 0;
                if (inside == 0 && beyond == 0 && (beyond = axisU.RunBeyondEdge(left, column)) != 0) {
                    // Beyond the edge the four texels come down to one per row, so they are read
                    // once for the run and reused by takeBeyond.
                    edge.top = WidenTexels(read(topRow, column), read(topRow, column));
                    edge.bottom = WidenTexels(read(bottomRow, column), read(bottomRow, column));
                }
            }
        } else {
            const uint32_t across = axisU.RunInside(left);
            // Both axes have to be inside for the fast fetch, so the v run is counted within the u
            // run and the shorter one wins.
            inside = across == 0 ? 0 : axisV.RunInside(across);
        }
    };
    const auto takeBeyond = [&](PairedSample& into) {
        into.top = edge.top;
        into.bottom = edge.bottom;
        // The fraction is still passed on although left and right texels are equal. The truncated
        // products depend on the weights, so a fixed fraction could change the last bits before
        // the shift and break the match with the scalar road. The v position needs no step here,
        // as these runs exist only when v stands still.
        into.fu = static_cast<uint32_t>(axisU.position);
        into.fv = fv;
        axisU.position += axisU.step;
    };
    const auto takeInside = [&](PairedSample& into) {
        // Reads the sample position without Sample, which is valid because no style corrects a
        // position inside the run. For the mirror this also takes off the half texel that its
        // position carries.
        const uint64_t atU = axisU.SamplePosition();
        const auto column = static_cast<uint32_t>(IntegerPart(atU));
        into.fu = static_cast<uint32_t>(atU);
        if (!oneRow) {
            const uint64_t atV = axisV.SamplePosition();
            const auto texelRow = static_cast<uint32_t>(IntegerPart(atV));
            fv = static_cast<uint32_t>(atV);
            topRow = context.slotRowTables[SlotFill][texelRow];
            bottomRow = context.slotRowTables[SlotFill][texelRow + 1];
        }
        into.top = readPair(topRow, column);
        into.bottom = readPair(bottomRow, column);
        into.fv = fv;
        axisU.position += axisU.step;
        axisV.position += axisV.step;
    };
    const auto sample = [&](PairedSample& into) {
        if (inside == 0 && beyond == 0) findInside();
        // Lowered after findInside, since the runs are counted with the current pixel included.
        --left;
        if (beyond != 0) {
            --beyond;
            takeBeyond(into);
        } else if (inside != 0) {
            --inside;
            takeInside(into);
        } else {
            // The general case, for samples at or over a tile edge. Sample must come before the
            // step is added: it may move the position and, for the mirror, reverse the step.
            axisU.Sample(square.left, square.right, into.fu);
            if (!oneRow) {
                axisV.Sample(square.top, square.bottom, fv);
                topRow = rowOf(square.top);
                bottomRow = rowOf(square.bottom);
            }
            into.top = WidenTexels(read(topRow, square.left), read(topRow, square.right));
            into.bottom = WidenTexels(read(bottomRow, square.left), read(bottomRow, square.right));
            into.fv = fv;
            axisU.position += axisU.step;
            axisV.position += axisV.step;
        }
    };
    PairedSample first, second;
    // Whole pairs of a run go through a loop of their own, without the per-pixel choice.
    const auto runPairs = [&](const auto& take, uint32_t& run) {
        // Takes the even part of the run. An odd last pixel stays in the run counter and is paired
        // by sample with the first pixel of whatever follows. The counters left and count drop
        // together and are equal at the top of the main loop, which findInside relies on for its
        // limit.
        const uint32_t pairs = run / 2;
        run -= 2 * pairs;
        left -= 2 * pairs;
        count -= 2 * pairs;
        for (uint32_t n = pairs; n != 0; --n, pixel += 8) {
            take(first);
            take(second);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), BlendSamplePair(first, second));
        }
    };
    while (count >= 2) {
        if (inside == 0 && beyond == 0) findInside();
        if (inside >= 2) {
            runPairs(takeInside, inside);
        } else if (beyond >= 2) {
            runPairs(takeBeyond, beyond);
        } else {
            // Reached when fewer than two pixels of a run remain, so the two samples may come from
            // different kinds of run or from the corrected road.
            sample(first);
            sample(second);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), BlendSamplePair(first, second));
            count -= 2;
            pixel += 8;
        }
    }
    if (count != 0) {
        sample(first);
        // The odd last pixel is blended against itself and the low half is kept. Only four bytes
        // are stored, so nothing past the span's end is written.
        const uint32_t colour = static_cast<uint32_t>(_mm_cvtsi128_si32(BlendSamplePair(first, first)));
        std::memcpy(pixel, &colour, 4);
    }
}

template <int32_t tile, class Road>
void WalkSmoothedSpan(Context& context, uint32_t slot, uint8_t* row, int32_t firstX, int32_t endX) {
    BitmapFillState& state = context.bitmapFill;
    state.spanEndX = endX;
    // An empty span is fine and writes nothing, but endX must not be below firstX: the unsigned
    // difference would become a huge count.
    uint32_t count = static_cast<uint32_t>(endX - firstX);
    uint8_t* pixel = row + 4 * size_t{static_cast<uint32_t>(firstX)};
    const SourceSlot& source = context.slots.sourceSlots[slot];
    const SlotStep& steps = context.slots.slotSteps[slot];
    const SpanStartTexel start = GetSlotSpanStartTexel(context, slot, firstX);
    uint64_t u = static_cast<uint64_t>(start.u), v = static_cast<uint64_t>(start.v);
    if constexpr (tile == TileRepeat) {
        const WrappedTexel wrapped = WrapSlotTileRepeat(context, slot, start.column, start.row);
        // Only the whole texels are wrapped and the fraction is kept, so the sample's place
        // between two texels does not change.
        u = (u & 0xffffffffu) | WholeTexels(wrapped.column);
        v = (v & 0xffffffffu) | WholeTexels(wrapped.row);
    } else if constexpr (tile == TileMirror) {
        // The row start lies half a texel back; adding it again puts the tile's edges at 0 and the
        // size, where the mirror reflects. SamplePosition takes the half off when texels are
        // picked.
        u += uint64_t{1} << 31;
        v += uint64_t{1} << 31;
        const WrappedTexel wrapped = WrapSlotTileMirror(context, slot, IntegerPart(u), IntegerPart(v));
        u = (u & 0xffffffffu) | WholeTexels(wrapped.column);
        v = (v & 0xffffffffu) | WholeTexels(wrapped.row);
    }
    // Copies of the slot's steps, so a mirror reversing its direction affects this span alone and
    // the next row starts from unchanged steps.
    SmoothedAxis<tile> axisU{u, static_cast<uint64_t>(steps.duDx), source.width, source.mirrorWidth};
    SmoothedAxis<tile> axisV{v, static_cast<uint64_t>(steps.dvDx), source.height, source.mirrorHeight};
    if constexpr (Road::Paired) {
        if (context.referenceRoads == 0) {
            // Leaves the field as the per-pixel loop would, whose last pixel stores 1. An empty
            // span leaves it untouched on both roads.
            if (count != 0) state.spanPixelsLeft = 1;
            WalkSmoothedPairs<tile, Road::DepthClass>(context, source, axisU, axisV, pixel, count);
            return;
        }
    }
    Road::Prepare(context);
    uint32_t* cells = state.tileFetchState + Road::FirstCell;
    for (; count != 0; --count, pixel += 4) {
        TexelSquare square;
        uint32_t fu, fv;
        axisU.Sample(square.left, square.right, fu);
        axisV.Sample(square.top, square.bottom, fv);
        FetchTexelSquare<tile == TileSingle, Road>(context, source, square, cells);
        // Set before the blend so that the routines called from it can use it: spanEndX -
        // spanPixelsLeft is the current x. For a span from 10 to 14 the first pixel has 4 left,
        // and 14 - 4 = 10.
        state.spanPixelsLeft = static_cast<int32_t>(count);
        Road::Blend(context, fu, fv, pixel);
        axisU.position += axisU.step;
        axisV.position += axisV.step;
    }
}

// One pixel for callers that work out their own texel square. The routed fetch and blend must be
// installed beforehand, and unless singleTile is set the square has to lie inside the bitmap, as
// no test is made then.
template <class Road>
void SampleTexels(Context& context, uint32_t slot, const TexelSquare& square, bool singleTile, uint32_t fu, uint32_t fv,
                  uint8_t* pixel) {
    const SourceSlot& source = context.slots.sourceSlots[slot];
    uint32_t* cells = context.bitmapFill.tileFetchState + Road::FirstCell;
    if (singleTile) {
        FetchTexelSquare<true, Road>(context, source, square, cells);
    } else {
        FetchTexelSquare<false, Road>(context, source, square, cells);
    }
    Road::Blend(context, fu, fv, pixel);
}

// Adapts the walk to the span signature. The row number is not needed, since the slot's rowU and
// rowV already stand for the current row.
template <int32_t tile, class Road>
void SmoothedColourSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    WalkSmoothedSpan<tile, Road>(context, SlotFill, row, firstX, endX);
}

// The plain generator runs the colour fill over the span first; the combining one writes values only.
template <int32_t tile, bool valueOnly>
void SmoothedTransparencySpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    // The fill comes first because a colour blend stores whole pixels, fourth byte included; run
    // after the values it would wipe them out.
    if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
    WalkSmoothedSpan<tile, RoutedTransparency>(context, SlotTransparency, row, firstX, endX);
}

// Lists the formats whose cells can be blended with no later stage: the plain palettes, 0 to 2,
// and the plain direct formats of 16, 24 and 32 bits, 13 to 15. Null sends the caller to the
// general routine.
template <int32_t tile>
constexpr SpanRoutine SpecialisedSpanOf(uint32_t format) {
    switch (format) {
    case 0: return SmoothedColourSpan<tile, InlineColour<SourceDepth1Bpp>>;
    case 1: return SmoothedColourSpan<tile, InlineColour<SourceDepth4Bpp>>;
    case 2: return SmoothedColourSpan<tile, InlineColour<SourceDepth8Bpp>>;
    case 13: return SmoothedColourSpan<tile, InlineColour<SourceDepth16Bpp>>;
    case 14: return SmoothedColourSpan<tile, InlineColour<SourceDepth24Bpp>>;
    case 15: return SmoothedColourSpan<tile, InlineColour<SourceDepth32Bpp>>;
    default: return nullptr;
    }
}

struct TileRoutines {
    SpanRoutine general;
    SpanRoutine plainGenerator;
    SpanRoutine combiningGenerator;
    SpanRoutine specialised[32];
};

template <int32_t tile, size_t... f>
constexpr TileRoutines MakeTileRoutines(std::index_sequence<f...>) {
    return {SmoothedColourSpan<tile, RoutedColour>, SmoothedTransparencySpan<tile, false>,
            SmoothedTransparencySpan<tile, true>, {SpecialisedSpanOf<tile>(f)...}};
}
// Indexed by TileStyle, so the order here must follow that enumeration.
constexpr TileRoutines TileRoutineTable[4] = {
    MakeTileRoutines<TileClamp>(std::make_index_sequence<32>{}), MakeTileRoutines<TileSingle>(std::make_index_sequence<32>{}),
    MakeTileRoutines<TileRepeat>(std::make_index_sequence<32>{}), MakeTileRoutines<TileMirror>(std::make_index_sequence<32>{})};

// Guards the table lookups that follow. Negative values cast to unsigned become very large and are
// caught by the same comparison.
uint32_t CheckedSmoothedIndex(Context& context, uint32_t value, uint32_t count) {
    if (value >= count) RaiseError(context, ErrorInvalidScanlineRoutine);
    return value;
}

// The row start less half a texel in u and v.
void StartSlotSmoothedRows(Context& context, uint32_t slot) {
    const int32_t t = MapOffset(context.fillBounds.y0, context.slots.slotOrigins[slot][1]);
    SlotStep& row = context.slots.slotSteps[slot];
    const double (&steps)[4] = context.slots.slotStepsDouble[slot];
    // Half a texel is 2^31 in these units. Taking it off makes a texel's centre the point of
    // fraction 0: a position of 3.5 becomes 3.0 and shows texel 3 alone, while 4.0 becomes 3.5 and
    // mixes texels 3 and 4 about evenly.
    row.rowU = ConvertToInt64(static_cast<double>(t) * steps[StepDuDy] - 0x1p31);
    row.rowV = ConvertToInt64(static_cast<double>(t) * steps[StepDvDy] - 0x1p31);
}

}  // namespace

const std::array<TexelFetchRoutine, 32> TileFetchTable = MakeFetchTable(std::make_index_sequence<32>{});
const std::array<TexelBlendRoutine, 32> TileBlendTable = [] {
    std::array<TexelBlendRoutine, 32> table{};
    for (uint32_t format = 0; format < 32; ++format) table[format] = BlendOf(format);
    return table;
}();
const std::array<TexelBlendPrepareRoutine, 32> TileBlendPrepareTable = [] {
    std::array<TexelBlendPrepareRoutine, 32> table{};
    table.fill(PrepareTexelBlend);
    return table;
}();
// Indexed by depth class, not by format as the tables above are, so its index has to be below 8.
const std::array<TransparencyTexelFetchRoutine, 8> TransparencyTexelFetchTable = {
    FetchTransparencyTexel<0>, FetchTransparencyTexel<1>, FetchTransparencyTexel<2>, FetchTransparencyTexel<3>,
    FetchTransparencyTexel<4>, FetchTransparencyTexel<5>, FetchTransparencyTexel<6>, FetchTransparencyTexel<7>};

// Collects the stages without setting an inner routine, for a caller that runs them itself. It
// overwrites the same list RunColourStageChain uses, so a chain built earlier is changed too.
uint32_t BuildColourStageList(Context& context, uint32_t format) {
    BitmapFillState& state = context.bitmapFill;
    state.colourStageCount = CollectColourStages(context, format, state.colourStages, FormatStageTable[format & 31]);
    return state.colourStageCount;
}

TexelBlendRoutine BuildColourStageChain(Context& context, TexelBlendRoutine inner, uint32_t format) {
    return BuildStageChain(context, inner, format, FormatStageTable[format & 31]);
}

TexelBlendRoutine BuildPlainTexelChain(Context& context, uint32_t format) {
    format &= 31;
    const bool masked = context.colourAdjustFlags[AdjustMask1] != 0 || context.colourAdjustFlags[AdjustMask2] != 0;
    // The plain fetch applies the format's tables itself, so an empty FormatStages is passed;
    // handing over the format's own stages would apply them twice. Whether a mask is active takes
    // part in choosing the fetch variant.
    return BuildStageChain(context, PlainTexelTable[GetFetchFormat(format, masked)], format, {});
}

void InstallTexelRoutines(Context& context, uint32_t format) {
    format &= 31;
    BitmapFillState& state = context.bitmapFill;
    // This fetch leaves the format's tables out; they follow as stages after the blend. The three
    // fields belong together, and a fetch for one format with the blend of another would misread
    // the fourth byte.
    state.texelStoreRoutine = TileFetchTable[format];
    state.texelBlendRoutine = TileBlendPrepareTable[format];
    state.texelBlendStageRoutine = BuildColourStageChain(context, TileBlendTable[format], format);
}

TexelFetchRoutine GetWidePaletteFetch(uint32_t format) { return WidePaletteFetchOf(format & 31); }

void SampleColourTexels(Context& context, const TexelSquare& square, bool singleTile, uint32_t fu, uint32_t fv,
                        uint8_t* pixel) {
    SampleTexels<RoutedColour>(context, SlotFill, square, singleTile, fu, fv, pixel);
}

void SampleTransparencyTexels(Context& context, const TexelSquare& square, bool singleTile, uint32_t fu, uint32_t fv,
                              uint8_t* pixel) {
    SampleTexels<RoutedTransparency>(context, SlotTransparency, square, singleTile, fu, fv, pixel);
}

RowCursor StartSmoothedBitmapFill(Context& context) {
    StartSlotSmoothedRows(context, SlotFill);
    return GetRowAddress(context);
}

RowCursor StartSmoothedTransparency(Context& context) {
    // Places the transparency rows first and then hands over to the start routine of the fill
    // underneath, whose cursor is returned. savedFillStartRoutine must be set by then and must not
    // be this routine.
    StartSlotSmoothedRows(context, SlotTransparency);
    return context.savedFillStartRoutine(context);
}

void SelectTileSpanRoutine(Context& context) {
    // The span numbers come in blocks of 32 for each tile style, so an offset of 70 from the base
    // gives 70 / 32 = 2, the repeating tile. The format is read from the slot and not from the
    // remainder.
    const uint32_t tile = CheckedSmoothedIndex(context, (context.spanIndex - SpanBaseBitmapSmoothed) / 32, 4);
    const uint32_t format =
        CheckedSmoothedIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat), 32);
    const uint8_t* flags = context.colourAdjustFlags;
    bool adjusted = false;
    for (uint32_t flag = 0; flag < sizeof context.colourAdjustFlags; ++flag) adjusted = adjusted || flags[flag] != 0;
    BitmapFillState& state = context.bitmapFill;
    const TileRoutines& routines = TileRoutineTable[tile];
    // The specialised spans run no stages, so a single active adjustment flag rules them out. They
    // also read none of the installed texel routines, which is why this branch returns without
    // setting any.
    if (!adjusted && routines.specialised[format] != nullptr) {
        state.bitmapInnerRoutine = routines.specialised[format];
        return;
    }
    state.bitmapInnerRoutine = routines.general;
    InstallTexelRoutines(context, format);
}

SpanRoutine SetUpSmoothedBitmapTransparency(Context& context) {
    const SourceSlot& source = context.slots.sourceSlots[SlotTransparency];
    const uint32_t tile = CheckedSmoothedIndex(context, static_cast<uint32_t>(source.tileStyle), 4);
    const uint32_t depthClass = CheckedSmoothedIndex(context, static_cast<uint32_t>(source.sourceFormat), 8);
    // An ink bitmap has no transparency value: refused before any span is painted.
    if (depthClass == SourceDepthCMYK32) RaiseError(context, ErrorInvalidScanlineRoutine);
    // Replaces the start routine without keeping the old one, while StartSmoothedTransparency
    // calls savedFillStartRoutine; the fill's own routine therefore has to be saved there
    // separately.
    context.fillStartRoutine = StartSmoothedTransparency;
    context.lineEndRoutine = StepAffineTransparency;
    BitmapFillState& state = context.bitmapFill;
    state.transparencyTexelFetchRoutine = TransparencyTexelFetchTable[depthClass];
    state.transparencyTexelBlendRoutine =
        (context.transparencyStyle & StyleMaskByOwnTransparency) != 0 ? BlendTexelTransparencyOr : BlendTexelTransparency;
    const TileRoutines& routines = TileRoutineTable[tile];
    // The combining generator writes values over pixels already painted; the plain one runs
    // fillSpanRoutine itself first, so that routine must be in place before a span is drawn.
    return (context.transparencyStyle & StyleCombineOwnTransparency) != 0 ? routines.combiningGenerator
                                                                          : routines.plainGenerator;
}

}  // namespace gravure
