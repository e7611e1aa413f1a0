// Dash patterns: loading a host pattern into the stroker's working frame, fitting it to a segment or a curve,
// and splitting straight segments at the dash boundaries.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

struct CubicCurve;

// A bit of referenceRoads: every dash boundary of a painted stroke is walked, even where no piece can reach the
// painting bounds (the tests' plain walk; pieces that paint nothing may then widen the changed box).
inline constexpr uint8_t ReferenceDashWalk = 2;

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
