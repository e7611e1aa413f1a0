// What bitmap fills keep besides the source slots: the outside values and maps of the transparency and mask
// bitmaps, the filter kernels, and the parameter blocks the composed span code reads during a request.
#pragma once

#include <cstdint>

#include "context/routine_kinds.h"

namespace gravure {

struct Context;

// Applied to the current pixel of a span after its fetch: a mask stage, a post-mask piece or a colour stage.
using BitmapStageRoutine = void (*)(const Context& context, uint8_t* pixel);
// Per-format stages (two), pre-mask, two masks, post-mask and five adjustments.
inline constexpr uint32_t MaxBitmapStages = 10;

// The smoothed road's per-request routines (integer texel coordinates already inside the bitmap): a colour
// texel into a cell, a transparency value, the per-span blend preparation, and a blend of the four cells at
// the fractions (32-bit, of which the blends read the top bits) into a pixel.
using TexelFetchRoutine = void (*)(const Context& context, uint32_t u, uint32_t v, uint32_t& cell);
using TransparencyTexelFetchRoutine = uint8_t (*)(Context& context, uint32_t u, uint32_t v);
using TexelBlendPrepareRoutine = void (*)(Context& context);
using TexelBlendRoutine = void (*)(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);

// A request's constants for one composed bitmap span (colour or transparency). Steps are kept as their two
// 32-bit halves, so a step's integer part is what fits in 32 bits.
struct BitmapSpanBlock {
    int32_t width;
    int32_t height;
    int32_t lastColumn;
    int32_t lastRow;
    int32_t mirrorWidth;
    int32_t mirrorHeight;
    uint32_t duFraction;
    int32_t duInteger;
    uint32_t dvFraction;
    int32_t dvInteger;
    int32_t correctionU;  // repeat: -width for a step of integer part 0 or more, else +width
    int32_t correctionV;
    uint32_t outside;  // colour, or the transparency byte
    // The four-point exact repeat and mirror: the wrap period of each axis (twice the size when mirrored) and
    // its largest multiple not above 2^63, so a column plus it is never negative.
    uint64_t tilePeriod[2];
    uint64_t perspectiveTileMultiples[2];
    uint32_t stageCount;
    BitmapStageRoutine stages[MaxBitmapStages];
};

// The footprint sums of a filtered pixel: four 16-bit lane sums (blue, green, red, fourth) in the colour
// form, one 32-bit sum (2^24 x the byte) in the value and mask forms.
struct FilterSums {
    uint32_t lanes[4];
    uint32_t value;
};
// Turns a filtered pixel's sums into the stored pixel (all four bytes, or the fourth alone).
using PixelOutputRoutine = void (*)(Context& context, const FilterSums& sums, uint8_t* pixel);

// The request's constants of one tap routine, in its code buffer: taps per axis, the tap step in texels
// and in bytes, the bytes between source rows a tap step apart and the weight entry's bytes.
struct TapCodeBlock {
    uint32_t taps;
    uint32_t step;
    uint32_t entryBytes;
    int64_t texelStep;
    int64_t rowDistance;
};
// The fast path of a footprint wholly inside the source: the x and y phase rows of the pixel, its first
// texel (at 1 bit per pixel its first row and the bit index of its first column); returns the sums.
using TapRoutine = FilterSums (*)(const Context& context, const TapCodeBlock& block, const uint8_t* xWeights,
                                  const uint8_t* yWeights, const uint8_t* texel, uint32_t bitIndex);

// The six filter kernels: fill, fill second, transparency, transparency second, first mask, second mask.
inline constexpr uint32_t FilterKernelCount = 6;
inline constexpr uint32_t FilterPhases = 64;
inline constexpr uint32_t MaxFilterTaps = 64;

struct FilterKernelState {
    uint32_t filterTaps[FilterKernelCount];
    uint32_t filterTapStep[FilterKernelCount];
    int32_t singleTileLowLimit[FilterKernelCount];
    uint32_t repeatTapStepU[FilterKernelCount];
    uint32_t repeatTapStepV[FilterKernelCount];
    int32_t mirrorTapStepU[FilterKernelCount];
    int32_t mirrorTapStepV[FilterKernelCount];
    uint64_t secondKernelLimits[2][4];  // fill, transparency: direct x, y, mirrored x, y
    int64_t secondKernelOffset[2];      // 32.32
    // 64 phase rows of 64 entries; the entry width is the kernel's layout (8, 4 or 2 bytes; masks first
    // hold 32-bit floats).
    alignas(16) uint8_t slotKernels[FilterKernelCount][FilterPhases * MaxFilterTaps * 8];
};

struct BitmapFillState {
    uint32_t slotOutsideColour;  // PixelColour
    uint16_t slotOutsideColourWide[4];  // b x 257 per byte, for the filtered fills
    uint8_t slotOutsideTransparency;
    uint8_t transparencyMap[256];
    uint8_t mask1Map[256];
    uint8_t mask2Map[256];
    uint32_t maskReciprocal[2];  // lighten, darken
    int32_t maskSharpness[2];
    FilterKernelState kernels;

    // The running composed spans: the affine colour span's entry, and what span code keeps up to date.
    SpanRoutine bitmapInnerRoutine;
    int32_t spanEndX;
    int32_t spanPixelsLeft;
    BitmapSpanBlock colourSpan;
    BitmapSpanBlock transparencySpan;
    uint8_t maskBuffers[2][16384];

    // The filtered spans: the output routines (the colour's under its stage chain), the tap routines of the
    // fill, fill second and mask kernels with their parameter blocks, and the sharpen work rows.
    PixelOutputRoutine pixelOutputRoutine;
    PixelOutputRoutine filteredStoreRoutine;
    PixelOutputRoutine transparencyOutputRoutine;
    TapRoutine bitmapInnerTapRoutine;
    TapRoutine sharpenTapRoutine;
    TapRoutine maskTapRoutine1;
    TapRoutine maskTapRoutine2;
    FillStartRoutine maskFillStartRoutine1;
    FillStartRoutine maskFillStartRoutine2;
    LineEndRoutine maskLineEndRoutine1;
    LineEndRoutine maskLineEndRoutine2;
    alignas(16) uint8_t filterCodeBuffers[3][4096];  // fill second, first mask, second mask
    alignas(16) uint32_t sharpenBuffers[2][16384];   // colour, transparency; pixel x at entry x

    // The smoothed spans: cells 0-3 the colour texels (u, v), (u, v+1), (u+1, v), (u+1, v+1), cells 4-7 the
    // transparency values of the same texels.
    uint32_t tileFetchState[8];
    TexelFetchRoutine texelStoreRoutine;
    TexelBlendPrepareRoutine texelBlendRoutine;
    TexelBlendRoutine texelBlendStageRoutine;
    TransparencyTexelFetchRoutine transparencyTexelFetchRoutine;
    TexelBlendRoutine transparencyTexelBlendRoutine;
    // The one colour-stage chain: the routine producing the pixel, then its stages in the order they act.
    TexelBlendRoutine colourStageInner;
    uint32_t colourStageCount;
    BitmapStageRoutine colourStages[MaxBitmapStages];  // one weight byte per x, written by the mask routines
};

}  // namespace gravure
