// The transparency bitmap (slot 1) and the lighten and darken mask bitmaps (slots 2 and 3): their set-ups,
// and the query of how many passes a filtered fill of a frame needs.
#include <cmath>

#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/fill_frames.h"
#include "bitmapfill/filter_kernels.h"
#include "context/colour_adjustment.h"
#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "tables/reciprocal_tables.h"

namespace gravure {
namespace {

constexpr uint32_t TransparencyKindBitmap = 50;
// fourPointApproximate is added to this base, so 52 is in use too and must not be given to another
// kind.
constexpr uint32_t TransparencyKindBitmapPerspective = 51;  // + 1 per row
constexpr uint32_t TransparencyKindBitmapSmoothed = 53;
constexpr uint32_t TransparencyKindBitmapFiltered = 54;
constexpr uint32_t StyleTransparencyByte = 0x8000;  // a 32-bit source's fourth byte is its transparency

bool HasNullPoint(const PathPoint* const* points, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        if (points[k] == nullptr) return true;
    }
    return false;
}

// The checks and fields every transparency and mask set-up begins with: the points, the header, the tile
// style, then the slot's tile style and class.
void BeginSourceSlot(Context& context, uint32_t slot, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                     const PathPoint* const* points, uint32_t pointCount) {
    // The points are dereferenced later without another test, so null ones must be refused here,
    // which relies on RaiseError not coming back.
    if (HasNullPoint(points, pointCount)) RaiseError(context, ErrorBadParameters);
    uint32_t depthClass = CheckSourceHeader(context, header, bits);
    // Only the low byte selects the tile style; StyleTransparencyByte lies above it, so 0x8002 is
    // checked as tile style 2.
    const uint32_t tileStyle = style & 0xff;
    if (tileStyle > TileMirror) RaiseError(context, ErrorBadTileStyle);
    SourceSlot& source = context.slots.sourceSlots[slot];
    source.tileStyle = static_cast<int32_t>(tileStyle);
    if (depthClass == SourceDepth32Bpp && (style & StyleTransparencyByte) != 0) depthClass = SourceDepth32BppTransparency;
    source.sourceFormat = static_cast<int32_t>(depthClass);
}

// Point 0 is the origin of a parallelogram and the other two end its edges. A frame without area
// is no error: the call still returns 0, with kind 0 and the outside byte as the constant
// transparency, though the slot's tile style and format have been replaced by then.
int32_t SetUpBitmapTransparency(Context& context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                                const PathPoint* const points[3], uint8_t outside, const uint8_t* table) {
    BeginSourceSlot(context, SlotTransparency, header, bits, style, points, 3);
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        // No transparency bitmap: the per-pixel types take the outside byte for every pixel.
        context.graduationTransparencyValue = outside;
        context.transparencyKind = 0;
        return 0;
    }
    StoreSlotSize(context, SlotTransparency, *header);
    SetUpTransparencyBitmapSteps(context, frame);
    context.bitmapFill.slotOutsideTransparency = outside;
    context.transparencySharpness = context.bitmapSharpness;
    SetUpTransparencyBitmapRows(context, static_cast<const uint8_t*>(bits), table);
    // Filtering takes precedence over smoothing: with both on the kind is 54, with smoothing alone
    // 53, with neither 50.
    context.transparencyKind = context.bitmapFiltering != 0   ? TransparencyKindBitmapFiltered
                               : context.bitmapSmoothing != 0 ? TransparencyKindBitmapSmoothed
                                                              : TransparencyKindBitmap;
    return 0;
}

int32_t SetUpPerspectiveBitmapTransparency(Context& context, const BITMAPINFOHEADER* header, const void* bits,
                                           uint32_t style, const PathPoint* const corners[4], uint8_t outside,
                                           const uint8_t* table) {
    BeginSourceSlot(context, SlotTransparency, header, bits, style, corners, 4);
    LoadTransparencyQuadrilateral(context, corners);
    // Takes its corners from the context, so they must be loaded first; the lines below depend on
    // the terms and the fourPointApproximate flag it leaves there.
    SetUpPerspectiveMapping(context);
    StoreTransparencyPerspective(context, header->biWidth, header->biHeight);
    StoreSlotSize(context, SlotTransparency, *header);
    context.bitmapFill.slotOutsideTransparency = outside;
    SetUpTransparencyBitmapRows(context, static_cast<const uint8_t*>(bits), table);
    // The flag is 0 for the exact per-pixel division, giving kind 51, and 1 for the per-row form,
    // giving 52.
    context.transparencyKind = TransparencyKindBitmapPerspective + context.slots.fourPointApproximate;
    return 0;
}

// The weight of each palette index or level under a mask of threshold t: from 255 at level 0 down to 0 at
// t; the darken mask measures from white.
void BuildMaskMap(const Context& context, uint32_t mask, const RGBQUAD* palette, uint8_t map[256]) {
    const uint32_t depthClass = static_cast<uint32_t>(context.slots.sourceSlots[SlotMask1 + mask].sourceFormat);
    const uint32_t threshold = context.maskOptions[mask].threshold;
    const uint32_t reciprocal = Reciprocal24Table[threshold];
    // The comparison needs the paletted classes to be numbered below the deeper ones. For the
    // deeper ones the map is indexed by the level itself, 0 to 255, and the palette is not read,
    // so it may be null.
    const bool paletted = depthClass <= SourceDepth8Bpp;
    const RGBQUAD* entries = paletted && palette == nullptr ? GetGreyPalette(depthClass) : palette;
    const uint32_t count = paletted ? PaletteSizeTable[depthClass] : 256;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t level = paletted ? GetLuminanceLevel(context, entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue) : i;
        // Mirrors the level so that white counts as 0: with a threshold of 100, level 200 becomes
        // 55 and falls under it, while level 100 becomes 155 and gets weight 0.
        if (mask == 1) level = 255 - level;
        // The comparison guards the unsigned subtraction, which would wrap for a level above the
        // threshold. It also gives 0 for every level when the threshold is 0, whatever the table
        // holds there.
        map[i] = static_cast<uint8_t>(level < threshold ? ((threshold - level) * reciprocal) >> 16 : 0);
    }
}

// Serves both masks: 0 is lighten and 1 is darken. The threshold in force at this call is worked
// into the map and the stored reciprocal, so it has to be set beforehand.
int32_t SetUpMaskBitmap(Context& context, uint32_t mask, const BITMAPINFOHEADER* header, const void* bits,
                        uint32_t style, const PathPoint* const points[3], const RGBQUAD* palette) {
    const uint32_t slot = SlotMask1 + mask;
    BeginSourceSlot(context, slot, header, bits, style, points, 3);
    MaskOptions& options = context.maskOptions[mask];
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        options.bitmapSet = 0;
        return 0;
    }
    // The steps and the row table below read width and height from the slot, so the size has to be
    // stored ahead of both.
    StoreSlotSize(context, slot, *header);
    SetUpSlotBitmapSteps(context, slot, frame);
    const SourceSlot& source = context.slots.sourceSlots[slot];
    BuildSlotRowTable(context, slot, static_cast<const uint8_t*>(bits), static_cast<uint32_t>(source.width),
                      static_cast<uint32_t>(source.height), static_cast<uint32_t>(source.sourceFormat));
    BitmapFillState& state = context.bitmapFill;
    BuildMaskMap(context, mask, palette, mask == 0 ? state.mask1Map : state.mask2Map);
    state.maskReciprocal[mask] = Reciprocal24Table[options.threshold];
    options.bitmapSet = 1;
    state.maskSharpness[mask] = options.filterAmount;
    if (mask == 0) {
        BuildMask1FilterKernel(context);
    } else {
        BuildMask2FilterKernel(context);
    }
    return 0;
}

// Returns how many passes keep each one within maxFilterTaps, and replaces *amount by the share
// for each pass. With filtering off the answer is 1 and *amount stays as it was; a degenerate
// frame also gives 1 but sets it to 0.
int32_t CountFilterPasses(Context& context, uint32_t width, uint32_t height, const PathPoint* const points[3],
                          int32_t* amount) {
    if (HasNullPoint(points, 3) || amount == nullptr) RaiseError(context, ErrorBadParameters);
    if (context.bitmapFiltering == 0) return 1;
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        *amount = 0;
        return 1;
    }
    const double s = GetFilterScale(frame.determinant, static_cast<int32_t>(width), static_cast<int32_t>(height));
    // The sign of the amount plays no part here. As 2 / scale equals 2 / s + 0.02 * |amount|,
    // every 50 units add one tap: s = 0.1 with amount 500 gives 20 + 10, and 30.95 truncates to 30
    // taps.
    const double scale = s / (1.0 + 0.01 * std::fabs(static_cast<double>(*amount)) * s);
    // A scale that underflowed to 0 takes the count an infinite quotient converts to, without dividing.
    const auto taps = static_cast<uint32_t>(TruncateToInt32(scale > 0.0 ? 2.0 / scale + 0.95 : HUGE_VAL));
    const auto limit = static_cast<uint32_t>(context.maxFilterTaps);
    // Rounds up: 30 taps under a limit of 8 give (30 + 7) / 8 = 4 passes. The sum is 64-bit
    // because a count near the top of 32 bits would wrap.
    const int64_t passes = taps > limit ? (int64_t{taps} + limit - 1) / limit : 1;
    // Each pass after the first uses up 100 of the amount, and the remainder is divided evenly
    // with its sign kept. For 500 over 4 passes, 500 - 300 = 200 gives 50 each, and -500 gives
    // -50; a remainder below 0 counts as 0.
    const int64_t spent = 100 * (passes - 1);
    const int64_t given = *amount;
    const int64_t share = given >= 0 ? (given - spent > 0 ? given - spent : 0) / passes
                                     : -((-given - spent > 0 ? -given - spent : 0) / passes);
    *amount = static_cast<int32_t>(share);
    return static_cast<int32_t>(passes);
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetBitmapTransparency(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                              const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, uint8_t outside,
                              const uint8_t* table) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpBitmapTransparency(c, header, bits, style, points, outside, table);
    });
}

int32_t SetPerspectiveBitmapTransparency(Context* context, const BITMAPINFOHEADER* header, const void* bits,
                                         uint32_t style, const PathPoint* p0, const PathPoint* p1,
                                         const PathPoint* p2, const PathPoint* p3, uint8_t outside,
                                         const uint8_t* table) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* corners[4] = {p0, p1, p2, p3};
        return SetUpPerspectiveBitmapTransparency(c, header, bits, style, corners, outside, table);
    });
}

int32_t SetLightenMaskBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                             const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpMaskBitmap(c, 0, header, bits, style, points, palette);
    });
}

int32_t SetDarkenMaskBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                            const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpMaskBitmap(c, 1, header, bits, style, points, palette);
    });
}

int32_t GetBitmapFilterPasses(Context* context, uint32_t width, uint32_t height, const PathPoint* p0,
                              const PathPoint* p1, const PathPoint* p2, int32_t* amount) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return CountFilterPasses(c, width, height, points, amount);
    });
}

int32_t RaiseUnimplemented170(Context* context) {
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void; RaiseError is what ends the call.
    return RunExport(context, [](Context& c) -> int32_t { RaiseError(c, ErrorUnimplemented); });
}

int32_t RaiseUnimplemented171(Context* context) {
    return RunExport(context, [](Context& c) -> int32_t { RaiseError(c, ErrorUnimplemented); });
}

}  // extern "C"
