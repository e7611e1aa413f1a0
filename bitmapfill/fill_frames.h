// Fill frames: a fill placed by three points (origin and the ends of two axes) or four corners becomes what
// the span code steps through. Three points give the axes in pixels, their determinant, the origin in map
// units (1/1024 pixel) and a slot's inverse steps; four corners give the projective terms of the mapping
// onto the unit square. Bitmap fills and graduations share these routines.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

struct ParallelogramFrame {
    double determinant;  // of the axes in pixels; its sign records the frame's orientation
    int32_t origin[2];   // p0 in map units
};

// False for a degenerate frame: p1 or p2 equal to p0 (as user points), or axes whose determinant after the
// matrix is 0 or not a number. Otherwise the axes p1 - p0 and p2 - p0 go to fillPoints pairs 0 and 1.
bool SetUpParallelogram(Context& context, const PathPoint* const points[3], ParallelogramFrame& frame);

// The four steps of a slot as doubles (2^-32 texels per 1/1024 pixel) and as 32.32 texels per pixel.
void StoreSlotSteps(Context& context, uint32_t slot, double duDx, double dvDx, double duDy, double dvDy);

// The steps that invert the frame in fillPoints onto the slot's bitmap (origin texel (0, 0), p1 at (width, 0),
// p2 at (0, height)), the slot's origin, filter scale and size fields; reduced for the repeating styles.
void SetUpSlotBitmapSteps(Context& context, uint32_t slot, const ParallelogramFrame& frame);
inline void SetUpFillBitmapSteps(Context& context, const ParallelogramFrame& frame) {
    SetUpSlotBitmapSteps(context, SlotFill, frame);
}
inline void SetUpTransparencyBitmapSteps(Context& context, const ParallelogramFrame& frame) {
    SetUpSlotBitmapSteps(context, SlotTransparency, frame);
}

// The corners in pixels to fillPoints pairs 0-3, and the first corner x 1024 as the slot's origin.
void LoadSlotQuadrilateral(Context& context, uint32_t slot, const PathPoint* const corners[4]);
inline void LoadFillQuadrilateral(Context& context, const PathPoint* const corners[4]) {
    LoadSlotQuadrilateral(context, SlotFill, corners);
}
inline void LoadTransparencyQuadrilateral(Context& context, const PathPoint* const corners[4]) {
    LoadSlotQuadrilateral(context, SlotTransparency, corners);
}

// The mapping of the corners in fillPoints onto (0, 0), (1, 0), (1, 1), (0, 1): mappingTerms and
// fourPointApproximate (1 when the denominator has no x term worth dividing per pixel).
void SetUpPerspectiveMapping(Context& context);

// The mapping terms, numerators scaled by (su, sv), into block 0 (fill) or 1 (transparency).
void StoreSlotPerspective(Context& context, uint32_t slot, double su, double sv);
inline void StoreFillPerspective(Context& context, double su, double sv) {
    StoreSlotPerspective(context, SlotFill, su, sv);
}
inline void StoreTransparencyPerspective(Context& context, double su, double sv) {
    StoreSlotPerspective(context, SlotTransparency, su, sv);
}

}  // namespace gravure
