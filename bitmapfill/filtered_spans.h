// The filtered bitmap spans: each output pixel is the weighted sum of a T x T footprint of source texels, T
// taps per axis S texels apart, weighted by a kernel's phase rows (64 sub-texel phases, entry T - 1 - j for
// tap j). One frame serves every tile style, role and source depth class; per pixel it
//   1. corrects the coordinates into the tile (the style's CorrectPixel),
//   2. lets a style that paints outside values take the pixel whole (WhollyOutside, StoreOutside),
//   3. sums the footprint on the fast path when it lies wholly inside the bitmap (TakeFastPath: the tap
//      routine of the request or the written-out loop), else on the general path through the style's
//      row and column walks, which may report a row or tap outside the tile to the style's accounting,
//   4. stores the pixel through the role's output, lets the style mix into it (Outside::Mix), finishes it
//      (the sharpen combination, the OR of a masking transparency), and steps u and v by du and dv.
//
// A tile style is a policy struct derived from FilterStyleBase that overrides what it changes:
//   StartSpan(kernel, u, v)         the span start's reduction into the period (32.32, fractions kept)
//   CorrectPixel(kernel, u, v)      the per-pixel correction before the coordinates are used
//   WhollyOutside(kernel, pixel)    true: no tap is read, StoreOutside<Road>(context, pixel) stores the value
//   TakeFastPath(kernel, pixel)     true when the footprint lies inside the bitmap; may rewrite the pixel's
//                                   origin and phases (a reflected footprint) for the fast path only
//   RowWalk, ColumnWalk             (kernel, first index): Next() gives each tap's index, or -1 when the row
//                                   or tap lies outside the tile (only with MayBeOutside)
//   Outside<Road>                   per-pixel accounting of outside rows and taps, with Mix after the output
// A road (ColourRoad, TransparencyRoad, MaskRoad) gives the role and depth class a style's outside rules
// depend on. The styles live in filtered_*_style.cpp, each instantiating MakeFilteredSpanSets<Style>(), and
// FilteredSpanSetTable (filtered_fill_setup.cpp) gives the sets of each tile style.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bitmapfill/bitmap_fetch_stages.h"
#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/texture_stepping.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "context/transparency_types.h"
#include "tables/interpolation_tables.h"

namespace gravure {

// The kernel a routine uses and the slot it reads.
struct FilterKernelView {
    uint32_t kernel;
    uint32_t slot;
    uint32_t taps;
    uint32_t step;
    const uint8_t* weights;  // phase row p at weights + p x 64 x the entry's bytes
    uint64_t directLimitX;
    uint64_t directLimitY;
    uint64_t mirrorLimitX;
    uint64_t mirrorLimitY;
    int32_t width;
    int32_t height;
    int32_t lowLimit;  // singleTileLowLimit
    uint32_t repeatStepU;
    uint32_t repeatStepV;
    int32_t mirrorStepU;
    int32_t mirrorStepV;
    const SlotRowTable* rows;
};
FilterKernelView GetFilterKernelView(const Context& context, uint32_t kernel);

// A pixel's footprint origin (first column and row) and its x and y phases.
struct FilterPixel {
    int32_t column;
    int32_t row;
    uint32_t xPhase;
    uint32_t yPhase;
};

template <uint32_t entryBytes>
inline const uint8_t* GetPhaseRow(const FilterKernelView& kernel, uint32_t phase) {
    return kernel.weights + size_t{phase} * MaxFilterTaps * entryBytes;
}
template <uint32_t entryBytes>
inline uint32_t ReadFilterWeight(const uint8_t* phaseRow, uint32_t entry) {
    uint16_t weight;
    std::memcpy(&weight, phaseRow + size_t{entry} * entryBytes, 2);
    return weight;
}

// The two ways of summing: four saturating 16-bit lanes (colour form), or one 32-bit value (value and mask
// forms, the row sum shifted right by 8 before its row weight).
struct FilterLanes {
    uint32_t lanes[4];
};
template <bool colourForm>
struct FilterForm;
template <>
struct FilterForm<true> {
    using Texel = FilterLanes;
    using Sum = FilterLanes;
    static uint32_t Add(uint32_t sum, uint32_t lane, uint32_t weight) {
        const uint32_t total = sum + ((lane * weight) >> 16);
        return total > 65535 ? 65535 : total;
    }
    static void AddTap(Sum& row, const Texel& texel, uint32_t weight) {
        for (uint32_t lane = 0; lane < 4; ++lane) row.lanes[lane] = Add(row.lanes[lane], texel.lanes[lane], weight);
    }
    static void AddRow(Sum& pixel, const Sum& row, uint32_t weight) { AddTap(pixel, row, weight); }
    static FilterSums ToSums(const Sum& sum) { return {{sum.lanes[0], sum.lanes[1], sum.lanes[2], sum.lanes[3]}, 0}; }
};
template <>
struct FilterForm<false> {
    using Texel = uint32_t;
    using Sum = uint32_t;
    static void AddTap(Sum& row, Texel value, uint32_t weight) { row += value * weight; }
    static void AddRow(Sum& pixel, Sum row, uint32_t weight) { pixel += (row >> 8) * weight; }
    static FilterSums ToSums(Sum sum) { return {{0, 0, 0, 0}, sum}; }
};

// round(level x 65535 / 31): a 5-bit field widened to a 16-bit lane.
inline constexpr TableStorage<uint16_t, 32> Expand5WideStorage =
    BuildTable<uint16_t, 32>([](int64_t level) { return RoundDivide(level * 65535, 31); });
inline constexpr const uint16_t (&Expand5WideTable)[32] = Expand5WideStorage.entries;

enum FilterRole : uint32_t { FilterRoleColour, FilterRoleTransparency, FilterRoleMask };

// Bytes per texel of a depth class at or above 8 bits (0 below: those address by column).
constexpr uint32_t FilterTexelBytes(uint32_t depthClass) {
    constexpr uint32_t bytes[8] = {0, 0, 1, 2, 3, 4, 4, 4};
    return bytes[depthClass];
}

inline FilterLanes WidenedPaletteLanes(const Context& context, uint32_t index) {
    const uint32_t* entry = context.colourAdjustment.adjustedPalette + 2 * size_t{index};
    return {{entry[0] & 0xffff, entry[0] >> 16, entry[1] & 0xffff, entry[1] >> 16}};
}

// The direct-colour lanes of classes 3 to 7 at a texel's address: 16 bits widened per field; 24 and 32
// bits 257 x each byte with the fourth lane 0; inks 257 x each of the four inks (converted after the output
// by the colour stages); 32 bits with transparency premultiplied by the texel's opacity.
template <uint32_t depthClass>
inline FilterLanes ReadDirectLanes(const uint8_t* texel) {
    if constexpr (depthClass == SourceDepth16Bpp) {
        const uint32_t word = texel[0] | uint32_t{texel[1]} << 8;
        return {{Expand5WideTable[word & 31], Expand5WideTable[(word >> 5) & 31], Expand5WideTable[(word >> 10) & 31], 0}};
    } else if constexpr (depthClass == SourceDepth24Bpp || depthClass == SourceDepth32Bpp) {
        return {{257u * texel[0], 257u * texel[1], 257u * texel[2], 0}};
    } else if constexpr (depthClass == SourceDepthCMYK32) {
        return {{257u * texel[0], 257u * texel[1], 257u * texel[2], 257u * texel[3]}};
    } else {
        const uint32_t opacity = 257u * (255u - texel[3]);
        return {{(257u * texel[0] * opacity) >> 16, (257u * texel[1] * opacity) >> 16, (257u * texel[2] * opacity) >> 16,
                 (257u * texel[3] * 65535u) >> 16}};
    }
}

// Inks converted to colour lanes before filtering (the transparency and mask roads, which have no colour
// stages): cyan controls red and yellow blue, as on the other bitmap roads.
inline Texel ConvertInkTexel(const uint8_t* texel) { return ConvertInks(texel[0], texel[1], texel[2], texel[3]); }

// A role and class: its form, weight entry, fetch and whether the request's tap routine serves its fast path.
template <uint32_t depthClass>
struct ColourRoad {
    static constexpr FilterRole Role = FilterRoleColour;
    static constexpr uint32_t DepthClass = depthClass;
    static constexpr bool ColourForm = true;
    static constexpr uint32_t EntryBytes = 8;
    static constexpr bool HasTapCode = depthClass != SourceDepth4Bpp;
    static FilterLanes Fetch(const Context& context, const uint8_t* row, uint32_t column) {
        if constexpr (depthClass <= SourceDepth8Bpp) {
            return WidenedPaletteLanes(context, ReadTexelIndex<depthClass>(row, column));
        } else {
            return ReadDirectLanes<depthClass>(row + size_t{column} * FilterTexelBytes(depthClass));
        }
    }
};

template <uint32_t depthClass>
struct TransparencyRoad {
    static constexpr FilterRole Role = FilterRoleTransparency;
    static constexpr uint32_t DepthClass = depthClass;
    static constexpr bool ColourForm = depthClass >= SourceDepth16Bpp && depthClass <= SourceDepthCMYK32;
    static constexpr uint32_t EntryBytes = ColourForm ? 8 : 4;
    static constexpr bool HasTapCode = false;
    static typename FilterForm<ColourForm>::Texel Fetch(const Context& context, const uint8_t* row, uint32_t column) {
        const uint8_t* map = context.bitmapFill.transparencyMap;
        if constexpr (depthClass <= SourceDepth8Bpp) {
            return map[ReadTexelIndex<depthClass>(row, column)];
        } else if constexpr (depthClass == SourceDepth32BppTransparency) {
            return map[row[4 * size_t{column} + 3]];
        } else if constexpr (depthClass == SourceDepthCMYK32) {
            const Texel colour = ConvertInkTexel(row + 4 * size_t{column});
            return {{257 * colour.blue, 257 * colour.green, 257 * colour.red, 0}};
        } else {
            return ReadDirectLanes<depthClass>(row + size_t{column} * FilterTexelBytes(depthClass));
        }
    }
};

template <uint32_t depthClass, uint32_t mask>
struct MaskRoad {
    static constexpr FilterRole Role = FilterRoleMask;
    static constexpr uint32_t DepthClass = depthClass;
    static constexpr uint32_t Mask = mask;
    static constexpr bool ColourForm = false;
    static constexpr uint32_t EntryBytes = 2;
    static constexpr bool HasTapCode = depthClass == SourceDepth8Bpp || depthClass == SourceDepth24Bpp ||
                                       depthClass == SourceDepth32Bpp || depthClass == SourceDepth32BppTransparency;
    static uint32_t Fetch(const Context& context, const uint8_t* row, uint32_t column) {
        const uint8_t* map = mask == 0 ? context.bitmapFill.mask1Map : context.bitmapFill.mask2Map;
        if constexpr (depthClass <= SourceDepth8Bpp) {
            return map[ReadTexelIndex<depthClass>(row, column)];
        } else if constexpr (depthClass == SourceDepth16Bpp) {
            const uint8_t* texel = row + 2 * size_t{column};
            const uint32_t word = texel[0] | uint32_t{texel[1]} << 8;
            return map[GetLuminanceLevel(context, Expand5Table[(word >> 10) & 31], Expand5Table[(word >> 5) & 31],
                                         Expand5Table[word & 31])];
        } else if constexpr (depthClass == SourceDepthCMYK32) {
            return map[ConvertInkTexel(row + 4 * size_t{column}).green];
        } else if constexpr (depthClass == SourceDepth32BppTransparency) {
            const uint8_t* texel = row + 4 * size_t{column};
            return static_cast<uint8_t>(InverseInterpolationRowTable[texel[3]][map[texel[1]]]);
        } else {
            return map[row[size_t{column} * FilterTexelBytes(depthClass) + 1]];
        }
    }
};

// The accounting of a style without outside taps.
struct NoOutsideAccounting {
    explicit NoOutsideAccounting(const Context&) {}
    template <class Sum>
    void Row(Sum&, uint32_t) {}
    template <class Sum>
    void Tap(Sum&, uint32_t) {}
    void BeginRow() {}
    void EndRow(uint32_t) {}
    void Finish(FilterSums&) {}
    void Mix(Context&, uint8_t*) {}
};

// The footprint of a pixel through row and column walks: rows (r0, r0 + S, ...) and in each the columns,
// as the walks address them; a row or tap the walk reports outside goes to the style's accounting.
// The columns are the same in every row, so they are walked once; where they can never be outside and no
// accounting runs, a row the walk repeats (a footprint beyond the top or bottom edge of a clamped bitmap)
// repeats its row sum too.
template <class Road, class RowWalk, class ColumnWalk, class Outside>
FilterSums SumFilterFootprint(const Context& context, const FilterKernelView& kernel, const FilterPixel& pixel, Outside& outside) {
    using Form = FilterForm<Road::ColourForm>;
    constexpr bool reusesRows = !ColumnWalk::MayBeOutside && std::is_same_v<Outside, NoOutsideAccounting>;
    const uint8_t* xRow = GetPhaseRow<Road::EntryBytes>(kernel, pixel.xPhase);
    const uint8_t* yRow = GetPhaseRow<Road::EntryBytes>(kernel, pixel.yPhase);
    const uint32_t taps = kernel.taps;
    int32_t columns[MaxFilterTaps];
    uint32_t xWeights[MaxFilterTaps];
    ColumnWalk columnWalk(kernel, pixel.column, false);
    for (uint32_t j = 0; j < taps; ++j) {
        xWeights[j] = ReadFilterWeight<Road::EntryBytes>(xRow, taps - 1 - j);
        columns[j] = columnWalk.Next();
    }
    typename Form::Sum sum{};
    typename Form::Sum rowSum{};
    int32_t summedRow = -1;
    RowWalk rows(kernel, pixel.row, true);
    for (uint32_t i = 0; i < taps; ++i) {
        const uint32_t yWeight = ReadFilterWeight<Road::EntryBytes>(yRow, taps - 1 - i);
        const int32_t r = rows.Next();
        if constexpr (RowWalk::MayBeOutside) {
            if (r < 0) {
                outside.Row(sum, yWeight);
                continue;
            }
        }
        if (!reusesRows || r != summedRow) {
            const uint8_t* row = (*kernel.rows)[r];
            rowSum = {};
            outside.BeginRow();
            for (uint32_t j = 0; j < taps; ++j) {
                const int32_t c = columns[j];
                if constexpr (ColumnWalk::MayBeOutside) {
                    if (c < 0) {
                        outside.Tap(rowSum, xWeights[j]);
                        continue;
                    }
                }
                Form::AddTap(rowSum, Road::Fetch(context, row, static_cast<uint32_t>(c)), xWeights[j]);
            }
            summedRow = r;
        }
        Form::AddRow(sum, rowSum, yWeight);
        outside.EndRow(yWeight);
    }
    return Form::ToSums(sum);
}

// The fast path's written-out loop: every tap inside the bitmap, no addressing.
struct DirectWalk {
    static constexpr bool MayBeOutside = false;
    int64_t index;
    int64_t step;
    DirectWalk(const FilterKernelView& kernel, int32_t first, bool) : index(first), step(kernel.step) {}
    int32_t Next() {
        const auto current = static_cast<int32_t>(index);
        index += step;
        return current;
    }
};


// Floor modulo of a 32.32 coordinate's integer part into [0, period); the fraction is kept.
inline uint64_t WrapCoordinate(uint64_t position, int32_t period) {
    return (position & 0xffffffffu) | WholeTexels(WrapTexel(IntegerPart(position), period));
}

// What every style starts from: no reduction, no outside, the frame's direct test.
struct FilterStyleBase {
    static void StartSpan(const FilterKernelView&, uint64_t&, uint64_t&) {}
    static void CorrectPixel(const FilterKernelView&, uint64_t&, uint64_t&) {}
    static bool WhollyOutside(const FilterKernelView&, const FilterPixel&) { return false; }
    template <class Road>
    static void StoreOutside(Context&, uint8_t*) {}
    static bool TakeFastPath(const FilterKernelView& kernel, FilterPixel& pixel) {
        return static_cast<uint64_t>(int64_t{pixel.column}) < kernel.directLimitX &&
               static_cast<uint64_t>(int64_t{pixel.row}) < kernel.directLimitY;
    }
    template <class Road>
    using Outside = NoOutsideAccounting;
};

// One pass of a routine over a span: the kernel, the offset added to the span start, and the fast path's
// tap routine with its block (null: the written-out loop).
struct FilterPass {
    FilterKernelView kernel;
    int64_t offset;
    TapRoutine tap;
    TapCodeBlock block;
};

// The fast path: the tap routine at the footprint's first texel, or the written-out loop.
template <class Road>
FilterSums SumFastFootprint(const Context& context, const FilterPass& pass, const FilterPixel& pixel) {
    if constexpr (Road::HasTapCode) {
        const FilterKernelView& kernel = pass.kernel;
        const uint8_t* row = (*kernel.rows)[pixel.row];
        const auto column = static_cast<uint32_t>(pixel.column);
        constexpr uint32_t bytes = FilterTexelBytes(Road::DepthClass);
        const uint8_t* texel = bytes == 0 ? row : row + size_t{column} * bytes;
        return pass.tap(context, pass.block, GetPhaseRow<Road::EntryBytes>(kernel, pixel.xPhase),
                        GetPhaseRow<Road::EntryBytes>(kernel, pixel.yPhase), texel, bytes == 0 ? column : 0);
    } else {
        NoOutsideAccounting none(context);
        return SumFilterFootprint<Road, DirectWalk, DirectWalk>(context, pass.kernel, pixel, none);
    }
}

// The per-pixel loop of every filtered routine. Output: Begin (before the pixel), Store (the sums into the
// pixel), Finish (after the style's mix), PixelBytes.
template <class Style, class Road, class Output>
void RunFilterLoop(Context& context, const FilterPass& pass, uint8_t* row, int32_t firstX, int32_t endX, Output& output) {
    BitmapFillState& state = context.bitmapFill;
    state.spanEndX = endX;
    state.spanPixelsLeft = endX - firstX;
    const FilterKernelView& kernel = pass.kernel;
    uint8_t* pixel = row + size_t{Output::PixelBytes} * static_cast<uint32_t>(firstX);
    const SpanStartTexel start = GetSlotSpanStartTexel(context, kernel.slot, firstX);
    uint64_t u = static_cast<uint64_t>(AddFixed(start.u, pass.offset));
    uint64_t v = static_cast<uint64_t>(AddFixed(start.v, pass.offset));
    Style::StartSpan(kernel, u, v);
    const SlotStep& steps = context.slots.slotSteps[kernel.slot];
    const auto du = static_cast<uint64_t>(steps.duDx), dv = static_cast<uint64_t>(steps.dvDx);
    for (;;) {
        Style::CorrectPixel(kernel, u, v);
        const FilterPixel at{IntegerPart(u), IntegerPart(v), static_cast<uint32_t>(u) >> 26, static_cast<uint32_t>(v) >> 26};
        output.Begin(pixel);
        if (Style::WhollyOutside(kernel, at)) {
            Style::template StoreOutside<Road>(context, pixel);
        } else {
            FilterPixel fast = at;
            if (Style::TakeFastPath(kernel, fast)) {
                output.Store(context, SumFastFootprint<Road>(context, pass, fast), pixel);
            } else {
                // Only the general path meets outside taps, so only it rescales and mixes.
                typename Style::template Outside<Road> outside(context);
                FilterSums sums =
                    SumFilterFootprint<Road, typename Style::RowWalk, typename Style::ColumnWalk>(context, kernel, at, outside);
                outside.Finish(sums);
                output.Store(context, sums, pixel);
                outside.Mix(context, pixel);
            }
        }
        output.Finish(pixel);
        pixel += Output::PixelBytes;
        if (--state.spanPixelsLeft <= 0) return;
        u += du;
        v += dv;
    }
}

// The nine routines of a tile style and depth class.
struct FilteredSpanSet {
    SpanRoutine fillSpan;
    SpanRoutine sharpenFillSpan;
    SpanRoutine transparencySpan;
    SpanRoutine transparencyIntoSpan;
    SpanRoutine sharpenTransparencySpan;
    SpanRoutine mask1Span;
    SpanRoutine mask1Bytes;
    SpanRoutine mask2Span;
    SpanRoutine mask2Bytes;
};

// The passes of the routines: the first kernels with the request's tap routines, the second with the
// sharpen tap routine and the offset.
FilterPass GetFillPass(const Context& context, bool second);
FilterPass GetTransparencyPass(const Context& context, bool second);
FilterPass GetMaskPass(const Context& context, uint32_t mask);

// 2n - w per byte, n the second pass's byte and w the first's, clamped to 0..255.
inline uint8_t SharpenColourByte(uint32_t n, uint32_t w) {
    const int32_t difference = static_cast<int32_t>(257 * n) - static_cast<int32_t>((257 * w) / 2);
    const int32_t out = (difference < 0 ? 0 : difference) / 128;
    return static_cast<uint8_t>(out > 255 ? 255 : out);
}
inline uint8_t SharpenTransparencyByte(uint32_t n, uint32_t w) {
    return ClampTable[2 * static_cast<int32_t>(n) - static_cast<int32_t>(w)];
}

// Outputs of the per-pixel loop.
struct ColourOutput {
    static constexpr uint32_t PixelBytes = 4;
    void Begin(uint8_t*) {}
    void Store(Context& context, const FilterSums& sums, uint8_t* pixel) { context.bitmapFill.pixelOutputRoutine(context, sums, pixel); }
    void Finish(uint8_t*) {}
};
struct SharpenColourOutput : ColourOutput {
    const uint8_t* first;  // the first pass's pixel
    void Finish(uint8_t* pixel) {
        for (uint32_t c = 0; c < 4; ++c) pixel[c] = SharpenColourByte(pixel[c], first[c]);
        first += 4;
    }
};
// The fourth byte alone; a transparency that masks by the fill's own ORs it into the colour's.
struct TransparencyOutput {
    static constexpr uint32_t PixelBytes = 4;
    bool orForm;
    uint8_t kept = 0;
    void Begin(uint8_t* pixel) { kept = pixel[3]; }
    void Store(Context& context, const FilterSums& sums, uint8_t* pixel) {
        context.bitmapFill.transparencyOutputRoutine(context, sums, pixel);
    }
    void Finish(uint8_t* pixel) {
        if (orForm) pixel[3] = static_cast<uint8_t>(pixel[3] | kept);
    }
};
struct SharpenTransparencyOutput : TransparencyOutput {
    const uint8_t* first;
    void Finish(uint8_t* pixel) {
        pixel[3] = SharpenTransparencyByte(pixel[3], first[3]);
        first += 4;
        TransparencyOutput::Finish(pixel);
    }
};
struct MaskOutput {
    static constexpr uint32_t PixelBytes = 1;
    void Begin(uint8_t*) {}
    void Store(Context&, const FilterSums& sums, uint8_t* pixel) { *pixel = static_cast<uint8_t>(sums.value >> 24); }
    void Finish(uint8_t*) {}
};

template <class Style, uint32_t depthClass>
struct FilteredSpanFamily {
    static void FilterFillSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        ColourOutput output;
        RunFilterLoop<Style, ColourRoad<depthClass>>(context, GetFillPass(context, false), row, firstX, endX, output);
    }
    static void SharpenFillSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        uint8_t* first = reinterpret_cast<uint8_t*>(context.bitmapFill.sharpenBuffers[0]);
        FilterFillSpan(context, first, firstX, endX, y);
        SharpenColourOutput output;
        output.first = first + 4 * size_t{static_cast<uint32_t>(firstX)};
        RunFilterLoop<Style, ColourRoad<depthClass>>(context, GetFillPass(context, true), row, firstX, endX, output);
    }
    static void TransparencyInto(Context& context, uint8_t* row, int32_t firstX, int32_t endX, bool orForm) {
        TransparencyOutput output{orForm};
        RunFilterLoop<Style, TransparencyRoad<depthClass>>(context, GetTransparencyPass(context, false), row, firstX, endX, output);
    }
    static bool MasksByOwn(const Context& context) { return (context.transparencyStyle & StyleMaskByOwnTransparency) != 0; }
    static void FilterTransparencyIntoSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        TransparencyInto(context, row, firstX, endX, MasksByOwn(context));
    }
    static void FilterTransparencySpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        context.fillSpanRoutine(context, row, firstX, endX, y);
        FilterTransparencyIntoSpan(context, row, firstX, endX, y);
    }
    static void SharpenTransparencySpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        context.fillSpanRoutine(context, row, firstX, endX, y);
        uint8_t* first = reinterpret_cast<uint8_t*>(context.bitmapFill.sharpenBuffers[1]);
        TransparencyInto(context, first, firstX, endX, false);
        SharpenTransparencyOutput output;
        output.orForm = MasksByOwn(context);
        output.first = first + 4 * size_t{static_cast<uint32_t>(firstX)};
        RunFilterLoop<Style, TransparencyRoad<depthClass>>(context, GetTransparencyPass(context, true), row, firstX, endX, output);
    }
    template <uint32_t mask>
    static void FilterMaskBytes(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
        MaskOutput output;
        RunFilterLoop<Style, MaskRoad<depthClass, mask>>(context, GetMaskPass(context, mask), row, firstX, endX, output);
    }
    template <uint32_t mask>
    static void FilterMaskSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        FilterMaskBytes<mask>(context, context.bitmapFill.maskBuffers[mask], firstX, endX, y);
        (mask == 0 ? context.maskNextSpanRoutine1 : context.maskNextSpanRoutine2)(context, row, firstX, endX, y);
    }
    static constexpr FilteredSpanSet Set{FilterFillSpan,           SharpenFillSpan,         FilterTransparencySpan,
                                         FilterTransparencyIntoSpan, SharpenTransparencySpan, FilterMaskSpan<0>,
                                         FilterMaskBytes<0>,       FilterMaskSpan<1>,       FilterMaskBytes<1>};
};

template <class Style>
constexpr std::array<FilteredSpanSet, 8> MakeFilteredSpanSets() {
    return {FilteredSpanFamily<Style, 0>::Set, FilteredSpanFamily<Style, 1>::Set, FilteredSpanFamily<Style, 2>::Set,
            FilteredSpanFamily<Style, 3>::Set, FilteredSpanFamily<Style, 4>::Set, FilteredSpanFamily<Style, 5>::Set,
            FilteredSpanFamily<Style, 6>::Set, FilteredSpanFamily<Style, 7>::Set};
}

// The sets of each tile style, by depth class (filtered_*_style.cpp).
extern const std::array<FilteredSpanSet, 8> ClampFilteredSpanSets;
extern const std::array<FilteredSpanSet, 8> SingleTileFilteredSpanSets;
extern const std::array<FilteredSpanSet, 8> RepeatFilteredSpanSets;
extern const std::array<FilteredSpanSet, 8> MirrorFilteredSpanSets;

}  // namespace gravure
