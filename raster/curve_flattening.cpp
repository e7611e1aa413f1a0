#include "raster/curve_flattening.h"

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

void SubdivideCurve(Context& context, const CubicCurve& curve) {
    if (!CurveNeedsSplit(curve, context.curveFlatness)) {
        EmitCurvePoint(context, curve.points[3]);
        return;
    }
    if (CurrentStackPosition() <= context.stackLimit) RaiseError(context, ErrorStackOverflow);
    CubicCurve left;
    CubicCurve right;
    SplitCurve(curve, left, right);
    SubdivideCurve(context, left);
    SubdivideCurve(context, right);
}

void FlattenCurve(Context& context, const CubicCurve& curve) {
    context.stackLimit = context.stackLimitMode == StackLimitModeAbsolute
                             ? context.stackLimitAddress
                             : CurrentStackPosition() + 64 - context.stackLimitSize;
    SubdivideCurve(context, curve);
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
    FlattenCurve(context, CubicCurve{{controls[-1], controls[0], controls[1], controls[2]}});
    context.curvePointRoutine = saved;
    return PathPoint{context.curvePreviousPoint[0], context.curvePreviousPoint[1]};
}

}  // namespace gravure
