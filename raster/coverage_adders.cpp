/*
 * Adds one sub-row span to the context's coverage bytes at a fixed step count and full value,
 * first widening the touched range the context keeps.
 */
#include "raster/coverage_adders.h"

namespace gravure {
namespace {

template <uint32_t steps, uint32_t full>
inline void AddCoverageSpan(Context& context, int32_t start, int32_t end) {
    int32_t* range = context.coverageRange;
    // Both ends stay in device units and only widen; nothing here resets them.
    if (start < range[0]) range[0] = start;
    if (end > range[1]) range[1] = end;
    AddCoverageWords<steps, full>(context.coverageBuffer, start, end);
}

}  // namespace

// Each step is worth 3: a span from 0 to 8192, half a pixel, rounds to 9 steps and adds 27.
void AddCoverage51(Context& context, int32_t start, int32_t end) { AddCoverageSpan<17, 51>(context, start, end); }
void AddCoverage5(Context& context, int32_t start, int32_t end) { AddCoverageSpan<5, 5>(context, start, end); }
void AddCoverage23(Context& context, int32_t start, int32_t end) { AddCoverageSpan<11, 23>(context, start, end); }
void AddCoverage24(Context& context, int32_t start, int32_t end) { AddCoverageSpan<12, 24>(context, start, end); }

}  // namespace gravure
