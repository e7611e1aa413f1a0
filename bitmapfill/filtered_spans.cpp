/*
 * Gathers from the context what one pass over a span needs: the kernel view, the start offset, and
 * the tap routine with its parameter block. The span routines request a pass just before running
 * the loop, and a sharpening routine requests two, the first kernel's and then the second's. The
 * view copies its numbers but points to the weights and row table, which must stay in place during
 * the pass.
 */
#include "bitmapfill/filtered_spans.h"

namespace gravure {
namespace {

// A second kernel reads the same slot as its first, so the mask kernels lie two above their slots.
constexpr uint32_t KernelSlot(uint32_t kernel) { return kernel < KernelTransparency ? SlotFill : kernel < KernelMask1 ? SlotTransparency : kernel - 2; }
constexpr bool IsSecondKernel(uint32_t kernel) { return kernel == KernelFillSecond || kernel == KernelTransparencySecond; }

TapCodeBlock ReadTapCodeBlock(const uint8_t* buffer) {
    TapCodeBlock block;
    // Copied bytewise, since the buffer is plain bytes with no promised alignment for the block.
    std::memcpy(&block, buffer, sizeof block);
    return block;
}

}  // namespace

FilterKernelView GetFilterKernelView(const Context& context, uint32_t kernel) {
    const FilterKernelState& kernels = context.bitmapFill.kernels;
    const uint32_t slot = KernelSlot(kernel);
    const SourceSlot& source = context.slots.sourceSlots[slot];
    const uint64_t* second = kernels.secondKernelLimits[kernel / 2];
    const bool plain = !IsSecondKernel(kernel);
    // The initialisers follow the field order of FilterKernelView; swapping two limits would still
    // compile. A second kernel has its own limits but shares the slot's width and height.
    return {kernel,
            slot,
            kernels.filterTaps[kernel],
            kernels.filterTapStep[kernel],
            kernels.slotKernels[kernel],
            plain ? source.directLimitX : second[0],
            plain ? source.directLimitY : second[1],
            plain ? source.mirrorLimitX : second[2],
            plain ? source.mirrorLimitY : second[3],
            source.width,
            source.height,
            kernels.singleTileLowLimit[kernel],
            kernels.repeatTapStepU[kernel],
            kernels.repeatTapStepV[kernel],
            kernels.mirrorTapStepU[kernel],
            kernels.mirrorTapStepV[kernel],
            &context.slotRowTables[slot]};
}

FilterPass GetFillPass(const Context& context, bool second) {
    const BitmapFillState& state = context.bitmapFill;
    if (!second) return {GetFilterKernelView(context, KernelFill), 0, state.bitmapInnerTapRoutine, ReadTapCodeBlock(context.codeBuffer)};
    return {GetFilterKernelView(context, KernelFillSecond), state.kernels.secondKernelOffset[0], state.sharpenTapRoutine,
            ReadTapCodeBlock(state.filterCodeBuffers[0])};
}

FilterPass GetTransparencyPass(const Context& context, bool second) {
    const int64_t offset = second ? context.bitmapFill.kernels.secondKernelOffset[1] : 0;
    // The tap routine may be null because TransparencyRoad has no tap code and sums in the
    // written-out loop.
    return {GetFilterKernelView(context, second ? KernelTransparencySecond : KernelTransparency), offset, nullptr, {}};
}

FilterPass GetMaskPass(const Context& context, uint32_t mask) {
    const BitmapFillState& state = context.bitmapFill;
    // Buffer 0 belongs to the fill's second kernel, hence 1 + mask; mask is 0 or 1.
    return {GetFilterKernelView(context, KernelMask1 + mask), 0, mask == 0 ? state.maskTapRoutine1 : state.maskTapRoutine2,
            ReadTapCodeBlock(state.filterCodeBuffers[1 + mask])};
}

}  // namespace gravure
