// Rectangle, point and triangle fills: simple shapes painted with the current fill without the general
// edge table. The box road (FillPixelBox) also paints the clip rectangle for the inverse winding rules.
//
// This header stays light: the context record holds the triangle's work area defined here.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;

// One kept edge of an anti-aliased-road triangle. x and the steps are wide so that a nearly flat edge,
// whose step per row leaves the i32 range, neither wraps nor loses its position.
struct TriangleEdgeRecord {
    int64_t x;            // aliased: x at the centre of firstRow; anti-aliased: at sub-row 0 of firstRow
    int64_t step;         // per pixel row (aliased) or per sub-row (anti-aliased)
    int32_t firstRow;     // first row whose centre the edge crosses, at least the clip top
    int32_t lastRow;      // last row whose centre the edge crosses
    int32_t minX;         // anti-aliased: the x range of the edge's corners, which clamps the sub-row ends
    int32_t maxX;
    int32_t antialiased;  // 1 or 0
    int64_t rowStep;      // change of x per pixel row: step, or 5 x step
};

inline constexpr uint32_t TriangleEdgeSlots = 3;

struct FillTriangleWork {
    // The path road: the untransformed corners with TrianglePathVerbTable's codes; the anti-aliased road:
    // the corners in device units.
    PathPoint corners[3];
    uint8_t cornerTypes[3];
    TriangleEdgeRecord edges[TriangleEdgeSlots];
    uint32_t edgeCount;
    TriangleEdgeRecord left;   // the working edges of the row loop; the third edge waits in edges[2]
    TriangleEdgeRecord right;
    uint8_t thirdReplacesLeft;
};

// Codes of the triangle's three points on the path road: one closed figure.
inline constexpr uint8_t TrianglePathVerbTable[3] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};

// Paints a pixel box (x1, y1 exclusive) with the current fill. The box is cut to the painting bounds
// first, so every caller is kept on the bitmap; an empty result paints nothing and grows nothing.
void FillPixelBox(Context& context, const IntRect& box);

// Appends the edge from a to b (device units) to the triangle's next free slot when it crosses a row
// centre inside `clip` (pixels) and widens fillBounds' x by both corners.
void AddTriangleEdge(Context& context, PathPoint a, PathPoint b, bool antialiased, const IntRect& clip);

// Adds one sub-row's span between the working left and right edges; every entry but a row's first steps
// the anti-aliased edges to the sub-row. `clipFixed` is the painting x range in device units.
void AddTriangleSubRow(Context& context, bool firstSubRow, int32_t clipFixedX0, int32_t clipFixedX1);

}  // namespace gravure
