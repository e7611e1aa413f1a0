// Tile style 0 of the filtered spans: outside the bitmap the source continues its edge texels, each axis on
// its own, so a tap beyond a corner reads the corner texel.
#include "bitmapfill/filtered_spans.h"

namespace gravure {
namespace {

// A tap at or left of 0 reads index 0, one at or past the size the last index; the index only grows.
struct ClampWalk {
    static constexpr bool MayBeOutside = false;
    int64_t index;
    int64_t step;
    int64_t last;
    ClampWalk(const FilterKernelView& kernel, int32_t first, bool vertical)
        : index(first), step(kernel.step), last((vertical ? kernel.height : kernel.width) - 1) {}
    int32_t Next() {
        const int64_t current = index < 0 ? 0 : index > last ? last : index;
        index += step;
        return static_cast<int32_t>(current);
    }
};

struct ClampStyle : FilterStyleBase {
    using RowWalk = ClampWalk;
    using ColumnWalk = ClampWalk;
};

}  // namespace

constinit const std::array<FilteredSpanSet, 8> ClampFilteredSpanSets = MakeFilteredSpanSets<ClampStyle>();

}  // namespace gravure
