// Placeholder until the matrix and path geometry land; deleted by that work.
#include "context/export_frame.h"
#include "raster/matrix.h"
namespace gravure {
// Identity mapping: (3, 5) stays (3, 5) whatever context.matrix holds.
PathPoint TransformPoint(const Context&, const PathPoint& point) { return point; }
}  // namespace gravure
using namespace gravure;
extern "C" {
// Succeeds for a null record too, since the body neither reads it nor stores a matrix.
int32_t SetMatrix(Context* context, const MatrixRecord*) { return RunExport(context, [](Context&) { return 0; }); }
uint32_t GetMatrixScaleLimit(const MatrixRecord*, const IntRect*) { return 0; }
// Bounds stay unwritten, so callers must test the result before reading them.
int32_t GetPointsBounds(const PathPoint*, int32_t, IntRect*) { return -1; }
int32_t GetPathBounds(Context*, const PathPoint*, const uint8_t*, int32_t, IntRect*, uint32_t) { return -1; }
// Returns -1 outside RunExport, so no error code is stored in the context.
int32_t TransformPoints(Context*, const PathPoint*, PathPoint*, int32_t) { return -1; }
int32_t SnapPathToPixels(Context*, PathPoint*, const uint8_t*, int32_t) { return -1; }
int32_t SnapStrokePathToPixels(Context*, PathPoint*, const uint8_t*, int32_t, uint8_t, int32_t) { return -1; }
}
