#include "raster/curve_flattening.h"

#include <bit>
#include <initializer_list>

#include "context/export_frame.h"
#include "raster/edge_store.h"
#include "raster/matrix.h"

namespace gravure {

void EmitCurvePoint(Context& context, PathPoint point) { context.curvePointRoutine(context, point); }

namespace {

// Splits below a piece that must be split, nearer the stack guard, before every piece is flat; none below
// a tolerance of 13, where halving can go on for ever. Take m, the largest of the control polygon's second
// differences P0 - 2 P1 + P2 and P1 - 2 P2 + P3 over both axes. A half's are its parent's over 4, or the
// two's sum over 8 (the one between the halves' ends), plus a rounding error in [-3/4, 1], or in
// [-11/8, 3/2]; so once 4^levels >= 3 m they are at most 2, the deviations 3 P1 - 2 P0 - P3 and
// 3 P2 - P0 - 2 P3 at most 6 and the estimate at most 24. Two halvings further they are at most 1 (of a
// half's two, the one from its parent's alone is at most 1, and the other reaches 2 only from a parent
// whose two are both 2), the estimate at most 12.
constexpr uint32_t FlatAtSecondDifferencesOfTwo = 25;
constexpr uint32_t FlatAtSecondDifferencesOfOne = 13;

uint64_t Magnitude(int64_t value) { return static_cast<uint64_t>(value < 0 ? -value : value); }

}  // namespace

int32_t CurveSplitLevelsBelow(const CubicCurve& curve, uint32_t flatness) {
    if (flatness < FlatAtSecondDifferencesOfOne) return -1;
    const PathPoint* p = curve.points;
    uint64_t largest = 0;
    for (int32_t PathPoint::*axis : {&PathPoint::x, &PathPoint::y}) {
        const int64_t first = int64_t{p[0].*axis} - 2 * int64_t{p[1].*axis} + p[2].*axis;
        const int64_t second = int64_t{p[1].*axis} - 2 * int64_t{p[2].*axis} + p[3].*axis;
        for (const uint64_t size : {Magnitude(first), Magnitude(second)}) largest = size > largest ? size : largest;
    }
    int32_t levels = flatness < FlatAtSecondDifferencesOfTwo ? 2 : 0;
    // The least k with 4^k >= 3 m (3 m < 2^36: no overflow).
    const uint64_t reach = 3 * largest;
    if (reach > 1) levels += (std::bit_width(reach - 1) + 1) / 2;
    return levels - 1;
}

namespace {

// The device y of every point the halving of `curve` can emit lies in [low, high]: each half's points are
// floored weighted means of its parent's, so they stay in the parent's box, and the transform of a point
// in the box lies between those of the box's corners, every step of it being monotonic in each coordinate.
// A y below the i32 range converts to INT32_MIN, still in order; `belowRange` tells that one did. False
// when a corner's y is not a number or lies above the i32 range (then the order no longer holds).
bool DeviceRowRange(const DoubleMatrix& transform, const CubicCurve& curve, int32_t& low, int32_t& high,
                    bool& belowRange) {
    const PathPoint* p = curve.points;
    int32_t x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = p[i].x < x0 ? p[i].x : x0;
        x1 = p[i].x > x1 ? p[i].x : x1;
        y0 = p[i].y < y0 ? p[i].y : y0;
        y1 = p[i].y > y1 ? p[i].y : y1;
    }
    const PathPoint corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    low = INT32_MAX;
    high = INT32_MIN;
    belowRange = false;
    for (const PathPoint& corner : corners) {
        const __m128d device = ApplyMatrix(transform, LoadPointPair(corner));
        const double y = StorePair(device).y;
        if (!__builtin_islessequal(y, 2147483647.0)) return false;
        if (!__builtin_isgreaterequal(y, -2147483648.0)) belowRange = true;
        const int32_t row = ConvertPairToPoint(device).y;
        low = row < low ? row : low;
        high = row > high ? row : high;
    }
    return true;
}

// The edge builder drops an edge lying wholly above the clip rectangle's top or at or below its bottom,
// bounds and all. When every edge of a piece and its first edge's start lie so, the piece's end point
// alone (one edge the builder drops as well) leaves the same edges, bounds and current point.
bool StartsOutsideClipRows(const Context& context, const CurveRoad& road) {
    const int32_t start = *road.previousY;
    return start < context.clipRectFixed.y0 || start >= context.clipRectFixed.y1;
}
bool EdgesAllDropped(const Context& context, const CurveRoad& road, const CubicCurve& curve) {
    int32_t low, high;
    bool belowRange;
    if (!DeviceRowRange(*road.transform, curve, low, high, belowRange)) return false;
    return *road.previousY < context.clipRectFixed.y0 ? high < context.clipRectFixed.y0
                                                      : !belowRange && low >= context.clipRectFixed.y1;
}

// Whether every split below the piece at `frame` stays above the stack guard, `spacing` apart.
bool HalvingClearsGuard(const Context& context, const CubicCurve& curve, uint64_t frame, uint64_t spacing) {
    const int32_t levels = CurveSplitLevelsBelow(curve, static_cast<uint32_t>(context.curveFlatness));
    return levels >= 0 && static_cast<uint64_t>(levels) * spacing < frame - context.stackLimit;
}

// The recursion, with the stack position of the split above (0 at the top). On the edge road a piece that
// must be split is replaced by its end point when that leaves the same edges and no split below it could
// have met the stack guard, which the frames' spacing tells.
[[gnu::noinline]] void SubdivideFrom(Context& context, const CubicCurve& curve, uint64_t parentFrame,
                                     const CurveRoad& road) {
    if (!CurveNeedsSplit(curve, context.curveFlatness)) {
        EmitCurvePoint(context, curve.points[3]);
        return;
    }
    const uint64_t frame = CurrentStackPosition();
    if (frame <= context.stackLimit) RaiseError(context, ErrorStackOverflow);
    if (road.transform != nullptr && parentFrame > frame && StartsOutsideClipRows(context, road) &&
        HalvingClearsGuard(context, curve, frame, parentFrame - frame) && EdgesAllDropped(context, road, curve)) {
        EmitCurvePoint(context, curve.points[3]);
        return;
    }
    CubicCurve left;
    CubicCurve right;
    SplitCurve(curve, left, right);
    SubdivideFrom(context, left, frame, road);
    SubdivideFrom(context, right, frame, road);
}

}  // namespace

void SubdivideCurve(Context& context, const CubicCurve& curve, CurveRoad road) {
    SubdivideFrom(context, curve, 0, road);
}

void SetCurveStackLimit(Context& context) {
    context.stackLimit = context.stackLimitMode == StackLimitModeAbsolute
                             ? context.stackLimitAddress
                             : CurrentStackPosition() + 64 - context.stackLimitSize;
}

void FlattenCurve(Context& context, const CubicCurve& curve, CurveRoad road) {
    SetCurveStackLimit(context);
    SubdivideCurve(context, curve, road);
}

PathPoint CurveEdgePoint(Context& context, PathPoint point) {
    const PathPoint device = TransformPoint(context, point);
    AddEdge(context, device, PathPoint{context.curvePreviousPoint[0], context.curvePreviousPoint[1]});
    context.curvePreviousPoint[0] = device.x;
    context.curvePreviousPoint[1] = device.y;
    return device;
}

PathPoint AddCurveEdges(Context& context, PathPoint current, const PathPoint* controls) {
    const CurvePointRoutine saved = context.curvePointRoutine;
    context.curvePreviousPoint[0] = current.x;
    context.curvePreviousPoint[1] = current.y;
    context.curveFlatness = context.flatness;
    context.curvePointRoutine = CurveEdgePoint;
    FlattenCurve(context, CubicCurve{{controls[-1], controls[0], controls[1], controls[2]}},
                 context.referenceRoads == 0 ? CurveEdgeRoad(context) : CurveRoadPlain);
    context.curvePointRoutine = saved;
    return PathPoint{context.curvePreviousPoint[0], context.curvePreviousPoint[1]};
}

}  // namespace gravure
