// The state of the four source slots (colour fill, transparency fill, lighten and darken masks): their
// sizes, frames, texel steps and projective terms. Graduations keep their frames in slots 0 and 1 too.
#pragma once

#include <cstdint>

namespace gravure {

inline constexpr uint32_t SourceSlotCount = 4;
inline constexpr uint32_t SlotRowCount = 65536;

enum SourceSlotIndex : uint32_t {
    SlotFill = 0,
    SlotTransparency = 1,
    SlotMask1 = 2,
    SlotMask2 = 3,
};

enum TileStyle : int32_t {
    TileClamp = 0,
    TileSingle = 1,
    TileRepeat = 2,
    TileMirror = 3,
};

struct SourceSlot {
    int32_t width;
    int32_t height;
    int32_t lastColumn;    // width - 1
    int32_t lastRow;       // height - 1
    int32_t mirrorWidth;   // 2 x width
    int32_t mirrorHeight;  // 2 x height
    uint64_t directLimitX;
    uint64_t directLimitY;
    uint64_t mirrorLimitX;
    uint64_t mirrorLimitY;
    int32_t sourceFormat;  // SourceFormat of slot 0, SourceDepthClass of slots 1-3
    int32_t tileStyle;
};

// 32.32 texels per pixel, then the running row start at map x = the slot's origin x.
struct SlotStep {
    int64_t duDx;
    int64_t dvDx;
    int64_t duDy;
    int64_t dvDy;
    int64_t rowU;
    int64_t rowV;
};

// The order of the doubles in slotStepsDouble.
enum SlotStepIndex : uint32_t { StepDuDx, StepDvDx, StepDuDy, StepDvDy };

// The perspective solve's outputs: pairs for u, then v.
struct MappingTerms {
    double mapTermX[2];
    double mapTermY[2];
    double mapTermConst[2];
    double mapDenominatorY;
    double mapDenominatorConst;
};

// A slot's projective terms scaled to its units, then the row state of the per-pixel form.
struct MappingBlock {
    double termX[2];
    double termY[2];
    double termConst[2];
    double denominator[2];  // y coefficient, constant
    double runningDenominator;
    double runningNumerator[2];
};

struct SlotState {
    SourceSlot sourceSlots[SourceSlotCount];
    SlotStep slotSteps[SourceSlotCount];
    double slotStepsDouble[SourceSlotCount][4];  // 2^-32 texels per 1/1024 pixel, by SlotStepIndex
    int32_t slotOrigins[SourceSlotCount][2];     // map units, x then y
    double slotFilterScale[SourceSlotCount];     // the frame's determinant in square pixels
    double fillPoints[4][2];                     // the set-up's frame in pixels: axes, or corners
    MappingTerms mappingTerms;
    uint8_t fourPointApproximate;
    MappingBlock mappingNumerators[2];  // slot 0, slot 1
};

// Row v of a slot's source at entry v.
using SlotRowTable = const uint8_t* [SlotRowCount];

}  // namespace gravure
