// Filter kernels of the filtered bitmap fills, transparency and mask bitmaps: separable cubic kernels whose
// tap count and tap step follow the slot's mapping scale, the blur or sharpen amount and maxFilterTaps, with
// a weight table of 64 sub-texel phases and the bookkeeping the filtered spans read.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

enum FilterKernelIndex : uint32_t {
    KernelFill = 0,
    KernelFillSecond = 1,
    KernelTransparency = 2,
    KernelTransparencySecond = 3,
    KernelMask1 = 4,
    KernelMask2 = 5,
};

// The weight of a tap at scaled distance x >= 0.
constexpr double FilterWeight(double x) { return x < 1.0 ? 1.0 - 3.0 * x * x + 2.0 * x * x * x : 0.0; }

struct FilterTapCount {
    uint32_t taps;
    uint32_t step;
};
// Taps per axis and the tap step for a scale s' in (0, 1]: sub-sampled past maxFilterTaps, never more taps
// than a phase row holds.
FilterTapCount GetFilterTapCount(double scale, uint32_t maxFilterTaps);
// The scale of a frame of the given area over a bitmap of width x height texels, at most 1; an empty
// bitmap counts as magnified.
double GetFilterScale(double determinant, double width, double height);

// Kernel 0, and kernel 1 with its offset when fillSharpness > 0.
void BuildFillFilterKernels(Context& context);
void BuildFillSecondKernel(Context& context);
void BuildTransparencyFilterKernel(Context& context);
void BuildTransparencySecondKernel(Context& context);
void BuildMask1FilterKernel(Context& context);
void BuildMask2FilterKernel(Context& context);

// Bytes of one entry of a kernel's phase rows: 8 (four 16-bit copies), 4 (one u32) or 2 (masks).
uint32_t GetKernelEntryBytes(const Context& context, uint32_t kernel);

}  // namespace gravure
