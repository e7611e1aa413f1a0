// The box fills' work area in the context: the triangle's edges on its own anti-aliased road.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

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

}  // namespace gravure
