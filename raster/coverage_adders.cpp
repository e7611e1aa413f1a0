#include "raster/coverage_adders.h"

#include <cstring>

#include "context/destination.h"

namespace gravure {
namespace {

template <uint32_t steps, uint32_t full>
inline void AddCoverageSpan(Context& context, int32_t start, int32_t end) {
    int32_t* range = context.coverageRange;
    if (start < range[0]) range[0] = start;
    if (end > range[1]) range[1] = end;
    AddCoverageWords<steps, full>(context.coverageBuffer, start, end);
}

// Pixels [start, end) gain `value`: the sub-rows they were kept out of. No byte passes the row's full value.
void AddOwed(Context& context, int32_t start, int32_t end, uint32_t value) {
    uint8_t* bytes = context.coverageBuffer;
    for (int32_t x = start; x < end; ++x) bytes[x] = static_cast<uint8_t>(bytes[x] + value);
}

template <uint32_t steps, uint32_t full>
inline void AddCoverageSpanOutside(Context& context, int32_t start, int32_t end, int32_t first, int32_t last) {
    // Cuts on pixel boundaries leave every other pixel's share as the whole span gives it.
    const int32_t left = first * DeviceUnitsPerPixel, right = last * DeviceUnitsPerPixel;
    if (start < left) AddCoverageWords<steps, full>(context.coverageBuffer, start, left);
    if (right < end) AddCoverageWords<steps, full>(context.coverageBuffer, right, end);
}

template <uint32_t steps, uint32_t full>
void AddCoverageSpanInterior(Context& context, int32_t start, int32_t end) {
    int32_t* range = context.coverageRange;
    if (start < range[0]) range[0] = start;
    if (end > range[1]) range[1] = end;
    Context::CoverageInterior& run = context.coverageInterior;
    const int32_t first = CeilToPixel(start);  // the span's whole pixels
    const int32_t last = FloorToPixel(end);
    if (first >= last) {
        AddCoverageWords<steps, full>(context.coverageBuffer, start, end);
        return;
    }
    if (run.closed == 0 && (run.start >= run.end || (run.skippedFull != 0 && last - first > run.end - run.start))) {
        // The first sub-row opens the run on its widest span; a narrower one given up takes its share back.
        if (run.skippedFull != 0) AddOwed(context, run.start, run.end, run.skippedFull);
        run.start = first, run.end = last, run.skippedFull = full;
        AddCoverageSpanOutside<steps, full>(context, start, end, first, last);
        return;
    }
    const int32_t keptStart = run.start > first ? run.start : first;
    const int32_t keptEnd = run.end < last ? run.end : last;
    if (run.skippedFull != 0 || keptStart >= keptEnd) {
        AddCoverageWords<steps, full>(context.coverageBuffer, start, end);
        return;
    }
    AddOwed(context, run.start, keptStart, run.owed);
    AddOwed(context, keptEnd, run.end, run.owed);
    run.start = keptStart, run.end = keptEnd, run.skippedFull = full;
    AddCoverageSpanOutside<steps, full>(context, start, end, keptStart, keptEnd);
}

}  // namespace

void EndCoverageInteriorSubRow(Context& context) {
    Context::CoverageInterior& run = context.coverageInterior;
    if (run.skippedFull != 0) {
        run.owed += run.skippedFull;
        run.skippedFull = 0;
    } else if (run.start < run.end) {
        AddOwed(context, run.start, run.end, run.owed);  // a sub-row left the run: it goes back to the adds
        run.start = run.end = 0;
    }
    run.closed = 1;
}

void EndCoverageInteriorRow(Context& context) {
    const Context::CoverageInterior& run = context.coverageInterior;
    if (run.start < run.end) {
        std::memset(context.coverageBuffer + run.start, static_cast<int>(run.owed),
                    static_cast<size_t>(run.end - run.start));
    }
}

void AddCoverageInterior51(Context& context, int32_t start, int32_t end) {
    AddCoverageSpanInterior<17, 51>(context, start, end);
}
void AddCoverageInterior5(Context& context, int32_t start, int32_t end) {
    AddCoverageSpanInterior<5, 5>(context, start, end);
}
void AddCoverageInterior23(Context& context, int32_t start, int32_t end) {
    AddCoverageSpanInterior<11, 23>(context, start, end);
}
void AddCoverageInterior24(Context& context, int32_t start, int32_t end) {
    AddCoverageSpanInterior<12, 24>(context, start, end);
}

CoverageAddRoutine GetInteriorAdder(CoverageAddRoutine plain) {
    if (plain == AddCoverage51) return AddCoverageInterior51;
    if (plain == AddCoverage5) return AddCoverageInterior5;
    if (plain == AddCoverage23) return AddCoverageInterior23;
    if (plain == AddCoverage24) return AddCoverageInterior24;
    return nullptr;
}

void AddCoverage51(Context& context, int32_t start, int32_t end) { AddCoverageSpan<17, 51>(context, start, end); }
void AddCoverage5(Context& context, int32_t start, int32_t end) { AddCoverageSpan<5, 5>(context, start, end); }
void AddCoverage23(Context& context, int32_t start, int32_t end) { AddCoverageSpan<11, 23>(context, start, end); }
void AddCoverage24(Context& context, int32_t start, int32_t end) { AddCoverageSpan<12, 24>(context, start, end); }

}  // namespace gravure
