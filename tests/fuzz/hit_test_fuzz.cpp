// Hit tests of fills and strokes, and the path geometry exports (bounds, transforms, pixel snapping).
#include "fuzz_host.h"

using namespace gravure;

// Each request reads a fresh path and passes it to one of the hit tests, bounds queries or
// transforms, all through Request, which checks the float state and error code. Nothing made here
// is carried from one request to the next except through the context. The hit tests are also held
// to their range of answers, and the transforming and snapping calls work on the path's own
// points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    host.Run([](fuzz::Host& h) {
        Context* const c = h.context();
        // Not const, because the transform and the snapping calls receive its points as writable
        // memory.
        fuzz::FuzzPath path = h.Path();
        PathPoint* points = path.points.data();
        const uint8_t* types = path.types.data();
        const int32_t count = path.count();
        switch (h.input.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {
            const uint32_t rule = h.WindingRule();
            const int32_t hit = h.Request([&] { return HitTestPath(c, points, types, count, rule); });
            // A hit test may answer only -1, 0 or 1; anything else ends the run as a finding.
            if (hit < -1 || hit > 1) std::abort();
            break;
        }
        case 1: {
            const int32_t width = h.input.ConsumeBool() ? 0 : h.Coordinate();
            const uint32_t cap = h.input.ConsumeIntegralInRange<uint32_t>(0, 2);
            const uint32_t join = h.input.ConsumeIntegralInRange<uint32_t>(0, 2);
            const DashPattern* dash = h.Dash(path, width, cap);
            const int32_t hit =
                h.Request([&] { return HitTestStroke(c, points, types, count, 1, width, cap, join, dash); });
            if (hit < -1 || hit > 1) std::abort();
            break;
        }
        case 2: {
            IntRect bounds;
            const uint32_t exact = h.input.ConsumeBool();
            h.Request([&] { return GetPathBounds(c, points, types, count, &bounds, exact); });
            break;
        }
        case 3: {
            IntRect bounds;
            h.Request([&] { return GetPointsBounds(points, count, &bounds); });
            const MatrixRecord matrix = h.Matrix();
            h.Request([&] { return GetMatrixScaleLimit(&matrix, &bounds); });
            break;
        }
        // Source and destination are the same array, so the transform is exercised in place.
        case 4: h.Request([&] { return TransformPoints(c, points, points, count); }); break;
        case 5: h.Request([&] { return SnapPathToPixels(c, points, types, count); }); break;
        default: {
            const uint8_t close = h.input.ConsumeIntegral<uint8_t>();
            const int32_t width = h.Coordinate();
            h.Request([&] { return SnapStrokePathToPixels(c, points, types, count, close, width); });
            break;
        }
        }
    });
    return 0;
}
