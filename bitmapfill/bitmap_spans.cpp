/*
 * Chooses and runs the routines that write bitmap colours or transparency bytes into a row of
 * 4-byte pixels. The Build and SetUp functions load a slot's constants into a BitmapSpanBlock,
 * pack the tile style, format and options into an index, and take a ready specialisation from a
 * flat table. When it runs, that routine joins a walker, which turns x into texel positions under
 * the tile style, with a piece, which converts and stores one pixel. Affine walks step 32.32
 * fixed-point coordinates, while perspective walks divide doubles at each pixel. The blocks live
 * in the context, so a routine may run only after its block has been prepared.
 */
#include "bitmapfill/bitmap_spans.h"

#include <array>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "bitmapfill/bitmap_fetch_stages.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

// Rejoins the two halves as one 32.32 step. A step of -0.25 is held as integer -1 and fraction
// 0xc0000000, and the OR restores it without a carry.
constexpr uint64_t ComposeStep(uint32_t fraction, int32_t integer) { return WholeTexels(integer) | fraction; }

// Every composed span records its end x for the mask stages and walks its cells from the first x.
struct SpanCells {
    uint32_t count;
    uint8_t* pixel;
    const SlotRowTable& rows;
};
// firstX must not be negative, since it is widened as unsigned for the address, and endX must not
// lie before it, or the count wraps to a huge value.
SpanCells BeginSpanCells(Context& context, uint32_t slot, uint8_t* row, int32_t firstX, int32_t endX) {
    context.bitmapFill.spanEndX = endX;
    return {static_cast<uint32_t>(endX - firstX), row + 4 * size_t{static_cast<uint32_t>(firstX)},
            context.slotRowTables[slot]};
}

// The pixels from u, inside [0, size) texels, on which stepping by d keeps u inside, at most most.
inline uint32_t StepsInsideTile(uint64_t u, uint64_t d, int32_t size, uint32_t most) {
    uint64_t steps;
    if (static_cast<int64_t>(d) > 0) {
        // The last position still inside is one unit of 2^-32 below size. With size 4, u 1.5 and d
        // 1.0 this gives 2 steps, so 3 pixels: 1.5, 2.5 and 3.5.
        steps = (WholeTexels(size) - 1 - u) / d;
    } else if (static_cast<int64_t>(d) < 0) {
        // Going down, the limit is 0 itself: u 1.5 with d -1.0 gives 1 step, so the pixels at 1.5
        // and 0.5.
        steps = u / (0 - d);
    } else {
        return most;
    }
    // The quotient is compared while still 64 bits wide, because a tiny step can give one too
    // large for 32 bits. The added 1 counts the starting pixel, which needs no step.
    return steps >= most ? most : static_cast<uint32_t>(steps) + 1;
}

// The fast road's run of pixels whose texels all lie inside the tile: no clamp, wrap or outside test, and
// where u steps by one whole texel along a fixed source row the piece may take the texels as one row.
template <bool horizontal, class Piece>
void RunInsideTile(Context& context, const Piece& piece, uint8_t* pixel, const SlotRowTable& rows, const uint8_t* source,
                   uint64_t u, uint64_t du, uint64_t v, uint64_t dv, uint32_t run, uint32_t left) {
    if constexpr (horizontal && Piece::RowCopy) {
        // Only a step of exactly one texel qualifies: the fraction of u then stays the same, so
        // the columns are consecutive. A mirrored walk going backwards has a negative step and
        // takes the loop below.
        if (du == WholeTexels(1)) {
            piece.Row(context, pixel, source, static_cast<uint32_t>(IntegerPart(u)), run);
            return;
        }
    }
    for (uint32_t k = 0; k < run; ++k, pixel += 4, u += du, v += dv) {
        if constexpr (!horizontal) source = rows[IntegerPart(v)];
        // left counts the pixels from the start of the run to the end of the span, so left - k
        // includes the current pixel, just as count does in the per-pixel path.
        piece.Texel(context, pixel, source, static_cast<uint32_t>(IntegerPart(u)), left - k);
    }
}

// Walks the span [firstX, endX) of a slot in its tile style; the piece writes each pixel.
template <int32_t tile, bool horizontal, class Piece>
void WalkBitmapSpan(Context& context, uint32_t slot, const BitmapSpanBlock& block, const Piece& piece, uint8_t* row,
                    int32_t firstX, int32_t endX) {
    // The loop below tests count only after handling a pixel or a run, so callers must pass a span
    // of at least one pixel.
    auto [count, pixel, rows] = BeginSpanCells(context, slot, row, firstX, endX);

    constexpr bool rowStartV = horizontal && (tile == TileClamp || tile == TileSingle);
    const SpanStartTexel start = rowStartV ? GetSlotSpanStartTexelHorizontal(context, slot, firstX)
                                           : GetSlotSpanStartTexel(context, slot, firstX);
    uint64_t u = static_cast<uint64_t>(start.u);
    uint64_t v = static_cast<uint64_t>(start.v);
    if constexpr (tile == TileRepeat || tile == TileMirror) {
        const WrappedTexel wrapped = tile == TileRepeat ? WrapSlotTileRepeat(context, slot, start.column, start.row)
                                                        : WrapSlotTileMirror(context, slot, start.column, start.row);
        // Only the whole part is replaced and the fraction is kept. The repeat path below relies
        // on this: it indexes rows without a test and corrects only after a step.
        u = (u & 0xffffffffu) | WholeTexels(wrapped.column);
        v = (v & 0xffffffffu) | WholeTexels(wrapped.row);
    }
    // The mirror reflects its own copies of the steps, never the slot's.
    uint64_t du = ComposeStep(block.duFraction, block.duInteger);
    // A horizontal walk fixes its source row once, before the loop, so v must not move.
    uint64_t dv = horizontal ? 0 : ComposeStep(block.dvFraction, block.dvInteger);

    const uint8_t* source = nullptr;
    if constexpr (horizontal) {
        int32_t iv = IntegerPart(v);
        if constexpr (tile == TileClamp) {
            const int32_t lastRow = context.slots.sourceSlots[slot].lastRow;
            iv = iv > lastRow ? lastRow : iv < 0 ? 0 : iv;
        } else if constexpr (tile == TileSingle) {
            if (OutsideTile(iv, block.height)) {
                // A fixed row outside the bitmap puts every pixel of the span outside, whatever u
                // is.
                for (; count != 0; --count, pixel += 4) piece.Outside(pixel);
                return;
            }
        } else if constexpr (tile == TileMirror) {
            // The wrapped row may lie in the reflected half of the period. With height 4 and
            // mirrorHeight 8, row 5 folds to 8 - 1 - 5 = 2. As v never steps here, one fold serves
            // the whole span.
            if (iv >= block.height) iv = block.mirrorHeight - 1 - iv;
        }
        source = rows[iv];
    }

    // A nonzero referenceRoads turns the runs off, and each pixel then goes through the tile tests
    // further down.
    const bool fast = context.referenceRoads == 0;
    for (;;) {
        if (fast && !OutsideTile(IntegerPart(u), block.width) && (horizontal || !OutsideTile(IntegerPart(v), block.height))) {
            uint32_t run = StepsInsideTile(u, du, block.width, count);
            // The run found for u is passed as the limit for v, so the result is the shorter of
            // the two and both coordinates stay inside throughout.
            if constexpr (!horizontal) run = StepsInsideTile(v, dv, block.height, run);
            RunInsideTile<horizontal>(context, piece, pixel, rows, source, u, du, v, dv, run, count);
            pixel += 4 * size_t{run};
            count -= run;
            if (count == 0) return;
            // The product wraps modulo 2^64, which moves u backwards correctly when du is a
            // negative step held as unsigned.
            u += run * du;
            v += run * dv;
            if constexpr (tile == TileRepeat) {
                // A single correction is enough only while the step is smaller than the tile. With
                // width 4 and step 1.5, a run ending at u 3.0 moves to 4.5, and correctionU of -4
                // brings it to 0.5.
                if (OutsideTile(IntegerPart(u), block.width)) u += WholeTexels(block.correctionU);
                if constexpr (!horizontal) {
                    if (OutsideTile(IntegerPart(v), block.height)) v += WholeTexels(block.correctionV);
                }
            }
            // For the other styles u or v may now lie outside. The next turn then fails the test
            // above and falls through to the per-pixel code, which clamps, reflects or writes the
            // outside value for one pixel before runs are tried again.
            continue;
        }
        int32_t iu = IntegerPart(u);
        bool outside = false;
        if constexpr (tile == TileClamp) {
            if (OutsideTile(iu, block.width)) iu = iu > 0 ? block.lastColumn : 0;
            if constexpr (!horizontal) {
                int32_t iv = IntegerPart(v);
                if (OutsideTile(iv, block.height)) iv = iv > 0 ? block.lastRow : 0;
                source = rows[iv];
            }
        } else if constexpr (tile == TileSingle) {
            outside = OutsideTile(iu, block.width);
            if constexpr (!horizontal) {
                const int32_t iv = IntegerPart(v);
                outside = outside || OutsideTile(iv, block.height);
                // The row table is read only once both coordinates are known to be inside, because
                // v may be negative or beyond the last row here.
                if (!outside) source = rows[iv];
            }
        } else if constexpr (tile == TileRepeat) {
            if constexpr (!horizontal) source = rows[IntegerPart(v)];
        } else {
            if (OutsideTile(iu, block.width)) {
                // The complement is -u less one unit of 2^-32, so a position exactly on an edge
                // lands inside the tile. Going past the low end, -0.25 becomes just under 0.25.
                // Past the high end with width 4 and mirrorWidth 8, 4.25 becomes just under -4.25
                // and the addition below makes it just under 3.75. Negating du makes the walk
                // continue away from the edge.
                u = ~u;
                du = 0 - du;
                if (IntegerPart(u) < 0) u += WholeTexels(block.mirrorWidth);
                iu = IntegerPart(u);
            }
            if constexpr (!horizontal) {
                if (OutsideTile(IntegerPart(v), block.height)) {
                    v = ~v;
                    dv = 0 - dv;
                    if (IntegerPart(v) < 0) v += WholeTexels(block.mirrorHeight);
                }
                source = rows[IntegerPart(v)];
            }
        }
        if (outside) {
            piece.Outside(pixel);
        } else {
            piece.Texel(context, pixel, source, static_cast<uint32_t>(iu), count);
        }
        pixel += 4;
        // Returning before the step leaves the coordinates unadvanced after the last pixel; they
        // are local, so nothing later depends on them.
        if (--count == 0) return;
        u += du;
        v += dv;
        if constexpr (tile == TileRepeat) {
            if (OutsideTile(IntegerPart(u), block.width)) u += WholeTexels(block.correctionU);
            if constexpr (!horizontal) {
                if (OutsideTile(IntegerPart(v), block.height)) v += WholeTexels(block.correctionV);
            }
        }
    }
}

// The four-point exact form: each pixel's texel is the mapping's quotient in doubles, converted at the pixel
// in the current rounding mode. Clamping happens in doubles first, so what is not a number takes the first
// texel and +infinity the last; in the other styles such a value converts to the most negative integer.
int32_t ClampMappedTexel(double value, int32_t last) {
    // The quiet comparison is false for a value that is not a number, so low is always an ordinary
    // number or +infinity and the plain comparison that follows is well defined.
    const double low = __builtin_isgreater(value, 0.0) ? value : 0.0;
    return ConvertToInt32(low > last ? last : low);
}

// A wrapping axis of the exact form: the tile last entered (perspectiveTileBase) is kept for the span, so a
// span in one tile divides only where it enters it.
template <bool mirror>
struct MappedWrap {
    uint64_t period;
    uint64_t multiple;
    int32_t size;
    int64_t base = 0;
    int32_t Texel(int32_t texel) {
        uint64_t offset = static_cast<uint64_t>(int64_t{texel} - base);
        // Taken as unsigned, an offset below the tile becomes huge, so one comparison catches
        // leaving it on either side.
        if (offset >= period) {
            // With period 5, texel -3 plus the multiple leaves remainder 2, so base becomes -5. A
            // following texel -1 then has offset 4 and needs no division.
            offset = (static_cast<uint64_t>(int64_t{texel}) + multiple) % period;
            base = int64_t{texel} - static_cast<int64_t>(offset);
        }
        const int32_t m = static_cast<int32_t>(offset);
        // The second half of the period runs backwards: with size 4 and period 8, offset 5 reads
        // texel 8 - 1 - 5 = 2.
        if constexpr (mirror) return m >= size ? static_cast<int32_t>(period - 1 - offset) : m;
        return m;
    }
};

template <int32_t tile, class Piece>
void WalkPerspectiveSpan(Context& context, uint32_t slot, const BitmapSpanBlock& block, const Piece& piece, uint8_t* row,
                         int32_t firstX, int32_t endX) {
    auto [count, pixel, rows] = BeginSpanCells(context, slot, row, firstX, endX);
    PerspectiveSpan span = StartPerspectiveSpan(context, slot, firstX);
    MappedWrap<tile == TileMirror> wrapU{block.tilePeriod[0], block.perspectiveTileMultiples[0], block.width};
    MappedWrap<tile == TileMirror> wrapV{block.tilePeriod[1], block.perspectiveTileMultiples[1], block.height};
    // Only w changes along the span, by 1 per pixel; the numerators and offsets stay fixed, so no
    // error builds up in u and v themselves. An empty span writes nothing here.
    for (; count != 0; --count, pixel += 4, span.w += 1.0) {
        const double u = DivideQuietly(span.numerator[0], span.w) + span.offset[0];
        const double v = DivideQuietly(span.numerator[1], span.w) + span.offset[1];
        int32_t i, j;
        if constexpr (tile == TileClamp) {
            i = ClampMappedTexel(u, block.lastColumn);
            j = ClampMappedTexel(v, block.lastRow);
        } else {
            i = ConvertToInt32Quietly(u);
            j = ConvertToInt32Quietly(v);
            if constexpr (tile == TileSingle) {
                // This must come before rows[j] is read. A quotient that converted to the most
                // negative integer is caught here as outside.
                if (OutsideTile(i, block.width) || OutsideTile(j, block.height)) {
                    piece.Outside(pixel);
                    continue;
                }
            } else {
                i = wrapU.Texel(i);
                j = wrapV.Texel(j);
            }
        }
        piece.Texel(context, pixel, rows[j], static_cast<uint32_t>(i), count);
    }
}

template <uint32_t fetchFormat, bool staged>
struct ColourPiece {
    // Stages work on one pixel at a time and need spanPixelsLeft set for each, so whole-row
    // copying is limited to the unstaged form.
    static constexpr bool RowCopy = !staged;
    const BitmapSpanBlock& block;
    // The outside colour is stored as it is: the colour stages do not run on it.
    void Outside(uint8_t* pixel) const { std::memcpy(pixel, &block.outside, 4); }
    // Texels u to u + run - 1 of the row, the format's conversion as one loop.
    void Row(const Context& context, uint8_t* pixel, const uint8_t* source, uint32_t u, uint32_t run) const {
        uint32_t k = 0;
        if constexpr (FetchesWholeWord(fetchFormat)) {
            const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(WholeWordMask(fetchFormat)));
            const uint8_t* texels = source + 4 * size_t{u};
            // Four pixels at a time with unaligned loads and stores, since neither u nor the first
            // pixel need fall on a 16-byte boundary. The loop below finishes the last 0 to 3
            // pixels, or does the whole run for formats that are not fetched as whole words.
            for (; k + 4 <= run; k += 4) {
                const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 4 * size_t{k}));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 4 * size_t{k}), _mm_and_si128(words, mask));
            }
        }
        for (; k < run; ++k) {
            const uint32_t colour = FetchColour<fetchFormat>(context, source, u + k);
            std::memcpy(pixel + 4 * size_t{k}, &colour, 4);
        }
    }
    void Texel(Context& context, uint8_t* pixel, const uint8_t* source, uint32_t u, uint32_t left) const {
        const uint32_t colour = FetchColour<fetchFormat>(context, source, u);
        std::memcpy(pixel, &colour, 4);
        if constexpr (staged) {
            // Set before the stages run, because together with spanEndX it gives the current x:
            // with an end of 20 and 3 pixels left, x is 17.
            context.bitmapFill.spanPixelsLeft = static_cast<int32_t>(left);
            for (uint32_t stage = 0; stage < block.stageCount; ++stage) block.stages[stage](context, pixel);
        }
    }
};

// The byte goes into the pixel's fourth byte, or is ORed into it.
template <uint32_t depthClass, bool orForm>
struct TransparencyPiece {
    // There is no Row method here, so this must stay false for the walker to compile.
    static constexpr bool RowCopy = false;
    uint8_t outside;
    // The three colour bytes are left alone. In the OR form the fourth byte must already hold a
    // value, as the new one is merged into it.
    static void Store(uint8_t* pixel, uint8_t value) { pixel[3] = orForm ? static_cast<uint8_t>(pixel[3] | value) : value; }
    void Outside(uint8_t* pixel) const { Store(pixel, outside); }
    void Texel(Context& context, uint8_t* pixel, const uint8_t* source, uint32_t u, uint32_t) const {
        // For the CMYK class this compiles to nothing, so pixels inside the bitmap keep their
        // fourth byte, while Outside still stores.
        if constexpr (depthClass != SourceDepthCMYK32) Store(pixel, FetchTransparency<depthClass>(context, source, u));
    }
};

// The per-row four-point spans take the row's steps at every span, reduced for the repeating styles.
template <int32_t tile>
void LoadRowSteps(Context& context, uint32_t slot, BitmapSpanBlock& block) {
    if constexpr (tile == TileRepeat || tile == TileMirror) {
        constexpr uint64_t times = tile == TileMirror ? 2 : 1;
        const SourceSlot& source = context.slots.sourceSlots[slot];
        SlotStep& steps = context.slots.slotSteps[slot];
        const uint64_t width = times * static_cast<uint32_t>(source.width);
        const uint64_t height = times * static_cast<uint32_t>(source.height);
        // Taking whole periods off a step does not change which texel it reaches, and it keeps the
        // step small enough for the walker's single correction. The results go back into the slot,
        // and must do so before the block copies them below.
        steps.duDx = ReduceStep(steps.duDx, width);
        steps.dvDx = ReduceStep(steps.dvDx, height);
        steps.duDy = ReduceStep(steps.duDy, width);
        steps.dvDy = ReduceStep(steps.dvDy, height);
    }
    // This refreshes the sizes, steps and corrections only; the outside value and the stage list
    // set when the routine was chosen remain in the block.
    LoadBitmapSpanBlock(context, slot, block);
}

// The block is used as it was when the routine was built, so a change to the slot's sizes or steps
// needs a new build.
template <int32_t tile, bool horizontal, uint32_t fetchFormat, bool staged>
void AffineBitmapSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    const BitmapSpanBlock& block = context.bitmapFill.colourSpan;
    WalkBitmapSpan<tile, horizontal>(context, SlotFill, block, ColourPiece<fetchFormat, staged>{block}, row, firstX, endX);
}

// The steps are reloaded at every span, after the specialisation has been chosen, so it cannot
// count on dvDx being 0 and the walk is never the horizontal one.
template <int32_t tile, uint32_t fetchFormat, bool staged>
void ApproximatedBitmapSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    BitmapSpanBlock& block = context.bitmapFill.colourSpan;
    LoadRowSteps<tile>(context, SlotFill, block);
    WalkBitmapSpan<tile, false>(context, SlotFill, block, ColourPiece<fetchFormat, staged>{block}, row, firstX, endX);
}

template <int32_t tile, uint32_t fetchFormat, bool staged>
void PerspectiveBitmapSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    const BitmapSpanBlock& block = context.bitmapFill.colourSpan;
    WalkPerspectiveSpan<tile>(context, SlotFill, block, ColourPiece<fetchFormat, staged>{block}, row, firstX, endX);
}

template <int32_t tile, uint32_t depthClass, bool orForm, bool valueOnly>
void PerspectiveTransparencyGenerator(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    const BitmapSpanBlock& block = context.bitmapFill.transparencySpan;
    // The colour comes first because it writes all four bytes of a pixel; run afterwards, it would
    // overwrite the transparency byte.
    if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
    const TransparencyPiece<depthClass, orForm> piece{static_cast<uint8_t>(block.outside)};
    WalkPerspectiveSpan<tile>(context, SlotTransparency, block, piece, row, firstX, endX);
}

// The full entry runs the colour fill over the span first; the value-only entry serves the combining
// wrapper, which runs the colour fill itself.
template <int32_t tile, bool horizontal, bool approximated, uint32_t depthClass, bool orForm, bool valueOnly>
void BitmapTransparencyGenerator(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    BitmapSpanBlock& block = context.bitmapFill.transparencySpan;
    // Only the transparency block is reloaded here. The colour fill called next works from its own
    // block, so the two do not disturb each other's steps.
    if constexpr (approximated) LoadRowSteps<tile>(context, SlotTransparency, block);
    if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
    const TransparencyPiece<depthClass, orForm> piece{static_cast<uint8_t>(block.outside)};
    WalkBitmapSpan<tile, horizontal>(context, SlotTransparency, block, piece, row, firstX, endX);
}

// Flat tables of the specialisations, each index decoded into its template arguments.
template <uint32_t count, class Make>
constexpr std::array<SpanRoutine, count> BuildRoutines(Make make) {
    // Expands the index sequence so that each i is a compile-time constant, which Make needs in
    // order to use it in template arguments.
    return [&]<size_t... i>(std::index_sequence<i...>) {
        return std::array<SpanRoutine, count>{make.template operator()<i>()...};
    }(std::make_index_sequence<count>{});
}

constexpr uint32_t TileCount = 4;
constexpr uint32_t ClassCount = 8;

// Index ((tile x 2 + horizontal) x FetchFormatCount + fetch) x 2 + staged.
constexpr auto AffineSpanTable = BuildRoutines<TileCount * 2 * FetchFormatCount * 2>([]<size_t i>() {
    // This decoding must mirror the index arithmetic in BuildAffineBitmapSpan; changing the order
    // of the digits in one place alone would silently pick another routine.
    return AffineBitmapSpan<i / (4 * FetchFormatCount), (i / (2 * FetchFormatCount)) % 2 != 0,
                            (i / 2) % FetchFormatCount, i % 2 != 0>;
});
// Index (tile x FetchFormatCount + fetch) x 2 + staged.
constexpr auto ApproximatedSpanTable = BuildRoutines<TileCount * FetchFormatCount * 2>([]<size_t i>() {
    return ApproximatedBitmapSpan<i / (2 * FetchFormatCount), (i / 2) % FetchFormatCount, i % 2 != 0>;
});
// Index (((tile x 2 + horizontal or approximated) x 8 + class) x 2 + orForm) x 2 + valueOnly; the
// approximated generators always take the general form.
template <bool approximated>
constexpr auto TransparencyGeneratorTable = BuildRoutines<TileCount * 2 * ClassCount * 4>([]<size_t i>() {
    // Tile 1, horizontal, class 4, orForm and not valueOnly give ((3 x 8 + 4) x 2 + 1) x 2 = 114.
    // Decoded, 114 / 64 is 1, 114 / 32 is odd, 28 % 8 is 4, 57 is odd and 114 is even. In the
    // approximated table both halves of a tile hold the same routines.
    constexpr bool second = (i / (ClassCount * 4)) % 2 != 0;
    return BitmapTransparencyGenerator<i / (2 * ClassCount * 4), second && !approximated, approximated,
                                       (i / 4) % ClassCount, (i / 2) % 2 != 0, i % 2 != 0>;
});

// Index (tile x FetchFormatCount + fetch) x 2 + staged.
constexpr auto PerspectiveSpanTable = BuildRoutines<TileCount * FetchFormatCount * 2>([]<size_t i>() {
    return PerspectiveBitmapSpan<i / (2 * FetchFormatCount), (i / 2) % FetchFormatCount, i % 2 != 0>;
});
// Index ((tile x 8 + class) x 2 + orForm) x 2 + valueOnly.
constexpr auto PerspectiveTransparencyTable = BuildRoutines<TileCount * ClassCount * 4>([]<size_t i>() {
    return PerspectiveTransparencyGenerator<i / (ClassCount * 4), (i / 4) % ClassCount, (i / 2) % 2 != 0, i % 2 != 0>;
});

// The wrap periods of the exact repeat and mirror, in 64 bits.
void PreparePerspectiveTiles(BitmapSpanBlock& block, uint32_t tile) {
    const uint64_t times = tile == TileMirror ? 2 : 1;
    const uint64_t sizes[2] = {static_cast<uint32_t>(block.width), static_cast<uint32_t>(block.height)};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const uint64_t period = sizes[axis] == 0 ? 1 : times * sizes[axis];  // sizes are at least 1
        block.tilePeriod[axis] = period;
        // The division drops the remainder, so the product is a whole number of periods and adding
        // it leaves a texel's remainder unchanged. A period that is a power of two gives exactly
        // 2^63.
        block.perspectiveTileMultiples[axis] = (uint64_t{1} << 63) / period * period;
    }
}

// Callers cast signed fields to unsigned first, so a negative value fails the same comparison.
// Each digit has to be checked on its own, since an oversized one could still combine into an
// index within the table.
uint32_t CheckedRoutineIndex(Context& context, uint32_t value, uint32_t count) {
    if (value >= count) RaiseError(context, ErrorInvalidScanlineRoutine);
    return value;
}

// The colour span's block and its fetch: the specialisation index within its tile style's part.
uint32_t PrepareColourSpan(Context& context) {
    BitmapSpanBlock& block = context.bitmapFill.colourSpan;
    LoadBitmapSpanBlock(context, SlotFill, block);
    // The loader does not set the outside value, so it is filled in separately for each kind of
    // span.
    block.outside = context.bitmapFill.slotOutsideColour;
    const uint32_t format = CheckedRoutineIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat),
                                                SourceFormatCount);
    block.stageCount = CollectColourStages(context, format, block.stages);
    // With a mask active the pixel must be fetched in the form the mask stages expect, so the
    // fetch format depends on the same two flags that CollectColourStages tests.
    const bool masked = context.colourAdjustFlags[AdjustMask1] != 0 || context.colourAdjustFlags[AdjustMask2] != 0;
    return GetFetchFormat(format, masked) * 2 + (block.stageCount != 0 ? 1 : 0);
}

// The tile style is the span index's: 32 source formats to a tile style.
uint32_t GetSpanTileStyle(Context& context, uint32_t base) {
    // An index 70 above the base gives 70 / 32 = 2. The remainder is not used, because
    // PrepareColourSpan reads the format from the slot.
    return CheckedRoutineIndex(context, (context.spanIndex - base) / 32, TileCount);
}

// The transparency span's block, and what picks its generator.
struct TransparencyChoice {
    uint32_t tile;
    uint32_t depthClass;
    uint32_t orForm;
    uint32_t valueOnly;
};
TransparencyChoice PrepareTransparencySpan(Context& context) {
    BitmapSpanBlock& block = context.bitmapFill.transparencySpan;
    LoadBitmapSpanBlock(context, SlotTransparency, block);
    block.outside = context.bitmapFill.slotOutsideTransparency;
    const SourceSlot& source = context.slots.sourceSlots[SlotTransparency];
    // Here the tile style comes from the slot, not from the span index, and the format must be
    // below 8, so that it can serve directly as a depth class.
    return {CheckedRoutineIndex(context, static_cast<uint32_t>(source.tileStyle), TileCount),
            CheckedRoutineIndex(context, static_cast<uint32_t>(source.sourceFormat), ClassCount),
            (context.transparencyStyle & StyleMaskByOwnTransparency) != 0 ? 1u : 0u,
            (context.transparencyStyle & StyleCombineOwnTransparency) != 0 ? 1u : 0u};
}

template <bool approximated>
SpanRoutine SelectBitmapTransparencyGenerator(Context& context) {
    const auto [tile, depthClass, orForm, valueOnly] = PrepareTransparencySpan(context);
    // The horizontal form is right only when the source row stays the same along the span, which
    // means a dvDx of exactly 0, fraction included.
    const uint32_t horizontal = !approximated && context.slots.slotSteps[SlotTransparency].dvDx == 0 ? 1 : 0;
    return TransparencyGeneratorTable<approximated>[(((tile * 2 + horizontal) * ClassCount + depthClass) * 2 + orForm) * 2 +
                                                    valueOnly];
}

}  // namespace

// Can be called again at any time to pick up new steps: it writes neither the outside value, the
// wrap periods nor the stages.
void LoadBitmapSpanBlock(const Context& context, uint32_t slot, BitmapSpanBlock& block) {
    const SourceSlot& source = context.slots.sourceSlots[slot];
    const SlotStep& steps = context.slots.slotSteps[slot];
    block.width = source.width;
    block.height = source.height;
    block.lastColumn = source.lastColumn;
    block.lastRow = source.lastRow;
    block.mirrorWidth = source.mirrorWidth;
    block.mirrorHeight = source.mirrorHeight;
    block.duFraction = static_cast<uint32_t>(steps.duDx);
    block.duInteger = IntegerPart(steps.duDx);
    block.dvFraction = static_cast<uint32_t>(steps.dvDx);
    block.dvInteger = IntegerPart(steps.dvDx);
    // The sign of the integer part tells the direction even for steps below one texel: -0.25 has
    // integer part -1, so it leaves the tile at the low end and needs +width.
    block.correctionU = block.duInteger >= 0 ? -source.width : source.width;
    block.correctionV = block.dvInteger >= 0 ? -source.height : source.height;
}

uint32_t CollectColourStages(const Context& context, uint32_t format, BitmapStageRoutine (&stages)[MaxBitmapStages],
                             const FormatStages& own) {
    const uint8_t* flags = context.colourAdjustFlags;
    uint32_t count = 0;
    const auto add = [&](bool wanted, BitmapStageRoutine stage) {
        // Null stages are skipped, so a format without a piece of its own costs nothing per pixel.
        // The list cannot overflow: with masks there are at most 4 entries before the adjustments,
        // without them 2, and 5 adjustments follow, making 9 of the 10 places.
        if (wanted && stage != nullptr) stages[count++] = stage;
    };
    const bool masked = flags[AdjustMask1] != 0 || flags[AdjustMask2] != 0;
    add(!masked, own.unmasked[0]);
    add(!masked, own.unmasked[1]);
    add(masked, own.preMask);
    add(flags[AdjustMask1] != 0, ApplyMaskStage<0>);
    add(flags[AdjustMask2] != 0, ApplyMaskStage<1>);
    add(masked, GetPostMaskPiece(format));
    add(flags[AdjustHue] != 0, ShiftPixelHue);
    add(flags[AdjustColourise] != 0, ColourisePixel);
    add(flags[AdjustTemperature] != 0, ApplyTemperatureToPixel);
    // The sign is read now, not at each pixel, so the stages must be collected again when the
    // saturation changes sign.
    add(flags[AdjustSaturation] != 0, context.saturation < 0.0f ? DesaturatePixel : SaturatePixel);
    add(flags[AdjustHSVColourise] != 0, context.colouriseHsv.mode == 1 ? ColourisePixelMode1 : ColourisePixelMode2);
    return count;
}

void RunGeneratedBitmapSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    // The pointer is read at each call, so a builder that sets it must have run before this is
    // used as a span routine.
    context.bitmapFill.bitmapInnerRoutine(context, row, firstX, endX, y);
}

void BuildAffineBitmapSpan(Context& context) {
    const uint32_t tile = GetSpanTileStyle(context, SpanBaseBitmap);
    const uint32_t fetch = PrepareColourSpan(context);
    const uint32_t horizontal = context.slots.slotSteps[SlotFill].dvDx == 0 ? 1 : 0;
    // Only the inner pointer is set, which RunGeneratedBitmapSpan then follows; the approximated
    // builder sets codeBufferRoutine instead, and the perspective builder sets both.
    context.bitmapFill.bitmapInnerRoutine = AffineSpanTable[(tile * 2 + horizontal) * 2 * FetchFormatCount + fetch];
}

void BuildApproximatedBitmapSpan(Context& context) {
    const uint32_t tile = GetSpanTileStyle(context, SpanBaseBitmapApproximated);
    const uint32_t fetch = PrepareColourSpan(context);
    context.codeBufferRoutine = ApproximatedSpanTable[tile * 2 * FetchFormatCount + fetch];
}

void BuildPerspectiveBitmapSpan(Context& context) {
    const uint32_t tile = GetSpanTileStyle(context, SpanBaseBitmapExact);
    const uint32_t fetch = PrepareColourSpan(context);
    // Must follow PrepareColourSpan, which loads the width and height that the periods are
    // computed from.
    PreparePerspectiveTiles(context.bitmapFill.colourSpan, tile);
    context.codeBufferRoutine = context.bitmapFill.bitmapInnerRoutine = PerspectiveSpanTable[tile * 2 * FetchFormatCount + fetch];
}

SpanRoutine SetUpPerspectiveTransparencySpan(Context& context) {
    context.fillStartRoutine = StartPerspectiveTransparency;
    context.lineEndRoutine = StepPerspectiveTransparency;
    const auto [tile, depthClass, orForm, valueOnly] = PrepareTransparencySpan(context);
    // The wrap periods need the sizes loaded by the call above, and are stored in the transparency
    // block, separate from those of the colour.
    PreparePerspectiveTiles(context.bitmapFill.transparencySpan, tile);
    return PerspectiveTransparencyTable[((tile * ClassCount + depthClass) * 2 + orForm) * 2 + valueOnly];
}

SpanRoutine SetUpAffineBitmapTransparency(Context& context) {
    context.fillStartRoutine = StartAffineTransparency;
    context.lineEndRoutine = StepAffineTransparency;
    return SelectBitmapTransparencyGenerator<false>(context);
}

SpanRoutine SetUpApproximatedBitmapTransparency(Context& context) {
    context.fillStartRoutine = StartApproximatedTransparency;
    // This form installs a line-start routine where the other two set a line-end one;
    // lineEndRoutine is left as it was.
    context.lineStartRoutine = SetUpApproximatedTransparencyRow;
    return SelectBitmapTransparencyGenerator<true>(context);
}

}  // namespace gravure
