#include "raster/curve_flattening.h"

#include <initializer_list>

#include "context/export_frame.h"
#include "raster/edge_store.h"
#include "raster/matrix.h"

namespace gravure {

namespace {

// |3 three - 2 two - one|, in 32 bits with wrap-around.
inline uint32_t Deviation(int32_t three, int32_t two, int32_t one) {
    const uint32_t value = 3u * static_cast<uint32_t>(three) - 2u * static_cast<uint32_t>(two) - static_cast<uint32_t>(one);
    return static_cast<int32_t>(value) < 0 ? 0u - value : value;
}

// An octagonal estimate of the length of (dx, dy), up to four times it.
inline uint32_t OctagonalLength(uint32_t dx, uint32_t dy) {
    const uint32_t larger = dx > dy ? dx : dy;
    return dx + dy + 2u * larger;
}

// Sums of up to eight coordinates are taken in 64 bits; each result is a weighted mean, so it fits in 32.
inline int32_t Mean(int64_t sum, int shift) { return static_cast<int32_t>(sum >> shift); }

PathPoint MeanPoint(const PathPoint& a, const PathPoint& b) {
    return {Mean(int64_t{a.x} + b.x, 1), Mean(int64_t{a.y} + b.y, 1)};
}

PathPoint QuarterPoint(const PathPoint& a, const PathPoint& b, const PathPoint& c) {
    return {Mean(int64_t{a.x} + 2 * int64_t{b.x} + c.x, 2), Mean(int64_t{a.y} + 2 * int64_t{b.y} + c.y, 2)};
}

}  // namespace

bool CurveNeedsSplit(const CubicCurve& curve, int32_t flatness) {
    const PathPoint* p = curve.points;
    const uint32_t limit = static_cast<uint32_t>(flatness);
    const uint32_t first = OctagonalLength(Deviation(p[1].x, p[0].x, p[3].x), Deviation(p[1].y, p[0].y, p[3].y));
    if (first >= limit) return true;
    // 3 P2 - P0 - 2 P3, the second control point's offset from two thirds along the chord
    const uint32_t second = OctagonalLength(Deviation(p[2].x, p[3].x, p[0].x), Deviation(p[2].y, p[3].y, p[0].y));
    return second >= limit;
}

void SplitCurve(const CubicCurve& curve, CubicCurve& left, CubicCurve& right) {
    const PathPoint* p = curve.points;
    const PathPoint middle = {
        Mean(int64_t{p[0].x} + 3 * int64_t{p[1].x} + 3 * int64_t{p[2].x} + p[3].x, 3),
        Mean(int64_t{p[0].y} + 3 * int64_t{p[1].y} + 3 * int64_t{p[2].y} + p[3].y, 3),
    };
    left = {{p[0], MeanPoint(p[0], p[1]), QuarterPoint(p[0], p[1], p[2]), middle}};
    right = {{middle, QuarterPoint(p[1], p[2], p[3]), MeanPoint(p[2], p[3]), p[3]}};
}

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

int32_t SplitLevelsBelow(const CubicCurve& curve, uint32_t flatness) {
    if (flatness < FlatAtSecondDifferencesOfOne) return -1;
    const PathPoint* p = curve.points;
    uint64_t largest = 0;
    for (int32_t PathPoint::*axis : {&PathPoint::x, &PathPoint::y}) {
        const int64_t first = int64_t{p[0].*axis} - 2 * int64_t{p[1].*axis} + p[2].*axis;
        const int64_t second = int64_t{p[1].*axis} - 2 * int64_t{p[2].*axis} + p[3].*axis;
        for (const uint64_t size : {Magnitude(first), Magnitude(second)}) largest = size > largest ? size : largest;
    }
    int32_t levels = flatness < FlatAtSecondDifferencesOfTwo ? 2 : 0;
    for (uint64_t reach = 1; reach < 3 * largest; reach *= 4) ++levels;  // 3 m < 2^36: no overflow
    return levels - 1;
}

// The device y of every point the halving of `curve` can emit lies in [low, high]: each half's points are
// floored weighted means of its parent's, so they stay in the parent's box, and the transform of a point
// in the box lies between those of the box's corners, every step of it being monotonic in each coordinate.
// False when a corner's y is not a number or converts out of the i32 range (then that no longer holds).
bool DeviceRowRange(const Context& context, const CubicCurve& curve, int32_t& low, int32_t& high) {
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
    for (const PathPoint& corner : corners) {
        const __m128d device = ApplyMatrix(context.matrix, LoadPointPair(corner));
        const double y = StorePair(device).y;
        if (!__builtin_isgreaterequal(y, -2147483648.0) || !__builtin_islessequal(y, 2147483647.0)) return false;
        const int32_t row = ConvertPairToPoint(device).y;
        low = row < low ? row : low;
        high = row > high ? row : high;
    }
    return true;
}

// The edge builder drops an edge lying wholly above the clip rectangle's top or at or below its bottom,
// bounds and all. When every edge of a piece and its first edge's start lie so, the piece's end point
// alone (one edge the builder drops as well) leaves the same edges, bounds and current point.
bool StartsOutsideClipRows(const Context& context) {
    const int32_t start = context.curvePreviousPoint[1];
    return start < context.clipRectFixed.y0 || start >= context.clipRectFixed.y1;
}
bool EdgesAllDropped(const Context& context, const CubicCurve& curve) {
    int32_t low, high;
    if (!DeviceRowRange(context, curve, low, high)) return false;
    return context.curvePreviousPoint[1] < context.clipRectFixed.y0 ? high < context.clipRectFixed.y0
                                                                    : low >= context.clipRectFixed.y1;
}

// Whether every split below the piece at `frame` stays above the stack guard, `spacing` apart.
bool HalvingClearsGuard(const Context& context, const CubicCurve& curve, uint64_t frame, uint64_t spacing) {
    const int32_t levels = SplitLevelsBelow(curve, static_cast<uint32_t>(context.curveFlatness));
    return levels >= 0 && static_cast<uint64_t>(levels) * spacing < frame - context.stackLimit;
}

// The recursion, with the stack position of the split above (0 at the top). On the edge road a piece that
// must be split is replaced by its end point when that leaves the same edges and no split below it could
// have met the stack guard, which the frames' spacing tells.
[[gnu::noinline]] void SubdivideFrom(Context& context, const CubicCurve& curve, uint64_t parentFrame,
                                     bool culling) {
    if (!CurveNeedsSplit(curve, context.curveFlatness)) {
        EmitCurvePoint(context, curve.points[3]);
        return;
    }
    const uint64_t frame = CurrentStackPosition();
    if (frame <= context.stackLimit) RaiseError(context, ErrorStackOverflow);
    if (culling && parentFrame > frame && StartsOutsideClipRows(context) &&
        HalvingClearsGuard(context, curve, frame, parentFrame - frame) && EdgesAllDropped(context, curve)) {
        EmitCurvePoint(context, curve.points[3]);
        return;
    }
    CubicCurve left;
    CubicCurve right;
    SplitCurve(curve, left, right);
    SubdivideFrom(context, left, frame, culling);
    SubdivideFrom(context, right, frame, culling);
}

}  // namespace

void SubdivideCurve(Context& context, const CubicCurve& curve, CurveRoad road) {
    SubdivideFrom(context, curve, 0, road == CurveRoadEdges);
}

void FlattenCurve(Context& context, const CubicCurve& curve, CurveRoad road) {
    context.stackLimit = context.stackLimitMode == StackLimitModeAbsolute
                             ? context.stackLimitAddress
                             : CurrentStackPosition() + 64 - context.stackLimitSize;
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
                 context.referenceRoads == 0 ? CurveRoadEdges : CurveRoadPlain);
    context.curvePointRoutine = saved;
    return PathPoint{context.curvePreviousPoint[0], context.curvePreviousPoint[1]};
}

}  // namespace gravure
