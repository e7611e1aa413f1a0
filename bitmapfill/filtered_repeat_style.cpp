// Tile style 2 of the filtered spans: the bitmap repeats with a period of its width and height. The span
// start is brought into the tile once, each pixel by one correction (the slot's steps are below half a
// period), and the general path steps its taps by the tap step reduced modulo the period.
#include "bitmapfill/filtered_spans.h"

namespace gravure {
namespace {

// One period back or forth: from [-period, 2 x period) into [0, period).
uint64_t CorrectCoordinate(uint64_t position, int32_t period) {
    if (!OutsideTile(IntegerPart(position), period)) return position;
    position -= WholeTexels(period);
    if (IntegerPart(position) < 0) position += WholeTexels(2 * period);
    return position;
}

struct RepeatWalk {
    static constexpr bool MayBeOutside = false;
    int32_t index;
    int32_t step;
    int32_t period;
    RepeatWalk(const FilterKernelView& kernel, int32_t first, bool vertical)
        : index(first),
          step(static_cast<int32_t>(vertical ? kernel.repeatStepV : kernel.repeatStepU)),
          period(vertical ? kernel.height : kernel.width) {}
    int32_t Next() {
        const int32_t current = index;
        index += step;
        if (index >= period) index -= period;
        return current;
    }
};

struct RepeatStyle : FilterStyleBase {
    static void StartSpan(const FilterKernelView& kernel, uint64_t& u, uint64_t& v) {
        u = WrapCoordinate(u, kernel.width);
        v = WrapCoordinate(v, kernel.height);
    }
    static void CorrectPixel(const FilterKernelView& kernel, uint64_t& u, uint64_t& v) {
        u = CorrectCoordinate(u, kernel.width);
        v = CorrectCoordinate(v, kernel.height);
    }
    using RowWalk = RepeatWalk;
    using ColumnWalk = RepeatWalk;
};

}  // namespace

constinit const std::array<FilteredSpanSet, 8> RepeatFilteredSpanSets = MakeFilteredSpanSets<RepeatStyle>();

}  // namespace gravure
