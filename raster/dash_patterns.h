// Dash patterns: loading a host pattern into the stroker's working frame, fitting it to a segment or a curve,
// and splitting straight segments at the dash boundaries.
//
// This header stays light: the context record holds the dash state defined here.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;
struct CubicCurve;

inline constexpr uint32_t MaxDashLengths = 8;

struct DashState {
    uint32_t count;  // 0: dashing off for the whole call
    uint32_t index;  // the running element
    uint32_t startIndex;
    uint8_t on;  // the running element is a dash (else a gap)
    uint8_t startOn;
    uint8_t active;   // set at each figure start when count is not 0
    uint8_t inCurve;  // the pieces of a flattened curve are being stroked: no fitting
    int64_t lengths[MaxDashLengths];        // working lengths, fitted
    int64_t loadedLengths[MaxDashLengths];  // as loaded
    int64_t period;                         // sum of the loaded lengths, doubled for an odd count
    int64_t startRemaining;
    int64_t remaining;  // distance to the next boundary
};

// Refuses a pattern the stroker cannot hold: more than MaxDashLengths lengths, or lengths that are all 0
// (the pattern would never advance). A null pattern or a count of 0 is no dashes.
void CheckDashPattern(Context& context, const DashPattern* pattern);
// Loads the checked pattern for the working shift; the start position is found at the start offset.
void LoadDashPattern(Context& context, const DashPattern* pattern, uint32_t shift);
// The running position returns to the start offset, at every figure.
void ResetDashPosition(Context& context);
// Stretches or squeezes the pattern so that a whole number of periods fits the length (working frame);
// false when not even one fits.
bool FitDashPattern(Context& context, int64_t length);
// The flattened length of a working-frame curve, as the stroker will flatten it.
int64_t MeasureCurveLength(Context& context, const CubicCurve& curve);
// Adds the straight segment from `start` to `end` (rounded length, direction) as its dash pieces.
void SplitStrokeSegment(Context& context, PathPoint start, PathPoint end, int64_t length, PathPoint direction,
                        uint8_t kind);

}  // namespace gravure
