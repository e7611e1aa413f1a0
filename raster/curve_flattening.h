// Cubic curves flattened by recursive halving into straight pieces, each piece end handed to
// curvePointRoutine.
#pragma once

#include "context/context.h"
#include "context/export_frame.h"

namespace gravure {

// P0 (start), P1, P2 (control points), P3 (end).
struct CubicCurve {
    PathPoint points[4];
};

// The path walk's curve: P0 is the path point before `controls`, then the three points from it, all in
// user units. Adds the curve's edges from the device point `current` on; returns the transformed P3.
PathPoint AddCurveEdges(Context& context, PathPoint current, const PathPoint* controls);
// The path walk's point routine: adds the edge from the transformed point to curvePreviousPoint.
PathPoint CurveEdgePoint(Context& context, PathPoint point);
// How the flattened points are used. On the plain road they go to curvePointRoutine and nothing is assumed.
// On an edge road curvePointRoutine adds the edge from each point's image under `transform` to the device
// point whose y `previousY` holds through AddEdge, and moves that point there (as CurveEdgePoint does with
// curvePreviousPoint), so a piece whose edges AddEdge would all drop may be handed over as its end point
// alone, the edges, bounds and errors staying those of the plain road.
struct CurveRoad {
    const DoubleMatrix* transform;  // null on the plain road
    const int32_t* previousY;
};
inline constexpr CurveRoad CurveRoadPlain{nullptr, nullptr};
// The path walk's edge road: the context's matrix, from curvePreviousPoint.
inline CurveRoad CurveEdgeRoad(const Context& context) {
    return CurveRoad{&context.matrix, &context.curvePreviousPoint[1]};
}

// Takes the stack limit for this curve and flattens it with curveFlatness through curvePointRoutine.
void FlattenCurve(Context& context, const CubicCurve& curve, CurveRoad road = CurveRoadPlain);
void SubdivideCurve(Context& context, const CubicCurve& curve, CurveRoad road = CurveRoadPlain);
void EmitCurvePoint(Context& context, PathPoint point);

namespace curve_detail {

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

inline PathPoint MeanPoint(const PathPoint& a, const PathPoint& b) {
    return {Mean(int64_t{a.x} + b.x, 1), Mean(int64_t{a.y} + b.y, 1)};
}

inline PathPoint QuarterPoint(const PathPoint& a, const PathPoint& b, const PathPoint& c) {
    return {Mean(int64_t{a.x} + 2 * int64_t{b.x} + c.x, 2), Mean(int64_t{a.y} + 2 * int64_t{b.y} + c.y, 2)};
}

}  // namespace curve_detail

// The flatness test: true when the curve is to be split.
inline bool CurveNeedsSplit(const CubicCurve& curve, int32_t flatness) {
    using namespace curve_detail;
    const PathPoint* p = curve.points;
    const uint32_t limit = static_cast<uint32_t>(flatness);
    const uint32_t first = OctagonalLength(Deviation(p[1].x, p[0].x, p[3].x), Deviation(p[1].y, p[0].y, p[3].y));
    if (first >= limit) return true;
    // 3 P2 - P0 - 2 P3, the second control point's offset from two thirds along the chord
    const uint32_t second = OctagonalLength(Deviation(p[2].x, p[3].x, p[0].x), Deviation(p[2].y, p[3].y, p[0].y));
    return second >= limit;
}

// Halves a curve at t = 1/2, rounding towards minus infinity. `left` may be the curve itself.
inline void SplitCurve(const CubicCurve& curve, CubicCurve& left, CubicCurve& right) {
    using namespace curve_detail;
    const PathPoint* p = curve.points;
    const PathPoint middle = {
        Mean(int64_t{p[0].x} + 3 * int64_t{p[1].x} + 3 * int64_t{p[2].x} + p[3].x, 3),
        Mean(int64_t{p[0].y} + 3 * int64_t{p[1].y} + 3 * int64_t{p[2].y} + p[3].y, 3),
    };
    right = {{middle, QuarterPoint(p[1], p[2], p[3]), MeanPoint(p[2], p[3]), p[3]}};
    left = {{p[0], MeanPoint(p[0], p[1]), QuarterPoint(p[0], p[1], p[2]), middle}};
}

// The stack guard for one curve, as FlattenCurve takes it.
void SetCurveStackLimit(Context& context);
// At most how many levels of splits lie below a piece that must be split, at this tolerance; -1 when halving
// may go on for ever.
int32_t CurveSplitLevelsBelow(const CubicCurve& curve, uint32_t flatness);

// The deepest halving the walk below takes, and the stack it grants each level of the recursion it stands
// for (several times what a level takes).
inline constexpr int32_t CurveWalkLevels = 12;
inline constexpr uint64_t CurveWalkFrameBytes = 1024;

// The halving of FlattenCurve without the recursion: each piece end handed to `emit` in the same order, the
// same points bit for bit, with curveFlatness and the stack guard set as FlattenCurve sets them. Taken only
// where the recursion could not have met the guard (its depth bounded by the curve's second differences, a
// wide margin of stack left below the walk) and stays shallow; false, nothing emitted, otherwise.
template <class Emit>
bool WalkCurvePieces(Context& context, const CubicCurve& curve, Emit emit) {
    SetCurveStackLimit(context);
    const int32_t flatness = context.curveFlatness;
    if (!CurveNeedsSplit(curve, flatness)) {
        emit(curve.points[3]);
        return true;
    }
    const int32_t levels = CurveSplitLevelsBelow(curve, static_cast<uint32_t>(flatness));
    if (levels < 0 || levels >= CurveWalkLevels) return false;
    const uint64_t position = CurrentStackPosition();
    const uint64_t needed = static_cast<uint64_t>(levels + 2) * CurveWalkFrameBytes;
    if (position <= context.stackLimit || position - context.stackLimit <= needed) return false;
    // The right halves still to walk, the nearest last.
    CubicCurve pending[CurveWalkLevels + 1];
    int32_t depth = 0;
    CubicCurve piece = curve;
    for (;;) {
        // The bound above keeps the depth within the array; the test keeps it so whatever happens.
        if (depth <= CurveWalkLevels && CurveNeedsSplit(piece, flatness)) {
            SplitCurve(piece, piece, pending[depth++]);
            continue;
        }
        emit(piece.points[3]);
        if (depth == 0) return true;
        piece = pending[--depth];
    }
}

}  // namespace gravure
