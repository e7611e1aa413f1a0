// Fills of every kind: paths under every rule, rectangles, points and triangles.
#include "fuzz_host.h"

using namespace gravure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    host.Run([](fuzz::Host& h) {
        Context* const c = h.context();
        // The range 0 to 3 gives the four kinds equal odds, with the default label standing for 3.
        // The operands are drawn into locals before each request is made.
        switch (h.input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const fuzz::FuzzPath path = h.Path();
            const uint32_t rule = h.WindingRule();
            h.Request([&] { return FillPath(c, path.points.data(), path.types.data(), path.count(), rule); });
            break;
        }
        case 1: {
            // The corners are used as drawn, so the second may lie above, left of or exactly on
            // the first.
            const PathPoint corners[2] = {h.Point(), h.Point()};
            h.Request([&] { return FillRectangle(c, corners); });
            break;
        }
        case 2: {
            const PathPoint point = h.Point();
            h.Request([&] { return FillPoint(c, &point); });
            break;
        }
        default: {
            const PathPoint corners[3] = {h.Point(), h.Point(), h.Point()};
            // No bit is masked off, so FillTriangle has to cope with all 32-bit flag values.
            const uint32_t flags = h.input.ConsumeIntegral<uint32_t>();
            h.Request([&] { return FillTriangle(c, &corners[0], &corners[1], &corners[2], flags); });
            break;
        }
        }
    });
    return 0;
}
