// Cubic curves flattened by recursive halving into straight pieces, each piece end handed to
// curvePointRoutine.
#pragma once

#include "context/context.h"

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
// How the flattened points are used. On the edge road curvePointRoutine adds the edge from each point's
// transform to curvePreviousPoint through AddEdge and moves curvePreviousPoint there (as CurveEdgePoint does),
// so a piece whose edges AddEdge would all drop may be handed over as its end point alone, the edges, bounds
// and errors staying those of the plain road.
enum CurveRoad : uint8_t { CurveRoadPlain, CurveRoadEdges };

// Takes the stack limit for this curve and flattens it with curveFlatness through curvePointRoutine.
void FlattenCurve(Context& context, const CubicCurve& curve, CurveRoad road = CurveRoadPlain);
void SubdivideCurve(Context& context, const CubicCurve& curve, CurveRoad road = CurveRoadPlain);
void EmitCurvePoint(Context& context, PathPoint point);

// The flatness test: true when the curve is to be split.
bool CurveNeedsSplit(const CubicCurve& curve, int32_t flatness);
// Halves a curve at t = 1/2, rounding towards minus infinity.
void SplitCurve(const CubicCurve& curve, CubicCurve& left, CubicCurve& right);

}  // namespace gravure
