// Strokes and dashes: painted, as outlines into a guarded buffer, sized and bounded.
#include "fuzz_host.h"

using namespace gravure;

namespace {

// Draws one complete stroke description per request and gives it to one of four calls: painting,
// outlining into host buffers, sizing the outline, or bounding it. The members initialise in
// declaration order, and the dash is made from the path, width and cap, so it has to stay last.
// Cap and join run to 3, one more than the hit-test target uses.
struct Stroke {
    explicit Stroke(fuzz::Host& h)
        : path(h.Path()),
          closeFigures(h.input.ConsumeIntegralInRange<uint32_t>(0, 2)),
          width(h.input.ConsumeBool() ? 0 : h.Coordinate()),
          cap(h.input.ConsumeIntegralInRange<uint32_t>(0, 3)),
          join(h.input.ConsumeIntegralInRange<uint32_t>(0, 3)),
          dash(h.Dash(path, width, cap)) {}
    fuzz::FuzzPath path;
    uint32_t closeFigures;
    int32_t width;
    uint32_t cap;
    uint32_t join;
    const DashPattern* dash;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    host.Run([](fuzz::Host& h) {
        Context* const c = h.context();
        // The kind is read before the stroke, so the same first choice decides the call whatever
        // path follows.
        const int kind = h.input.ConsumeIntegralInRange<int>(0, 3);
        const Stroke s(h);
        const PathPoint* points = s.path.points.data();
        const uint8_t* types = s.path.types.data();
        switch (kind) {
        case 0:
            h.Request([&] {
                return StrokePath(c, points, types, s.path.count(), s.closeFigures, s.width, s.cap, s.join, s.dash);
            });
            break;
        case 1: {
            // Both arrays hold exactly this many elements and end at a guard page, so writing one
            // element beyond the stated capacity faults. Zero is allowed and still gives real
            // pointers.
            const uint32_t capacity = h.input.ConsumeIntegralInRange<uint32_t>(0, 4096);
            fuzz::GuardedArray<PathPoint> outPoints(capacity);
            fuzz::GuardedArray<uint8_t> outTypes(capacity);
            h.Request([&] {
                return StrokePathToOutline(c, points, types, s.path.count(), outPoints.data, outTypes.data, capacity,
                                           s.closeFigures, s.width, s.cap, s.join, s.dash);
            });
            break;
        }
        case 2:
            h.Request([&] {
                return GetStrokeOutlineSize(c, points, types, s.path.count(), s.closeFigures, s.width, s.cap, s.join,
                                            s.dash);
            });
            break;
        default: {
            IntRect bounds;
            h.Request([&] {
                return GetStrokeBounds(c, points, types, s.path.count(), &bounds, s.closeFigures, s.width, s.cap,
                                       s.join, s.dash);
            });
            break;
        }
        }
    });
    return 0;
}
