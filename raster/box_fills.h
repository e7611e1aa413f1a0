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

// The anti-aliased fill of a path of four points round an upright rectangle, without edges: each pixel row
// takes one sub-row's span between the rectangle's sides once for each of its sub-rows that the sides cover,
// as the edge walk would add them. Returns false, having done nothing, where the request needs the edge walk
// (a clip region, the fine mode, an inverse rule, a box beyond the painting bounds, ...).
bool FillUprightBoxPath(Context& context, const PathPoint* points, const uint8_t* types, int32_t count);

// Appends the edge from a to b (device units) to the triangle's next free slot when it crosses a row
// centre inside `clip` (pixels) and widens fillBounds' x by both corners.
void AddTriangleEdge(Context& context, PathPoint a, PathPoint b, bool antialiased, const IntRect& clip);

// Adds one sub-row's span between the working left and right edges; every entry but a row's first steps
// the anti-aliased edges to the sub-row. `clipFixed` is the painting x range in device units.
void AddTriangleSubRow(Context& context, bool firstSubRow, int32_t clipFixedX0, int32_t clipFixedX1);

}  // namespace gravure
