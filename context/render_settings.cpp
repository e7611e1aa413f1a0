#include <cstdint>

#include "context/export_frame.h"
#include "graduation/graduation_state.h"

namespace gravure {
namespace {

// Taken in 64 bits, so extreme host values clamp instead of overflowing.
int32_t ClampSetting(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}

// A 32-bit entry per table entry at 32 bits per pixel, four pattern rows of one below.
int32_t GetGraduationTableBytes(const Context& context, uint32_t entries) {
    const uint32_t entryBytes = context.pixelFormat < PixelFormat32Bit ? 16 : 4;
    return static_cast<int32_t>(4 * GraduationTableHeaderWords + entryBytes * entries);
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

// The tolerance is eight times the value, at least 16; a value whose product leaves the 32-bit range
// gives the coarsest tolerance rather than a wrapped one.
int32_t SetFlatness(Context* context, int32_t value) {
    return RunExport(context, [&](Context& c) {
        c.flatness = ClampSetting(static_cast<int64_t>(value) * 8, 16, INT32_MAX);
        return 0;
    });
}

int32_t SetMitreLimit(Context* context, int32_t limit) {
    return RunExport(context, [&](Context& c) {
        c.mitreLimit = limit;
        return 0;
    });
}

int32_t SetDashFitting(Context* context, uint32_t flag) {
    return RunExport(context, [&](Context& c) {
        c.dashFitting = flag != 0;
        return 0;
    });
}

int32_t SetStrokePixelSnapping(Context* context, uint64_t flag) {
    return RunExport(context, [&](Context& c) {
        c.strokePixelSnapping = flag != 0;
        return 0;
    });
}

int32_t GetStrokePixelSnapping(Context* context) {
    return RunExport(context, [](Context& c) { return static_cast<int32_t>(c.strokePixelSnapping); });
}

int32_t SetFillPixelSnapping(Context* context, uint64_t flag) {
    return RunExport(context, [&](Context& c) {
        c.fillPixelSnapping = flag != 0;
        return 0;
    });
}

int32_t GetFillPixelSnapping(Context* context) {
    return RunExport(context, [](Context& c) { return static_cast<int32_t>(c.fillPixelSnapping); });
}

int32_t SetBitmapSmoothing(Context* context, uint32_t flag) {
    return RunExport(context, [&](Context& c) {
        c.bitmapSmoothing = flag != 0;
        return 0;
    });
}

int32_t SetBitmapFiltering(Context* context, uint32_t flag) {
    return RunExport(context, [&](Context& c) {
        c.bitmapFiltering = flag != 0;
        return 0;
    });
}

int32_t SetMaxFilterTaps(Context* context, int32_t taps) {
    return RunExport(context, [&](Context& c) {
        c.maxFilterTaps = ClampSetting(taps, 2, 64);
        return 0;
    });
}

int32_t SetBitmapSharpness(Context* context, int32_t amount) {
    return RunExport(context, [&](Context& c) {
        c.bitmapSharpness = ClampSetting(amount, -65536, 65536);
        return 0;
    });
}

// Blur is negative sharpness; the negation is taken in 64 bits, so the most negative amount sharpens fully.
int32_t SetBitmapBlur(Context* context, int32_t amount) {
    return RunExport(context, [&](Context& c) {
        c.bitmapSharpness = ClampSetting(-static_cast<int64_t>(amount), -65536, 65536);
        return 0;
    });
}

int32_t GetGraduationTableSize(Context* context) {
    return RunExport(context, [](Context& c) { return GetGraduationTableBytes(c, GraduationTableEntries); });
}

int32_t GetLongGraduationTableSize(Context* context) {
    return RunExport(context, [](Context& c) { return GetGraduationTableBytes(c, LongGraduationTableEntries); });
}

uint32_t GetGraduationTableLength(void) { return GraduationTableEntries; }

uint32_t GetLongGraduationTableLength(void) { return LongGraduationTableEntries; }

}  // extern "C"
