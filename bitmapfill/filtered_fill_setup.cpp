/*
 * Chooses and prepares the routines that filtered bitmap fills, transparency and mask bitmaps run
 * per scanline and per pixel. Set-up picks span and output routines by tile style and source
 * format. A tap generator writes a kernel's parameters into a buffer and returns the routine that
 * sums a footprint from them. Start routines move a slot's first row back by half its kernel's
 * reach, so a kernel has to be built before its start offset or tap code is made. Masks chain
 * themselves in front of the start and line-end routines already in the context, and pass control
 * on to those when their own work is done.
 */
#include "bitmapfill/filtered_fill_setup.h"

#include <utility>

#include <immintrin.h>

#include "bitmapfill/filtered_outputs.h"
#include "bitmapfill/smoothed_spans.h"
#include "context/export_frame.h"
#include "raster/row_routines.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

// The tap code of the fast path: the written-out loop's sums for a footprint wholly inside the bitmap,
// addressed from its first texel by the byte step of a tap and the row distance of a tap step.
template <class Road>
typename FilterForm<Road::ColourForm>::Texel FetchTapTexel(const Context& context, const TapCodeBlock& block,
                                                           const uint8_t* texel, uint32_t bitIndex, uint32_t tap) {
    // A class of 0 bytes has no whole-byte texels, so the tap moves the column and leaves the
    // pointer alone: bitIndex 5, step 2 and tap 3 read column 11. The other classes move the
    // pointer and pass column 0.
    if constexpr (FilterTexelBytes(Road::DepthClass) == 0) {
        return Road::Fetch(context, texel, bitIndex + tap * block.step);
    } else {
        return Road::Fetch(context, texel + static_cast<int64_t>(tap) * block.texelStep, 0);
    }
}

// Sums a footprint row by row: the taps of a row are weighted by xWeights into rowSum, and that
// sum is weighted once by yWeights. Phase rows hold their weights in reverse tap order, so tap j
// takes entry taps - 1 - j, and the row countdown gives the first row the last y entry. At least
// one tap is required, as the loop tests for its end only after a row.
template <class Road>
FilterSums RunTapCode(const Context& context, const TapCodeBlock& block, const uint8_t* xWeights, const uint8_t* yWeights,
                      const uint8_t* texel, uint32_t bitIndex) {
    using Form = FilterForm<Road::ColourForm>;
    constexpr uint32_t entry = Road::EntryBytes;
    const uint32_t taps = block.taps;
    typename Form::Sum sum{};
    for (uint32_t rows = taps;;) {
        typename Form::Sum rowSum{};
        uint32_t j = 0;
        for (; j + 1 < taps; j += 2) {
            const auto first = FetchTapTexel<Road>(context, block, texel, bitIndex, j);
            const auto second = FetchTapTexel<Road>(context, block, texel, bitIndex, j + 1);
            Form::AddTap(rowSum, first, ReadFilterWeight<entry>(xWeights, taps - 1 - j));
            Form::AddTap(rowSum, second, ReadFilterWeight<entry>(xWeights, taps - 2 - j));
        }
        // An odd count leaves tap taps - 1 without a partner, and in reverse order its weight is
        // entry 0.
        if (j < taps) Form::AddTap(rowSum, FetchTapTexel<Road>(context, block, texel, bitIndex, j), ReadFilterWeight<entry>(xWeights, 0));
        Form::AddRow(sum, rowSum, ReadFilterWeight<entry>(yWeights, rows - 1));
        // Leaving before the advance keeps the pointer from moving beyond the last row of the
        // footprint.
        if (--rows == 0) break;
        texel += block.rowDistance;
    }
    return Form::ToSums(sum);
}

// The colour tap code in 16-bit lanes: floor(lane x weight / 65536) is the high half of the lanes'
// product and the lane sums saturate, as in the plain form. Unsigned saturating sums of non-negative terms are
// min(65535, their total) in any order, so the two taps of a pair accumulate in the two halves of one register
// and meet at the row's end. Texels of a pair load tap j + 1 low and tap j high, the order of their weights.
template <uint32_t depthClass>
__m128i LoadTexelLanes(const Context& context, const uint8_t* texel, uint32_t column) {
    // Indexed classes read a colour that is already adjusted and widened: the load takes 8 bytes,
    // one 16-bit value per lane, from the palette entry.
    if constexpr (depthClass <= SourceDepth8Bpp) {
        const uint32_t index = ReadTexelIndex<depthClass>(texel, column);
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(context.colourAdjustment.adjustedPalette + 2 * size_t{index}));
    } else if constexpr (depthClass == SourceDepth16Bpp) {
        // The word is put together low byte first. Its three 5-bit fields go to lanes 0 to 2 from
        // the lowest bits up, bit 15 is dropped and lane 3 stays 0.
        const uint32_t word = texel[0] | uint32_t{texel[1]} << 8;
        return _mm_setr_epi16(static_cast<int16_t>(Expand5WideTable[word & 31]), static_cast<int16_t>(Expand5WideTable[(word >> 5) & 31]),
                              static_cast<int16_t>(Expand5WideTable[(word >> 10) & 31]), 0, 0, 0, 0, 0);
    } else {
        uint32_t bytes;
        if constexpr (depthClass == SourceDepth24Bpp) {
            // Three single-byte reads stay within the texel; a 4-byte load would run past the end
            // of the last one in a buffer.
            bytes = texel[0] | uint32_t{texel[1]} << 8 | uint32_t{texel[2]} << 16;
        } else {
            std::memcpy(&bytes, texel, 4);
        }
        // The fourth byte carries no colour in this class, so it is cleared and lane 3 sums to 0.
        if constexpr (depthClass == SourceDepth32Bpp) bytes &= 0x00ffffffu;
        const __m128i packed = _mm_cvtsi32_si128(static_cast<int32_t>(bytes));
        const __m128i wide = _mm_unpacklo_epi8(packed, packed);  // 257 x each byte
        if constexpr (depthClass != SourceDepth32BppTransparency) {
            return wide;
        } else {
            // The fourth byte is a transparency: 0 gives the factor 65535 and 255 gives 0. With 55
            // the factor is 257 x 200 = 51400, and a colour byte of 100, widened to 25700, becomes
            // 20156. The factor of -1 is 65535 unsigned, so lane 3 keeps the widened transparency,
            // less 1 unless it is 0.
            const int16_t opacity = static_cast<int16_t>(257u * (255u - texel[3]));
            return _mm_mulhi_epu16(wide, _mm_setr_epi16(opacity, opacity, opacity, -1, 0, 0, 0, 0));
        }
    }
}

// The vector counterpart of FetchTapTexel, with the same split between moving the column and
// moving the pointer.
template <class Road>
__m128i LoadTapLanes(const Context& context, const TapCodeBlock& block, const uint8_t* texel, uint32_t bitIndex, uint32_t tap) {
    if constexpr (FilterTexelBytes(Road::DepthClass) == 0) {
        return LoadTexelLanes<Road::DepthClass>(context, texel, bitIndex + tap * block.step);
    } else {
        return LoadTexelLanes<Road::DepthClass>(context, texel + static_cast<int64_t>(tap) * block.texelStep, 0);
    }
}

// Gives the sums of RunTapCode with two taps per multiplication. The 8-byte entries are required
// because a weight's four 16-bit copies line up with the four lanes of one texel: a lane of 25700
// under a weight of 32768 adds 12850.
template <class Road>
FilterSums RunTapCodeVector(const Context& context, const TapCodeBlock& block, const uint8_t* xWeights, const uint8_t* yWeights,
                            const uint8_t* texel, uint32_t bitIndex) {
    static_assert(Road::ColourForm && Road::EntryBytes == 8);
    const uint32_t taps = block.taps;
    __m128i sum = _mm_setzero_si128();
    for (uint32_t rows = taps;;) {
        __m128i pairs = _mm_setzero_si128();
        uint32_t j = 0;
        for (; j + 1 < taps; j += 2) {
            const __m128i later = LoadTapLanes<Road>(context, block, texel, bitIndex, j + 1);
            const __m128i first = LoadTapLanes<Road>(context, block, texel, bitIndex, j);
            const __m128i lanes = _mm_unpacklo_epi64(later, first);
            // One load covers two neighbouring entries. With 4 taps and j = 0 these are entries 2
            // and 3: entry 2 falls on tap 1 in the low half and entry 3 on tap 0 in the high half,
            // which is why the later texel is loaded low.
            const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xWeights + size_t{taps - 2 - j} * 8));
            pairs = _mm_adds_epu16(pairs, _mm_mulhi_epu16(lanes, weights));
        }
        // The 8-byte load clears the upper half of the weights, so the unpaired last tap adds to
        // the low half only.
        if (j < taps) {
            const __m128i weight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(xWeights));
            pairs = _mm_adds_epu16(pairs, _mm_mulhi_epu16(LoadTapLanes<Road>(context, block, texel, bitIndex, j), weight));
        }
        // Folds the high half onto the low one. The upper lanes of the result still hold
        // leftovers, but the y weight is loaded with a zero upper half, so they vanish in the
        // product.
        const __m128i row = _mm_adds_epu16(pairs, _mm_srli_si128(pairs, 8));
        const __m128i weight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yWeights + size_t{rows - 1} * 8));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(row, weight));
        if (--rows == 0) break;
        texel += block.rowDistance;
    }
    // Widens the four 16-bit sums to 32 bits by interleaving zeros, the layout the store into the
    // sums' lanes needs.
    const __m128i lanes = _mm_unpacklo_epi16(sum, _mm_setzero_si128());
    FilterSums sums{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.lanes), lanes);
    return sums;
}

// Writes the parameter block for a kernel into the buffer and returns the routine that matches it,
// or null for a road without tap code. The block is a snapshot of tap count, step and row
// distance, so it has to be generated again after the kernel or the slot's rows change.
template <class Road>
TapRoutine GenerateTapCode(Context& context, uint32_t kernel, uint8_t* buffer) {
    if constexpr (!Road::HasTapCode) {
        return nullptr;
    } else {
        const FilterKernelView view = GetFilterKernelView(context, kernel);
        constexpr uint32_t bytes = FilterTexelBytes(Road::DepthClass);
        // Rows a tap step apart are equally spaced; the distance is read only where that row exists.
        const SlotRowTable& rows = *view.rows;
        // The difference is taken on integers and kept signed, so rows stored bottom up give a
        // negative distance. The 0 for a step past the last row is not used by a footprint inside
        // the bitmap: two or more rows of taps fit only if the step is below the height.
        const int64_t distance = static_cast<int64_t>(view.step) < view.height
                                     ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(rows[view.step]) -
                                                            reinterpret_cast<uintptr_t>(rows[0]))
                                     : 0;
        // The texel step is in bytes where texels have whole bytes, so step 3 at 4 bytes gives 12;
        // otherwise it stays a count of texels.
        const TapCodeBlock block{view.taps, view.step, Road::EntryBytes,
                                 bytes == 0 ? int64_t{view.step} : int64_t{view.step} * bytes, distance};
        std::memcpy(buffer, &block, sizeof block);
        if constexpr (Road::ColourForm) {
            // The vector routine needs colour lanes, so masks use the plain loop; a nonzero
            // referenceRoads selects the plain loop for colour too.
            if (context.referenceRoads == 0) return RunTapCodeVector<Road>;
        }
        return RunTapCode<Road>;
    }
}
static_assert(sizeof(TapCodeBlock) <= sizeof(Context::codeBuffer));

// One entry per source format from 0 to 31. Formats that reduce to the same class share one
// generator.
template <size_t... format>
constexpr std::array<TapCodeGenerator, 32> MakeFillTapGenerators(std::index_sequence<format...>) {
    return {GenerateTapCode<ColourRoad<GetSourceFormatClass(format)>>...};
}
// Masks are indexed by depth class directly, with no reduction from a wider format number.
template <uint32_t mask, size_t... depthClass>
constexpr std::array<TapCodeGenerator, 8> MakeMaskTapGenerators(std::index_sequence<depthClass...>) {
    return {GenerateTapCode<MaskRoad<depthClass, mask>>...};
}

// By tile style.
constexpr const std::array<FilteredSpanSet, 8>* FilteredSpanSetTable[4] = {
    &ClampFilteredSpanSets,
    &SingleTileFilteredSpanSets,
    &RepeatFilteredSpanSets,
    &MirrorFilteredSpanSets,
};

// Callers cast signed fields to unsigned first, so one comparison also catches negative values: -1
// arrives as 4294967295.
uint32_t CheckedFilterIndex(Context& context, uint32_t value, uint32_t count) {
    if (value >= count) RaiseError(context, ErrorInvalidScanlineRoutine);
    return value;
}

// The format's store, then the colour stages of the request.
void RunFilteredOutputChain(Context& context, const FilterSums& sums, uint8_t* pixel) {
    // The store has to come first because the stages receive only the pixel, not the sums; they
    // then change it in place, in list order.
    BitmapFillState& state = context.bitmapFill;
    state.filteredStoreRoutine(context, sums, pixel);
    for (uint32_t stage = 0; stage < state.colourStageCount; ++stage) state.colourStages[stage](context, pixel);
}

// A slot's first row start, half a footprint of its kernel back in u and v, so the span start texel is the
// footprint's first column and row.
void StartFilteredSlotRows(Context& context, uint32_t slot, uint32_t kernel) {
    // The kernel's tap count and step are read here, so it must be built before this runs.
    StartSlotAffineRows(context, slot, context.fillBounds.y0);
    const FilterKernelState& kernels = context.bitmapFill.kernels;
    // A shift by 31 rather than 32 halves the reach in 32.32: 4 taps at step 1 reach 3 texels, and
    // 3 << 31 is 1.5. The unsigned arithmetic lets the subtraction wrap without signed overflow.
    const uint64_t half = (uint64_t{kernels.filterTaps[kernel] - 1} * kernels.filterTapStep[kernel]) << 31;
    SlotStep& row = context.slots.slotSteps[slot];
    row.rowU = static_cast<int64_t>(static_cast<uint64_t>(row.rowU) - half);
    row.rowV = static_cast<int64_t>(static_cast<uint64_t>(row.rowV) - half);
}

// Advances a slot by one scanline. The half-footprint offset taken off at the start carries over,
// since only the per-line steps are added.
void StepSlotRows(Context& context, uint32_t slot) {
    SlotStep& row = context.slots.slotSteps[slot];
    row.rowU = AddFixed(row.rowU, row.duDy);
    row.rowV = AddFixed(row.rowV, row.dvDy);
}

uint32_t GetFillDepthClass(Context& context) {
    return GetSourceFormatClass(CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat), 32));
}

// A mask's span routine by its slot's class and tile style, with the wrappers chained in front.
SpanRoutine InstallMaskRoutines(Context& context, uint32_t mask, SpanRoutine inner) {
    // The current start and line-end routines are saved before they are replaced, as the mask's
    // own routines continue to them. Installing the same mask twice in a row would save its own
    // wrapper and make the chain call itself without end.
    BitmapFillState& state = context.bitmapFill;
    (mask == 0 ? context.maskNextSpanRoutine1 : context.maskNextSpanRoutine2) = inner;
    (mask == 0 ? state.maskFillStartRoutine1 : state.maskFillStartRoutine2) = context.fillStartRoutine;
    // The saved copy is set as well because StartFilteredTransparency replaces the active start
    // routine and goes on through savedFillStartRoutine; without it the mask's start would be
    // skipped.
    context.fillStartRoutine = context.savedFillStartRoutine = mask == 0 ? StartMask1Bitmap : StartMask2Bitmap;
    (mask == 0 ? state.maskLineEndRoutine1 : state.maskLineEndRoutine2) = context.lineEndRoutine;
    context.lineEndRoutine = context.savedLineEndRoutine = mask == 0 ? StepMask1Bitmap : StepMask2Bitmap;
    const SourceSlot& source = context.slots.sourceSlots[SlotMask1 + mask];
    const FilteredSpanSet& set = GetFilteredSpanSet(CheckedFilterIndex(context, static_cast<uint32_t>(source.tileStyle), 4),
                                                    CheckedFilterIndex(context, static_cast<uint32_t>(source.sourceFormat), 8));
    return mask == 0 ? set.mask1Span : set.mask2Span;
}

// Generates the tap code at the start of the fill, then sets the first row and calls the start
// routine saved at installation, whose cursor it returns. It does not build the mask's kernel,
// which must exist by now.
RowCursor StartMaskBitmap(Context& context, uint32_t mask) {
    if (mask == 0) {
        GenerateMask1TapCode(context);
    } else {
        GenerateMask2TapCode(context);
    }
    StartFilteredSlotRows(context, SlotMask1 + mask, KernelMask1 + mask);
    const BitmapFillState& state = context.bitmapFill;
    return (mask == 0 ? state.maskFillStartRoutine1 : state.maskFillStartRoutine2)(context);
}

}  // namespace

// Indexed by the full source format. The entries themselves are callable for any format; it is a
// generator's result that can be null.
const std::array<TapCodeGenerator, 32> FillTapGeneratorTable = MakeFillTapGenerators(std::make_index_sequence<32>{});
const std::array<std::array<TapCodeGenerator, 8>, 2> MaskTapGeneratorTable = {
    MakeMaskTapGenerators<0>(std::make_index_sequence<8>{}), MakeMaskTapGenerators<1>(std::make_index_sequence<8>{})};

// The masks fold an argument into the tables instead of refusing it, so tile style 5 would select
// 1. Callers that want an error check the value first.
const FilteredSpanSet& GetFilteredSpanSet(uint32_t tileStyle, uint32_t depthClass) {
    return (*FilteredSpanSetTable[tileStyle & 3])[depthClass & 7];
}

// The fill's block lives in codeBuffer, while the sharpening pass and the two masks have a
// filterCodeBuffers entry each, so the four blocks can be in use together.
void GenerateFillTapCode(Context& context) {
    const uint32_t format = CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat), 32);
    context.bitmapFill.bitmapInnerTapRoutine = FillTapGeneratorTable[format](context, KernelFill, context.codeBuffer);
}

// Same format and generator as the fill, but with the second kernel's taps and step, so that
// kernel must be built first.
void GenerateSharpenTapCode(Context& context) {
    const uint32_t format = CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat), 32);
    BitmapFillState& state = context.bitmapFill;
    state.sharpenTapRoutine = FillTapGeneratorTable[format](context, KernelFillSecond, state.filterCodeBuffers[0]);
}

void GenerateMask1TapCode(Context& context) {
    const uint32_t depthClass = CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotMask1].sourceFormat), 8);
    BitmapFillState& state = context.bitmapFill;
    state.maskTapRoutine1 = MaskTapGeneratorTable[0][depthClass](context, KernelMask1, state.filterCodeBuffers[1]);
}

void GenerateMask2TapCode(Context& context) {
    const uint32_t depthClass = CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotMask2].sourceFormat), 8);
    BitmapFillState& state = context.bitmapFill;
    state.maskTapRoutine2 = MaskTapGeneratorTable[1][depthClass](context, KernelMask2, state.filterCodeBuffers[2]);
}

// Resolves the span index into routines. The indices run in blocks of 32 per tile style, so 70
// past the base gives style 2; the remainder is ignored and the format comes from the slot. An
// index below the filtered base wraps to a huge value and fails the check.
void SetUpFilteredSpan(Context& context) {
    const uint32_t index = context.spanIndex;
    const bool sharpened = index >= SpanBaseBitmapSharpened;
    const uint32_t tile = CheckedFilterIndex(context, (index - (sharpened ? SpanBaseBitmapSharpened : SpanBaseBitmapFiltered)) / 32, 4);
    const uint32_t format = CheckedFilterIndex(context, static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat), 32);
    BitmapFillState& state = context.bitmapFill;
    state.filteredStoreRoutine = FilteredColourOutputTable[format];
    // Without colour stages the store is called directly, which saves the chain's extra call per
    // pixel. The store must already be set, as this line reads it.
    state.pixelOutputRoutine = BuildColourStageList(context, format) == 0 ? state.filteredStoreRoutine : RunFilteredOutputChain;
    GenerateFillTapCode(context);
    // The same condition decides in BuildFillFilterKernels whether the second kernel is built, so
    // tap code is made only when that kernel is there.
    if (context.fillSharpness > 0) GenerateSharpenTapCode(context);
    const FilteredSpanSet& set = GetFilteredSpanSet(tile, GetFillDepthClass(context));
    state.bitmapInnerRoutine = sharpened ? set.sharpenFillSpan : set.fillSpan;
}

// Unlike the transparency start, this builds no kernel and relies on the fill's being ready.
RowCursor StartFilteredFill(Context& context) {
    StartFilteredSlotRows(context, SlotFill, KernelFill);
    return GetRowAddress(context);
}

// Replaces the start and line-end routines but leaves their saved copies alone, since
// StartFilteredTransparency continues through savedFillStartRoutine. The slot's format serves
// directly as the depth class, hence the limit of 8.
SpanRoutine SetUpFilteredTransparency(Context& context) {
    context.fillStartRoutine = StartFilteredTransparency;
    context.lineEndRoutine = StepAffineTransparency;
    const SourceSlot& source = context.slots.sourceSlots[SlotTransparency];
    const uint32_t depthClass = CheckedFilterIndex(context, static_cast<uint32_t>(source.sourceFormat), 8);
    const uint32_t tile = CheckedFilterIndex(context, static_cast<uint32_t>(source.tileStyle), 4);
    context.bitmapFill.transparencyOutputRoutine = FilteredTransparencyOutputTable[depthClass];
    const FilteredSpanSet& set = GetFilteredSpanSet(tile, depthClass);
    // This test has to agree with the one in StartFilteredTransparency, which builds the second
    // kernel the sharpening span needs.
    return context.transparencySharpness > 0 ? set.sharpenTransparencySpan : set.transparencySpan;
}

// The order matters: the second kernel's offset is worked out from the first one's reach, and the
// row start needs the first kernel's taps and step.
RowCursor StartFilteredTransparency(Context& context) {
    BuildTransparencyFilterKernel(context);
    if (context.transparencySharpness > 0) BuildTransparencySecondKernel(context);
    StartFilteredSlotRows(context, SlotTransparency, KernelTransparency);
    return context.savedFillStartRoutine(context);
}

SpanRoutine InstallMask1Routines(Context& context, SpanRoutine inner) { return InstallMaskRoutines(context, 0, inner); }
SpanRoutine InstallMask2Routines(Context& context, SpanRoutine inner) { return InstallMaskRoutines(context, 1, inner); }
// Separate entry points per mask, because a start routine is called with the context alone and
// cannot be told which mask it serves.
RowCursor StartMask1Bitmap(Context& context) { return StartMaskBitmap(context, 0); }
RowCursor StartMask2Bitmap(Context& context) { return StartMaskBitmap(context, 1); }

// Moves the mask to its next row, then hands the cursor on unchanged. If mask 1 is installed first
// and mask 2 after it, a line end steps mask 2, then mask 1, then runs the routine that was there
// before both.
uint8_t* StepMask1Bitmap(Context& context, RowCursor cursor) {
    StepSlotRows(context, SlotMask1);
    return context.bitmapFill.maskLineEndRoutine1(context, cursor);
}

uint8_t* StepMask2Bitmap(Context& context, RowCursor cursor) {
    StepSlotRows(context, SlotMask2);
    return context.bitmapFill.maskLineEndRoutine2(context, cursor);
}

}  // namespace gravure
