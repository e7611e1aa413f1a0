#include "raster/request.h"

#include <algorithm>
#include <cstring>

#include "context/fill_style.h"
#include "raster/edge_store.h"

namespace gravure {
namespace {

constexpr int32_t LastCoverageWord = static_cast<int32_t>(sizeof(Context::coverageBuffer) / 8) - 1;

}  // namespace

ScanBoxResult PrepareScanBox(Context& context, const IntRect& pixelBox, ScanBoxRules rules) {
    const IntRect painting = GetPaintingBounds(context);
    IntRect box = Intersect(pixelBox, painting);
    const bool inverse = rules == ScanBoxFillRules && IsInverse(context);
    if (IsEmpty(box)) return inverse ? ScanBoxWholeClip : ScanBoxNothing;
    if (inverse) box = painting;
    context.fillBounds = box;
    PrefetchFirstRows(context);
    // The changed box grows before anything is painted, whether or not anything is.
    if (rules == ScanBoxPlainRules || GrowsChangedBox(context)) IncludeInChangedBox(context.changedBox, box);
    SortEdgePointers(context);
    return ScanBoxReady;
}

void ClearCoverage(Context& context, int32_t x0, int32_t x1) {
    const int32_t first = std::max(x0 >> 17, 0);
    const int32_t last = std::min(x1 >> 17, LastCoverageWord);
    if (first > last) return;
    uint8_t* const from = context.coverageBuffer + 8 * first;
    const size_t bytes = 8 * static_cast<size_t>(last - first + 1);
    // A small shape's row of up to four words in one or two stores (laid over each other for three), without
    // the call.
    if (bytes == 8) {
        std::memset(from, 0, 8);
    } else if (bytes <= 32) {
        std::memset(from, 0, 16);
        std::memset(from + bytes - 16, 0, 16);
    } else {
        std::memset(from, 0, bytes);
    }
}

}  // namespace gravure
