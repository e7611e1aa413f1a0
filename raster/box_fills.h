// Rectangle, point and triangle fills: simple shapes painted with the current fill without the general
// edge table. The box road (FillPixelBox) also paints the clip rectangle for the inverse winding rules.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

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
