// Incremental edge lists, interleaved with fills and strokes that may fail and leave the edge store behind.
#include <cstring>
#include <limits>

#include "fuzz_host.h"

using namespace gravure;

namespace {

double LineValue(fuzz::Host& h) {
    switch (h.input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        return h.input.PickValueInArray({std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0});
    case 1: {
        const uint64_t bits = h.input.ConsumeIntegral<uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    default: return static_cast<double>(h.Coordinate());
    }
}

// Mostly short; now and then long enough to leave more edges than the built-in store holds. Long ones half the time
// made the hairline scans of thousands of active edges most of the target's time.
fuzz::FuzzPath LeftoverPath(fuzz::Host& h) { return h.Path(h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? 1500 : 40); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    host.Run([](fuzz::Host& h) {
        Context* const c = h.context();
        switch (h.input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: {
            const uint64_t rule = h.input.ConsumeIntegralInRange<uint64_t>(0, 4);
            h.Request([&] { return BeginEdgeList(c, rule, h.input.ConsumeIntegralInRange<uint64_t>(0, 2)); });
            break;
        }
        case 1:
        case 2:
        case 3: {
            // The record need not be aligned: it sits at an odd place in a guarded block.
            fuzz::GuardedArray<uint8_t> record(33);
            const double line[4] = {LineValue(h), LineValue(h), LineValue(h), LineValue(h)};
            std::memcpy(record.data + 1, line, sizeof(line));
            const uint64_t reverse = h.input.ConsumeIntegralInRange<uint64_t>(0, 2);
            for (int repeat = h.input.ConsumeIntegralInRange<int>(1, 4) == 4 ? 700 : 1; repeat > 0; --repeat) {
                h.Request([&] { return AddLineEdge(c, record.data + 1, reverse); });
            }
            break;
        }
        case 4: h.Request([&] { return FillEdgeList(c); }); break;
        case 5: {
            const fuzz::FuzzPath path = LeftoverPath(h);
            const uint32_t rule = h.WindingRule();
            h.Request([&] { return FillPath(c, path.points.data(), path.types.data(), path.count(), rule); });
            break;
        }
        default: {
            const fuzz::FuzzPath path = LeftoverPath(h);
            // Hairlines or widths up to past the destination: a width of 2^30 units is the stroke target's, and here
            // only made every scan step through the 10^5 pieces of its huge joins.
            const int32_t width = h.input.ConsumeBool() ? 0 : h.input.ConsumeIntegralInRange<int32_t>(-(80 << 16), 80 << 16);
            const int32_t count =
                h.input.ConsumeBool() ? path.count() : h.input.ConsumeIntegral<int32_t>() | int32_t{1} << 31;
            h.Request(
                [&] { return StrokePath(c, path.points.data(), path.types.data(), count, 0, width, 0, 0, nullptr); });
            break;
        }
        }
    });
    return 0;
}
