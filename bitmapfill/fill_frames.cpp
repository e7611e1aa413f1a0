/*
 * Turns the user points that place a bitmap into the steps or projective terms that map output
 * positions to texels. For three points, SetUpParallelogram leaves the edge vectors in fillPoints
 * and SetUpSlotBitmapSteps inverts them into a slot's steps. For four, LoadSlotQuadrilateral puts
 * pixel corners in the same array, SetUpPerspectiveMapping derives terms for a unit square, and
 * StoreSlotPerspective scales them for one slot. The slots share fillPoints and mappingTerms, so
 * one slot's sequence must finish before the next begins.
 */
#include "bitmapfill/fill_frames.h"

#include <cmath>

#include "bitmapfill/texture_stepping.h"
#include "context/float_conversion.h"
#include "raster/matrix.h"

namespace gravure {
namespace {

// The difference of two user points, wrapped in 32 bits as the points' own type.
PathPoint Difference(const PathPoint& to, const PathPoint& from) {
    // Done unsigned because a signed subtraction that overflows is undefined.
    return {static_cast<int32_t>(static_cast<uint32_t>(to.x) - static_cast<uint32_t>(from.x)),
            static_cast<int32_t>(static_cast<uint32_t>(to.y) - static_cast<uint32_t>(from.y))};
}

bool SamePoint(const PathPoint& a, const PathPoint& b) { return a.x == b.x && a.y == b.y; }

struct Pair {
    double x, y;
};

Pair Minus(Pair a, Pair b) { return {a.x - b.x, a.y - b.y}; }
double Cross(Pair s, Pair t) { return s.x * t.y - s.y * t.x; }

}  // namespace

// Returns false when the points span no area; frame is then untouched, though fillPoints may
// already be overwritten. A negative determinant, from edges turning the other way, is accepted.
bool SetUpParallelogram(Context& context, const PathPoint* const points[3], ParallelogramFrame& frame) {
    const PathPoint& p0 = *points[0];
    if (SamePoint(*points[1], p0) || SamePoint(*points[2], p0)) return false;
    const DoublePoint a = TransformVectorToPixels(context, Difference(*points[1], p0));
    const DoublePoint b = TransformVectorToPixels(context, Difference(*points[2], p0));
    double (&axes)[4][2] = context.slots.fillPoints;
    axes[0][0] = a.x;
    axes[0][1] = a.y;
    axes[1][0] = b.x;
    axes[1][1] = b.y;
    const double determinant = a.x * b.y - a.y * b.x;
    // Exactly 0, no threshold: a tiny determinant still divides without a trap (exceptions are masked).
    if (determinant == 0.0 || std::isnan(determinant)) return false;
    frame.determinant = determinant;
    const uint64_t origin = TransformPointToMapUnitsPacked(context, p0);
    frame.origin[0] = static_cast<int32_t>(static_cast<uint32_t>(origin));
    frame.origin[1] = static_cast<int32_t>(static_cast<uint32_t>(origin >> 32));
    return true;
}

void StoreSlotSteps(Context& context, uint32_t slot, double duDx, double dvDx, double duDy, double dvDy) {
    double (&steps)[4] = context.slots.slotStepsDouble[slot];
    steps[StepDuDx] = duDx;
    steps[StepDvDx] = dvDx;
    steps[StepDuDy] = duDy;
    steps[StepDvDy] = dvDy;
    SlotStep& fixed = context.slots.slotSteps[slot];
    // The integer copy carries ten more fraction bits than the double: a step of 0.5 is stored as
    // 512.
    fixed.duDx = ConvertToInt64(duDx * 1024.0);
    fixed.dvDx = ConvertToInt64(dvDx * 1024.0);
    fixed.duDy = ConvertToInt64(duDy * 1024.0);
    fixed.dvDy = ConvertToInt64(dvDy * 1024.0);
}

void SetUpSlotBitmapSteps(Context& context, uint32_t slot, const ParallelogramFrame& frame) {
    SourceSlot& source = context.slots.sourceSlots[slot];
    context.slots.slotOrigins[slot][0] = frame.origin[0];
    context.slots.slotOrigins[slot][1] = frame.origin[1];
    // Holds the plain determinant, not yet a scale.
    context.slots.slotFilterScale[slot] = frame.determinant;
    const double (&axes)[4][2] = context.slots.fillPoints;
    const double w = source.width, h = source.height;
    // The steps are the inverse of the matrix of the two edges, scaled to texels, so edge 0 runs
    // through the full width and edge 1 through the full height. With edges (200, 0) and (0, 100)
    // and a 100 by 50 bitmap, the determinant is 20000 and duDx is 100 * 100 / 20000 = 0.5 times
    // FixedPerMapUnit.
    const double k = FixedPerMapUnit / frame.determinant;
    StoreSlotSteps(context, slot, axes[1][1] * w * k, -axes[0][1] * h * k, -axes[1][0] * w * k, axes[0][0] * h * k);
    source.lastColumn = static_cast<int32_t>(static_cast<uint32_t>(source.width) - 1);
    source.lastRow = static_cast<int32_t>(static_cast<uint32_t>(source.height) - 1);
    // A mirrored tile repeats after one forward and one reflected copy, so its period is twice the
    // size: 200 for a width of 100.
    source.mirrorWidth = static_cast<int32_t>(2 * static_cast<uint32_t>(source.width));
    source.mirrorHeight = static_cast<int32_t>(2 * static_cast<uint32_t>(source.height));
    if (source.tileStyle == TileRepeat || source.tileStyle == TileMirror) ReduceSlotSteps(context, slot);
}

void LoadSlotQuadrilateral(Context& context, uint32_t slot, const PathPoint* const corners[4]) {
    double (&points)[4][2] = context.slots.fillPoints;
    for (uint32_t i = 0; i < 4; ++i) {
        const DoublePoint corner = TransformPointToPixels(context, *corners[i]);
        points[i][0] = corner.x;
        points[i][1] = corner.y;
    }
    context.slots.slotOrigins[slot][0] = ConvertToInt32(points[0][0] * 1024.0);
    context.slots.slotOrigins[slot][1] = ConvertToInt32(points[0][1] * 1024.0);
}

// Corners run round the shape, with 2 opposite 0. The first numerator is zero along the edge from
// 0 to 3, the second along the edge from 0 to 1. For a parallelogram d comes to 0 apart from
// rounding, so the denominator g * y + h is constant along a row.
void SetUpPerspectiveMapping(Context& context) {
    const double (&corners)[4][2] = context.slots.fillPoints;
    const Pair p0{corners[0][0], corners[0][1]}, p1{corners[1][0], corners[1][1]};
    const Pair p2{corners[2][0], corners[2][1]}, p3{corners[3][0], corners[3][1]};
    const double s1 = Cross(Minus(p1, p0), Minus(p3, p0));
    const double s2 = Cross(Minus(p2, p0), Minus(p3, p0));
    const double s3 = Cross(Minus(p2, p0), Minus(p1, p0));
    const double s4 = Cross(Minus(p1, p2), Minus(p3, p2));
    const Pair d0{s1 * p2.x - s2 * p1.x, s1 * p2.y - s2 * p1.y};
    const Pair e0{s3 * p3.x + s1 * p2.x, s3 * p3.y + s1 * p2.y};
    const double g = (s3 + s1) * d0.x + (s2 - s1) * e0.x;
    const double h = e0.x * d0.y - d0.x * e0.y;
    const Pair b = Minus(p3, p0), a = Minus(p1, p0);
    const double k = s3 * s4, k2 = s2 * s4;
    const double termX[2] = {k * b.y, k2 * a.y};
    const double termY[2] = {-k * b.x, -k2 * a.x};
    const double termConst[2] = {k * (b.x * p0.y - b.y * p0.x), k2 * (a.x * p0.y - a.y * p0.x)};
    const double d = (s1 - s2) * e0.y - (s1 + s3) * d0.y;

    MappingTerms& terms = context.slots.mappingTerms;
    const auto storeRaw = [&] {
        context.slots.fourPointApproximate = 1;
        for (uint32_t j = 0; j < 2; ++j) {
            terms.mapTermX[j] = termX[j];
            terms.mapTermY[j] = termY[j];
            terms.mapTermConst[j] = termConst[j];
        }
        terms.mapDenominatorY = g;
        terms.mapDenominatorConst = h;
    };
    // The per-row form when the denominator's x term is negligible: no division by it.
    if (std::fabs(d) < 1e-8) return storeRaw();
    const double s = 1.0 / d;
    const double hs = h * s;
    // At 1e15 neighbouring doubles are 0.125 apart, so adding x to such a constant would lose its
    // precision.
    if (std::fabs(hs) > 1e15) return storeRaw();
    context.slots.fourPointApproximate = 0;
    const double gs = g * s;
    for (uint32_t j = 0; j < 2; ++j) {
        // Dividing by d makes the denominator x + gs * y + hs. Taking termX times that out of the
        // numerator leaves mapTermX as a plain addend and a remainder without x, so along a row
        // only the denominator changes.
        terms.mapTermConst[j] = (termConst[j] - hs * termX[j]) * s;
        terms.mapTermY[j] = (termY[j] - gs * termX[j]) * s;
        terms.mapTermX[j] = termX[j] * s;
    }
    terms.mapDenominatorConst = hs;
    terms.mapDenominatorY = gs;
}

void StoreSlotPerspective(Context& context, uint32_t slot, double su, double sv) {
    const MappingTerms& terms = context.slots.mappingTerms;
    MappingBlock& block = context.slots.mappingNumerators[slot];
    const double scale[2] = {su, sv};
    for (uint32_t j = 0; j < 2; ++j) {
        block.termX[j] = terms.mapTermX[j] * scale[j];
        block.termY[j] = terms.mapTermY[j] * scale[j];
        block.termConst[j] = terms.mapTermConst[j] * scale[j];
    }
    // Both coordinates share one denominator, so the bitmap size scales only the numerators.
    block.denominator[0] = terms.mapDenominatorY;
    block.denominator[1] = terms.mapDenominatorConst;
}

}  // namespace gravure
