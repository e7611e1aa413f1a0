// Tile style 3 of the filtered spans: the bitmap repeats with a period of twice its width and height, the
// second half of each period reflected. The span start is brought into the period once, each pixel by one
// correction (the slot's steps are below half a period); a footprint lying wholly in the reflected half is
// reflected as a whole (origin mirror limit - 1 - origin, phase 63 - p, the phase rows being symmetric) and
// read by the fast path; one crossing a reflection line walks its taps, reflecting at each edge.
#include "bitmapfill/filtered_spans.h"

namespace gravure {
namespace {

// From [-size, 3 x size) into [0, 2 x size): one period forth or back. The integer part is judged as c + size,
// which lies in [0, 4 x size) and so fits 32 bits unsigned even where c itself passes the signed range.
uint64_t CorrectMirrorCoordinate(uint64_t position, int32_t size) {
    const auto period = 2 * static_cast<uint32_t>(size);
    const auto column = static_cast<uint32_t>(IntegerPart(position));
    if (column < period) return position;
    const bool below = column + static_cast<uint32_t>(size) < static_cast<uint32_t>(size);
    const uint64_t shift = uint64_t{period} << 32;
    return below ? position + shift : position - shift;
}

// An index outside the bitmap is reflected at the edge it passed and the step turns round; the step's sign
// carries on to the next tap (or row).
struct MirrorWalk {
    static constexpr bool MayBeOutside = false;
    int32_t index;
    int32_t step;
    int32_t size;
    MirrorWalk(const FilterKernelView& kernel, int32_t first, bool vertical)
        : index(first), step(vertical ? kernel.mirrorStepV : kernel.mirrorStepU), size(vertical ? kernel.height : kernel.width) {}
    int32_t Next() {
        if (OutsideTile(index, size)) {
            index = index < 0 ? -1 - index : 2 * size - 1 - index;
            step = -step;
        }
        const int32_t current = index;
        index += step;
        return current;
    }
};

enum MirrorAxis { MirrorAxisDirect, MirrorAxisReflected, MirrorAxisCrossing };

// An origin already in [0, 2 x size).
MirrorAxis ClassifyMirrorAxis(int32_t origin, int32_t size, uint64_t directLimit, uint64_t mirrorLimit) {
    const auto at = static_cast<uint64_t>(int64_t{origin});
    if (at < directLimit) return MirrorAxisDirect;
    if (origin < size || at >= mirrorLimit) return MirrorAxisCrossing;
    return MirrorAxisReflected;
}

struct MirrorStyle : FilterStyleBase {
    static void StartSpan(const FilterKernelView& kernel, uint64_t& u, uint64_t& v) {
        u = WrapCoordinate(u, 2 * kernel.width);
        v = WrapCoordinate(v, 2 * kernel.height);
    }
    static void CorrectPixel(const FilterKernelView& kernel, uint64_t& u, uint64_t& v) {
        u = CorrectMirrorCoordinate(u, kernel.width);
        v = CorrectMirrorCoordinate(v, kernel.height);
    }
    static bool TakeFastPath(const FilterKernelView& kernel, FilterPixel& pixel) {
        const MirrorAxis x = ClassifyMirrorAxis(pixel.column, kernel.width, kernel.directLimitX, kernel.mirrorLimitX);
        if (x == MirrorAxisCrossing) return false;
        const MirrorAxis y = ClassifyMirrorAxis(pixel.row, kernel.height, kernel.directLimitY, kernel.mirrorLimitY);
        if (y == MirrorAxisCrossing) return false;
        if (y == MirrorAxisReflected) {
            pixel.row = static_cast<int32_t>(kernel.mirrorLimitY - 1 - static_cast<uint64_t>(pixel.row));
            pixel.yPhase = FilterPhases - 1 - pixel.yPhase;
        }
        if (x == MirrorAxisReflected) {
            pixel.column = static_cast<int32_t>(kernel.mirrorLimitX - 1 - static_cast<uint64_t>(pixel.column));
            pixel.xPhase = FilterPhases - 1 - pixel.xPhase;
        }
        return true;
    }
    using RowWalk = MirrorWalk;
    using ColumnWalk = MirrorWalk;
};

}  // namespace

constinit const std::array<FilteredSpanSet, 8> MirrorFilteredSpanSets = MakeFilteredSpanSets<MirrorStyle>();

}  // namespace gravure
