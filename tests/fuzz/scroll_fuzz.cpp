// Scrolling the destination by any amount, between paintings that show what moved.
#include "fuzz_host.h"

using namespace gravure;

// Alternates rectangle fills, about one request in four, with scrolls of the same destination, so
// that later scrolls have painted pixels to move.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    host.Run([](fuzz::Host& h) {
        Context* const c = h.context();
        if (h.input.ConsumeIntegralInRange<int>(0, 3) == 0) {
            const PathPoint corners[2] = {h.Point(), h.Point()};
            h.Request([&] { return FillRectangle(c, corners); });
            return;
        }
        // Half the amounts lie within 80 either way, the others anywhere in 32 bits, including the
        // most negative value.
        const auto amount = [&] {
            return h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange<int32_t>(-80, 80)
                                         : h.input.ConsumeIntegral<int32_t>();
        };
        const int32_t dx = amount();
        const int32_t dy = amount();
        h.Request([&] { return ScrollDestinationBitmap(c, dx, dy); });
    });
    return 0;
}
