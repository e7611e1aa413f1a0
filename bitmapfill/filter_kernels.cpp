#include "bitmapfill/filter_kernels.h"

#include <cmath>
#include <cstring>

#include "bitmapfill/bitmap_sources.h"
#include "context/float_conversion.h"

namespace gravure {
namespace {

// The tap count of a scale and step, 2 / (step x scale) + 0.95 truncated, as a double: for a frame of almost
// no area it is far beyond any integer, and a scale of 0 would divide by zero.
double CountTaps(double scale, double step) {
    const double spacing = step * scale;
    return spacing > 0.0 ? std::trunc(2.0 / spacing + 0.95) : HUGE_VAL;
}

// Tap steps stay in 32 bits; a kernel needing more takes the largest and the most taps a phase row holds.
constexpr double LargestTapStep = 0x1p31;

struct KernelSource {
    uint32_t slot;
    bool first;  // widened by the slot's amount
    int32_t amount;
};

KernelSource GetKernelSource(const Context& context, uint32_t kernel) {
    switch (kernel) {
    case KernelFill: return {SlotFill, true, context.fillSharpness};
    case KernelFillSecond: return {SlotFill, false, 0};
    case KernelTransparency: return {SlotTransparency, true, context.transparencySharpness};
    case KernelTransparencySecond: return {SlotTransparency, false, 0};
    case KernelMask1: return {SlotMask1, true, context.bitmapFill.maskSharpness[0]};
    default: return {SlotMask2, true, context.bitmapFill.maskSharpness[1]};
    }
}

int64_t Positive(int64_t value) { return value > 0 ? value : 0; }

int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// The 64 phase rows: raw weights once per mirrored pair, each row normalised to its target sum and stored in
// reverse tap order in the kernel's layout.
void BuildKernelWeights(Context& context, uint32_t kernel, uint32_t taps, uint32_t step, double scale) {
    float raw[FilterPhases][MaxFilterTaps];
    const double centre = (static_cast<double>(taps) - 1.0) / 2.0;
    for (uint32_t p = 0; p < FilterPhases / 2; ++p) {
        for (uint32_t j = 0; j < taps; ++j) {
            const double distance = (static_cast<double>(j) - centre) * step + 0.5 - (p + 0.5) / 64.0;
            const float weight = static_cast<float>(FilterWeight(scale * std::fabs(distance)));
            raw[p][j] = weight;
            raw[FilterPhases - 1 - p][taps - 1 - j] = weight;
        }
    }
    const double t = taps;
    const float target = static_cast<float>(65536.0 * (t + std::sqrt((t + 65536.0) * 262140.0 + t * t)) / 131070.0);
    const uint32_t entryBytes = GetKernelEntryBytes(context, kernel);
    uint8_t* table = context.bitmapFill.kernels.slotKernels[kernel];
    for (uint32_t p = 0; p < FilterPhases; ++p) {
        uint8_t* row = table + size_t{p} * MaxFilterTaps * entryBytes;
        if (p >= FilterPhases / 2) {
            // Row 63 - p reversed. Normalised on its own, the row would sum the same weights in the other order,
            // and a single-precision sum can differ in its last bit: the reflected footprints of the mirrored
            // style rest on the rows' exact symmetry.
            const uint8_t* mirrored = table + size_t{FilterPhases - 1 - p} * MaxFilterTaps * entryBytes;
            for (uint32_t e = 0; e < taps; ++e) std::memcpy(row + size_t{e} * entryBytes, mirrored + size_t{taps - 1 - e} * entryBytes, entryBytes);
            continue;
        }
        float sum = 0.0f;
        for (uint32_t j = 0; j < taps; ++j) sum += raw[p][j];
        const float factor = sum != 0.0f ? target / sum : 0.0f;
        for (uint32_t e = 0; e < taps; ++e) {
            float scaled = raw[p][taps - 1 - e] * factor + 0.5f;
            if (!(scaled < 65535.0f)) scaled = 65535.0f;
            const auto weight = static_cast<uint16_t>(ConvertToInt32(scaled));
            uint8_t* entry = row + size_t{e} * entryBytes;
            if (entryBytes == 8) {
                for (uint32_t c = 0; c < 4; ++c) std::memcpy(entry + 2 * c, &weight, 2);
            } else if (entryBytes == 4) {
                const uint32_t wide = weight;
                std::memcpy(entry, &wide, 4);
            } else {
                std::memcpy(entry, &weight, 2);
            }
        }
    }
}

// Returns the footprint's reach (taps - 1) x step.
int64_t BuildKernel(Context& context, uint32_t kernel) {
    const KernelSource source = GetKernelSource(context, kernel);
    SourceSlot& slot = context.slots.sourceSlots[source.slot];
    const double s = GetFilterScale(context.slots.slotFilterScale[source.slot], slot.width, slot.height);
    const double magnitude = std::fabs(static_cast<double>(source.amount));
    const double scale = source.first ? s / (1.0 + magnitude * 0.01 * s) : s;
    const FilterTapCount count = GetFilterTapCount(scale, static_cast<uint32_t>(context.maxFilterTaps));

    FilterKernelState& kernels = context.bitmapFill.kernels;
    kernels.filterTaps[kernel] = count.taps;
    kernels.filterTapStep[kernel] = count.step;
    BuildKernelWeights(context, kernel, count.taps, count.step, scale);

    const int64_t reach = int64_t{count.taps - 1} * count.step;
    const int64_t width = slot.width, height = slot.height;
    kernels.singleTileLowLimit[kernel] = SaturateToInt32(-reach);
    kernels.repeatTapStepU[kernel] = static_cast<uint32_t>(count.step % width);
    kernels.repeatTapStepV[kernel] = static_cast<uint32_t>(count.step % height);
    const int64_t mirrorU = count.step % (2 * width);
    const int64_t mirrorV = count.step % (2 * height);
    kernels.mirrorTapStepU[kernel] = static_cast<int32_t>(mirrorU >= width ? mirrorU - 2 * width : mirrorU);
    kernels.mirrorTapStepV[kernel] = static_cast<int32_t>(mirrorV >= height ? mirrorV - 2 * height : mirrorV);
    const uint64_t limits[4] = {static_cast<uint64_t>(Positive(width - reach)), static_cast<uint64_t>(Positive(height - reach)),
                                static_cast<uint64_t>(Positive(2 * width - reach)),
                                static_cast<uint64_t>(Positive(2 * height - reach))};
    if (source.first) {
        slot.directLimitX = limits[0];
        slot.directLimitY = limits[1];
        slot.mirrorLimitX = limits[2];
        slot.mirrorLimitY = limits[3];
    } else {
        std::memcpy(kernels.secondKernelLimits[kernel / 2], limits, sizeof limits);
    }
    return reach;
}

// The second kernel's footprint is centred on the first's: half the difference of their reaches in 32.32.
void BuildSecondKernel(Context& context, uint32_t first, uint32_t second) {
    const FilterKernelState& kernels = context.bitmapFill.kernels;
    const int64_t firstReach = int64_t{kernels.filterTaps[first] - 1} * kernels.filterTapStep[first];
    const int64_t secondReach = BuildKernel(context, second);
    context.bitmapFill.kernels.secondKernelOffset[second / 2] =
        static_cast<int64_t>(static_cast<uint64_t>(firstReach - secondReach) << 31);
}

}  // namespace

double GetFilterScale(double determinant, double width, double height) {
    const double area = width * height;
    const double s = area > 0.0 ? std::sqrt(std::fabs(determinant) / area) : 1.0;
    return s < 1.0 ? s : 1.0;
}

FilterTapCount GetFilterTapCount(double scale, uint32_t maxFilterTaps) {
    const double limit = maxFilterTaps != 0 ? maxFilterTaps : 1;
    const double taps = CountTaps(scale, 1.0);
    if (taps <= limit) return {static_cast<uint32_t>(taps), 1};
    // The odd count can pass the limit by one; a count past a phase row takes the next step.
    double step = std::ceil(taps / limit);
    for (;; step += 1.0) {
        if (!(step < LargestTapStep)) return {MaxFilterTaps - 1, static_cast<uint32_t>(LargestTapStep)};
        auto subSampled = static_cast<uint32_t>(std::fmin(CountTaps(scale, step), 255.0)) | 1;
        if (subSampled < 3) subSampled = 3;
        if (subSampled <= MaxFilterTaps) return {subSampled, static_cast<uint32_t>(step)};
    }
}

uint32_t GetKernelEntryBytes(const Context& context, uint32_t kernel) {
    if (kernel >= KernelMask1) return 2;
    if (kernel >= KernelTransparency) {
        const int32_t depthClass = context.slots.sourceSlots[SlotTransparency].sourceFormat;
        return depthClass >= SourceDepth16Bpp && depthClass <= SourceDepthCMYK32 ? 8 : 4;
    }
    return 8;
}

// With a sharpened fill the second kernel follows too, so a new frame (SetFillGeometry) moves both passes.
void BuildFillFilterKernels(Context& context) {
    BuildKernel(context, KernelFill);
    if (context.fillSharpness > 0) BuildFillSecondKernel(context);
}
void BuildFillSecondKernel(Context& context) { BuildSecondKernel(context, KernelFill, KernelFillSecond); }
void BuildTransparencyFilterKernel(Context& context) { BuildKernel(context, KernelTransparency); }
void BuildTransparencySecondKernel(Context& context) {
    BuildSecondKernel(context, KernelTransparency, KernelTransparencySecond);
}
void BuildMask1FilterKernel(Context& context) { BuildKernel(context, KernelMask1); }
void BuildMask2FilterKernel(Context& context) { BuildKernel(context, KernelMask2); }

}  // namespace gravure
